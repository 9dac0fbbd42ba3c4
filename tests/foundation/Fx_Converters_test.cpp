/*
 * Checks how normalised 0..1 effect values become display text and how typed text becomes such a
 * value again. Tables of rows drive three parameterised tests: one sends a type and index through
 * setup_fx_param_text and reads the text from a Param, one calls fx_format directly, and one calls
 * fx_parse. Plain tests cover selectors outside the table, the frequency and number helpers, and a
 * round trip that feeds the output of fx_format into fx_parse. The rows share no state, so their
 * order within a table does not matter.
 */
#include "foundation/Fx_Converters.h"

#include <gtest/gtest.h>

#include <ostream>

#include <cmath>
#include <string>

using namespace QEV::PRM;
using C = Fx_Conv;

namespace {

// ---- what each transform parameter shows at its default ----

struct Default_Case {
    int t, j;
    float def;
    const char* shows;
    const char* unit;
};
// GoogleTest finds PrintTo by argument-dependent lookup, so it has to stay in the namespace of
// Default_Case. Without it a failing row would be printed as raw bytes.
void PrintTo(const Default_Case& c, std::ostream* os) { *os << "t " << c.t << ", j " << c.j; }

// Types: 0 INVERT, 1 RESAMPLE, 2 DIFFUSE, 3 TILT, 4 GDELAY, 5 HRTF.
const Default_Case k_defaults[] = {
    {0, 0, 0.5f, "50.0", "%"},
    {0, 1, 0.15f, "15.0", "%"},
    {0, 2, 0.0f, "cnv.val.fx.no_lim", "dB"},
    {0, 3, 0.375f, "-140", "dB"},
    {0, 4, 0.5f, "50.0", "%"},
    {0, 5, 0.0f, "0%", ""},
    {0, 6, 0.0f, "cnv.val.fx.off", "Hz"},
    {0, 7, 0.0f, "cnv.val.fx.off", "Hz"},
    {1, 0, 0.5f, "1.00x", ""},
    {1, 1, 0.548455f, "1000", "Hz"},
    {1, 2, 0.3333333f, "1.00", ""},
    {1, 3, 0.2f, "0.08O", ""},
    {1, 4, 0.0f, "cnv.val.fx.linear", ""},
    {1, 5, 0.0f, "cnv.val.fx.rs.complex", ""},
    {1, 6, 0.5f, "200", "Hz"},
    {1, 7, 0.8233036f, "16.0K", "Hz"},
    {2, 0, 0.35f, "35", ""},
    {2, 1, 0.3f, "11", ""},
    {2, 2, 0.1f, "100", ""},
    {2, 3, 0.85f, "85", ""},
    {2, 4, 0.2f, "10.0", "ms"},
    {2, 5, 0.0f, "cnv.val.fx.auto", ""},
    {2, 6, 0.5f, "200", "Hz"},
    {2, 7, 0.8233036f, "16.0K", "Hz"},
    {3, 0, 0.4f, "40", ""},
    {3, 1, 0.548455f, "1000", "Hz"},
    {3, 2, 0.5f, "+0.0", ""},
    {3, 3, 0.1489362f, "0.17O", ""},
    {3, 4, 0.3333333f, "1.00", ""},
    {3, 5, 0.5f, "cnv.val.fx.rs.mag_ph", ""},
    {3, 6, 0.0f, "cnv.val.fx.off", "Hz"},
    {3, 7, 0.0f, "cnv.val.fx.off", "Hz"},
    {4, 0, 0.0f, "0", ""},
    {4, 1, 0.548455f, "1000", "Hz"},
    {4, 2, 0.2307692f, "0.50O", ""},
    {4, 3, 0.1428571f, "1.00", ""},
    {4, 4, 0.3333333f, "10.0", "ms"},
    {4, 5, 1.0f, "100", ""},
    {4, 6, 0.0f, "cnv.val.fx.off", "Hz"},
    {4, 7, 0.0f, "cnv.val.fx.off", "Hz"},
    {5, 0, 0.25f, "25", ""},
    {5, 1, 0.3125f, "0.25", "ms"},
    {5, 2, 0.5f, "6.0", "dB"},
    {5, 3, 0.6020600f, "800", "Hz"},
    {5, 4, 0.3333333f, "4.0", "dB"},
    {5, 5, 0.6991803f, "7.00K", "Hz"},
    {5, 6, 0.0f, "cnv.val.fx.off", "Hz"},
    {5, 7, 0.0f, "cnv.val.fx.off", "Hz"},
};

class Fx_Default : public ::testing::TestWithParam<Default_Case> {};

TEST_P(Fx_Default, ShowsItsDefault) {
    const Default_Case& c = GetParam();
    // As declared: continuous 0..1, unit "%", percent display, then the
    // converter choice.
    Param p;
    // With the range equal to 0..1, the stored default is already the normalised value that a
    // formatter receives.
    p.min = 0.0f;
    p.max = 1.0f;
    p.unit = "%";
    p.text_scale = Param::k_scale_percent;
    // The value is stored before the converter is chosen, so for rows with a converter the text
    // read at the end has to come from the formatter installed afterwards.
    p.set_value(c.def);
    // Type 0 with index 0, 1 or 4 keeps the percent display: setup returns false, installs no
    // formatter and leaves the scale as it was. Row {0, 1} at 0.15 then shows 15.0 through the
    // percent scale.
    const bool percent = c.t == 0 && (c.j == 0 || c.j == 1 || c.j == 4);
    EXPECT_EQ(setup_fx_param_text(p, c.t, c.j), !percent);
    EXPECT_EQ(static_cast<bool>(p.formatter), !percent);
    EXPECT_EQ(p.text_scale, percent ? Param::k_scale_percent : Param::k_scale_rules);
    // The unit starts as "%", so a row that expects an empty unit, such as {1, 0}, proves that
    // setup replaced it.
    EXPECT_EQ(std::string(as_view(p.unit)), c.unit);
    EXPECT_EQ(std::string(p.get_display_text()), c.shows) << "type " << c.t << " index " << c.j;
}

INSTANTIATE_TEST_SUITE_P(Defaults, Fx_Default, ::testing::ValuesIn(k_defaults));

TEST(Fx_Converters, SelectorOutsideTheTable) {
    // Indices 6 and 7 give the two frequency converters even for a type outside 0..5, here 9 and
    // -1. Another index with an unknown type, or an index outside 0..7, gives fx_none.
    EXPECT_EQ(fx_conv_for(9, 6), C::fx_freq_20_2k_off);
    EXPECT_EQ(fx_conv_for(-1, 7), C::fx_freq_2k_25k_off);
    EXPECT_EQ(fx_conv_for(9, 2), C::fx_none);
    EXPECT_EQ(fx_conv_for(1, 8), C::fx_none);
    EXPECT_EQ(fx_conv_for(1, -1), C::fx_none);
    Param p;
    // Index 8 has no converter. The false returned here is the same one a percent parameter gives,
    // so a caller cannot tell the two cases apart by the result.
    EXPECT_FALSE(setup_fx_param_text(p, 2, 8));
    EXPECT_FALSE(p.formatter);
}

// ---- display texts ----

struct Show_Case {
    C conv;
    float x;
    const char* shows;
};
void PrintTo(const Show_Case& c, std::ostream* os) { *os << "converter " << static_cast<int>(c.conv) << ", x = " << c.x; }

// Worked values: fx_off_m200_m40 at 0.5 is -200 + 160 * 0.5 = -120; fx_ratio falls from 16 to
// 1/16, which shows as 0.06x. fx_pct_then_m spends its lower half on 0..100% and its upper half on
// M, so 0.52 gives (0.52 - 0.5) * 200 = 4.0M. Frequencies are logarithmic: 20 * 100^0.5 = 200.
// Word choices switch exactly at 0.333 and 0.666. The off text still shows at 0.0001 on
// fx_off_m200_m40, while fx_freq_20_2k_off already shows 20.0 at 0.00011.
const Show_Case k_shows[] = {
    // Every formatter clamps first.
    {C::fx_int_0_100, -0.5f, "0"},
    {C::fx_int_0_100, 7.0f, "100"},
    {C::fx_int_0_100, NAN, "0"},
    {C::fx_no_limit_0_100, 0.0001f, "cnv.val.fx.no_lim"},
    {C::fx_no_limit_0_100, 0.6f, "60"},
    {C::fx_off_m200_m40, 0.0f, "cnv.val.fx.off"},
    {C::fx_off_m200_m40, 0.0001f, "cnv.val.fx.off"},
    {C::fx_off_m200_m40, 0.5f, "-120"},
    {C::fx_off_m200_m40, 1.0f, "-40"},
    {C::fx_pct_then_m, 0.0f, "0%"},
    {C::fx_pct_then_m, 0.25f, "50%"},
    {C::fx_pct_then_m, 0.5f, "100%"},
    {C::fx_pct_then_m, 0.52f, "4.0M"},
    {C::fx_pct_then_m, 0.75f, "50M"},
    {C::fx_pct_then_m, 0.9998f, "100M"},
    {C::fx_pct_then_m, 1.0f, "100M"},
    {C::fx_ratio, 0.0f, "16.00x"},
    {C::fx_ratio, 1.0f, "0.06x"},
    {C::fx_freq_80_8k, 0.0f, "80.0"},
    {C::fx_freq_80_8k, 1.0f, "8.00K"},
    {C::fx_oct_48_3, 1.0f, "0.33O"},
    {C::fx_linear_cubic, 0.333f, "cnv.val.fx.cubic"},
    {C::fx_linear_cubic, 0.3329f, "cnv.val.fx.linear"},
    {C::fx_rs_mode, 0.666f, "cnv.val.fx.rs.mag_minph"},
    {C::fx_rs_mode, 0.6659f, "cnv.val.fx.rs.mag_ph"},
    {C::fx_count_1_33, 0.0f, "1"},
    {C::fx_count_1_33, 0.5f, "17"},
    {C::fx_count_1_33, 1.0f, "33"},
    {C::fx_int_0_999, 0.5f, "500"},
    {C::fx_auto_0_100, 0.003f, "0"},
    {C::fx_signed_12, 0.0f, "-12.0"},
    {C::fx_signed_12, 1.0f, "+12.0"},
    {C::fx_oct_48_1, 1.0f, "1.00O"},
    {C::fx_oct_005_2, 0.0f, "0.05O"},
    {C::fx_lin_05_4, 1.0f, "4.00"},
    {C::fx_ms_0_30, 1.0f, "30.0"},
    {C::fx_ms_0_08, 1.0f, "0.80"},
    {C::fx_db_0_12, 1.0f, "12.0"},
    {C::fx_freq_200_2k, 1.0f, "2.00K"},
    {C::fx_freq_2k_12k, 1.0f, "12.0K"},
    {C::fx_freq_20_2k_off, 0.0f, "cnv.val.fx.off"},
    {C::fx_freq_20_2k_off, 0.5f, "200"},
    {C::fx_freq_20_2k_off, 1.0f, "2.00K"},
    {C::fx_freq_20_2k_off, 0.00011f, "20.0"},
    {C::fx_freq_2k_25k_off, 0.5f, "7.07K"},
    {C::fx_freq_2k_25k_off, 1.0f, "25.0K"},
    {C::fx_none, 0.5f, ""},
};

class Fx_Show : public ::testing::TestWithParam<Show_Case> {};

TEST_P(Fx_Show, Formats) {
    const Show_Case& c = GetParam();
    EXPECT_EQ(std::string(fx_format(c.conv, c.x)), c.shows) << static_cast<int>(c.conv) << " at " << c.x;
}

INSTANTIATE_TEST_SUITE_P(Shows, Fx_Show, ::testing::ValuesIn(k_shows));

// Texts keep about three significant digits: two decimals below 10, one below 100, none above. The
// step to K is taken on the value before rounding, so 999.6 shows 1000 while 1000 shows 1.00K.
// Zero, negative and not-a-number input all give "0".
TEST(Fx_Converters, FrequencyText) {
    struct {
        float hz;
        const char* text;
    } cases[] = {{0.0f, "0"},          {-5.0f, "0"},        {NAN, "0"},        {5.0f, "5.00"},
                 {12.5f, "12.5"},      {999.4f, "999"},     {999.6f, "1000"},  {1000.0f, "1.00K"},
                 {12000.0f, "12.0K"},  {150000.0f, "150K"}};
    for (const auto& c : cases) {
        sz::string out;
        format_freq_text(out, c.hz);
        EXPECT_EQ(std::string(out), c.text) << c.hz;
    }
}

// ---- typed texts ----

struct Parse_Case {
    C conv;
    // What a number means depends on the converter and its suffix. On fx_no_limit_0_100 "40 dB" is
    // 1 - 40/100 = 0.6, but a bare "40" is 0.4. On fx_int_0_100 a bare "1" is the normalised 1.0,
    // while "1%" is 0.01. On fx_ms_0_08 a bare "0.25" is milliseconds, 0.25 / 0.8 = 0.3125.
    const char* text;
    bool ok;
    // Not used when ok is false; the test then expects the output to be left untouched.
    float x;
};
void PrintTo(const Parse_Case& c, std::ostream* os) { *os << "converter " << static_cast<int>(c.conv) << ", \"" << c.text << "\""; }

// Octave widths map linearly: (1/6 - 1/48) / (1/3 - 1/48) = 0.1458333 / 0.3125 = 0.4666667.
const float k_sixth = 0.46666667f; // a sixth of an octave on 1/48..1/3

// Numbers beyond a converter's range are clamped and still count as read, as "150" gives 1.0 on
// fx_int_0_100; texts without a usable number or known word are refused. On fx_pct_then_m "30M" is
// 0.5 + 30/200 = 0.65, and an m without a number gives 1.0. On fx_oct_48_3 "6" and "1/6" both mean
// a sixth. The two rs_mode converters accept different texts: "cpx" is read by fx_rs_mode_alt and
// refused by fx_rs_mode, and "x0.5" the other way round.
const Parse_Case k_parses[] = {
    {C::fx_off_m200_m40, "-200", true, 0.0f},
    {C::fx_off_m200_m40, "Off", true, 0.0f},
    {C::fx_off_m200_m40, "-120 dB", true, 0.5f},
    {C::fx_pct_then_m, "min", true, 1.0f},
    {C::fx_pct_then_m, "30M", true, 0.65f},
    {C::fx_pct_then_m, "m", true, 1.0f},
    {C::fx_pct_then_m, "40%", true, 0.2f},
    {C::fx_pct_then_m, "40", true, 0.2f},
    {C::fx_pct_then_m, "0.4", true, 0.2f},
    {C::fx_no_limit_0_100, "no limit", true, 0.0f},
    {C::fx_no_limit_0_100, "inf", true, 0.0f},
    {C::fx_no_limit_0_100, "40 dB", true, 0.6f},
    {C::fx_no_limit_0_100, "40dB", true, 0.6f},
    {C::fx_no_limit_0_100, "150 dB", true, 0.0f},
    {C::fx_no_limit_0_100, "-10 dB", true, 1.0f},
    {C::fx_no_limit_0_100, "40", true, 0.4f},
    {C::fx_ratio, "2x", true, 0.375f},
    {C::fx_ratio, "0.5", true, 0.625f},
    {C::fx_ratio, "0", false, 0.0f},
    {C::fx_ratio, "-1", false, 0.0f},
    {C::fx_oct_48_3, "1/6", true, k_sixth},
    {C::fx_oct_48_3, "6", true, k_sixth},
    {C::fx_oct_48_3, "0.5", true, 1.0f},
    {C::fx_oct_48_3, "1/0", true, 0.25333333f},
    {C::fx_oct_005_2, "1/3", true, 1.0f},
    {C::fx_oct_48_1, "1/6", true, 0.14893617f},
    {C::fx_linear_cubic, "Cubic", true, 1.0f},
    {C::fx_linear_cubic, "LIN", true, 0.0f},
    {C::fx_linear_cubic, "0.2", true, 0.2f},
    {C::fx_linear_cubic, "50", true, 1.0f},
    {C::fx_rs_mode, "mag_minph", true, 1.0f},
    {C::fx_rs_mode_alt, "mag_minph", true, 1.0f},
    {C::fx_rs_mode, "Mag", true, 0.5f},
    {C::fx_rs_mode, "complex", true, 0.0f},
    {C::fx_rs_mode, "cpx", false, 0.0f},
    {C::fx_rs_mode_alt, "cpx", true, 0.0f},
    {C::fx_rs_mode, "x0.5", true, 0.5f},
    {C::fx_rs_mode_alt, "x0.5", false, 0.0f},
    {C::fx_rs_mode_alt, " 0.4abc", true, 0.4f},
    {C::fx_rs_mode_alt, "complex", true, 0.0f}, // the shown word must not read as "mp"
    {C::fx_rs_mode_alt, "m+ph", true, 0.5f},
    {C::fx_int_0_100, "50", true, 0.5f},
    {C::fx_int_0_100, "0.5", true, 0.5f},
    {C::fx_int_0_100, "1", true, 1.0f},
    {C::fx_int_0_100, "1%", true, 0.01f},
    {C::fx_int_0_100, "150", true, 1.0f},
    {C::fx_int_0_100, "-20", true, 0.0f},
    {C::fx_count_1_33, "17", true, 0.5f},
    {C::fx_count_1_33, "1", true, 1.0f},
    {C::fx_count_1_33, "1%", true, 0.0f},
    {C::fx_count_1_33, "40", true, 1.0f},
    {C::fx_count_1_33, "1e30", true, 1.0f},
    {C::fx_int_0_999, "500", true, 500.0f / 999.0f},
    {C::fx_ms_0_50, "off", true, 0.0f},
    {C::fx_ms_0_50, "10 ms", true, 0.2f},
    {C::fx_auto_0_100, "Auto", true, 0.0f},
    {C::fx_signed_12, "+6 dB", true, 0.75f},
    {C::fx_signed_12, "20", true, 1.0f},
    {C::fx_ms_0_08, "0.25", true, 0.3125f},
    {C::fx_freq_80_8k, "8000", true, 1.0f},
    {C::fx_freq_80_8k, "8K", true, 0.0f},
    {C::fx_freq_80_8k, "off", false, 0.0f},
    {C::fx_freq_80_8k, "-3", true, 0.0f},
    {C::fx_freq_20_2k_off, "Off", true, 0.0f},
    {C::fx_freq_20_2k_off, "200", true, 0.5f},
    {C::fx_freq_20_2k_off, "20", true, 0.0f},
    {C::fx_freq_20_2k_off, "2.00K", true, 0.0f},
    {C::fx_freq_200_2k, "800 Hz", true, 0.60206f},
    {C::fx_freq_2k_12k, "7000", true, 0.6991803f},
    {C::fx_freq_2k_25k_off, "16000", true, 0.8233036f},
    {C::fx_int_0_100, "abc", false, 0.0f},
    {C::fx_int_0_100, "1e99", false, 0.0f},
    {C::fx_db_0_12, "", false, 0.0f},
    {C::fx_none, "1", false, 0.0f},
};

class Fx_Parse : public ::testing::TestWithParam<Parse_Case> {};

TEST_P(Fx_Parse, Reads) {
    const Parse_Case& c = GetParam();
    // No converter can yield -7, as results lie in 0..1, so a refused text that still wrote its
    // output would be noticed.
    float x = -7.0f;
    EXPECT_EQ(fx_parse(c.conv, c.text, x), c.ok) << static_cast<int>(c.conv) << " [" << c.text << "]";
    EXPECT_NEAR(x, c.ok ? c.x : -7.0f, 1e-5f) << static_cast<int>(c.conv) << " [" << c.text << "]";
}

INSTANTIATE_TEST_SUITE_P(Parses, Fx_Parse, ::testing::ValuesIn(k_parses));

// The slash in "1/3" is skipped and the digits run together to 13, so a converter that wants
// fractions must handle them before using this reader. Reading stops at a second sign ("20-30"
// gives 20) and at letters such as K, which does not multiply. "1e99" does not fit a float and is
// refused, as is a lone "e".
TEST(Fx_Converters, NumberReading) {
    struct {
        const char* text;
        bool ok;
        float v;
    } cases[] = {{"-12 dB", true, -12.0f}, {"1/3", true, 13.0f}, {"8.00K", true, 8.0f}, {"20-30", true, 20.0f},
                 {"abc", false, 0.0f},     {"1e99", false, 0.0f}, {"e", false, 0.0f},   {"", false, 0.0f}};
    for (const auto& c : cases) {
        // Refused texts must leave this 5 in place.
        float v = 5.0f;
        EXPECT_EQ(parse_number_text(c.text, v), c.ok) << c.text;
        EXPECT_FLOAT_EQ(v, c.ok ? c.v : 5.0f) << c.text;
    }
}

// Typing back what a converter shows gives the value again, for the rows
// whose texts read back (not kHz texts, keys, or the count rows below 2).
TEST(Fx_Converters, ShownTextReadsBack) {
    // The tolerance is in normalised units and allows for the rounding of the shown text:
    // fx_int_0_100 shows whole numbers, so it can be off by 0.005 and is given 0.006. The upper
    // bounds 0.54 and 0.69 end just before 1000 Hz, where K texts begin; for example 80 * 100^0.54
    // is about 962. Lower bounds of 0.01 keep clear of the off text at 0.
    struct Row {
        C conv;
        float lo, hi, tol;
    } rows[] = {
        {C::fx_off_m200_m40, 0.01f, 1.0f, 0.004f}, {C::fx_ratio, 0.0f, 0.7f, 0.01f},
        {C::fx_freq_80_8k, 0.0f, 0.54f, 0.004f},   {C::fx_lin_05_2, 0.0f, 1.0f, 0.004f},
        {C::fx_int_0_100, 0.0f, 1.0f, 0.006f},     {C::fx_int_0_999, 0.0f, 1.0f, 0.001f},
        {C::fx_ms_0_50, 0.0f, 1.0f, 0.002f},       {C::fx_signed_12, 0.0f, 1.0f, 0.003f},
        {C::fx_lin_05_4, 0.0f, 1.0f, 0.002f},      {C::fx_ms_0_30, 0.0f, 1.0f, 0.002f},
        {C::fx_ms_0_08, 0.0f, 1.0f, 0.007f},       {C::fx_db_0_12, 0.0f, 1.0f, 0.005f},
        {C::fx_oct_005_2, 0.0f, 1.0f, 0.003f},     {C::fx_freq_200_2k, 0.0f, 0.69f, 0.003f},
        {C::fx_freq_20_2k_off, 0.01f, 0.99f, 0.003f},
    };
    for (const Row& r : rows) {
        // Fifty steps over 0..1 put fx_int_0_100 on even numbers. A finer step would reach the
        // text "1", which reads back as 1.0 and not 0.01.
        for (int i = 0; i <= 50; ++i) {
            const float x = r.lo + (r.hi - r.lo) * static_cast<float>(i) / 50.0f;
            const sz::string shown = fx_format(r.conv, x);
            // Needed for fx_freq_20_2k_off, whose range passes 1000 Hz at about 0.85. A text like
            // "1.00K" would read back as 1 Hz.
            if (std::string(shown).find('K') != std::string::npos) continue;
            float back = -1.0f;
            ASSERT_TRUE(fx_parse(r.conv, as_view(shown), back)) << static_cast<int>(r.conv) << " " << shown;
            EXPECT_NEAR(back, x, r.tol) << static_cast<int>(r.conv) << " shows " << shown;
        }
    }
}

} // namespace
