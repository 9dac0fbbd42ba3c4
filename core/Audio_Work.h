#pragma once
// The audio entry's work and tap tables: four work blocks (input left, input
// right, output left, output right) and one block per meter tap, all of one
// capacity in samples.
//
// Storage is sized off the audio thread (`prepare`, with the core audio mutex
// held) and only grows; the audio thread reads the pointers and processes a
// longer host block in chunks of the capacity, so it never allocates.

#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

namespace QEV::CORE {

class Audio_Work {
public:
    /// Largest capacity ever prepared; longer blocks are processed in chunks.
    static constexpr int32_t k_max_capacity = 1 << 16;
    enum : int32_t { k_in_left = 0, k_in_right = 1, k_out_left = 2, k_out_right = 3, k_work_count = 4 };

    Audio_Work() = default;
    Audio_Work(const Audio_Work&) = delete;
    Audio_Work& operator=(const Audio_Work&) = delete;

    /// Grows the capacity to at least `frames` samples (clamped to
    /// k_max_capacity) and the tap table to at least `tap_count` blocks; new
    /// storage is zeroed. False when the storage could not be had: the old
    /// tables stay. Allocates: the core grows a separate instance and swaps
    /// it in. [main-thread, timer-thread & update side]
    bool prepare(int32_t frames, int32_t tap_count);
    /// Exchanges the tables; allocates nothing.
    /// [main-thread, timer-thread & update side & core audio mutex]
    void swap(Audio_Work& other) noexcept {
        for (int32_t i = 0; i < k_work_count; ++i) work_[i].swap(other.work_[i]);
        taps_.swap(other.taps_);
        std::swap(capacity_, other.capacity_);
    }

    int32_t capacity() const noexcept { return capacity_; }
    int32_t tap_count() const noexcept { return static_cast<int32_t>(taps_.size()); }
    /// Work block `i` (k_in_left ... k_out_right); null before the first prepare.
    float* work(int32_t i) const noexcept { return i >= 0 && i < k_work_count ? work_[i].get() : nullptr; }
    /// Tap block `j`; null outside the table.
    float* tap(int32_t j) const noexcept {
        return j >= 0 && j < tap_count() ? taps_[static_cast<std::size_t>(j)].get() : nullptr;
    }

private:
    std::unique_ptr<float[]> work_[k_work_count];
    std::vector<std::unique_ptr<float[]>> taps_;
    int32_t capacity_ = 0;
};

} // namespace QEV::CORE
