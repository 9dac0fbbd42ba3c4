#pragma once
// Impulse-response transforms of the convolution slots: six kinds that
// reshape one channel (or a channel pair) of a slot's response in the
// frequency domain, the fan-out of per-channel work over worker threads and
// the spectral conventions the kinds share.
//
// Each body rewrites its samples in place from its eight normalised
// parameters (clamped to 0..1 before use). A body analyses LEN samples with
// an FFT of N = the smallest power of two >= LEN (at least 16), B = N/2 + 1
// bins; bin k lies at k * SR / N. Bodies return false only when storage could
// not be had (the samples may then be half written); every other case,
// including "nothing to do", returns true.
//
// Threads: bodies run on the update side or on the workers of
// `run_tf_on_channels`; each call reads only its parameters, writes only its
// channel(s) and uses its own analysers and its thread's scratch vectors, so
// a channel's result does not depend on the thread that computed it.
// Never on the audio thread (they allocate).

#include "dsplib/fft_spectrum.h"

#include <cstdint>

namespace QEV::DSP::IMPL::dsp {

/// Transform kinds, the index of the `cnv_tf0` / `cnv_tf1` choices; any
/// other value is bypassed.
enum CNV_TF_KIND : uint32_t {
    k_tf_invert = 0,
    k_tf_resample = 1,
    k_tf_diffuse = 2,
    k_tf_tilt = 3,
    k_tf_gdelay = 4,
    k_tf_hrtf = 5,
    k_tf_kind_count = 6,
};

/// Length from which a multi-channel transform fans out over worker threads.
inline constexpr int32_t k_tf_thread_min_len = 32768;
/// Most worker threads one transform starts.
inline constexpr int32_t k_tf_max_workers = 8;

// --- The bodies (each in its own source file) --------------------------------

/// "INVERT": smoothed, regularised, limited magnitude inversion with fades
/// and a phase scale or minimum-phase blend.
bool tf_invert(float* x, int32_t len, float sr, const float* p);
/// "RESAMPLE": moves spectral content by a ratio and a warp around a pivot.
bool tf_resample(float* x, int32_t len, float sr, const float* p);
/// "DIFFUSE": seeded phase noise within a band, faded in after an onset;
/// `channel` selects the noise (nch is not used).
bool tf_diffuse(float* x, int32_t len, float sr, int32_t nch, int32_t channel, const float* p);
/// "TILT": a dB-per-octave slope around a pivot with a soft knee.
bool tf_tilt(float* x, int32_t len, float sr, const float* p);
/// "GDELAY": delays a Gaussian region (in log frequency) of the spectrum.
bool tf_gdelay(float* x, int32_t len, float sr, const float* p);
/// "HRTF": crossfeed between the two channels of a pair.
bool tf_hrtf(float* left, float* right, int32_t len, float sr, const float* p);

// --- Fan-out -----------------------------------------------------------------

/// Worker threads for one per-channel transform: 0 (serial on the caller)
/// when nch < 2, len < k_tf_thread_min_len or fewer than 2 processors;
/// otherwise min(processors, k_tf_max_workers, nch).
int32_t tf_worker_count(int32_t nch, int32_t len, int32_t processors) noexcept;

/// The processors the system reports (at least 1).
int32_t system_processor_count() noexcept;

/// Runs the per-channel body of `kind` (0..4) on channels 0 .. nch-1 of `ch`
/// (len samples each), serially or on tf_worker_count(...) workers that take
/// channels from one shared counter; every worker is joined before it
/// returns. A worker that cannot be started leaves its share to the caller,
/// and a body that throws counts as failed. False when any channel failed.
/// [main-thread, timer-thread & update side]
bool run_tf_on_channels(uint32_t kind, float* const* ch, int32_t nch, int32_t len, float sr, const float* p,
                        int32_t processors);

/// Runs the pair body over the pairs (0,1), (2,3), ... below nch, serially
/// on the calling thread; an odd last channel is left as it is.
bool run_tf_on_pairs(float* const* ch, int32_t nch, int32_t len, float sr, const float* p);

// --- Shared conventions ------------------------------------------------------

/// The parameter clamped to 0..1 (NaN reads as 0).
float clamp01(float v) noexcept;
/// SR / 2, or 24000 when that is not positive.
double nyquist(float sr) noexcept;
/// 0 for x <= 0, 1 for x >= 1, x^2 (3 - 2x) between.
double smoothstep(double x) noexcept;
/// 20 * 100^p Hz and 80 * 100^p Hz.
double map_20_2k(double p) noexcept;
double map_80_8k(double p) noexcept;
/// Upper band edge 2000 * (min(fN, 25000) / 2000)^p Hz.
double map_upper(double p, double fn) noexcept;

/// The band window: lower and upper edges from p6 / p7 with a transition
/// ratio r (2^(1/6) unless a kind gives another).
struct TF_Band {
    double fl = 0.0; ///< lower edge, 0 = none
    double fh = 0.0; ///< upper edge
    double fn = 0.0; ///< Nyquist frequency
    double r = 0.0;  ///< transition ratio

    TF_Band(double p6, double p7, double fn_hz, double ratio) noexcept;
    /// Weight 0..1 at f; bins of weight 0 keep their values.
    double weight(double f) const noexcept;
};

/// The third-octave transition ratio 2^(1/6).
inline constexpr double k_tf_band_ratio = 1.1224620483093730;

/// Half-complex layout access to bin k of a spectrum of fft_hc.
inline float& hc_re(float* s, int64_t k) noexcept { return s[8 * (k >> 2) + (k & 3)]; }
inline float& hc_im(float* s, int64_t k) noexcept { return s[8 * (k >> 2) + 4 + (k & 3)]; }
inline float hc_re(const float* s, int64_t k) noexcept { return s[8 * (k >> 2) + (k & 3)]; }
inline float hc_im(const float* s, int64_t k) noexcept { return s[8 * (k >> 2) + 4 + (k & 3)]; }

/// Analyses len samples and computes magnitude and phase. False without storage.
bool tf_analyse(vdsp::fft_spectrum& sp, const float* x, int32_t len);

/// A spectral transform's analysis of its input: the spectrum, its bin
/// count, bin spacing and Nyquist frequency in Hz.
struct TF_Analysis {
    vdsp::fft_spectrum sp;
    int32_t bins = 0;
    double delta = 0.0;
    double fn = 0.0;
};
/// Opens a spectral transform: analyses len samples of x at sample rate sr.
/// 1 ready; 0 nothing to transform (no usable bin spacing: the transform
/// succeeds unchanged); -1 no storage (the transform fails).
int32_t tf_begin(TF_Analysis& a, const float* x, int32_t len, float sr);
/// Writes bins k < B as m_k (cos phi_k, sin phi_k) (double, stored as float)
/// into the analyser's half-complex plane and zeroes the bins beyond B.
void tf_write_polar(vdsp::fft_spectrum& sp, const float* mag, const double* phase) noexcept;
/// Zeroes the imaginary parts of bins 0 and B-1 and the bins beyond B, runs
/// the inverse FFT and writes its first len samples to `out`.
void tf_resynthesize(vdsp::fft_spectrum& sp, float* out, int32_t len) noexcept;
/// The minimum-phase version of a zero-phase resynthesis `td` (len
/// samples; rotated in place) written to `out`: the response is first
/// rotated by half its length so that it lies in one piece when the
/// conversion zero-pads it; its two wrapped halves would otherwise read as
/// an echo and bend the magnitude. False when the conversion failed.
bool tf_min_phase(float* td, int32_t len, float* out);
/// Unwrapped phase: U_0 = phi_0, each step reduced into -pi .. pi. Kept in
/// double: a delayed response winds up to about pi * bins radians, where a
/// float would lose the phase's fraction.
void tf_unwrap(const float* phase, double* unwrapped, int32_t bins) noexcept;

/// One thread-local scratch record per kind (`Record` is the kind's own
/// type); it keeps its capacity between calls on a thread and is released
/// when the thread ends.
template <class Record>
Record& tf_scratch() {
    thread_local Record record;
    return record;
}

} // namespace QEV::DSP::IMPL::dsp
