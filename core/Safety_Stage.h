#pragma once
// The output safety stage of the audio entry: the last step before samples
// reach the device or the host.
//
// A block is valid when every sample is finite and within +-k_max_abs. An
// invalid output becomes the soft-clipped input, or silence when the input is
// invalid too. A valid output whose RMS exceeds k_max_ratio times a decaying
// envelope of the input RMS (runaway gain) is scaled back to that ratio and
// soft-clipped. The envelope decays by exp(-n / (2 * sample rate)) per block
// of n samples and only ever takes finite input levels, so one bad block
// cannot switch the guard off.

#include <cstdint>

namespace QEV::CORE {

/// y = x * (1.5 - 0.5 x^2) inside +-1, and +-1 beyond (NaN gives 0).
float soft_clip(float x) noexcept;

struct Safety_Result {
    bool acted = false;   ///< the output was replaced or scaled
    bool invalid = false; ///< the output was not valid (or its RMS not finite)
    bool input_valid = true;
    float ratio = 0.0f; ///< output RMS / max(envelope, 1e-9)
    float in_rms = 0.0f;
    float out_rms = 0.0f;
    float out_max_abs = 0.0f;
};

class Safety_Stage {
public:
    static constexpr float k_max_abs = 1000.0f;
    static constexpr float k_max_ratio = 10.0f;
    static constexpr float k_envelope_floor = 1e-9f;

    /// Checks and mends one stereo block in place: `in` is the block's input
    /// (only read), `out` its output. Nothing happens for n < 1. `in` and
    /// `out` must not alias. [audio-thread]
    Safety_Result process(const float* const in[2], float* const out[2], int32_t n, double sample_rate) noexcept;

    float envelope() const noexcept { return envelope_; }
    void reset() noexcept { envelope_ = 0.0f; }

private:
    float envelope_ = 0.0f;
};

} // namespace QEV::CORE
