/*
 * Sizes the work and tap blocks together: a change in either size reallocates every block zeroed,
 * without carrying samples over.
 */
#include "core/Audio_Work.h"

#include <algorithm>
#include <new>

namespace QEV::CORE {

bool Audio_Work::prepare(int32_t frames, int32_t tap_count) {
    // With capacity 512, a request for 256 keeps 512 and one for 100000 gives 65536.
    const int32_t cap = std::clamp(std::max(frames, capacity_), 0, k_max_capacity);
    const std::size_t taps = static_cast<std::size_t>(std::max({tap_count, 0, this->tap_count()}));
    if (cap == capacity_ && taps == taps_.size()) return true;
    const std::size_t len = static_cast<std::size_t>(cap);
    try {
        // Build the new tables completely before replacing the old ones.
        std::unique_ptr<float[]> work[k_work_count];
        for (auto& w : work) w.reset(new float[len]());
        std::vector<std::unique_ptr<float[]>> tap_blocks(taps);
        for (auto& t : tap_blocks) t.reset(new float[len]());
        // Only moves that cannot throw remain, so the tables and capacity change together or not
        // at all.
        for (int32_t i = 0; i < k_work_count; ++i) work_[i] = std::move(work[i]);
        taps_ = std::move(tap_blocks);
        capacity_ = cap;
    } catch (const std::bad_alloc&) {
        return false;
    }
    return true;
}

} // namespace QEV::CORE
