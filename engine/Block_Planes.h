#pragma once
// `Block_Planes`: a context's working planes for blocks of up to a prepared
// number of samples, grown without the audio thread waiting on an
// allocation.
//
// Growth runs in two steps: `stage` builds larger planes beside the ones in
// use (update side, may allocate, no lock), `commit` swaps them in (update
// side with the core audio mutex held, no allocation). The planes given up
// by a commit are freed by the next `stage` or by the destructor, both off
// the audio thread. A failed `stage` keeps the planes in use.
//
// Ownership: owns both sets of planes. Non-copyable.

#include "dsplib/v_mbuf.h"

#include <cstdint>
#include <memory>

namespace QEV::DSP {

class Block_Planes {
public:
    using buf_type = vbuf::v_mbuf<vtt::f32x4>;

    /// Planes of shape [d0] or [d0][d1], none allocated yet.
    Block_Planes(int32_t d0, int32_t d1, const char* name);
    ~Block_Planes();
    Block_Planes(const Block_Planes&) = delete;
    Block_Planes& operator=(const Block_Planes&) = delete;

    /// Builds zeroed planes of `frames` samples for the next `commit` when
    /// that is more than the capacity in use (else nothing is staged). False
    /// when the storage could not be had. [main-thread, timer-thread & update side]
    [[nodiscard]] bool stage(int32_t frames);
    /// Swaps staged planes in; nothing when none are staged.
    /// [main-thread, timer-thread & update side & core audio mutex]
    void commit() noexcept;
    /// `stage` then `commit`, for an owner no block runs on meanwhile.
    /// [main-thread, timer-thread & update side]
    [[nodiscard]] bool prepare(int32_t frames);

    /// The planes in use (an empty buffer of the declared shape before any
    /// commit). [any-thread & owner only]
    buf_type& planes() noexcept { return *active_; }
    int32_t capacity() const noexcept { return capacity_; }

private:
    std::unique_ptr<buf_type> active_;
    std::unique_ptr<buf_type> staged_;
    int32_t capacity_ = 0;
    int32_t staged_capacity_ = 0;
    int32_t d0_ = 0;
    int32_t d1_ = 0;
    const char* name_ = "";
};

} // namespace QEV::DSP
