#pragma once
// The input records a host window hands to the UI (the desktop window and
// the plug-in editors fill them from their own window system's events).

#include <cstdint>

namespace QEV::UI {

/// A key or character input for the UI; the fields and their order are
/// those of the UI window's key record. Fields an event does not fill are 0.
struct Key_Input {
    bool shift = false, ctrl = false, alt = false, super = false;
    uint64_t time_ms = 0;
    int32_t kind = 0;       ///< 1 key, 0 character
    int32_t key_code = 0;   ///< the platform scancode (key records)
    int32_t code_point = 0; ///< key records: Escape 27, Enter 13, Tab 9, Backspace 8, Delete 127, else 0
    bool pressed = false;   ///< key presses and every character record
};

/// A mouse input for the UI; the fields and their order are those of the UI
/// window's mouse record. Fields an event does not fill are 0.
struct Mouse_Input {
    bool shift = false, ctrl = false, alt = false, super = false;
    uint64_t time_ms = 0;
    int32_t type = 0; ///< 0 move, 1 button, 2 wheel
    float x = 0.0f, y = 0.0f;
    float wheel_delta = 0.0f;
    float scroll_x = 0.0f, scroll_y = 0.0f;
    int32_t button = 0; ///< 0 = the first (left) button
    bool pressed = false;
};

} // namespace QEV::UI
