/*
 * Limits stereo audio sample by sample with one or two gain stages whose settings are derived from
 * a character and a transient value. setup turns these into times and shapes through spline curves
 * and formulas, designs each stage and gives it a delay as long as its window. process_sample then
 * computes a gain from the undelayed signal and applies it to the delayed one, so the gain can
 * move before a peak arrives; a second stage repeats this on the output of the first. Processing,
 * look_ahead and reset do nothing useful until setup has succeeded, which configured_ records.
 */
#include "engine/LIM_CORE.h"

#include <algorithm>
#include <cmath>
#include <exception>

namespace QEV::DSP {
namespace {

// All the tables below share this length. Each x table must rise strictly, because the spline
// divides by the gaps between neighbouring points.
constexpr int32_t k_curve_points = 21;

// The character curves of stage 1: (character, value) points.
constexpr double k_attack_x[k_curve_points] = {0.0,  0.03, 0.08, 0.15, 0.19, 0.21, 0.24, 0.3,  0.35, 0.4, 0.45,
                                               0.5,  0.55, 0.6,  0.65, 0.7,  0.75, 0.8,  0.85, 0.9,  1.0};
constexpr double k_attack_ms[k_curve_points] = {0.05, 0.1, 0.185, 0.24, 0.05, 0.06, 0.09, 0.13, 0.2,  0.23, 0.25,
                                                0.4,  0.5, 0.6,   0.7,  0.8,  0.9,  1.0,  1.25, 1.5,  2.0};
constexpr double k_window_x[k_curve_points] = {0.0,  0.03, 0.07, 0.15, 0.19, 0.21, 0.24, 0.3,  0.35, 0.4, 0.45,
                                               0.5,  0.55, 0.6,  0.65, 0.7,  0.75, 0.8,  0.85, 0.9,  1.0};
constexpr double k_window_ms[k_curve_points] = {0.68, 3.2,  3.7,  4.5,  4.8,  4.8,   4.0,    3.5, 3.75, 3.98, 4.1,
                                                4.2,  4.38, 5.0,  5.5,  6.15, 6.85,  7.7, 9.419, 11.292, 14.909};
constexpr double k_shape_x[k_curve_points] = {0.0, 0.03, 0.08, 0.15, 0.19, 0.21, 0.24, 0.3,  0.4,  0.41, 0.49,
                                              0.5, 0.55, 0.6,  0.65, 0.7,  0.75, 0.8,  0.81, 0.9,  1.0};
constexpr double k_shape[k_curve_points] = {0.0, 0.0,  0.0,  0.0,  0.0, 0.0,  0.0,  0.0,  0.0, 0.0, 0.0,
                                            0.1, 0.14, 0.18, 0.24, 0.5, 0.52, 0.54, 0.5, 0.5, 0.5};

/// Shortest stage-1 attack and window times, ms.
constexpr double k_min_attack_ms = 0.05;
constexpr double k_min_window_ms = 0.3;

/// Into 0..1; NaN reads as 0.
double unit(double v) noexcept { return v > 0.0 ? std::min(v, 1.0) : 0.0; }

} // namespace

namespace {

/// The three character curves of stage 1, built at the first use (a
/// thread-safe static) and only read after that.
struct Character_Curves {
    LIM_SPLINE attack, window, shape;
    Character_Curves() noexcept {
        attack.build(k_attack_x, k_attack_ms, k_curve_points);
        window.build(k_window_x, k_window_ms, k_curve_points);
        shape.build(k_shape_x, k_shape, k_curve_points);
    }
};

// The first caller pays for building all three splines; later calls only pass the check of the
// static.
const Character_Curves& character_curves() noexcept {
    static const Character_Curves curves;
    return curves;
}

} // namespace

// ---- LIM_SPLINE ------------------------------------------------------------

void LIM_SPLINE::build(const double* xs, const double* ys, int32_t n) noexcept {
    // Clearing everything first means rejected input leaves an empty spline, for which eval
    // returns 0. Two points are enough: the interior loops then do not run and the curve is a
    // straight line.
    x_.fill(0.0);
    y_.fill(0.0);
    b_.fill(0.0);
    c_.fill(0.0);
    d_.fill(0.0);
    n_ = 0;
    if (!xs || !ys || n < 2 || n > k_max_points) return;
    n_ = n;
    for (int32_t i = 0; i < n; ++i) {
        x_[i] = xs[i];
        y_[i] = ys[i];
    }
    // Second-derivative halves c[i] from the tridiagonal system with c = 0
    // at both ends (natural spline), by forward elimination and back
    // substitution.
    std::array<double, k_max_points> h{}, diag{}, rhs{};
    for (int32_t i = 0; i + 1 < n; ++i) h[i] = x_[i + 1] - x_[i];
    // One row per interior point, balancing the slopes on its two sides. For the attack curve at i
    // = 1 the gaps are 0.03 and 0.05, so diag is 0.16 and rhs is 3 * (1.7 - 1.6667) = 0.1.
    for (int32_t i = 1; i + 1 < n; ++i) {
        diag[i] = 2.0 * (h[i - 1] + h[i]);
        rhs[i] = 3.0 * ((y_[i + 1] - y_[i]) / h[i] - (y_[i] - y_[i - 1]) / h[i - 1]);
    }
    // No pivoting is needed: with positive gaps each diagonal is larger than the sum of its
    // off-diagonal neighbours, so it stays above zero during elimination.
    for (int32_t i = 2; i + 1 < n; ++i) {
        const double m = h[i - 1] / diag[i - 1];
        diag[i] -= m * h[i - 1];
        rhs[i] -= m * rhs[i - 1];
    }
    c_[n - 1] = 0.0;
    // Runs downwards because each row needs the c value to its right, starting from the zero set
    // at the end.
    for (int32_t i = n - 2; i >= 1; --i) c_[i] = (rhs[i] - h[i] * c_[i + 1]) / diag[i];
    c_[0] = 0.0;
    for (int32_t i = 0; i + 1 < n; ++i) {
        b_[i] = (y_[i + 1] - y_[i]) / h[i] - h[i] * (2.0 * c_[i] + c_[i + 1]) / 3.0;
        d_[i] = (c_[i + 1] - c_[i]) / (3.0 * h[i]);
    }
}

double LIM_SPLINE::eval(double x) const noexcept {
    if (n_ < 2) return 0.0;
    // Outside the points the curve goes on as a straight line with the slope it has at the end, so
    // it neither jumps nor bends sharply there.
    if (x < x_[0]) return y_[0] + b_[0] * (x - x_[0]);
    const int32_t last = n_ - 1;
    if (x > x_[last]) {
        const double h = x_[last] - x_[last - 1];
        // The derivative of the last cubic piece at its right end, since b alone is the slope at
        // its left end.
        const double slope = b_[last - 1] + 2.0 * c_[last - 1] * h + 3.0 * d_[last - 1] * h * h;
        return y_[last] + slope * (x - x_[last]);
    }
    // Finds the piece whose left point is at or below x. An x on an inner point takes the piece to
    // its right with u = 0, which returns the table value; x at the last point stays in the final
    // piece.
    int32_t i = 0;
    while (i + 1 < last && x_[i + 1] <= x) ++i;
    const double u = x - x_[i];
    return y_[i] + u * (b_[i] + u * (c_[i] + u * d_[i]));
}

// ---- LIM_DELAY -------------------------------------------------------------

LIM_DELAY::LIM_DELAY() {
    rings_.resize_ne();
    rings_.set_name("orva::lim::delay");
}

bool LIM_DELAY::setup(int32_t n) {
    n = std::max(n, 0);
    // Both lines are emptied before the storage changes, so a failure below cannot leave one
    // pointing at an old ring. Length 0 is valid and ends with empty lines.
    for (Line& l : line_) l = Line{};
    if (n == 0) return true;
    rings_.set_elem_len(n);
    rings_.mb_sync();
    if (!rings_.ok()) return false;
    for (int32_t c = 0; c < 2; ++c) {
        Line& l = line_[static_cast<std::size_t>(c)];
        l.ring = rings_.ptr_i(c);
        if (!l.ring) {
            // Both channels succeed or neither does; a ring already assigned to the left channel
            // is dropped again.
            for (Line& k : line_) k = Line{};
            return false;
        }
        l.len = n;
        l.tap_delay = n;
    }
    reset();
    return true;
}

void LIM_DELAY::reset() noexcept {
    for (Line& l : line_) {
        l.write_pos = 0;
        if (l.len <= 0 || !l.ring) {
            l.tap_pos = 0;
            continue;
        }
        // The remainder takes the sign of the dividend, so it needs wrapping. A length of 100 with
        // a delay of 30 gives -30 and then position 70; a delay equal to the length gives 0.
        const int32_t back = (0 - l.tap_delay) % l.len;
        l.tap_pos = back < 0 ? back + l.len : back;
        std::fill(l.ring, l.ring + l.len, 0.0);
    }
}

// ---- LIM_CORE --------------------------------------------------------------

LIM_CORE::LIM_CORE() = default;

// Fills both entries whatever the character is and returns how many are in use. Null flags count
// as both off.
int32_t LIM_CORE::stage_settings(double c, double t, const uint8_t flags[2],
                                 LIM_STAGE_SETTINGS out[k_max_stages]) noexcept {
    const Character_Curves& curves = character_curves();
    c = unit(c);
    t = unit(t);
    // Squaring gives finer control at the low end: t = 0 gives 5 ms, 0.5 gives 31.25 ms and 1
    // gives 110 ms.
    const double level_ms = 105.0 * t * t + 5.0;
    const double env_shape = 0.6 * c * c + 0.2;

    LIM_STAGE_SETTINGS& s1 = out[0];
    // A cubic can swing past its table values between points, so the curve results are held to a
    // floor here and for the window, and to 0..1 for the shape.
    s1.attack_ms = std::max(curves.attack.eval(c), k_min_attack_ms);
    s1.release_ms = 199.0 * std::pow(t, 2.4) + 1.0;
    s1.window_ms = std::max(curves.window.eval(c), k_min_window_ms);
    s1.shape = std::clamp(curves.shape.eval(c), 0.0, 1.0);
    s1.level_ms = level_ms;
    s1.env_shape = env_shape;
    s1.source = LIM_STAGE::k_src_input;
    s1.auto_env = flags ? flags[0] : 0;

    LIM_STAGE_SETTINGS& s2 = out[1];
    s2.attack_ms = 10.0 * c * c + 1.0;
    s2.release_ms = 99.0 * std::pow(t, 2.8) + 1.0;
    s2.window_ms = 4.0 * c * c + 1.0;
    s2.shape = 0.2 * c * c * c + 0.1;
    s2.level_ms = level_ms;
    s2.env_shape = env_shape;
    s2.source = LIM_STAGE::k_src_leaving;
    s2.auto_env = flags ? flags[1] : 0;

    return c > k_two_stage_character ? 2 : 1;
}

int32_t LIM_CORE::setup(double character, double transient, const uint8_t flags[2], double sample_rate) {
    // Cleared first, so that any early return leaves the core unconfigured instead of running on a
    // mix of old and new stages.
    configured_ = false;
    stage_count_ = 0;
    if (!(std::isfinite(sample_rate) && sample_rate > 0.0 && sample_rate <= k_max_sample_rate)) return k_bad_rate;

    LIM_STAGE_SETTINGS s[k_max_stages];
    const int32_t count = stage_settings(character, transient, flags, s);
    try {
        for (int32_t i = 0; i < count; ++i) {
            LIM_STAGE& st = stage_[static_cast<std::size_t>(i)];
            const LIM_STAGE_SETTINGS& si = s[i];
            st.design(si.attack_ms, si.release_ms, si.window_ms, si.shape, si.level_ms, si.env_shape, sample_rate);
            // Read only after design, which sets the window; the delay must have this same length
            // for the gain to line up with the audio.
            delay_len_[i] = st.window_len();
            st.source = si.source;
            if (!delay_[static_cast<std::size_t>(i)].setup(delay_len_[i])) return k_no_memory;
            st.auto_attack = st.auto_release = si.auto_env != 0;
        }
    } catch (const std::exception&) {
        return k_no_memory;
    }
    stage_count_ = count;
    configured_ = true;
    return k_ok;
}

int32_t LIM_CORE::look_ahead_for(double character, double sample_rate) noexcept {
    if (!(std::isfinite(sample_rate) && sample_rate > 0.0 && sample_rate <= k_max_sample_rate)) return 0;
    LIM_STAGE_SETTINGS s[k_max_stages];
    // The window times depend on the character alone, so transient 0 and null flags do not affect
    // the result.
    const int32_t count = stage_settings(character, 0.0, nullptr, s);
    int32_t total = 0;
    for (int32_t i = 0; i < count; ++i) total += LIM_STAGE::window_len_for(s[i].window_ms, sample_rate);
    return total;
}

int32_t LIM_CORE::look_ahead() const noexcept {
    if (!configured_) return 0;
    // The count is checked because delay_len_[1] can still hold the length from an earlier
    // two-stage setup.
    return delay_len_[0] + (stage_count_ == 2 ? delay_len_[1] : 0);
}

void LIM_CORE::process_sample(const double in[2], double out[2], double gain[2], double drive,
                              double link) noexcept {
    if (!configured_) return;
    double g1[2];
    // With two stages the channel link is split: link 0.5 becomes 0.25 here and 1 - 0.5 * 0.5 =
    // 0.75 in the second stage. At 0 and 1 both stages get the value unchanged.
    stage_[0].compute_gain(in, drive, stage_count_ == 2 ? link * link : link, g1);
    for (int32_t c = 0; c < 2; ++c) {
        // Drive is applied to the delayed sample as well, because compute_gain receives the
        // undriven input and the drive separately.
        out[c] = delay_[0].process(c, in[c] * drive) * g1[c];
        gain[c] = g1[c];
    }
    if (stage_count_ == 2) {
        const double v[2] = {out[0], out[1]};
        const double k = 1.0 - link;
        double g2[2];
        // The drive is 1.0 here since the first stage's output already contains it.
        stage_[1].compute_gain(v, 1.0, 1.0 - k * k, g2);
        for (int32_t c = 0; c < 2; ++c) {
            out[c] = delay_[1].process(c, v[c]) * g2[c];
            // The reported gain is the product of both stages; it includes neither the drive nor
            // the final clamp.
            gain[c] *= g2[c];
        }
    }
    // The smoothers and low-passes follow the window peak with a lag, so the
    // stages alone can leave a small overshoot (below 2 %) after a fast
    // release; the ceiling itself is kept here.
    for (int32_t c = 0; c < 2; ++c) out[c] = std::clamp(out[c], -1.0, 1.0);
}

void LIM_CORE::reset() noexcept {
    if (!configured_) return;
    // Only the stages in use are cleared; their design and delay lengths stay, so processing can
    // go on without another setup.
    for (int32_t i = 0; i < stage_count_; ++i) {
        stage_[static_cast<std::size_t>(i)].reset();
        delay_[static_cast<std::size_t>(i)].reset();
    }
}

} // namespace QEV::DSP
