/*
 * Exercises a guard that compares each processed stereo block with its input and steps in when the
 * output is invalid or far too loud. Stereo builds a constant block, and its run() passes the
 * channel pointers to Safety_Stage::process, which rewrites the output in place and reports
 * whether it acted and the gain ratio it found. The stage remembers an input envelope between
 * blocks, so tests about history send several blocks through one stage. The table test makes a
 * fresh stage for each row, so no row inherits another's envelope.
 */
#include "core/Safety_Stage.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace {

using QEV::CORE::Safety_Result;
using QEV::CORE::Safety_Stage;
using QEV::CORE::soft_clip;

constexpr float k_nan = std::numeric_limits<float>::quiet_NaN();
constexpr float k_inf = std::numeric_limits<float>::infinity();

/// A stereo block: both channels of input and output hold constant values;
/// a case may replace single samples afterwards (`poke_in`, `poke_out`).
struct Stereo {
    Stereo(int32_t n, float in_value, float out_value) : in{{}, {}}, out{{}, {}} {
        for (int c = 0; c < 2; ++c) {
            in[c].assign(static_cast<std::size_t>(n), in_value);
            out[c].assign(static_cast<std::size_t>(n), out_value);
        }
    }
    // The length comes from the left input alone, so the other three vectors must be at least as
    // long. A rate of 0 stands for an unknown rate.
    Safety_Result run(Safety_Stage& s, double rate = 48000.0) {
        const float* i[2] = {in[0].data(), in[1].data()};
        float* o[2] = {out[0].data(), out[1].data()};
        return s.process(i, o, static_cast<int32_t>(in[0].size()), rate);
    }
    // `out` holds the processed signal before run() and the guarded signal after it.
    std::vector<float> in[2], out[2];
};

// The finite values fit 1.5x - 0.5x^3 between -1 and 1: for 0.5 that is 0.75 - 0.0625 = 0.6875.
// Beyond that range the result stays at the nearer limit, also for infinity, and NaN becomes 0 so
// that it cannot travel on.
TEST(SafetyStage, SoftClipFormula) {
    struct Case {
        float x, y;
    } cases[] = {{0.0f, 0.0f},   {0.5f, 0.6875f}, {-0.5f, -0.6875f}, {1.0f, 1.0f},  {-1.0f, -1.0f},
                 {1.5f, 1.0f},   {-3.0f, -1.0f},  {k_inf, 1.0f},     {-k_inf, -1.0f}, {k_nan, 0.0f},
                 {0.1f, 0.1495f}};
    for (const Case& c : cases) EXPECT_FLOAT_EQ(soft_clip(c.x), c.y) << c.x;
}

// Each row: one block after the envelope was set by a clean block of level
// `env` (0: the first block, which compares with its own input level).
TEST(SafetyStage, ActsOnInvalidOutputAndRunawayGain) {
    // An invalid output is replaced by the soft-clipped input. If the input is invalid too it
    // cannot serve as a replacement, which leaves silence; the last two table rows expect that
    // even though their output samples are all valid.
    enum Expect { untouched, soft_clipped_input, silence, scaled };
    struct Case {
        const char* name;
        float in, out;
        float poke_in, poke_out; ///< replaces left sample 3 when not 0
        Expect expect;
    } cases[] = {
        {"same level", 0.5f, 0.5f, 0, 0, untouched},
        {"exactly ten times", 0.5f, 5.0f, 0, 0, untouched},
        {"twenty times", 0.01f, 0.2f, 0, 0, scaled},
        {"NaN in output", 0.5f, 0.5f, 0, k_nan, soft_clipped_input},
        {"Inf in output", 0.5f, 0.5f, 0, k_inf, soft_clipped_input},
        {"output beyond 1000", 0.5f, 0.5f, 0, -1000.5f, soft_clipped_input},
        {"output at 1000 is valid", 100.0f, 100.0f, 0, 1000.0f, untouched},
        {"NaN in input and output", 0.5f, 0.5f, k_nan, k_nan, silence},
        {"Inf in input, runaway output", 0.5f, 0.5f, -k_inf, 0, silence},
        {"input beyond 1000", 0.5f, 0.5f, 1000.5f, 0, silence},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Safety_Stage s;
        Stereo b(64, c.in, c.out);
        // NaN compares unequal to 0, so the NaN rows do replace their sample.
        if (c.poke_in != 0) b.in[0][3] = c.poke_in;
        if (c.poke_out != 0) b.out[0][3] = c.poke_out;
        // process() overwrites the output, so the values it started from must be copied first; two
        // of the expectations are computed from them.
        const std::vector<float> before[2] = {b.out[0], b.out[1]};
        const Safety_Result r = b.run(s);
        for (int ch = 0; ch < 2; ++ch)
            for (std::size_t i = 0; i < 64; ++i) {
                float want = 0;
                switch (c.expect) {
                case untouched: want = before[ch][i]; break;
                case soft_clipped_input: want = soft_clip(b.in[ch][i]); break;
                case silence: want = 0.0f; break;
                // The comparison below is exact, so multiplying, dividing and clipping in another
                // order could differ in the last bit.
                case scaled: want = soft_clip(before[ch][i] * 10.0f / r.ratio); break;
                }
                // NaN is unequal even to itself, so a NaN expectation needs its own check.
                if (std::isnan(want)) ASSERT_TRUE(std::isnan(b.out[ch][i]));
                else ASSERT_EQ(b.out[ch][i], want) << "channel " << ch << " sample " << i;
            }
        EXPECT_EQ(r.acted, c.expect != untouched);
    }
    // Scaled back to ten times the input level: 0.2 * 10 / 20 = 0.1, then soft clipped.
    Safety_Stage s;
    Stereo b(32, 0.01f, 0.2f);
    EXPECT_FLOAT_EQ(b.run(s).ratio, 20.0f);
    EXPECT_FLOAT_EQ(b.out[1][5], 0.1495f);
}

TEST(SafetyStage, EnvelopeDecaysPerBlockAndStartsAtTheFirstLevel) {
    Safety_Stage s;
    Stereo first(480, 0.5f, 0.5f);
    first.run(s);
    // The first block sets the envelope directly to 0.5; a slow rise from 0 would make ordinary
    // first blocks look like runaway gain.
    EXPECT_FLOAT_EQ(s.envelope(), 0.5f);
    Stereo quiet(480, 0.0f, 0.0f);
    quiet.run(s);
    // The envelope falls with a time constant of 96000 samples, 2 s at 48 kHz. A silent block of
    // 480 samples multiplies it by exp(-0.005), taking 0.5 to about 0.4975.
    EXPECT_FLOAT_EQ(s.envelope(), 0.5f * std::exp(-480.0f / 96000.0f));
    quiet.run(s, 0.0); // unknown rate: decays as at 48 kHz
    EXPECT_FLOAT_EQ(s.envelope(), 0.5f * std::exp(-480.0f / 96000.0f) * std::exp(-480.0f / 96000.0f));
    // A block of no samples must pass without action, whatever the envelope holds.
    Stereo empty(0, 0.0f, 0.0f);
    EXPECT_FALSE(empty.run(s).acted);
}

TEST(SafetyStage, OneBadInputBlockLeavesTheGuardWorking) {
    // 1e30 is finite, so a test for NaN and infinity alone would let it into the envelope; the
    // limit on valid levels has to reject it.
    for (float bad : {k_nan, k_inf, 1e30f}) {
        Safety_Stage s;
        Stereo clean(256, 0.1f, 0.1f);
        clean.run(s);
        Stereo broken(256, bad, bad);
        broken.run(s);
        EXPECT_TRUE(std::isfinite(s.envelope())) << bad;
        // The clean block left the envelope at 0.1. A higher value would mean that the bad block
        // had raised it, and a raised envelope would hide runaway gain for a long time.
        EXPECT_LE(s.envelope(), 0.1f) << bad;
        // Runaway gain on the next clean block is still caught.
        Stereo runaway(256, 0.1f, 5.0f);
        const Safety_Result r = runaway.run(s);
        EXPECT_TRUE(r.acted) << bad;
        // Output 5.0 against input 0.1 is a gain of about 50; scaled back to ten times the input
        // it is about 1.0, and the soft clip keeps it from going above 1.
        EXPECT_LE(std::fabs(runaway.out[0][0]), 1.0f) << bad;
    }
}

} // namespace
