// Tick values and labels of magnitude axes.

#include "render/Axis_Ticks.h"

#include "Render_Fixture.h"

#include <cmath>
#include <limits>

namespace {

using namespace QEV::UI;

// One row: the four arguments that vary between calls, then the exact ticks and their labels. In
// the rows below the first tick lies strictly below lo and the last at or above hi.
struct Tick_Case {
    const char* name;
    double lo, hi, span;
    int32_t intervals;
    std::vector<float> ticks;
    std::vector<std::string> labels;
};

class Axis_Ticks : public testing::TestWithParam<Tick_Case> {};

TEST_P(Axis_Ticks, StepTicksAndLabels) {
    const Tick_Case& c = GetParam();
    // The stale 99 shows that the function replaces the vector's contents rather than appending to
    // them.
    std::vector<float> t{99.0f};
    choose_axis_ticks(c.lo, c.hi, c.span, c.intervals, 1, 1, k_axis_mantissas, t);
    // Compared without tolerance, so a tick must equal the float literal in its row.
    EXPECT_EQ(t, c.ticks);
    Str_List labels;
    format_axis_ticks(t, labels);
    // Stops here on a count mismatch, since the loop indexes both lists by the same i.
    ASSERT_EQ(labels.size(), c.labels.size());
    for (std::size_t i = 0; i < labels.size(); ++i) EXPECT_EQ(std::string(labels[i]), c.labels[i]);
}

// Worked row: -12.3 to 7.9 spans 20.2, a fifth of that is 4.04, and the ticks step by 5 from -15
// to 10. In flat_curve_padded the span of 2 widens 3..3 to 2..4, which gives steps of 0.5. Row
// names become test names, so they must be unique and hold only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Ranges, Axis_Ticks,
    testing::Values(
        Tick_Case{"extension_step", -12.3, 7.9, 2, 5, {-15, -10, -5, 0, 5, 10}, {"-15", "-10", "-5", "0", "5", "10"}},
        Tick_Case{"flat_curve_padded", 3, 3, 2, 5, {1.5f, 2, 2.5f, 3, 3.5f, 4}, {"1.5", "2", "2.5", "3", "3.5", "4"}},
        Tick_Case{"stepping_stops_after_eleven",
                  0,
                  100,
                  0,
                  10,
                  {-10, 0, 10, 20, 30, 40, 50, 60, 70, 80, 90, 100},
                  {"-10", "0", "10", "20", "30", "40", "50", "60", "70", "80", "90", "100"}},
        Tick_Case{"no_extension", 0, 10, 0, 5, {-2.5f, 0, 2.5f, 5, 7.5f, 10}, {"-2.5", "0", "2.5", "5", "7.5", "10"}},
        Tick_Case{"extension_adds_12_5", 0, 10.1, 0, 5, {-2.5f, 0, 2.5f, 5, 7.5f, 10, 12.5f},
                  {"-2.5", "0", "2.5", "5", "7.5", "10", "12.5"}},
        Tick_Case{"negative_range", -40, -30, 0, 5, {-42.5f, -40, -37.5f, -35, -32.5f, -30},
                  {"-42.5", "-40", "-37.5", "-35", "-32.5", "-30"}},
        // Small steps: the zero tick is exactly 0, not a rounding residue.
        Tick_Case{"zero_is_exact", -0.25, 0.22, 0, 5, {-0.3f, -0.2f, -0.1f, 0, 0.1f, 0.2f, 0.3f},
                  {"-0.3", "-0.2", "-0.1", "0", "0.1", "0.2", "0.3"}}),
    [](const auto& info) { return std::string(info.param.name); });

// The same range as extension_step, whose ticks are -15, -10, -5, 0, 5 and 10, so the flag belongs
// at index 3.
TEST(Axis_Ticks, ZeroFlagsMarkOnlyZero) {
    std::vector<float> t;
    choose_axis_ticks(-12.3, 7.9, 2, 5, 1, 1, k_axis_mantissas, t);
    EXPECT_EQ(zero_tick_flags(t), (std::vector<int32_t>{0, 0, 0, 1, 0, 0}));
}

// Bad ranges must empty the vector, which starts with one stale tick. Non-finite input is also
// logged, and so is -1e308..1e308: both ends are finite, but their difference overflows a double.
// A reversed range, a zero span and zero intervals stay silent.
TEST(Axis_Ticks, UnusableRangesGiveNoTicks) {
    constexpr double inf = std::numeric_limits<double>::infinity();
    constexpr double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        double lo, hi;
        int32_t intervals;
        bool logged;
    } cases[] = {{nan, 1, 5, true}, {0, inf, 5, true}, {-inf, inf, 5, true}, {-1e308, 1e308, 5, true},
                 {1000, -200, 5, false},  // initial extremes of a display without data
                 {2, 2, 5, false},        // no span and no widening
                 {0, 10, 0, false}};
    for (const Case& c : cases) {
        std::vector<float> t{1.0f};
        const std::string out =
            rendertest::captured([&] { choose_axis_ticks(c.lo, c.hi, 0, c.intervals, 1, 1, k_axis_mantissas, t); });
        EXPECT_TRUE(t.empty()) << c.lo << " " << c.hi;
        EXPECT_EQ(!out.empty(), c.logged) << out;
    }
}

} // namespace
