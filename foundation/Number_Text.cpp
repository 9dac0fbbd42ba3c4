/*
 * Hands the text to strtof_l or strtoll_l and writes the caller's result only after the conversion
 * passes its checks. Both readers go through one helper that makes the terminated copy, and share
 * one locale object that is created on first use and never freed. The float truncation stands
 * apart from them.
 */
#include "foundation/Number_Text.h"

#include <cerrno>
#include <climits>
#include <clocale>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <locale.h>
#include <string>

namespace {

locale_t c_locale() noexcept {
    static const locale_t loc = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    return loc;
}

// The conversions need a terminated text; short texts stay on the stack.
template <class Fn>
bool with_terminated(std::string_view text, Fn&& fn) noexcept {
    char small[128];
    // Strictly less keeps a byte for the terminator: 127 characters fit, 128 go to the heap.
    if (text.size() < sizeof small) {
        std::memcpy(small, text.data(), text.size());
        small[text.size()] = 0;
        return fn(static_cast<const char*>(small));
    }
    try {
        std::string copy(text);
        return fn(copy.c_str());
    } catch (...) {
        return false;
    }
}

} // namespace

bool read_float_prefix(std::string_view text, float& out) noexcept {
    return with_terminated(text, [&](const char* s) {
        char* end = nullptr;
        // A successful conversion does not reset errno, so an old ERANGE would be taken for a new
        // one.
        errno = 0;
        float v = strtof_l(s, &end, c_locale());
        if (end == s || errno == ERANGE) return false;
        out = v;
        return true;
    });
}

bool read_int_prefix(std::string_view text, int32_t& out) noexcept {
    return with_terminated(text, [&](const char* s) {
        char* end = nullptr;
        errno = 0;
        long long v = strtoll_l(s, &end, 10, c_locale());
        if (end == s || errno == ERANGE || v < INT32_MIN || v > INT32_MAX) return false;
        out = static_cast<int32_t>(v);
        return true;
    });
}

int32_t trunc_to_i32(float v) noexcept {
    if (std::isnan(v)) return 0;
    // As a float this limit is 2147483648, so the first value the cast could not hold stops here.
    if (v >= 2147483647.0f) return INT32_MAX;
    if (v <= -2147483648.0f) return INT32_MIN;
    return static_cast<int32_t>(v);
}
