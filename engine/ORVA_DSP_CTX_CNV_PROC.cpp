#include "engine/ORVA_DSP_CTX_CNV_PROC.h"

#include "engine/Ctx_Copy.h"

namespace QEV::DSP::IMPL {

void ORVA_DSP_CTX_CNV_PROC::init_upd_proc() {
    upd.resize(1);
    upd.name = "dsp(hc_proc)";
    upd.fn(k_fn_sync).init("SYNC", 1, 1);
    upd.fn(k_fn_sync).type = k_type_conf;
    upd.fn(k_fn_sync).f0 = [this] { sync_conv_filter(); };
}

// Pass-through until the slot convolvers are built in.
void ORVA_DSP_CTX_CNV_PROC::reset() noexcept {}
void ORVA_DSP_CTX_CNV_PROC::sync_conv_filter() noexcept {}
void ORVA_DSP_CTX_CNV_PROC::process(const DSP_IO& in, DSP_IO& out, DSP_TAPS& /*taps*/, int32_t n) noexcept {
    copy_io(in, out, n);
}

} // namespace QEV::DSP::IMPL
