#pragma once
// Tick values and labels of a magnitude (dB) axis: a regular step chosen
// from a list of mantissas so that the range needs at most a given number
// of intervals.

#include "foundation/Str.h"

#include <cstdint>
#include <span>
#include <vector>

namespace QEV::UI {

/// Fills `ticks` (cleared first) in ascending order. Tick k is
/// (m + k) x step for an integer m, so a tick at zero is exactly 0 and no
/// error accumulates. Non-finite bounds, or lo >= hi after widening to
/// `min_span`, give no ticks (with a console line for non-finite bounds).
void choose_axis_ticks(double lo, double hi, double min_span, int32_t max_intervals, int32_t extra_below,
                       int32_t extend, std::span<const double> mantissas, std::vector<float>& ticks);
/// Appends one "%g" label per tick.
void format_axis_ticks(const std::vector<float>& ticks, Str_List& labels);
/// 1 for each tick that is exactly 0, else 0.
std::vector<int32_t> zero_tick_flags(const std::vector<float>& ticks);

/// The ticks of a magnitude axis scaled to curves: extremes from the initial
/// minimum and maximum over every point (non-finite points skipped), then
/// `choose_axis_ticks` with one extra tick below, extension on and the
/// display mantissas. Empty when no ticks result.
std::vector<float> magnitude_axis_ticks(std::span<const std::span<const float>> curves, double init_min,
                                        double init_max, double min_span, int32_t max_intervals);

/// The mantissas every display uses.
inline constexpr double k_axis_mantissas[] = {1.0, 2.5, 5.0, 10.0};

} // namespace QEV::UI
