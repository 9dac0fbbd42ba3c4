#pragma once
// `Conv_Proc_Ctx`: what the two convolution processing contexts ("HC_PROC",
// "CNV_PROC") share: their update procedure and the block entry.
//
// Their one update function, "SYNC", is a "CONF" flag with no callback:
// raising it is what makes the hand-over switch the contexts, and
// everything the new context needs was built on the update side by
// `prepare_take_over`, so nothing is left to run at the take-over.

#include "engine/I_DSP_CTX_BASE.h"

#include <cstdint>

namespace QEV::DSP::IMPL {

template <class Block>
class Conv_Proc_Ctx : public Param_Ctx<Block> {
public:
    enum : int32_t { k_fn_sync = 0 };

    /// Names the procedure "dsp(hc_proc)" and registers "SYNC" ("CONF").
    /// [main-thread & start-up]
    void init_upd_proc() override {
        this->upd.name = "dsp(hc_proc)";
        this->add_update_fn(k_fn_sync, "SYNC", I_DSP_CTX_BASE::k_type_conf);
    }
    /// One block: what cannot be processed passes through
    /// (`pass_through_unprocessable`), the rest goes to `convolve_block`.
    /// [audio-thread]
    void process(const DSP_IO& in, DSP_IO& out, DSP_TAPS& /*taps*/, int32_t n) noexcept final {
        if (I_DSP_CTX_BASE::pass_through_unprocessable(in, out, n)) return;
        convolve_block(in, out, n);
    }

protected:
    /// n >= 1 samples, every channel present. [audio-thread]
    virtual void convolve_block(const DSP_IO& in, DSP_IO& out, int32_t n) noexcept = 0;
};

} // namespace QEV::DSP::IMPL
