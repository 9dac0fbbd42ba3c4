#include "engine/LIM_STAGE.h"

#include <algorithm>
#include <cmath>

namespace QEV::DSP {
namespace {

/// Longest window the stage accepts, samples (far beyond any real rate).
constexpr double k_max_window = 1 << 24;

/// Highest filter frequency as a share of the sample rate.
constexpr double k_max_freq_ratio = 0.45;

/// A one-section low-pass of the stage: cookbook form, Q 0.5, gain 1.
vdsp::biquad design_low_pass(double freq, double sample_rate) noexcept {
    vdsp::biquad_spec lp;
    lp.freq = freq;
    lp.gain = 1.0;
    lp.q = 0.5;
    lp.scale = 1.0;
    lp.kind = 11;
    lp.type = 1;
    lp.form = 0;
    lp.passes = 1;
    lp.normalise = 0;
    vdsp::biquad q;
    q.design(lp, sample_rate);
    return q;
}

/// Smoothing coefficient of a time constant in ms.
double time_coef(double ms, double sample_rate) noexcept { return std::exp(-1.0 / (ms * 0.001 * sample_rate)); }

} // namespace

void LIM_FILTER::set(const vdsp::biquad& q) noexcept {
    count = 1;
    sec = LIM_BIQUAD{0.0, 0.0, q.b0, q.b1, q.b2, q.a1, q.a2, q.passes};
}

void LIM_PEAK_WINDOW::set_window(int32_t n) {
    n_ = std::max(n, 0);
    in_.assign(static_cast<std::size_t>(n_), 0.0);
    out_.assign(static_cast<std::size_t>(n_) + 1, Entry{0.0, 0.0});
    reset();
}

void LIM_PEAK_WINDOW::reset() noexcept {
    // Magnitudes are never negative, so a zero stands for an empty stack's
    // maximum.
    std::fill(in_.begin(), in_.end(), 0.0);
    in_n_ = n_;
    in_max_ = 0.0;
    out_n_ = 0;
    if (!out_.empty()) out_[0] = Entry{0.0, 0.0};
}

void LIM_PEAK_WINDOW::move_over() noexcept {
    double run = 0.0;
    while (in_n_ > 0) {
        const double v = in_[static_cast<std::size_t>(--in_n_)];
        run = v > run ? v : run;
        out_[static_cast<std::size_t>(++out_n_)] = Entry{v, run};
    }
    in_max_ = 0.0;
}

int32_t LIM_STAGE::window_len_for(double window_ms, double sample_rate) noexcept {
    const double len = std::clamp(std::trunc(0.001 * sample_rate * window_ms + 0.5), 0.0, k_max_window);
    int32_t n = static_cast<int32_t>(len);
    if (n & 1) n = (n + 1) & ~1;
    return n;
}

void LIM_STAGE::design(double attack_ms, double release_ms, double window_ms, double d, double level_ms, double f,
                       double sample_rate) {
    sample_rate_ = sample_rate;
    level_ms_ = level_ms;
    level_coef_ = std::exp(-1000.0 / (level_ms * sample_rate));

    attack_ms_ = attack_ms;
    release_ms_ = release_ms;
    const double y = time_coef(attack_ms, sample_rate);
    const double z = time_coef(release_ms, sample_rate);
    for (Smoother& s : smooth_) {
        s.coef[k_attack] = y;
        s.coef[k_release] = z;
    }

    const int32_t n = window_len_for(window_ms, sample_rate);
    window_len_ = n;
    set_window(0, n);
    set_window(1, n);

    freq_[0] = 5020.0 - 5000.0 * std::pow(d, 0.2);
    freq_[1] = 10050.0 - 10000.0 * std::pow(d, 0.1);
    freq_[2] = 501.0 - 500.0 * std::pow(f, 0.2);
    freq_[3] = 501.0 - 500.0 * std::pow(f, 0.1);
    // Below about 22 kHz a frequency could lie above Nyquist, where the
    // section would be unstable.
    for (double& fq : freq_) fq = std::min(fq, k_max_freq_ratio * sample_rate);
    const vdsp::biquad qa = design_low_pass(freq_[0], sample_rate);
    const vdsp::biquad qb = design_low_pass(freq_[1], sample_rate);
    const vdsp::biquad qc = design_low_pass(freq_[2], sample_rate);
    const vdsp::biquad qd = design_low_pass(freq_[3], sample_rate);
    for (int c = 0; c < 2; ++c) {
        filt_a_[c].set(qa);
        filt_b_[c].set(qb);
        filt_c_[c].set(qc);
        filt_d_[c].set(qd);
    }
    reset();
}

void LIM_STAGE::set_window(int32_t ch, int32_t n) { window_[static_cast<std::size_t>(ch & 1)].set_window(n); }

void LIM_STAGE::reset() noexcept {
    for (int c = 0; c < 2; ++c) {
        window_[c].reset();
        smooth_[c].state = 0.0;
        filt_a_[c].clear_state();
        filt_b_[c].clear_state();
        filt_c_[c].clear_state();
        filt_d_[c].clear_state();
        peak_pow_[c] = 0.0;
        mean_pow_[c] = 0.0;
    }
}

void LIM_STAGE::compute_gain(const double x[2], double drive, double link, double gain[2]) noexcept {
    // Channels as separate scalars: mixing scalar stores with paired loads
    // stalls store forwarding.
    const double mag_l = std::fabs(x[0]), mag_r = std::fabs(x[1]);
    double leave_l, leave_r;
    const double det_l = window_[0].push(mag_l, leave_l) * drive;
    const double det_r = window_[1].push(mag_r, leave_r) * drive;
    double o_l = det_l, o_r = det_r;
    if (link > 0.0) {
        o_l = std::max(det_l, link * det_r);
        o_r = std::max(det_r, link * det_l);
    }

    if (auto_attack || auto_release) {
        // The level detector only feeds the automatic envelope.
        double a_l = source == k_src_input ? mag_l : leave_l;
        double a_r = source == k_src_input ? mag_r : leave_r;
        if (link > 0.0) {
            const double l = a_l;
            a_l = std::max(a_l, link * a_r);
            a_r = std::max(a_r, link * l);
        }
        update_envelope(0, a_l);
        update_envelope(1, a_r);
    }

    gain[0] = smooth_gain(0, o_l);
    gain[1] = smooth_gain(1, o_r);
}

void LIM_STAGE::update_envelope(int ch, double a) noexcept {
    const double c = level_coef_;
    const double s = a * a;
    const double p = std::max(c * peak_pow_[ch] + (1.0 - c) * s, s);
    const double m = c * mean_pow_[ch] + (1.0 - c) * s;
    peak_pow_[ch] = p;
    mean_pow_[ch] = m;
    if (!(m > 0.0 && p / m > 0.0)) return; // silence: the times stay
    const double r = 2.0 * m / p;
    const double g = attack_ms_ * r;
    const double f = release_ms_ * r;
    if (auto_attack) {
        const double t = std::max(filt_c_[ch].process(g), k_min_auto_ms);
        smooth_[ch].coef[k_attack] = time_coef(t, sample_rate_);
    }
    if (auto_release) {
        // A release setting below the attack setting makes f - g negative;
        // the floor keeps the smoother stable.
        const double t = std::max(filt_d_[ch].process(f - g), k_min_auto_ms);
        smooth_[ch].coef[k_release] = time_coef(t, sample_rate_);
    }
}

double LIM_STAGE::smooth_gain(int ch, double o) noexcept {
    const double level = filt_b_[ch].process(o);
    Smoother& s = smooth_[ch];
    // Indexed rather than branched: the comparison flips unpredictably.
    const double coef = s.coef[s.state >= level ? k_release : k_attack];
    s.state = level + (s.state - level) * coef;
    const double e = filt_a_[ch].process(s.state);
    // Only a level above full scale reduces the gain; at or below it (zero
    // and a filter's undershoot below zero included) the gain is 1.
    return e > 1.0 ? 1.0 / e : 1.0;
}

} // namespace QEV::DSP
