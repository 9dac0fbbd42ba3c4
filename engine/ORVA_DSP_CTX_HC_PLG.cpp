#include "engine/ORVA_DSP_CTX_HC_PLG.h"

namespace QEV::DSP::IMPL {

void ORVA_DSP_CTX_HC_PLG::init_upd_proc() {
    upd.name = "dsp(hc)";
    upd.resize(3);
    upd.fn(k_fn_xs).init("XS", 1, 1);
    upd.fn(k_fn_xs).f0 = [this] { setup_xs(); };
    upd.fn(k_fn_len).init("LEN", 1, 1);
    upd.fn(k_fn_len).f0 = [this] { update_fir_len(); };
    upd.fn(k_fn_data).init("DATA", 1, 1);
    upd.fn(k_fn_data).f0 = [this] { update_fir_data(); };
    param.fir_len = 0;
    flip_.store(0, std::memory_order_release);
}

float* ORVA_DSP_CTX_HC_PLG::get_buf(int32_t /*flag*/, int32_t /*channel*/, int32_t /*j*/) noexcept { return nullptr; }

// Placeholders until the filter designer is built in.
void ORVA_DSP_CTX_HC_PLG::setup_xs() {}
void ORVA_DSP_CTX_HC_PLG::update_fir_len() {}
void ORVA_DSP_CTX_HC_PLG::update_fir_data() {}

} // namespace QEV::DSP::IMPL
