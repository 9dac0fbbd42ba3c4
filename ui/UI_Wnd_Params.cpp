// The UI parameter setters and the refresh of the views bound to parameters.
// Each setter holds the core's parameter lock while it writes and processes
// the change, so timer 0's update procedures never see half an edit.

#include "ui/UI_Wnd.h"

#include "core/Core.h"
#include "foundation/Debug_Log.h"
#include "views/UI_View.h"

#include <algorithm>
#include <cmath>
#include <mutex>

namespace QEV::UI {

// The text is written and flushed under one hold of the parameter lock. The flush names the UI as
// the source of the change.
void UI_Wnd::set_param_text(int32_t i, const sz::string& text) {
    if (!core) return;
    const std::lock_guard lock(core->param_mutex());
    core->set_param_str(i, text, false);
    mark_changed();  // the views bound to it show the new value
    core->flush_param_changes(i, CORE::k_src_ui);
}

// Picks entry k of a list parameter. An index outside the table returns before the lock is taken,
// so nothing is marked or flushed. A parameter of another type is left as it is, but the views are
// still marked and the flush still runs.
void UI_Wnd::set_param_index(int32_t i, int32_t k) {
    if (!core || i < 0 || i >= core->params().size()) return;
    const std::lock_guard lock(core->param_mutex());
    PRM::Param& p = core->params().at(static_cast<uint32_t>(i));
    if (p.type == PRM::Param::k_list) {
        // Picking the entry that is already selected clears the flag and pushes no value.
        // choose_param_index_again() is the way to announce the same entry once more.
        p.changed = k != p.cur.list_index ? 1 : 0;
        if (p.changed) {
            p.cur.list_index = k;
            // An index outside the list, such as -1, is still stored as the selection, but value
            // keeps its last number instead of reading past the items. param_number() then answers
            // 0 for that parameter.
            p.cur.value = k >= 0 && k < p.get_item_count() ? p.items[static_cast<std::size_t>(k)].value : p.cur.value;
            p.push_value(p.cur);
        }
    }
    mark_changed();  // the views bound to it show the new value
    core->flush_param_changes(i, CORE::k_src_ui);
}

// Raises the changed flag by hand and flushes, although index and value stay the same, so a
// repeated pick goes through the same flush as a new one. Only list parameters take part.
void UI_Wnd::choose_param_index_again(int32_t i) {
    if (!core || i < 0 || i >= core->params().size()) return;
    const std::lock_guard lock(core->param_mutex());
    PRM::Param& p = core->params().at(static_cast<uint32_t>(i));
    if (p.type != PRM::Param::k_list) return;
    p.changed = 1;
    mark_changed();
    core->flush_param_changes(i, CORE::k_src_ui);
}

// Sets a float parameter either from a 0 to 1 position or from a plain value. The two forms treat
// bad input differently: a position outside 0 to 1 is dropped and the old value stays, while a
// plain value is clamped into the range.
void UI_Wnd::set_param_value(int32_t i, float x, bool normalised) {
    if (!core || i < 0 || i >= core->params().size()) return;
    const std::lock_guard lock(core->param_mutex());
    PRM::Param& p = core->params().at(static_cast<uint32_t>(i));
    if (p.type == PRM::Param::k_float) {
        bool take = true;
        float v = 0.0f;
        if (normalised) {
            take = x >= 0.0f && x <= 1.0f;  // NaN fails both
            // With a range of 20 to 220, a position of 0.25 gives 20 + 200 * 0.25 = 70. The clamp
            // catches rounding that would land just past an end.
            if (take) v = std::clamp(p.min + (p.max - p.min) * x, p.min, p.max);
        } else {
            // NaN needs its own case because std::clamp would hand it through: both of its
            // comparisons are false for NaN.
            v = std::isnan(x) ? p.min : std::clamp(x, p.min, p.max);
        }
        if (take) {
            // The comparison comes after clamping, so a push past the end is no change: with a
            // maximum of 10 and a current value of 10, an input of 12 becomes 10 and nothing is
            // pushed.
            p.changed = v != p.cur.value ? 1 : 0;
            if (p.changed) {
                p.cur.value = v;
                p.push_value(p.cur);
            }
        }
    }
    mark_changed();  // the views bound to it show the new value
    core->flush_param_changes(i, CORE::k_src_ui);
}

void UI_Wnd::reset_param(int32_t i) {
    if (!core || i < 0 || i >= core->params().size()) return;
    const std::lock_guard lock(core->param_mutex());
    core->params().at(static_cast<uint32_t>(i)).reset_to_default();
    mark_changed();  // the views bound to it show the new value
    core->flush_param_changes(i, CORE::k_src_ui);
}

const PRM::Param_Table* UI_Wnd::params() const { return core ? &core->params() : nullptr; }

void UI_Wnd::push_undo(int32_t id) {
    if (core) core->push_undo(id);
}

bool UI_Wnd::toggle_param_locked(int32_t id) { return core && core->edit_locked_param_list({id}, -1); }

bool UI_Wnd::choice_refused(int32_t id) { return core && core->choice_refused(id); }

void UI_Wnd::run_core_cmd(const Str_List& args) {
    if (core) core->process_cmd(args);
}

void UI_Wnd::show_view_page(const sz::string& group, const sz::string& page, const sz::string& return_page) {
    if (core) core->show_view_page(group, page, return_page);
}

void UI_Wnd::reset_meter(std::string_view text) {
    if (!core) return;
    const int32_t k = core->find_vum(text);
    if (k != -1) core->reset_vum(k);
}

// group_index is written only when the name is found; on false the caller's value is untouched.
bool UI_Wnd::find_color_group(std::string_view name, int32_t& group_index) const {
    if (!core) return false;
    const auto it = core->color_map.find(name);
    if (it == core->color_map.end()) return false;
    group_index = it->second.group_index;
    return true;
}

void UI_Wnd::open_browser_panel(std::string_view panel, std::string_view kind) {
    auto& log = dlog();
    if (log.is_enabled("UI.WND.OPEN.BROWSER.PANEL", 1)) {
        log.print(0, "UI_Wnd::open_browser_panel()");
        // The precision arguments bound the print, since a string_view need not end in a zero
        // byte.
        log.print(1, "[%.*s][%.*s]", static_cast<int>(panel.size()), panel.data(), static_cast<int>(kind.size()),
                  kind.data());
    }
    if (!core) return;
    // One lock spans the page switch and the type choice, so timer 0's procedures do not run
    // between the two.
    const std::lock_guard lock(core->param_mutex());
    core->show_view_page("content", sz::string(panel), "<prev>");
    // Only "preset" selects browser 0; every other panel name selects 1.
    const int32_t b = panel == "preset" ? 0 : 1;
    const int32_t j = core->find_fs_type(b, kind);
    // An unknown kind still opens the page, and the browser keeps the type it had.
    if (j != -1) core->set_fs_type(b, j);
}

int32_t UI_Wnd::ui_pref_index(int32_t k) const { return core ? core->core_param(CORE::grp_ui_sh, k) : -1; }

// Gives a list parameter's number from the selected item, not the index itself. A missing core, a
// bad index, a selection outside the list or another parameter type gives 0.
float UI_Wnd::param_number(int32_t i) const {
    if (!core || i < 0 || i >= core->params().size()) return 0.0f;
    const PRM::Param& p = core->params().at(static_cast<uint32_t>(i));
    if (p.type == PRM::Param::k_float) return p.cur.value;
    if (p.type == PRM::Param::k_list) {
        const int32_t k = p.cur.list_index;
        return k >= 0 && k < p.get_item_count() ? p.items[static_cast<std::size_t>(k)].value : 0.0f;
    }
    return 0.0f;
}

// Collects the views bound to parameter i, in the order of views. Matches are appended, so a
// caller can gather several parameters into one vector, and a view that lists the id twice appears
// twice. An index of -1 means every view: it replaces the contents of out and ignores max.
void UI_Wnd::get_param_views(int32_t i, std::vector<UI_View*>& out, int32_t max) const {
    if (i == -1) {
        if (&out != &views) out = views;
        return;
    }
    for (UI_View* v : views)
        for (int32_t id : v->param_ids) {
            if (id != i) continue;
            // The limit counts what out held on entry too, and -1 means no limit.
            if (max != -1 && static_cast<int32_t>(out.size()) >= max) return;
            out.push_back(v);
        }
}

// Returns the first bound view, or null when there is none. With -1 it returns the first view of
// the window.
UI_View* UI_Wnd::get_param_view(int32_t i) const {
    std::vector<UI_View*> out;
    get_param_views(i, out, 1);
    return out.empty() ? nullptr : out[0];
}

// The parameter comes from the view's current slot, not from the index argument, so a view bound
// to several parameters shows the one its slot selects.
void UI_Wnd::update_param_view(UI_View* view, int32_t /*index*/) {
    if (!core || view->param_ids.empty()) return;
    const int32_t j = view->get_slot_param_id();
    if (j < 0 || j >= core->params().size()) return;
    PRM::Param& p = core->params().at(static_cast<uint32_t>(j));
    view->show_param_value(p, j, param_number(j));
}

// Gathers the views of all locked parameters first, then sets the state on every view, so a view
// whose parameter left the list is unlocked in the same pass. Without a core or a list, all views
// end up unlocked.
void UI_Wnd::update_param_locked_states() {
    mark_changed();
    std::vector<UI_View*> locked;
    if (core) {
        if (const PRM::Param* list = core->core_param_ptr(CORE::grp_ui_sh, CORE::locked_param_list_ui))
            for (const PRM::Param_Item& item : list->items) {
                const int32_t k = core->params().find_index(::as_view(item.label), false);
                // Labels that match no parameter are skipped here; passing -1 on would mark every
                // view as locked.
                if (k != -1) get_param_views(k, locked, -1);
            }
    }
    for (UI_View* v : views)
        v->set_view_state(UI_State::param_locked,
                          std::find(locked.begin(), locked.end(), v) != locked.end() ? 1 : 0);
}

void UI_Wnd::enable_view_by_param(int32_t index, bool on, std::string_view component) {
    mark_changed();
    std::vector<UI_View*> out;
    // A negative index has to stop here, because get_param_views() reads -1 as all views and the
    // whole window would be switched.
    if (index < 0) return;
    get_param_views(index, out, -1);
    for (UI_View* v : out) v->set_enabled(on ? 1 : 0, component, {});
}

// An empty name tells every view, whatever it is bound to; otherwise only views with a binding for
// that name hear of it.
void UI_Wnd::apply_on_var(std::string_view name) {
    for (UI_View* v : views) {
        if (name.empty()) v->on_var_changed({});
        else if (v->var_bindings.find(name) != v->var_bindings.end()) v->on_var_changed(name);
    }
}

void UI_Wnd::apply_lang() {
    mark_changed();
    // The item texts change here, on the UI thread, while the render side of
    // the lock is not held (the caller holds the update side): drawing reads
    // the texts only under the render side, so no reader sees a text being
    // replaced. The core's timer thread reads display texts only under the
    // update side it shares with this call.
    UI_Lang_Tables& langs = tables.langs;
    const PRM::Param* remembered = core ? core->core_param_ptr(CORE::grp_ui_sh, ui_pref_fontset_string) : nullptr;
    // Without a core or the remembered parameter, the choices are rebuilt from an empty map.
    langs.rebuild_fontset_choices(remembered ? remembered->get_text_value_map() : Str_Map{});
    // The fonts are cleared before the language's own are applied, and the views take their new
    // texts after both.
    clear_fonts();
    apply_lang_fonts();
    for (UI_View* v : views) v->update_text();
    if (!core) return;
    const sz::string lang = langs.get_cur_lang();
    const auto it = langs.lang_map.find(lang);
    if (it == langs.lang_map.end()) return;
    PRM::Param_Table& t = core->params();
    for (const auto& [key, labels] : it->second.param_texts) {
        std::vector<int32_t> targets;
        const int32_t direct = t.find_index(::as_view(key), false);
        // An exact key wins. Only when there is none is the key tried as a base key, which can
        // yield several parameters that all receive the same labels.
        if (direct != -1) targets.push_back(direct);
        else t.find_by_base_key(::as_view(key), targets);
        for (int32_t target : targets) {
            PRM::Param& p = t.at(static_cast<uint32_t>(target));
            for (const auto& [label, texts] : labels) {
                // A label without texts keeps the item text it has.
                if (texts.empty()) continue;
                p.set_item_text(::as_view(label), 0, ::as_view(texts[0]));
                // A single text fills both slots: with only "Low" given, slots 0 and 1 both read
                // "Low".
                p.set_item_text(::as_view(label), 1, ::as_view(texts.size() > 1 ? texts[1] : texts[0]));
            }
            update_param_views(target);
        }
    }
    core->update_audio_io_text();
}

} // namespace QEV::UI
