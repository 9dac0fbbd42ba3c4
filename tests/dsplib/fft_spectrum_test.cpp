/*
 * Checks how fft_spectrum turns a block of samples into planes: padded input, packed spectrum,
 * interleaved spectrum, magnitude and phase. Analysis, through analyse or the constructor, fills
 * the spectra, and calc_mag_phase must follow before MAG and PHASE are read.
 */
#include "dsplib/fft_spectrum.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

using vdsp::fft_spectrum;

// The transform length is the next power of two, at least 16; bins is half of it plus one, and
// padded_bins rounds that up to a multiple of 4. So 1025 samples give 2048, 1025 and 1028.
TEST(Spectrum, SizesFollowTheBlockLength) {
    struct Case {
        int n, N, B, Bp;
    } cases[] = {{1000, 1024, 513, 516}, {1024, 1024, 513, 516}, {1025, 2048, 1025, 1028}, {5, 16, 9, 12}, {0, 16, 9, 12}};
    for (const auto& c : cases) {
        std::vector<float> x(c.n, 0.25f);
        fft_spectrum s;
        ASSERT_TRUE(s.analyse(c.n, x.data())) << c.n;
        EXPECT_EQ(s.fft_size, c.N) << c.n;
        EXPECT_EQ(s.bins, c.B) << c.n;
        EXPECT_EQ(s.padded_bins, c.Bp) << c.n;
        // The last input sample shows the zero padding: it holds data only when the block fills
        // the transform exactly.
        EXPECT_EQ(s.planes.ptr_i(fft_spectrum::INPUT)[c.N - 1], c.n == c.N ? 0.25f : 0.0f);
    }
    fft_spectrum bad;
    EXPECT_FALSE(bad.analyse(-1, nullptr));
    EXPECT_FALSE(bad.analyse(10, nullptr));
    EXPECT_FALSE(bad.ok());
}

TEST(Spectrum, InterleavedPlaneHoldsTheSameBins) {
    std::vector<float> x(100);
    for (int i = 0; i < 100; ++i) x[i] = std::sin(0.3f * i) + 0.1f * i;
    fft_spectrum s(100, x.data());
    ASSERT_TRUE(s.ok());
    const float* hc = s.planes.ptr_i(fft_spectrum::SPECTRUM_HC);
    const float* il = s.planes.ptr_i(fft_spectrum::SPECTRUM_IL);
    for (int k = 0; k < s.bins; ++k) {
        EXPECT_EQ(il[2 * k], hc[8 * (k / 4) + k % 4]) << k;
        EXPECT_EQ(il[2 * k + 1], hc[8 * (k / 4) + 4 + k % 4]) << k;
    }
    s.calc_mag_phase();
    const float* phase = s.planes.ptr_i(fft_spectrum::PHASE);
    // The first and last bins are real, so their phase can only be 0 or pi, depending on the sign.
    for (int k : {0, s.bins - 1}) EXPECT_TRUE(phase[k] == 0.0f || std::fabs(phase[k] - float(M_PI)) < 1e-6f) << k;
}

TEST(Spectrum, MagnitudeAndPhaseOfKnownBins) {
    fft_spectrum s;
    std::vector<float> zero(16, 0.0f);
    ASSERT_TRUE(s.analyse(16, zero.data()));
    // Overwriting the interleaved plane by hand works because calc_mag_phase reads its bins from
    // there, which allows exact inputs such as 3 + 4i with magnitude 5.
    float* il = s.planes.ptr_i(fft_spectrum::SPECTRUM_IL);
    struct Case {
        float re, im, mag, phase;
    } cases[] = {{0, 0, 0, 0}, {-1, 0, 1, float(M_PI)}, {0, 1, 1, float(M_PI / 2)}, {0, -1, 1, float(-M_PI / 2)},
                 {3, 4, 5, std::atan2(4.0f, 3.0f)}};
    for (int k = 0; k < 5; ++k) {
        il[2 * k] = cases[k].re;
        il[2 * k + 1] = cases[k].im;
    }
    s.calc_mag_phase();
    for (int k = 0; k < 5; ++k) {
        EXPECT_NEAR(s.planes.ptr_i(fft_spectrum::MAG)[k], cases[k].mag, 1e-6) << k;
        EXPECT_NEAR(s.planes.ptr_i(fft_spectrum::PHASE)[k], cases[k].phase, 1e-6) << k;
    }
}

TEST(Spectrum, ImpulseIsFlatWithZeroPhase) {
    std::vector<float> x(300, 0.0f);
    x[0] = 1.0f;
    fft_spectrum s(300, x.data());
    ASSERT_TRUE(s.ok());
    s.calc_mag_phase();
    for (int k = 0; k < s.bins; ++k) {
        EXPECT_NEAR(s.planes.ptr_i(fft_spectrum::MAG)[k], 1.0f, 1e-6) << k;
        EXPECT_NEAR(s.planes.ptr_i(fft_spectrum::PHASE)[k], 0.0f, 1e-6) << k;
    }
}

} // namespace
