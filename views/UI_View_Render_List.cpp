// The render-list reader: one render view per entry of the node's "/render"
// section, one render property per named property, and the state conditions
// ("/pattern") that make each property active.

#include "views/UI_View.h"

#include "foundation/Debug_Log.h"
#include "render/RV_Prop.h"
#include "render/RenderView.h"
#include "ui/Skin_Node.h"
#include "ui/UI_Def.h"
#include "views/View_Host.h"

#include <algorithm>

namespace QEV::UI {

namespace {

// Separates the "key(state)" items when a pattern is given as one text.
const sz::byteset k_semicolon{';'};

// The index in k_hints becomes the shape hint, so the order of that table is part of the result:
// "round_rect" gives 3. An empty hint and an unknown one both give -1; `known` tells them apart,
// being false only for a word that is not in the table.
int32_t shape_hint_of(std::string_view hint, bool& known) {
    known = true;
    if (hint.empty()) return -1;
    static constexpr std::string_view k_hints[] = {"panel", "knob_ring", "knob_dual_ring", "round_rect",
                                                   "round_dual_rect"};
    for (int32_t i = 0; i < 5; ++i)
        if (hint == k_hints[i]) return i;
    known = false;
    return -1;
}

// Null for an unknown type word, which read_render_view reports as a failed load.
std::unique_ptr<RenderView> make_render_view(std::string_view word) {
    if (word == "text") return std::make_unique<RV_Text>();
    if (word == "shape") return std::make_unique<RV_Box>();
    if (word == "data") return std::make_unique<RV_Data>();
    return nullptr;
}

// Has no failure case: any word but "text" and "shape" gives a data property. That holds because
// read_render_view has already refused words make_render_view does not know. A new type has to be
// added to both functions.
std::unique_ptr<RV_Prop> make_prop(std::string_view word) {
    if (word == "text") return std::make_unique<RV_Prop_Text>();
    if (word == "shape") return std::make_unique<RV_Prop_Box>();
    return std::make_unique<RV_Prop_Data>();
}

// Returns false so that callers with a bool result can log and fail in one statement. The lengths
// are passed with "%.*s" because a string_view need not end in a zero byte.
bool render_error(const char* what, std::string_view a, std::string_view b) {
    auto& log = dlog();
    log.print_tag("skin", 0, "%s", what);
    log.print_tag("skin", 1, "[%.*s]", static_cast<int>(a.size()), a.data());
    log.print_tag("skin", 1, "[%.*s]", static_cast<int>(b.size()), b.data());
    return false;
}

/// "word(hint)": the type word and the hint between the brackets.
void split_type(std::string_view type_text, std::string_view& word, std::string_view& hint) {
    // "shape(panel)" gives the word "shape" and the hint "panel"; "text" has no bracket, so the
    // whole text is the word and the hint stays empty. Both results point into `type_text` and
    // must not outlive it.
    const auto open = type_text.find('(');
    word = type_text.substr(0, open);
    hint = {};
    if (open != std::string_view::npos) {
        const auto close = type_text.find(')', open);
        // Without a closing bracket the hint runs to the end of the text.
        hint = type_text.substr(open + 1, close == std::string_view::npos ? std::string_view::npos : close - open - 1);
    }
}

} // namespace

// Stops at the first entry that fails and returns false; entries read before it stay in
// render_list.
bool UI_View::load_render_list(const UI_Def& def, std::string_view file_key, std::string_view node) {
    auto& log = dlog();
    const Skin_Node root = def.view_root(file_key);
    // Levels to keep, for debugging; an empty list keeps every entry.
    const std::vector<int32_t> filter = read_seq<int32_t>(def, root, node_path(node, "/dbg_render_layer_on"));
    const Str_List entries = get_sub_node_list(def, root, node_path(node, "/render"), false);
    if (entries.empty()) {
        log.print_tag("skin", 0, "empty render list");
        log.print_tag("skin", 1, "[%.*s | %.*s]", static_cast<int>(file_key.size()), file_key.data(),
                      static_cast<int>(node.size()), node.data());
        return false;
    }
    // Sized once, before the loop: read_render_view returns a pointer into this vector, and a
    // resize while entries are being read would invalidate it. The size also sets the range of
    // allowed levels, 0 to size - 1.
    render_list.resize(entries.size());
    std::vector<bool> taken(entries.size(), false);
    int32_t counter = 0;
    for (const sz::string& entry : entries) {
        const sz::string p = node_path(node_path(node, "/render/"), entry);
        // With a filter of 2 and 3, an entry at level 1 is skipped. An entry without a level is
        // compared as level 0 here. Skipped entries still count in the size of render_list, so a
        // slot can be left without a render view and users of the list have to test `rv`.
        if (!filter.empty() &&
            std::find(filter.begin(), filter.end(), read_val1_def<int32_t>(def, root, node_path(p, "/level"), 0)) ==
                filter.end())
            continue;
        const sz::string type_text = read_val1<sz::string>(def, root, node_path(p, "/type"));
        if (type_text.empty()) return render_error("error: failed get type id", p, type_text);
        Render_Entry* e = read_render_view(def, file_key, p, entry, type_text, taken, counter);
        if (!e || !read_render_props(def, root, file_key, p, type_text, *e)) return false;
    }
    return true;
}

// The render view of the entry at `p` from its type ("word(hint)") and
// keys, in the render list slot of its level (the next free count when it
// gives none).
Render_Entry* UI_View::read_render_view(const UI_Def& def, std::string_view file_key, std::string_view p,
                                        const sz::string& entry, std::string_view type_text,
                                        std::vector<bool>& taken, int32_t& counter) {
    auto& log = dlog();
    std::string_view word, hint;
    split_type(type_text, word, hint);
    if (word.empty()) {
        render_error("error: failed parse type id", p, type_text);
        return nullptr;
    }
    bool known = true;
    // An unknown hint is only logged and the view is built with -1, whereas an unknown type word
    // below ends the load.
    const int32_t shape_hint = shape_hint_of(hint, known);
    if (!known) {
        log.print_tag("skin", 0, "unknown render view type hint");
        log.print_tag("skin", 1, "[%.*s]", static_cast<int>(type_text.size()), type_text.data());
    }
    std::unique_ptr<RenderView> rv = make_render_view(word);
    if (!rv) {
        render_error("error: unknown render view type", type_text, p);
        return nullptr;
    }
    // Hint, window, owner and name are set before load() so that they are in place while the view
    // reads its keys.
    rv->shape_hint = shape_hint;
    rv->set_owner_wnd(wnd);
    rv->set_owner(this);
    rv->name = entry;
    if (!rv->load(def, file_key, p)) {
        log.print_tag("skin", 0, "error: failed to read render config for");
        log.print_tag("skin", 1, "[%.*s]", static_cast<int>(p.size()), p.data());
        return nullptr;
    }
    const auto n = static_cast<int32_t>(render_list.size());
    // -1 after load() means the node gave no level. Such entries take the counter's value and
    // write it back to `level`: three of them in a row get 0, 1 and 2. Entries with a level of
    // their own do not advance the counter.
    int32_t slot = rv->level;
    if (slot == -1) {
        slot = counter++;
        rv->level = slot;
    }
    // With three entries the levels 0, 1 and 2 are accepted; 3 or -2 ends the load. The check has
    // to come before the slot is used as an index.
    if (slot < 0 || slot >= n) {
        log.print_tag("skin", 0, "error: incorrect render level");
        log.print_tag("skin", 1, "[%d] size = [%d]", slot, n);
        return nullptr;
    }
    Render_Entry& e = render_list[static_cast<std::size_t>(slot)];
    if (taken[static_cast<std::size_t>(slot)]) {
        // The later entry takes the slot; the earlier one is freed here.
        log.print_tag("skin", 0, "attention: render level used twice, the later entry takes it");
        log.print_tag("skin", 1, "[%.*s] level = [%d]", static_cast<int>(p.size()), p.data(), slot);
    }
    taken[static_cast<std::size_t>(slot)] = true;
    // The properties hold raw pointers to the slot's render view, so they go first; the assignment
    // to `e.rv` then frees a view that was there before.
    e.props.clear();
    e.item_keys.clear();
    e.rv = std::move(rv);
    return &e;
}

// The entry's properties: each one's embed slot, state conditions and keys
// (those shared by every property, then its own); the states they name
// become the view's states, or items of a container.
bool UI_View::read_render_props(const UI_Def& def, const Skin_Node& root, std::string_view file_key,
                                std::string_view p, std::string_view type_text, Render_Entry& e) {
    auto& log = dlog();
    std::string_view word, hint;
    split_type(type_text, word, hint);
    const Str_List prop_names = get_sub_node_list(def, root, node_path(p, "/prop"), false);
    // Resized before the loop so that the reference `pe` stays valid while the entry is filled.
    e.props.resize(prop_names.size());
    for (std::size_t k = 0; k < prop_names.size(); ++k) {
        Render_Prop_Entry& pe = e.props[k];
        const sz::string pp = node_path(node_path(p, "/prop/"), prop_names[k]);
        pe.path = pp;
        pe.name = prop_names[k];
        // A borrowed pointer: the entry's `rv` owns the view, and the property must not be used
        // after that view is replaced.
        pe.rv = e.rv.get();
        // The slot defaults to 0. It is checked against Render_Ctx::k_slots here, once, and a
        // value out of range fails the whole list.
        pe.embed = read_val1_def<int32_t>(def, root, node_path(pp, "/embed"), 0);
        if (pe.embed < 0 || pe.embed >= Render_Ctx::k_slots) {
            log.print_tag("skin", 0, "error: embed slot outside 0..9");
            log.print_tag("skin", 1, "[%s] embed = [%d]", pp.c_str(), pe.embed);
            return false;
        }
        // Needs `pe.path` and `pe.name` from above, for the pattern path and the labels. A
        // property without a single condition is an error.
        if (read_prop_conditions(def, root, p, pe) == 0) return render_error("error: no pattern found in", p, name);
        pe.prop = make_prop(word);
        pe.prop->name = pe.name;
        if (wnd) {
            // The shared "/prop(*)" keys are read first and the property's own keys second, so
            // that its own have the last word. Without a window neither pass runs.
            pe.prop->load(def, file_key, node_path(p, "/prop(*)"), *this, *wnd);
            pe.prop->load(def, file_key, pp, *this, *wnd);
        }
        // Tested after both passes, since the font may come from either. The static_cast holds
        // because make_prop builds an RV_Prop_Text for exactly this word.
        if (word == "text" && static_cast<RV_Prop_Text*>(pe.prop.get())->font.empty())
            return render_error("error: text prop. no font file", p, type_text);
        // A key that names a container is noted as an item key of the entry; any other key becomes
        // a state of this view, created when it is new. `containers` must therefore be filled
        // before the render list is read.
        for (const auto& [key, cond] : pe.conditions) {
            if (containers.contains(key)) {
                e.item_keys[key] = 1;
            } else {
                UI_State& s = states[key];
                s.clear_flags();
                s.name = key;
                s.label = name;
            }
        }
    }
    return true;
}

// The state conditions of a property ("/pattern": shared by every property
// of the entry, then its own), as "key(state); ..." text or one key per
// sub-node; the number read.
int32_t UI_View::read_prop_conditions(const UI_Def& def, const Skin_Node& root, std::string_view p,
                                      Render_Prop_Entry& pe) {
    auto& log = dlog();
    int32_t items = 0;
    const sz::string& pp = pe.path;
    // A key found in both places shares one entry in `conditions`, with the property's own pattern
    // parsed last. It still adds two to the returned number, which counts items read and not
    // distinct keys.
    for (const sz::string& pattern_path : {node_path(p, "/prop(*)/pattern"), node_path(pp, "/pattern")}) {
        auto add = [&](std::string_view key, std::string_view cond) {
            UI_State& c = pe.conditions[sz::string(key)];
            c.set_any();
            c.name = sz::string(key);
            c.label = name;
            // For a view "gain" and a property "on" the label reads "gain(on)".
            c.label += "(";
            c.label += pe.name;
            c.label += ")";
            // A state that cannot be parsed is only logged and still counted, so it does not
            // trigger the caller's "no pattern found" error.
            if (!c.parse_condition(cond)) {
                log.print_tag("skin", 0, "attention: unknown state in pattern");
                log.print_tag("skin", 1, "[%s] [%.*s]", pp.c_str(), static_cast<int>(cond.size()), cond.data());
            }
            ++items;
        };
        // The text form wins: sub-nodes are looked at only when the path has no text of its own.
        const sz::string text = read_val1<sz::string>(def, root, pattern_path);
        if (!text.empty()) {
            for (const sz::string& item : split_list(text, k_semicolon, cs_skin_path_trim)) {
                const std::string_view it(item);
                // The first "(" and the last ")" are used, so brackets inside the condition
                // survive: "a(b(c))" gives the key "a" and the condition "b(c)". Items without a
                // bracket pair are dropped and not counted.
                const auto o = it.find('(');
                const auto c = it.rfind(')');
                if (o == std::string_view::npos || c == std::string_view::npos || c < o) continue;
                add(it.substr(0, o), it.substr(o + 1, c - o - 1));
            }
        } else {
            // In this form the sub-node's name is the key and its value is the whole condition,
            // with no brackets to strip.
            for (const sz::string& key : get_sub_node_list(def, root, pattern_path, false))
                add(key, read_val1<sz::string>(def, root, node_path(node_path(pattern_path, "/"), key)));
        }
    }
    return items;
}

} // namespace QEV::UI
