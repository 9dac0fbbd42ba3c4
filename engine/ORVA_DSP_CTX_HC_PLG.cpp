/*
 * Turns two hearing-correction target curves into a pair of FIR filters and keeps them for the
 * convolution to copy. The update functions build on each other: `setup_xs` hands out target
 * planes for the caller to fill, `update_fir_len` sizes the FFT and buffers, and `update_fir_data`
 * refuses to design unless the sized length matches the block's. A design moves each channel
 * through the stages of `fir_`, then copies the final stage into the unpublished half of `out_`.
 * `Side_Worker` lends a second thread to the minimum-phase step.
 */
#include "engine/ORVA_DSP_CTX_HC_PLG.h"

#include "foundation/Debug_Log.h"
#include "foundation/Format.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <mutex>
#include <vector>

namespace QEV::DSP::IMPL {
namespace {

// log2(10) / 20, so exp2(k_db_to_log2 * dB) equals 10^(dB / 20): +6 dB gives about 1.995 and -20
// dB gives 0.1.
constexpr float k_db_to_log2 = 0.1660964f;
// The smallest normal float. Squared magnitudes below it are reported as minus infinity, which
// keeps zero out of the logarithm.
constexpr float k_min_square = 1.1754944e-38f;
constexpr double k_two_pi = 6.283185307179586;

/// Interleaved (r0 i0 r1 i1 r2 i2 r3 i3) to half-complex (r0 r1 r2 r3 i0 i1
/// i2 i3), block by block over `n` floats (a multiple of 8), in place.
void to_half_complex(float* x, int32_t n) noexcept {
    for (int32_t b = 0; b + 8 <= n; b += 8) {
        // The permutation overlaps itself in place, so each block is built here in full before it
        // overwrites its source.
        float t[8];
        for (int k = 0; k < 4; ++k) {
            t[k] = x[b + 2 * k];
            t[4 + k] = x[b + 2 * k + 1];
        }
        std::copy(t, t + 8, x + b);
    }
}

/// The design window of a filter of length `n` (a Blackman window over
/// n - 1 steps, each weight a double of a single-precision phase). Made once
/// per length and shared, read-only, by every designer of the process: the
/// instances a host opens design alike. Allocates on its first call for a
/// length. [main-thread, timer-thread & update side]
std::shared_ptr<const std::vector<double>> design_window(int32_t n) {
    static std::mutex mutex;
    // Weak references let a window die with its last designer; the list itself keeps none alive.
    static std::vector<std::weak_ptr<const std::vector<double>>> made;
    // Held while the window is computed too, so two designers asking for the same new length
    // cannot both build it.
    std::lock_guard lock(mutex);
    for (const auto& w : made)
        if (auto alive = w.lock(); alive && static_cast<int32_t>(alive->size()) == n) return alive;
    auto window = std::make_shared<std::vector<double>>(static_cast<std::size_t>(std::max(n, 0)));
    const float omega = static_cast<float>(k_two_pi / static_cast<double>(n - 1));
    for (int32_t j = 0; j < n; ++j) {
        const float wj = omega * static_cast<float>(j);
        (*window)[static_cast<std::size_t>(j)] = 0.4243801 - 0.4973406 * static_cast<double>(std::cos(wj)) +
                                                 0.0782793 * std::cos(2.0 * static_cast<double>(wj));
    }
    // Dropping dead entries before each insertion keeps the list from growing with every length
    // ever used.
    std::erase_if(made, [](const auto& w) { return w.expired(); });
    made.push_back(window);
    return window;
}

/// The inverse permutation.
void to_interleaved(float* x, int32_t n) noexcept {
    for (int32_t b = 0; b + 8 <= n; b += 8) {
        float t[8];
        for (int k = 0; k < 4; ++k) {
            t[2 * k] = x[b + k];
            t[2 * k + 1] = x[b + 4 + k];
        }
        std::copy(t, t + 8, x + b);
    }
}

/// Scales `y` to the energy of `x` (n samples each). The minimum-phase
/// conversion keeps |H| only up to a gain: it works on a copy weighted by
/// 0.99999^i, which damps a response centred at N/2 by 0.99999^(N/2) (0.7 dB
/// at N = 16384) and gives the damping back only near its new start.
void keep_energy(const float* x, float* y, int32_t n) noexcept {
    // Summed in double, since a long filter adds many tiny squares to a large total.
    double ex = 0.0, ey = 0.0;
    for (int32_t i = 0; i < n; ++i) {
        ex += static_cast<double>(x[i]) * x[i];
        ey += static_cast<double>(y[i]) * y[i];
    }
    // The negated test also catches a NaN. In these cases `y` keeps its unscaled samples, as no
    // usable gain exists.
    if (!(ey > 0.0) || !std::isfinite(ex) || !std::isfinite(ey)) return;
    // Energy grows with the square of the gain: ex = 4 and ey = 1 give g = 2.
    const float g = static_cast<float>(std::sqrt(ex / ey));
    for (int32_t i = 0; i < n; ++i) y[i] *= g;
}

} // namespace

ORVA_DSP_CTX_HC_PLG::Side_Worker::~Side_Worker() {
    if (!thread_.joinable()) return;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // Set under the mutex so that `loop` cannot test its condition, miss the change and then
        // sleep through the notification.
        stop_ = true;
    }
    cv_.notify_all();
    thread_.join();
}

// The previous job must have been waited for. A second start during a running job would have its
// `busy_` cleared by the first job's end, and `wait` would return too early.
bool ORVA_DSP_CTX_HC_PLG::Side_Worker::start(void (*job)(void*), void* arg) noexcept {
    if (!thread_.joinable()) {
        // Thread creation can throw, and this function is noexcept, so the failure becomes a
        // return value.
        try {
            thread_ = std::thread([this] { loop(); });
        } catch (...) {
            return false;
        }
    }
    {
        std::lock_guard<std::mutex> lock(mutex_);
        job_ = job;
        arg_ = arg;
        // Set here rather than by the worker, so a `wait` that follows at once cannot return
        // before the job has been picked up.
        busy_ = true;
    }
    cv_.notify_all();
    return true;
}

// Returns immediately when no job was started. Passing through the mutex also makes the job's
// results visible to the caller.
void ORVA_DSP_CTX_HC_PLG::Side_Worker::wait() noexcept {
    std::unique_lock<std::mutex> lock(mutex_);
    cv_.wait(lock, [this] { return !busy_; });
}

void ORVA_DSP_CTX_HC_PLG::Side_Worker::loop() noexcept {
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
        cv_.wait(lock, [this] { return stop_ || job_ != nullptr; });
        if (stop_) return;
        void (*job)(void*) = job_;
        void* arg = arg_;
        // Cleared before the job runs, otherwise the next pass would run the same job again.
        job_ = nullptr;
        // The job runs without the lock, so `wait` can block on the condition variable meanwhile.
        lock.unlock();
        job(arg);
        lock.lock();
        busy_ = false;
        cv_.notify_all();
    }
}

// Touches only channel c's stages and plan, which is what lets both channels run at the same time.
bool ORVA_DSP_CTX_HC_PLG::design_minimum(int32_t c, int32_t n) noexcept {
    float* linear = stage(c, k_linear);
    float* minimum = stage(c, k_minimum);
    bool ok = false;
    // An exception leaving this noexcept function would end the process, so a throwing setup
    // counts as a failed conversion.
    try {
        ok = min_phase_[c].setup(4, n);
    } catch (...) {
        ok = false;
    }
    if (!ok || !min_phase_[c].run(linear, n, minimum, n)) return false;
    keep_energy(linear, minimum, n);
    return true;
}

ORVA_DSP_CTX_HC_PLG::ORVA_DSP_CTX_HC_PLG() {
    fir_.resize_ne();
    fir_.set_name("DSP::MB_FIR");
    for (int b = 0; b < 2; ++b) {
        out_[b].set_dims(2);
        out_[b].resize_ne();
    }
    xs_.resize_ne();
}

void ORVA_DSP_CTX_HC_PLG::init_upd_proc() {
    upd.name = "dsp(hc)";
    upd.resize(3);
    upd.fn(k_fn_xs).init("XS", 1, 1);
    upd.fn(k_fn_xs).f0 = [this] { setup_xs(); };
    upd.fn(k_fn_len).init("LEN", 1, 1);
    upd.fn(k_fn_len).f0 = [this] { update_fir_len(); };
    upd.fn(k_fn_data).init("DATA", 1, 1);
    upd.fn(k_fn_data).f0 = [this] { update_fir_data(); };
    param.fir_len = 0;
    flip_.store(0, std::memory_order_release);
}

// The plane belongs to this context. Take both channels with no design or resize in between, or
// they may come from different pairs or point to old storage.
float* ORVA_DSP_CTX_HC_PLG::get_buf(int32_t flag, int32_t channel, int32_t /*j*/) noexcept {
    if (flag != 0 || channel < 0 || channel > 1) return nullptr;
    return out_[flip() & 1].ptr_i(channel);
}

// Reports storage, not a finished design: `update_fir_len` sizes both pairs before a design of
// that length exists.
int32_t ORVA_DSP_CTX_HC_PLG::published_length() const noexcept {
    auto& buf = const_cast<vbuf::v_mbuf<vtt::f32x4>&>(out_[flip() & 1]);
    if (!buf.ok() || !buf.ptr_i(0) || !buf.ptr_i(1)) return 0;
    return static_cast<int32_t>(buf.elem_i(0).length());
}

float* ORVA_DSP_CTX_HC_PLG::stage(int32_t channel, Stage k) noexcept {
    if (channel < 0 || channel > 1 || k < 0 || k >= k_stage_count || !sized_) return nullptr;
    return fir_.ptr_i(channel, k);
}

void ORVA_DSP_CTX_HC_PLG::setup_xs() {
    xs_.set_name("DSP::MB_XS");
    const int32_t n = std::max(param.xs_len_fd, 0);
    auto& log = dlog();
    if (log.is_enabled("DSP.SETUP.XS", 1)) {
        log.print(0, "ORVA_DSP_CTX_HC_PLG::setup_xs()");
        log.print(1, "XS N = %d\n", n);
    }
    xs_.set_elem_len(n);
    xs_.mb_sync();
    if (!xs_.ok()) {
        log.print_tag("dsp", 0, "error: no memory for the hearing-correction targets (%d points)", n);
        // `update_fir_data` reads a null target as 0 dB at each bin, so a failure here leads to a
        // flat curve.
        param.target[0] = param.target[1] = nullptr;
        return;
    }
    // Zero means 0 dB, so the curve is flat until the caller fills it. The pointers below must be
    // fetched again after each call.
    xs_.zero();
    param.target[0] = n > 0 ? xs_.ptr_i(0, 0) : nullptr;
    param.target[1] = n > 0 ? xs_.ptr_i(1, 0) : nullptr;
}

void ORVA_DSP_CTX_HC_PLG::update_fir_len() {
    const int32_t n = param.fir_len;
    auto& log = dlog();
    const bool detail = log.is_enabled("DSP.FIR.LEN", 1);
    if (detail) log.print(0, "ORVA_DSP_CTX_HC_PLG::update_fir_len()");
    // The size alone is not enough: after a failed buffer allocation the FFT already has length n,
    // and `sized_` being false makes the next call try again.
    if (sized_ && n == fft_.size()) {
        if (detail) log.print(1, "<filter length has not changed> FLT_N = %d\n", n);
        return;
    }
    // Cleared before anything changes, so an early return leaves `stage` giving null and
    // `update_fir_data` refusing to run.
    sized_ = false;
    fft_.name = "orva::hc::fft_hc";
    if (!fft_.setup(n)) {
        log.print_tag("dsp", 0, "error: no hearing-correction filter of length %d", n);
        return;
    }
    if (detail) log.print(1, "FLT_N = %d, FD_N = %d", n, n / 2 + 1);
    for (int c = 0; c < 2; ++c)
        for (int k = 0; k < k_stage_count; ++k) {
            int64_t len = n;
            // The N/2 + 1 complex bins need N + 2 floats, padded to whole blocks of 8. N = 1024
            // has 513 bins, or 1026 floats, and gets 1032.
            if (k == k_target_spec || k == k_fir_spec) len = 2 * (n / 2) + 8;
            else if (k == k_response || k == k_bin_fq) len = n / 2 + 1;
            fir_.elem_i(c, k).set_len(len);
        }
    fir_.mb_sync();
    bool ok = fir_.ok();
    if (ok) fir_.zero();
    for (int b = 0; b < 2; ++b) {
        out_[b].set_name(format_str("DSP::MB_FIR_OUT[%d]", b));
        // Both pairs are resized, the published one included, so pointers taken from `get_buf`
        // earlier are no longer valid.
        out_[b].set_elem_len(n);
        if (out_[b].mb_sync()) out_[b].zero();
        ok = ok && out_[b].ok();
    }
    if (!ok) {
        log.print_tag("dsp", 0, "error: no memory for the hearing-correction filter buffers (N = %d)", n);
        return;
    }
    sized_ = true;
}

void ORVA_DSP_CTX_HC_PLG::update_fir_data() {
    const int32_t n = param.fir_len;
    auto& log = dlog();
    // Length 0 means no filter is wanted and returns quietly; a positive length that was not sized
    // is reported. The published pair stays as it was in both cases.
    if (n <= 0 || !sized_ || n != fft_.size()) {
        if (n > 0) log.print_tag("dsp", 0, "error: hearing-correction filter of length %d not designed (not sized)", n);
        return;
    }
    const int32_t fd = n / 2 + 1;
    const double sr = param.sample_rate;
    const int32_t xs_n = param.xs_len_fd;
    const float fmax = param.xs_max_fq;
    const float delta = static_cast<float>(sr / static_cast<double>(static_cast<float>(n - 1)));
    const bool detail = log.is_enabled("DSP.FIR.DATA", 1);
    const bool trace = log.is_enabled("DSP.FIR.DATA", 3);
    if (detail) {
        log.print(0, "ORVA_DSP_CTX_HC_PLG::update_fir_data()");
        log.print(1, "FLT_N = %d, FD_N = %d", n, fd);
        log.print(1, "SR = %g, XS_MAX_FQ = %g, D_FQ = %g", sr, static_cast<double>(fmax), static_cast<double>(delta));
        log.print(1, "MIN PHASE = %s", param.min_phase ? "YES" : "NO");
    }

    // Summed over both channels, so the one gain derived from it preserves the level difference
    // between left and right.
    double energy = 0.0;
    int32_t bad_levels = 0;
    bool min_phase_failed = false;
    for (int c = 0; c < 2; ++c) {
        const float* target = param.target[c];
        float* spectrum = stage(c, k_target_spec);
        float* bins = stage(c, k_bin_fq);
        // Also clears the padding behind the last bin, which the loop below never writes but the
        // permutation and the FFT buffer include.
        std::fill(spectrum, spectrum + n + 8, 0.0f);
        const float last = target && xs_n > 0 ? target[xs_n - 1] : 0.0f;
        for (int32_t i = 0; i < fd; ++i) {
            const float f = static_cast<float>(i) * delta;
            bins[i] = f;
            float level = 0.0f;
            int32_t j = 0;
            if (target && xs_n > 0 && fmax > 0.0f) {
                if (f > fmax) {
                    level = last;
                } else {
                    // With 101 grid points up to 20000 Hz, f = 1050 gives x = 5.25, so j = 5, the
                    // point at 1000 Hz. The clamp guards against rounding at the upper end.
                    const float x = f * static_cast<float>(xs_n - 1) / fmax;
                    j = std::clamp(static_cast<int32_t>(x), 0, xs_n - 1);
                    level = target[j];
                }
            }
            if (!std::isfinite(level)) {
                // A broken target point corrects nothing rather than
                // silencing the whole filter.
                level = 0.0f;
                ++bad_levels;
            }
            if (trace)
                log.print(0, "[%04d] [%d] fq = %g, mag = %g dB", i, j, static_cast<double>(f), static_cast<double>(level));
            const float m = std::exp2(k_db_to_log2 * level);
            spectrum[2 * i] = m;
            // A purely real spectrum gives a response symmetric around index 0, which the rotation
            // below relies on.
            spectrum[2 * i + 1] = 0.0f;
            energy += static_cast<double>(m) * m;
        }
        to_half_complex(spectrum, n + 8);
        float* zero_phase = stage(c, k_zero_phase);
        float* linear = stage(c, k_linear);
        fft_.inverse(spectrum, zero_phase);
        const int32_t half = n / 2;
        // Moves index 0 to the middle: for n = 1024, linear[512] reads zero_phase[0] and linear[0]
        // reads zero_phase[512].
        for (int32_t j = 0; j < n; ++j) linear[j] = zero_phase[(j + half) % n];
        if (!window_ || static_cast<int32_t>(window_->size()) != n) window_ = design_window(n);
        const double* w = window_->data();
        for (int32_t j = 0; j < n; ++j) linear[j] = static_cast<float>(linear[j] * w[j]);
    }
    if (param.min_phase) {
        // Lives on this stack frame while the worker writes to it, so the block must not be left
        // before the job has ended.
        struct Right_Job {
            ORVA_DSP_CTX_HC_PLG* self;
            int32_t n;
            bool ok;
        } right{this, n, false};
        auto run_right = [](void* p) {
            auto* j = static_cast<Right_Job*>(p);
            j->ok = j->self->design_minimum(1, j->n);
        };
        const bool parallel = worker_.start(run_right, &right);
        const bool left_ok = design_minimum(0, n);
        if (parallel) worker_.wait();
        else run_right(&right);
        // Read only after the wait. One failed channel sends both back to linear phase, so the two
        // keep the same delay.
        min_phase_failed = !left_ok || !right.ok;
    }
    if (bad_levels > 0)
        log.print_tag("dsp", 0, "error: %d target levels were not finite and count as 0 dB", bad_levels);
    // A channel whose minimum-phase conversion failed would be silent: the
    // pair stays linear phase instead.
    const bool use_min = param.min_phase && !min_phase_failed;
    if (min_phase_failed) log.print_tag("dsp", 0, "error: minimum-phase design failed, linear phase used");
    const Stage final_stage = use_min ? k_minimum : k_linear;

    // Both targets at +6 dB give rms = 1.995 and a gain of 0.501, which yields the same filters as
    // two flat 0 dB targets.
    const double rms = std::sqrt(energy / (2.0 * fd));
    // An overflowed or vanishing sum gives no usable gain, and the filters then stay unscaled.
    if (rms > 1e-12 && std::isfinite(rms)) {
        const float g = static_cast<float>(1.0 / rms);
        for (int c = 0; c < 2; ++c) {
            float* h = stage(c, final_stage);
            for (int32_t j = 0; j < n; ++j) h[j] *= g;
        }
    }
    if (detail) log.print(1, "freq rms = %g (%g dB)", rms, 20.0 * std::log10(rms));

    // The response is measured on the finished filter, so it includes the effects of the window,
    // the phase conversion and the gain.
    for (int c = 0; c < 2; ++c) {
        float* spectrum = stage(c, k_fir_spec);
        float* resp = stage(c, k_response);
        std::fill(spectrum, spectrum + n + 8, 0.0f);
        std::fill(resp, resp + fd, 0.0f);
        fft_.forward(stage(c, final_stage), spectrum);
        to_interleaved(spectrum, n + 8);
        for (int32_t k = 0; k < fd; ++k) {
            const float re = spectrum[2 * k], im = spectrum[2 * k + 1];
            const float sq = re * re + im * im;
            // Ten times the logarithm of the square equals 20 log10 of the magnitude: sq = 0.25
            // gives -6.02 dB.
            resp[k] = sq < k_min_square ? -INFINITY : 10.0f * std::log10(sq);
        }
    }
    // Bin frequencies are the same for both channels, so channel 0 serves for both. These pointers
    // last until the next resize.
    param.bin_fq = stage(0, k_bin_fq);
    param.response[0] = stage(0, k_response);
    param.response[1] = stage(1, k_response);

    const int32_t spare = 1 - (flip() & 1);
    float* dst[2] = {out_[spare].ptr_i(0), out_[spare].ptr_i(1)};
    if (!dst[0] || !dst[1] || out_[spare].elem_i(0).length() != n) return;
    for (int c = 0; c < 2; ++c) {
        const float* src = stage(c, final_stage);
        for (int32_t j = 0; j < n; ++j) dst[c][j] = std::isfinite(src[j]) ? src[j] : 0.0f;
    }
    out_delay_[spare] = delay_for(n, use_min);
    // The release store pairs with the acquire in `flip`: whoever sees the new bit also sees the
    // samples and the delay written before it.
    flip_.store(spare, std::memory_order_release);
}

} // namespace QEV::DSP::IMPL
