#pragma once
// The plug-in editor's pure rules, kept apart from the window system so they
// can be checked on their own: the editor size a host may set, the key
// records made from X key events, and the X cursor shown for a UI cursor id.

#include "plugin/Plugin_Config.h"
#include "ui/UI_Events.h"

#include <cstddef>
#include <cstdint>

namespace QEV::PLUG {

struct Editor_Size {
    int32_t width = 0, height = 0;
    bool operator==(const Editor_Size&) const = default;
};

/// The content scale a host may set, kept within 0.5 to 4; 0, negative and
/// non-finite scales give 1.
double clamp_content_scale(double scale) noexcept;

/// The editor size nearest to what a host asks for: the largest size of the
/// editor's aspect (editor width : editor height) that fits inside `width` ×
/// `height`, kept between the minimum and maximum sizes × `scale`. A side of
/// 0 or less follows the other side; both 0 or less give the minimum. The
/// inputs are 64-bit, so any host number (a CLAP uint32) is taken as is.
Editor_Size constrain_editor_size(int64_t width, int64_t height, double scale,
                                  const Plugin_Config& config = k_orva_config) noexcept;

/// The code point of UTF-8 text as the editor's key handling reads it: 0 for
/// no text; one byte below 0x80 as is; a lead byte 0xC0-0xDF with one, 0xE0-
/// 0xEF with two, 0xF0-0xF7 with three continuation bytes (a missing one
/// gives 0); any other lead byte 0. Continuation bytes give their low six bits.
uint32_t utf8_code_point(const char* text, std::size_t size) noexcept;

/// The Windows virtual-key code of the X keysyms the UI tells apart
/// (BackSpace 8, Tab 9, Return and KP_Enter 13, Escape 27, Delete 46,
/// Page Up 33, Page Down 34, End 35, Home 36, Up 38, Down 40, the keypad's
/// too); 0 for every other key.
int32_t virtual_key(unsigned long keysym) noexcept;

/// The UI key record of a key press or release: `code_point` is the key's
/// text (0 for none). Below 32 or 127: a key record (`Key_Kind::key`) with the
/// virtual-key code as its scancode, whose code is that code for 8, 9, 13,
/// 27 and 33 to 40 (the UI's page, Home, End and arrow codes), 127 for 46
/// (Delete) and the text's code point otherwise; any other
/// text a character record (`Key_Kind::character`, scancode 0). The time
/// stays 0.
UI::UI_Key_Event key_input(unsigned long keysym, uint32_t code_point, bool pressed, bool shift, bool ctrl,
                           bool alt) noexcept;

/// The X cursor-font shape for a UI cursor id: 1 I-beam, 2 crosshair, 3
/// pointing hand, 4 not-allowed, 5 west-east, 6 north-south, 7 NW-SE, 8
/// NE-SW; any other id the arrow.
uint32_t x_cursor_shape(int32_t id) noexcept;

} // namespace QEV::PLUG
