#pragma once
// Mouse records as a user's hand makes them, for the view tests on the
// window and on the recording host alike.

#include "ui/UI_Events.h"

#include <cstdint>

namespace viewtest {

/// A record of `type` at (x, y) at `time_ms`, with the modifier keys given.
inline QEV::UI::UI_Mouse_Event mouse_record(QEV::UI::Mouse_Type type, float x, float y, uint64_t time_ms,
                                            bool shift = false, bool ctrl = false) {
    QEV::UI::UI_Mouse_Event e;
    e.type = type;
    e.x = x;
    e.y = y;
    e.shift = shift ? 1 : 0;
    e.ctrl = ctrl ? 1 : 0;
    e.time_ms = time_ms;
    return e;
}

/// A left-button press (`down`) or release.
inline QEV::UI::UI_Mouse_Event button_record(float x, float y, bool down, uint64_t time_ms, bool ctrl = false) {
    QEV::UI::UI_Mouse_Event e = mouse_record(QEV::UI::Mouse_Type::button, x, y, time_ms, false, ctrl);
    e.pressed = down ? 1 : 0;
    return e;
}

/// A wheel step of `delta`.
inline QEV::UI::UI_Mouse_Event wheel_record(float x, float y, float delta, uint64_t time_ms, bool shift = false) {
    QEV::UI::UI_Mouse_Event e = mouse_record(QEV::UI::Mouse_Type::wheel, x, y, time_ms, shift);
    e.wheel = e.wheel_y = delta;
    return e;
}

} // namespace viewtest
