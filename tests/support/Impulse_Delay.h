#pragma once
// The delay a processor adds, measured as a host would: an impulse goes in
// at the start of a block and the output's largest sample is found.

#include <cstdint>
#include <functional>

namespace testsupport {

/// One stereo block through the processor: planar inputs and outputs of
/// `frames` samples.
using Stereo_Process = std::function<void(float* const* in, float* const* out, int32_t frames)>;

/// Sends an impulse (0.5 on both channels) through `process` in blocks of
/// `block` frames, then silence, for `span` samples in all (rounded up to
/// whole blocks), and returns the offset of the left output's largest
/// magnitude; -1 when the output stays silent.
int32_t measure_impulse_delay(const Stereo_Process& process, int32_t block, int32_t span);

} // namespace testsupport
