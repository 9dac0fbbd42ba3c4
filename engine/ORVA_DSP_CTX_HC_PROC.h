#pragma once
// The hearing-correction convolution ("HC_PROC", two contexts): applies the
// designer's published filter pair to the signal on the audio thread. The
// product core writes the spare block and raises "SYNC" ("CONF"); the
// take-over switches the contexts and runs "SYNC" and `reset` on the new
// running one.
//
// The convolver is not built in yet: `process` passes the signal through and
// "SYNC" and `reset` do nothing.

#include "engine/DSP_Params.h"
#include "engine/I_DSP_CTX_BASE.h"

namespace QEV::DSP::IMPL {

class ORVA_DSP_CTX_HC_PROC final : public I_DSP_CTX_BASE {
public:
    enum : int32_t { k_fn_sync = 0 };

    /// Block size 512 and rotation 1.0; everything else 0.
    ORVA_DSP_CTX_HC_PROC();

    /// Names the procedure "dsp(hc_proc)" and registers "SYNC" ("CONF");
    /// the FIR length starts at 0.
    void init_upd_proc() override;
    void reset() noexcept override;
    /// The correction of one block. [audio-thread]
    void process(const DSP_IO& in, DSP_IO& out, DSP_TAPS& taps, int32_t n) noexcept override;
    void* get_param() noexcept override { return &param; }

    /// Loads the published filter pair into the convolver. [audio-thread, take-over]
    void sync_filter() noexcept;

    HC_PROC_PARAM param{};
};

} // namespace QEV::DSP::IMPL
