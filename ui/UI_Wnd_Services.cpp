// Window services: the set-up after a build, meter links and meter texts,
// the tooltip and the clipboard hand-over.

#include "ui/UI_Wnd.h"

#include "core/Core.h"
#include "foundation/Format.h"
#include "views/UI_View.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <limits>

namespace QEV::UI {

void UI_Wnd::setup_after_build() {
    fill_color_edit_group_list();
    fill_color_edit_sub_list();
    apply_lang();
    apply_on_var({});
}

void UI_Wnd::link_meter_views(int32_t n) {
    mark_changed();
    if (n >= 0) meter_links.assign(static_cast<std::size_t>(n), Meter_Link{});
    meter_due_s_ = std::numeric_limits<double>::infinity();
    if (n <= 0 || !core) return;
    for (int32_t k = 0; k < n && static_cast<std::size_t>(k) < core->meter_names.size(); ++k) {
        const char* m = core->meter_names[static_cast<std::size_t>(k)].c_str();
        Meter_Link& l = meter_links[static_cast<std::size_t>(k)];
        sz::string id;
        format_str_to(id, "%s(VUM)", m);
        UI_View* vum = find_view(::as_view(id));
        l.vum = vum && vum->type_id == k_view_vum ? vum : nullptr;
        Meter_View_Settings meter;
        if (l.vum && l.vum->meter_settings(meter)) l.decibels = meter.decibels;
        UI_View** texts[4] = {&l.value_text, &l.rms_text, &l.peak_text, &l.hold_text};
        const char* fmts[4] = {"%s(VALUE)", "%s(RMS)", "%s(PEAK)", "%s(HOLD)"};
        for (int q = 0; q < 4; ++q) {
            format_str_to(id, fmts[q], m);
            UI_View* v = find_view(::as_view(id));
            *texts[q] = v && v->takes_text() ? v : nullptr;
        }
    }
}

bool UI_Wnd::meter_refresh_times(int32_t index, double& bar_s, double& text_s) {
    if (index < 0 || static_cast<std::size_t>(index) >= meter_links.size()) return false;
    const UI_View* vum = meter_links[static_cast<std::size_t>(index)].vum;
    Meter_View_Settings meter;
    if (!vum || !vum->meter_settings(meter)) return false;
    bar_s = meter.bar_refresh_s;
    text_s = meter.text_refresh_s;
    return true;
}

bool UI_Wnd::meter_view_settings(int32_t index, float& release_ms, float& hold_ms) {
    if (index < 0 || static_cast<std::size_t>(index) >= meter_links.size()) return false;
    const UI_View* vum = meter_links[static_cast<std::size_t>(index)].vum;
    Meter_View_Settings meter;
    if (!vum || !vum->meter_settings(meter)) return false;
    release_ms = meter.peak_decay_s * 1000.0f;
    hold_ms = meter.peak_hold_s * 1000.0f;
    return true;
}

sz::string UI_Wnd::format_meter_text(double level, bool decibels) {
    if (!decibels) return format_number("%3.1f", 100.0 * level);
    const double x = 20.0 * std::log10(level);
    return format_number(std::fabs(x) >= 10.0 ? "%2.0f" : "%1.1f", x);
}

bool UI_Wnd::update_meter_text(int32_t k, const CORE::Vum_Report& r) {
    if (k < 0 || static_cast<std::size_t>(k) >= meter_links.size()) return false;
    const Meter_Link& l = meter_links[static_cast<std::size_t>(k)];
    UI_View* texts[4] = {l.value_text, l.rms_text, l.peak_text, l.hold_text};
    const double levels[4] = {r.value, r.rms, r.peak, r.hold};
    bool changed = false;
    for (int q = 0; q < 4; ++q) {
        UI_View* tb = texts[q];
        if (!tb || !tb->takes_text()) continue;
        bool shown_changed = false;
        const int32_t clipped = r.clipped ? 1 : 0;
        if (tb->get_view_state(UI_State::clipped) != clipped) {
            tb->set_view_state(UI_State::clipped, clipped);
            shown_changed = true;
        }
        const sz::string text = format_meter_text(levels[q], l.decibels);
        if (tb->shown_text() != ::as_view(text)) {
            tb->write_text(::as_view(text));
            shown_changed = true;
        }
        // Only the text box shows it: the frame redraws that part.
        if (shown_changed) tb->mark_picture_changed();
        changed = changed || shown_changed;
    }
    return changed;
}

void UI_Wnd::update_meter_texts(bool drawing) {
    // The audio thread only publishes numbers (the core's meter snapshots);
    // texts are formatted here, on the UI thread, so no text a frame draws is
    // ever replaced by another thread.
    if (!core || meter_links.empty()) return;
    const double now = std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
    // Each snapshot costs the core audio mutex: they are taken only when a
    // changed report was published since the last look.
    const bool news = core->take_meter_news();
    if (!news && !drawing && now < meter_due_s_) return;
    double due = std::numeric_limits<double>::infinity();
    for (std::size_t k = 0; k < meter_links.size(); ++k) {
        Meter_Link& l = meter_links[k];
        if (!l.vum) continue;
        CORE::Vum_Snapshot s;
        if (news && core->take_meter_snapshot(static_cast<int32_t>(k), s)) {
            if (s.meter.ready) {
                l.held_bar = s.meter;
                l.bar_held = true;
            }
            if (s.text.ready) {
                l.held_text = s.text;
                l.text_held = true;
            }
        }
        // The meter view's refresh times ("/meter_refresh_time",
        // "/text_refresh_time") bound how often the bar and the texts take a
        // report; the newest report between is held until then. A bar that
        // refreshes no faster than its texts takes the texts' report, so
        // both change in one frame.
        Meter_View_Settings meter;
        const bool timed = l.vum->meter_settings(meter);
        const double bar_iv = timed ? meter.bar_refresh_s : 0.0, text_iv = timed ? meter.text_refresh_s : 0.0;
        const bool bar_with_text = bar_iv >= text_iv && bar_iv > 0.0;
        if (bar_with_text) l.bar_held = false;
        const double early = drawing ? 0.5 : 1.0;
        const bool text_due = l.text_held && now - l.text_taken_s >= early * text_iv;
        const bool bar_due = bar_with_text ? text_due : l.bar_held && now - l.bar_taken_s >= early * bar_iv;
        // Only a report that moves a bar or changes a text asks for a frame,
        // which redraws the meter's views alone: a meter resting at silence
        // costs no drawing.
        if (bar_due) {
            l.bar_taken_s = now;
            l.bar_held = false;
            if (l.vum->on_meter_report(bar_with_text ? l.held_text : l.held_bar)) l.vum->mark_picture_changed();
        }
        if (text_due) {
            l.text_taken_s = now;
            l.text_held = false;
            (void)update_meter_text(static_cast<int32_t>(k), l.held_text);
        }
        if (l.bar_held) due = std::min(due, l.bar_taken_s + bar_iv);
        if (l.text_held) due = std::min(due, l.text_taken_s + text_iv);
    }
    meter_due_s_ = due;
}

void UI_Wnd::set_tooltip_text(const sz::string& text) {
    // A help line changed while a view draws (a text cut short) shows in
    // the next frame: its part is marked.
    const auto write = [&text](UI_View* v) {
        const bool changed = v->shown_text() != ::as_view(text);
        v->write_text(::as_view(text));
        if (changed) v->mark_picture_changed();
    };
    if (tooltip_view) write(tooltip_view);
    for (UI_View* v : page_tooltip_views) write(v);
}

void UI_Wnd::clear_tooltip_text() { set_tooltip_text(sz::string()); }

void UI_Wnd::show_tooltip(const UI_View* from, const sz::string& text) {
    set_tooltip_text(text);
    tooltip_source = from;
}

void UI_Wnd::hide_tooltip(const UI_View* from) {
    if (tooltip_source != from) return;
    clear_tooltip_text();
    tooltip_source = nullptr;
}

void UI_Wnd::on_clipboard_text(const char* text) {
    if (!text || clipboard_text == text) return;
    mark_changed();
    clipboard_text = text;
    on_clipboard_changed();
}

} // namespace QEV::UI

#include <map>

namespace QEV::UI {

namespace {

int32_t selected_index(const PRM::Param* p) {
    return p && p->type == PRM::Param::k_list ? p->cur.list_index : 0;
}

} // namespace

int32_t UI_Wnd::find_color_slot(int32_t group, int32_t sub) const {
    if (!core) return -1;
    for (const sz::string& n : core->color_names) {
        const auto it = core->color_map.find(n);
        if (it == core->color_map.end()) continue;
        if (it->second.group_index == group && it->second.index_in_group == sub) return it->second.index;
    }
    return -1;
}

void UI_Wnd::fill_color_edit_group_list() {
    PRM::Param* p = core ? core->core_param_ptr(CORE::grp_ui_sh, color_edit_group_list) : nullptr;
    if (!p) return;
    p->items.clear();
    int32_t k = 0;
    for (const sz::string& g : core->color_group_names) p->add_item(static_cast<float>(k++), ::as_view(g));
}

void UI_Wnd::fill_color_edit_sub_list() {
    if (!core) return;
    const PRM::Param* groups = core->core_param_ptr(CORE::grp_ui_sh, color_edit_group_list);
    PRM::Param* subs = core->core_param_ptr(CORE::grp_ui_sh, color_edit_sub_list);
    if (!groups || !subs) return;
    const int32_t g = selected_index(groups);
    if (g == -1) return;
    const int32_t sel = subs->cur.list_index;
    const sz::string kept = sel >= 0 && sel < subs->get_item_count() ? subs->items[static_cast<std::size_t>(sel)].label
                                                                    : sz::string();
    subs->items.clear();
    // Ordered by the index within the group; a repeated index keeps the
    // last colour met in the table.
    std::map<int32_t, const CORE::COLOR_ENTRY*> in_group;
    for (const sz::string& n : core->color_names) {
        const auto it = core->color_map.find(n);
        if (it != core->color_map.end() && it->second.group_index == g) in_group[it->second.index_in_group] = &it->second;
    }
    int32_t k = 0;
    for (const auto& [idx, e] : in_group)
        subs->add_item(static_cast<float>(k++), ::as_view(e->value0), ::as_view(e->value0), ::as_view(e->value1));
    subs->select_item_by_label(::as_view(kept), 0);
    update_param_views(ui_pref_index(color_edit_sub_list));
}

void UI_Wnd::select_color_edit_param() {
    if (!core) return;
    const int32_t g = selected_index(core->core_param_ptr(CORE::grp_ui_sh, color_edit_group_list));
    if (g == -1) return;
    const int32_t s = selected_index(core->core_param_ptr(CORE::grp_ui_sh, color_edit_sub_list));
    if (s == -1) return;
    const int32_t slot = find_color_slot(g, s);
    if (slot == -1) return;
    set_view_param_index_by_tag(slot, "color_edit_param");
}

} // namespace QEV::UI
