/*
 * Table-driven checks of the colour helpers and the UTF-8 decoder. A test lists inputs beside the
 * expected results, runs the function on one row after another and compares channel by channel or
 * string by string. No drawing context is created, so a failure points at the arithmetic or the
 * decoding and not at a render target. The rows are independent, except that the decoder test
 * reuses one output string.
 */
#include "vg/Utf8.h"
#include "vg/nanovg.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct Hsl_Case {
    float h, s, l;
    float r, g, b;
};

TEST(VgColor, HslWrapsHueAndClampsSaturationAndLightness) {
    // Hue counts in turns, not degrees: 1/3 is green, 2/3 is blue, and 1.5 wraps to 0.5, which is
    // cyan.
    const Hsl_Case cases[] = {
        {0.0f, 1.0f, 0.5f, 1, 0, 0},
        {1.0f / 3.0f, 1.0f, 0.5f, 0, 1, 0},
        {2.0f / 3.0f, 1.0f, 0.5f, 0, 0, 1},
        {-1.0f / 3.0f, 1.0f, 0.5f, 0, 0, 1}, // negative hue wraps
        {1.5f, 1.0f, 0.5f, 0, 1, 1},         // hue above one wraps
        {0.0f, 2.0f, 0.5f, 1, 0, 0},         // saturation clamped to 1
        {0.0f, 1.0f, 1.5f, 1, 1, 1},         // lightness clamped to 1
        {0.0f, 0.0f, 0.25f, 0.25f, 0.25f, 0.25f},
        // Chroma 0.25, m 0.625, hue sector 1: (X, C, 0) + m.
        {0.25f, 0.5f, 0.75f, 0.75f, 0.875f, 0.625f},
    };
    for (const Hsl_Case& c : cases) {
        const NVGcolor got = nvgHSL(c.h, c.s, c.l);
        SCOPED_TRACE(testing::Message() << "hsl " << c.h << ", " << c.s << ", " << c.l);
        EXPECT_NEAR(got.r, c.r, 1e-5);
        EXPECT_NEAR(got.g, c.g, 1e-5);
        EXPECT_NEAR(got.b, c.b, 1e-5);
        EXPECT_EQ(got.a, 1.0f);
    }
}

TEST(VgColor, LerpClampsTheFactorAndMixesAlpha) {
    const NVGcolor a = nvgRGBAf(0.0f, 0.2f, 1.0f, 1.0f);
    const NVGcolor b = nvgRGBAf(1.0f, 0.6f, 0.0f, 0.0f);
    // At 0.25 green is 0.2 * 0.75 + 0.6 * 0.25 = 0.3, and alpha falls from 1 to 0.75 by the same
    // rule.
    struct Case {
        float u;
        NVGcolor want;
    } cases[] = {
        {-1.0f, a},
        {0.25f, {0.25f, 0.3f, 0.75f, 0.75f}},
        {2.0f, b},
    };
    for (const Case& c : cases) {
        const NVGcolor got = nvgLerpRGBA(a, b, c.u);
        EXPECT_NEAR(got.r, c.want.r, 1e-6) << c.u;
        EXPECT_NEAR(got.g, c.want.g, 1e-6) << c.u;
        EXPECT_NEAR(got.b, c.want.b, 1e-6) << c.u;
        EXPECT_NEAR(got.a, c.want.a, 1e-6) << c.u;
    }
}

TEST(VgUtf8, IllFormedPiecesBecomeReplacementCharacters) {
    constexpr char32_t R = vg::k_replacement_char;
    struct Case {
        const char* name;
        // A std::string with its own length, so that a row can hold a zero byte.
        std::string in;
        std::u32string want;
    } cases[] = {
        {"ascii", "abc", U"abc"},
        {"two bytes", "\xC3\xA9", U"\u00E9"},
        {"three bytes", "\xE2\x82\xAC", U"\u20AC"},
        {"four bytes", "\xF0\x9F\x98\x80", U"\U0001F600"},
        {"latin-1 byte", "\xE9" "abc", {R, 'a', 'b', 'c'}},
        {"stray continuation", "\x80", {R}},
        {"truncated at end", "a\xF0\x9F\x98", {'a', R}},
        {"truncated before ascii", "\xE2\x82x", {R, 'x'}},
        {"overlong", "\xC0\xAF", {R, R}},
        {"surrogate", "\xED\xA0\x80", {R, R, R}},
        {"above U+10FFFF", "\xF4\x90\x80\x80", {R, R, R, R}},
        {"embedded zero kept", std::string("a\0b", 3), {'a', 0, 'b'}},
    };
    // Reused across rows, so the decoder must replace what an earlier row left here.
    std::u32string out;
    for (const Case& c : cases) {
        vg::decode_utf8(c.in, out);
        EXPECT_EQ(out, c.want) << c.name;
    }
}

} // namespace
