#pragma once
// One gain stage of the look-ahead limiter. For every stereo sample it turns
// the stage's input pair into a gain pair, each gain at most 1:
//   |x| -> sliding-window peak -> x drive -> channel link -> low-pass B
//       -> attack/release smoother -> low-pass A -> 1 / level.
// A level detector (mean and peak power) can replace the fixed attack and
// release times from moment to moment ("automatic envelope"). The stage
// only computes gains; `LIM_CORE` owns the look-ahead delay lines, whose
// length equals the stage's window length.
//
// Life cycle: `design` (allocates the window stacks; update side) -> `reset`
// -> `compute_gain` per sample (audio thread, never allocates). All values
// are doubles.

#include "dsplib/biquad.h"

#include <array>
#include <cstdint>
#include <vector>

namespace QEV::DSP {

/// One second-order section in transposed direct form II.
struct LIM_BIQUAD {
    double s1 = 0.0, s2 = 0.0;
    double b0 = 1.0, b1 = 0.0, b2 = 0.0, a1 = 0.0, a2 = 0.0;
    int32_t passes = 1;

    double process(double x) noexcept {
        const double y = b0 * x + s1;
        s1 = b1 * x + s2 - a1 * y;
        s2 = b2 * x - a2 * y;
        return y;
    }
};

/// One filter of a stage: a single section (the stage designs no more).
/// Before `set` the section passes its input through.
struct LIM_FILTER {
    LIM_BIQUAD sec{};
    int32_t count = 0; ///< sections set: 0 or 1

    /// The designed coefficients with zeroed states.
    void set(const vdsp::biquad& q) noexcept;
    void clear_state() noexcept { sec.s1 = sec.s2 = 0.0; }
    double process(double x) noexcept { return sec.process(x); }
};

/// Sliding maximum of the last N magnitudes in amortised constant time: an
/// input stack (newest on top) with the maximum of its values, and an output
/// stack of (value, running maximum) pairs with the oldest entry on top; when
/// the output stack runs empty the input stack is moved over. Storage is
/// sized by `set_window`; nothing allocates afterwards, since the stacks
/// never hold more than N entries together.
class LIM_PEAK_WINDOW {
public:
    /// Window length n (0 when negative), storage for n entries in each
    /// stack and the window filled with n zeros. May allocate.
    /// [main-thread, timer-thread & update side]
    void set_window(int32_t n);
    /// Empties both stacks and fills the window with N zeros. [audio-thread]
    void reset() noexcept;
    /// Enters `mag` (not negative); returns the peak of the window (the N
    /// newest magnitudes, `mag` included) and stores the magnitude that left
    /// it in `leaving`. N = 0: peak and leaving are 0. [audio-thread]
    double push(double mag, double& leaving) noexcept {
        if (n_ <= 0) {
            leaving = 0.0;
            return 0.0;
        }
        if (out_n_ == 0) move_over();
        // out_n_ >= 1 here: the window always holds N entries.
        leaving = out_[static_cast<std::size_t>(out_n_)].value;
        --out_n_;
        in_[static_cast<std::size_t>(in_n_++)] = mag;
        in_max_ = mag > in_max_ ? mag : in_max_;
        const double out_max = out_[static_cast<std::size_t>(out_n_)].max; // entry 0: 0
        return in_max_ > out_max ? in_max_ : out_max;
    }
    int32_t length() const noexcept { return n_; }

private:
    struct Entry {
        double value;
        double max;
    };
    void move_over() noexcept;

    std::vector<double> in_;
    /// Entries 1..out_n_; entry 0 is a zero that ends the stack.
    std::vector<Entry> out_;
    int32_t in_n_ = 0;
    int32_t out_n_ = 0;
    double in_max_ = 0.0;
    int32_t n_ = 0;
};

class LIM_STAGE {
public:
    /// Where the level detector listens.
    enum Source : int32_t { k_src_input = 0, k_src_leaving = 1 };
    /// Shortest automatic attack and release time, ms.
    static constexpr double k_min_auto_ms = 0.05;

    /// Sets the stage up for a sample rate and resets it: attack, release,
    /// window and level-detector times in ms, filter shape `d` (low-passes A
    /// and B) and envelope-filter shape `f` (low-passes C and D), both 0..1.
    /// Allocates the window stacks. The rate must be above 0.
    /// [main-thread, timer-thread & update side]
    void design(double attack_ms, double release_ms, double window_ms, double d, double level_ms, double f,
                double sample_rate);
    /// Window length of channel `ch` (0 or 1); see `LIM_PEAK_WINDOW::set_window`.
    void set_window(int32_t ch, int32_t n);
    /// Clears the windows, the smoother, every filter state and the powers;
    /// coefficients (including those the automatic envelope changed) stay.
    /// [audio-thread]
    void reset() noexcept;
    /// The gain pair for the input pair `x` with `drive` and channel `link`
    /// (0..1); advances every per-sample state. [audio-thread]
    void compute_gain(const double x[2], double drive, double link, double gain[2]) noexcept;

    /// Window length N in samples (even).
    int32_t window_len() const noexcept { return window_len_; }
    /// The window (and look-ahead delay) length `design` gives for
    /// `window_ms` at `sample_rate`: rounded, clamped, made even.
    static int32_t window_len_for(double window_ms, double sample_rate) noexcept;
    /// Filter frequency f1..f4 (i = 0..3), Hz.
    double filter_freq(int32_t i) const noexcept { return (i >= 0 && i < 4) ? freq_[i] : 0.0; }
    double attack_coef(int32_t ch) const noexcept { return smooth_[ch & 1].coef[k_attack]; }
    double release_coef(int32_t ch) const noexcept { return smooth_[ch & 1].coef[k_release]; }
    double level_coef() const noexcept { return level_coef_; }
    double attack_ms() const noexcept { return attack_ms_; }
    double release_ms() const noexcept { return release_ms_; }
    double level_ms() const noexcept { return level_ms_; }

    /// Set by `LIM_CORE` after `design`.
    Source source = k_src_input;
    bool auto_attack = false;
    bool auto_release = false;

private:
    struct Smoother {
        double state = 0.0;
        /// [k_attack] while the level rises above the state, else [k_release].
        double coef[2] = {0.0, 0.0};
    };
    enum : int { k_attack = 0, k_release = 1 };

    /// Level detector and automatic envelope of channel `ch`, detector input `a`.
    void update_envelope(int ch, double a) noexcept;
    /// Low-pass B, smoother, low-pass A and the gain of channel `ch`.
    double smooth_gain(int ch, double o) noexcept;

    std::array<LIM_PEAK_WINDOW, 2> window_;
    std::array<Smoother, 2> smooth_{};
    std::array<LIM_FILTER, 2> filt_a_{}; ///< after the smoother (f1)
    std::array<LIM_FILTER, 2> filt_b_{}; ///< before the smoother (f2)
    std::array<LIM_FILTER, 2> filt_c_{}; ///< automatic attack time (f3)
    std::array<LIM_FILTER, 2> filt_d_{}; ///< automatic release time (f4)
    double freq_[4] = {};
    double sample_rate_ = 0.0;
    int32_t window_len_ = 0;
    double level_ms_ = 0.0;
    double level_coef_ = 0.0;
    std::array<double, 2> peak_pow_{};
    std::array<double, 2> mean_pow_{};
    double attack_ms_ = 0.0;
    double release_ms_ = 0.0;
};

} // namespace QEV::DSP
