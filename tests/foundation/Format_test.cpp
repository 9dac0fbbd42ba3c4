/*
 * Pins the exact text that the formatting functions produce, by comparing their results with
 * literal strings and lengths. Rounding, negative zero and argument matching run through tables of
 * cases, while length limits use strings longer than the limit under test. Functions that return
 * or fill a string are checked directly; the printing functions are checked through captured
 * standard output. Log lines need a va_list, so small variadic lambdas build one.
 */
#include "foundation/Format.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>

namespace {

using testing::internal::CaptureStdout;
using testing::internal::GetCapturedStdout;

TEST(Format, NumbersRoundHalfAwayFromZero) {
    // The display texts rely on these spellings, which glibc's printf does not give.
    struct Case {
        const char* fmt;
        double v;
        const char* want;
    } cases[] = {
        {"%0.0f", 0.5, "1"},     {"%0.0f", 2.5, "3"},   {"%0.0f", -0.5, "-1"},
        {"%0.2f", 0.125, "0.13"}, {"%2.1f", 12.34, "12.3"}, {"%f", -1.0 / 0.0, "-Inf"},
    };
    for (const auto& c : cases) EXPECT_EQ(std::string(format_str(c.fmt, c.v)), c.want) << c.fmt << " " << c.v;
}

// A negative value rounded to zero shows as zero: no "-0.0" on a display.
// Every other text is format_str's.
TEST(Format, NumbersNeverShowANegativeZero) {
    struct Case {
        const char* fmt;
        double v;
        const char* want;
        bool as_format_str;  // format_str gives the same text
    } cases[] = {
        {"%1.1f", -0.04, "0.0", false},
        {"%0.2f", -0.004, "0.00", false},
        {"%2.0f", -0.4, " 0", false},
        {"%g", -0.0, "0", false},
        {"%+.1f dB", -0.01, "+0.0 dB", false},
        {"%5.1f%%", -0.02, "  0.0%", false},
        {"%e", -0.0, "0.000000e+00", false},
        {"%1.1f", -0.05, "-0.1", true},
        {"%1.1f", 0.04, "0.0", true},
        {"%g", -1e-30, "-1e-30", true},
        {"%.2f", -1.234, "-1.23", true},
        {"%.1f", -1.0 / 0.0, "-Inf", true},
        {"%.1f", std::numeric_limits<double>::quiet_NaN(), "NaN", true},
        {"OFF", -0.5, "OFF", true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(std::string(format_number(c.fmt, c.v)), c.want) << c.fmt << " " << c.v;
        // The flag must agree in both directions: for "%1.1f" with -0.04, format_str must differ
        // from "0.0", so the row also fails if format_str itself starts dropping the sign.
        EXPECT_EQ(std::string(format_str(c.fmt, c.v)) == c.want, c.as_format_str) << c.fmt << " " << c.v;
    }
}

TEST(Format, FormatStrKeepsAtMost999Characters) {
    std::string big(1500, 'x');
    sz::string s = format_str("%s", big.c_str());
    EXPECT_EQ(s.size(), 999u);
    // The old content must be replaced, not appended to: the result is "7-a", not "old7-a".
    sz::string t = "old";
    format_str_to(t, "%d-%s", 7, "a");
    EXPECT_EQ(std::string(t), "7-a");
}

TEST(Format, FormattedZeroCharacterEndsTheText) {
    EXPECT_EQ(std::string(format_str("ab%cde", 0)), "ab");
    sz::string line;
    va_list none{};
    (void)none;
    auto build = [&](const char* f, ...) {
        va_list a;
        va_start(a, f);
        format_log_line(line, 2, f, a);
        va_end(a);
    };
    build("x%cy", 0);
    // The zero character drops the "y" after it, yet the line feed still follows the cut text. The
    // two tabs come from the 2 passed as indent.
    EXPECT_EQ(std::string(line), "\t\tx\n");
}

TEST(Format, LogLineHasNoLengthLimit) {
    std::string big(20000, 'y');
    sz::string line;
    auto build = [&](const char* f, ...) {
        va_list a;
        va_start(a, f);
        format_log_line(line, 0, f, a);
        va_end(a);
    };
    build("%s", big.c_str());
    // 20000 characters plus the closing line feed; indent 0 adds no tabs.
    EXPECT_EQ(line.size(), 20001u);
}

TEST(Format, PrintLineCutsAt9999AndAddsLineFeed) {
    std::string big(12000, 'z');
    CaptureStdout();
    print_line(1, "%s", big.c_str());
    print_text(0, "%d", 5);
    std::string out = GetCapturedStdout();
    // One tab, 9999 kept characters, one line feed, then the "5" from print_text, which adds no
    // line feed of its own. The cut applies to the text alone, so tab and line feed come on top.
    ASSERT_EQ(out.size(), 1u + 9999u + 1u + 1u);
    EXPECT_EQ(out.front(), '\t');
    EXPECT_EQ(out.substr(out.size() - 2), "\n5");
}

} // namespace

namespace {

TEST(Format, FormatMatchesChecksDataFormats) {
    struct Case {
        const char* fmt;
        // One letter per expected argument, in order: s for strings, f for floating point, d for
        // integers, including %lu. "%%" takes no letter, so "100%% of %s" matches "s".
        const char* kinds;
        bool want;
    } cases[] = {
        {"%s | %s => %s | %g Hz | %s", "sssfs", true},
        {"rate %g hz, block %d", "fd", true},
        {"100%% of %s", "s", true},
        {"%5.2f%-3d%lu", "fdd", true},
        {"%s %s", "s", false},   // one conversion too many: would read past the arguments
        {"%s", "ss", false},     // too few
        {"%d", "s", false},      // wrong kind
        {"%n", "d", false},      // never accepted
        {"%*d", "d", false},     // a width from the arguments
        {"trailing %", "", false},
        {"plain text", "", true},
    };
    for (const auto& c : cases) EXPECT_EQ(format_matches(c.fmt, c.kinds), c.want) << c.fmt;
}

} // namespace
