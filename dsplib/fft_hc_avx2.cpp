// The complex passes of `fft_hc` on 8-float vectors, one block of four
// complex values (four real parts, then their four imaginary parts) per
// vector, as the arrays hold them. This file alone is compiled for AVX2
// (without FMA, and with contraction off, so every lane computes the single
// IEEE operations of the 4-float kernel and the results match it bit for
// bit); `fft_hc` calls it only on processors that have AVX2.

#include "dsplib/fft_hc_kernel.h"

#if !defined(__AVX2__)
#error "fft_hc_avx2.cpp must be compiled with -mavx2"
#endif

namespace vdsp::fft_detail {
namespace {

struct Wide_Kernel {
    using O = vtt::c4_avx2;
    using V = O::V;

    // Strides 1 and 4 read the wide table (two vectors per factor), the
    // others the compact one (broadcast here).
    static const float* table(const View& v, const Pass& ps) noexcept {
        return ps.stride <= 4 ? v.wide_tw + ps.wide_offset : v.pass_tw + ps.tw_offset;
    }

    // z * w with wr = (re x4 | re x4), wi = (-im x4 | im x4):
    // (zr wr - zi wi | zi wr + zr wi).
    static V cmul(V z, V wr, V wi) noexcept { return O::add(O::mul(z, wr), O::mul(O::swap(z), wi)); }

    // In place: (a, b, c, d) -> (y0, y1, y2, y3) of the forward radix-4 butterfly.
    static void bfly4(V& a, V& b, V& c, V& d) noexcept {
        const V apc = O::add(a, c), amc = O::sub(a, c);
        const V bpd = O::add(b, d), bmd = O::sub(b, d);
        a = O::add(apc, bpd);
        c = O::sub(apc, bpd);
        const V j = O::neg_hi(O::swap(bmd)); // -i (b - d)
        b = O::add(amc, j);
        d = O::sub(amc, j);
    }

    static V load_in(const float* x, int64_t c, bool packed) noexcept {
        const V v = O::load(x + 2 * c);
        return packed ? O::deinterleave(v) : v;
    }

    static void first_pass(const float* x, bool packed, float* y, int64_t M, const float* tw) noexcept {
        const int64_t m = M / 4;
        for (int64_t p = 0; p < m; p += 4) {
            V a = load_in(x, p, packed), b = load_in(x, p + m, packed);
            V c = load_in(x, p + 2 * m, packed), d = load_in(x, p + 3 * m, packed);
            bfly4(a, b, c, d);
            const float* t = tw + 12 * p;
            b = cmul(b, O::load(t), O::load(t + 8));
            c = cmul(c, O::load(t + 16), O::load(t + 24));
            d = cmul(d, O::load(t + 32), O::load(t + 40));
            O::transpose(a, b, c, d);
            float* ya = y + 8 * p;
            O::store(ya, a);
            O::store(ya + 8, b);
            O::store(ya + 16, c);
            O::store(ya + 24, d);
        }
    }

    static void stride4_pass(const float* x, float* y, int64_t M, const float* tw) noexcept {
        const int64_t m = M / 16;
        const int64_t xs = 8 * m;
        for (int64_t p = 0; p < m; ++p) {
            const float* xa = x + 8 * p;
            V a = O::load(xa), b = O::load(xa + xs), c = O::load(xa + 2 * xs), d = O::load(xa + 3 * xs);
            bfly4(a, b, c, d);
            if (p != 0) {
                const float* t = tw + 48 * p;
                b = cmul(b, O::load(t), O::load(t + 8));
                c = cmul(c, O::load(t + 16), O::load(t + 24));
                d = cmul(d, O::load(t + 32), O::load(t + 40));
            }
            float* ya = y + 32 * p;
            O::store(ya, a);
            O::store(ya + 8, b);
            O::store(ya + 16, c);
            O::store(ya + 24, d);
        }
    }

    static void mid_pass(const float* x, float* y, int64_t M, int64_t s, const float* tw) noexcept {
        if (s == 4) return stride4_pass(x, y, M, tw);
        const int64_t m = M / (4 * s);
        const int64_t xs = 2 * s * m, ys = 2 * s;
        for (int64_t p = 0; p < m; ++p) {
            const float* t = tw + 6 * p;
            const V w1r = O::set1(t[0]), w1i = O::set_halves(-t[1], t[1]);
            const V w2r = O::set1(t[2]), w2i = O::set_halves(-t[3], t[3]);
            const V w3r = O::set1(t[4]), w3i = O::set_halves(-t[5], t[5]);
            const float* xa = x + 2 * s * p;
            float* ya = y + 2 * s * 4 * p;
            for (int64_t q = 0; q < s; q += 4) {
                V a = O::load(xa + 2 * q), b = O::load(xa + xs + 2 * q);
                V c = O::load(xa + 2 * xs + 2 * q), d = O::load(xa + 3 * xs + 2 * q);
                bfly4(a, b, c, d);
                O::store(ya + 2 * q, a);
                O::store(ya + ys + 2 * q, cmul(b, w1r, w1i));
                O::store(ya + 2 * ys + 2 * q, cmul(c, w2r, w2i));
                O::store(ya + 3 * ys + 2 * q, cmul(d, w3r, w3i));
            }
        }
    }

    static void put(float* y, int64_t c, V v, bool unpack, bool scaled, V sc) noexcept {
        if (scaled) v = O::mul(v, sc);
        O::store(y + 2 * c, unpack ? O::interleave(v) : v);
    }

    static void last_pass4(const float* x, float* y, int64_t M, bool unpack, bool scaled, float scale_re,
                           float scale_im) noexcept {
        const int64_t s = M / 4;
        const V sc = O::set_halves(scale_re, scale_im);
        for (int64_t q = 0; q < s; q += 4) {
            V a = O::load(x + 2 * q), b = O::load(x + 2 * (q + s));
            V c = O::load(x + 2 * (q + 2 * s)), d = O::load(x + 2 * (q + 3 * s));
            bfly4(a, b, c, d);
            put(y, q, a, unpack, scaled, sc);
            put(y, q + s, b, unpack, scaled, sc);
            put(y, q + 2 * s, c, unpack, scaled, sc);
            put(y, q + 3 * s, d, unpack, scaled, sc);
        }
    }

    static void last_pass2(const float* x, float* y, int64_t M, bool unpack, bool scaled, float scale_re,
                           float scale_im) noexcept {
        const int64_t s = M / 2;
        const V sc = O::set_halves(scale_re, scale_im);
        for (int64_t q = 0; q < s; q += 4) {
            const V a = O::load(x + 2 * q), b = O::load(x + 2 * (q + s));
            put(y, q, O::add(a, b), unpack, scaled, sc);
            put(y, q + s, O::sub(a, b), unpack, scaled, sc);
        }
    }
};

// Split and merge on whole blocks; each lane computes what the 4-float
// kernel's split and merge compute (same operations, same order).
struct Wide_Split {
    using O = vtt::c4_avx2;
    using V = O::V;

    // Block b of `in`, the mirrored partner block C = in[M - k] for its four
    // bins, and the factors (wr x4 | wr x4), (wi x4 | wi x4).
    // Sums (x + c | x - c) and differences (x - c | x + c), then
    // u = (wr di + wi dr | wr dr - wi di) with d = (dr | di) = (x - c | x + c).
    static void core(const float* in, const float* tw, int64_t b, int64_t blocks, V& s, V& u) noexcept {
        const V x = O::load(in + 8 * b);
        const V c = O::rev_shift(O::load(in + 8 * (blocks - b - 1)), O::load(in + 8 * (blocks - b)));
        const V wr = O::load_twice(tw + 8 * b), wi = O::load_twice(tw + 8 * b + 4);
        const V p = O::add(x, c), q = O::sub(x, c);
        s = O::lo_hi(p, q);
        const V d = O::lo_hi(q, p);
        const V a1 = O::mul(wr, O::swap(d)), a2 = O::mul(wi, d);
        u = O::lo_hi(O::add(a1, a2), O::sub(a1, a2));
    }

    static void split(const float* F, float* out, int64_t M, const float* tw) noexcept {
        const int64_t blocks = M / 4;
        const V half = O::set1(0.5f);
        for (int64_t b = 0; b < blocks; ++b) {
            V s, u;
            core(F, tw, b, blocks, s, u);
            O::store(out + 8 * b, O::mul(half, O::lo_hi(O::add(s, u), O::sub(s, u))));
        }
    }

    static void merge(const float* S, float* Z, int64_t M, const float* tw) noexcept {
        const int64_t blocks = M / 4;
        const V half = O::set_halves(0.5f, -0.5f);
        for (int64_t b = 0; b < blocks; ++b) {
            V s, u;
            core(S, tw, b, blocks, s, u);
            O::store(Z + 8 * b, O::mul(half, O::lo_hi(O::sub(s, u), O::add(s, u))));
        }
    }
};

} // namespace

void forward_avx2(const View& v, const float* in, float* out) noexcept {
    run_forward<Wide_Kernel, Wide_Split>(v, in, out);
}

void inverse_avx2(const View& v, const float* spectrum, float* out) noexcept {
    run_inverse<Wide_Kernel, Wide_Split>(v, spectrum, out);
}

} // namespace vdsp::fft_detail
