#pragma once
// The DSP engine as the core sees it. The engine lives in engine/; the core
// creates it through the product's `create_dsp`, owns it and deletes it after
// every timer has stopped and the audio stream is closed.
//
// Threads: the update side (timer 0, start-up, buffer-size changes) fills
// parameter blocks and prepares buffers; the audio thread, holding the core
// audio mutex, takes pending changes over (`take_over`) at the start of each
// block and then runs `process`. A larger block size is built beside the
// buffers in use (`stage_block_size`, no lock held) and swapped in with the
// core audio mutex held (`commit_block_size`), so a block never waits on an
// allocation.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace QEV::DSP {

/// Planar stereo samples: left, then right channel.
struct DSP_IO {
    float* ch[2] = {nullptr, nullptr};
};

/// The meter taps: "IN0", "IN1", "OUT0", "OUT1", "LIM_GR0", "LIM_GR1". Each
/// pointer names a block of at least the block's sample count; a null pointer
/// is skipped.
struct DSP_TAPS {
    static constexpr int k_count = 6;
    enum : int { k_in0 = 0, k_in1, k_out0, k_out1, k_lim_gr0, k_lim_gr1 };
    float* tap[k_count] = {};
};

/// What one take-over did with a group's pending changes.
enum class Take_Over : int32_t {
    none = 0,     ///< nothing was pending
    prop = 1,     ///< "PROP" only: the spare block was copied over the running one
    conf = 2,     ///< "CONF": copy, switch of the contexts and their take-over functions
    deferred = 3, ///< the update side was writing the spare; taken at a later block
};

class I_DSP_CTX_BASE;

class I_DSP {
public:
    virtual ~I_DSP() = default;

    /// Parameter block of group `g`'s spare context (the update side writes
    /// here), of its running context, and the block's size in bytes; null
    /// and 0 for groups that do not exist.
    virtual void* next_param(int32_t /*g*/) { return nullptr; }
    virtual void* cur_param(int32_t /*g*/) { return nullptr; }
    virtual std::size_t param_size(int32_t /*g*/) { return 0; }
    /// A new zero-filled context of group type `type`, owned by the caller.
    virtual I_DSP_CTX_BASE* new_ctx(int32_t type, int32_t lanes, int32_t bits) = 0;
    virtual void copy_param(const void* src, void* dst, std::size_t bytes) { std::memmove(dst, src, bytes); }
    virtual void init() {}
    virtual void post_init() {}
    virtual void close() {}
    /// The busy flag: set by the audio thread around each block; the core's
    /// DSP-side update procedures run only while it is clear. [audio-thread]
    virtual void set_busy() noexcept { busy_.store(true, std::memory_order_release); }
    virtual void clear_busy() noexcept { busy_.store(false, std::memory_order_release); }
    bool is_busy() const noexcept { return busy_.load(std::memory_order_acquire); }

    /// Number of context groups the audio entry takes changes over for.
    virtual int32_t group_count() const noexcept { return 0; }
    /// Takes over the pending changes of group `g` (see `Take_Over`); never
    /// waits and never allocates. [audio-thread & core audio mutex]
    virtual Take_Over take_over(int32_t /*g*/) noexcept { return Take_Over::none; }
    /// Builds every buffer `process` needs for blocks of up to `max_frames`
    /// samples beside the ones in use (grow-only; may allocate). False when
    /// the storage could not be had; the engine then keeps its previous size.
    /// [main-thread, timer-thread & update side & core audio mutex not held]
    virtual bool stage_block_size(int32_t /*max_frames*/) { return true; }
    /// Swaps the staged buffers in; allocates and frees nothing.
    /// [main-thread, timer-thread & update side & core audio mutex]
    virtual void commit_block_size() noexcept {}
    /// `stage_block_size` then `commit_block_size`, for an engine no block
    /// runs on meanwhile (start-up, tests). [main-thread, timer-thread & update side]
    bool prepare_block_size(int32_t max_frames) {
        const bool ok = stage_block_size(max_frames);
        commit_block_size();
        return ok;
    }

    /// One block from `in` to `out`, `n` samples (0 allowed). `in` is only
    /// read; `out` may not alias `in`. Blocks longer than the prepared size
    /// are processed in chunks. [audio-thread & core audio mutex]
    virtual void process(const DSP_IO& /*in*/, DSP_IO& /*out*/, DSP_TAPS& /*taps*/, int32_t /*n*/,
                         bool /*bypass*/) noexcept {}
    /// Lane count of the running context of the first group (0 when none);
    /// shown in the version text.
    virtual int32_t vector_size() const { return 0; }

protected:
    std::atomic<bool> busy_{false};
};

} // namespace QEV::DSP
