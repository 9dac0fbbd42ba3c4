/*
 * Turns filter descriptions into normalised coefficients. `biquad::design` picks the formula by
 * kind, hands kind 11 to `design_rbj`, replaces a failed or non-finite result with a pass-through,
 * and only then applies the scale. `biquad_chain` keeps specs and coefficients in parallel vectors
 * and designs them pairwise, so `resize` has to come before `design`.
 */
#include "dsplib/biquad.h"

#include <cmath>

namespace vdsp {

namespace {

constexpr double k_pi = 3.14159265358979323846;

void pass_through(biquad& q) noexcept {
    q.b0 = 1.0;
    q.b1 = q.b2 = q.a1 = q.a2 = 0.0;
}

bool finite(const biquad& q) noexcept {
    return std::isfinite(q.b0) && std::isfinite(q.b1) && std::isfinite(q.b2) && std::isfinite(q.a1) &&
           std::isfinite(q.a2);
}

} // namespace

// Builds unnormalised terms (rb*, ra*) and divides by ra0 at the end. The members are written only
// on success, and values are not checked for being finite here; `design` does that.
bool biquad::design_rbj(const biquad_spec& s, double fs) noexcept {
    const double w0 = 2.0 * k_pi * s.freq / fs;
    const double cw = std::cos(w0), sw = std::sin(w0);
    const double alpha = sw / (2.0 * s.q);
    const double A = std::sqrt(s.gain);
    const double K = std::tan(k_pi * s.freq / fs);
    double rb0, rb1, rb2, ra0, ra1, ra2, g = 1.0;
    switch (s.type) {
        case 0:
        case 1: {
            const bool hp = s.type == 0;
            if (s.form == 0) {
                const double c = hp ? (1.0 + cw) : (1.0 - cw);
                rb0 = c / 2.0;
                // The sign puts the double zero at 0 Hz for the high-pass (c/2 - c + c/2 = 0) and
                // at half the sample rate for the low-pass.
                rb1 = hp ? -c : c;
                rb2 = c / 2.0;
                ra0 = 1.0 + alpha;
                ra1 = -2.0 * cw;
                ra2 = 1.0 - alpha;
                // Above Q = 1/sqrt(2) the response has a resonance peak, and g is the reciprocal
                // of the analogue prototype's peak gain: Q = 1 peaks at 1.155, so g = 0.866. At
                // lower Q there is no peak to level.
                if (s.normalise && s.q > 0.707106781186547)
                    g = 0.5 * std::sqrt((4.0 * s.q * s.q - 1.0) / (s.q * s.q * s.q * s.q));
            } else if (s.form == 1) {
                // Using 1/K for the low-pass lets both types share the ra0 and ra2 formulas. This
                // form leaves g at 1 whatever `normalise` says.
                const double k = hp ? K : 1.0 / K;
                rb0 = 1.0;
                rb1 = hp ? -2.0 : 2.0;
                rb2 = 1.0;
                ra0 = 1.0 + k / s.q + k * k;
                ra1 = hp ? 2.0 * k * k - 2.0 : 2.0 - 2.0 * k * k;
                ra2 = 1.0 - k / s.q + k * k;
            } else {
                return false;
            }
            break;
        }
        case 2:
        case 3: {
            const double S = s.q;
            // With S = 1 the root is sqrt(2A). A steep slope with a strong gain can make the
            // radicand negative: for gain 16 (A = 4) this happens above S of about 1.89. The
            // resulting NaN reaches the coefficients and `design` falls back to a pass-through.
            const double beta = sw * std::sqrt(A * ((A + 1.0 / A) * (1.0 / S - 1.0) + 2.0));
            if (s.type == 2) {
                rb0 = A * ((A + 1) - (A - 1) * cw + beta);
                rb1 = 2 * A * ((A - 1) - (A + 1) * cw);
                rb2 = A * ((A + 1) - (A - 1) * cw - beta);
                ra0 = (A + 1) + (A - 1) * cw + beta;
                ra1 = -2 * ((A - 1) + (A + 1) * cw);
                ra2 = (A + 1) + (A - 1) * cw - beta;
            } else {
                rb0 = A * ((A + 1) + (A - 1) * cw + beta);
                rb1 = -2 * A * ((A - 1) + (A + 1) * cw);
                rb2 = A * ((A + 1) + (A - 1) * cw - beta);
                ra0 = (A + 1) - (A - 1) * cw + beta;
                ra1 = 2 * ((A - 1) - (A + 1) * cw);
                ra2 = (A + 1) - (A - 1) * cw - beta;
            }
            // S > 1 also keeps 2S - 1 positive. With gain 1, F is 0 and g is 1, so a flat shelf is
            // not changed.
            if (s.normalise && S > 1.0) {
                const double F = std::sqrt(1.0 / (2.0 * S - 1.0)) * (s.gain - 1.0) * S;
                g = std::sqrt((F + 1.0 + s.gain) / ((1.0 + s.gain - F) * s.gain));
            }
            break;
        }
        case 4:
            rb0 = alpha;
            rb1 = 0.0;
            rb2 = -alpha;
            ra0 = 1.0 + alpha;
            ra1 = -2.0 * cw;
            ra2 = 1.0 - alpha;
            break;
        case 5:
            rb0 = 1.0;
            rb1 = -2.0 * cw;
            rb2 = 1.0;
            ra0 = 1.0 + alpha;
            ra1 = -2.0 * cw;
            ra2 = 1.0 - alpha;
            break;
        case 6:
            // The numerator is the denominator in reverse order, which makes the magnitude 1 at
            // every frequency.
            rb0 = 1.0 - alpha;
            rb1 = -2.0 * cw;
            rb2 = 1.0 + alpha;
            ra0 = 1.0 + alpha;
            ra1 = -2.0 * cw;
            ra2 = 1.0 - alpha;
            break;
        case 7:
            // One formula for boost and cut: the centre gain is `gain` either way.
            rb0 = 1.0 + alpha * A;
            rb1 = -2.0 * cw;
            rb2 = 1.0 - alpha * A;
            ra0 = 1.0 + alpha / A;
            ra1 = -2.0 * cw;
            ra2 = 1.0 - alpha / A;
            break;
        default:
            return false;
    }
    // g goes into the numerator only, so it changes the level but not the poles.
    b0 = rb0 / ra0 * g;
    b1 = rb1 / ra0 * g;
    b2 = rb2 / ra0 * g;
    a1 = ra1 / ra0;
    a2 = ra2 / ra0;
    return true;
}

void biquad::design(const biquad_spec& s, double fs) noexcept {
    bool designed = false;
    if (fs > 0.0 && std::isfinite(fs)) {
        const double w0 = 2.0 * k_pi * s.freq / fs;
        const double alpha = std::sin(w0) / (2.0 * s.q);
        const double K = std::tan(k_pi * s.freq / fs);
        switch (s.kind) {
            case 9:
                b0 = 1.0 / (1.0 + alpha);
                b1 = b2 = 0.0;
                a1 = -2.0 * std::cos(w0) / (1.0 + alpha);
                a2 = (1.0 - alpha) / (1.0 + alpha);
                designed = true;
                break;
            // Set before the type is looked at, because an unknown type gets its pass-through
            // explicitly below.
            case 10:
                designed = true;
                b2 = a2 = 0.0;
                if (s.type == 0 || s.type == 10) {
                    // At a quarter of the sample rate K is 1, giving b0 = 0.5, b1 = -0.5 and a1 =
                    // 0.
                    b0 = 1.0 / (K + 1.0);
                    b1 = -b0;
                    a1 = (K - 1.0) / (K + 1.0);
                } else if (s.type == 1) {
                    b0 = b1 = K / (K + 1.0);
                    a1 = (K - 1.0) / (K + 1.0);
                } else if (s.type == 6) {
                    b0 = a1 = (1.0 - K) / (1.0 + K);
                    b1 = 1.0;
                } else {
                    pass_through(*this);
                }
                break;
            case 11: designed = design_rbj(s, fs); break;
            default: break;
        }
    }
    // Has to precede the scaling so that a fallback section still carries its scale: 0.5 yields b0
    // = 0.5 with the other coefficients at 0.
    if (!designed || !finite(*this)) pass_through(*this);
    b0 *= s.scale;
    b1 *= s.scale;
    b2 *= s.scale;
    kind = s.kind;
    passes = s.passes;
}

void biquad_chain::resize(int32_t n) {
    if (n < 0) n = 0;
    // `design` indexes both vectors up to `count`, so the three sizes must change together.
    count = n;
    specs.resize(static_cast<std::size_t>(n));
    coefs.resize(static_cast<std::size_t>(n));
}

void biquad_chain::design(double fs) noexcept {
    for (int32_t i = 0; i < count; ++i) coefs[i].design(specs[i], fs);
}

} // namespace vdsp
