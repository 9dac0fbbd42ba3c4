#pragma once
// The rotary control: edits one continuous parameter by vertical or
// horizontal drags from the press point, by the mouse wheel (one undo step
// per wheel gesture) and resets it on a control-click. Its box render views
// draw the position (0..1), the view value. [main-thread]

#include "views/UI_View_TextBox.h"

namespace QEV::UI {

class UI_View_Knob : public UI_View_TextBox {
public:
    /// Pixels (drag) or wheel units per full range, normal and with shift.
    static constexpr float k_drag_x = 1000.0f, k_drag_x_fine = 10000.0f;
    static constexpr float k_drag_y = 200.0f, k_drag_y_fine = 2000.0f;
    static constexpr float k_wheel = 100.0f, k_wheel_fine = 500.0f;
    static constexpr int32_t k_cursor_default = 0, k_cursor_drag = 6;

    explicit UI_View_Knob(View_Host* w);

    /// From the parameter refresh: the plain number and the normalised value
    /// (position = warp 0 of it).
    void set_value(float norm, float number) override;
    void on_tracking_changed() override;
    void on_wheel_gesture() override;
    void onMouseClickedDown(int32_t count) override;
    void onMouseWheel() override;
    void onMouseMotion() override;

    /// The bound parameter id, -1 when none.
    int32_t bound_param() const;

    float param_value = 0.0f;
    float drag_start = 0.0f;

private:
    /// Sends the position through warp 1 to the bound parameter.
    void send_position();
};

} // namespace QEV::UI
