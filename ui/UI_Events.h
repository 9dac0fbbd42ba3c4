#pragma once
// The two input records every host window hands to the UI window.

#include <cstdint>

namespace QEV::UI {

/// One key record. `kind` 1 a key press or release, 0 a character; `code` the
/// character's code point, or for a key 27 Escape, 13 Enter, 9 Tab,
/// 8 Backspace, 127 Delete (other keys 0 or the control character).
struct UI_Key_Event {
    uint8_t shift = 0, ctrl = 0, alt = 0, super = 0;
    uint64_t time_ms = 0;
    int32_t kind = 0;
    int32_t scancode = 0;
    int32_t code = 0;
    uint8_t pressed = 0;
};

/// One mouse record. `type` 0 move, 1 button, 2 wheel; position in window
/// pixels from the top left; `button` 0 left, 1 right, 2 middle. Fields a
/// record does not use are 0.
struct UI_Mouse_Event {
    uint8_t shift = 0, ctrl = 0, alt = 0, super = 0;
    uint64_t time_ms = 0;
    int32_t type = 0;
    float x = 0.0f, y = 0.0f;
    float wheel = 0.0f;
    float wheel_x = 0.0f, wheel_y = 0.0f;
    int32_t button = 0;
    uint8_t pressed = 0;

    static constexpr int32_t k_move = 0, k_button = 1, k_wheel = 2;
    bool is_left_button() const noexcept { return type == k_button && button == 0; }
    bool is_left_press() const noexcept { return is_left_button() && pressed == 1; }
};

} // namespace QEV::UI
