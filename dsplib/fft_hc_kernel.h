#pragma once
// Private to the FFT: the pass kernels of `fft_hc` and the driver that runs
// them, shared by fft_hc.cpp (scalar and SSE operation sets) and
// fft_hc_avx2.cpp (the AVX2 set, compiled for that instruction set only).
// Everything here has internal linkage, so each file gets its own copy
// compiled for its own instruction set.

#include "dsplib/fft_hc.h"
#include "dsplib/vtt.h"

#include <cstring>

namespace vdsp::fft_detail {
namespace {

// Complex value c of a block-layout array.
inline float& c_re(float* a, int64_t c) { return a[8 * (c >> 2) + (c & 3)]; }
inline float& c_im(float* a, int64_t c) { return a[8 * (c >> 2) + 4 + (c & 3)]; }
inline float c_re(const float* a, int64_t c) { return a[8 * (c >> 2) + (c & 3)]; }
inline float c_im(const float* a, int64_t c) { return a[8 * (c >> 2) + 4 + (c & 3)]; }

template <class O>
struct Kernel {
    using V = typename O::V;

    // Factors of a pass: the compact table for every pass.
    static const float* table(const View& v, const Pass& ps) noexcept { return v.pass_tw + ps.tw_offset; }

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


// Runs the complex transform of size M = N/2 through kernel K: passes go in
// -> work_a -> work_b -> work_a ...; the last one writes `out`.
template <class K>
void complex_forward(const View& v, const float* in, bool real_in, float* out, bool real_out, float scale,
                     float* work_a, float* work_b) noexcept {
    const int64_t M = v.N / 2;
    const float* src = in;
    float* bufs[2] = {work_a, work_b};
    int which = 0;
    for (int32_t i = 0; i < v.pass_count; ++i) {
        const Pass& ps = v.passes[i];
        const bool last = i == v.pass_count - 1;
        float* dst = last ? out : bufs[which];
        if (i == 0) {
            K::first_pass(src, real_in, dst, M, K::table(v, ps));
        } else if (!last) {
            K::mid_pass(src, dst, M, ps.stride, K::table(v, ps));
        } else if (ps.radix == 4) {
            K::last_pass4(src, dst, M, real_out, scale != 1.0f, scale, real_out ? -scale : scale);
        } else {
            K::last_pass2(src, dst, M, real_out, scale != 1.0f, scale, real_out ? -scale : scale);
        }
        src = dst;
        which ^= 1;
    }
}

// The real forward transform: complex passes through K, split through S.
template <class K, class S>
void run_forward(const View& v, const float* in, float* out) noexcept {
    const int64_t N = v.N, M = N / 2;
    float* a = v.work1;
    float* b = v.work0;
    float* F;
    if (M >= 16) {
        // Pass i writes a, b, a, ... and the last one the plane the one before did not.
        F = ((v.pass_count - 1) % 2 == 0) ? a : b;
        complex_forward<K>(v, in, true, F, false, 1.0f, a, b);
    } else {
        for (int64_t m = 0; m < M; ++m) {
            c_re(a, m) = in[2 * m];
            c_im(a, m) = in[2 * m + 1];
        }
        small_complex_forward(a, b, M, v.half_tw, F);
    }
    std::memcpy(F + N, F, 8 * sizeof(float)); // Z[M] = Z[0] for the split
    S::split(F, out, M, v.split_tw);
    const float z0r = F[0], z0i = F[4];
    out[0] = z0r + z0i;
    out[4] = 0.0f;
    out[N] = z0r - z0i;
    out[N + 4] = 0.0f;
}

// The real inverse transform: merge through S, complex passes through K.
template <class K, class S>
void run_inverse(const View& v, const float* spectrum, float* out) noexcept {
    const int64_t N = v.N, M = N / 2;
    float* a = v.work1;
    float* b = v.work0;
    S::merge(spectrum, a, M, v.merge_tw);
    const float scale = 1.0f / static_cast<float>(M);
    if (M >= 16) {
        complex_forward<K>(v, a, false, out, true, scale, b, a);
    } else {
        float* F;
        small_complex_forward(a, b, M, v.half_tw, F);
        for (int64_t m = 0; m < M; ++m) {
            out[2 * m] = c_re(F, m) * scale;
            out[2 * m + 1] = -c_im(F, m) * scale;
        }
    }
}

} // namespace
} // namespace vdsp::fft_detail
