#pragma once
// Level-meter ballistics: turns samples (or a repeated value such as the DSP
// load) into a smoothed level, a peak with release, a held peak, a clip
// indicator and an RMS level, and copies them at two intervals into the
// snapshot a meter view draws from.

#include <cstdint>

namespace QEV::CORE {

struct Vum_Report {
    double value = 0.0, peak = 0.0, hold = 0.0, clip = 0.0, rms = 0.0;
    bool clipped = false;
    bool ready = false;
};

/// True when two reports show the same levels and clip state.
inline bool same_levels(const Vum_Report& a, const Vum_Report& b) noexcept {
    return a.value == b.value && a.peak == b.peak && a.hold == b.hold && a.clip == b.clip && a.rms == b.rms &&
           a.clipped == b.clipped;
}

/// The two reports of one meter: the bar (meter report) and its texts.
struct Vum_Snapshot {
    Vum_Report meter;
    Vum_Report text;
    /// Set once a report of the kind was published into this snapshot.
    bool meter_seen = false, text_seen = false;
};

struct Vum_Ballistics {
    double value = 0.0, peak = 0.0, hold = 0.0, clip = 0.0, mean_square = 0.0;
    bool clipped = false;
    double clip_threshold = 1.0;
    double meter_interval = 0.0, text_interval = 0.0;
    double meter_clock = 0.0, text_clock = 0.0;
    double value_coef = 0.0, peak_coef = 0.0, hold_release_coef = 0.0, clip_coef = 0.0, rms_coef = 0.0;
    int32_t hold_length = 0, hold_counter = 0;
    bool active = false;
    bool reset_requested = false;
    int32_t kind = 0; ///< 0 fed from a tap block, otherwise fed with the DSP load
    float sample_rate = 0.0f;
    int32_t tap_index = 0;

    void init() noexcept;
    /// Times in seconds; uses `sample_rate`. [main-thread]
    void setup(int32_t kind, int32_t tap_index, double value_time, double peak_time, double hold_release_time,
               double clip_time, double rms_time, double hold_time, double clip_threshold, double meter_interval,
               double text_interval) noexcept;
    /// Carries out a pending reset request: the level states return to 0;
    /// settings (coefficients, hold length) stay. [audio-thread]
    void reset() noexcept;
    /// Feeds |samples[0..n)|; a non-finite sample counts as a clip and
    /// leaves the levels alone. [audio-thread]
    void update_block(const float* samples, int32_t n, Vum_Snapshot& snapshot) noexcept;
    /// Feeds the value x n times. [audio-thread]
    void update_value(double x, int32_t n, Vum_Snapshot& snapshot) noexcept;

private:
    void step(double x) noexcept;
    void report(int32_t n, Vum_Snapshot& snapshot) noexcept;
};

} // namespace QEV::CORE
