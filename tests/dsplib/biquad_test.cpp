/*
 * Checks filter sections both by their coefficients and by the gain they produce. The local
 * design() packs its arguments into a biquad_spec and lets biquad::design compute b0 to b2, a1 and
 * a2, with the leading denominator coefficient taken as 1. response() then gives the gain of the
 * result at one frequency. In the specs, kind 9 is a resonator, 10 a first-order and 11 a
 * second-order section, while type selects the shape. The last test runs the same design through a
 * chain of sections.
 */
#include "dsplib/biquad.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <limits>

namespace {

using vdsp::biquad;
using vdsp::biquad_spec;

// Evaluates the transfer function on the unit circle, where one sample of delay is a turn by -2 pi
// f / fs. At f = 0 the delay term is 1, so the result is the sum of the b's over 1 + a1 + a2.
double response(const biquad& q, double f, double fs) {
    const std::complex<double> z1 = std::polar(1.0, -2.0 * M_PI * f / fs);
    return std::abs((q.b0 + q.b1 * z1 + q.b2 * z1 * z1) / (1.0 + q.a1 * z1 + q.a2 * z1 * z1));
}

biquad design(int kind, int type, double f, double gain, double q, int form = 0, bool norm = false, double fs = 48000,
              double scale = 1.0) {
    biquad_spec s;
    s.kind = kind;
    s.type = type;
    s.freq = f;
    s.gain = gain;
    s.q = q;
    s.form = form;
    s.normalise = norm ? 1 : 0;
    s.scale = scale;
    biquad b;
    b.design(s, fs);
    return b;
}

TEST(Biquad, LimiterLowPassHasUnityDcAndNoOvershoot) {
    for (double f : {50.0, 1000.0, 11000.0}) {
        // A q of 0.5 is critical damping: the two poles coincide on the real axis, so a step rises
        // to its end value without passing it. Any higher q would overshoot.
        const biquad q = design(11, 1, f, 1.0, 0.5);
        // Equal sums of numerator and denominator mean a gain of 1 at 0 Hz.
        EXPECT_NEAR(q.b0 + q.b1 + q.b2, 1.0 + q.a1 + q.a2, 1e-12) << f;
        double x1 = 0, x2 = 0, y1 = 0, y2 = 0, peak = 0;
        for (int n = 0; n < 20000; ++n) {
            // Runs a unit step through the difference equation. The input is already 1 at the
            // first sample, so b0 stands alone while the older values are still 0, and each older
            // value must be shifted before the newer one is overwritten.
            const double y = q.b0 + q.b1 * x1 + q.b2 * x2 - q.a1 * y1 - q.a2 * y2;
            x2 = x1;
            x1 = 1.0;
            y2 = y1;
            y1 = y;
            peak = std::max(peak, y);
        }
        EXPECT_LE(peak, 1.0 + 1e-9) << f;
        // 50 Hz settles slowest, with a time constant of about 153 samples; 20000 samples are
        // ample even for that.
        EXPECT_NEAR(y1, 1.0, 1e-6) << f;
    }
}

TEST(Biquad, NormaliseScalesOnlyResonantHighAndLowPasses) {
    for (int type : {0, 1}) {
        // Up to q = 1/sqrt(2) the response has no peak above 1, so the flag has nothing to scale
        // down.
        for (double q : {0.5, 0.707106781186547}) {
            const biquad a = design(11, type, 1000, 1, q, 0, false), b = design(11, type, 1000, 1, q, 0, true);
            EXPECT_EQ(a.b0, b.b0) << type << " " << q;
        }
        const biquad a = design(11, type, 1000, 1, 1.0, 0, false), b = design(11, type, 1000, 1, 1.0, 0, true);
        // The peak gain is q / sqrt(1 - 1 / (4 q^2)). For q = 1 that is 2 / sqrt(3), about 1.155,
        // and the numerator is multiplied by the inverse, about 0.866. The poles stay as they are.
        EXPECT_NEAR(b.b0 / a.b0, std::sqrt(3.0) / 2.0, 1e-12) << type;
        EXPECT_EQ(a.a1, b.a1);
        const biquad f1 = design(11, type, 1000, 1, 1.0, 1, true);
        EXPECT_NEAR(f1.b0, a.b0, 1e-12) << "the bilinear form ignores the flag";
    }
}

TEST(Biquad, CookbookAndBilinearFormsAgree) {
    for (int type : {0, 1})
        for (double q : {0.5, 0.9, 3.0}) {
            // Both forms take the leading denominator coefficient as 1, so equal filters must have
            // equal coefficients and no responses need comparing.
            const biquad a = design(11, type, 2500, 1, q, 0), b = design(11, type, 2500, 1, q, 1);
            for (double v : {a.b0 - b.b0, a.b1 - b.b1, a.b2 - b.b2, a.a1 - b.a1, a.a2 - b.a2})
                EXPECT_NEAR(v, 0.0, 1e-12) << type << " " << q;
        }
}

TEST(Biquad, ScaleMultipliesOnlyTheNumerator) {
    const int kinds[][2] = {{9, 0}, {10, 0}, {10, 1}, {10, 6}, {11, 1}, {11, 2}, {11, 5}, {11, 7}, {4, 0}};
    for (const auto& k : kinds) {
        const biquad a = design(k[0], k[1], 700, 2.0, 0.8), b = design(k[0], k[1], 700, 2.0, 0.8, 0, false, 48000, 0.5);
        // Halving a double is exact, so equality can be required wherever in the calculation the
        // scale is applied.
        EXPECT_EQ(b.b0, a.b0 * 0.5) << k[0] << "/" << k[1];
        EXPECT_EQ(b.b1, a.b1 * 0.5);
        EXPECT_EQ(b.b2, a.b2 * 0.5);
        EXPECT_EQ(b.a1, a.a1);
        EXPECT_EQ(b.a2, a.a2);
    }
}

TEST(Biquad, SectionsHaveTheirShapes) {
    const double fs = 48000;
    struct Case {
        int kind, type;
        double f, gain, q;
        double at, want;
    } cases[] = {
        {10, 0, 1000, 1, 1, 20000, 1.0},        // first-order high-pass passes the top
        {10, 0, 1000, 1, 1, 1000, M_SQRT1_2},   // -3 dB at the corner
        {10, 1, 1000, 1, 1, 1000, M_SQRT1_2},
        {10, 6, 1000, 1, 1, 3000, 1.0},         // all-pass
        {10, 3, 1000, 1, 1, 3000, 1.0},         // no such first-order type: pass-through
        {11, 5, 1000, 1, 2, 1000, 0.0},         // notch
        {11, 4, 1000, 1, 2, 1000, 1.0},         // band-pass, 0 dB peak
        {11, 6, 1000, 1, 2, 5000, 1.0},
        {11, 7, 1000, 4.0, 1, 1000, 4.0},       // peaking boost
        {11, 7, 1000, 0.25, 1, 1000, 0.25},     // peaking cut: the gain asked for
        {11, 2, 200, 4.0, 1, 10, 4.0},          // low shelf
        {11, 3, 8000, 0.5, 1, 23000, 0.5},      // high shelf
    };
    for (const auto& c : cases) {
        const biquad q = design(c.kind, c.type, c.f, c.gain, c.q, 0, false, fs);
        // The allowance grows with the gain, from 0.02 for the notch to 0.1 for a gain of 4,
        // because some points lie only near the level the curve approaches, such as 10 Hz for the
        // 200 Hz shelf.
        EXPECT_NEAR(response(q, c.at, fs), c.want, 0.02 * (1 + c.want)) << c.kind << "/" << c.type << " f=" << c.f;
    }
    const biquad res = design(9, 0, 1000, 1, 5);
    // The gain is compared one octave below and one above, so the absolute height of the peak is
    // left open.
    EXPECT_GT(response(res, 1000, fs), 2 * response(res, 500, fs)) << "the resonator peaks at its frequency";
    EXPECT_GT(response(res, 1000, fs), 2 * response(res, 2000, fs));
    // For first-order sections type 10 gives the same high-pass as type 0.
    const biquad a = design(10, 10, 500, 1, 1), b = design(10, 0, 500, 1, 1);
    EXPECT_EQ(a.b0, b.b0);
    EXPECT_EQ(a.a1, b.a1);
}

TEST(Biquad, UndesignableSectionsPassThrough) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // Covers a sample rate of zero or below, NaN as frequency or rate, and unknown forms, types
    // and kinds. NaN compares false with everything, so a check such as fs <= 0 alone would not
    // stop it.
    struct Case {
        int kind, type, form;
        double f, fs;
    } cases[] = {{11, 1, 0, 1000, 0.0}, {11, 1, 0, 1000, -48000}, {11, 1, 0, nan, 48000}, {11, 1, 0, 1000, nan},
                 {11, 1, 2, 1000, 48000}, {11, 8, 0, 1000, 48000}, {11, -1, 0, 1000, 48000}, {3, 0, 0, 1000, 48000},
                 {9, 0, 0, 1000, 0.0}};
    for (const auto& c : cases) {
        const biquad q = design(c.kind, c.type, c.f, 1.0, 0.7, c.form, false, c.fs, 0.5);
        // Passing through still applies the scale, hence b0 = 0.5 with the other coefficients 0,
        // and the section keeps the kind that was asked for.
        EXPECT_EQ(q.b0, 0.5) << c.kind << "/" << c.type << " fs=" << c.fs;
        EXPECT_EQ(q.b1, 0.0);
        EXPECT_EQ(q.a1, 0.0);
        EXPECT_EQ(q.a2, 0.0);
        EXPECT_EQ(q.kind, c.kind);
    }
}

TEST(Biquad, ChainDesignsEverySection) {
    vdsp::biquad_chain chain;
    // resize() fills the specs with defaults, so changes to them come after it and before
    // design(), which computes the coefficients from them.
    chain.resize(3);
    EXPECT_EQ(chain.count, 3);
    EXPECT_EQ(chain.specs[2].q, 0.707);
    EXPECT_EQ(chain.specs[2].kind, 11);
    EXPECT_EQ(chain.specs[2].normalise, 0);
    chain.specs[1].freq = 500;
    chain.specs[1].type = 1;
    chain.specs[1].passes = 2;
    chain.design(44100);
    // The number of passes is not part of the filter formula; design() has to copy it from the
    // spec.
    EXPECT_EQ(chain.coefs[1].passes, 2);
    EXPECT_NEAR(response(chain.coefs[1], 0.0, 44100), 1.0, 1e-9);
    // 22000 Hz is just below half the sample rate, far above the 1 Hz corner, so an untouched
    // section lets it through almost unchanged.
    EXPECT_NEAR(response(chain.coefs[0], 22000, 44100), 1.0, 1e-2) << "default: high-pass at 1 Hz";
}

} // namespace
