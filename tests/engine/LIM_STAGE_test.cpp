// The limiter's gain stage: sliding peak window, design, gain, automatic
// envelope and channel link.

#include "engine/LIM_STAGE.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <deque>
#include <random>

namespace enginetest {
namespace {

using QEV::DSP::LIM_PEAK_WINDOW;
using QEV::DSP::LIM_STAGE;

TEST(LimStage, PeakWindowMatchesANaiveSlidingMaximum) {
    std::mt19937 rng(7);
    std::uniform_real_distribution<double> u(0.0, 1.0);
    // A window of 0 samples is a valid case: it holds nothing, so both the leaving value and the
    // peak are 0.
    for (int32_t n : {0, 1, 2, 7, 34}) {
        LIM_PEAK_WINDOW w;
        w.set_window(n);
        // The reference begins with n zeros, so the first n pushes return zeros as the leaving
        // values.
        std::deque<double> naive(static_cast<std::size_t>(n), 0.0);
        for (int i = 0; i < 600; ++i) {
            if (i == 300) {
                // A reset starts again from n zeros.
                w.reset();
                std::fill(naive.begin(), naive.end(), 0.0);
            }
            // Runs of equal values and a falling ramp test the running maxima.
            const double mag = i % 50 < 10 ? 0.5 : (i % 50 < 20 ? 1.0 - 0.01 * (i % 50) : u(rng));
            // The start value of -1 cannot occur in the window, so a push that does not write its
            // leaving value is noticed, even where 0 is expected.
            double leaving = -1.0;
            const double peak = w.push(mag, leaving);
            double want_leaving = 0.0, want_peak = 0.0;
            if (n > 0) {
                want_leaving = naive.front();
                naive.pop_front();
                naive.push_back(mag);
                // The maximum is taken after the oldest value has left and the new one has
                // entered. With n = 1 the peak is therefore the new value and the leaving one is
                // the value before it.
                want_peak = *std::max_element(naive.begin(), naive.end());
            }
            ASSERT_EQ(leaving, want_leaving) << "n " << n << " at " << i;
            ASSERT_EQ(peak, want_peak) << "n " << n << " at " << i;
        }
    }
    LIM_PEAK_WINDOW w;
    // A negative length is taken as 0.
    w.set_window(-3);
    EXPECT_EQ(w.length(), 0);
}

TEST(LimStage, DesignGivesEvenWindowsAndTheFilterFrequencies) {
    struct Case {
        double window_ms, rate;
        // The lengths fit rounding to the nearest sample and then up to an even count: 0.68 ms at
        // 48 kHz is 32.64, so 33 and then 34, while 0.3 ms is 14.4, so 14.
        int32_t n;
    } cases[] = {{0.3, 48000, 14}, {0.68, 48000, 34}, {0.68, 44100, 30}, {4.2, 48000, 202}, {2.0, 48000, 96}};
    LIM_STAGE s;
    for (const Case& c : cases) {
        s.design(0.4, 38.703, c.window_ms, 0.1, 31.25, 0.35, c.rate);
        EXPECT_EQ(s.window_len(), c.n) << c.window_ms << " ms at " << c.rate;
    }
    s.design(0.4, 38.703, 4.2, 0.1, 31.25, 0.35, 48000);
    const double want[4] = {1865.2, 2106.7, 95.69, 50.83};
    for (int32_t i = 0; i < 4; ++i) EXPECT_NEAR(s.filter_freq(i), want[i], 0.06) << "f" << i + 1;
    // Coefficients have the form exp(-1 / samples): 0.4 ms at 48 samples per ms is 19.2 samples.
    // The level coefficient below is the same form for 31.25 ms, which is 1500 samples.
    EXPECT_NEAR(s.attack_coef(0), std::exp(-1.0 / (0.4 * 48.0)), 1e-15);
    EXPECT_NEAR(s.level_coef(), std::exp(-1000.0 / (31.25 * 48000.0)), 1e-15);
}

TEST(LimStage, GainIsOneBelowFullScaleAndNeverAboveOne) {
    std::mt19937 rng(3);
    std::uniform_real_distribution<double> u(-1.0, 1.0);
    for (bool auto_env : {false, true}) {
        LIM_STAGE s;
        s.design(0.4, 38.703, 4.2, 0.1, 31.25, 0.35, 48000);
        s.auto_attack = s.auto_release = auto_env;
        double g[2];
        // Driven peaks below 1.0: exactly unity.
        for (int i = 0; i < 4800; ++i) {
            const double x[2] = {u(rng), u(rng)};
            s.compute_gain(x, 0.9, 0.0, g);
            ASSERT_EQ(g[0], 1.0);
            ASSERT_EQ(g[1], 1.0);
        }
        double lowest = 1.0;
        for (int i = 0; i < 4800; ++i) {
            const double x[2] = {u(rng), u(rng)};
            // Driven peaks come close to 20 here and need a gain near 0.05, so the lowest gain
            // must fall below 0.1 if the stage limits at all.
            s.compute_gain(x, 20.0, 0.0, g);
            ASSERT_LE(g[0], 1.0);
            ASSERT_GT(g[0], 0.0);
            ASSERT_LE(g[1], 1.0);
            lowest = std::min(lowest, g[0]);
        }
        EXPECT_LT(lowest, 0.1);
    }
}

TEST(LimStage, AutomaticEnvelopeSettlesAtTwiceTheSettings) {
    const double rate = 48000;
    struct Case {
        double attack_ms, release_ms;
        // The settled attack is twice the setting, and the settled release is twice the setting
        // less the settled attack: 20 ms gives 40 - 2 = 38. In the second case 2 - 4 = -2, so the
        // floor applies.
        double settled_attack_ms, settled_release_ms;
    } cases[] = {
        {1.0, 20.0, 2.0, 38.0},
        // A release below the attack would give a negative time: the
        // automatic release is held at its floor instead.
        {2.0, 1.0, 4.0, LIM_STAGE::k_min_auto_ms},
    };
    for (const Case& c : cases) {
        LIM_STAGE s;
        s.design(c.attack_ms, c.release_ms, 1.0, 0.1, 5.0, 0.2, rate);
        s.auto_attack = s.auto_release = true;
        const double designed[2] = {s.attack_coef(0), s.release_coef(0)};
        double g[2];
        const double silence[2] = {0.0, 0.0};
        for (int i = 0; i < 1000; ++i) s.compute_gain(silence, 1.0, 0.0, g);
        EXPECT_EQ(s.attack_coef(0), designed[0]) << "silence keeps the times";
        EXPECT_EQ(s.release_coef(1), designed[1]);
        // Both channels have the same magnitude, 0.5 * 4 = 2, so the envelopes see a constant
        // level and the gain settles at 0.5.
        const double x[2] = {0.5, -0.5};
        for (int i = 0; i < 48000; ++i) {
            s.compute_gain(x, 4.0, 0.0, g);
            ASSERT_TRUE(std::isfinite(g[0]) && g[0] > 0.0 && g[0] <= 1.0);
        }
        EXPECT_NEAR(s.attack_coef(0), std::exp(-1.0 / (c.settled_attack_ms * 0.001 * rate)), 1e-9);
        EXPECT_NEAR(s.release_coef(1), std::exp(-1.0 / (c.settled_release_ms * 0.001 * rate)), 1e-9);
        // A negative release time would make this coefficient larger than 1, and the envelope
        // would grow instead of decaying.
        EXPECT_LT(s.release_coef(1), 1.0);
        EXPECT_NEAR(g[0], 0.5, 1e-9);
    }
}

TEST(LimStage, ChannelLinkSharesTheLouderChannelsReduction) {
    struct Case {
        double link;
        bool right_reduced, equal;
    } cases[] = {{0.0, false, false}, {0.5, true, false}, {1.0, true, true}};
    for (const Case& c : cases) {
        LIM_STAGE s;
        s.design(0.05, 1.0, 0.68, 0.0, 5.0, 0.2, 48000);
        double g[2];
        const double x[2] = {0.9, 0.1};
        for (int i = 0; i < 4800; ++i) s.compute_gain(x, 4.0, c.link, g);
        // The left channel reaches 0.9 * 4 = 3.6 and needs a gain of 1 / 3.6. The right one
        // reaches 0.4 and needs none itself, so a reduction there comes from the link alone.
        EXPECT_NEAR(g[0], 1.0 / 3.6, 1e-6) << c.link;
        EXPECT_EQ(g[1] < 1.0, c.right_reduced) << c.link;
        EXPECT_EQ(std::fabs(g[0] - g[1]) < 1e-9, c.equal) << c.link;
    }
}

} // namespace
} // namespace enginetest
