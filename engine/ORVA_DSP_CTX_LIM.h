#pragma once
// The look-ahead limiter's context ("LIM", two contexts, double precision):
// the last processing stage before the output gain. It applies the drive,
// keeps the driven stereo signal at or below full scale with one or two
// cascaded gain stages (LIM_CORE.h) and scales the result by -0.3 dB.
//
// Hand-over (DSP_CTX_GROUP.h): the product core writes the spare block and
// raises "CONF" (character, transient, automatic envelope, on, sample rate)
// or "PROP" (drive and channel link). A "CONF" change is built in the spare
// context by `prepare_take_over` on the update side (rings, window stacks,
// filters); the take-over switches the contexts, runs `update_limiter` on
// the new running one, which stores its look-ahead delay in its block, and
// then `reset`. A "PROP" change copies the block; the running block's
// look-ahead delay always stays that of the running limiter, so the latency
// read from it is never stale.

#include "engine/DSP_Params.h"
#include "engine/I_DSP_CTX_BASE.h"
#include "engine/LIM_CORE.h"

namespace QEV::DSP::IMPL {

class ORVA_DSP_CTX_LIM final : public Param_Ctx<LIM_PARAM> {
public:
    enum : int32_t { k_fn_conf = 0, k_fn_prop = 1 };
    /// The limited signal leaves at -0.3 dB (10^(-0.3/20)).
    static constexpr double k_out_scale = 0.9660508789898133;

    /// Names the procedure "dsp(lim)" and registers "CONF" (type "CONF",
    /// bound to `update_limiter`) and "PROP" (type "PROP", no callback).
    void init_upd_proc() override;
    /// Logs "ORVA_DSP_CTX_LIM::release()" under "DSP.CTX.RELEASE".
    /// [main-thread, timer-thread & update side]
    void release() override;
    /// Clears the limiter's delays and stage states. [audio-thread]
    void reset() noexcept override;
    /// Limits `n` samples from `in` to `out` and writes the gain-reduction
    /// taps (1 / gain; 1 without reduction). Before a configuration (or after
    /// one with an unusable sample rate) the output is silence and the taps
    /// 1. Non-finite input samples are taken as silence. A missing channel
    /// passes the input through (`pass_through_unprocessable`). [audio-thread]
    void process(const DSP_IO& in, DSP_IO& out, DSP_TAPS& taps, int32_t n) noexcept override;
    /// Configures the limiter from this spare context's block (allocates)
    /// and stores the look-ahead delay in the block. False only when storage
    /// could not be had. [main-thread, timer-thread & update side]
    bool prepare_take_over() override;
    /// Copies the spare's block but keeps this block's look-ahead delay.
    /// [audio-thread & take-over]
    void take_over_block(I_DSP_CTX_BASE& spare, std::size_t bytes) noexcept override;

    /// The "CONF" take-over function: stores the look-ahead delay of the
    /// configuration `prepare_take_over` built in the block (0 when
    /// unconfigured). [audio-thread & take-over]
    void update_limiter() noexcept;

    const LIM_CORE& core() const noexcept { return core_; }


private:
    LIM_CORE core_;
};

} // namespace QEV::DSP::IMPL
