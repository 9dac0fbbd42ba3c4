#pragma once
// The hearing-correction filter designer ("HC_PLG", one context). It runs on
// the update side only: the product core fills `HC_PLG_PARAM` and calls the
// update functions "XS", "LEN" and "DATA" directly (`UPD_PROC::call_fn`); the
// designed FIR pair is published through a double buffer selected by bit 0
// of the flip word, which the hearing-correction convolution reads with
// `get_buf` (0, channel).
//
// The filter design is not built in yet: the update functions leave the
// block as it is and nothing is published (`get_buf` gives null).

#include "engine/DSP_Params.h"
#include "engine/I_DSP_CTX_BASE.h"

#include <atomic>

namespace QEV::DSP::IMPL {

class ORVA_DSP_CTX_HC_PLG final : public I_DSP_CTX_BASE {
public:
    enum : int32_t { k_fn_xs = 0, k_fn_len = 1, k_fn_data = 2 };

    /// Names the procedure "dsp(hc)" and registers "XS", "LEN", "DATA" (one
    /// flag each, called directly); FIR length and flip word start at 0.
    void init_upd_proc() override;
    /// Flag 0: plane `channel` of the published filter pair; otherwise null.
    /// [any-thread]
    float* get_buf(int32_t flag, int32_t channel, int32_t j) noexcept override;
    void* get_param() noexcept override { return &param; }

    /// Sizes the target planes for the grid. [update side]
    void setup_xs();
    /// Sizes the FFT and the filter buffers for the FIR length. [update side]
    void update_fir_len();
    /// Designs the filter pair and publishes it. [update side]
    void update_fir_data();

    /// Bit 0 names the published output buffer.
    int32_t flip() const noexcept { return flip_.load(std::memory_order_acquire); }

    HC_PLG_PARAM param{};

private:
    std::atomic<int32_t> flip_{0};
};

} // namespace QEV::DSP::IMPL
