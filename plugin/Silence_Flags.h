#pragma once
// Which channels of an audio block are silent (every sample exactly zero),
// as the bits a plug-in host reads to skip work on silence (VST3's
// `silenceFlags`: bit c for channel c). Pure; no allocation.

#include <cstdint>

namespace QEV::PLUG {

/// Bit c set when channel c (c < 64) of `channels` holds only zeros over
/// `frames` samples; a null channel counts as not silent. [audio-thread]
inline uint64_t silent_channel_flags(float* const* channels, int32_t count, int32_t frames) noexcept {
    uint64_t flags = 0;
    if (!channels || frames < 0) return 0;
    for (int32_t c = 0; c < count && c < 64; ++c) {
        const float* x = channels[c];
        if (!x) continue;
        bool silent = true;
        for (int32_t i = 0; i < frames && silent; ++i) silent = x[i] == 0.0f;
        if (silent) flags |= uint64_t{1} << c;
    }
    return flags;
}

} // namespace QEV::PLUG
