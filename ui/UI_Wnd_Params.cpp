// The UI parameter setters and the refresh of the views bound to parameters.

#include "ui/UI_Wnd.h"

#include "core/Core.h"
#include "foundation/Debug_Log.h"
#include "views/UI_View.h"

#include <cmath>

namespace QEV::UI {

void UI_Wnd::set_param_text(int32_t i, const sz::string& text) {
    if (!core) return;
    core->set_param_str(i, text, false);
    core->flush_param_changes(i, CORE::k_src_ui);
}

void UI_Wnd::set_param_index(int32_t i, int32_t k) {
    if (!core || i < 0 || i >= core->params().size()) return;
    PRM::Param& p = core->params().at(static_cast<uint32_t>(i));
    if (p.type == PRM::Param::k_list) {
        p.changed = k != p.cur.list_index ? 1 : 0;
        if (p.changed) {
            p.cur.list_index = k;
            p.cur.value = k >= 0 && k < p.get_item_count() ? p.items[static_cast<std::size_t>(k)].value : p.cur.value;
            p.push_value(p.cur);
        }
    }
    core->flush_param_changes(i, CORE::k_src_ui);
}

void UI_Wnd::set_param_value(int32_t i, float x, bool normalised) {
    if (!core || i < 0 || i >= core->params().size()) return;
    PRM::Param& p = core->params().at(static_cast<uint32_t>(i));
    if (p.type == PRM::Param::k_float) {
        bool take = true;
        float v = 0.0f;
        if (normalised) {
            take = x >= 0.0f && x <= 1.0f;  // NaN fails both
            if (take) v = std::clamp(p.min + (p.max - p.min) * x, p.min, p.max);
        } else {
            v = std::isnan(x) ? p.min : std::clamp(x, p.min, p.max);
        }
        if (take) {
            p.changed = v != p.cur.value ? 1 : 0;
            if (p.changed) {
                p.cur.value = v;
                p.push_value(p.cur);
            }
        }
    }
    core->flush_param_changes(i, CORE::k_src_ui);
}

void UI_Wnd::reset_param(int32_t i) {
    if (!core || i < 0 || i >= core->params().size()) return;
    core->params().at(static_cast<uint32_t>(i)).reset_to_default();
    core->flush_param_changes(i, CORE::k_src_ui);
}

void UI_Wnd::open_browser_panel(std::string_view panel, std::string_view kind) {
    auto& log = dlog();
    if (log.is_enabled("UI.WND.OPEN.BROWSER.PANEL", 1)) {
        log.print(0, "UI_Wnd::open_browser_panel()");
        log.print(1, "[%.*s][%.*s]", static_cast<int>(panel.size()), panel.data(), static_cast<int>(kind.size()),
                  kind.data());
    }
    if (!core) return;
    core->show_view_page("content", sz::string(panel), "<prev>");
    const int32_t b = panel == "preset" ? 0 : 1;
    const int32_t j = core->find_fs_type(b, kind);
    if (j != -1) core->set_fs_type(b, j);
}

} // namespace QEV::UI
