/*
 * Converts text between UTF-8 and UTF-16 and fills fixed-size, zero-terminated character fields.
 * The functions share no state and can be called in any order. Those that write into a caller's
 * buffer do nothing for a null buffer or a capacity below 1, and otherwise keep the last unit they
 * may use for the terminator.
 */
#include "plugin/vst3/VST3_Text.h"

#include <algorithm>
#include <cstring>

namespace QEV::PLUG::VST3 {

void to_utf16(std::string_view text, Steinberg::char16* dst, int capacity) noexcept {
    if (!dst || capacity <= 0) return;
    int o = 0;
    std::size_t i = 0;
    auto put = [&](char32_t u) {
        if (u >= 0x10000) {
            // A pair needs two units and the terminator after it: with capacity 8 it is refused
            // from o = 6 on. Both halves are written or neither, so the cut never splits a pair.
            if (o + 2 >= capacity) return false;
            u -= 0x10000;
            // U+1F600 leaves 0xF600 after the subtraction, which gives 0xD83D and 0xDE00.
            dst[o++] = static_cast<Steinberg::char16>(0xD800 + (u >> 10));
            dst[o++] = static_cast<Steinberg::char16>(0xDC00 + (u & 0x3FF));
            return true;
        }
        if (o + 1 >= capacity) return false;
        dst[o++] = static_cast<Steinberg::char16>(u);
        return true;
    };
    while (i < text.size()) {
        const auto c = static_cast<unsigned char>(text[i]);
        // A stray continuation byte or a byte from 0xF8 up matches no branch below and keeps this
        // replacement with length 1.
        char32_t u = 0xFFFD;
        std::size_t len = 1;
        if (c < 0x80) u = c;
        else if ((c & 0xE0) == 0xC0) len = 2, u = c & 0x1F;
        else if ((c & 0xF0) == 0xE0) len = 3, u = c & 0x0F;
        else if ((c & 0xF8) == 0xF0) len = 4, u = c & 0x07;
        if (len > 1) {
            bool ok = i + len <= text.size();
            for (std::size_t k = 1; ok && k < len; ++k) {
                const auto cc = static_cast<unsigned char>(text[i + k]);
                if ((cc & 0xC0) != 0x80) ok = false;
                else u = (u << 6) | (cc & 0x3F);
            }
            // A bad sequence uses up its lead byte only, so decoding resumes at the very next
            // byte: C3 41 gives U+FFFD and then "A".
            if (!ok || u > 0x10FFFF || (u >= 0xD800 && u < 0xE000)) u = 0xFFFD, len = 1;
        }
        // Stops at the first character that does not fit, even if a shorter one follows, so the
        // result is a prefix of the text.
        if (!put(u)) break;
        i += len;
    }
    dst[o] = 0;
}

std::string from_utf16(const Steinberg::char16* src, int max_units) {
    std::string out;
    if (!src) return out;
    for (int i = 0; i < max_units && src[i]; ++i) {
        char32_t u = src[i];
        // The bound is tested before the second unit is read. A high surrogate at the end of the
        // text, or one cut off by max_units, falls through to the replacement below.
        if (u >= 0xD800 && u < 0xDC00 && i + 1 < max_units && src[i + 1] >= 0xDC00 && src[i + 1] < 0xE000) {
            u = 0x10000 + ((u - 0xD800) << 10) + (static_cast<char32_t>(src[i + 1]) - 0xDC00);
            ++i;
        } else if (u >= 0xD800 && u < 0xE000) {
            u = 0xFFFD;
        }
        if (u < 0x80) {
            out += static_cast<char>(u);
        } else if (u < 0x800) {
            out += static_cast<char>(0xC0 | (u >> 6));
            out += static_cast<char>(0x80 | (u & 0x3F));
        } else if (u < 0x10000) {
            out += static_cast<char>(0xE0 | (u >> 12));
            out += static_cast<char>(0x80 | ((u >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (u & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | (u >> 18));
            out += static_cast<char>(0x80 | ((u >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((u >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (u & 0x3F));
        }
    }
    return out;
}

void copy_ascii(std::string_view text, Steinberg::char8* dst, int capacity) noexcept {
    if (!dst || capacity <= 0) return;
    // One byte is kept for the terminator: capacity 4 takes at most 3 bytes of text.
    const std::size_t n = std::min(text.size(), static_cast<std::size_t>(capacity - 1));
    std::memcpy(dst, text.data(), n);
    dst[n] = 0;
}

} // namespace QEV::PLUG::VST3
