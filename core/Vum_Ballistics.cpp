/*
 * Runs one-pole smoothers, a timed peak hold and a clip indicator sample by sample, and publishes
 * copies of their states once enough audio time has passed. `setup` derives the coefficients from
 * `sample_rate`, so the rate must be set first. Both update functions end in `report`, which keeps
 * separate clocks for the bar and the texts.
 */
#include "core/Vum_Ballistics.h"

#include <algorithm>
#include <cmath>

namespace QEV::CORE {
namespace {

// Per-sample decay factor: the distance to the target shrinks to 1/e in t seconds. 0.1 s at 48000
// Hz gives exp(-1/4800) = 0.99979; a zero or non-finite product gives 0, an immediate jump.
double coef(double t, double fs) {
    const double d = t * fs;
    return d > 0.0 && std::isfinite(d) ? std::exp(-1.0 / d) : 0.0;
}

void fill(Vum_Report& r, const Vum_Ballistics& b) {
    auto floor0 = [](double v) { return v < 1e-6 ? 0.0 : v; };
    r.value = floor0(b.value);
    r.peak = floor0(b.peak);
    r.hold = b.hold > 0.999 ? 0.999 : floor0(b.hold);
    r.clip = floor0(b.clip);
    r.rms = b.mean_square < 1e-12 ? 0.0 : std::sqrt(b.mean_square);
    r.clipped = b.clipped;
}

} // namespace

void Vum_Ballistics::init() noexcept {
    *this = Vum_Ballistics{};
}

void Vum_Ballistics::setup(int32_t k, int32_t tap, double value_time, double peak_time, double hold_release_time,
                           double clip_time, double rms_time, double hold_time, double threshold, double meter_iv,
                           double text_iv) noexcept {
    active = true;
    reset_requested = false;
    kind = k;
    tap_index = tap;
    clip_threshold = threshold;
    meter_interval = meter_iv;
    text_interval = text_iv;
    const double fs = sample_rate;
    value_coef = coef(value_time, fs);
    peak_coef = coef(peak_time, fs);
    hold_release_coef = coef(hold_release_time, fs);
    clip_coef = coef(clip_time, fs);
    rms_coef = coef(rms_time, fs);
    const double len = hold_time * fs;
    // The bounds keep the cast within int32_t, and a NaN fails them and gives 0.
    hold_length = len > 0.0 && len < 2.0e9 ? static_cast<int32_t>(len) : 0;
    hold_counter = 0;
}

void Vum_Ballistics::reset() noexcept {
    if (!active || !reset_requested) return;
    // The hold length is a setting, not level state: it stays, so peaks are
    // held again right after a reset.
    hold_counter = 0;
    reset_requested = false;
    value = peak = hold = clip = mean_square = 0.0;
}

void Vum_Ballistics::step(double x) noexcept {
    value = (value - x) * value_coef + x;
    peak = std::max((peak - x) * peak_coef + x, x);
    // Negated so that a NaN in `hold` is replaced too; an equal level does not restart the hold.
    if (!(hold >= x)) {
        hold = x;
        hold_counter = hold_length;
    }
    // The capturing step counts: with length 3 the peak stands for three steps and decays from the
    // fourth.
    if (hold_counter != 0) --hold_counter;
    else hold *= hold_release_coef;
    mean_square += (x * x - mean_square) * (1.0 - rms_coef);
}

void Vum_Ballistics::report(int32_t n, Vum_Snapshot& s) noexcept {
    const double dt = sample_rate > 0.0f ? static_cast<double>(n) / sample_rate : 0.0;
    meter_clock += dt;
    s.meter.ready = meter_clock >= meter_interval;
    // At 48000 Hz a block of 512 adds 10.67 ms, so a 30 ms interval publishes on the third block;
    // the excess 2 ms is dropped.
    if (s.meter.ready) {
        fill(s.meter, *this);
        meter_clock = 0.0;
    }
    text_clock += dt;
    s.text.ready = text_clock >= text_interval;
    if (s.text.ready) {
        fill(s.text, *this);
        text_clock = 0.0;
    }
}

void Vum_Ballistics::update_block(const float* samples, int32_t n, Vum_Snapshot& snapshot) noexcept {
    if (!active) return;
    for (int32_t i = 0; i < n; ++i) {
        const double x = std::fabs(static_cast<double>(samples[i]));
        if (!std::isfinite(x)) {
            // Not a level: shown as a clip, kept out of the smoothed states
            // (one NaN would hold them at NaN for good).
            clip = 1.0;
            clipped = true;
            continue;
        }
        step(x);
        clip = x > clip_threshold ? 1.0 : clip * clip_coef;
        // `clip` decays from 1 to 1/e in the clip time, so the flag stays on about that long.
        clipped = clip >= 0.368;
    }
    report(n, snapshot);
}

void Vum_Ballistics::update_value(double x, int32_t n, Vum_Snapshot& snapshot) noexcept {
    if (!active) return;
    // With n = 0 no state moves, but `report` still runs.
    if (n != 0 && !std::isfinite(x)) {
        clip = 1.0;
        clipped = true;
    } else if (n != 0) {
        for (int32_t i = 0; i < n; ++i) step(x);
        if (x > clip_threshold) {
            clip = 1.0;
            clipped = true;
        } else {
            for (int32_t i = 0; i < n; ++i) clip *= clip_coef;
            clipped = clip >= 0.368;
        }
    }
    report(n, snapshot);
}

} // namespace QEV::CORE
