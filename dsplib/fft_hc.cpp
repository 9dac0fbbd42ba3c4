#include "dsplib/fft_hc.h"

#include <cmath>
#include <cstring>
#include <limits>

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

constexpr double k_two_pi = 6.283185307179586476925286766559;

bool is_pow2(int64_t n) { return n > 0 && (n & (n - 1)) == 0; }

// Complex value c of a block-layout array.
inline float& c_re(float* a, int64_t c) { return a[8 * (c >> 2) + (c & 3)]; }
inline float& c_im(float* a, int64_t c) { return a[8 * (c >> 2) + 4 + (c & 3)]; }
inline float c_re(const float* a, int64_t c) { return a[8 * (c >> 2) + (c & 3)]; }
inline float c_im(const float* a, int64_t c) { return a[8 * (c >> 2) + 4 + (c & 3)]; }

// e^(-2 pi i e / M) with the exponent reduced exactly first.
void twiddle(int64_t e, int64_t m, float& re, float& im) {
    const double a = k_two_pi * static_cast<double>(e % m) / static_cast<double>(m);
    re = static_cast<float>(std::cos(a));
    im = static_cast<float>(-std::sin(a));
}

template <class O>
struct Kernel {
    using V = typename O::V;

    // Four complex values starting at complex index c (a multiple of 4).
    static void load_c(const float* x, int64_t c, V& re, V& im) noexcept {
        re = O::load(x + 2 * c);
        im = O::load(x + 2 * c + 4);
    }
    // The same from real samples packed as z[m] = x[2m] + i x[2m+1].
    static void load_packed(const float* x, int64_t c, V& re, V& im) noexcept {
        V v0 = O::load(x + 2 * c), v1 = O::load(x + 2 * c + 4);
        re = O::even(v0, v1);
        im = O::odd(v0, v1);
    }
    static void store_c(float* y, int64_t c, V re, V im) noexcept {
        O::store(y + 2 * c, re);
        O::store(y + 2 * c + 4, im);
    }
    // Unpacked into real samples: y[2m] = Re z[m], y[2m+1] = Im z[m].
    static void store_unpacked(float* y, int64_t c, V re, V im) noexcept {
        O::store(y + 2 * c, O::unpacklo(re, im));
        O::store(y + 2 * c + 4, O::unpackhi(re, im));
    }
    static void cmul(V& r, V& i, V wr, V wi) noexcept {
        V t = O::sub(O::mul(r, wr), O::mul(i, wi));
        i = O::add(O::mul(r, wi), O::mul(i, wr));
        r = t;
    }
    // In place: (a, b, c, d) -> (y0, y1, y2, y3) of the forward radix-4 butterfly.
    static void bfly4(V& ar, V& ai, V& br, V& bi, V& cr, V& ci, V& dr, V& di) noexcept {
        V apcr = O::add(ar, cr), apci = O::add(ai, ci);
        V amcr = O::sub(ar, cr), amci = O::sub(ai, ci);
        V bpdr = O::add(br, dr), bpdi = O::add(bi, di);
        V bmdr = O::sub(br, dr), bmdi = O::sub(bi, di);
        ar = O::add(apcr, bpdr);
        ai = O::add(apci, bpdi);
        cr = O::sub(apcr, bpdr);
        ci = O::sub(apci, bpdi);
        br = O::add(amcr, bmdi); // (a - c) - i (b - d)
        bi = O::sub(amci, bmdr);
        dr = O::sub(amcr, bmdi); // (a - c) + i (b - d)
        di = O::add(amci, bmdr);
    }

    static void first_pass(const float* x, bool packed, float* y, int64_t M, const float* tw) noexcept {
        const int64_t m = M / 4;
        for (int64_t p = 0; p < m; p += 4) {
            V ar, ai, br, bi, cr, ci, dr, di;
            if (packed) {
                load_packed(x, p, ar, ai);
                load_packed(x, p + m, br, bi);
                load_packed(x, p + 2 * m, cr, ci);
                load_packed(x, p + 3 * m, dr, di);
            } else {
                load_c(x, p, ar, ai);
                load_c(x, p + m, br, bi);
                load_c(x, p + 2 * m, cr, ci);
                load_c(x, p + 3 * m, dr, di);
            }
            bfly4(ar, ai, br, bi, cr, ci, dr, di);
            const float* t = tw + 6 * p;
            cmul(br, bi, O::load(t), O::load(t + 4));
            cmul(cr, ci, O::load(t + 8), O::load(t + 12));
            cmul(dr, di, O::load(t + 16), O::load(t + 20));
            O::transpose(ar, br, cr, dr);
            O::transpose(ai, bi, ci, di);
            store_c(y, 4 * p, ar, ai);
            store_c(y, 4 * p + 4, br, bi);
            store_c(y, 4 * p + 8, cr, ci);
            store_c(y, 4 * p + 12, dr, di);
        }
    }

    // Stride 4: one vector per p, so the factors come pre-broadcast (24 floats per p).
    static void stride4_pass(const float* x, float* y, int64_t M, const float* tw) noexcept {
        const int64_t m = M / 16;
        const int64_t xs = 8 * m;
        for (int64_t p = 0; p < m; ++p) {
            V ar, ai, br, bi, cr, ci, dr, di;
            const float* xa = x + 8 * p;
            load_c(xa, 0, ar, ai);
            load_c(xa + xs, 0, br, bi);
            load_c(xa + 2 * xs, 0, cr, ci);
            load_c(xa + 3 * xs, 0, dr, di);
            bfly4(ar, ai, br, bi, cr, ci, dr, di);
            if (p != 0) {
                const float* t = tw + 24 * p;
                cmul(br, bi, O::load(t), O::load(t + 4));
                cmul(cr, ci, O::load(t + 8), O::load(t + 12));
                cmul(dr, di, O::load(t + 16), O::load(t + 20));
            }
            float* ya = y + 32 * p;
            store_c(ya, 0, ar, ai);
            store_c(ya, 4, br, bi);
            store_c(ya, 8, cr, ci);
            store_c(ya, 12, dr, di);
        }
    }

    static void mid_pass(const float* x, float* y, int64_t M, int64_t s, const float* tw) noexcept {
        if (s == 4) return stride4_pass(x, y, M, tw);
        const int64_t m = M / (4 * s);
        for (int64_t p = 0; p < m; ++p) {
            const float* t = tw + 6 * p;
            const V w1r = O::set1(t[0]), w1i = O::set1(t[1]);
            const V w2r = O::set1(t[2]), w2i = O::set1(t[3]);
            const V w3r = O::set1(t[4]), w3i = O::set1(t[5]);
            const float* xa = x + 2 * s * p;
            float* ya = y + 2 * s * 4 * p;
            const int64_t xs = 2 * s * m, ys = 2 * s;
            for (int64_t q = 0; q < s; q += 4) {
                V ar, ai, br, bi, cr, ci, dr, di;
                load_c(xa, q, ar, ai);
                load_c(xa + xs, q, br, bi);
                load_c(xa + 2 * xs, q, cr, ci);
                load_c(xa + 3 * xs, q, dr, di);
                bfly4(ar, ai, br, bi, cr, ci, dr, di);
                cmul(br, bi, w1r, w1i);
                cmul(cr, ci, w2r, w2i);
                cmul(dr, di, w3r, w3i);
                store_c(ya, q, ar, ai);
                store_c(ya + ys, q, br, bi);
                store_c(ya + 2 * ys, q, cr, ci);
                store_c(ya + 3 * ys, q, dr, di);
            }
        }
    }

    static void put(float* y, int64_t c, V re, V im, bool unpack, bool scaled, V sr, V si) noexcept {
        if (scaled) {
            re = O::mul(re, sr);
            im = O::mul(im, si);
        }
        if (unpack)
            store_unpacked(y, c, re, im);
        else
            store_c(y, c, re, im);
    }

    static void last_pass4(const float* x, float* y, int64_t M, bool unpack, bool scaled, float scale_re,
                           float scale_im) noexcept {
        const int64_t s = M / 4;
        const V sr = O::set1(scale_re), si = O::set1(scale_im);
        for (int64_t q = 0; q < s; q += 4) {
            V ar, ai, br, bi, cr, ci, dr, di;
            load_c(x, q, ar, ai);
            load_c(x, q + s, br, bi);
            load_c(x, q + 2 * s, cr, ci);
            load_c(x, q + 3 * s, dr, di);
            bfly4(ar, ai, br, bi, cr, ci, dr, di);
            put(y, q, ar, ai, unpack, scaled, sr, si);
            put(y, q + s, br, bi, unpack, scaled, sr, si);
            put(y, q + 2 * s, cr, ci, unpack, scaled, sr, si);
            put(y, q + 3 * s, dr, di, unpack, scaled, sr, si);
        }
    }

    static void last_pass2(const float* x, float* y, int64_t M, bool unpack, bool scaled, float scale_re,
                           float scale_im) noexcept {
        const int64_t s = M / 2;
        const V sr = O::set1(scale_re), si = O::set1(scale_im);
        for (int64_t q = 0; q < s; q += 4) {
            V ar, ai, br, bi;
            load_c(x, q, ar, ai);
            load_c(x, q + s, br, bi);
            put(y, q, O::add(ar, br), O::add(ai, bi), unpack, scaled, sr, si);
            put(y, q + s, O::sub(ar, br), O::sub(ai, bi), unpack, scaled, sr, si);
        }
    }

    // Forward split of the complex result F (M values plus a copy of value 0
    // at index M) into the half-complex spectrum of the real signal.
    static void split(const float* F, float* out, int64_t M, const float* tw) noexcept {
        const int64_t blocks = M / 4;
        const V half = O::set1(0.5f);
        for (int64_t b = 0; b < blocks; ++b) {
            V zr, zi, ar, ai, br, bi;
            load_c(F, 4 * b, zr, zi);
            load_c(F, 4 * (blocks - b - 1), ar, ai);
            load_c(F, 4 * (blocks - b), br, bi);
            const V cr = O::rev_shift(ar, br), ci = O::rev_shift(ai, bi); // Z[M - k]
            const V wr = O::load(tw + 8 * b), wi = O::load(tw + 8 * b + 4);
            const V dr = O::sub(zr, cr), di = O::add(zi, ci);
            const V xr = O::mul(half, O::add(O::add(zr, cr), O::add(O::mul(wr, di), O::mul(wi, dr))));
            const V xi = O::mul(half, O::sub(O::sub(zi, ci), O::sub(O::mul(wr, dr), O::mul(wi, di))));
            store_c(out, 4 * b, xr, xi);
        }
    }

    // Inverse merge of a half-complex spectrum into the conjugate of the
    // packed complex sequence (so the forward complex transform inverts it).
    static void merge(const float* S, float* Z, int64_t M, const float* tw) noexcept {
        const int64_t blocks = M / 4;
        const V half = O::set1(0.5f), neg_half = O::set1(-0.5f);
        for (int64_t b = 0; b < blocks; ++b) {
            V xr, xi, ar, ai, br, bi;
            load_c(S, 4 * b, xr, xi);
            load_c(S, 4 * (blocks - b - 1), ar, ai);
            load_c(S, 4 * (blocks - b), br, bi); // for b = 0: the Nyquist block, lane 0 only
            const V cr = O::rev_shift(ar, br), ci = O::rev_shift(ai, bi);
            const V wr = O::load(tw + 8 * b), wi = O::load(tw + 8 * b + 4);
            const V dr = O::sub(xr, cr), di = O::add(xi, ci);
            const V zr = O::mul(half, O::sub(O::add(xr, cr), O::add(O::mul(wr, di), O::mul(wi, dr))));
            const V zi = O::mul(neg_half, O::add(O::sub(xi, ci), O::sub(O::mul(wr, dr), O::mul(wi, di))));
            store_c(Z, 4 * b, zr, zi);
        }
    }
};

// Radix-2 Stockham on the block layout for the smallest size (M = 8), where
// the vector passes do not fit. tw: W^k, k < M/2, in the block layout.
void small_complex_forward(float* x, float* y, int64_t M, const float* tw, float*& result) noexcept {
    for (int64_t l = 1; l < M; l *= 2) {
        for (int64_t j = 0; j < M / (2 * l); ++j) {
            const float wr = c_re(tw, j * l), wi = c_im(tw, j * l);
            for (int64_t k = 0; k < l; ++k) {
                const float ar = c_re(x, j * l + k), ai = c_im(x, j * l + k);
                const float br = c_re(x, j * l + k + M / 2), bi = c_im(x, j * l + k + M / 2);
                c_re(y, 2 * j * l + k) = ar + br;
                c_im(y, 2 * j * l + k) = ai + bi;
                const float dr = ar - br, di = ai - bi;
                c_re(y, 2 * j * l + l + k) = dr * wr - di * wi;
                c_im(y, 2 * j * l + l + k) = dr * wi + di * wr;
            }
        }
        float* t = x;
        x = y;
        y = t;
    }
    result = x;
}

} // namespace

fft_hc::fft_hc() : work_(2), twiddle_(4), pass_tw_(1) {
    work_.resize_ne();
    twiddle_.resize_ne();
    pass_tw_.resize_ne();
}

fft_hc::~fft_hc() = default;

void fft_hc::release() noexcept {
    n_ = 0;
    log2n_ = 0;
    pass_count_ = 0;
}

bool fft_hc::setup(int32_t n) {
    release();
    if (n < k_min_size || n > k_max_size || !is_pow2(n)) return false;
    const int64_t N = n, M = N / 2;

    // Pass plan and the size of its table.
    Pass plan[16];
    int32_t count = 0;
    int64_t tw_floats = 0;
    if (M >= 16) {
        plan[count++] = {1, 4, 0};
        tw_floats += 6 * (M / 4);
        int64_t s = 4, rest = M / 4;
        while (rest >= 8) {
            plan[count++] = {static_cast<int32_t>(s), 4, tw_floats};
            tw_floats += (s == 4 ? 24 : 6) * (M / (4 * s));
            s *= 4;
            rest /= 4;
        }
        plan[count++] = {static_cast<int32_t>(s), static_cast<int32_t>(rest), 0};
    }

    work_.set_elem_len(2 * N);
    twiddle_.elem_i(0).set_len(N);
    twiddle_.elem_i(1).set_len(N);
    twiddle_.elem_i(2).set_len(N / 2);
    twiddle_.elem_i(3).set_len(N / 2);
    pass_tw_.set_elem_len(tw_floats > 0 ? tw_floats : 4);
    work_.mb_sync();
    twiddle_.mb_sync();
    pass_tw_.mb_sync();
    if (!work_.ok() || !twiddle_.ok() || !pass_tw_.ok()) return false;
    work_.zero();

    float* split = twiddle_.ptr_i(0);
    float* merge = twiddle_.ptr_i(1);
    for (int64_t k = 0; k < M; ++k) {
        float re, im;
        twiddle(k, N, re, im);
        c_re(split, k) = re;
        c_im(split, k) = im;
        c_re(merge, k) = re;
        c_im(merge, k) = -im;
    }
    float* half_f = twiddle_.ptr_i(2);
    float* half_i = twiddle_.ptr_i(3);
    for (int64_t k = 0; k < M / 2; ++k) {
        float re, im;
        twiddle(k, M, re, im);
        c_re(half_f, k) = re;
        c_im(half_f, k) = im;
        c_re(half_i, k) = re;
        c_im(half_i, k) = -im;
    }

    float* ptw = pass_tw_.ptr_i(0);
    for (int32_t i = 0; i < count; ++i) {
        const Pass& ps = plan[i];
        if (ps.radix != 4 || (i == count - 1)) continue; // the last pass needs no factors
        float* t = ptw + ps.tw_offset;
        const int64_t s = ps.stride, m = M / (4 * s);
        for (int64_t p = 0; p < m; ++p) {
            for (int64_t r = 1; r <= 3; ++r) {
                float re, im;
                twiddle(r * p * s, M, re, im);
                if (s == 1) { // per lane: 24 floats per group of four p
                    float* g = t + 6 * (p & ~int64_t(3));
                    g[8 * (r - 1) + (p & 3)] = re;
                    g[8 * (r - 1) + 4 + (p & 3)] = im;
                } else if (s == 4) { // broadcast: 24 floats per p
                    for (int lane = 0; lane < 4; ++lane) {
                        t[24 * p + 8 * (r - 1) + lane] = re;
                        t[24 * p + 8 * (r - 1) + 4 + lane] = im;
                    }
                } else {
                    t[6 * p + 2 * (r - 1)] = re;
                    t[6 * p + 2 * (r - 1) + 1] = im;
                }
            }
        }
    }
    for (int32_t i = 0; i < count; ++i) passes_[i] = plan[i];
    pass_count_ = count;
    n_ = n;
    log2n_ = 0;
    for (int64_t v = N; v > 1; v /= 2) ++log2n_;
    return true;
}

template <class O>
void fft_hc::complex_forward(const float* in, bool real_in, float* out, bool real_out, float scale, float* buf_a,
                             float* buf_b) noexcept {
    // Passes run in -> buf_a -> buf_b -> buf_a ...; the last one writes `out`.
    using K = Kernel<O>;
    const int64_t M = n_ / 2;
    const float* ptw = pass_tw_.ptr_i(0);
    const float* src = in;
    float* bufs[2] = {buf_a, buf_b};
    int which = 0;
    for (int32_t i = 0; i < pass_count_; ++i) {
        const Pass& ps = passes_[i];
        const bool last = i == pass_count_ - 1;
        float* dst = last ? out : bufs[which];
        if (i == 0) {
            K::first_pass(src, real_in, dst, M, ptw + ps.tw_offset);
        } else if (!last) {
            K::mid_pass(src, dst, M, ps.stride, ptw + ps.tw_offset);
        } else if (ps.radix == 4) {
            K::last_pass4(src, dst, M, real_out, scale != 1.0f, scale, real_out ? -scale : scale);
        } else {
            K::last_pass2(src, dst, M, real_out, scale != 1.0f, scale, real_out ? -scale : scale);
        }
        src = dst;
        which ^= 1;
    }
}

template <class O>
void fft_hc::forward_with(const float* in, float* out) noexcept {
    if (n_ == 0) return;
    const int64_t N = n_, M = N / 2;
    float* a = work_.ptr_i(1);
    float* b = work_.ptr_i(0);
    float* F;
    if (M >= 16) {
        // Pass i writes a, b, a, ... and the last one the plane the one before did not.
        F = ((pass_count_ - 1) % 2 == 0) ? a : b;
        complex_forward<O>(in, true, F, false, 1.0f, a, b);
    } else {
        for (int64_t m = 0; m < M; ++m) {
            c_re(a, m) = in[2 * m];
            c_im(a, m) = in[2 * m + 1];
        }
        small_complex_forward(a, b, M, twiddle_.ptr_i(2), F);
    }
    std::memcpy(F + N, F, 8 * sizeof(float)); // Z[M] = Z[0] for the split
    Kernel<O>::split(F, out, M, twiddle_.ptr_i(0));
    const float z0r = F[0], z0i = F[4];
    out[0] = z0r + z0i;
    out[4] = 0.0f;
    out[N] = z0r - z0i;
    out[N + 4] = 0.0f;
}

template <class O>
void fft_hc::inverse_with(const float* spectrum, float* out) noexcept {
    if (n_ == 0) return;
    const int64_t N = n_, M = N / 2;
    float* a = work_.ptr_i(1);
    float* b = work_.ptr_i(0);
    Kernel<O>::merge(spectrum, a, M, twiddle_.ptr_i(1));
    const float scale = 1.0f / static_cast<float>(M);
    if (M >= 16) {
        complex_forward<O>(a, false, out, true, scale, b, a);
    } else {
        float* F;
        small_complex_forward(a, b, M, twiddle_.ptr_i(2), F);
        for (int64_t m = 0; m < M; ++m) {
            out[2 * m] = c_re(F, m) * scale;
            out[2 * m + 1] = -c_im(F, m) * scale;
        }
    }
}

void fft_hc::forward(const float* in, float* out) noexcept { forward_with<vtt::f4_sse>(in, out); }
void fft_hc::inverse(const float* spectrum, float* out) noexcept { inverse_with<vtt::f4_sse>(spectrum, out); }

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
