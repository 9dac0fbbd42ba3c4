#pragma once
// The skin checker: loads a skin folder as the UI would, without a window or
// GL, and reports every problem it can see, each with its file and key path.
// The load's own lines ("skin", "var" and "ui" tags) go to standard output
// with the checker's lines.

#include "foundation/Str.h"

#include <cstdint>

namespace QEV::UI {

struct Skin_Check_Result {
    bool loaded = false;
    int32_t errors = 0;
    int32_t warnings = 0;
    int32_t views = 0;
    int32_t view_files = 0;
    int32_t events = 0;
    int32_t variables = 0;
    int32_t languages = 0;
    int32_t themes = 0;
};

/// Language texts the program formats, with the kinds of arguments it passes
/// (see `format_matches`).
struct Lang_Format_Key {
    const char* key;
    const char* kinds;
};
inline constexpr Lang_Format_Key k_lang_format_keys[] = {
    {"audio.io.info.plg", "fd"},
    // standalone: driver type, input device, output device, rate, buffer text
    {"audio.io.info.app", "sssfs"},
    // standalone status: a device name, or the audio library's reason
    {"audio.error.input_gone", "s"},
    {"audio.error.output_gone", "s"},
    {"audio.error.start", "s"},
    {"audio.error.stop", "s"},
    {"audio.error.lost", "s"},
    // standalone status: the chosen driver, the drivers that have devices
    {"audio.error.no_device_other", "ss"},
    {"audio.error.no_input_other", "ss"},
    {"audio.error.no_output_other", "ss"},
    // standalone, audio not yet on: the chosen driver, the drivers with devices
    {"audio.io.info.off_other", "ss"},
    // standalone status: the refused rate, the rates the device takes
    {"audio.error.rate", "ss"},
    // a scrolling list: first and last row shown, rows in all
    {"list.range", "ddd"},
};

/// Grid and tolerance of the warp round trip: x in [0, 1] and, for an axis
/// warp, w in [-1, 1].
inline constexpr int32_t k_warp_grid = 41;
inline constexpr double k_warp_tolerance = 1e-3;

/// Checks a view's "/warp" text ("display | drag", two expressions over x):
/// both compile, give finite values over x in [0, 1] and the drag expression
/// inverts the display one (drag(display(x)) = x within the tolerance).
/// Empty `why` when it passes; otherwise what failed and where.
void check_view_warp(std::string_view text, sz::string& why);
/// Checks an axis "/fn_warp" text over x, w and d (d 1: value to position,
/// 0: position to value) the same way, over the grid of x and w.
void check_axis_warp(std::string_view text, sz::string& why);

/// Loads and checks the skin; prints every problem and a summary line. Font
/// files are looked for in the skin's "res/font" folder.
Skin_Check_Result check_skin(const sz::string& skin_folder);

} // namespace QEV::UI
