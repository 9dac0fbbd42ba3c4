#include "engine/ORVA_DSP_CTX_CNV_PLG.h"

namespace QEV::DSP::IMPL {

void ORVA_DSP_CTX_CNV_PLG::init_upd_proc() {
    upd.resize(2);
    upd.name = "dsp(cn)";
    upd.fn(k_fn_len).init("LEN", k_cnv_slots, 1);
    upd.fn(k_fn_len).f1 = [this](int slot) { update_conv_len(slot); };
    upd.fn(k_fn_data).init("DATA", k_cnv_slots, 1);
    upd.fn(k_fn_data).f1 = [this](int slot) { update_conv_data(slot); };
    for (int32_t s = 0; s < k_cnv_slots; ++s) {
        CNV_PLG_SLOT& slot = param.slot[s];
        slot.len = 0;
        slot.nch = 2;
        slot.on = 0;
        slot.mix = 0.0f;
        flip_[s].store(0, std::memory_order_release);
    }
}

int32_t ORVA_DSP_CTX_CNV_PLG::flip(int32_t slot) const noexcept {
    return slot >= 0 && slot < k_cnv_slots ? flip_[slot].load(std::memory_order_acquire) : 0;
}

float* ORVA_DSP_CTX_CNV_PLG::get_buf(int32_t /*kind*/, int32_t /*slot*/, int32_t /*channel*/) noexcept {
    return nullptr;
}

// Placeholders until the impulse-response designer is built in.
void ORVA_DSP_CTX_CNV_PLG::update_conv_len(int32_t /*slot*/) {}
void ORVA_DSP_CTX_CNV_PLG::update_conv_data(int32_t /*slot*/) {}

} // namespace QEV::DSP::IMPL
