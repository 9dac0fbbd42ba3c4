#pragma once
// The desktop window's pure rules, kept apart from the window library so
// they can be checked on their own: the input records handed to the UI, the
// first window size and the cursor table.

#include "ui/UI_Events.h"

#include <cstdint>

namespace QEV::UI {

/// The window library's event codes the records are made from.
namespace wl {
inline constexpr int32_t release = 0, press = 1, repeat = 2;
inline constexpr int32_t mod_shift = 1, mod_ctrl = 2, mod_alt = 4, mod_super = 8;
inline constexpr int32_t key_escape = 256, key_enter = 257, key_tab = 258, key_backspace = 259, key_insert = 260,
                         key_delete = 261, key_down = 264, key_up = 265, key_page_up = 266, key_page_down = 267,
                         key_home = 268, key_end = 269;
} // namespace wl

/// Seconds since the window library started → whole milliseconds.
uint64_t input_time_ms(double seconds) noexcept;

UI_Key_Event key_record(int32_t key, int32_t scancode, int32_t action, int32_t mods, uint64_t time_ms) noexcept;
UI_Key_Event char_record(uint32_t code_point, uint64_t time_ms) noexcept;
/// `held_mods`: for buttons the event's modifier bits.
UI_Mouse_Event button_record(int32_t button, int32_t action, int32_t mods, double x, double y,
                             uint64_t time_ms) noexcept;
/// `held_mods`: modifier bits built from the keys held down at the event.
UI_Mouse_Event move_record(double x, double y, int32_t held_mods, uint64_t time_ms) noexcept;
UI_Mouse_Event scroll_record(double x_offset, double y_offset, double x, double y, int32_t held_mods,
                             uint64_t time_ms) noexcept;

/// The window's eight cursors, in creation order.
enum Cursor_Slot : int32_t {
    cursor_arrow = 0,
    cursor_ibeam,
    cursor_crosshair,
    cursor_hand,
    cursor_resize_ew,
    cursor_resize_ns,
    cursor_resize_nwse,
    cursor_resize_nesw,
    k_cursor_count
};
/// The cursor a UI cursor id shows: 1 I-beam, 2 crosshair, 3 hand, 4 arrow,
/// 5 east-west, 6 north-south, 7 NW-SE, 8 NE-SW; any other id the arrow.
Cursor_Slot cursor_slot(int32_t id) noexcept;

/// What the first window size is made from.
struct Size_Inputs {
    int32_t ui_width = 0, ui_height = 0; ///< the UI's size in pixels
    float scale_param = 0.0f;            ///< the raw window-scale preference
    float height_ratio = 0.0f;           ///< the UI's height over its width
    int32_t screen_width = 0, screen_height = 0; ///< 0 when not known
};
struct Window_Size {
    int32_t width = 0, height = 0;
    bool shrunk = false; ///< made smaller to fit the screen: the UI must follow
};
inline constexpr int32_t k_min_window_width = 320;
inline constexpr int32_t k_min_window_height = 240;
/// The UI's size; below 100 pixels on a side 1000 × scale (0.75 when the
/// scale is not positive) wide and that × the ratio high; shrunk (keeping
/// the proportions) to fit a known screen; never below 320 × 240.
Window_Size initial_window_size(const Size_Inputs& in) noexcept;
/// The window scale at which a UI that is `width` × `height` pixels at
/// window scale `scale` fits an area of `area_width` × `area_height`
/// pixels: `scale` when it fits (or the area is not known: 0 on a side),
/// else the largest whole hundredth that fits (the UI keeps its scale in
/// hundredths), at least 0.01.
double scale_to_fit(int32_t width, int32_t height, double scale, int32_t area_width, int32_t area_height) noexcept;

} // namespace QEV::UI
