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
};

/// Loads and checks the skin; prints every problem and a summary line.
Skin_Check_Result check_skin(const sz::string& skin_folder);

} // namespace QEV::UI
