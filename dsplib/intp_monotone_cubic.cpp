/*
 * Resamples a curve through piecewise cubics whose slopes are limited so that the curve does not
 * overshoot monotone data. Small or special cases return early: missing input, the step-hold used
 * for decimation, a single point and a straight line through two points. Otherwise slopes are
 * estimated, corrected in two passes and turned into coefficients, and only then are the
 * destination points evaluated. Ascending destinations are served by one forward walk, others by a
 * binary search per point.
 */
#include "dsplib/intp_monotone_cubic.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace vdsp {

namespace {

// An interval width used as a divisor: never closer to 0 than 1e-20.
inline float divisor(float h) {
    // The sign survives and zero counts as positive, so equal neighbours give a huge but finite
    // quotient instead of a division by zero.
    if (std::fabs(h) < 1e-20f) return h >= 0.0f ? 1e-20f : -1e-20f;
    return h;
}

// The negated comparison makes a NaN beside another value count as unsorted, which sends the
// caller to its search branch. Arrays of zero or one element count as ascending.
bool ascending(const float* x, int32_t n) {
    for (int32_t i = 0; i + 1 < n; ++i)
        if (!(x[i + 1] >= x[i])) return false;
    return true;
}

// Last source value strictly below each destination point.
void step_resample(const float* xs, const float* ys, int32_t ns, const float* xd, float* yd, int32_t nd) {
    // In sorted order k never has to move back, so the whole pass costs about ns + nd steps.
    const bool forward = ascending(xd, nd);
    int32_t k = 0;
    for (int32_t i = 0; i < nd; ++i) {
        const float v = xd[i];
        if (ns == 1 || v <= xs[0]) {
            yd[i] = ys[0];
        } else if (v >= xs[ns - 1]) {
            yd[i] = ys[ns - 1];
        } else if (forward) {
            while (k + 1 < ns && xs[k + 1] < v) ++k;
            yd[i] = ys[k];
        } else {
            // lower_bound gives the first source not below v, and the one before it is strictly
            // below. With xs = 0, 1, 2 and v = 1 this is index 0, the same as the forward branch
            // yields.
            const int32_t u = static_cast<int32_t>(std::lower_bound(xs, xs + ns, v) - xs) - 1;
            yd[i] = ys[std::clamp(u, 0, ns - 1)];
        }
    }
}

} // namespace

void intp_monotone_cubic(uint32_t /*mode*/, const float* xs, const float* ys, int32_t ns, const float* xd, float* yd,
                         int32_t nd, uint8_t decimate) {
    if (nd < 1) return;
    if (ns < 1 || xs == nullptr || ys == nullptr || xd == nullptr || yd == nullptr) {
        if (yd != nullptr) std::fill(yd, yd + nd, 0.0f);
        return;
    }
    if (decimate == 1 && nd < ns) return step_resample(xs, ys, ns, xd, yd, nd);
    if (ns == 1) {
        std::fill(yd, yd + nd, ys[0]);
        return;
    }
    if (ns == 2) {
        const float dx = xs[1] - xs[0];
        // Two points at the same abscissa have no usable slope, so the output becomes the constant
        // ys[0].
        const float s = (dx == 0.0f || std::isnan(dx)) ? 0.0f : (ys[1] - ys[0]) / dx;
        for (int32_t i = 0; i < nd; ++i) yd[i] = (xd[i] - xs[0]) * s + ys[0];
        return;
    }

    const int32_t n = ns - 1;
    // One entry per point, though there are only n intervals: c2[n] and c3[n] stay 0, and the
    // evaluation below reads them.
    std::vector<float> m(ns, 0.0f), c2(ns, 0.0f), c3(ns, 0.0f);
    auto h = [&](int32_t k) { return xs[k + 1] - xs[k]; };
    auto hd = [&](int32_t k) { return divisor(h(k)); };

    // 1. Slopes of the parabolas through three neighbouring points.
    for (int32_t i = 1; i < n; ++i) {
        const float h0 = h(i - 1), h1 = h(i), d0 = hd(i - 1), d1 = hd(i);
        const float sum = divisor(d0 + d1);
        // Derivative at the middle point of the parabola. For points (0, 0), (1, 1), (3, 9) the
        // terms are 1.5 - 0 + 0.5 = 2, the slope of x * x at 1.
        m[i] = h0 * ys[i + 1] / (d1 * sum) - h1 * ys[i - 1] / (d0 * sum) + (h1 - h0) * ys[i] / (d0 * d1);
    }
    // 2. End slopes.
    m[0] = (3.0f * (ys[1] - ys[0]) / hd(0) - m[1]) * 0.5f;
    // Solves 2 * m[n] + m[n - 1] = 3 * secant, which means zero curvature at the end point. The
    // inner slopes must be final estimates by now, as both ends use them.
    m[n] = (3.0f * (ys[n] - ys[n - 1]) / hd(n - 1) - m[n - 1]) * 0.5f;
    // 3. A slope against the local direction of the data becomes 0.
    for (int32_t j = 0; j <= n; ++j) {
        const float a = ys[j > 0 ? j - 1 : 0], b = ys[j], c = ys[j < n ? j + 1 : n];
        // At either end the missing neighbour is the point itself. Level data meets both
        // conditions, so its slope becomes 0 whatever its sign.
        if (a <= b && b <= c && m[j] < 0.0f) m[j] = 0.0f;
        if (a >= b && b >= c && m[j] > 0.0f) m[j] = 0.0f;
    }
    // 4. Fritsch-Carlson: flat intervals get flat ends; slopes outside the
    //    circle of radius 3 (relative to the secant) are scaled onto it.
    for (int32_t k = 0; k < n; ++k) {
        const float d = (ys[k + 1] - ys[k]) / hd(k);
        if (d == 0.0f || std::isnan(d)) {
            if (m[k] != 0.0f || m[k + 1] != 0.0f) m[k] = m[k + 1] = 0.0f;
        } else if ((m[k] >= 0.0f && m[k + 1] >= 0.0f && d > 0.0f) || (m[k] <= 0.0f && m[k + 1] <= 0.0f && d < 0.0f)) {
            const float tau = std::sqrt(m[k] * m[k] + m[k + 1] * m[k + 1]) / std::fabs(d);
            if (tau > 3.0f) {
                // With d = 1 and slopes 4 and 3, tau is 5 and both shrink by 0.6 to 2.4 and 1.8.
                // The next interval starts from the reduced m[k + 1], so the intervals must be
                // handled in order.
                m[k] *= 3.0f / tau;
                m[k + 1] *= 3.0f / tau;
            }
        }
    }
    // 5. Cubic coefficients per interval.
    for (int32_t k = 0; k < n; ++k) {
        const float g = 1.0f / hd(k);
        c2[k] = (-2.0f * m[k] - m[k + 1] + 3.0f * (ys[k + 1] - ys[k]) * g) * g;
        // With zero slopes, width 1 and rise 1, c2 is 3 and c3 is about -2, so the cubic reaches 1
        // at t = 1. It must use the limited slopes.
        c3[k] = (-0.6666667f * c2[k] + 0.33333334f * g * (m[k + 1] - m[k])) * g;
    }

    auto seg = [&](int32_t k, float x) {
        const float t = x - xs[k];
        return ((c3[k] * t + c2[k]) * t + m[k]) * t + ys[k];
    };
    auto left = [&](float x) {
        const float t = x - xs[0];
        return (c2[0] * t + m[0]) * t + ys[0];
    };
    // c2[n] is 0, which leaves a straight line with the end slope m[n].
    auto right = [&](float x) {
        const float t = x - xs[n];
        return (c2[n] * t + m[n]) * t + ys[n];
    };

    // 7. Evaluation.
    if (ascending(xd, nd)) {
        int32_t i = 0;
        for (; i < nd && xd[i] < xs[0]; ++i) yd[i] = left(xd[i]);
        int32_t k = 0;
        for (; i < nd && xd[i] <= xs[n]; ++i) {
            while (k < n - 1 && xd[i] > xs[k + 1]) ++k;
            yd[i] = seg(k, xd[i]);
        }
        for (; i < nd; ++i) yd[i] = right(xd[i]);
    } else {
        for (int32_t i = 0; i < nd; ++i) {
            const float x = xd[i];
            if (x < xs[0]) {
                yd[i] = left(x);
            } else if (x > xs[n]) {
                yd[i] = right(x);
            } else {
                // A point equal to xs[n] gives index n; there t is 0 and seg returns ys[n],
                // reading the extra last coefficients.
                const int32_t u = static_cast<int32_t>(std::upper_bound(xs, xs + ns, x) - xs);
                yd[i] = seg(std::max(u, 1) - 1, x);
            }
        }
    }
}

} // namespace vdsp
