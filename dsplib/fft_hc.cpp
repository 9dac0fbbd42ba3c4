#include "dsplib/fft_hc.h"

#include "dsplib/fft_hc_kernel.h"

#include <cmath>
#include <cstring>
#include <limits>
#include <mutex>
#include <new>

// The real transform of size N runs one complex transform of size M = N/2 on
// the packed samples z[m] = x[2m] + i x[2m+1], then splits the result into the
// N/2 + 1 bins of the real signal (the inverse merges and runs the same
// complex transform on the conjugate). The complex transform is a Stockham
// autosort FFT (natural order, no bit reversal) with radix-4 passes and one
// radix-2 pass when log2 M is odd. Complex arrays use the block layout of the
// spectra: four real parts, then four imaginary parts, so one vector holds
// the real (or imaginary) parts of four consecutive values.
//
// Pass with stride s over a sub-transform of length n (n * s = M), m = n/4:
//   a = x[q + s p], b = x[q + s (p+m)], c = x[q + s (p+2m)], d = x[q + s (p+3m)]
//   y[q + s (4p+r)] = W^(r p s) * (radix-4 butterfly of a, b, c, d)_r
// with W = e^(-2 pi i / M). The first pass (s = 1) vectorises over p with a
// twiddle per lane and a 4x4 transpose on output; later passes vectorise over
// q with broadcast twiddles; the last one has p = 0 only and no twiddles.

namespace vdsp {

namespace {

using fft_detail::c_im;
using fft_detail::c_re;

constexpr double k_two_pi = 6.283185307179586476925286766559;

bool is_pow2(int64_t n) { return n > 0 && (n & (n - 1)) == 0; }

// e^(-2 pi i e / M) with the exponent reduced exactly first.
void twiddle(int64_t e, int64_t m, float& re, float& im) {
    const double a = k_two_pi * static_cast<double>(e % m) / static_cast<double>(m);
    re = static_cast<float>(std::cos(a));
    im = static_cast<float>(-std::sin(a));
}

/// True when this processor runs AVX2 code.
bool has_avx2() noexcept {
    static const bool yes = __builtin_cpu_supports("avx2");
    return yes;
}

} // namespace

namespace fft_detail {

struct Tables {
    using buf_type = vbuf::v_mbuf<vtt::f32x4>;
    Tables() : twiddle(4), pass_tw(1), wide_tw(1) {
        twiddle.resize_ne();
        pass_tw.resize_ne();
        wide_tw.resize_ne();
    }
    Tables(const Tables&) = delete;
    Tables& operator=(const Tables&) = delete;

    buf_type twiddle; // [4]: split (0), merge (1), and the size-N/2 forward (2) and inverse (3) factors
    buf_type pass_tw; // [1]: per-pass factors of the complex transform
    buf_type wide_tw; // [1]: factors of the first two passes laid out for 8-float vectors
    Pass passes[16];
    int32_t pass_count = 0;
    bool wide = false;
    // The planes above as the transforms read them.
    const float* split_tw = nullptr;
    const float* merge_tw = nullptr;
    const float* half_tw = nullptr;
    const float* pass = nullptr;
    const float* wide_pass = nullptr;
};

} // namespace fft_detail

namespace {

using fft_detail::Tables;

/// The tables of size N (a power of two in range), or null when storage
/// could not be had.
std::shared_ptr<Tables> build_tables(int64_t N) {
    const int64_t M = N / 2;
    std::shared_ptr<Tables> tables;
    try {
        tables = std::make_shared<Tables>();
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
    Tables& t = *tables;

    // Pass plan and the size of its table.
    fft_detail::Pass plan[16];
    int32_t count = 0;
    int64_t tw_floats = 0;
    if (M >= 16) {
        plan[count++] = {1, 4, 0, 0};
        tw_floats += 6 * (M / 4);
        int64_t s = 4, rest = M / 4;
        while (rest >= 8) {
            plan[count++] = {static_cast<int32_t>(s), 4, tw_floats, 0};
            tw_floats += (s == 4 ? 24 : 6) * (M / (4 * s));
            s *= 4;
            rest /= 4;
        }
        plan[count++] = {static_cast<int32_t>(s), static_cast<int32_t>(rest), 0, 0};
    }
    // The 8-float passes take the factors of strides 1 and 4 from their own
    // table: per factor one vector (re x4 | re x4) and one (-im x4 | im x4),
    // per lane for stride 1 (four p per group) and broadcast for stride 4.
    const bool wide = M >= 16 && has_avx2();
    int64_t wide_floats = 0;
    if (wide) {
        for (int32_t i = 0; i + 1 < count; ++i) {
            if (plan[i].stride > 4) break;
            plan[i].wide_offset = wide_floats;
            wide_floats += plan[i].stride == 1 ? 12 * (M / 4) : 48 * (M / 16);
        }
    }

    t.twiddle.elem_i(0).set_len(N);
    t.twiddle.elem_i(1).set_len(N);
    t.twiddle.elem_i(2).set_len(N / 2);
    t.twiddle.elem_i(3).set_len(N / 2);
    t.pass_tw.set_elem_len(tw_floats > 0 ? tw_floats : 4);
    t.wide_tw.set_elem_len(wide_floats > 0 ? wide_floats : 4);
    t.twiddle.mb_sync();
    t.pass_tw.mb_sync();
    t.wide_tw.mb_sync();
    if (!t.twiddle.ok() || !t.pass_tw.ok() || !t.wide_tw.ok()) return nullptr;

    float* split = t.twiddle.ptr_i(0);
    float* merge = t.twiddle.ptr_i(1);
    for (int64_t k = 0; k < M; ++k) {
        float re, im;
        twiddle(k, N, re, im);
        c_re(split, k) = re;
        c_im(split, k) = im;
        c_re(merge, k) = re;
        c_im(merge, k) = -im;
    }
    float* half_f = t.twiddle.ptr_i(2);
    float* half_i = t.twiddle.ptr_i(3);
    for (int64_t k = 0; k < M / 2; ++k) {
        float re, im;
        twiddle(k, M, re, im);
        c_re(half_f, k) = re;
        c_im(half_f, k) = im;
        c_re(half_i, k) = re;
        c_im(half_i, k) = -im;
    }

    float* ptw = t.pass_tw.ptr_i(0);
    float* wtw = t.wide_tw.ptr_i(0);
    for (int32_t i = 0; i < count; ++i) {
        const fft_detail::Pass& ps = plan[i];
        if (ps.radix != 4 || (i == count - 1)) continue; // the last pass needs no factors
        float* tp = ptw + ps.tw_offset;
        const int64_t s = ps.stride, m = M / (4 * s);
        float* wt = wide && s <= 4 ? wtw + ps.wide_offset : nullptr;
        for (int64_t p = 0; p < m; ++p) {
            for (int64_t r = 1; r <= 3; ++r) {
                float re, im;
                twiddle(r * p * s, M, re, im);
                if (s == 1) { // per lane: 24 floats per group of four p
                    float* g = tp + 6 * (p & ~int64_t(3));
                    g[8 * (r - 1) + (p & 3)] = re;
                    g[8 * (r - 1) + 4 + (p & 3)] = im;
                } else if (s == 4) { // broadcast: 24 floats per p
                    for (int lane = 0; lane < 4; ++lane) {
                        tp[24 * p + 8 * (r - 1) + lane] = re;
                        tp[24 * p + 8 * (r - 1) + 4 + lane] = im;
                    }
                } else {
                    tp[6 * p + 2 * (r - 1)] = re;
                    tp[6 * p + 2 * (r - 1) + 1] = im;
                }
                if (wt == nullptr) continue;
                // Wide table. Stride 1: 48 floats per group of four p, one
                // lane each; stride 4: 48 floats per p, all lanes alike.
                float* v = s == 1 ? wt + 12 * (p & ~int64_t(3)) + 16 * (r - 1) : wt + 48 * p + 16 * (r - 1);
                for (int64_t lane = 0; lane < 4; ++lane) {
                    if (s != 1 || lane == (p & 3)) {
                        v[lane] = re;
                        v[4 + lane] = re;
                        v[8 + lane] = -im;
                        v[12 + lane] = im;
                    }
                }
            }
        }
    }
    for (int32_t i = 0; i < count; ++i) t.passes[i] = plan[i];
    t.pass_count = count;
    t.wide = wide;
    t.split_tw = split;
    t.merge_tw = merge;
    t.half_tw = half_f;
    t.pass = ptw;
    t.wide_pass = wide ? wtw : nullptr;
    return tables;
}

/// The tables of size N = 2^log2n for every transform of the process: the
/// ones a live transform holds, else built now (null when storage could not
/// be had). [any-thread & not audio-thread]
std::shared_ptr<const Tables> shared_tables(int32_t log2n, int64_t N) {
    static std::mutex mutex;
    static std::weak_ptr<const Tables> by_size[32];
    std::lock_guard lock(mutex);
    std::weak_ptr<const Tables>& held = by_size[log2n];
    if (std::shared_ptr<const Tables> t = held.lock()) return t;
    std::shared_ptr<const Tables> t = build_tables(N);
    if (t) held = t;
    return t;
}

} // namespace

fft_hc::fft_hc() : work_(2) { work_.resize_ne(); }

fft_hc::~fft_hc() = default;

void fft_hc::release() noexcept {
    view_ = fft_detail::View{};
    tables_.reset();
    wide_ = false;
    n_ = 0;
    log2n_ = 0;
}

bool fft_hc::setup(int32_t n) {
    release();
    if (n < k_min_size || n > k_max_size || !is_pow2(n)) return false;
    const int64_t N = n;
    int32_t log2n = 0;
    for (int64_t v = N; v > 1; v /= 2) ++log2n;

    work_.set_elem_len(2 * N);
    work_.mb_sync();
    if (!work_.ok()) return false;
    work_.zero();
    std::shared_ptr<const Tables> tables = shared_tables(log2n, N);
    if (!tables) return false;

    tables_ = std::move(tables);
    wide_ = tables_->wide;
    n_ = n;
    log2n_ = log2n;
    make_view();
    return true;
}

void fft_hc::make_view() noexcept {
    fft_detail::View v;
    v.N = n_;
    v.split_tw = tables_->split_tw;
    v.merge_tw = tables_->merge_tw;
    v.half_tw = tables_->half_tw;
    v.pass_tw = tables_->pass;
    v.wide_tw = tables_->wide_pass;
    v.work0 = work_.ptr_i(0);
    v.work1 = work_.ptr_i(1);
    v.passes = tables_->passes;
    v.pass_count = tables_->pass_count;
    view_ = v;
}

template <class O>
void fft_hc::forward_with(const float* in, float* out) noexcept {
    if (n_ == 0) return;
    using K = fft_detail::Kernel<O>;
    fft_detail::run_forward<K, K>(view_, in, out);
}

template <class O>
void fft_hc::inverse_with(const float* spectrum, float* out) noexcept {
    if (n_ == 0) return;
    using K = fft_detail::Kernel<O>;
    fft_detail::run_inverse<K, K>(view_, spectrum, out);
}

void fft_hc::forward(const float* in, float* out) noexcept {
    if (wide_) fft_detail::forward_avx2(view_, in, out);
    else forward_with<vtt::f4_sse>(in, out);
}

void fft_hc::inverse(const float* spectrum, float* out) noexcept {
    if (wide_) fft_detail::inverse_avx2(view_, spectrum, out);
    else inverse_with<vtt::f4_sse>(spectrum, out);
}

template void fft_hc::forward_with<vtt::f4_sse>(const float*, float*) noexcept;
template void fft_hc::forward_with<vtt::f4_scalar>(const float*, float*) noexcept;
template void fft_hc::inverse_with<vtt::f4_sse>(const float*, float*) noexcept;
template void fft_hc::inverse_with<vtt::f4_scalar>(const float*, float*) noexcept;

// ---------------------------------------------------------------------------

min_phase_plan::min_phase_plan() : planes_(4) {
    planes_.resize_ne();
    planes_.set_name("min_phase");
}

bool min_phase_plan::setup(int32_t a, int32_t n) {
    if (a < 1) a = 1;
    if (n == n_ && a == a_ && fft_.size() > 0) return true;
    n_ = 0;
    a_ = 0;
    if (n < 1) return false;
    int64_t M = fft_hc::k_min_size;
    while (M < static_cast<int64_t>(a) * n && M < fft_hc::k_max_size) M *= 2;
    if (M < static_cast<int64_t>(n)) return false;
    planes_.elem_i(0).set_len(M + 8);
    planes_.elem_i(1).set_len(M);
    planes_.elem_i(2).set_len(M);
    planes_.elem_i(3).set_len(M);
    planes_.mb_sync();
    if (!planes_.ok() || !fft_.setup(static_cast<int32_t>(M))) return false;
    planes_.zero();
    a_ = a;
    n_ = n;
    return true;
}

bool min_phase_plan::run(const float* h, int32_t n, float* y, int32_t m) noexcept {
    if (y == nullptr || m < 1) return false;
    auto fail = [&] {
        std::memset(y, 0, static_cast<std::size_t>(m) * sizeof(float));
        return false;
    };
    if (h == nullptr || n < 1 || n != n_ || fft_.size() == 0) return fail();
    for (int32_t i = 0; i < n; ++i)
        if (!std::isfinite(h[i])) return fail();
    const int64_t M = fft_.size();
    float* X = planes_.ptr_i(0);
    float* in = planes_.ptr_i(1);
    float* c = planes_.ptr_i(2);
    float* res = planes_.ptr_i(3);

    // Exponential weighting keeps the zeros of the response off the unit circle.
    constexpr double alpha = 0.99999;
    double w = 1.0;
    for (int32_t i = 0; i < n; ++i) {
        in[i] = static_cast<float>(h[i] * w);
        w *= alpha;
    }
    std::memset(in + n, 0, static_cast<std::size_t>(M - n) * sizeof(float));
    fft_.forward(in, X);
    const int64_t bins = M / 2 + 1;
    for (int64_t k = 0; k < bins; ++k) {
        const float re = c_re(X, k), im = c_im(X, k);
        const float sq = re * re + im * im;
        double mag = sq < std::numeric_limits<float>::min() ? 0.0 : std::sqrt(static_cast<double>(sq));
        if (mag < 1e-12) mag = 1e-12;
        c_re(X, k) = static_cast<float>(std::log(mag));
        c_im(X, k) = 0.0f;
    }
    fft_.inverse(X, c);
    // Fold the real cepstrum onto its causal half.
    for (int64_t i = 1; i < M / 2; ++i) c[i] *= 2.0f;
    for (int64_t i = M / 2 + 1; i < M; ++i) c[i] = 0.0f;
    fft_.forward(c, X);
    for (int64_t k = 0; k < bins; ++k) {
        const double u = c_re(X, k), v = c_im(X, k);
        const double e = u < -104.0 ? 0.0 : std::exp(u);
        c_re(X, k) = static_cast<float>(e * std::cos(v));
        c_im(X, k) = static_cast<float>(e * std::sin(v));
    }
    fft_.inverse(X, res);
    constexpr double inv_alpha = 1.000010000100001;
    const int64_t count = m < M ? m : M;
    w = 1.0;
    for (int64_t i = 0; i < count; ++i) {
        y[i] = static_cast<float>(res[i] * w);
        w *= inv_alpha;
    }
    for (int64_t i = count; i < m; ++i) y[i] = 0.0f;
    return true;
}

bool make_min_phase(int32_t a, const float* h, int32_t n, float* y, int32_t m) {
    if (y == nullptr || m < 1) return false;
    min_phase_plan plan;
    if (h == nullptr || n < 1 || !plan.setup(a, n)) {
        std::memset(y, 0, static_cast<std::size_t>(m) * sizeof(float));
        return false;
    }
    return plan.run(h, n, y, m);
}

} // namespace vdsp
