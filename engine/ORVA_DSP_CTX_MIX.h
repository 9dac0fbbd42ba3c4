#pragma once
// The gain stage's context ("MIX", the only context of its group): holds
// `MIX_PARAM` and the two intermediate stereo planes through which the engine
// passes a block between its stages: stage A (after the hearing correction
// and the input gain) and stage B (after the convolution slots).
//
// The planes are sized off the audio thread for the largest block
// (`prepare_block_size`) and never reallocated while blocks run.

#include "dsplib/v_mbuf.h"
#include "engine/DSP_Params.h"
#include "engine/I_DSP_CTX_BASE.h"

namespace QEV::DSP::IMPL {

class ORVA_DSP_CTX_MIX final : public I_DSP_CTX_BASE {
public:
    /// Planes of `get_buf` kind 0: (stage, channel), stage 0 = A, 1 = B.
    enum : int32_t { k_stage_a = 0, k_stage_b = 1 };

    ORVA_DSP_CTX_MIX();

    /// Grows the four planes to `max_frames` samples (zeroed).
    /// [update side & core audio mutex]
    bool prepare_block_size(int32_t max_frames) override;
    /// Records the block length; the planes already hold the prepared size.
    void resize(int32_t n) noexcept override;
    /// Kind 0: plane (stage, channel); null for any other kind or index and
    /// before the first `prepare_block_size`.
    float* get_buf(int32_t kind, int32_t i, int32_t j) noexcept override;
    void* get_param() noexcept override { return &param; }

    int32_t capacity() const noexcept { return capacity_; }
    int32_t block_len() const noexcept { return block_len_; }

    MIX_PARAM param{};

private:
    vbuf::v_mbuf<vtt::f32x4> planes_{2, 2};
    int32_t capacity_ = 0;
    int32_t block_len_ = 0;
};

} // namespace QEV::DSP::IMPL
