#pragma once
// `vdsp::intp_monotone_cubic`: resamples a curve given at ascending abscissae
// onto other abscissae with monotone piecewise cubic Hermite interpolation
// (three-point initial slopes, Fritsch-Carlson limit on a circle of radius 3),
// a quadratic extension left of the data and a linear one right of it. With
// `decimate` 1 and fewer destination than source points it holds the last
// source value below each destination point instead.
//
// Allocates three scratch arrays of n_src floats per call: update and UI
// threads, never the audio thread. No state; any thread.

#include <cstdint>

namespace vdsp {

/// mode: accepted and not consulted. x_src ascending (equal neighbours act as
/// a width of 1e-20); x_dst in any order (ascending is the fast case); y_dst
/// has room for n_dst values. n_dst < 1 writes nothing; n_src < 1 or a
/// missing array gives n_dst zeros (when y_dst is there). Non-finite input
/// values give non-finite results at the points they reach, never a fault.
void intp_monotone_cubic(uint32_t mode, const float* x_src, const float* y_src, int32_t n_src, const float* x_dst,
                         float* y_dst, int32_t n_dst, uint8_t decimate);

} // namespace vdsp
