#pragma once
// Plain stereo block copies shared by the engine and its contexts.

#include "core/I_DSP.h"

#include <cstdint>
#include <cstring>

namespace QEV::DSP {

/// Copies `n` samples of both channels; nothing for n < 1 or a null channel,
/// and nothing when source and destination are the same. [audio-thread]
inline void copy_io(const DSP_IO& from, DSP_IO& to, int32_t n) noexcept {
    if (n < 1) return;
    for (int c = 0; c < 2; ++c)
        if (from.ch[c] && to.ch[c] && from.ch[c] != to.ch[c])
            std::memmove(to.ch[c], from.ch[c], static_cast<std::size_t>(n) * sizeof(float));
}

} // namespace QEV::DSP
