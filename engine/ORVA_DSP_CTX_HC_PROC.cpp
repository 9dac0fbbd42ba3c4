#include "engine/ORVA_DSP_CTX_HC_PROC.h"

#include "engine/Ctx_Copy.h"

namespace QEV::DSP::IMPL {

ORVA_DSP_CTX_HC_PROC::ORVA_DSP_CTX_HC_PROC() {
    param.block_size = 512;
    param.rotation = 1.0f;
}

void ORVA_DSP_CTX_HC_PROC::init_upd_proc() {
    upd.name = "dsp(hc_proc)";
    upd.resize(1);
    upd.fn(k_fn_sync).init("SYNC", 1, 1);
    upd.fn(k_fn_sync).type = k_type_conf;
    upd.fn(k_fn_sync).f0 = [this] { sync_filter(); };
    param.fir_len = 0;
}

// Pass-through until the convolver is built in.
void ORVA_DSP_CTX_HC_PROC::reset() noexcept {}
void ORVA_DSP_CTX_HC_PROC::sync_filter() noexcept {}
void ORVA_DSP_CTX_HC_PROC::process(const DSP_IO& in, DSP_IO& out, DSP_TAPS& /*taps*/, int32_t n) noexcept {
    copy_io(in, out, n);
}

} // namespace QEV::DSP::IMPL
