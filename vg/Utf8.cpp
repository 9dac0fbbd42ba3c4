/*
 * Decodes and validates bytes in one pass. The lead byte sets how many continuation bytes must
 * follow and which range the first of them may take. Each round of the outer loop consumes at
 * least one byte and emits one code point, so the output has no more elements than the input has
 * bytes.
 */
#include "vg/Utf8.h"

#include <cstdint>

namespace vg {

void decode_utf8(std::string_view text, std::u32string& out) {
    out.clear();
    const auto* s = reinterpret_cast<const uint8_t*>(text.data());
    const size_t n = text.size();
    size_t i = 0;
    while (i < n) {
        const uint8_t b0 = s[i];
        if (b0 < 0x80) {
            out.push_back(b0);
            ++i;
            continue;
        }
        int32_t need = 0;
        char32_t cp = 0;
        // Allowed range of the second byte, which rules out overlong forms,
        // surrogates and values above U+10FFFF in one test.
        uint8_t lo = 0x80, hi = 0xBF;
        // C0 and C1 are left out because they could only start overlong forms; they end in the
        // last branch.
        if (b0 >= 0xC2 && b0 <= 0xDF) {
            need = 1;
            cp = b0 & 0x1F;
        } else if (b0 >= 0xE0 && b0 <= 0xEF) {
            need = 2;
            cp = b0 & 0x0F;
            if (b0 == 0xE0) lo = 0xA0;
            if (b0 == 0xED) hi = 0x9F;
        } else if (b0 >= 0xF0 && b0 <= 0xF4) {
            need = 3;
            cp = b0 & 0x07;
            if (b0 == 0xF0) lo = 0x90;
            if (b0 == 0xF4) hi = 0x8F;
        } else {
            out.push_back(k_replacement_char);
            ++i;
            continue;
        }
        size_t j = i + 1;
        int32_t got = 0;
        while (got < need && j < n) {
            const uint8_t b = s[j];
            const uint8_t min = got == 0 ? lo : 0x80;
            const uint8_t max = got == 0 ? hi : 0xBF;
            if (b < min || b > max) break;
            cp = (cp << 6) | (b & 0x3F);
            ++j;
            ++got;
        }
        out.push_back(got == need ? cp : k_replacement_char);
        // j rests on the first byte that did not fit, which is then read as a new lead: E2 82 41
        // gives U+FFFD, then U+0041.
        i = j;
    }
}

} // namespace vg
