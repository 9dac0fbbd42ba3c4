/*
 * Turns drags and wheel steps into a position from 0 to 1 and sends it to the bound parameter.
 * Values from the host pass through warp 0 into view_value; gestures change view_value and send it
 * back through warp 1. An undo step is pushed when tracking or a wheel gesture starts, before the
 * first value is sent.
 */
#include "views/UI_View_Knob.h"

#include "views/View_Host.h"

#include <algorithm>

namespace QEV::UI {

UI_View_Knob::UI_View_Knob(View_Host* w) : UI_View_TextBox(w) {
    type_id = k_view_knob;
    enable_all_mouse_events();
    capture_on = true;
}

int32_t UI_View_Knob::bound_param() const {
    if (param_ids.empty()) return -1;
    return get_slot_param_id();
}

void UI_View_Knob::set_value(float norm, float number) {
    param_value = number;
    view_value = warp_value(norm, 0);
}

void UI_View_Knob::send_position() {
    const int32_t id = bound_param();
    if (id < 0 || !wnd) return;
    wnd->set_param_value(id, warp_value(view_value, 1), true);
}

void UI_View_Knob::on_tracking_changed() {
    if (!wnd) return;
    if (get_view_state(UI_State::tracking) == 1) {
        const int32_t id = bound_param();
        if (id >= 0) wnd->push_undo(id);
        // Motion adds its offset to this start position, so it must be stored before the first
        // move of the drag.
        drag_start = view_value;
        wnd->set_cursor(k_cursor_drag);
    } else {
        wnd->set_cursor(k_cursor_default);
    }
}

void UI_View_Knob::on_wheel_gesture() {
    // Called with the gesture flag set before the first wheel event of a
    // gesture: the whole gesture becomes one undo step.
    if (!wheel_active || !wnd) return;
    const int32_t id = bound_param();
    if (id >= 0) wnd->push_undo(id);
}

void UI_View_Knob::onMouseClickedDown(int32_t count) {
    if (count == 1 && wnd && wnd->mouse_event().ctrl) {
        const int32_t id = bound_param();
        if (id >= 0) wnd->reset_param(id);
        // Returning here keeps the base class from handling the click as an ordinary press.
        return;
    }
    UI_View::onMouseClickedDown(count);
}

void UI_View_Knob::onMouseWheel() {
    if (!wnd) return;
    const UI_Mouse_Event& m = wnd->mouse_event();
    view_value = std::clamp(view_value + m.wheel / (m.shift ? k_wheel_fine : k_wheel), 0.0f, 1.0f);
    send_position();
}

void UI_View_Knob::onMouseMotion() {
    if (!wnd || get_view_state(UI_State::tracking) != 1) return;
    const UI_Mouse_Event& m = wnd->mouse_event();
    const float s = wnd->get_ui_scale(0);
    const float px = pos[0] * s + press_offset[0], py = pos[1] * s + press_offset[1];
    const float dx = m.x - px, dy = py - m.y;
    const bool fine = m.shift != 0;
    // Computed from the press point each time, so rounding does not build up: 100 pixels right and
    // 50 up add 0.1 + 0.25 = 0.35, or 0.035 with shift.
    const float p = drag_start + dx / (fine ? k_drag_x_fine : k_drag_x) + dy / (fine ? k_drag_y_fine : k_drag_y);
    view_value = std::clamp(p, 0.0f, 1.0f);
    send_position();
}

} // namespace QEV::UI
