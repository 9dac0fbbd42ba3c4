#pragma once
// Tick values and labels of a magnitude (dB) axis: a regular step chosen
// from a list of mantissas so that the range needs at most a given number
// of intervals.

#include "foundation/Str.h"

#include <cstdint>
#include <span>
#include <string_view>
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

class UI_View_DataBase;

/// Scales the y axis `axis` of `view` to the curves: extremes from the initial
/// minimum and maximum over every point, ticks (one extra below, extension
/// on), "%g" labels and zero flags (as the grid colour values), then the grid
/// is rebuilt. False (axis untouched) when no ticks result. Non-finite points
/// are skipped. [main-thread, timer-thread]
bool update_magnitude_axis(UI_View_DataBase& view, std::string_view axis, std::span<const std::span<const float>> curves,
                           double init_min, double init_max, double min_span, int32_t max_intervals);

/// The mantissas every display uses.
inline constexpr double k_axis_mantissas[] = {1.0, 2.5, 5.0, 10.0};

} // namespace QEV::UI
