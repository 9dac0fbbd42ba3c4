/*
 * Guards the output one stereo block at a time. A first pass measures level and validity of input
 * and output, the input level then updates the envelope, and a second pass rewrites the output
 * only if it is invalid or too loud for that envelope. The envelope is the only state kept between
 * calls.
 */
#include "core/Safety_Stage.h"

#include <algorithm>
#include <cmath>

namespace QEV::CORE {

// NaN fails both range tests and is caught by the self-comparison. The curve reaches +-1 with zero
// slope, so it joins the flat parts smoothly; 0.5 gives 0.6875.
float soft_clip(float x) noexcept {
    if (x > 1.0f) return 1.0f;
    if (x < -1.0f) return -1.0f;
    if (!(x == x)) return 0.0f;
    return x * (1.5f - 0.5f * x * x);
}

Safety_Result Safety_Stage::process(const float* const in[2], float* const out[2], int32_t n,
                                    double sample_rate) noexcept {
    Safety_Result r;
    if (n < 1) return r;
    bool in_valid = true, out_valid = true;
    float out_max = 0.0f;
    double in_sum = 0.0, out_sum = 0.0;
    for (int c = 0; c < 2; ++c) {
        const float* x = in[c];
        const float* y = out[c];
        for (int32_t i = 0; i < n; ++i) {
            const float a = std::fabs(x[i]);
            const float b = std::fabs(y[i]);
            // NaN fails both comparisons, so it counts as invalid.
            in_valid = in_valid && a <= k_max_abs;
            out_valid = out_valid && b <= k_max_abs;
            // A NaN sample leaves the peak as it was, since std::max keeps its first argument when
            // the comparison fails.
            out_max = std::max(out_max, b);
            in_sum += static_cast<double>(x[i]) * x[i];
            out_sum += static_cast<double>(y[i]) * y[i];
        }
    }
    const double count = 2.0 * n;
    r.in_rms = static_cast<float>(std::sqrt(in_sum / count));
    r.out_rms = static_cast<float>(std::sqrt(out_sum / count));
    r.out_max_abs = out_max;
    r.input_valid = in_valid;

    const float rate = static_cast<float>(sample_rate);
    // 480 samples at 48000 Hz give exp(-0.005), about 0.995.
    const float decay = rate > 0.0f ? std::exp(-static_cast<float>(n) / (2.0f * rate))
                                    : std::exp(-static_cast<float>(n) / 96000.0f);
    // Only a valid input level feeds the envelope: a non-finite or absurd
    // level would hold it up (for ever, when infinite) and blind the guard.
    envelope_ *= decay;
    // Rises at once with a louder input and falls only through the decay.
    if (in_valid) envelope_ = std::max(envelope_, r.in_rms);

    // The floor keeps the division defined after silence or a reset.
    r.ratio = r.out_rms / std::max(envelope_, k_envelope_floor);
    r.invalid = !out_valid || !std::isfinite(r.out_rms);
    const bool runaway = std::isfinite(r.ratio) && r.ratio > k_max_ratio;
    if (!r.invalid && !runaway) return r;
    r.acted = true;
    for (int c = 0; c < 2; ++c) {
        const float* x = in[c];
        float* y = out[c];
        if (!in_valid) {
            std::fill(y, y + n, 0.0f);
        } else if (r.invalid) {
            for (int32_t i = 0; i < n; ++i) y[i] = soft_clip(x[i]);
        } else {
            // A ratio of 40 scales the samples by 0.25 before clipping; r.ratio keeps the measured
            // value.
            for (int32_t i = 0; i < n; ++i) y[i] = soft_clip(y[i] * k_max_ratio / r.ratio);
        }
    }
    return r;
}

} // namespace QEV::CORE
