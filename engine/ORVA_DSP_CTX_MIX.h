#pragma once
// The gain stage's context ("MIX", the only context of its group): holds
// `MIX_PARAM` and the two intermediate stereo planes through which the engine
// passes a block between its stages: stage A (after the hearing correction
// and the input gain) and stage B (after the convolution slots).
//
// The planes are built off the audio thread for the largest block and
// swapped in under the core audio mutex (`Block_Planes`); blocks never
// reallocate them.

#include "engine/Block_Planes.h"
#include "engine/DSP_Params.h"
#include "engine/I_DSP_CTX_BASE.h"

namespace QEV::DSP::IMPL {

class ORVA_DSP_CTX_MIX final : public Param_Ctx<MIX_PARAM> {
public:
    /// Planes of `get_buf` kind 0: (stage, channel), stage 0 = A, 1 = B.
    enum : int32_t { k_stage_a = 0, k_stage_b = 1 };

    ORVA_DSP_CTX_MIX();

    /// Builds four zeroed planes of `max_frames` samples. [main-thread, timer-thread & update side]
    bool stage_block_size(int32_t max_frames) override { return planes_.stage(max_frames); }
    /// [main-thread, timer-thread & update side & core audio mutex]
    void commit_block_size() noexcept override { planes_.commit(); }
    /// Records the block length, clamped to the planes' capacity. [audio-thread]
    void set_block_len(int32_t n) noexcept override;
    /// Kind 0: plane (stage, channel); null for any other kind or index and
    /// before the first `prepare_block_size`.
    float* get_buf(int32_t kind, int32_t i, int32_t j) noexcept override;

    int32_t capacity() const noexcept { return planes_.capacity(); }
    int32_t block_len() const noexcept { return block_len_; }


private:
    Block_Planes planes_{2, 2, "orva::hc::MB_MIX"};
    int32_t block_len_ = 0;
};

} // namespace QEV::DSP::IMPL
