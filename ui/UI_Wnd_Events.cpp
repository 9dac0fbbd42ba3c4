// Parameter-driven UI events with their command table, the operations on
// views by tag, parameter key and string id, and viewset selection.

#include "ui/UI_Wnd.h"

#include "core/Core.h"
#include "foundation/Debug_Log.h"
#include "foundation/Text.h"
#include "views/UI_View.h"

#include <algorithm>

namespace QEV::UI {

namespace {

/// ON(x): exactly "1".
bool on_arg(const Str_List& a, std::size_t i) { return i < a.size() && a[i] == "1"; }

// A missing argument reads as empty text instead of failing, so a short command still runs. The
// static string lets the function return a reference in that case too; otherwise the reference
// points into the list and lasts only as long as that list does.
const sz::string& arg(const Str_List& a, std::size_t i) {
    static const sz::string empty;
    return i < a.size() ? a[i] : empty;
}

} // namespace

// Returns a new list of plain pointers in the order of `views`. The inner loop does not stop at a
// match, so a view that carries the same tag twice is returned twice and callers act on it twice.
std::vector<UI_View*> UI_Wnd::find_views_by_tag(std::string_view tag) const {
    std::vector<UI_View*> out;
    for (UI_View* v : views)
        for (const sz::string& t : v->tags)
            if (::as_view(t) == tag) out.push_back(v);
    return out;
}

std::vector<UI_View*> UI_Wnd::find_views_by_param_name(std::string_view key) const {
    std::vector<UI_View*> out;
    for (UI_View* v : views)
        for (const sz::string& k : v->param_names)
            if (::as_view(k) == key) out.push_back(v);
    return out;
}

// The window is marked changed even when no view carries the tag.
void UI_Wnd::show_view_by_tag(std::string_view tag, bool on) {
    mark_changed();
    for (UI_View* v : find_views_by_tag(tag)) v->set_visible(on ? 1 : 0, "tag", {});
}

void UI_Wnd::enable_view_by_tag(std::string_view tag, bool on) {
    for (UI_View* v : find_views_by_tag(tag)) v->set_enabled(on ? 1 : 0, "tag", tag);
}

void UI_Wnd::enable_view_component_by_tag(std::string_view tag, bool on, std::string_view component) {
    for (UI_View* v : find_views_by_tag(tag)) v->set_enabled(on ? 1 : 0, component, {});
}

void UI_Wnd::show_view_component_by_tag(std::string_view tag, std::string_view component, bool on) {
    for (UI_View* v : find_views_by_tag(tag)) {
        v->set_render_views_visible_by_tag(component, on);
        v->on_component_visibility_changed();
    }
}

void UI_Wnd::enable_view_edit_by_tag(std::string_view tag, bool on) {
    // The flag is stored before the hook is called, so the hook already sees the new state.
    for (UI_View* v : find_views_by_tag(tag)) {
        v->edit_enabled = on;
        v->on_edit_enabled_changed();
    }
}

void UI_Wnd::set_view_lang_index_by_tag(std::string_view tag, int32_t n) {
    for (UI_View* v : find_views_by_tag(tag)) {
        v->lang_index = n;
        v->update_text();
    }
}

void UI_Wnd::set_view_param_index_by_tag(int32_t k, std::string_view tag) {
    for (UI_View* v : find_views_by_tag(tag)) {
        // Views sharing a tag may have different numbers of slots, so one without slot k is passed
        // over and the rest still switch. With two ids, k = 1 is accepted and k = 2 is skipped.
        if (k < 0 || static_cast<int32_t>(v->param_ids.size()) <= k) continue;
        v->set_param_slot(k);
        // `k` is a slot within the view, while the refresh takes the parameter id held in that
        // slot.
        update_param_views(v->param_ids[static_cast<std::size_t>(k)]);
    }
}

void UI_Wnd::set_view_param_by_tag(const Str_List& keys, std::string_view tag) {
    // The keys are tried in list order without stopping at the first hit, so the last key a view
    // knows decides its final slot. If the keys sit in slots 0 and 2, the view is switched to 0
    // and then to 2.
    for (UI_View* v : find_views_by_tag(tag))
        for (const sz::string& key : keys) {
            const int32_t s = v->find_param_slot(::as_view(key));
            if (s == -1) continue;
            v->set_param_slot(s);
            update_param_views(v->param_ids[static_cast<std::size_t>(s)]);
        }
}

// Stores the selected item, then sets the visibility of every member view in the set: on where the
// entry's pattern names the item, off elsewhere. An unknown viewset name changes nothing, and an
// item that no pattern names turns all members off.
void UI_Wnd::set_viewset_item(std::string_view name, std::string_view item) {
    auto& log = dlog();
    const bool trace = log.is_enabled("UI.WND.SET.VIEWSET.ITEM", 1);
    if (trace) {
        log.print(0, "UI_Wnd::set_viewset_item()");
        log.print(1, "[%.*s] = [%.*s]", static_cast<int>(name.size()), name.data(), static_cast<int>(item.size()),
                  item.data());
    }
    const auto it = tables.viewsets.find(name);
    if (it == tables.viewsets.end()) {
        if (trace) log.print_error(1, "could not find viewset");
        return;
    }
    Viewset_Record& r = it->second;
    r.item = sz::string(item);
    for (const auto& [pattern, members] : r.entries) {
        // One entry can serve several items: a pattern "a | b" gives the names "a" and "b", and
        // its members are shown for either one. Names must match the item in full.
        Str_List names;
        split_trim(names, ::as_view(pattern), cs_bar, cs_whitespace);
        const bool on = std::find_if(names.begin(), names.end(),
                                     [&](const sz::string& n) { return ::as_view(n) == item; }) != names.end();
        for (UI_View* v : members) v->set_visible(on ? 1 : 0, "viewset", name);
    }
}

// Runs the commands of each "param_value" event branch that refers to parameter i. create_window()
// also calls this once for every parameter, so the views start out in line with the current
// values.
void UI_Wnd::process_param_change_event(int32_t i) {
    mark_changed();
    auto& log = dlog();
    if (log.is_enabled("UI.EVENT.PARAM.CHANGE", 1)) {
        log.print(0, "UI_Wnd::process_param_change_event()");
        const bool valid = core && i >= 0 && i < core->params().size();
        log.print(1, "[%d][%s]", i, valid ? core->params().at(static_cast<uint32_t>(i)).key.c_str() : "");
    }
    if (!core || i < 0 || i >= core->params().size()) return;
    // A negative phase blocks events. The calls made while the window is being built pass, because
    // create_window() sets the phase to 1 first.
    if (phase.load(std::memory_order_acquire) < 0) return;
    PRM::Param_Table& t = core->params();
    for (auto& [event_name, ev] : tables.event_map) {
        if (ev.trigger != "param_value") continue;
        for (UI_Event_Branch& br : ev.branches) {
            bool mine = false;
            // A branch is evaluated only if i is among its parameters. Its conditions may also
            // read other parameters, which are taken at their current values.
            for (const auto& [k, idx] : br.param_index) mine = mine || idx == i;
            if (!mine) continue;
            sz::string saved_key, saved_value;
            // Conditions are joined by "and": the first that fails ends the check. A branch with
            // no conditions counts as a match.
            bool match = true;
            for (const auto& [key, expected] : br.conditions) {
                const auto pi = br.param_index.find(key);
                const int32_t pidx = pi == br.param_index.end() ? -1 : pi->second;
                // "*" accepts any value and ends the check, so conditions after it are not read.
                // The key and the display text of parameter i are kept for commands that use "*"
                // as an argument.
                if (expected == "*") {
                    saved_key = key;
                    saved_value = t.at(static_cast<uint32_t>(i)).get_display_text(0);
                    break;
                }
                // A condition key without a usable parameter index counts as failed, which leads
                // to the else commands.
                if (pidx < 0 || pidx >= t.size()) {
                    match = false;
                    break;
                }
                PRM::Param& p = t.at(static_cast<uint32_t>(pidx));
                bool holds;
                if (is_number_text(::as_view(expected))) {
                    int32_t want = 0;
                    if (!event_text_to_int(::as_view(expected), want)) {
                        // Not an integer (a lone sign or point, out of range):
                        // the condition cannot hold.
                        log.print_tag("ui", 0, "attention: event condition value is not an integer");
                        log.print_tag("ui", 1, "[%s] [%s]", event_name.c_str(), expected.c_str());
                        holds = false;
                    } else {
                        // A numeric value is compared with the list index, not the displayed text:
                        // "2" holds when entry 2 is selected. Parameters that are not lists count
                        // as 0, so only a value of 0 holds for them.
                        holds = (p.type == PRM::Param::k_list ? p.cur.list_index : 0) == want;
                    }
                } else {
                    holds = p.get_display_text(0) == expected;
                }
                if (!holds) {
                    match = false;
                    break;
                }
            }
            // The saved texts are filled only by "*", which leaves the match true, so the else
            // commands always receive them empty.
            run_event_cmds(match ? br.match_cmds : br.else_cmds, saved_key, saved_value);
        }
    }
}

// Runs the commands in order. An unknown word is skipped silently, and a switch argument other
// than exactly "1", or a missing one, means off.
void UI_Wnd::run_event_cmds(const std::vector<UI_Event_Cmd>& cmds, const sz::string& key, const sz::string& value) {
    for (const UI_Event_Cmd& c : cmds) {
        const std::string_view w = ::as_view(c.word);
        const Str_List& a = c.args;
        if (w == "assign") {
            if (a.empty() || a[0].empty()) continue;  // no name to assign
            // The value must be stored before apply_on_var(), which is given only the name. A
            // missing second argument stores empty text.
            tables.ui_values[a[0]] = arg(a, 1);
            apply_on_var(::as_view(a[0]));
        } else if (w == "show_view") {
            if (UI_View* v = find_view(::as_view(arg(a, 0)))) v->set_visible(on_arg(a, 1) ? 1 : 0, "base", {});
        } else if (w == "enable_view") {
            if (UI_View* v = find_view(::as_view(arg(a, 0)))) v->set_enabled(on_arg(a, 1) ? 1 : 0, "cmd", {});
        } else if (w == "show_view_by_param") {
            for (UI_View* v : find_views_by_param_name(::as_view(arg(a, 0))))
                v->set_visible(on_arg(a, 1) ? 1 : 0, "base", {});
        } else if (w == "enable_view_edit_box") {
            for (UI_View* v : find_views_by_param_name(::as_view(arg(a, 0))))
                v->enable_edit_box(on_arg(a, 1));
        } else if (w == "open_edit_box") {
            for (UI_View* v : find_views_by_param_name(::as_view(arg(a, 0))))
                if (v->takes_text()) v->open_edit_box();
        } else if (w == "show_view_by_tag") {
            show_view_by_tag(::as_view(arg(a, 0)), on_arg(a, 1));
        } else if (w == "enable_view_by_tag") {
            enable_view_by_tag(::as_view(arg(a, 0)), on_arg(a, 1));
        } else if (w == "show_view_component_by_tag") {
            show_view_component_by_tag(::as_view(arg(a, 0)), ::as_view(arg(a, 1)), on_arg(a, 2));
        } else if (w == "enable_view_edit_by_tag") {
            enable_view_edit_by_tag(::as_view(arg(a, 0)), on_arg(a, 1));
        } else if (w == "set_view_lang_index_by_tag") {
            int32_t n = 0;
            if (!event_text_to_int(::as_view(arg(a, 1)), n)) {
                dlog().print_tag("ui", 0, "attention: set_view_lang_index_by_tag needs an integer");
                // Only this command is dropped; the ones after it still run.
                continue;
            }
            set_view_lang_index_by_tag(::as_view(arg(a, 0)), n);
        } else if (w == "set_viewset_item") {
            const sz::string& a0 = arg(a, 0);
            const sz::string& a1 = arg(a, 1);
            // "*" stands for the key or value saved from the matching condition, each replaced on
            // its own. If the condition on "mode" is "*" and the text shown is "Edit", the
            // arguments "*" and "*" select item "Edit" in viewset "mode".
            set_viewset_item(a0 == "*" ? ::as_view(key) : ::as_view(a0), a1 == "*" ? ::as_view(value) : ::as_view(a1));
        }
    }
}

} // namespace QEV::UI
