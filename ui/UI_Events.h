#pragma once
// The two input records every host window hands to the UI window (the
// desktop window and the plug-in editors fill them from their own window
// system's events). Fields a record does not use are 0.

#include <cstdint>

namespace QEV::UI {

/// What a key record reports (the numbers are the record's `kind` values).
enum class Key_Kind : int32_t { character = 0, key = 1 };

/// One key record. `kind` a key press or release, or a character; `code` the
/// character's code point, or for a key one of the key codes below (other
/// keys 0 or the control character). `scancode` the host's number of the
/// key, 0 for a character. `pressed` 1 on a key press and on every character
/// record.
struct UI_Key_Event {
    uint8_t shift = 0, ctrl = 0, alt = 0, super = 0;
    uint64_t time_ms = 0;
    Key_Kind kind = Key_Kind::character;
    int32_t scancode = 0;
    int32_t code = 0;
    uint8_t pressed = 0;

    static constexpr int32_t k_backspace = 8, k_tab = 9, k_enter = 13, k_escape = 27, k_delete = 127;
    /// Keys without a character (key records only).
    static constexpr int32_t k_page_up = 33, k_page_down = 34, k_end = 35, k_home = 36, k_up = 38, k_down = 40;
};

/// What a mouse record reports (the numbers are the record's `type` values).
enum class Mouse_Type : int32_t { move = 0, button = 1, wheel = 2 };

/// One mouse record. Position in window pixels from the top left; `wheel`
/// the horizontal wheel amount, or the vertical one when the horizontal is 0,
/// and `wheel_x`, `wheel_y` both; `button` one of the button numbers below
/// (the desktop window passes further buttons on with their own numbers);
/// `pressed` 1 on a button press.
struct UI_Mouse_Event {
    uint8_t shift = 0, ctrl = 0, alt = 0, super = 0;
    uint64_t time_ms = 0;
    Mouse_Type type = Mouse_Type::move;
    float x = 0.0f, y = 0.0f;
    float wheel = 0.0f;
    float wheel_x = 0.0f, wheel_y = 0.0f;
    int32_t button = 0;
    uint8_t pressed = 0;

    static constexpr int32_t k_left_button = 0, k_right_button = 1, k_middle_button = 2;
    bool is_left_button() const noexcept { return type == Mouse_Type::button && button == k_left_button; }
    bool is_left_press() const noexcept { return is_left_button() && pressed == 1; }
};

} // namespace QEV::UI
