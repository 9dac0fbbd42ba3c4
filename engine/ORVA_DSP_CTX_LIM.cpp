#include "engine/ORVA_DSP_CTX_LIM.h"

#include "engine/Ctx_Copy.h"
#include "foundation/Debug_Log.h"

namespace QEV::DSP::IMPL {

void ORVA_DSP_CTX_LIM::init_upd_proc() {
    upd.name = "dsp(lim)";
    upd.resize(2);
    upd.fn(k_fn_conf).init("CONF", 1, 1);
    upd.fn(k_fn_conf).type = k_type_conf;
    upd.fn(k_fn_conf).f0 = [this] { update_limiter(); };
    upd.fn(k_fn_prop).init("PROP", 1, 1);
    upd.fn(k_fn_prop).type = k_type_prop;
}

void ORVA_DSP_CTX_LIM::release() {
    if (dlog().is_enabled("DSP.CTX.RELEASE", 1)) dlog().print(0, "ORVA_DSP_CTX::release()");
}

// Pass-through until the limiter is built in.
void ORVA_DSP_CTX_LIM::reset() noexcept {}
void ORVA_DSP_CTX_LIM::update_limiter() noexcept { param.look_ahead = 0; }
void ORVA_DSP_CTX_LIM::process(const DSP_IO& in, DSP_IO& out, DSP_TAPS& /*taps*/, int32_t n) noexcept {
    copy_io(in, out, n);
}

} // namespace QEV::DSP::IMPL
