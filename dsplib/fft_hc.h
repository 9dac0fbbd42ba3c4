#pragma once
// `vdsp::fft_hc`: the library's real FFT for power-of-two sizes N >= 16, and
// `vdsp::make_min_phase`, the minimum-phase version of an impulse response.
//
// Half-complex layout (every spectrum of size N): N + 8 floats holding bins
// 0 .. N/2 in blocks of four bins; block b = 8 floats = the real parts of bins
// 4b .. 4b+3, then their imaginary parts. Real part of bin k at
// 8*(k/4) + k%4, imaginary part 4 further. The Nyquist bin N/2 is lane 0 of
// the last block (real at N, imaginary at N + 4). Converting to the
// interleaved layout (re, im pairs) permutes inside each block of 8:
// (r0 r1 r2 r3 i0 i1 i2 i3) <-> (r0 i0 r1 i1 r2 i2 r3 i3).
//
// Buffers: every array handed to the transforms is 16-byte aligned; input and
// output must not alias. The transforms allocate nothing.
// Threads: one `fft_hc` is used by one thread at a time (its work planes are
// overwritten by every transform); `make_min_phase` keeps no state and may run
// on several threads at once.
// Sharing: the factor tables of a size are read-only once built, so every
// `fft_hc` of that size in the process reads one copy (built by the first
// `setup` of the size, under a lock, and freed when the last `fft_hc` using
// it is set up anew or destroyed); each `fft_hc` owns only its work planes.

#include "dsplib/v_mbuf.h"

#include <cstdint>
#include <memory>

namespace vdsp {

namespace fft_detail {
/// One pass of the complex transform.
struct Pass {
    int32_t stride = 0;     // s
    int32_t radix = 0;      // 4 or 2
    int64_t tw_offset = 0;  // floats into the compact pass table
    int64_t wide_offset = 0; // floats into the table of the wide-vector passes (strides 1 and 4)
};
/// The factor tables and pass plan of one size (fft_hc.cpp); read-only
/// once built and shared by every `fft_hc` of that size.
struct Tables;
/// Everything a transform reads, as raw pointers (set-up state of one `fft_hc`).
struct View {
    int64_t N = 0;
    const float* split_tw = nullptr; // twiddle plane 0
    const float* merge_tw = nullptr; // plane 1
    const float* half_tw = nullptr;  // plane 2
    const float* pass_tw = nullptr;
    const float* wide_tw = nullptr;
    float* work0 = nullptr; // scratch plane
    float* work1 = nullptr; // data plane
    const Pass* passes = nullptr;
    int32_t pass_count = 0;
};
/// The transforms on 8-float vectors (AVX2); call only when the processor has
/// AVX2 and the view has the wide table. [any-thread & owner only]
void forward_avx2(const View& v, const float* in, float* out) noexcept;
void inverse_avx2(const View& v, const float* spectrum, float* out) noexcept;
} // namespace fft_detail

class fft_hc {
public:
    using buf_type = vbuf::v_mbuf<vtt::f32x4>;

    /// Smallest size the transform takes.
    static constexpr int32_t k_min_size = 16;
    /// Largest size (2^28): beyond it the tables alone would take gigabytes.
    static constexpr int32_t k_max_size = 1 << 28;

    fft_hc();
    ~fft_hc();
    fft_hc(const fft_hc&) = delete;
    fft_hc& operator=(const fft_hc&) = delete;

    /// Sizes the work planes for size n and takes the size's shared tables,
    /// building them when no other transform holds them (allocates; may wait
    /// on another thread's set-up). True when ready; false when n is not a
    /// power of two in 16 .. 2^28 or storage could not be had, and then size()
    /// is 0 and the transforms do nothing. Calling it again with the same n
    /// gives the same state. [any-thread & not audio-thread]
    [[nodiscard]] bool setup(int32_t n);

    /// N real samples -> half-complex spectrum (N + 8 floats), unscaled:
    /// X[k] = sum x[n] e^(-2 pi i k n / N), k = 0 .. N/2. The imaginary parts of
    /// bins 0 and N/2 are exactly 0; the six floats after the Nyquist bin are
    /// left as they were. The input is not modified. [any-thread & owner only]
    void forward(const float* in, float* out) noexcept;
    /// Half-complex spectrum -> N real samples, with the factor 1/N, so
    /// inverse(forward(x)) == x up to rounding. Reads only indices N and N + 4
    /// of the last block. The spectrum is not modified. [any-thread & owner only]
    void inverse(const float* spectrum, float* out) noexcept;

    /// The same transforms through a given 4-float operation set (vtt.h);
    /// tests run `vtt::f4_scalar` against the SIMD sets. `forward` and
    /// `inverse` use 8-float vectors (AVX2) where the processor has them,
    /// with results bit-identical to these.
    template <class O>
    void forward_with(const float* in, float* out) noexcept;
    template <class O>
    void inverse_with(const float* spectrum, float* out) noexcept;

    int32_t size() const noexcept { return n_; }
    int32_t log2_size() const noexcept { return log2n_; }
    /// True when `forward` / `inverse` run on 8-float vectors (AVX2).
    bool wide_vectors() const noexcept { return wide_; }

    /// Identification only (set by the owner).
    sz::string name;

private:
    using Pass = fft_detail::Pass;

    /// Stores the set-up state as raw pointers for the transforms.
    void make_view() noexcept;
    void release() noexcept;

    buf_type work_; // [2]: plane 0 scratch, plane 1 data; 2N floats each
    std::shared_ptr<const fft_detail::Tables> tables_; // the size's shared factors
    int32_t n_ = 0;
    int32_t log2n_ = 0;
    bool wide_ = false;
    fft_detail::View view_;
};

/// The minimum-phase conversion with its transform and buffers set up once
/// for a response length, so repeated designs of that length allocate
/// nothing and skip the table set-up. Results are those of `make_min_phase`
/// for the same a and n. One plan is used by one thread at a time.
class min_phase_plan {
public:
    min_phase_plan();
    min_phase_plan(const min_phase_plan&) = delete;
    min_phase_plan& operator=(const min_phase_plan&) = delete;

    /// Sizes the transform for responses of n samples with oversampling a (an
    /// FFT of a*n rounded up to a power of two >= 16; allocates). The same a
    /// and n again keeps the state. False, and the plan unusable, when n < 1
    /// or storage could not be had. [any-thread & not audio-thread]
    [[nodiscard]] bool setup(int32_t a, int32_t n);
    /// Writes m samples of the minimum-phase version of the n-sample response
    /// h to y; n must be the set-up length. False, with y all zeros, when the
    /// plan is not set up for n, h is null or holds a non-finite sample; m
    /// beyond the FFT size is filled with zeros. Allocates nothing.
    /// [any-thread & not audio-thread]
    bool run(const float* h, int32_t n, float* y, int32_t m) noexcept;

    /// FFT size (0 when not set up).
    int32_t fft_size() const noexcept { return fft_.size(); }

private:
    fft_hc fft_;
    vbuf::v_mbuf<vtt::f32x4> planes_; // spectrum (M + 8), input, cepstrum, result (M each)
    int32_t a_ = 0;
    int32_t n_ = 0;
};

/// Writes m samples of the minimum-phase version of the n-sample response h to
/// y (real cepstrum on an FFT of a*n rounded up to a power of two >= 16).
/// Callers pass a = 4 and m = n. Returns false, with y all zeros, when n < 1,
/// h is null, h holds a non-finite sample or storage could not be had; m
/// beyond the FFT size is filled with zeros. Allocates its buffers per call
/// (a `min_phase_plan` made and run once). [any-thread & not audio-thread]
bool make_min_phase(int32_t a, const float* h, int32_t n, float* y, int32_t m);

} // namespace vdsp
