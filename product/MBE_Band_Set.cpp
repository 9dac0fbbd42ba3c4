#include "product/MBE_Band_Set.h"

#include <algorithm>
#include <cmath>

namespace QEV::CORE::IMPL {
namespace {

constexpr float k_min_width = 1e-6f;

/// Shape factor: 1 for a shape of 0 or less, falling to 0 at 1 and above.
float shape_factor(float q) { return q < 0.0f ? 1.0f : 1.0f - std::min(q, 1.0f); }

/// Smootherstep 6y^5 - 15y^4 + 10y^3.
float smootherstep(float y) { return ((6.0f * y - 15.0f) * y + 10.0f) * y * y * y; }

/// The step applied twice, its input and its inner result kept in 0..1.
float double_step(float u) {
    const float inner = std::clamp(smootherstep(std::clamp(u, 0.0f, 1.0f)), 0.0f, 1.0f);
    return smootherstep(inner);
}

} // namespace

void MBE_Band_Set::resize(int32_t b) {
    count = std::max(b, 0);
    const auto n = static_cast<std::size_t>(count);
    edge.resize(n, 0.0f);
    value.resize(n, 0.0f);
    q_lo.resize(n, 0.0f);
    q_hi.resize(n, 0.0f);
}

std::vector<MBE_Transition> MBE_Band_Set::transitions(float f_first, float f_last) const {
    const float l0 = f_first > 0.0f ? std::log10(f_first) : 0.0f;
    const float ln = f_last > 0.0f ? std::log10(f_last) : 0.0f;
    auto L = [l0](float f) { return f > 0.0f ? std::log10(f) : l0; };
    std::vector<MBE_Transition> tr;
    if (count < 2) return tr;
    tr.resize(static_cast<std::size_t>(count - 1));
    for (int32_t k = 0; k + 1 < count; ++k) {
        MBE_Transition& t = tr[static_cast<std::size_t>(k)];
        const auto uk = static_cast<std::size_t>(k);
        t.x = L(edge[uk]);
        const float prev = k == 0 ? l0 : L(edge[uk - 1]);
        const float next = k == count - 2 ? ln : L(edge[uk + 1]);
        const float d_lo = std::max(t.x - prev, k_min_width);
        const float d_hi = std::max(next - t.x, k_min_width);
        const float s_lo = shape_factor(q_hi[uk]);     // upper shape of the band below the edge
        const float s_hi = shape_factor(q_lo[uk + 1]); // lower shape of the band above it
        t.w_lo = std::max((s_lo * s_lo * 0.24f + 0.01f) * d_lo, k_min_width);
        t.w_hi = std::max((s_hi * s_hi * 0.24f + 0.01f) * d_hi, k_min_width);
        t.x_lo = t.x - t.w_lo;
        t.x_hi = t.x + t.w_hi;
        t.f_lo = static_cast<float>(std::pow(10.0, static_cast<double>(t.x_lo)));
        t.f_hi = static_cast<float>(std::pow(10.0, static_cast<double>(t.x_hi)));
        t.inv_2w_lo = 1.0f / (2.0f * t.w_lo);
        t.inv_2w_hi = 1.0f / (2.0f * t.w_hi);
        t.r = t.w_lo / (t.w_lo + t.w_hi);
    }
    return tr;
}

void MBE_Band_Set::eval(const float* grid, float* curve, int32_t n) const {
    if (count < 1 || n < 1 || !grid || !curve) return;
    const std::vector<MBE_Transition> tr = transitions(grid[0], grid[n - 1]);
    const float l0 = grid[0] > 0.0f ? std::log10(grid[0]) : 0.0f;
    const auto last = static_cast<std::size_t>(count - 1);
    // Two bands at one finite level blend into that level (value + 0 · s)
    // without a logarithm per point; a negative zero is left to the sum
    // (which gives +0), as are values that are not finite.
    auto same_level = [this](std::size_t k) {
        const float v = value[k];
        return v == value[k + 1] && std::isfinite(v) && (v != 0.0f || !std::signbit(v));
    };
    std::size_t k = 0;
    for (int32_t i = 0; i < n; ++i) {
        const float f = grid[i];
        while (k < tr.size() && f >= tr[k].f_hi) ++k;
        if (k >= tr.size()) {
            curve[i] = value[last];
            continue;
        }
        const MBE_Transition& t = tr[k];
        if (f <= t.f_lo || same_level(k)) {
            curve[i] = value[k];
            continue;
        }
        const float x = f > 0.0f ? std::log10(f) : l0;
        float s = 0.0f;
        if (x <= t.x_lo) s = 0.0f;
        else if (x >= t.x_hi) s = 1.0f;
        else if (x < t.x) s = 2.0f * t.r * double_step((x - t.x_lo) * t.inv_2w_lo);
        else s = 1.0f - 2.0f * (1.0f - t.r) * double_step((t.x_hi - x) * t.inv_2w_hi);
        curve[i] = value[k] + (value[k + 1] - value[k]) * s;
    }
}

} // namespace QEV::CORE::IMPL
