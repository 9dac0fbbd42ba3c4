#pragma once
// The DSP engine as the core sees it. The engine lives in engine/; the core
// creates it through the product's `create_dsp`, owns it and deletes it after
// every timer has stopped and the audio stream is closed.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace QEV::DSP {

/// Planar stereo samples: left, then right channel.
struct DSP_IO {
    float* ch[2] = {nullptr, nullptr};
};

/// The meter taps: "IN0", "IN1", "OUT0", "OUT1", "LIM_GR0", "LIM_GR1".
struct DSP_TAPS {
    static constexpr int k_count = 6;
    float* tap[k_count] = {};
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
    virtual void copy_param(const void* src, void* dst, std::size_t bytes) { std::memcpy(dst, src, bytes); }
    virtual void init() {}
    virtual void post_init() {}
    virtual void close() {}
    /// The busy flag: set by the audio thread around each block; the core's
    /// DSP-side update procedures run only while it is clear. [audio-thread]
    virtual void set_busy() { busy_.store(true, std::memory_order_release); }
    virtual void clear_busy() { busy_.store(false, std::memory_order_release); }
    bool is_busy() const noexcept { return busy_.load(std::memory_order_acquire); }
    /// One block from `in` to `out`; `n` may be 0. [audio-thread]
    virtual void process(const DSP_IO& /*in*/, DSP_IO& /*out*/, DSP_TAPS& /*taps*/, int32_t /*n*/, bool /*bypass*/) {}
    /// Lane count of the running context of the first group (0 when none);
    /// shown in the version text.
    virtual int32_t vector_size() const { return 0; }

protected:
    std::atomic<bool> busy_{false};
};

} // namespace QEV::DSP
