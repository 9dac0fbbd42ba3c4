// Window services: the set-up after a build, meter links and meter texts,
// the tooltip and the clipboard hand-over.

#include "ui/UI_Wnd.h"

#include "core/Core.h"
#include "foundation/Format.h"
#include "views/UI_View.h"
#include "views/UI_View_TextBox.h"

#include <cmath>

namespace QEV::UI {

void UI_Wnd::setup_after_build() {
    apply_lang();
    apply_on_var({});
}

void UI_Wnd::link_meter_views(int32_t n) {
    if (n >= 0) meter_links.assign(static_cast<std::size_t>(n), Meter_Link{});
    if (n <= 0 || !core) return;
    for (int32_t k = 0; k < n && static_cast<std::size_t>(k) < core->meter_names.size(); ++k) {
        const char* m = core->meter_names[static_cast<std::size_t>(k)].c_str();
        Meter_Link& l = meter_links[static_cast<std::size_t>(k)];
        sz::string id;
        format_str_to(id, "%s(VUM)", m);
        UI_View* vum = find_view(::as_view(id));
        l.vum = vum && vum->type_id == k_view_vum ? vum : nullptr;
        UI_View** texts[4] = {&l.value_text, &l.rms_text, &l.peak_text, &l.hold_text};
        const char* fmts[4] = {"%s(VALUE)", "%s(RMS)", "%s(PEAK)", "%s(HOLD)"};
        for (int q = 0; q < 4; ++q) {
            format_str_to(id, fmts[q], m);
            UI_View* v = find_view(::as_view(id));
            *texts[q] = dynamic_cast<UI_View_TextBox*>(v) ? v : nullptr;
        }
    }
}

sz::string UI_Wnd::format_meter_text(double level, bool decibels) {
    if (!decibels) return format_str("%3.1f", 100.0 * level);
    const double x = 20.0 * std::log10(level);
    return format_str(std::fabs(x) >= 10.0 ? "%2.0f" : "%1.1f", x);
}

void UI_Wnd::update_meter_text(int32_t k, const CORE::Vum_Report& r) {
    if (k < 0 || static_cast<std::size_t>(k) >= meter_links.size()) return;
    const Meter_Link& l = meter_links[static_cast<std::size_t>(k)];
    UI_View* texts[4] = {l.value_text, l.rms_text, l.peak_text, l.hold_text};
    const double levels[4] = {r.value, r.rms, r.peak, r.hold};
    for (int q = 0; q < 4; ++q) {
        auto* tb = dynamic_cast<UI_View_TextBox*>(texts[q]);
        if (!tb) continue;
        tb->set_view_state(UI_State::clipped, r.clipped ? 1 : 0);
        tb->write_text(::as_view(format_meter_text(levels[q], l.decibels)));
    }
}

void UI_Wnd::update_meter_texts() {
    // The audio thread only publishes numbers (the core's meter snapshots);
    // texts are formatted here, on the UI thread, so no text a frame draws is
    // ever replaced by another thread.
    if (!core || meter_links.empty()) return;
    for (std::size_t k = 0; k < meter_links.size(); ++k) {
        if (!meter_links[k].vum) continue;
        CORE::Vum_Snapshot s;
        if (!core->take_meter_snapshot(static_cast<int32_t>(k), s)) continue;
        if (s.meter.ready) meter_links[k].vum->on_meter_report(s.meter);
        if (s.text.ready) update_meter_text(static_cast<int32_t>(k), s.text);
    }
}

void UI_Wnd::set_tooltip_text(const sz::string& text) {
    if (auto* tb = dynamic_cast<UI_View_TextBox*>(tooltip_view)) tb->write_text(::as_view(text));
}

void UI_Wnd::clear_tooltip_text() { set_tooltip_text(sz::string()); }

void UI_Wnd::on_clipboard_text(const char* text) {
    if (!text || clipboard_text == text) return;
    clipboard_text = text;
    on_clipboard_changed();
}

} // namespace QEV::UI
