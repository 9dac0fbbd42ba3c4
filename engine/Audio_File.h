#pragma once
// `QEV::DSP::Audio_File`: an audio file (WAV, AIFF and whatever else
// libsndfile reads) read whole into one float vector per channel, integer
// samples scaled to -1 .. 1. The convolution slots read their impulse
// responses with it.
//
// A fresh reader, and a reader whose last load failed, holds one empty
// channel at 44100 Hz: a caller that asks for the channel count before any
// successful load sees 1.
//
// A load is refused, with a status and a sentence saying why, for a file
// that cannot be opened or parsed, whose data chunk is cut short, that holds
// no samples or non-finite ones, whose channel count or sample rate is
// outside the limits, or that is longer than the limits allow; a refusal
// never throws. libsndfile is used only here.
//
// Threads: one reader per thread; loading does file I/O and allocates
// (update side only).

#include "foundation/Str.h"

#include <cstdint>
#include <string>
#include <vector>

namespace QEV::DSP {

class Audio_File {
public:
    /// Results of `load`.
    enum : int32_t {
        k_ok = 0,
        k_unreadable = -1,   ///< missing, unreadable or not an audio file libsndfile knows
        k_truncated = -2,    ///< the header promises more sample data than the file holds
        k_no_samples = -3,   ///< no sample frames
        k_bad_channels = -4, ///< 0 channels or more than the limit
        k_bad_rate = -5,     ///< sample rate below 1 Hz or above the limit
        k_too_long = -6,     ///< more frames or seconds than the limits
        k_bad_samples = -7,  ///< a sample is not finite
        k_no_memory = -8,    ///< storage for the samples could not be had
    };

    struct Limits {
        int32_t max_channels = 4;
        int32_t max_rate = 768000;              ///< Hz
        int64_t max_frames = int64_t(1) << 24;  ///< per channel
        double max_seconds = 0.0;               ///< 0: no limit in time
    };

    Audio_File();

    /// Reads the file at `path`. On success `samples` and `sample_rate` hold
    /// it; on failure the reader is back in its default state and `error()`
    /// says why. Never throws. [main-thread, timer-thread & update side]
    [[nodiscard]] int32_t load(const std::string& path, const Limits& limits);
    [[nodiscard]] int32_t load(const std::string& path) { return load(path, Limits{}); }
    /// Back to the default state: one empty channel at 44100 Hz.
    void clear();

    int32_t num_channels() const noexcept { return static_cast<int32_t>(samples.size()); }
    /// Frames of channel 0.
    int64_t num_frames() const noexcept { return samples.empty() ? 0 : static_cast<int64_t>(samples[0].size()); }
    /// Why the last load failed (empty after a success).
    const sz::string& error() const noexcept { return error_; }

    std::vector<std::vector<float>> samples;
    uint32_t sample_rate = 44100;

private:
    sz::string error_;
};

} // namespace QEV::DSP
