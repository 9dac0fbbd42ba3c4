/*
 * Turns a value range, or the extremes of a set of curves, into evenly spaced axis ticks. The step
 * is a mantissa times a power of ten, picked to give the most intervals within the limit, and the
 * ticks are whole multiples of it. Labels and zero flags are derived from the finished list, in
 * tick order. An empty list means that no usable axis exists.
 */
#include "render/Axis_Ticks.h"

#include "foundation/Format.h"

#include <algorithm>
#include <cmath>

namespace QEV::UI {

void choose_axis_ticks(double lo, double hi, double min_span, int32_t max_intervals, int32_t extra_below,
                       int32_t extend, std::span<const double> mantissas, std::vector<float>& ticks) {
    ticks.clear();
    if (max_intervals <= 0 || mantissas.empty()) return;
    if (!std::isfinite(lo) || !std::isfinite(hi) || !std::isfinite(min_span)) {
        print_line(0, "axis ticks: range is not finite [%g, %g]", lo, hi);
        return;
    }
    // Half of `min_span` goes on each side whatever the span was: with 10, the range 0 to 4
    // becomes -5 to 9.
    const double margin = min_span > 0.0 && std::fabs(hi - lo) < min_span ? min_span / 2.0 : 0.0;
    lo -= margin;
    hi += margin;
    const double diff = hi - lo;
    if (!(lo < hi) || !std::isfinite(diff)) {
        if (lo < hi) print_line(0, "axis ticks: range too wide [%g, %g]", lo, hi);
        return;
    }
    const double d = static_cast<double>(max_intervals);
    // For 0 to 60 and at most 5 intervals, 60 / 5 = 12 gives base 10. Step 10 needs 6 intervals
    // and is refused, 25 fits twice and 50 once, so 25 wins.
    const double base = std::pow(10.0, std::floor(std::log10(diff / d)));
    double step = mantissas.back() * base;
    int64_t best = 0;
    for (const double p : mantissas) {
        const double r = p * base;
        const auto v = static_cast<int64_t>(std::floor(diff / r));
        if (v > 0 && v <= max_intervals && v > best) {
            step = r;
            best = v;
        }
    }
    if (!(step > 0.0) || !std::isfinite(step)) return;
    // Ticks are integer multiples of the step: index m stands for m x step.
    const double first_idx = std::ceil(lo / step) - static_cast<double>(extra_below);
    // Rounding accepts a quotient just under a whole number; the next line steps back if that tick
    // would pass `hi`.
    double last_idx = std::round(hi / step);
    if (last_idx * step > hi) last_idx = std::floor(hi / step);
    for (double k = first_idx; k <= last_idx; k += 1.0) {
        ticks.push_back(static_cast<float>(k * step));
        // Ticks added below count towards this limit, so the top can be cut off: 0 to 60, limit 6,
        // one extra below stops at 50, and the extension then adds 60.
        if (static_cast<int64_t>(ticks.size()) > max_intervals) break;
    }
    if (extend > 0 && !ticks.empty()) {
        double last = (first_idx + static_cast<double>(ticks.size() - 1)) * step;
        for (int32_t n = 0; n < 2 && hi > last; ++n) {
            last += step;
            last = std::round(last / step) * step;
            ticks.push_back(static_cast<float>(last));
        }
    }
}

void format_axis_ticks(const std::vector<float>& ticks, Str_List& labels) {
    for (const float t : ticks) labels.push_back(format_number("%g", static_cast<double>(t)));
}

std::vector<int32_t> zero_tick_flags(const std::vector<float>& ticks) {
    std::vector<int32_t> z;
    z.reserve(ticks.size());
    for (const float t : ticks) z.push_back(t == 0.0f ? 1 : 0);
    return z;
}

std::vector<float> magnitude_axis_ticks(std::span<const std::span<const float>> curves, double init_min,
                                        double init_max, double min_span, int32_t max_intervals) {
    double lo = init_min, hi = init_max;
    for (const std::span<const float>& c : curves)
        for (const float v : c) {
            // A NaN or infinite point would otherwise spoil the range for the whole axis.
            if (!std::isfinite(v)) continue;
            lo = std::min(lo, static_cast<double>(v));
            hi = std::max(hi, static_cast<double>(v));
        }
    std::vector<float> ticks;
    choose_axis_ticks(lo, hi, min_span, max_intervals, 1, 1, k_axis_mantissas, ticks);
    return ticks;
}

} // namespace QEV::UI
