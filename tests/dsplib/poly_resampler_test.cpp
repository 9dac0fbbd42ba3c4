/*
 * Checks poly_resampler, which converts between sample rates with a table of filter phases.
 * Parameters are set as plain fields, then check_params validates them, build_kernel fills the
 * table and process converts samples; make performs the first steps in that order. Later tests
 * cover gain, strides, timing, error texts and non-finite samples.
 */
#include "dsplib/poly_resampler.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using vdsp::poly_resampler;

// taps_per_phase is requested as 64 but reads 65 once both calls are done, so code that walks the
// kernel must use the field and not the requested number.
poly_resampler make(double fs, double fd) {
    poly_resampler r;
    r.src_rate = fs;
    r.dst_rate = fd;
    r.phases = 128;
    r.taps_per_phase = 64;
    r.window = poly_resampler::KAISER;
    r.kaiser_beta = 10.0;
    r.cutoff_scale = 0.95;
    r.check_params();
    r.build_kernel();
    return r;
}

// step is the rate ratio scaled by 2^32: 44100 / 48000 * 2^32 rounds to 3946001203. The cutoff is
// 0.95 * 0.5, lowered by the ratio when the rate drops: 0.475 * 0.91875 = 0.43640625. The length
// rounds up, so 1000 samples become 1088.4 and then 1089.
TEST(Resampler, RatesGiveStepCutoffAndLength) {
    struct Case {
        double fs, fd;
        uint64_t step;
        double fc;
        size_t out;
    } cases[] = {{44100, 48000, 3946001203ull, 0.475, 1089}, {48000, 44100, 4674794336ull, 0.43640625, 919}};
    for (const auto& c : cases) {
        poly_resampler r = make(c.fs, c.fd);
        EXPECT_EQ(r.step(), c.step);
        EXPECT_DOUBLE_EQ(r.cutoff, c.fc);
        EXPECT_EQ(r.taps_per_phase, 65);
        std::vector<float> in(1000, 0.5f), out;
        r.process(in, out, 1, 1);
        EXPECT_EQ(out.size(), c.out);
    }
}

TEST(Resampler, EveryPhaseHasUnitDcGain) {
    for (int w : {0, 1, 2, 7}) {
        poly_resampler r = make(48000, 44100);
        r.window = w;
        r.build_kernel();
        for (int p = 0; p < r.phases; ++p) {
            double sum = 0;
            // Phase p occupies taps_per_phase consecutive values starting at p * taps_per_phase. A
            // sum of 1 in each row lets a constant pass unchanged whatever the fractional
            // position.
            for (int j = 0; j < r.taps_per_phase; ++j) sum += r.kernel[p * r.taps_per_phase + j];
            ASSERT_NEAR(sum, 1.0, 1e-5) << "window " << w << " phase " << p;
        }
    }
}

TEST(Resampler, ShortInputsAndStrides) {
    poly_resampler r = make(44100, 48000);
    // The old contents must vanish even when there is nothing to produce.
    std::vector<float> out{1, 2, 3};
    r.process(std::vector<float>{0.5f}, out, 2, 1);
    EXPECT_TRUE(out.empty()) << "fewer samples than the stride";
    // Shorter than the kernel: the repeated edge samples keep a constant constant.
    r.process(std::vector<float>(10, 0.75f), out, 1, 1);
    ASSERT_EQ(out.size(), 11u);
    for (float v : out) EXPECT_NEAR(v, 0.75f, 1e-6);
    // Input stride 2 reads every second sample; output stride 2 leaves zeros between.
    std::vector<float> in(200);
    for (int i = 0; i < 200; ++i) in[i] = i % 2 ? 99.0f : 0.25f;
    r.process(in, out, 2, 2);
    // Stride 2 leaves 100 input samples, which become 108.8, rounded up to 109, and each takes two
    // output slots.
    ASSERT_EQ(out.size(), 2u * 109u);
    for (size_t i = 0; i < out.size(); ++i) EXPECT_NEAR(out[i], i % 2 ? 0.0f : 0.25f, 1e-6) << i;
}

TEST(Resampler, ToneComesOutAtTheNewRate) {
    // 1 kHz at 44.1 kHz -> 48 kHz: each output sample sits at k * 44100/48000
    // input samples, with no delay.
    poly_resampler r = make(44100, 48000);
    std::vector<float> in(4410), out;
    for (size_t i = 0; i < in.size(); ++i) in[i] = static_cast<float>(std::sin(2 * M_PI * 1000.0 * i / 44100.0));
    r.process(in, out, 1, 1);
    double err = 0;
    // 200 outputs are skipped at each end, where the 65-tap kernel reaches past the input and sees
    // repeated edge samples instead of the sine.
    for (size_t k = 200; k + 200 < out.size(); ++k)
        err = std::max(err, std::fabs(out[k] - std::sin(2 * M_PI * 1000.0 * k / 48000.0)));
    EXPECT_LT(err, 2e-3);
}

TEST(Resampler, ErrorsAreReportedWithTheirTexts) {
    struct Case {
        double fs, fd;
        int phases, taps;
        const char* text;
    } cases[] = {
        {0, 48000, 128, 64, "Sample rates must be positive"},
        {44100, std::numeric_limits<double>::quiet_NaN(), 128, 64, "Sample rates must be positive"},
        {44100, 48000, 0, 64, "phases must be > 0"},
        {44100, 48000, 128, -1, "tapsPerPhase must be > 0"},
        {1, 48000, 128, 64, "Sample rate ratio out of range"},
        {44100, 48000, 1 << 20, 65, "Kernel too large"},
    };
    for (const auto& c : cases) {
        poly_resampler r;
        r.src_rate = c.fs;
        r.dst_rate = c.fd;
        r.phases = c.phases;
        r.taps_per_phase = c.taps;
        try {
            r.check_params();
            ADD_FAILURE() << "no exception for " << c.text;
        } catch (const std::invalid_argument& e) {
            EXPECT_EQ(std::string(e.what()), c.text);
        }
    }
    poly_resampler r = make(44100, 48000);
    std::vector<float> out;
    EXPECT_THROW(r.process({1, 2, 3}, out, 0, 1), std::invalid_argument);
    // process has to look at the rates again, since the fields stay open to change after
    // check_params has passed.
    r.src_rate = 0; // changed after the checks
    EXPECT_THROW(r.process({1, 2, 3}, out, 1, 1), std::invalid_argument);
    poly_resampler empty;
    EXPECT_THROW(empty.build_kernel(), std::runtime_error);
}

TEST(Resampler, NonFiniteOutputBecomesZero) {
    poly_resampler r = make(48000, 48000);
    std::vector<float> in(300, 0.1f), out;
    in[150] = std::numeric_limits<float>::infinity();
    r.process(in, out, 1, 1);
    EXPECT_EQ(out[150], 0.0f);
    // Output 10 lies 140 samples before the infinity, far outside the reach of 65 taps, so it must
    // be unaffected.
    EXPECT_NEAR(out[10], 0.1f, 1e-6);
}

} // namespace
