#pragma once
// The look-ahead limiter ("LIM", two contexts, double precision). The
// product core writes the spare block and raises "CONF" (a new configuration:
// the contexts switch and the new running one is configured, writing its
// look-ahead delay into its block) or "PROP" (drive and link: the block is
// copied).
//
// The limiter is not built in yet: `process` passes the signal through
// without gain reduction (the gain-reduction taps stay 1, as the engine set
// them) and the configuration reports no look-ahead delay.

#include "engine/DSP_Params.h"
#include "engine/I_DSP_CTX_BASE.h"

namespace QEV::DSP::IMPL {

class ORVA_DSP_CTX_LIM final : public I_DSP_CTX_BASE {
public:
    enum : int32_t { k_fn_conf = 0, k_fn_prop = 1 };

    /// Names the procedure "dsp(lim)" and registers "CONF" (type "CONF",
    /// bound to `update_limiter`) and "PROP" (type "PROP", no callback).
    void init_upd_proc() override;
    /// Logs "ORVA_DSP_CTX::release()" under "DSP.CTX.RELEASE". [update side]
    void release() override;
    void reset() noexcept override;
    /// Limits one block and writes the gain-reduction taps. [audio-thread]
    void process(const DSP_IO& in, DSP_IO& out, DSP_TAPS& taps, int32_t n) noexcept override;
    void* get_param() noexcept override { return &param; }

    /// Configures the limiter from the block and stores the look-ahead delay
    /// in it. [audio-thread, take-over]
    void update_limiter() noexcept;

    LIM_PARAM param{};
};

} // namespace QEV::DSP::IMPL
