/*
 * Runs the transform bodies over the channels of a response and holds the spectral steps those
 * bodies share. A channel passes from the fan-out into one body, which analyses it, edits its
 * spectrum under a band weight, and resynthesises it in place, optionally as minimum phase. Worker
 * threads share just a channel counter and a success flag, so each channel is touched by one
 * thread. The magnitude and phase planes must be computed before they are read, which is why
 * analysis and that step are joined here.
 */
#include "engine/CNV_Transforms.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <thread>
#include <vector>

namespace QEV::DSP::IMPL::dsp {
namespace {

/// One channel through the body of `kind`; any exception counts as failure.
bool run_body(uint32_t kind, float* x, int32_t len, float sr, int32_t nch, int32_t c, const float* p) noexcept {
    // Scratch vectors may throw when they grow, and an exception leaving a worker thread would end
    // the process, so it is turned into a result here.
    try {
        switch (kind) {
        case k_tf_invert: return tf_invert(x, len, sr, p);
        case k_tf_resample: return tf_resample(x, len, sr, p);
        case k_tf_diffuse: return tf_diffuse(x, len, sr, nch, c, p);
        case k_tf_tilt: return tf_tilt(x, len, sr, p);
        case k_tf_gdelay: return tf_gdelay(x, len, sr, p);
        // The pair kind also lands here and leaves the channel unchanged, because it needs two
        // channels and runs through run_tf_on_pairs.
        default: return true;
        }
    } catch (...) {
        return false;
    }
}

} // namespace

int32_t tf_worker_count(int32_t nch, int32_t len, int32_t processors) noexcept {
    if (nch < 2 || len < k_tf_thread_min_len || processors < 2) return 0;
    // With 16 processors and 2 channels this gives 2 workers; with 12 channels it gives 8.
    return std::min({processors, k_tf_max_workers, nch});
}

int32_t system_processor_count() noexcept {
    const unsigned n = std::thread::hardware_concurrency();
    // The library reports 0 when the count is unknown, which becomes 1 here.
    return n < 1 ? 1 : static_cast<int32_t>(std::min(n, 1024u));
}

bool run_tf_on_channels(uint32_t kind, float* const* ch, int32_t nch, int32_t len, float sr, const float* p,
                        int32_t processors) {
    if (ch == nullptr || nch < 1 || len < 1) return true;
    const int32_t workers = tf_worker_count(nch, len, processors);
    std::atomic<bool> ok{true};
    std::atomic<int32_t> next{0};
    // Takes channels from the shared counter until none is left.
    auto drain = [&]() noexcept {
        for (;;) {
            // The atomic increment hands out each index once. Relaxed order is enough, since
            // channels are independent and the joins make their samples visible to the caller.
            const int32_t c = next.fetch_add(1, std::memory_order_relaxed);
            if (c >= nch) return;
            if (ch[c] && !run_body(kind, ch[c], len, sr, nch, c, p)) ok.store(false, std::memory_order_relaxed);
        }
    };
    std::vector<std::thread> threads;
    try {
        threads.reserve(static_cast<std::size_t>(workers));
        for (int32_t i = 0; i < workers; ++i) threads.emplace_back(drain);
    } catch (...) {
        // A worker that did not start leaves its channels to the caller below.
    }
    // The caller works only in the serial case or when a thread failed to start; with a full set
    // of workers it just waits.
    if (static_cast<int32_t>(threads.size()) < workers || workers == 0) drain();
    for (std::thread& t : threads) t.join();
    return ok.load(std::memory_order_relaxed);
}

bool run_tf_on_pairs(float* const* ch, int32_t nch, int32_t len, float sr, const float* p) {
    if (ch == nullptr) return true;
    bool ok = true;
    for (int32_t c = 0; c + 1 < nch; c += 2) {
        try {
            // The call stands left of && so that later pairs are still processed after one has
            // failed.
            ok = tf_hrtf(ch[c], ch[c + 1], len, sr, p) && ok;
        } catch (...) {
            ok = false;
        }
    }
    return ok;
}

float clamp01(float v) noexcept { return v > 0.0f ? (v < 1.0f ? v : 1.0f) : 0.0f; }

double nyquist(float sr) noexcept {
    const double fn = static_cast<double>(sr) / 2.0;
    return fn > 0.0 ? fn : 24000.0;
}

double smoothstep(double x) noexcept {
    if (!(x > 0.0)) return 0.0;
    if (x >= 1.0) return 1.0;
    return x * x * (3.0 - 2.0 * x);
}

double map_20_2k(double p) noexcept { return 20.0 * std::pow(100.0, p); }
double map_80_8k(double p) noexcept { return 80.0 * std::pow(100.0, p); }
double map_upper(double p, double fn) noexcept { return 2000.0 * std::pow(std::min(fn, 25000.0) / 2000.0, p); }

TF_Band::TF_Band(double p6, double p7, double fn_hz, double ratio) noexcept : fn(fn_hz), r(ratio) {
    fl = p6 > 0.0 ? map_20_2k(p6) : 0.0;
    fh = p7 > 0.0 ? map_upper(p7, fn) : fn;
    if (fn < fh) fh = fn;
    // The edges can cross only when Nyquist is below 2000 Hz, for instance a lower edge of 2000
    // against an upper one of 1000.
    if (fl > fh) std::swap(fl, fh);
}

double TF_Band::weight(double f) const noexcept {
    double wl = 1.0;
    if (fl != 0.0) {
        const double a = fl / r, b = fl * r;
        // The ramp is linear in Hz between fl / r and fl * r. For fl = 100 and r = 1.1225 it runs
        // from about 89.1 to 112.2 Hz, and the weight at 100 Hz is about 0.457, not one half.
        wl = f <= a ? 0.0 : (f >= b ? 1.0 : smoothstep((f - a) / (b - a)));
    }
    double wh = 1.0;
    // An upper edge at or next to Nyquist means no fade, so the top bins keep full weight.
    if (fh > 0.0 && fh < 0.999 * fn) {
        const double a = fh / r, b = fh * r;
        wh = f <= a ? 1.0 : (f >= b ? 0.0 : 1.0 - smoothstep((f - a) / (b - a)));
    }
    return wl * wh;
}

bool tf_analyse(vdsp::fft_spectrum& sp, const float* x, int32_t len) {
    if (!sp.analyse(len, x)) return false;
    sp.calc_mag_phase();
    return true;
}

int32_t tf_begin(TF_Analysis& a, const float* x, int32_t len, float sr) {
    if (!tf_analyse(a.sp, x, len)) return -1;
    a.bins = a.sp.bins;
    a.fn = nyquist(sr);
    a.delta = static_cast<double>(sr) / a.sp.fft_size;
    // A zero, negative or NaN sample rate gives no positive spacing and ends as 0.
    return a.delta > 0.0 ? 1 : 0;
}

void tf_write_polar(vdsp::fft_spectrum& sp, const float* mag, const double* phase) noexcept {
    float* hc = sp.planes.ptr_i(vdsp::fft_spectrum::SPECTRUM_HC);
    for (int32_t k = 0; k < sp.bins; ++k) {
        const double m = mag[k], ph = phase[k];
        hc_re(hc, k) = static_cast<float>(m * std::cos(ph));
        hc_im(hc, k) = static_cast<float>(m * std::sin(ph));
    }
    for (int32_t k = sp.bins; k < sp.padded_bins; ++k) hc_re(hc, k) = hc_im(hc, k) = 0.0f;
}

void tf_resynthesize(vdsp::fft_spectrum& sp, float* out, int32_t len) noexcept {
    float* hc = sp.planes.ptr_i(vdsp::fft_spectrum::SPECTRUM_HC);
    float* td = sp.planes.ptr_i(vdsp::fft_spectrum::SPARE_TD);
    // A real signal has no imaginary part at its first and last bin, yet bodies may have written
    // one there.
    hc_im(hc, 0) = 0.0f;
    if (sp.bins > 1) hc_im(hc, sp.bins - 1) = 0.0f;
    for (int32_t k = sp.bins; k < sp.padded_bins; ++k) hc_re(hc, k) = hc_im(hc, k) = 0.0f;
    sp.inverse(hc, td);
    const int32_t n = std::min(len, sp.fft_size);
    std::memcpy(out, td, static_cast<std::size_t>(n) * sizeof(float));
    if (len > n) std::memset(out + n, 0, static_cast<std::size_t>(len - n) * sizeof(float));
}

bool tf_min_phase(float* td, int32_t len, float* out) {
    if (td == nullptr || out == nullptr || len < 1) return false;
    // For len = 8, td[4] moves to the front and the centre td[0] lands at index 4.
    std::rotate(td, td + len / 2, td + len);
    return vdsp::make_min_phase(4, td, len, out, len);
}

void tf_unwrap(const float* phase, double* unwrapped, int32_t bins) noexcept {
    if (bins < 1) return;
    unwrapped[0] = phase[0];
    for (int32_t k = 1; k < bins; ++k) {
        double d = static_cast<double>(phase[k]) - static_cast<double>(phase[k - 1]);
        // A step from 3 to -3 gives d = -6, which becomes about 0.283, so the phase continues to
        // 3.283. One turn is added at most, so neighbouring inputs must differ by no more than 3
        // pi.
        if (d > M_PI) d -= 2.0 * M_PI;
        else if (d < -M_PI) d += 2.0 * M_PI;
        unwrapped[k] = unwrapped[k - 1] + d;
    }
}

} // namespace QEV::DSP::IMPL::dsp
