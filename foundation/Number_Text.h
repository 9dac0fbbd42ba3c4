#pragma once
// Numbers read from text the way the standard conversions read them, but
// always in the "C" locale (a host that changes the process locale must not
// turn "0.5" into 0): leading whitespace is skipped and the longest prefix
// that forms a number is taken; the rest of the text is ignored.

#include <cstdint>
#include <string_view>

/// A float from the start of `text` (decimal, exponent, hexadecimal, "inf"
/// and "nan" forms). False, `out` unchanged, when no number starts the text
/// or the number lies outside the float range. [any-thread]
[[nodiscard]] bool read_float_prefix(std::string_view text, float& out) noexcept;

/// A base-10 integer from the start of `text`. False, `out` unchanged, when
/// no digits start the text or the number does not fit 32 bits. [any-thread]
[[nodiscard]] bool read_int_prefix(std::string_view text, int32_t& out) noexcept;

/// A float truncated toward zero into 32 bits; NaN gives 0 and values beyond
/// the range give the nearest limit.
int32_t trunc_to_i32(float v) noexcept;
