/*
 * Guards access to the intermediate planes: the block length is cut to their capacity, and a
 * lookup outside stages 0..1 and channels 0..1 gives null.
 */
#include "engine/ORVA_DSP_CTX_MIX.h"

#include <algorithm>

namespace QEV::DSP::IMPL {

ORVA_DSP_CTX_MIX::ORVA_DSP_CTX_MIX() = default;

void ORVA_DSP_CTX_MIX::set_block_len(int32_t n) noexcept { block_len_ = std::clamp(n, 0, planes_.capacity()); }

float* ORVA_DSP_CTX_MIX::get_buf(int32_t kind, int32_t i, int32_t j) noexcept {
    if (kind != 0 || i < 0 || i > 1 || j < 0 || j > 1 || planes_.capacity() < 1) return nullptr;
    return planes_.planes().ptr_i(i, j);
}

} // namespace QEV::DSP::IMPL
