#pragma once
// UTF-8 <-> UTF-16 for the VST3 string fields (String128 and friends).

#include "pluginterfaces/base/ftypes.h"

#include <string>
#include <string_view>

namespace QEV::PLUG::VST3 {

/// Writes `text` into `dst` (`capacity` units, zero-terminated, cut to fit;
/// invalid bytes become U+FFFD, code points beyond the BMP as pairs).
void to_utf16(std::string_view text, Steinberg::char16* dst, int capacity) noexcept;
/// A zero-terminated UTF-16 text as UTF-8 (at most `max_units` units read).
std::string from_utf16(const Steinberg::char16* src, int max_units);
/// Copies `text` into a char8 field of `capacity` bytes, zero-terminated.
void copy_ascii(std::string_view text, Steinberg::char8* dst, int capacity) noexcept;

} // namespace QEV::PLUG::VST3
