/*
 * Tests a meter that follows the magnitude of a signal with a smoothed value, a peak, a held peak
 * and a mean square, and that shows clips. setup() turns times in seconds into per-sample
 * coefficients and sample counts, so the sample rate has to be in place before it is called.
 * Signals arrive either as samples through update_block or as one level lasting a number of
 * samples through update_value. Both take a Vum_Snapshot, whose meter and text parts are marked
 * ready on separate clocks.
 */
#include "core/Vum_Ballistics.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace {

using QEV::CORE::Vum_Ballistics;
using QEV::CORE::Vum_Snapshot;

/// A tap meter at 48 kHz with every time 0.1 s, threshold 1 and the given
/// report intervals.
Vum_Ballistics meter(double meter_interval = 0.05, double text_interval = 0.1) {
    Vum_Ballistics m;
    m.init();
    m.sample_rate = 48000.0f;
    m.setup(0, 2, 0.1, 0.1, 0.1, 0.1, 0.1, 0.1, 1.0, meter_interval, text_interval);
    return m;
}

// Each call makes exactly one update_block, so `samples` also decides at which points a report can
// fall due.
void feed(Vum_Ballistics& m, float x, int32_t samples, Vum_Snapshot& s) {
    std::vector<float> block(static_cast<std::size_t>(samples), x);
    m.update_block(block.data(), samples, s);
}

TEST(VumBallistics, SetupCoefficientsAndHoldLength) {
    Vum_Ballistics m = meter();
    // 0.1 s at 48 kHz is 4800 samples, which gives both the decay exp(-1/4800) per sample and the
    // hold length.
    EXPECT_DOUBLE_EQ(m.value_coef, std::exp(-1.0 / 4800.0));
    EXPECT_NEAR(m.value_coef, 0.99979, 1e-5);
    EXPECT_EQ(m.hold_length, 4800);
    EXPECT_EQ(m.tap_index, 2);
    EXPECT_TRUE(m.active);
}

TEST(VumBallistics, ConstantLevelSettles) {
    Vum_Ballistics m = meter();
    Vum_Snapshot s;
    // Five seconds are 50 time constants, so what is left of the start-up error is far below the
    // 1e-9 allowed.
    feed(m, -0.5f, 5 * 48000, s); // |x| is metered
    ASSERT_TRUE(s.meter.ready);
    EXPECT_NEAR(s.meter.value, 0.5, 1e-9);
    EXPECT_NEAR(s.meter.peak, 0.5, 1e-9);
    EXPECT_NEAR(s.meter.rms, 0.5, 1e-9);
    EXPECT_FALSE(s.meter.clipped);
}

TEST(VumBallistics, ClipLastsAboutOneClipTime) {
    Vum_Ballistics m = meter();
    Vum_Snapshot s;
    feed(m, 1.5f, 1, s);
    EXPECT_TRUE(m.clipped);
    // One clip time is 4800 samples. The checks after 4700 and 4900 zeros leave 100 samples of
    // slack on each side, as the exact sample of release is not fixed here.
    feed(m, 0.0f, 4700, s);
    EXPECT_TRUE(m.clipped);
    feed(m, 0.0f, 200, s);
    EXPECT_FALSE(m.clipped);
}

TEST(VumBallistics, PeakIsHeldForTheHoldLength) {
    Vum_Ballistics m = meter();
    Vum_Snapshot s;
    feed(m, 0.8f, 1, s);
    feed(m, 0.0f, 4799, s);
    // The held value must be exactly the sample, hence 0.8f: the double 0.8 is a different number.
    // The next zero is the 4800th and ends the hold.
    EXPECT_EQ(m.hold, 0.8f);
    feed(m, 0.0f, 1, s);
    EXPECT_LT(m.hold, 0.8f);
}

TEST(VumBallistics, ReportsOnTheirOwnClocks) {
    // 0.05 s at 48 kHz with 256-sample blocks: every tenth block (2560 >= 2400,
    // the rest is dropped); 0.1 s: every nineteenth (4864 >= 4800).
    Vum_Ballistics m = meter();
    std::vector<int> meter_blocks, text_blocks;
    for (int b = 1; b <= 40; ++b) {
        // A fresh snapshot for each block keeps a `ready` from an earlier block from being counted
        // again.
        Vum_Snapshot s;
        feed(m, 0.25f, 256, s);
        if (s.meter.ready) meter_blocks.push_back(b);
        if (s.text.ready) text_blocks.push_back(b);
    }
    // If the 160 samples over the interval were carried along, the second report would come at
    // block 19, not 20.
    EXPECT_EQ(meter_blocks, (std::vector<int>{10, 20, 30, 40}));
    EXPECT_EQ(text_blocks, (std::vector<int>{19, 38}));
}

TEST(VumBallistics, ReportFloorsAndCap) {
    // The levels have a floor between 5e-7 and 2e-6 and the mean square one between 1e-13 and
    // 1e-11; below it, 0 is reported. Only the held peak is capped, at 0.999: a level of 1.2 still
    // shows as value 1.2, and its mean square 1.44 as RMS 1.2.
    struct Case {
        double level, ms;
        double value, hold, rms;
    } cases[] = {
        {5e-7, 1e-13, 0.0, 0.0, 0.0},
        {2e-6, 1e-11, 2e-6, 2e-6, std::sqrt(1e-11)},
        {1.2, 1.44, 1.2, 0.999, 1.2},
    };
    for (const Case& c : cases) {
        Vum_Ballistics m = meter(0.0, 0.0);
        m.value = m.peak = m.hold = c.level;
        m.mean_square = c.ms;
        Vum_Snapshot s;
        // With intervals of 0 a report is due at once, so an empty block shows the levels set
        // above without any sample changing them.
        m.update_block(nullptr, 0, s);
        ASSERT_TRUE(s.meter.ready && s.text.ready);
        EXPECT_DOUBLE_EQ(s.meter.value, c.value) << c.level;
        EXPECT_DOUBLE_EQ(s.meter.peak, c.value) << c.level;
        EXPECT_DOUBLE_EQ(s.meter.hold, c.hold) << c.level;
        EXPECT_DOUBLE_EQ(s.text.rms, c.rms) << c.level;
    }
}

TEST(VumBallistics, ValueFeedDecidesTheClipOnce) {
    Vum_Ballistics m = meter();
    m.kind = 1;
    Vum_Snapshot s;
    m.update_value(1.5, 64, s);
    EXPECT_TRUE(m.clipped);
    const double v0 = m.value;
    // 4800 samples below the threshold are one whole clip time, enough to end the clip in a single
    // call.
    m.update_value(0.5, 4800, s);
    EXPECT_FALSE(m.clipped);
    // 4800 steps of one time constant towards 0.5.
    EXPECT_NEAR(m.value, 0.5 - (0.5 - v0) * std::exp(-1.0), 1e-9);
}

TEST(VumBallistics, InactiveMeterIgnoresFeeds) {
    Vum_Ballistics m;
    m.init();
    Vum_Snapshot s;
    // An arbitrary mark: if it is still there after the feeds, the snapshot was not written.
    s.meter.value = 0.3;
    feed(m, 0.9f, 4800, s);
    m.update_value(0.9, 4800, s);
    EXPECT_EQ(m.value, 0.0);
    EXPECT_EQ(s.meter.value, 0.3);
    EXPECT_FALSE(s.meter.ready);
}

TEST(VumBallistics, ResetClearsLevelsAndKeepsHolding) {
    Vum_Ballistics m = meter();
    Vum_Snapshot s;
    feed(m, 0.7f, 100, s);
    // reset() acts only on a request and then clears it, so it can be called at any time without
    // wiping the levels.
    m.reset(); // nothing requested: nothing happens
    EXPECT_GT(m.value, 0.0);
    m.reset_requested = true;
    m.reset();
    EXPECT_EQ(m.value, 0.0);
    EXPECT_EQ(m.peak, 0.0);
    EXPECT_EQ(m.hold, 0.0);
    EXPECT_EQ(m.mean_square, 0.0);
    EXPECT_FALSE(m.reset_requested);
    // The hold length has to survive the reset; otherwise the new peak would drop before its 4800
    // samples are over.
    feed(m, 0.6f, 1, s);
    feed(m, 0.0f, 4799, s);
    EXPECT_EQ(m.hold, 0.6f);
}

TEST(VumBallistics, NonFiniteSamplesShowAsClipsWithoutStickingTheLevels) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    for (float bad : {nan, std::numeric_limits<float>::infinity()}) {
        Vum_Ballistics m = meter();
        Vum_Snapshot s;
        feed(m, 0.5f, 480, s);
        // A NaN or infinity that entered a recursive average would stay there for good, however
        // many ordinary samples followed. NaN also fails any "greater than threshold" test, so it
        // needs separate care to show as a clip.
        feed(m, bad, 3, s);
        EXPECT_TRUE(m.clipped);
        feed(m, 0.5f, 480, s);
        EXPECT_TRUE(std::isfinite(m.value) && std::isfinite(m.peak) && std::isfinite(m.mean_square));
        EXPECT_TRUE(std::isfinite(m.hold));
        m.update_value(nan, 10, s);
        EXPECT_TRUE(std::isfinite(m.value));
    }
}

} // namespace
