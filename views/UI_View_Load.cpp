// The view definition reader: every key all views share, read in a fixed
// order, then the render list. View classes read their own keys in their
// overrides after calling this one.

#include "views/UI_View.h"

#include "foundation/Debug_Log.h"
#include "foundation/Format.h"
#include "foundation/Param_Table.h"
#include "foundation/Text.h"
#include "ui/Skin_Node.h"
#include "ui/UI_Def.h"
#include "ui/UI_Def_Tables.h"
#include "ui/UI_Var_Set.h"
#include "views/View_Host.h"

#include <charconv>

namespace QEV::UI {

namespace {

const sz::byteset k_comma{','};

/// "word(inner)": the text before the first "(" and between it and the last ")".
void split_call(std::string_view text, std::string_view& word, std::string_view& inner) {
    // Searching for the first "(" and the last ")" keeps nested brackets whole: "a(b(c))" gives
    // the word "a" and the inner text "b(c)". Both results are views into text, so the caller must
    // keep that string alive while it uses them.
    const auto open = text.find('(');
    const auto close = text.rfind(')');
    // Without a usable bracket pair the whole text becomes the word and inner is empty, so a plain
    // "left" and a call such as "left(panel)" take the same path in the callers.
    if (open == std::string_view::npos || close == std::string_view::npos || close < open) {
        word = text;
        inner = {};
        return;
    }
    word = text.substr(0, open);
    inner = text.substr(open + 1, close - open - 1);
}

/// A whole decimal integer (blanks around allowed); false otherwise.
bool whole_int(std::string_view t, int32_t& out) {
    t = trim_view(t, cs_whitespace);
    // std::from_chars accepts a minus sign but no plus sign, so a leading plus is dropped first.
    if (!t.empty() && t.front() == '+') t.remove_prefix(1);
    const auto [p, ec] = std::from_chars(t.data(), t.data() + t.size(), out);
    // The parse must end exactly at the end of the text: "12x" is refused, though out already
    // holds 12 by then. Callers must not use out after a false result.
    return ec == std::errc() && p == t.data() + t.size() && !t.empty();
}

// The result is the word's position in the bar-separated list, so the order of the words in list
// fixes the stored number. Reordering such a list changes the meaning of the modes read with it.
int32_t word_index(std::string_view word, std::string_view list) {
    return find_token_index(word, list, cs_bar);
}

// Prints one message with one or two bracketed details below it. Views need not end in a zero
// byte, hence the explicit lengths; an empty b prints no line.
void skin_line(const char* what, std::string_view a, std::string_view b = {}) {
    auto& log = dlog();
    log.print_tag("skin", 0, "%s", what);
    log.print_tag("skin", 1, "[%.*s]", static_cast<int>(a.size()), a.data());
    if (!b.empty()) log.print_tag("skin", 1, "[%.*s]", static_cast<int>(b.size()), b.data());
}

} // namespace

// Plain joining with no separator added: each key brings its own leading slash, as in "/level",
// and prefixes such as "/container/" bring the trailing one too.
sz::string node_path(std::string_view node, std::string_view key) {
    sz::string s(node);
    s += key;
    return s;
}

// Text that names no known variable, or any text when there is no variable set, comes back
// unchanged. A literal such as "left" and a variable holding "left" can therefore stand in the
// same key.
sz::string get_ui_var_text(const UI_Var_Set* vars, std::string_view text) {
    if (!vars) return sz::string(text);
    const auto it = vars->vars.find(text);
    if (it == vars->vars.end()) return sz::string(text);
    const UI_Var& v = it->second;
    // The computed text is used only for an evaluated variable that is not of the text type; the
    // others give their text as written.
    return v.evaluated && v.type != UI_Var::k_text ? v.value_text : v.text;
}

// Splits at delimiters that stand outside brackets. With "," and "()", the text "a, b(c,d), e"
// gives "a", "b(c,d)" and "e" when blanks are trimmed. Brackets stay in the pieces, and pieces
// that are empty after trimming are dropped, so positions in the result can shift when the input
// has gaps.
Str_List split_top_level(std::string_view text, std::string_view delims, std::string_view brackets,
                         std::string_view trim) {
    Str_List out;
    // brackets must hold the opening and then the closing character, since both are read by index
    // below.
    if (brackets.size() < 2 || text.empty()) return out;
    int32_t depth = 0;
    std::size_t start = 0;
    auto emit = [&](std::size_t end) {
        std::string_view piece = text.substr(start, end - start);
        while (!piece.empty() && trim.find(piece.front()) != std::string_view::npos) piece.remove_prefix(1);
        while (!piece.empty() && trim.find(piece.back()) != std::string_view::npos) piece.remove_suffix(1);
        if (!piece.empty()) out.emplace_back(piece);
    };
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == brackets[0]) ++depth;
        else if (c == brackets[1]) depth = depth > 0 ? depth - 1 : 0;
        else if (depth == 0 && delims.find(c) != std::string_view::npos) {
            emit(i);
            start = i + 1;
        }
    }
    // The last piece has no delimiter behind it and has to be emitted by hand.
    emit(text.size());
    return out;
}

// Expands a view's parameter key into names, in one of three forms: make_list(...) counts through
// numbers, make_list_by_base_id(...) looks names up in the table, and anything else is a plain
// comma list. A malformed call is logged and gives an empty list, not a partial one.
Str_List make_param_names(std::string_view value, const PRM::Param_Table* params) {
    Str_List out;
    const std::string_view blanks = " \t\r\n";
    // The opener ends in "(", so the rest starts at that bracket and split_call returns what lies
    // up to the last ")" of the value. The opener must be present: callers test for it first,
    // because its position is used unchecked.
    auto inner_of = [&](std::string_view opener) {
        const auto at_open = value.find(opener);
        const std::string_view rest = value.substr(at_open + opener.size() - 1);
        std::string_view w, inner;
        split_call(rest, w, inner);
        return split_top_level(inner, ",", "()", blanks);
    };
    if (value.find("make_list(") != std::string_view::npos) {
        const Str_List items = inner_of("make_list(");
        // Three items are a format with one low and high bound; five add a second pair for a
        // second index. Empty items are dropped by the split, so "make_list(p%d,,3)" counts as two
        // and is refused.
        if (items.size() != 3 && items.size() != 5) {
            skin_line("error: make_list needs 3 or 5 items", value);
            return out;
        }
        int32_t b[4] = {0, 0, 0, 0};
        // Item 0 is the format, so bound k goes to b[k - 1]; the slots a three-item call doesn't
        // fill stay zero.
        for (std::size_t k = 1; k < items.size(); ++k)
            if (!whole_int(::as_view(items[k]), b[k - 1])) {
                skin_line("error: make_list bound is not an integer", value, ::as_view(items[k]));
                return out;
            }
        const bool two = items.size() == 5;
        const sz::string& fmt = items[0];
        // The format comes from a data file: only integer conversions, as many
        // as there are indexes, reach the formatter.
        if (!format_matches(::as_view(fmt), two ? "dd" : "d")) {
            skin_line("error: make_list format refused (integer conversions only)", value, ::as_view(fmt));
            return out;
        }
        // Bounds are inclusive: 2 to 4 gives 3 values, and a reversed pair gives 0 and thus no
        // names. Subtracting in 64 bits keeps each count right even for the extreme 32-bit bounds.
        // The single-index form uses 1 as its second count.
        const int64_t ni = b[1] >= b[0] ? int64_t{b[1]} - b[0] + 1 : 0;
        const int64_t nj = two ? (b[3] >= b[2] ? int64_t{b[3]} - b[2] + 1 : 0) : 1;
        if (ni * nj > k_make_list_max) {
            skin_line("error: make_list range too large", value);
            return out;
        }
        // The second index runs fastest: make_list(c%d_%d, 0, 1, 0, 2) gives c0_0, c0_1, c0_2,
        // then c1_0 and so on. The order matters, because find_param_slot pairs names with
        // parameter ids by position.
        for (int64_t i = b[0]; i < b[0] + ni; ++i) {
            if (!two) {
                out.push_back(format_str(fmt.c_str(), static_cast<int>(i)));
                continue;
            }
            for (int64_t j = b[2]; j < b[2] + nj; ++j)
                out.push_back(format_str(fmt.c_str(), static_cast<int>(i), static_cast<int>(j)));
        }
        return out;
    }
    if (value.find("make_list_by_base_id(") != std::string_view::npos) {
        const Str_List items = inner_of("make_list_by_base_id(");
        // Without a parameter table there is nothing to search, so the list is empty and no error
        // is logged.
        if (items.empty() || !params) return out;
        std::vector<int32_t> found;
        if (items.size() == 1) {
            params->find_by_base_key(::as_view(items[0]), found);
        } else {
            std::vector<int32_t> idx;
            // Up to three indices follow the base key and further items are ignored. Each place
            // starts as -1 and a "*" leaves it so: "base, *, 2" passes the indices -1 and 2.
            for (std::size_t k = 1; k < items.size() && k <= 3; ++k) {
                idx.push_back(-1);
                if (items[k] == "*") continue;
                if (!whole_int(::as_view(items[k]), idx.back())) {
                    skin_line("error: make_list_by_base_id index is not an integer", value, ::as_view(items[k]));
                    return out;
                }
            }
            params->find_by_base_key_indices(::as_view(items[0]), found, idx);
        }
        // The search yields positions in the table; the view stores the keys found there.
        for (int32_t i : found) out.push_back(params->at(static_cast<uint32_t>(i)).key);
        return out;
    }
    split_trim(out, value, k_comma, cs_whitespace);
    return out;
}

/// Reads a view's keys under its node: texts, lists and numbers (a number
/// may name a UI variable).
struct UI_View::Key_Reader {
    const UI_Def& def;
    const Skin_Node root;
    std::string_view file_key;
    std::string_view node;
    UI_Var_Set* vars;

    // A literal number wins; other text is handed to the variable parser. Without a variable set
    // the result is whatever the failed conversion left in v, which starts at zero.
    float number(std::string_view text) const {
        float v = 0.0f;
        if (skin_text_to_float(text, v) || !vars) return v;
        return parse_var_float(*vars, text);
    }
    sz::string val(std::string_view key) const { return read_val1<sz::string>(def, root, node_path(node, key)); }
    Str_List seq(std::string_view key) const { return read_seq<sz::string>(def, root, node_path(node, key)); }
    // Only the values present are written: a single number sets out[0] and leaves out[1] at its
    // former value. Values beyond the second are ignored.
    void pair(std::string_view key, std::array<float, 2>& out) const {
        const Str_List texts = seq(key);
        for (std::size_t i = 0; i < 2 && i < texts.size(); ++i) out[i] = number(::as_view(texts[i]));
    }
};

// Stops at the first step that fails and returns false; what earlier steps stored stays in the
// view, including any viewset entries already made in the window's tables. A caller must not treat
// a view that failed to load as untouched.
bool UI_View::load(const UI_Def& def, std::string_view file_key, std::string_view node) {
    // A view without a host has no variable set, so its numbers can only be literals.
    const Key_Reader r{def, def.view_root(file_key), file_key, node, wnd ? &wnd->def_tables().vars : nullptr};
    read_layout(r);
    read_params_and_tags(r);
    if (!read_warps(r)) return false;
    read_identity(r);
    read_viewsets(r);
    read_level_alpha_mouse(r);
    read_containers(r);
    if (!read_mouse_areas(r)) return false;
    // Events and variable bindings.
    if (!read_events(def, r.root, file_key, node)) return false;
    if (!read_var_bindings(def, r.root, file_key, node)) return false;

    // Tooltip, modal owner, value range.
    tooltip_key = r.val("/tooltip/text");
    modal_owner = r.val("/modal");
    // This only switches the flag on; another word, or a missing key, leaves it as it was.
    if (r.val("/val_range_mode") == "bipolar") bipolar = 1;

    // The render list.
    if (!load_render_list(def, file_key, node)) {
        auto& log = dlog();
        log.print_tag("skin", 0, "error: failed read render config");
        log.print_tag("skin", 1, "[%.*s]", static_cast<int>(file_key.size()), file_key.data());
        log.print_tag("skin", 1, "[%.*s]", static_cast<int>(node.size()), node.data());
        return false;
    }
    return true;
}

// Position, size and alignment, and the parent view.
void UI_View::read_layout(const Key_Reader& r) {
    r.pair("/layout/pos", layout_pos);
    r.pair("/layout/size", layout_size);
    // The two arrays run in parallel, x first and then y. "center" stands third in both word
    // lists, so it maps to the same mode on either axis.
    const char* align_keys[2] = {"/layout/align(x)", "/layout/align(y)"};
    const char* align_words[2] = {"left|right|center", "top|bottom|center"};
    for (std::size_t i = 0; i < 2; ++i) {
        const sz::string text = get_ui_var_text(r.vars, ::as_view(r.val(align_keys[i])));
        // A missing alignment keeps the mode and reference the view already has.
        if (text.empty()) continue;
        std::string_view word, ref;
        // "center(panel)" gives the word "center" and the reference name "panel"; a bare "center"
        // gives an empty reference. The views point into the local text, so the name is copied
        // into its own string below.
        split_call(::as_view(text), word, ref);
        align_mode[i] = word_index(trim_view(word, cs_whitespace), align_words[i]);
        align_ref_name[i] = sz::string(trim_view(ref, cs_whitespace));
    }
    parent_name = read_view_parent(r.def, r.file_key, r.node);
}

void UI_View::read_params_and_tags(const Key_Reader& r) {
    // Without a host the table is null, and a make_list_by_base_id key then yields no names.
    param_names = make_param_names(::as_view(r.val("/param")),
                                   wnd ? wnd->def_tables().params : nullptr);
    tags.clear();
    split_trim(tags, ::as_view(r.val("/tag")), k_comma, cs_whitespace);
}

// Warps: exactly two expressions, both must compile.
bool UI_View::read_warps(const Key_Reader& r) {
    Str_List warps;
    split_trim(warps, ::as_view(r.val("/warp")), cs_bar, cs_whitespace);
    // Any other count, a missing key included, is no error: the load goes on and no expression is
    // set here.
    if (warps.size() != 2) return true;
    for (std::size_t i = 0; i < 2; ++i) {
        warp[i].set_text(::as_view(warps[i]));
        // The variable is declared before compiling, as the expression refers to it by this name;
        // warp_value supplies its value under the same name.
        warp[i].set_vars({"x"});
        // Remembered because warp_value consults it: an index whose expression has not compiled
        // returns its input unchanged.
        warp_compiled[i] = warp[i].compile();
        if (!warp_compiled[i]) {
            skin_line("error: failed to compile warp", r.node, ::as_view(warps[i]));
            return false;
        }
    }
    return true;
}

// Identity, modal panel, item text.
void UI_View::read_identity(const Key_Reader& r) {
    auto& log = dlog();
    name = r.val("/name");
    // The node path stands in for a missing name, and likewise for a missing str_id below, so the
    // two messages appear only when the node itself is empty or the first listed id is.
    if (name.empty()) name = sz::string(r.node);
    const Str_List ids = r.seq("/str_id");
    str_id = ids.empty() ? sz::string(r.node) : ids[0];
    if (name.empty()) log.print(0, "name is empty");
    if (str_id.empty()) log.print(0, "str_id is empty");
    // Must follow the fallback above, so that the view's own state is labelled with the final
    // name.
    states["view"].label = name;
    const Str_List mode = r.seq("/mode");
    if (!mode.empty() && mode[0] == "modal") modal = 1;
    param_ui = 0;
    // Only the first number counts, and a missing key resets the value to 0.
    const std::vector<int32_t> pui = read_seq<int32_t>(r.def, r.root, node_path(r.node, "/param(ui)"));
    if (!pui.empty()) param_ui = pui[0];
}

// Viewsets: "set(item pattern)"; the set name may itself hold brackets
// ("view_page(content)(main|fx)"), so the last bracket pair is the pattern.
// A view without one takes its file's page.
void UI_View::read_viewsets(const Key_Reader& r) {
    const sz::string viewset = read_view_viewset(r.def, r.file_key, r.node);
    // Only top-level commas separate entries; a comma inside a pattern stays with its entry.
    for (const sz::string& piece : split_top_level(::as_view(viewset), ",", "()", " \t\r\n")) {
        const std::string_view p = ::as_view(piece);
        // For "view_page(content)(main|fx)" the last pair gives the set "view_page(content)" and
        // the item pattern "main|fx". The pattern is used as one key here, without splitting it at
        // the bar.
        const auto open = p.rfind('(');
        const auto close = p.rfind(')');
        // An open bracket at position 0 would mean an entry with no set name. Such entries are
        // logged and skipped while the others still register.
        if (open == std::string_view::npos || close == std::string_view::npos || close < open || open == 0) {
            skin_line("attention: viewset entry is not set(item)", r.node, p);
            continue;
        }
        if (!wnd) continue;
        const sz::string set(trim_view(p.substr(0, open), cs_whitespace));
        const sz::string item(trim_view(p.substr(open + 1, close - open - 1), cs_whitespace));
        // The table receives this view's bare address and does not own it, so the entry is valid
        // only as long as the view lives. The set and the pattern are created on first use.
        wnd->def_tables().viewsets[set].entries[item].push_back(this);
    }
}

void UI_View::read_level_alpha_mouse(const Key_Reader& r) {
    level = read_val1_def<int32_t>(r.def, r.root, node_path(r.node, "/level"), 0);
    // A missing alpha keeps the present one, whereas a missing level becomes 0.
    if (const sz::string a = r.val("/alpha"); !a.empty()) alpha = r.number(::as_view(a));
    const std::vector<int32_t> global = read_seq<int32_t>(r.def, r.root, node_path(r.node, "/mouse/enable/global"));
    // Only the value 1 enables the mouse and any other number disables it; a missing key changes
    // nothing.
    if (!global.empty()) mouse_on = global[0] == 1;
}

// Instance tables: their cell counts and how cells are placed and sized.
void UI_View::read_containers(const Key_Reader& r) {
    for (const sz::string& k : get_sub_node_list(r.def, r.root, node_path(r.node, "/container"), false)) {
        Render_Item& item = containers[k];
        // Starts from a fresh item, so that settings from an earlier read of the same table don't
        // linger.
        item.move_assign(Render_Item{});
        const sz::string base = node_path(node_path(r.node, "/container/"), ::as_view(k));
        const Str_List size_items = read_seq<sz::string>(r.def, r.root, node_path(base, "/size"));
        if (!size_items.empty()) {
            // "2.9" counts as 2; a negative, missing or NaN value counts as 0, since both
            // comparisons fail. Comparing as float before the cast keeps out-of-range values away
            // from the integer conversion.
            auto count = [&](std::size_t i) {
                const float f = i < size_items.size() ? r.number(::as_view(size_items[i])) : 0.0f;
                // Truncated towards zero; beyond the table's limit it is clamped.
                return f > static_cast<float>(Render_Item::k_max_count) ? Render_Item::k_max_count
                       : f > 0.0f ? static_cast<int32_t>(f) : 0;
            };
            item.nx = count(0);
            item.ny = count(1);
            item.name = k;
        }
        // The layout is a list of pairs, such as "pos_x=custom, size_x=elem". A missing key reads
        // as an empty mode, which matches no word and leaves the fresh item's default in place.
        Str_Map layout;
        parse_key_value_list(layout, ::as_view(read_val1<sz::string>(r.def, r.root, node_path(base, "/layout"))), k_comma,
                             cs_equals, cs_whitespace);
        auto mode_of = [&](const char* key) { const auto it = layout.find(key); return it == layout.end() ? sz::string() : sz::string(trim_view(::as_view(it->second), cs_whitespace)); };
        if (mode_of("pos_x") == "custom") item.pos_x_mode = 1;
        if (mode_of("pos_y") == "custom") item.pos_y_mode = 1;
        const sz::string sx = mode_of("size_x");
        const sz::string sy = mode_of("size_y");
        if (sx == "custom") item.size_x_mode = 2;
        else if (sx == "elem") item.size_x_mode = 1;
        if (sy == "custom") item.size_y_mode = 2;
        else if (sy == "elem") item.size_y_mode = 1;
        // Comes last, once the counts and placement modes are known. It runs without a size key
        // too, with the counts of a fresh item.
        item.set_size(item.nx, item.ny);
    }
}

// Mouse areas: a rectangle or another shape with its numbers.
bool UI_View::read_mouse_areas(const Key_Reader& r) {
    for (const sz::string& k : get_sub_node_list(r.def, r.root, node_path(r.node, "/mouse_area"), false)) {
        const sz::string text = read_val1<sz::string>(r.def, r.root, node_path(node_path(r.node, "/mouse_area/"), ::as_view(k)));
        // An area without text fails the whole load, unlike a rectangle with too few numbers,
        // which is logged and kept.
        if (text.empty()) {
            skin_line("error: empty mouse area", r.node, ::as_view(k));
            return false;
        }
        std::string_view word, args;
        split_call(::as_view(text), word, args);
        Mouse_Area& a = mouse_areas[k];
        a = Mouse_Area{};
        // Every word other than "rect" becomes shape 1.
        a.shape = trim_view(word, cs_whitespace) == "rect" ? 0 : 1;
        Str_List nums;
        split_trim(nums, args, k_comma, cs_whitespace);
        // Each argument may be a literal or a variable: "rect(0, 0, w, 20)" stores the value of w
        // third.
        for (const sz::string& n : nums) a.rect.push_back(r.number(::as_view(n)));
        if (a.shape == 0 && a.rect.size() < 4) skin_line("attention: mouse area needs four numbers, never hit", name, ::as_view(k));
    }
    return true;
}

bool UI_View::read_events(const UI_Def& def, const Skin_Node& root, std::string_view file_key,
                          std::string_view node) {
    for (const sz::string& k : get_sub_node_list(def, root, node_path(node, "/event"), false)) {
        std::string_view word, qual;
        // The key carries the event name and an optional qualifier in brackets. Neither is
        // trimmed, so find_event has to be given exactly the same text.
        split_call(::as_view(k), word, qual);
        const sz::string text = read_val1<sz::string>(def, root, node_path(node_path(node, "/event/"), ::as_view(k)));
        if (text.empty()) {
            auto& log = dlog();
            log.print_tag("skin", 0, "error: failed read event");
            log.print_tag("skin", 1, "[%.*s]", static_cast<int>(word.size()), word.data());
            log.print_tag("skin", 1, "[%.*s]", static_cast<int>(file_key.size()), file_key.data());
            return false;
        }
        // An event with the same name and qualifier is reused instead of being entered twice. The
        // cast is sound because this member is not const, so the found entry belongs to a
        // modifiable object.
        View_Event* ev = const_cast<View_Event*>(find_event(word, qual));
        if (!ev) {
            ev = &events.emplace_back();
            ev->name = sz::string(word);
            ev->qualifier = sz::string(qual);
        }
        parse_event_cmds(ev->commands, ::as_view(text));
    }
    return true;
}

bool UI_View::read_var_bindings(const UI_Def& def, const Skin_Node& root, std::string_view file_key,
                                std::string_view node) {
    for (const sz::string& k : get_sub_node_list(def, root, node_path(node, "/on_var"), false)) {
        Var_Binding& b = var_bindings[k];
        b.variable = k;
        const sz::string base = node_path(node_path(node, "/on_var/"), ::as_view(k));
        const sz::string cmp = read_val1<sz::string>(def, root, node_path(base, "/val"));
        // The comparison value is required and its absence fails the load; the two commands below
        // are optional.
        if (cmp.empty()) {
            auto& log = dlog();
            log.print_tag("skin", 0, "error: failed read on_var");
            log.print_tag("skin", 1, "[%s]", k.c_str());
            log.print_tag("skin", 1, "[%.*s]", static_cast<int>(file_key.size()), file_key.data());
            return false;
        }
        b.compare = cmp;
        // "show(a, b)" becomes the word "show" with the arguments "a" and "b". A missing command
        // leaves out as it was.
        auto command = [&](const char* key, UI_Event_Cmd& out) {
            const sz::string text = read_val1<sz::string>(def, root, node_path(base, key));
            if (text.empty()) return;
            std::string_view word, args;
            split_call(::as_view(text), word, args);
            out.word = sz::string(trim_view(word, cs_whitespace));
            out.args.clear();
            split_trim(out.args, args, k_comma, cs_whitespace);
        };
        command("/cmd_t", b.cmd_t);
        command("/cmd_f", b.cmd_f);
    }
    return true;
}

// Both parts must match exactly. The pointer leads into the events list, so it should not be kept
// across changes to that list.
const View_Event* UI_View::find_event(std::string_view n, std::string_view qualifier) const {
    for (const View_Event& e : events)
        if (::as_view(e.name) == n && ::as_view(e.qualifier) == qualifier) return &e;
    return nullptr;
}

// An index outside the parameter list is ignored and the current slot stays, so the -1 of a failed
// find_param_slot can be passed on without harm.
void UI_View::set_param_slot(int32_t i) {
    if (i >= 0 && i < static_cast<int32_t>(param_ids.size())) param_slot = i;
}

int32_t UI_View::find_param_slot(std::string_view key) const {
    // The two lists can differ in length; stopping at the shorter one means a returned slot has
    // both a name and an id.
    const std::size_t n = std::min(param_ids.size(), param_names.size());
    for (std::size_t i = 0; i < n; ++i)
        if (::as_view(param_names[i]) == key) return static_cast<int32_t>(i);
    return -1;
}

// Index 0 or 1 picks the expression. Any other index, or one that did not compile, passes x
// through.
float UI_View::warp_value(float x, int32_t index) {
    if (index < 0 || index > 1) return x;
    Expr_Object<float>& e = warp[static_cast<std::size_t>(index)];
    if (!warp_compiled[static_cast<std::size_t>(index)]) return x;
    return e.evaluate({{"x", x}});
}

} // namespace QEV::UI
