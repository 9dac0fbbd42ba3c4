#pragma once
// UTF-8 decoding for text drawing. Text can come from typed input that is
// not valid UTF-8; it must never reach the renderer as such.

#include <string>
#include <string_view>

namespace vg {

inline constexpr char32_t k_replacement_char = 0xFFFD;

/// Decodes `text` into code points. Each ill-formed piece (a stray
/// continuation byte, a truncated or overlong sequence, a surrogate, a value
/// above U+10FFFF) becomes one U+FFFD per maximal invalid prefix and decoding
/// goes on after it. `out` is cleared first.
void decode_utf8(std::string_view text, std::u32string& out);

} // namespace vg
