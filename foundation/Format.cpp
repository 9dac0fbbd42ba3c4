/*
 * Prints printf-style formats through stb_sprintf by two routes. Short texts go through a fixed
 * stack buffer and are cut to fit, while a log line is measured first and then printed into a
 * buffer of the right size. Numbers get a second look when negative, so that no lone minus sign
 * stays on a zero. A separate checker only compares a format's conversions with an expected list.
 */
#include "foundation/Format.h"

#include <stb_sprintf.h>

#include <cmath>
#include <cstdio>
#include <cstring>

namespace {

constexpr int kFormatBuffer = 1000;

// Formats into a fixed buffer; the text ends at the buffer's last byte or at
// a formatted zero character, whichever comes first.
template <int N>
std::size_t format_fixed(char (&buffer)[N], const char* format, va_list args) {
    int n = stbsp_vsnprintf(buffer, N, format, args);
    // A failed or cut result is brought into 0..N - 1, so the terminator below stays inside the
    // buffer.
    if (n < 0) n = 0;
    if (n > N - 1) n = N - 1;
    buffer[n] = 0;
    // A %c given 0 leaves a zero inside the text, so the length is counted again instead of taken
    // from n.
    return std::strlen(buffer);
}

template <int N>
std::size_t format_fixed_double(char (&buffer)[N], const char* format, ...) {
    va_list args;
    va_start(args, format);
    const std::size_t len = format_fixed(buffer, format, args);
    va_end(args);
    return len;
}

} // namespace

void format_number_to(sz::string& target, const char* format, double value) {
    char buffer[kFormatBuffer];
    std::size_t len = format_fixed_double(buffer, format, value);
    // With "%0.1f", -0.04 prints as "-0.0", the same text as -0.0, and is printed again as "0.0";
    // -0.06 prints "-0.1" and stays. NaN may carry a sign bit too and is left out.
    if (std::signbit(value) && !std::isnan(value)) {
        // The text of a negative zero means the sign was all that was left:
        // it shows as zero does.
        char zero[kFormatBuffer];
        const std::size_t zero_len = format_fixed_double(zero, format, -0.0);
        if (zero_len == len && std::memcmp(zero, buffer, len) == 0) len = format_fixed_double(buffer, format, 0.0);
    }
    target.assign(std::string_view(buffer, len));
}

sz::string format_number(const char* format, double value) {
    sz::string s;
    format_number_to(s, format, value);
    return s;
}

sz::string vformat_str(const char* format, va_list args) {
    char buffer[kFormatBuffer];
    std::size_t len = format_fixed(buffer, format, args);
    return sz::string(buffer, len);
}

sz::string format_str(const char* format, ...) {
    va_list args;
    va_start(args, format);
    sz::string s = vformat_str(format, args);
    va_end(args);
    return s;
}

void format_str_to(sz::string& target, const char* format, ...) {
    va_list args;
    va_start(args, format);
    target = vformat_str(format, args);
    va_end(args);
}

void format_log_line(sz::string& line, int32_t indent, const char* format, va_list args) {
    for (int32_t i = 0; i < indent; ++i) line.push_back('\t');
    // A printing pass uses up the list it is given, so both passes work on copies.
    va_list measure;
    va_copy(measure, args);
    int n = stbsp_vsnprintf(nullptr, 0, format, measure);
    va_end(measure);
    if (n > 0) {
        std::vector<char> buffer(static_cast<std::size_t>(n) + 1);
        va_list fill;
        va_copy(fill, args);
        stbsp_vsnprintf(buffer.data(), n + 1, format, fill);
        va_end(fill);
        line.append(buffer.data(), std::strlen(buffer.data()));
    }
    line.push_back('\n');
}

// "%s: %d%%" against "sd" matches s, then d, skips "%%" and ends with k = 2, so it is true. A "*"
// is refused, and so is a format that ends inside a conversion.
bool format_matches(std::string_view f, std::string_view kinds) noexcept {
    std::size_t k = 0;
    for (std::size_t i = 0; i < f.size(); ++i) {
        if (f[i] != '%') continue;
        if (++i >= f.size()) return false;
        if (f[i] == '%') continue;
        // flags, width, precision and length modifiers; '*' would take an argument
        while (i < f.size() && std::string_view("-+ #0123456789.hlLqjzt").find(f[i]) != std::string_view::npos) ++i;
        if (i >= f.size()) return false;
        char kind;
        switch (f[i]) {
        case 's': kind = 's'; break;
        case 'd': case 'i': case 'u': case 'x': case 'X': case 'o': case 'c': kind = 'd'; break;
        case 'f': case 'F': case 'e': case 'E': case 'g': case 'G': case 'a': case 'A': kind = 'f'; break;
        default: return false;
        }
        if (k >= kinds.size() || kinds[k] != kind) return false;
        ++k;
    }
    return k == kinds.size();
}
