#pragma once
// The convolution slots ("CNV_PROC", two contexts): applies the four slots'
// published impulse responses in series, each with its own wet/dry mix, on
// the audio thread. The product core writes the spare block and raises
// "SYNC" ("CONF"); the take-over switches the contexts and runs "SYNC" and
// `reset` on the new running one.
//
// The convolvers are not built in yet: `process` passes the signal through
// and "SYNC" and `reset` do nothing.

#include "engine/DSP_Params.h"
#include "engine/I_DSP_CTX_BASE.h"

namespace QEV::DSP::IMPL {

class ORVA_DSP_CTX_CNV_PROC final : public I_DSP_CTX_BASE {
public:
    enum : int32_t { k_fn_sync = 0 };

    /// Names the procedure "dsp(hc_proc)" and registers "SYNC" ("CONF").
    void init_upd_proc() override;
    void reset() noexcept override;
    /// The four slots over one block. [audio-thread]
    void process(const DSP_IO& in, DSP_IO& out, DSP_TAPS& taps, int32_t n) noexcept override;
    void* get_param() noexcept override { return &param; }

    /// Loads the published responses of the playing slots. [audio-thread, take-over]
    void sync_conv_filter() noexcept;

    CNV_PROC_PARAM param{};
};

} // namespace QEV::DSP::IMPL
