#pragma once
// The look-ahead limiter's engine: one or two cascaded gain stages
// (LIM_STAGE.h), each applying its gain to a copy of its input delayed by
// exactly its window length, so the reduction is in place before a peak
// arrives. The character (0..1) chooses the stage count and the stage times
// through three curves (built once, shared by every core); the transient setting (0..1) the release and level
// detector times.
//
// Life cycle: construct (curves built, unconfigured) -> `setup` (allocates
// the rings and window stacks; update side) -> `reset` -> `process_sample`
// per stereo sample (audio thread, never allocates). An unconfigured core
// produces silence. All arithmetic is in double precision.

#include "dsplib/v_mbuf.h"
#include "engine/LIM_STAGE.h"

#include <array>
#include <cstdint>

namespace QEV::DSP {

/// A natural cubic spline through up to k_max_points points (ascending
/// abscissas), continued as a straight line with the end slope on both sides.
class LIM_SPLINE {
public:
    static constexpr int32_t k_max_points = 21;

    /// Builds the spline through n points (2 .. k_max_points; other counts
    /// give a curve that is 0 everywhere).
    void build(const double* xs, const double* ys, int32_t n) noexcept;
    double eval(double x) const noexcept;

private:
    std::array<double, k_max_points> x_{}, y_{}, b_{}, c_{}, d_{};
    int32_t n_ = 0;
};

/// The look-ahead delay of one stage, both channels: a ring of N doubles
/// with one read tap per channel, delaying by exactly N samples (N = 0: no
/// delay, and no ring is read).
class LIM_DELAY {
public:
    LIM_DELAY();

    /// Rings of length n (0 when negative), zeroed; read taps N behind the
    /// write position. False when the storage could not be had (the delay is
    /// then 0). May allocate. [main-thread, timer-thread & update side]
    [[nodiscard]] bool setup(int32_t n);
    /// Positions back to the start and the rings zeroed. [audio-thread]
    void reset() noexcept;
    /// Reads channel `ch`'s delayed value, then writes `x`. [audio-thread]
    double process(int32_t ch, double x) noexcept {
        Line& l = line_[static_cast<std::size_t>(ch & 1)];
        if (l.len <= 0 || !l.ring) return x;
        const double y = l.ring[l.tap_pos];
        if (++l.tap_pos >= l.len) l.tap_pos = 0;
        l.ring[l.write_pos] = x;
        if (++l.write_pos >= l.len) l.write_pos = 0;
        return y;
    }
    int32_t length() const noexcept { return line_[0].len; }

private:
    struct Line {
        double* ring = nullptr;
        int32_t len = 0;
        int32_t write_pos = 0;
        int32_t tap_pos = 0;
        int32_t tap_delay = 0;
    };
    vbuf::v_mbuf<vtt::f64x2> rings_{2};
    std::array<Line, 2> line_{};
};

/// The settings of one stage for a character and transient setting.
struct LIM_STAGE_SETTINGS {
    double attack_ms = 0.0;
    double release_ms = 0.0;
    double window_ms = 0.0;
    double shape = 0.0;     ///< filter shape d of low-passes A and B
    double level_ms = 0.0;  ///< level-detector time
    double env_shape = 0.0; ///< envelope-filter shape f of low-passes C and D
    LIM_STAGE::Source source = LIM_STAGE::k_src_input;
    uint8_t auto_env = 0;
};

class LIM_CORE {
public:
    static constexpr int32_t k_max_stages = 2;
    /// Character above which a second stage runs.
    static constexpr double k_two_stage_character = 0.25;
    /// Highest sample rate the limiter is configured for, Hz.
    static constexpr double k_max_sample_rate = 1536000.0;

    /// Results of `setup`.
    enum : int32_t { k_ok = 0, k_bad_rate = -1, k_no_memory = -2 };

    LIM_CORE();
    LIM_CORE(const LIM_CORE&) = delete;
    LIM_CORE& operator=(const LIM_CORE&) = delete;

    /// Stage count and settings for character `c` and transient `t` (both
    /// taken into 0..1; NaN reads as 0) and the automatic-envelope flag
    /// bytes of the two stages. Returns the stage count (1 or 2).
    static int32_t stage_settings(double c, double t, const uint8_t flags[2],
                                  LIM_STAGE_SETTINGS out[k_max_stages]) noexcept;
    /// Configures the stages and their delays. k_ok; k_bad_rate when the
    /// sample rate is not a finite value in (0, k_max_sample_rate], and
    /// k_no_memory when a ring could not be allocated: the core is then left
    /// unconfigured (silent, look-ahead 0). May allocate. [main-thread, timer-thread & update side]
    [[nodiscard]] int32_t setup(double character, double transient, const uint8_t flags[2], double sample_rate);
    /// One stereo sample. The caller passes `out` as 0 and `gain` as 1; on
    /// return `out` holds the limited samples, at most full scale (1.0) in
    /// magnitude, and `gain` the total gain of each channel. Unconfigured:
    /// returns at once. [audio-thread]
    void process_sample(const double in[2], double out[2], double gain[2], double drive, double link) noexcept;
    /// Clears the stages and delays that run. [audio-thread]
    void reset() noexcept;

    bool configured() const noexcept { return configured_; }
    int32_t stage_count() const noexcept { return stage_count_; }
    /// Delay length of stage i in samples (its window length).
    int32_t delay_len(int32_t i) const noexcept { return (i == 0 || i == 1) ? delay_len_[i] : 0; }
    /// Total look-ahead in samples: the delays of the stages that run.
    int32_t look_ahead() const noexcept;
    /// The look-ahead `setup(character, ..., sample_rate)` gives, without
    /// setting anything up (0 for a rate `setup` refuses). [any-thread]
    static int32_t look_ahead_for(double character, double sample_rate) noexcept;
    const LIM_STAGE& stage(int32_t i) const noexcept { return stage_[static_cast<std::size_t>(i & 1)]; }

private:
    std::array<LIM_STAGE, k_max_stages> stage_;
    std::array<LIM_DELAY, k_max_stages> delay_;
    int32_t stage_count_ = 0;
    bool configured_ = false;
    int32_t delay_len_[k_max_stages] = {0, 0};
};

} // namespace QEV::DSP
