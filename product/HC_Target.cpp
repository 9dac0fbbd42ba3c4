/*
 * Computes a correction curve for each ear on a frequency grid and smooths such curves. Each grid
 * point is handled on its own: loss against the reference, blend of the profiles, stereo
 * processing, then limiting and scaling, with each stage stored in its plane. Smoothing is a
 * separate call that the caller makes on a finished curve, because it needs neighbouring points.
 * Neither function keeps state between calls.
 */
#include "product/HC_Target.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace QEV::CORE::IMPL {
namespace {

/// Mean and half difference limited: the pair (mean + sigma, mean - sigma).
void limited_pair(float a, float b, float mono, float limit, float& l, float& r) {
    // The mean is kept and the larger side stays larger. With a = 2, b = 8, mono = 1 and limit =
    // 1, the mean is 5 and the half difference 3 is cut to 1, giving 4 and 6. A mono of 0 puts
    // both at the mean.
    const float mu = (a + b) * 0.5f;
    const float delta = std::min(0.5f * mono * std::fabs(b - a), limit);
    const float sigma = b < a ? delta : -delta;
    l = mu + sigma;
    r = mu - sigma;
}

} // namespace

void compute_hc_target(const HC_Target_Settings& s, const HC_Profile_Start& start, float* const* planes,
                       int32_t n) {
    // Keeps p inside the two-element arrays, and makes sure h[0] is filled before the blend reads
    // it.
    const int32_t profiles = std::clamp(s.profiles, 1, 2);
    const float* f = planes[xs_grid];
    const float* ref = planes[xs_ref];
    const float* mbe[8];
    for (int a = 0; a < 8; ++a) mbe[a] = planes[xs_mbe + a];
    for (int32_t i = 0; i < n; ++i) {
        float h[2][2] = {};
        for (int32_t p = 0; p < profiles; ++p)
            for (int e = 0; e < 2; ++e) {
                // Profile 1, right ear gives k = 3, so its user curve is read from plane 10.
                const int32_t k = 2 * p + e;
                // At or below the ear's start frequency a fixed level replaces the reference
                // curve.
                const float adj = f[i] > start.usr_fq_min[p][e] ? ref[i] : start.ref_min_usr_mag[p][e];
                planes[xs_ref_adj + k][i] = adj;
                h[p][e] = planes[xs_user + k][i] - adj;
                planes[xs_loss + k][i] = h[p][e];
            }
        float x[2];
        for (int e = 0; e < 2; ++e) {
            if (profiles == 2) {
                // The second profile's share varies over the grid: a set weight of 1 with ht_blend
                // 0.5 gives the plain average of both losses.
                const float w = mbe[mbe_htb][i] * s.ht_blend;
                x[e] = w * h[1][e] + (1.0f - w) * h[0][e];
            } else {
                x[e] = h[0][e];
            }
            x[e] *= mbe[mbe_ref][i];
            planes[xs_blend + e][i] = x[e];
        }
        float st[2];
        switch (s.stereo_mode) {
        case stereo_lr_c:
            limited_pair(x[0], x[1], s.lr_mono * mbe[mbe_lr_p][i], s.stereo_limit, st[0], st[1]);
            break;
        case stereo_lr_s:
            limited_pair(x[0] * mbe[mbe_lr_l][i], x[1] * mbe[mbe_lr_r][i], s.lr_mono, s.stereo_limit, st[0], st[1]);
            break;
        default: {
            // The smaller value is the base and each output adds its own share of the difference:
            // 10 and 20 with weights 0.5 and 1 give 15 and 20.
            const float lo = std::min(x[0], x[1]);
            const float d = std::max(x[0], x[1]) - lo;
            st[0] = lo + d * mbe[mbe_ms_m][i];
            st[1] = lo + d * mbe[mbe_ms_s][i];
            break;
        }
        }
        for (int e = 0; e < 2; ++e) {
            planes[xs_stereo + e][i] = st[e];
            const float c = std::min(st[e], s.max_corr_db);
            planes[xs_limited + e][i] = c;
            // Negative values are scaled by corr_down alone. Positive ones also take the grid
            // weight and are capped again, since the factors may raise them: 20 with weight 1 and
            // corr_up 0.3 gives 6.
            planes[xs_corrected + e][i] =
                c <= 0.0f ? c * s.corr_down : std::min(c * mbe[mbe_cr][i] * s.corr_up, s.max_corr_db);
        }
    }
}

void smooth_curve(const float* in, float* out, int32_t n, float amount, float sample_rate) {
    if (n < 1) return;
    // Written as a negation so that a NaN amount also ends in the plain copy.
    if (!(amount > 0.0f)) {
        std::copy(in, in + n, out);
        return;
    }
    const float c = amount * (0.06f * amount + 0.02f);
    const float q = 3.0f * amount + 2.0f;
    const float fb = 5000.0f - 4000.0f * amount;
    // Running sums in double: every window mean costs two reads, and the
    // result equals the direct sum up to rounding.
    std::vector<double> sum(static_cast<std::size_t>(n) + 1, 0.0);
    // sum[j] is the total of the first j points, so sum[b + 1] - sum[a] covers points a to b
    // inclusive.
    for (int32_t j = 0; j < n; ++j) sum[static_cast<std::size_t>(j) + 1] = sum[static_cast<std::size_t>(j)] + in[j];
    const float half_rate = sample_rate * 0.5f;
    for (int32_t j = 0; j < n; ++j) {
        const float phi = half_rate * static_cast<float>(j) / static_cast<float>(n);
        // The extra widening falls from 1 + q at 0 Hz to 1 at fb, where both branches meet. With
        // amount 1, 48000 Hz and n = 1000, point 100 lies at 2400 Hz, above fb = 1000, so its
        // width is 8 and the window runs from 91 to 109.
        const float width = phi >= fb ? static_cast<float>(j) * c
                                      : (1.0f + q * (1.0f - phi / fb)) * static_cast<float>(j) * c;
        // Converting a non-finite float to an integer is undefined, so such a width takes the
        // whole curve.
        const int64_t h = std::isfinite(width) ? std::clamp<int64_t>(static_cast<int64_t>(width), 0, n) : n;
        // The window is cut at the ends and the divisor counts only the points left: point 0 with
        // h = 0 is the mean of points 0 and 1.
        const int64_t a = std::max<int64_t>(j - h - 1, 0);
        const int64_t b = std::min<int64_t>(j + h + 1, n - 1);
        out[j] = static_cast<float>((sum[static_cast<std::size_t>(b) + 1] - sum[static_cast<std::size_t>(a)]) /
                                    static_cast<double>(b - a + 1));
    }
}

} // namespace QEV::CORE::IMPL
