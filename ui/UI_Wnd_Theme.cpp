// Applying the theme, the colour preferences and the language's fonts to
// every render property of every view. [main-thread, timer-thread]

#include "ui/UI_Wnd.h"

#include "core/Core.h"
#include "views/UI_View.h"

#include <array>

namespace QEV::UI {

namespace {

constexpr int32_t k_color_groups = 100;

float pref_value(CORE::Core* core, CORE::Core_Group g, int32_t i, int32_t j = 0) {
    if (!core) return 0.0f;
    const PRM::Param* p = core->core_param_ptr(g, i, j);
    if (!p) return 0.0f;
    if (p->type == PRM::Param::k_float || p->type == PRM::Param::k_list) return p->get_plain_value();
    return 0.0f;
}

} // namespace

void UI_Wnd::apply_theme() {
    mark_changed();
    // A theme switch keeps no paint slot of the theme before.
    for (UI_View* v : views) v->parse_render_paints(*this);
    for (UI_View* v : views) v->parse_render_colors(*this);
    apply_color_prefs();
}

void UI_Wnd::apply_color_prefs() {
    mark_changed();
    std::array<float, k_color_groups> hue{}, sat{}, light{};
    for (int32_t g = 0; g < k_color_groups; ++g) {
        const auto i = static_cast<std::size_t>(g);
        hue[i] = pref_value(core, CORE::grp_ui_sh_clr, g, 0);
        sat[i] = pref_value(core, CORE::grp_ui_sh_clr, g, 1);
        light[i] = pref_value(core, CORE::grp_ui_sh_clr, g, 2);
    }
    const float a = pref_value(core, CORE::grp_ui_sh, 8);
    const float b = pref_value(core, CORE::grp_ui_sh, 7);
    const float c = pref_value(core, CORE::grp_ui_sh, 6);
    for (UI_View* v : views) v->adjust_render_colors(a, b, c, hue.data(), sat.data(), light.data(), k_color_groups);
}

void UI_Wnd::apply_lang_fonts() {
    for (UI_View* v : views) v->resolve_render_fonts(*this);
}

} // namespace QEV::UI
