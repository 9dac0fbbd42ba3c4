#pragma once
// One multiband-edit curve: 1 to 5 bands on a logarithmic frequency axis,
// each with a value in 0..1, blended into its neighbours by S-shaped
// transitions whose half-widths the shapes of the two bands set (shape 0 or
// less: a quarter of the log distance to the neighbouring edge; shape 1 or
// more: a hundredth). Built for one evaluation on the update side.

#include <cstdint>
#include <vector>

namespace QEV::CORE::IMPL {

/// One transition between band k and band k + 1 (log10 units unless noted).
struct MBE_Transition {
    float x = 0.0f;       ///< log10 of the edge frequency
    float x_lo = 0.0f;    ///< x - w_lo
    float x_hi = 0.0f;    ///< x + w_hi
    float f_lo = 0.0f;    ///< 10^x_lo, Hz
    float f_hi = 0.0f;    ///< 10^x_hi, Hz
    float w_lo = 0.0f;
    float w_hi = 0.0f;
    float inv_2w_lo = 0.0f;
    float inv_2w_hi = 0.0f;
    float r = 0.0f;       ///< blend reached at the edge: w_lo / (w_lo + w_hi)
};

struct MBE_Band_Set {
    int32_t count = 0;
    std::vector<float> edge;  ///< upper edge of each band, Hz (the last one 20000)
    std::vector<float> value; ///< band value 0..1
    std::vector<float> q_lo;  ///< shape of the band's lower transition
    std::vector<float> q_hi;  ///< shape of its upper transition

    /// Sets the band count (negative counts as 0) and sizes the four
    /// sequences; new elements are 0.
    void resize(int32_t b);
    /// The transitions for a grid from `f_first` to `f_last` Hz.
    std::vector<MBE_Transition> transitions(float f_first, float f_last) const;
    /// Evaluates the set at `n` ascending grid frequencies into `curve`;
    /// nothing for fewer than one band or one point.
    void eval(const float* grid, float* curve, int32_t n) const;
    /// Same bands, edges and shapes (so `eval` gives the same curve).
    bool operator==(const MBE_Band_Set&) const = default;
};

} // namespace QEV::CORE::IMPL
