#include "engine/ORVA_DSP_CTX_MIX.h"

#include <algorithm>

namespace QEV::DSP::IMPL {

ORVA_DSP_CTX_MIX::ORVA_DSP_CTX_MIX() {
    planes_.resize_ne();
    planes_.set_name("orva::hc::MB_MIX");
}

bool ORVA_DSP_CTX_MIX::prepare_block_size(int32_t max_frames) {
    if (max_frames <= capacity_) return true;
    planes_.set_elem_len(max_frames);
    planes_.mb_sync();
    if (!planes_.ok()) {
        // No plane is used until a later prepare succeeds: the engine then
        // passes blocks through.
        capacity_ = 0;
        return false;
    }
    planes_.zero();
    capacity_ = max_frames;
    return true;
}

void ORVA_DSP_CTX_MIX::resize(int32_t n) noexcept { block_len_ = std::clamp(n, 0, capacity_); }

float* ORVA_DSP_CTX_MIX::get_buf(int32_t kind, int32_t i, int32_t j) noexcept {
    if (kind != 0 || i < 0 || i > 1 || j < 0 || j > 1 || capacity_ < 1) return nullptr;
    return planes_.ptr_i(i, j);
}

} // namespace QEV::DSP::IMPL
