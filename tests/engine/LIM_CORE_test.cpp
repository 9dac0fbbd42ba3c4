// The limiter's engine: character curves, stage settings, look-ahead
// delays, the limited signal, and the states without a usable configuration.

#include "engine/LIM_CORE.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <vector>

namespace enginetest {
namespace {

using QEV::DSP::LIM_CORE;
using QEV::DSP::LIM_SPLINE;
using QEV::DSP::LIM_STAGE;
using QEV::DSP::LIM_STAGE_SETTINGS;

constexpr uint8_t k_no_auto[2] = {0, 0};

TEST(LimCore, SplineIsNaturalAndContinuesStraight) {
    // Points on y = x^2: the spline goes through them, is smooth at the
    // knots and leaves both ends along the end slope.
    const double xs[5] = {0, 1, 2, 3, 4}, ys[5] = {0, 1, 4, 9, 16};
    LIM_SPLINE s;
    s.build(xs, ys, 5);
    for (int i = 0; i < 5; ++i) EXPECT_NEAR(s.eval(xs[i]), ys[i], 1e-12);
    const double h = 1e-6;
    // Two pieces of the curve meet at each inner knot, so the slopes just left and right of it
    // must agree.
    for (double k : {1.0, 2.0, 3.0}) {
        const double left = (s.eval(k) - s.eval(k - h)) / h, right = (s.eval(k + h) - s.eval(k)) / h;
        EXPECT_NEAR(left, right, 1e-4) << "slope at " << k;
    }
    const double end_slope = (s.eval(4.0) - s.eval(4.0 - h)) / h;
    // Beyond the last knot the curve goes on as a line: 6 lies 2 past the knot at 4, where y is
    // 16. The slope is measured because a natural spline through these points ends at about 7.43,
    // not at the 8 of x^2.
    EXPECT_NEAR(s.eval(6.0), 16.0 + 2.0 * end_slope, 1e-4);
    const double start_slope = (s.eval(h) - s.eval(0.0)) / h;
    // The curve is 0 at the first knot, so one step to the left gives just the negative start
    // slope.
    EXPECT_NEAR(s.eval(-1.0), -start_slope, 1e-4);
    // Straight lines are reproduced exactly.
    const double ls[3] = {1, 3, 5};
    // The object is built again with fewer points, so nothing of the five-point curve may remain.
    // The points lie on y = 2x + 1, which gives 4 at 1.5.
    s.build(xs, ls, 3);
    EXPECT_NEAR(s.eval(1.5), 4.0, 1e-12);
    // A single point gives no curve to evaluate, and the result is then 0.
    s.build(xs, ys, 1);
    EXPECT_EQ(s.eval(1.0), 0.0);
}

TEST(LimCore, StageSettingsOfACharacter) {
    LIM_CORE core;
    LIM_STAGE_SETTINGS s[2];
    ASSERT_EQ(core.stage_settings(0.5, 0.5, k_no_auto, s), 2);
    struct Want {
        double attack, release, window, shape, level, env;
        LIM_STAGE::Source source;
    } want[2] = {{0.4, 38.703, 4.2, 0.1, 31.25, 0.35, LIM_STAGE::k_src_input},
                 {3.5, 15.215, 2.0, 0.125, 31.25, 0.35, LIM_STAGE::k_src_leaving}};
    for (int i = 0; i < 2; ++i) {
        EXPECT_NEAR(s[i].attack_ms, want[i].attack, 1e-9) << "stage " << i + 1;
        EXPECT_NEAR(s[i].release_ms, want[i].release, 1e-3) << "stage " << i + 1;
        EXPECT_NEAR(s[i].window_ms, want[i].window, 1e-9) << "stage " << i + 1;
        EXPECT_NEAR(s[i].shape, want[i].shape, 1e-9) << "stage " << i + 1;
        EXPECT_NEAR(s[i].level_ms, want[i].level, 1e-12) << "stage " << i + 1;
        EXPECT_NEAR(s[i].env_shape, want[i].env, 1e-12) << "stage " << i + 1;
        EXPECT_EQ(s[i].source, want[i].source);
    }
    // The stage-1 limits hold on every point of the curves.
    for (int k = 0; k <= 1000; ++k) {
        // Stage 1 is filled in at each character, whether one or two stages are in use, so s[0]
        // can be read at all 1001 points.
        core.stage_settings(k / 1000.0, 0.0, k_no_auto, s);
        ASSERT_GE(s[0].attack_ms, 0.05);
        ASSERT_GE(s[0].window_ms, 0.3);
        ASSERT_GE(s[0].shape, 0.0);
        ASSERT_LE(s[0].shape, 1.0);
    }
    // Settings outside 0..1 are taken to the nearest end (NaN to 0).
    LIM_STAGE_SETTINGS a[2], b[2];
    core.stage_settings(1.0, 1.0, k_no_auto, a);
    core.stage_settings(3.0, 7.0, k_no_auto, b);
    EXPECT_EQ(a[0].window_ms, b[0].window_ms);
    EXPECT_EQ(a[1].release_ms, b[1].release_ms);
    // The NaN character becomes 0, where one stage is in use, hence the return value 1. The
    // transient of -1 becomes 0 as well, which gives a release of exactly 1 ms.
    EXPECT_EQ(core.stage_settings(std::nan(""), -1.0, k_no_auto, b), 1);
    EXPECT_EQ(b[0].release_ms, 1.0);
}

TEST(LimCore, LookAheadTable) {
    struct Case {
        double character, rate;
        int32_t stages, first, second, total; // -1: not checked
    } cases[] = {
        {0.0, 48000, 1, 34, -1, 34},     {0.5, 48000, 2, 202, 96, 298}, {1.0, 48000, 2, 716, 240, 956},
        {1.0, 44100, 2, 658, 222, 880},  {0.25, 48000, 1, -1, -1, -1},  {0.2501, 48000, 2, -1, -1, -1},
        {0.0, 96000, 1, 66, -1, 66},
    };
    LIM_CORE core;
    for (const Case& c : cases) {
        // All cases share one core, so each setup must fully replace the stages and delays of the
        // case before it.
        ASSERT_EQ(core.setup(c.character, 0.5, k_no_auto, c.rate), LIM_CORE::k_ok);
        EXPECT_TRUE(core.configured());
        EXPECT_EQ(core.stage_count(), c.stages) << c.character << " at " << c.rate;
        if (c.first >= 0) {
            EXPECT_EQ(core.delay_len(0), c.first) << c.character << " at " << c.rate;
        }
        if (c.second >= 0) {
            EXPECT_EQ(core.delay_len(1), c.second) << c.character << " at " << c.rate;
        }
        // The total is also formed from the core's own delays, so the rows marked -1 are still
        // checked for consistency. At character 0.5 it is 202 + 96 = 298.
        const int32_t total = core.delay_len(0) + (c.stages == 2 ? core.delay_len(1) : 0);
        EXPECT_EQ(core.look_ahead(), total);
        if (c.total >= 0) {
            EXPECT_EQ(core.look_ahead(), c.total) << c.character << " at " << c.rate;
        }
    }
    // From two stages to one: only stage 1 counts.
    ASSERT_EQ(core.setup(1.0, 0.5, k_no_auto, 48000), LIM_CORE::k_ok);
    ASSERT_EQ(core.setup(0.0, 0.5, k_no_auto, 48000), LIM_CORE::k_ok);
    // The second delay of 240 samples from the setup before must not be counted any more, although
    // that setup reported 956 in all.
    EXPECT_EQ(core.look_ahead(), 34);
}

/// Runs `n` samples of a per-sample signal through a configured core.
template <class Signal>
void run(LIM_CORE& core, int n, double drive, double link, Signal&& sig, std::vector<double> out[2],
         std::vector<double> gain[2]) {
    for (int c = 0; c < 2; ++c) {
        out[c].clear();
        gain[c].clear();
    }
    for (int i = 0; i < n; ++i) {
        double x[2];
        sig(i, x);
        // Silence and unity gain are the starting values, so a core that leaves y and g untouched
        // yields exactly these.
        double y[2] = {0.0, 0.0}, g[2] = {1.0, 1.0};
        core.process_sample(x, y, g, drive, link);
        for (int c = 0; c < 2; ++c) {
            out[c].push_back(y[c]);
            gain[c].push_back(g[c]);
        }
    }
}

TEST(LimCore, BelowFullScaleTheSignalIsOnlyDrivenAndDelayed) {
    std::mt19937 rng(11);
    // The largest driven sample is 0.6 * 1.6 = 0.96, so nothing reaches full scale and the gain
    // has no reason to move.
    std::uniform_real_distribution<double> u(-0.6, 0.6);
    std::vector<double> in[2];
    for (auto& v : in)
        for (int i = 0; i < 4000; ++i) v.push_back(u(rng));
    for (double character : {0.0, 0.5, 1.0}) {
        LIM_CORE core;
        // One of the two automatic flags is on, to show that it does not disturb the unity gain
        // either.
        const uint8_t flags[2] = {1, 0};
        ASSERT_EQ(core.setup(character, 0.2, flags, 48000), LIM_CORE::k_ok);
        core.reset();
        const int32_t d = core.look_ahead();
        std::vector<double> out[2], gain[2];
        run(core, 4000, 1.6, 0.5, [&](int i, double* x) { x[0] = in[0][i], x[1] = in[1][i]; }, out, gain);
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < 4000; ++i) {
                // The comparison can be exact because a gain of exactly 1.0 changes no bits. The
                // first d outputs are the zeros that the reset left in the delays.
                ASSERT_EQ(out[c][i], i < d ? 0.0 : in[c][i - d] * 1.6) << character << " at " << i;
                ASSERT_EQ(gain[c][i], 1.0);
            }
    }
}

TEST(LimCore, ConstantOverloadSettlesAtTheCeiling) {
    for (double character : {0.0, 0.5, 1.0}) {
        LIM_CORE core;
        ASSERT_EQ(core.setup(character, 0.5, k_no_auto, 48000), LIM_CORE::k_ok);
        core.reset();
        std::vector<double> out[2], gain[2];
        // A steady 1.0 driven by 2.0 needs a gain of 0.5 to come out at 1.0. One second of signal
        // gives the envelopes time to settle to within 1e-9.
        run(core, 48000, 2.0, 0.0, [](int, double* x) { x[0] = x[1] = 1.0; }, out, gain);
        for (int c = 0; c < 2; ++c) {
            EXPECT_NEAR(gain[c].back(), 0.5, 1e-9) << character;
            EXPECT_NEAR(out[c].back(), 1.0, 1e-9) << character;
        }
    }
}

TEST(LimCore, WithoutAUsableRateTheCoreStaysSilent) {
    // The last rate is finite and positive but refused as well: at 1e12 the 4.2 ms window of
    // character 0.5 would be 4.2e9 samples, more than an int32_t can hold.
    const double rates[] = {0.0, -48000.0, std::nan(""), std::numeric_limits<double>::infinity(), 1e12};
    for (double rate : rates) {
        LIM_CORE core;
        // A usable configuration first, so a refused one is seen to undo it.
        ASSERT_EQ(core.setup(0.5, 0.5, k_no_auto, 48000), LIM_CORE::k_ok);
        EXPECT_EQ(core.setup(0.5, 0.5, k_no_auto, rate), LIM_CORE::k_bad_rate) << rate;
        EXPECT_FALSE(core.configured());
        EXPECT_EQ(core.look_ahead(), 0);
        // reset and process_sample are called on the refused core on purpose: both must work
        // without a configuration and leave silence at unity gain.
        core.reset();
        std::vector<double> out[2], gain[2];
        run(core, 64, 2.0, 0.0, [](int, double* x) { x[0] = x[1] = 0.7; }, out, gain);
        for (int c = 0; c < 2; ++c) {
            EXPECT_EQ(out[c], std::vector<double>(64, 0.0)) << rate;
            EXPECT_EQ(gain[c], std::vector<double>(64, 1.0)) << rate;
        }
    }
    // A rate so low that the window holds no sample: no delay, no ring read,
    // and the ceiling still holds.
    LIM_CORE core;
    // The 0.68 ms window at 100 Hz is 0.068 samples, which rounds to 0. This is still a usable
    // configuration, unlike the refused rates above.
    ASSERT_EQ(core.setup(0.0, 0.5, k_no_auto, 100.0), LIM_CORE::k_ok);
    EXPECT_EQ(core.look_ahead(), 0);
    core.reset();
    std::vector<double> out[2], gain[2];
    run(core, 16, 2.0, 0.0, [](int i, double* x) { x[0] = 0.3, x[1] = i == 3 ? 0.9 : 0.0; }, out, gain);
    // 0.3 * 2 = 0.6 passes unchanged and in the same sample. On the other channel 0.9 * 2 = 1.8
    // must be held to 1.0 at once, with no look-ahead to prepare for it.
    EXPECT_EQ(out[0][0], 0.6);
    EXPECT_EQ(out[1][3], 1.0);
}

} // namespace
} // namespace enginetest
