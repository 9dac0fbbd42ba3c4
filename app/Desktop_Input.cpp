/*
 * Turns window events into the records the UI reads, and works out window sizes and scales,
 * without calling the window system or keeping state between calls. GLFW_App_Wnd passes each key,
 * character, button, move and scroll event through one of the record builders and hands the result
 * straight to its UI. The first window size is computed before the window exists; scale_to_fit
 * serves later, when the UI has outgrown the usable screen area. Sizes and scales that cannot be
 * used fall back to fixed values or come back unchanged.
 */
#include "app/Desktop_Input.h"

#include <algorithm>
#include <cmath>

namespace QEV::UI {
namespace {

// A template because key and mouse records are separate types with the same four flags. Each flag
// has its own bit: mods 5 (1 + 4) sets shift and alt and clears the other two.
template <typename Record>
void set_mods(Record& r, int32_t mods) noexcept {
    r.shift = (mods & wl::mod_shift) != 0;
    r.ctrl = (mods & wl::mod_ctrl) != 0;
    r.alt = (mods & wl::mod_alt) != 0;
    r.super = (mods & wl::mod_super) != 0;
}

// Keys without an entry give 0 and can be told apart only by the scancode; typed text arrives
// separately through char_record.
int32_t key_code_point(int32_t key) noexcept {
    switch (key) {
    case wl::key_escape: return UI_Key_Event::k_escape;
    case wl::key_enter: return UI_Key_Event::k_enter;
    case wl::key_tab: return UI_Key_Event::k_tab;
    case wl::key_backspace: return UI_Key_Event::k_backspace;
    case wl::key_delete: return UI_Key_Event::k_delete;
    case wl::key_up: return UI_Key_Event::k_up;
    case wl::key_down: return UI_Key_Event::k_down;
    case wl::key_page_up: return UI_Key_Event::k_page_up;
    case wl::key_page_down: return UI_Key_Event::k_page_down;
    case wl::key_home: return UI_Key_Event::k_home;
    case wl::key_end: return UI_Key_Event::k_end;
    default: return 0;
    }
}

// Halves away from zero, within int range.
int32_t round_px(double v) noexcept {
    // The result of lround is unspecified for NaN and infinity, so they become 0 first. The clamp
    // keeps the cast within int32_t; 2.5 gives 3 and -2.5 gives -3.
    if (!std::isfinite(v)) return 0;
    return static_cast<int32_t>(std::lround(std::clamp(v, -1.0e9, 1.0e9)));
}

} // namespace

uint64_t input_time_ms(double seconds) noexcept {
    // Written as a negated comparison so that NaN is caught too; converting a negative double to
    // an unsigned type would be undefined. Fractions are cut off: 1.2345 s gives 1234.
    if (!(seconds > 0.0) || !std::isfinite(seconds)) return 0;
    return static_cast<uint64_t>(seconds * 1000.0);
}

UI_Key_Event key_record(int32_t key, int32_t scancode, int32_t action, int32_t mods, uint64_t time_ms) noexcept {
    UI_Key_Event r;
    set_mods(r, mods);
    r.time_ms = time_ms;
    r.kind = Key_Kind::key;
    r.scancode = scancode;
    r.code = key_code_point(key);
    r.pressed = action == wl::press;
    return r;
}

// A character event has no release, so pressed is fixed; the modifier flags keep the record's
// defaults.
UI_Key_Event char_record(uint32_t code_point, uint64_t time_ms) noexcept {
    UI_Key_Event r;
    r.time_ms = time_ms;
    r.kind = Key_Kind::character;
    r.code = static_cast<int32_t>(code_point);
    r.pressed = true;
    return r;
}

UI_Mouse_Event button_record(int32_t button, int32_t action, int32_t mods, double x, double y,
                             uint64_t time_ms) noexcept {
    UI_Mouse_Event r;
    set_mods(r, mods);
    r.time_ms = time_ms;
    r.type = Mouse_Type::button;
    r.x = static_cast<float>(x);
    r.y = static_cast<float>(y);
    r.button = button;
    r.pressed = action == wl::press;
    return r;
}

UI_Mouse_Event move_record(double x, double y, int32_t held_mods, uint64_t time_ms) noexcept {
    UI_Mouse_Event r;
    set_mods(r, held_mods);
    r.time_ms = time_ms;
    r.type = Mouse_Type::move;
    r.x = static_cast<float>(x);
    r.y = static_cast<float>(y);
    return r;
}

UI_Mouse_Event scroll_record(double x_offset, double y_offset, double x, double y, int32_t held_mods,
                             uint64_t time_ms) noexcept {
    // Starts as a move record so position and modifiers are filled in the same way, then the type
    // is replaced.
    UI_Mouse_Event r = move_record(x, y, held_mods, time_ms);
    r.type = Mouse_Type::wheel;
    r.wheel_x = static_cast<float>(x_offset);
    r.wheel_y = static_cast<float>(y_offset);
    // The single wheel value prefers the horizontal offset: (0, -1) gives -1, but (2, 1) gives 2
    // and the 1 remains only in wheel_y.
    r.wheel = x_offset != 0.0 ? r.wheel_x : r.wheel_y;
    return r;
}

// Ids and slots do not run in step: ids 1 to 3 equal their slots, id 4 reaches the arrow through
// the default, and ids 5 to 8 lie one above their slots.
Cursor_Slot cursor_slot(int32_t id) noexcept {
    switch (id) {
    case 1: return cursor_ibeam;
    case 2: return cursor_crosshair;
    case 3: return cursor_hand;
    case 5: return cursor_resize_ew;
    case 6: return cursor_resize_ns;
    case 7: return cursor_resize_nwse;
    case 8: return cursor_resize_nesw;
    default: return cursor_arrow;
    }
}

Window_Size initial_window_size(const Size_Inputs& in) noexcept {
    double w = in.ui_width, h = in.ui_height;
    // One side under 100 replaces both. With no usable scale or ratio the size is 750 × 469 (0.625
    // × 750 = 468.75, rounded).
    if (in.ui_width < 100 || in.ui_height < 100) {
        // In float, as the UI's own sizes are computed.
        const float s = in.scale_param > 0.0f && std::isfinite(in.scale_param) ? in.scale_param : 0.75f;
        const float f = s * 1000.0f;
        const float ratio = in.height_ratio > 0.0f && std::isfinite(in.height_ratio) ? in.height_ratio : 0.625f;
        w = round_px(f);
        h = round_px(ratio * f);
    }
    Window_Size out{round_px(w), round_px(h), false};
    // A window scale from the preferences may ask for more than the screen
    // shows: shrink to fit, keeping the proportions.
    if (in.screen_width > 0 && in.screen_height > 0 && out.width > 0 && out.height > 0 &&
        (out.width > in.screen_width || out.height > in.screen_height)) {
        // The smaller quotient makes both sides fit: 2000 × 1250 on a 1600 × 900 screen takes 0.72
        // and gives 1440 × 900.
        const double f = std::min(double(in.screen_width) / out.width, double(in.screen_height) / out.height);
        out.width = std::min(in.screen_width, round_px(out.width * f));
        out.height = std::min(in.screen_height, round_px(out.height * f));
        out.shrunk = true;
    }
    // Applied last, so the minimum wins even over a smaller screen.
    out.width = std::max(out.width, k_min_window_width);
    out.height = std::max(out.height, k_min_window_height);
    return out;
}

double scale_to_fit(int32_t width, int32_t height, double scale, int32_t area_width, int32_t area_height) noexcept {
    // Besides the unknown area, this keeps zero and non-finite values out of the divisions below.
    if (area_width <= 0 || area_height <= 0 || width <= 0 || height <= 0 || !(scale > 0.0) || !std::isfinite(scale))
        return scale;
    if (width <= area_width && height <= area_height) return scale;
    // Pixels per unit of scale: the size at scale s is that × s, rounded,
    // which stays within a whole area when the unrounded size does.
    const double per_w = width / scale, per_h = height / scale;
    // Rounded down because rounding up could pass the area. 1500 × 900 at scale 1.5 is 1000 × 600
    // per unit; an area of 1255 × 800 allows 1.255, so 1.25 results.
    const double hundredths = std::floor(100.0 * std::min(area_width / per_w, area_height / per_h));
    return std::max(hundredths, 1.0) / 100.0;
}

} // namespace QEV::UI
