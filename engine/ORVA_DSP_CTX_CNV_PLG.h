#pragma once
// The convolution designer ("CNV_PLG", one context). It runs on the update
// side only: the product core fills `CNV_PLG_PARAM`, copies a slot's impulse
// response into the source buffer and calls "LEN" (sizes the slot's buffers)
// and "DATA" (transforms and publishes) directly (`UPD_PROC::call_fn`). Each
// slot publishes through bit 0 of its own flip word.
//
// The transforms and buffers are not built in yet: "LEN" and "DATA" leave
// the slot as it is and `get_buf` gives null.

#include "engine/DSP_Params.h"
#include "engine/I_DSP_CTX_BASE.h"

#include <atomic>

namespace QEV::DSP::IMPL {

class ORVA_DSP_CTX_CNV_PLG final : public I_DSP_CTX_BASE {
public:
    enum : int32_t { k_fn_len = 0, k_fn_data = 1 };
    /// `get_buf` kinds: slot spectrum (UI), source response, published response.
    enum : int32_t { k_buf_ui = 0, k_buf_ir_s = 1, k_buf_ir_t = 2 };

    /// Names the procedure "dsp(cn)" and registers "LEN" and "DATA" with one
    /// entry per slot (called directly); every slot starts with LEN 0,
    /// NCH 2, ON 0, MIX 0 and flip word 0.
    void init_upd_proc() override;
    /// Kind 0..2: element `channel` of that buffer of `slot`; otherwise null.
    float* get_buf(int32_t kind, int32_t slot, int32_t channel) noexcept override;
    void* get_param() noexcept override { return &param; }

    /// Sizes the slot's buffers for its LEN. [update side]
    void update_conv_len(int32_t slot);
    /// Transforms the slot's response, publishes it and computes its
    /// spectrum. [update side]
    void update_conv_data(int32_t slot);

    /// Bit 0 names the slot's published response copy.
    int32_t flip(int32_t slot) const noexcept;

    CNV_PLG_PARAM param{};

private:
    std::atomic<int32_t> flip_[k_cnv_slots] = {};
};

} // namespace QEV::DSP::IMPL
