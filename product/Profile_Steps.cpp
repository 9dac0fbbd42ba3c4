/*
 * Stateless steps that thin out a profile's points and measure their ranges, handing results back
 * as return values or through out parameters. Frequencies are matched by exact float equality,
 * with no tolerance, so a listed frequency finds a point only when both hold the same value. No
 * step changes its input.
 */
#include "product/Profile_Steps.h"

#include <algorithm>
#include <cmath>

namespace QEV::CORE::IMPL {

// Compares each point only with the last one kept, so equal frequencies must be adjacent: 500,
// 500, 1000 gives two points, but 500, 1000, 500 keeps all three.
std::vector<FM_ITEM> first_point_per_frequency(const std::vector<FM_ITEM>& in) {
    std::vector<FM_ITEM> out;
    out.reserve(in.size());
    for (const FM_ITEM& p : in)
        if (out.empty() || out.back().fq != p.fq) out.push_back(p);
    return out;
}

void remove_outliers(const std::vector<FM_ITEM>& in, float threshold, std::vector<FM_ITEM>& out) {
    // Runs before the input is read, so `in` and `out` must be different vectors.
    out.clear();
    const std::size_t n = in.size();
    for (std::size_t i = 0; i < n; ++i) {
        const float m = in[i].mag;
        const float prev = i > 0 ? in[i - 1].mag : m;
        const float next = i + 1 < n ? in[i + 1].mag : m;
        // Levels 10, 40, 20 give |(10 + 20) * -0.5 + 40| = 25 for the middle point and 15 for the
        // first, so a threshold of 20 drops only the middle one. A lone point gives 0.
        const float d = std::fabs((prev + next) * -0.5f + m);
        if (d < threshold) out.push_back(in[i]);
    }
}

int32_t count_covered(const std::vector<float>& fq, const std::vector<FM_ITEM>& points) {
    int32_t c = 0;
    for (float f : fq)
        if (std::any_of(points.begin(), points.end(), [f](const FM_ITEM& p) { return p.fq == f; })) ++c;
    return c;
}

void select_points(const std::vector<float>& fq, const std::vector<FM_ITEM>& points, Ear_Selection& out) {
    // Drops an earlier result and restores the starting values that min and max narrow below.
    out = Ear_Selection{};
    for (float f : fq) {
        const auto it = std::find_if(points.begin(), points.end(), [f](const FM_ITEM& p) { return p.fq == f; });
        if (it == points.end()) continue;
        out.fq.push_back(f);
        out.mag.push_back(it->mag);
        out.fq_min = std::min(out.fq_min, f);
        out.fq_max = std::max(out.fq_max, f);
        out.mag_min = std::min(out.mag_min, it->mag);
        out.mag_max = std::max(out.mag_max, it->mag);
    }
}

bool find_ref_start(const std::vector<float>& ref_fq, const std::vector<float>& ref_mag, float usr_fq_min,
                    Ref_Start& out) {
    out.adj_min = 1000.0f;
    out.adj_max = -100.0f;
    bool found = false;
    const std::size_t n = std::min(ref_fq.size(), ref_mag.size());
    for (std::size_t k = 0; k < n; ++k) {
        // The negated form also skips a NaN frequency.
        if (!(ref_fq[k] >= usr_fq_min)) continue;
        const float m = ref_mag[k];
        if (!found) {
            found = true;
            out.index = static_cast<uint32_t>(k);
            out.mag = m;
            out.adj_min = m;
            out.adj_max = m;
        } else {
            out.adj_min = std::min(out.adj_min, m);
            out.adj_max = std::max(out.adj_max, m);
        }
    }
    return found;
}

std::vector<float> distinct_frequencies(const std::vector<FM_ITEM>& points) {
    std::vector<float> fq;
    fq.reserve(points.size());
    for (const FM_ITEM& p : points) fq.push_back(p.fq);
    std::sort(fq.begin(), fq.end());
    // unique removes only adjacent duplicates, hence the sort before it.
    fq.erase(std::unique(fq.begin(), fq.end()), fq.end());
    return fq;
}

} // namespace QEV::CORE::IMPL
