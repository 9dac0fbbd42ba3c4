#pragma once
// printf-style formatting into program strings and console lines. Every
// formatter goes through stb_sprintf so numbers print the same on every
// platform (round half away from zero, "Inf"/"NaN" spellings).

#include "foundation/Str.h"

#include <cstdarg>
#include <cstdint>
#include <string_view>

#define ORVA_PRINTF(fmt_index, first_arg) __attribute__((format(printf, fmt_index, first_arg)))

/// Formatted text of at most 999 characters; longer output is cut, and the
/// text also ends at a formatted zero character. [any-thread]
sz::string format_str(const char* format, ...) ORVA_PRINTF(1, 2);
sz::string vformat_str(const char* format, va_list args);
/// Replaces the target's content with the formatted text (same limits).
void format_str_to(sz::string& target, const char* format, ...) ORVA_PRINTF(2, 3);

/// One number as display text: `format` holds at most one conversion, of a
/// double (other text around it is kept); same limits as `format_str`. A
/// negative value rounded to zero reads as zero ("0.0", not "-0.0"), as does
/// a negative zero itself; every other text is `format_str`'s. [any-thread]
sz::string format_number(const char* format, double value);
void format_number_to(sz::string& target, const char* format, double value);

/// Appends `indent` tabs, the formatted text (no length limit, cut at a
/// formatted zero character) and a line feed to `line`.
void format_log_line(sz::string& line, int32_t indent, const char* format, va_list args);

/// True when the printf conversions of `format` are exactly `kinds`, one
/// letter per conversion: 's' text, 'd' integer ("d i u x X o c"), 'f' float
/// ("f F e E g G a A"); "%%" is no conversion. Formats that come from data
/// files (language texts) are checked with it before they are used.
bool format_matches(std::string_view format, std::string_view kinds) noexcept;

/// Writes `indent` tabs, the formatted text (at most 9999 characters) and a
/// line feed on the process's console for lines (`Debug_Log::
/// set_line_console`: standard output unless the deliverable chose
/// otherwise). No tag, no level test.
void print_line(int32_t indent, const char* format, ...) ORVA_PRINTF(2, 3);
/// `print_line` without the line feed.
void print_text(int32_t indent, const char* format, ...) ORVA_PRINTF(2, 3);
