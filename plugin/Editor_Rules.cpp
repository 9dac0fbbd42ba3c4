/*
 * Turns raw host and X11 values into the editor's own terms, using nothing but the arguments, so
 * no call depends on an earlier one. Sizing first makes the scale usable, then settles on a width
 * and derives the height from it. For keys, the caller passes a keysym and a decoded code point,
 * and the keysym's virtual-key code decides together with the text whether a key or a character
 * record results. Unknown input falls back to a default value rather than an error.
 */
#include "plugin/Editor_Rules.h"

#include <X11/cursorfont.h>
#include <X11/keysym.h>

#include <algorithm>
#include <cmath>

namespace QEV::PLUG {

double clamp_content_scale(double scale) noexcept {
    // Tested before the clamp, which would let NaN through and turn infinity into 4.
    if (!std::isfinite(scale) || scale <= 0.0) return 1.0;
    return std::clamp(scale, 0.5, 4.0);
}

Editor_Size constrain_editor_size(int64_t width, int64_t height, double scale, const Plugin_Config& config) noexcept {
    const double s = clamp_content_scale(scale);
    const double aspect = static_cast<double>(config.editor_width) / static_cast<double>(config.editor_height);
    const double min_w = std::max(std::round(config.min_width * s), 1.0);
    // Never below min_w, since std::clamp needs ordered bounds. Only widths are limited: at scale
    // 1 the default config's 333 and 3000 lead to heights 207 and 1863.
    const double max_w = std::max(std::round(config.max_width * s), min_w);
    double w = 0.0;
    if (width > 0 && height > 0) {
        // A height that holds the width's own height keeps the width exactly
        // (a host echoing a size the editor asked for); else the height decides.
        const double height_of_width = std::round(static_cast<double>(width) / aspect);
        w = static_cast<double>(height) >= height_of_width ? static_cast<double>(width)
                                                            : static_cast<double>(height) * aspect;
    }
    else if (width > 0) w = static_cast<double>(width);
    else if (height > 0) w = static_cast<double>(height) * aspect;
    // The small addition stops a product such as 999.9999999 from losing a pixel to floor. With
    // the default 1000:621, a request of 1000 × 500 gives 805.15, so width 805 and height 500.
    w = std::clamp(std::floor(w + 1e-6), min_w, max_w);
    Editor_Size out;
    out.width = static_cast<int32_t>(w);
    out.height = static_cast<int32_t>(std::max(std::round(w / aspect), 1.0));
    return out;
}

uint32_t utf8_code_point(const char* text, std::size_t size) noexcept {
    if (!text || size == 0) return 0;
    const auto b = [&](std::size_t i) { return static_cast<uint8_t>(text[i]); };
    const uint8_t lead = b(0);
    if (lead < 0x80) return lead;
    std::size_t more = 0;
    uint32_t c = 0;
    if (lead >= 0xC0 && lead <= 0xDF) more = 1, c = lead & 0x1Fu;
    else if (lead >= 0xE0 && lead <= 0xEF) more = 2, c = lead & 0x0Fu;
    else if (lead >= 0xF0 && lead <= 0xF7) more = 3, c = lead & 0x07u;
    else return 0;
    if (size < more + 1) return 0;
    // Each byte appends six bits: C3 A9 starts with 3 and ends as 0xE9. Bytes after the first
    // character are ignored.
    for (std::size_t i = 1; i <= more; ++i) c = (c << 6) | (b(i) & 0x3Fu);
    return c;
}

int32_t virtual_key(unsigned long keysym) noexcept {
    switch (keysym) {
    case XK_BackSpace: return 8;
    case XK_Tab:
    // X commonly reports Shift+Tab as this keysym; the shift flag in the record keeps the two
    // apart.
    case XK_ISO_Left_Tab: return 9;
    case XK_Return:
    case XK_KP_Enter: return 13;
    case XK_Escape: return 27;
    case XK_Delete:
    case XK_KP_Delete: return 46;
    case XK_Prior:
    case XK_KP_Prior: return UI::UI_Key_Event::k_page_up;
    case XK_Next:
    case XK_KP_Next: return UI::UI_Key_Event::k_page_down;
    case XK_End:
    case XK_KP_End: return UI::UI_Key_Event::k_end;
    case XK_Home:
    case XK_KP_Home: return UI::UI_Key_Event::k_home;
    case XK_Up:
    case XK_KP_Up: return UI::UI_Key_Event::k_up;
    case XK_Down:
    case XK_KP_Down: return UI::UI_Key_Event::k_down;
    default: return 0;
    }
}

UI::UI_Key_Event key_input(unsigned long keysym, uint32_t code_point, bool pressed, bool shift, bool ctrl,
                           bool alt) noexcept {
    UI::UI_Key_Event k;
    k.shift = shift, k.ctrl = ctrl, k.alt = alt;
    k.pressed = pressed;
    const int32_t vk = virtual_key(keysym);
    // Keys without text (arrows, function keys) and the control keys whose
    // text is a control character are key records.
    if (code_point < 32 || code_point == 127 || vk != 0) {
        k.kind = UI::Key_Kind::key;
        k.scancode = vk;
        // With no virtual-key code the text decides: text 1 gives scancode 0 and code 1, while a
        // key without text gives 0 for both.
        if (vk == 8 || vk == 9 || vk == 13 || vk == 27 ||
            (vk >= UI::UI_Key_Event::k_page_up && vk <= UI::UI_Key_Event::k_down))
            k.code = vk;
        else if (vk == 46) k.code = UI::UI_Key_Event::k_delete;
        else k.code = static_cast<int32_t>(code_point);
    } else {
        k.kind = UI::Key_Kind::character;
        k.scancode = 0;
        k.code = static_cast<int32_t>(code_point);
    }
    return k;
}

uint32_t x_cursor_shape(int32_t id) noexcept {
    switch (id) {
    case 1: return XC_xterm;
    case 2: return XC_crosshair;
    case 3: return XC_hand2;
    case 4: return XC_X_cursor;
    case 5: return XC_sb_h_double_arrow;
    case 6: return XC_sb_v_double_arrow;
    // Corner glyphs serve for the two diagonal directions.
    case 7: return XC_bottom_right_corner;
    case 8: return XC_bottom_left_corner;
    default: return XC_left_ptr;
    }
}

} // namespace QEV::PLUG
