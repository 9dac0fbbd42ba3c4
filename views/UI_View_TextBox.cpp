// The text box: its texts, their language lookups, and the in-place edit
// box that sends typed text to the bound parameter.

#include "views/UI_View_TextBox.h"

#include "foundation/Debug_Log.h"
#include "render/RV_Prop.h"
#include "render/RenderView.h"
#include "ui/Skin_Node.h"
#include "ui/UI_Def_Tables.h"
#include "views/View_Host.h"

namespace QEV::UI {

bool append_utf8(sz::string& s, uint32_t cp) {
    // Tested before any byte is written, so a refused code point leaves `s` as it was.
    if (cp > 0x10FFFFu || (cp >= 0xD800u && cp <= 0xDFFFu)) return false;
    char b[4];
    std::size_t n = 0;
    if (cp < 0x80u) {
        b[n++] = static_cast<char>(cp);
    } else if (cp < 0x800u) {
        // The lead byte's high bits tell the length and each following byte carries six bits:
        // U+00E9 becomes C3 A9.
        b[n++] = static_cast<char>(0xC0u | (cp >> 6));
        b[n++] = static_cast<char>(0x80u | (cp & 0x3Fu));
    } else if (cp < 0x10000u) {
        // Three bytes with 4, 6 and 6 bits: U+20AC becomes E2 82 AC.
        b[n++] = static_cast<char>(0xE0u | (cp >> 12));
        b[n++] = static_cast<char>(0x80u | ((cp >> 6) & 0x3Fu));
        b[n++] = static_cast<char>(0x80u | (cp & 0x3Fu));
    } else {
        // Four bytes with 3, 6, 6 and 6 bits: U+1F600 becomes F0 9F 98 80.
        b[n++] = static_cast<char>(0xF0u | (cp >> 18));
        b[n++] = static_cast<char>(0x80u | ((cp >> 12) & 0x3Fu));
        b[n++] = static_cast<char>(0x80u | ((cp >> 6) & 0x3Fu));
        b[n++] = static_cast<char>(0x80u | (cp & 0x3Fu));
    }
    s.append(b, n);
    return true;
}

void pop_utf8(sz::string& s) {
    std::size_t n = s.size();
    if (n == 0) return;
    // Step back over continuation bytes (at most three) to the lead byte.
    std::size_t i = n - 1;
    while (i > 0 && n - i < 4 && (static_cast<unsigned char>(s[i]) & 0xC0u) == 0x80u) --i;
    // For the bytes 61 C3 A9 the loop stops at index 1, the lead byte C3, and one byte remains. On
    // malformed text the step limit keeps the cut to four bytes at most.
    s.resize(i);
}

UI_View_TextBox::UI_View_TextBox(View_Host* w) : UI_View(w) {
    type_id = k_view_text_box;
    enable_all_mouse_events();
    // The editbox state mirrors `edit_open`: 0 while closed, 1 while open. open_edit_box and
    // close_edit_box change both together.
    set_view_state(UI_State::editbox, 0);
}

// Lets a view be loaded again from a node without an "/editbox" section and not keep the old
// settings.
void UI_View_TextBox::reset_edit_box_settings() {
    has_edit_box = false;
    open_content.clear();
    autoselect = 0;
    focus_action = "save";
    cursor_period = 0.75;
    cursor_on_fraction = 0.6;
    cursor_symbol = '_';
}

bool UI_View_TextBox::load(const UI_Def& def, std::string_view file_key, std::string_view node) {
    if (!UI_View::load(def, file_key, node)) return false;
    const Skin_Node root = def.view_root(file_key);
    auto str = [&](std::string_view key) { return read_val1<sz::string>(def, root, ::as_view(node_path(node, key))); };
    auto data = [&](std::string_view key) { return is_valid_data_loc(def, root, ::as_view(node_path(node, key))); };

    // "/text" is put through the language lookup. "/text(codepoint)" is read only when "/text" is
    // empty, and its text is shown as it stands, so `translate` goes off. The flag also governs
    // the value texts in update_render_view.
    static_src = str("/text");
    translate = true;
    if (static_src.empty()) {
        static_src = str("/text(codepoint)");
        if (!static_src.empty()) translate = false;
    }
    empty_src = str("/text(empty)");

    reset_edit_box_settings();
    if (is_valid_loc(def, root, ::as_view(node_path(node, "/editbox")))) {
        has_edit_box = true;
        open_content = str("/editbox/open/content");
        // The data() test keeps the default from the reset when the key is absent; the cursor keys
        // below follow the same pattern.
        if (data("/editbox/focus/loose")) focus_action = str("/editbox/focus/loose");
        autoselect = read_val1<int32_t>(def, root, ::as_view(node_path(node, "/editbox/open/autoselect")));
        if (data("/editbox/cursor/blink_time"))
            cursor_period = static_cast<double>(read_val1<float>(def, root, ::as_view(node_path(node, "/editbox/cursor/blink_time"))));
        if (data("/editbox/cursor/blink_time_on"))
            cursor_on_fraction = static_cast<double>(read_val1<float>(def, root, ::as_view(node_path(node, "/editbox/cursor/blink_time_on"))));
        if (data("/editbox/cursor/symbol")) {
            const sz::string sym = str("/editbox/cursor/symbol");
            if (!sym.empty()) cursor_symbol = sym[0];
        }
    }
    // Comes last because it derives the shown texts from the sources read above.
    update_text();
    return true;
}

void UI_View_TextBox::update_render_view(RenderView* rv, Render_Ctx& ctx) {
    if (!rv) return;
    if (rv->type_id == RenderView::k_shape) {
        for (RV_Prop* p : ctx.elem)
            if (p) p->values[0] = view_value;
        return;
    }
    if (rv->type_id != RenderView::k_text) return;
    // Lookup for value texts that change at run time. Without a window there are no language
    // tables and the text is returned unchanged.
    auto dyn = [&](const sz::string& t) {
        return wnd ? wnd->def_tables().langs.get_lang_dyn_text(::as_view(t), lang_index) : t;
    };
    for (RV_Prop* base : ctx.elem) {
        auto* p = dynamic_cast<RV_Prop_Text*>(base);
        if (!p) continue;
        // An editable box ignores the property's value source. It shows the edit buffer while the
        // editbox state is 1, else the value text. Translation is held back while the box is open,
        // so the user sees exactly what was typed.
        if (has_edit_box && edit_box_enabled) {
            p->text = get_view_state(UI_State::editbox) == 1 ? edit_text : text;
            if (translate && !edit_open && !p->text.empty()) p->text = dyn(p->text);
            continue;
        }
        // Two choices select the text: the kind (0 is a value, anything else a fixed text) and the
        // owner (0 this view, 1 the render view, 2 the property). Only this view has a value text,
        // so owners 1 and 2 give an empty string for the value kind.
        const bool value_kind = p->value_src_kind == 0;
        switch (p->value_src_owner) {
        case 0:
            if (!value_kind) {
                p->text = static_text;
                continue;
            }
            // An empty value falls back to the "/text(empty)" text.
            p->text = text.empty() ? empty_text : text;
            break;
        case 1:
            p->text = value_kind ? sz::string() : rv->display_text;
            break;
        case 2:
            p->text = value_kind ? sz::string() : p->display_text;
            break;
        default:
            continue;
        }
        // Fixed texts are left out because update_text has already looked them up.
        if (translate && value_kind && !p->text.empty()) p->text = dyn(p->text);
    }
}

// Caches the looked-up texts for update_render_view, so it has to run again whenever the language
// or a source text changes.
void UI_View_TextBox::update_text() {
    UI_View::update_text();
    if (!wnd) {
        static_text = static_src;
        return;
    }
    auto& langs = wnd->def_tables().langs;
    if (!static_src.empty())
        static_text = translate ? langs.get_lang_entry_cur(::as_view(static_src), lang_index) : static_src;
    if (!empty_src.empty()) empty_text = langs.get_lang_entry_cur(::as_view(empty_src), lang_index);
    for (Render_Entry& e : render_list) {
        RenderView* rv = e.rv.get();
        if (!rv) continue;
        // The source is a language key or plain text, as `text_src_is_key` says; the properties
        // below follow the same rule.
        if (!rv->text_src.empty())
            rv->display_text =
                rv->text_src_is_key ? langs.get_lang_entry_cur(::as_view(rv->text_src), lang_index) : rv->text_src;
        if (rv->type_id != RenderView::k_text) continue;
        for (Render_Prop_Entry& pe : e.props) {
            auto* p = dynamic_cast<RV_Prop_Text*>(pe.prop.get());
            if (!p || p->text_src.empty()) continue;
            p->display_text =
                p->text_src_is_key ? langs.get_lang_entry_cur(::as_view(p->text_src), lang_index) : p->text_src;
        }
    }
}

void UI_View_TextBox::set_value_cursor(bool on, char symbol, double period, double on_fraction) {
    // The cast gives null both when no view has this name and when it is not a text view; the call
    // then does nothing.
    auto* t = dynamic_cast<RV_Text*>(find_render_view("value"));
    if (!t) return;
    t->cursor_on = on;
    t->cursor_symbol = symbol;
    t->cursor_period_s = period;
    t->cursor_on_fraction = on_fraction;
}

void UI_View_TextBox::open_edit_box() {
    // A second call while the box is open returns here, so it does not overwrite text already
    // typed.
    if (!has_edit_box || !edit_box_enabled || edit_open) return;
    auto& log = dlog();
    if (log.is_enabled("UI.VIEW.TEXT.BOX.EDIT.BOX.OPEN", 1)) {
        log.print(0, "open_edit_box()");
        log.print(1, "[%s]", name.c_str());
        log.print(1, "value = [%s]", text.c_str());
    }
    set_view_state(UI_State::editbox, 1);
    edit_open = true;
    // Another view's open box is closed first, with mode 0, so it saves or discards by its own
    // focus action. This happens before the window is told about the new box, while it still names
    // the old one.
    if (UI_View* open = wnd ? wnd->edit_box_view() : nullptr; open && open != this) open->close_edit_box(0);
    // The second text is preferred as the starting content: with `text` "3.5 dB" and `text2` "3.5"
    // the user edits "3.5". "reset" starts empty; any other word leaves the buffer as it was.
    if (open_content.empty() || open_content == "copy") edit_text = text2.empty() ? text : text2;
    else if (open_content == "reset") edit_text.clear();
    typed = 0;
    set_value_cursor(true, cursor_symbol, cursor_period, cursor_on_fraction);
    if (wnd) wnd->set_edit_box_view(this);
}

void UI_View_TextBox::close_edit_box(int32_t mode) {
    // Compared before `text` is overwritten; after the store the two would be equal and no change
    // would reach the parameter.
    const bool changed = edit_text != text;
    // Mode 2 stores and mode 1 does not; mode 0 stores only when the focus action is "save".
    const bool store = mode == 2 || (mode == 0 && focus_action == "save");
    if (store) text = edit_text;
    // Cleared before the parameter is set, so that a write_text call following from the change
    // goes to `text` and not to the edit buffer.
    edit_open = false;
    const int32_t id = get_slot_param_id();
    auto& log = dlog();
    if (log.is_enabled("UI.VIEW.TEXT.BOX.EDIT.BOX.CLOSE", 1)) {
        log.print(0, "close_edit_box()");
        log.print(1, "[%s]", name.c_str());
        log.print(1, "store = %d", store ? 1 : 0);
        log.print(1, "value = [%s]", text.c_str());
        log.print(1, "id = %d", id);
    }
    set_value_cursor(false, '_', 0.0, 0.0);
    set_view_state(UI_State::editbox, 0);
    // The parameter is touched only for a stored, real change on a bound slot. The undo step is
    // pushed first, while the parameter still has its old value.
    if (store && changed && id >= 0 && wnd) {
        wnd->push_undo(id);
        wnd->set_param_text(id, text);
    }
    // The test avoids clearing the entry of a different view that has become the open one.
    if (wnd && wnd->edit_box_view() == this) wnd->set_edit_box_view(nullptr);
}

bool UI_View_TextBox::on_key_event() {
    if (!edit_open || !wnd) return false;
    const UI_Key_Event& k = wnd->key_event();
    // Releases are not consumed; from here on the result is true, even for keys without an action.
    if (k.pressed != 1) return false;
    auto& log = dlog();
    if (log.is_enabled("UI.VIEW.TEXT.BOX.KEY.EVENT", 1)) {
        log.print(0, "[%s][%d] [%s]", k.kind == Key_Kind::character ? "char" : "key", k.pressed, name.c_str());
        log.print(1, "scancode  = %d, 0x%X", k.scancode, static_cast<unsigned>(k.scancode));
        log.print(1, "codepoint = %d, 0x%X", k.code, static_cast<unsigned>(k.code));
    }
    if (k.kind == Key_Kind::key) {
        switch (k.code) {
        case UI_Key_Event::k_escape: close_edit_box(1); break;
        case UI_Key_Event::k_enter: close_edit_box(2); break;
        case UI_Key_Event::k_backspace:
            pop_utf8(edit_text);
            ++typed;
            break;
        case UI_Key_Event::k_delete:
            edit_text.clear();
            ++typed;
            break;
        default: break;
        }
    } else if (k.kind == Key_Kind::character) {
        // With autoselect on, the first character replaces the content: "12", then typing 5 and 6,
        // gives "56". Backspace also raises `typed`, so backspace and then 5 gives "15".
        if (typed == 0 && autoselect == 1) edit_text.clear();
        const int32_t c = k.code;
        // These codes are acted on as key records above; their character records are swallowed so
        // that no control character lands in the text.
        if (c == UI_Key_Event::k_backspace || c == UI_Key_Event::k_enter || c == UI_Key_Event::k_escape ||
            c == UI_Key_Event::k_delete || c < 0)
            return true;
        if (append_utf8(edit_text, static_cast<uint32_t>(c))) ++typed;
    }
    return true;
}

void UI_View_TextBox::on_focus_lost() {
    // A focus loss while the view is still visible leaves the box open.
    if (!visible && edit_open) close_edit_box(0);
}

void UI_View_TextBox::show_param_value(PRM::Param& p, int32_t param_id, float number) {
    const bool list = p.type == PRM::Param::k_list;
    const bool has_items = p.get_item_count() > 0;
    // 0 for parameters that are not lists, so the index can be used below without another test.
    const int32_t index = list ? p.cur.list_index : 0;
    switch (type_id) {
    case k_view_knob:
        set_value(p.get_norm_value(), number);
        // write_text may go to the edit buffer while the box is open; `text2` is assigned directly
        // and does not depend on that.
        write_text(::as_view(p.get_display_text(0)));
        text2 = p.get_display_text(1);
        break;
    case k_view_button:
        if (mode == 0) {
            // A list emptied of its items (index -1) shows its own text, not
            // the item it held before.
            if (p.type == PRM::Param::k_float || p.type == PRM::Param::k_string || (list && has_items) ||
                (list && index == -1))
                write_text(has_items ? ::as_view(p.get_selected_item_text(param_ui))
                                     : ::as_view(p.get_display_text(0)));
        } else if (mode == 3) {
            // List button: the value is the index of the selected item.
            apply_value(param_id, static_cast<float>(index));
            if (has_items) write_text(::as_view(p.get_selected_item_text(param_ui)));
        } else if (mode == 2) {
            // Radio button: 1 when the selected index is this button's item, else 0. With `rb_id`
            // 2, index 2 gives 1 and index 0 gives 0. An `rb_id` outside the item list leaves the
            // text alone.
            apply_value(param_id, index == rb_id ? 1.0f : 0.0f);
            if (rb_id >= 0 && rb_id < p.get_item_count())
                write_text(::as_view(p.get_item_text(rb_id, param_ui)));
        } else {
            apply_value(param_id, static_cast<float>(index));
            write_text(::as_view(p.get_display_text(0)));
        }
        break;
    case k_view_text_box:
        write_text(has_items ? ::as_view(p.get_selected_item_text(param_ui))
                             : ::as_view(p.get_display_text(0)));
        break;
    case k_view_menu:
        // The items are rebuilt before the selection is set, since the index refers to the new
        // list.
        update_items();
        set_sel(index);
        break;
    default:
        break;
    }
}

} // namespace QEV::UI
