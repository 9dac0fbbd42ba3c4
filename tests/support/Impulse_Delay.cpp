/*
 * Feeds one impulse and then silence through a processor, tracking the largest left output sample
 * across blocks.
 */
#include "support/Impulse_Delay.h"

#include <cmath>
#include <vector>

namespace testsupport {

int32_t measure_impulse_delay(const Stereo_Process& process, int32_t block, int32_t span) {
    const auto n = static_cast<std::size_t>(block);
    std::vector<float> in_l(n), in_r(n), out_l(n), out_r(n);
    float* in[2] = {in_l.data(), in_r.data()};
    float* out[2] = {out_l.data(), out_r.data()};
    int32_t best_at = -1;
    float best = 0.0f;
    // The block size must be above 0 for the loop to end. Block 64 and span 100 run two blocks,
    // 128 samples.
    for (int32_t done = 0; done < span; done += block) {
        std::fill(in_l.begin(), in_l.end(), 0.0f);
        std::fill(in_r.begin(), in_r.end(), 0.0f);
        if (done == 0) in_l[0] = in_r[0] = 0.5f;
        process(in, out, block);
        for (int32_t i = 0; i < block; ++i) {
            const float m = std::fabs(out_l[static_cast<std::size_t>(i)]);
            // The strict comparison keeps the earliest of equal peaks.
            if (m > best) {
                best = m;
                best_at = done + i;
            }
        }
    }
    return best > 1e-6f ? best_at : -1;
}

} // namespace testsupport
