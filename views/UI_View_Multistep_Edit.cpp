// The plain box's render update and the step editor's pointer and wheel rules.

#include "views/UI_View_Multistep_Edit.h"

#include "render/RV_Prop.h"
#include "render/RenderView.h"
#include "views/View_Host.h"

#include <cmath>

namespace QEV::UI {

// Maps the pointer to a step and writes values from it, and fills shape render views with the
// view's value. The pointer and wheel handlers find the step through `step_at`, which uses x
// alone, and keep hover and tracking as flags in each step's own state. Motion changes a value
// only while the step under the pointer has its tracking flag at 1; the wheel needs no tracking.
// Each value written here is followed by `on_view_data_changed`.
void UI_View_Box::update_render_view(RenderView* rv, Render_Ctx& ctx) {
    if (!rv || rv->type_id != RenderView::k_shape) return;
    for (RV_Prop* p : ctx.elem)
        if (p) p->values[0] = view_value;
}

UI_View_Multistep_Edit::UI_View_Multistep_Edit(View_Host* w) : UI_View_DataBase(w) {
    type_id = k_view_multistep;
    enable_all_mouse_events();
    capture_on = true;
}

int32_t UI_View_Multistep_Edit::step_at(float x) const {
    const float w = step_area[2];
    if (steps.empty() || !(w > 0.0f)) return -1;
    const float dx = std::trunc(x - step_area[0]);
    // With 8 steps across 200 px, an offset of 60 gives 60 * 8 / 200 = 2.4, so step 2.
    const float q = dx * static_cast<float>(steps.size()) / w;
    // Casting NaN or infinity to an integer is undefined, so such a quotient ends here.
    if (!std::isfinite(q)) return -1;
    const auto i = static_cast<int32_t>(q);  // toward zero: up to one step width left of the area is step 0
    // An offset equal to the full width gives an index of `steps.size()`, which is refused. Motion
    // accepts that edge as inside the area, so it must still check for -1.
    return i >= 0 && i < static_cast<int32_t>(steps.size()) ? i : -1;
}

void UI_View_Multistep_Edit::clear(int32_t flag) {
    for (MS_Step& s : steps) s.step_state.flags[static_cast<std::size_t>(flag)] = 0;
}

void UI_View_Multistep_Edit::onMouseClickedDown(int32_t count) {
    if (count != 1 || steps.empty() || !wnd) return;
    wnd->set_cursor(0);
    clear(UI_State::mouseover);
    const int32_t i = step_at(wnd->mouse_event().x);
    if (i >= 0) steps[static_cast<std::size_t>(i)].step_state.flags[UI_State::mouseover] = 1;
}

void UI_View_Multistep_Edit::onMouseClickedUp() { clear(UI_State::tracking); }

void UI_View_Multistep_Edit::onMouseExit() {
    if (steps.empty()) return;
    clear(UI_State::tracking);
    clear(UI_State::mouseover);
}

void UI_View_Multistep_Edit::onMouseMotion() {
    if (steps.empty() || !wnd) return;
    const UI_Mouse_Event& m = wnd->mouse_event();
    const float dx = m.x - step_area[0], dy = m.y - step_area[1];
    const float w = step_area[2], h = step_area[3];
    if (dx < 0.0f || dx > w || dy < 0.0f || dy > h) {
        clear(UI_State::tracking);
        clear(UI_State::mouseover);
        return;
    }
    wnd->set_cursor(0);
    clear(UI_State::mouseover);
    const int32_t i = step_at(m.x);
    if (i < 0) return;
    MS_Step& s = steps[static_cast<std::size_t>(i)];
    s.step_state.flags[UI_State::mouseover] = 1;
    wnd->set_cursor(6);
    if (s.step_state.flags[UI_State::tracking] == 1 && h > 0.0f) {
        // The bounds check above keeps dy within 0..h, so the value stays in 0..1 without a clamp.
        // With h 80 and dy 20 it is 0.75; the top edge gives 1.
        s.step_value = (h - dy) / h;
        wnd->on_view_data_changed(this, sz::string());
    }
}

void UI_View_Multistep_Edit::onMouseWheel() {
    if (steps.empty() || !wnd) return;
    const int32_t i = step_at(wnd->mouse_event().x);
    if (i < 0) return;
    MS_Step& s = steps[static_cast<std::size_t>(i)];
    const float v = std::clamp(s.step_value + 0.01f * wnd->mouse_event().wheel_x, 0.0f, 1.0f);
    // At a limit the clamp returns the old value, so further wheel travel sends no notification.
    if (v != s.step_value) {
        s.step_value = v;
        wnd->on_view_data_changed(this, sz::string());
    }
}

} // namespace QEV::UI
