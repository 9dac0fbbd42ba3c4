/*
 * Splits a button's work into two directions: clicks write the bound list parameter, and
 * apply_value takes a parameter value back into the view state and the matching commands. load
 * reads the mode texts through set_mode_texts, and on_ui_built later turns a radio label into an
 * item number, since that needs the host's parameter table. List and radio clicks go through
 * checked_param before they touch the table, push an undo step and then set the new item. Dragging
 * writes no parameter; it compares two mouse events and scales the window.
 */
#include "views/UI_View_Button.h"

#include "foundation/Debug_Log.h"
#include "foundation/Param_Table.h"
#include "ui/Skin_Node.h"
#include "ui/UI_Def_Tables.h"
#include "views/View_Host.h"

#include <charconv>
#include <cmath>
#include <cstdlib>

namespace QEV::UI {

namespace {

constexpr const char* k_tag = "UI.BTN.MOUSE.CLICKED.DOWN";

/// Digits, signs and points only (an empty text counts).
bool is_number_text(std::string_view t) {
    // The characters are checked, not their order, so "1-2" passes as well and leading_int then
    // reads 1 from it.
    for (const char c : t)
        if (!((c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.')) return false;
    return true;
}

/// The leading integer of a number text (0 when there is none).
int32_t leading_int(std::string_view t) {
    // std::from_chars takes a minus but no plus, so the plus goes first. "+2.7" gives 2; a number
    // outside int32 leaves v at 0.
    if (!t.empty() && t[0] == '+') t.remove_prefix(1);
    int32_t v = 0;
    std::from_chars(t.data(), t.data() + t.size(), v);
    return v;
}

/// An event qualifier as an integer: leading blanks, optional sign, digits
/// and nothing else; false for anything else or outside int32.
bool qualifier_int(std::string_view t, int32_t& out) {
    while (!t.empty() && (t[0] == ' ' || t[0] == '\t')) t.remove_prefix(1);
    if (!t.empty() && t[0] == '+') t.remove_prefix(1);
    const auto r = std::from_chars(t.data(), t.data() + t.size(), out);
    // The conversion must reach the end of the text. "+12" gives 12, while "12x" returns false
    // although out already holds 12, so out counts only after a true result.
    return r.ec == std::errc() && r.ptr == t.data() + t.size() && !t.empty();
}

} // namespace

UI_View_Button::UI_View_Button(View_Host* w) : UI_View_TextBox(w) {
    type_id = k_view_button;
    enable_all_mouse_events();
}

void UI_View_Button::set_mode_texts(std::string_view m, std::string_view rb, std::string_view radio_mode) {
    // An empty mode text keeps the current mode, while an unknown one makes the button plain.
    if (m == "radio") {
        mode = k_radio;
        // An empty text counts as a number and gives item 0. Other text is kept as a label for
        // on_ui_built.
        if (is_number_text(rb)) rb_id = leading_int(rb);
        else radio_id = sz::string(rb);
        // "revert" and "1" both give 1, the one value the click handler acts on.
        revert = is_number_text(radio_mode) ? leading_int(radio_mode) : (radio_mode == "revert" ? 1 : 0);
    } else if (m == "drag") {
        mode = k_drag;
        capture_on = true;
    } else if (m == "list") {
        mode = k_list;
    } else if (!m.empty()) {
        mode = k_plain;
    }
}

bool UI_View_Button::load(const UI_Def& def, std::string_view file_key, std::string_view node) {
    if (!UI_View_TextBox::load(def, file_key, node)) return false;
    const Skin_Node root = def.view_root(file_key);
    auto val = [&](std::string_view key) {
        sz::string path(node);
        path += key;
        return read_val1<sz::string>(def, root, ::as_view(path));
    };
    const sz::string m = val("/mode");
    sz::string rb, rm;
    if (m == "radio") {
        rb = val("/rb_id");
        rm = val("/radio.mode");
    }
    set_mode_texts(::as_view(m), ::as_view(rb), ::as_view(rm));
    return true;
}

void UI_View_Button::on_ui_built() {
    UI_View_TextBox::on_ui_built();
    const PRM::Param_Table* table = wnd ? wnd->params() : nullptr;
    if (mode != k_radio || param_ids.empty() || !table) return;
    const int32_t id = param_ids[0];
    auto& params = *table;
    if (id < 0 || id >= params.size()) return;
    const PRM::Param& p = params.at(static_cast<uint32_t>(id));
    // A label replaces the number held so far. The result is not range-checked here;
    // onMouseClickedDown refuses a target outside the item list.
    if (!radio_id.empty()) rb_id = p.find_item(::as_view(radio_id));
    const int32_t n = p.get_item_count();
    // With four items, rb_id 0 gives 1, rb_id 3 gives 2, and 1 or 2 give 0. A sole item counts as
    // the first, because that test comes first.
    set_view_state(UI_State::col_mask, rb_id == 0 ? 1 : (rb_id == n - 1 ? 2 : 0));
}

int32_t UI_View_Button::checked_param(const char* what, bool trace) const {
    auto& log = dlog();
    if (param_ids.empty() || param_slot < 0 || param_slot >= static_cast<int32_t>(param_ids.size())) {
        if (trace) log.print(1, "%s: invalid pid/i_sel_prm", what);
        return -1;
    }
    const int32_t id = param_ids[static_cast<std::size_t>(param_slot)];
    const PRM::Param_Table* params = wnd ? wnd->params() : nullptr;
    // Without a host or a table n is 0 and no id passes. A result other than -1 therefore proves
    // that both exist, and the click code dereferences them on that ground.
    const int32_t n = params ? params->size() : 0;
    if (id < 0 || id >= n) {
        if (trace) log.print(1, "%s: invalid prm_id=%d (N=%d)", what, id, n);
        return -1;
    }
    return id;
}

void UI_View_Button::onMouseClickedDown(int32_t count) {
    auto& log = dlog();
    const bool trace = log.is_enabled(k_tag, 1);
    if (trace) {
        log.print(0, "UI_View_Button::onMouseClickedDown()");
        log.print(1, "[%s]", name.c_str());
        log.print(1, "nclk = %d", count);
    }
    // A press with another count leaves before the clicked state is set, so a double click's
    // second press does not step the list again.
    if (count != 1) return;
    set_view_state(UI_State::clicked, 1);
    if (mode == k_plain) {
        UI_View::onMouseClickedDown(1);
        return;
    }
    // The press just marks the button as clicked; the resizing is done in onMouseMotion.
    if (mode == k_drag) return;
    if (mode == k_list) {
        index += wnd && wnd->mouse_event().button == UI_Mouse_Event::k_left_button ? 1 : -1;
        const int32_t id = checked_param("list", trace);
        if (id < 0) return;
        const PRM::Param& p = wnd->params()->at(static_cast<uint32_t>(id));
        const int32_t n = p.get_item_count();
        if (n <= 0) {
            if (trace) log.print(1, "list: max_nv invalid (%d)", n);
            return;
        }
        // The step wraps at both ends: with four items, 3 + 1 = 4 becomes 0 and 0 - 1 becomes 3.
        if (index < 0) index = n - 1;
        else if (index >= n) index = 0;
        const int32_t current = p.type == PRM::Param::k_list ? p.cur.list_index : 0;
        // A list of one item wraps back onto itself; leaving here avoids an undo step for a click
        // that changes nothing.
        if (index == current) return;
        set_view_state(UI_State::val_int, index);
        // The undo step is pushed while the parameter still holds its old item; after
        // set_param_index that item would be gone.
        wnd->push_undo(id);
        wnd->set_param_index(id, index);
        return;
    }
    // Radio.
    const int32_t id = checked_param("radio", trace);
    if (id < 0) return;
    const PRM::Param& p = wnd->params()->at(static_cast<uint32_t>(id));
    const int32_t current = p.type == PRM::Param::k_list ? p.cur.list_index : 0;
    int32_t target = rb_id;
    if (revert == 1 && current == rb_id) {
        // Back to the previous item; a parameter without a value history has
        // no previous item, and the click changes nothing.
        const PRM::Param_Value* prev = p.get_ring_value(-1);
        if (!prev) return;
        target = prev->list_index;
    }
    // This also covers a label or a history value that lies outside the item list, before an undo
    // step is spent on it.
    if (target == current || target < 0 || target >= p.get_item_count()) return;
    wnd->push_undo(id);
    wnd->set_param_index(id, target);
}

void UI_View_Button::onMouseClickedUp() { set_view_state(UI_State::clicked, 0); }

void UI_View_Button::onMouseMotion() {
    if (mode != k_drag || !wnd || get_view_state(UI_State::tracking) != 1) return;
    const View_Event* ev = find_event("mouse.button.left.dragged");
    if (!ev) return;
    const UI_Mouse_Event& m = wnd->mouse_event();
    const UI_Mouse_Event& before = wnd->previous_mouse_event();
    const double dx = static_cast<double>(m.x) - static_cast<double>(before.x);
    const double dy = static_cast<double>(m.y) - static_cast<double>(before.y);
    const double w = wnd->get_width(0), h = wnd->get_height(0);
    // Both sizes serve as divisors below, so a window without an extent cannot be scaled.
    if (w <= 0.0 || h <= 0.0) return;
    double nw = 0.0, nh = 0.0;
    // The axis that moved further leads and the other follows the aspect. At 800 x 600, dx = 40
    // and dy = 10 give 840 x 630; equal distances follow the vertical one.
    if (std::fabs(dx) > std::fabs(dy)) {
        nw = w + dx;
        nh = (w + dx) * h / w;
    } else {
        nh = h + dy;
        nw = (h + dy) * w / h;
    }
    for (const UI_Event_Cmd& c : ev->commands)
        if (c.word == "resize_window")
            wnd->set_ui_scale_by_size(static_cast<int32_t>(nw), static_cast<int32_t>(nh), false);
}

void UI_View_Button::run_value_events(std::string_view event_name, float v) {
    for (const View_Event& ev : events) {
        if (::as_view(ev.name) != event_name) continue;
        int32_t q = 0;
        if (!qualifier_int(::as_view(ev.qualifier), q)) {
            dlog().print_tag("skin", 0, "error: [%s] %s(%s): the value must be an integer", name.c_str(),
                             ev.name.c_str(), ev.qualifier.c_str());
            continue;
        }
        // The comparison is made in float, so v = 2.5 matches no event although index becomes 2.
        if (static_cast<float>(q) != v) continue;
        for (const UI_Event_Cmd& c : ev.commands) {
            const sz::string a0 = c.args.empty() ? sz::string() : c.args[0];
            const sz::string a1 = c.args.size() > 1 ? c.args[1] : sz::string();
            if (c.word == "assign") {
                if (a0.empty()) continue;
                // The value is stored before apply_on_var, because the variable bindings compare
                // against ui_values. A missing second argument stores an empty text.
                wnd->def_tables().ui_values[a0] = a1;
                wnd->apply_on_var(::as_view(a0));
            } else if (event_name == "button.list.val" && c.word == "enable_tag_view") {
                wnd->enable_view_by_tag(::as_view(a0), a1 == "1");
            } else if (event_name == "button.radio.val" && c.word == "set_viewset_item") {
                wnd->set_viewset_item(::as_view(a0), ::as_view(a1));
            }
        }
    }
}

void UI_View_Button::apply_value(int32_t /*param*/, float v) {
    // NaN and infinity have no integer value, and casting them would be undefined.
    if (!std::isfinite(v)) return;
    index = static_cast<int32_t>(v);
    if (!wnd) return;
    if (mode == k_list) {
        // The state is set before the commands run, so they meet the view already at the new item.
        set_view_state(UI_State::val_int, index);
        run_value_events("button.list.val", v);
    } else if (mode == k_radio) {
        set_view_state(UI_State::selected, index);
        run_value_events("button.radio.val", v);
    }
}

} // namespace QEV::UI
