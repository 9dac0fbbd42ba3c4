#pragma once
// Vector formats and the one SIMD operation set of the DSP library.
//
// `vtt::_vt<N, W>` names a vector format: N lanes of W bits filling one
// 16-byte vector. Two formats exist: `_vt<4, 32>` (four floats; filters,
// convolution, mix buffers, FFT) and `_vt<2, 64>` (two doubles; limiter).
//
// Every kernel of the library is written once against an operation set: a
// struct of static functions over a vector type `V`. `f4_sse` / `d2_sse` use
// SSE2 intrinsics (the only place in the program that does); `f4_scalar` /
// `d2_scalar` are plain-C++ stand-ins with the same names and bit-identical
// results, so tests can run a kernel through both and compare. All operations
// are single IEEE operations per lane (no fused multiply-add), which is what
// makes the two paths agree exactly.
//
// Aligned loads and stores need 16-byte aligned addresses; every `vbuf`
// buffer is aligned and padded to whole vectors.
//
// Files compiled for AVX2 (only the FFT's wide-vector file) also get
// `c4_avx2`, a set over 8-float vectors. Such a file compiles every inline
// operation here for AVX2, so the sets live in an inline namespace named by
// the instruction set: the linker can never hand an AVX2 copy of an
// operation to code meant for any x86-64 processor.

#include <emmintrin.h>
#if defined(__AVX2__)
#include <immintrin.h>
#endif

#include <cstdint>
#include <type_traits>

namespace vtt {

template <int N, int W>
struct _vt {
    static_assert(N * W == 128, "a vector format fills one 16-byte vector");
    static_assert(W == 32 || W == 64, "lanes are floats or doubles");
    static constexpr int lanes = N;
    static constexpr int bits = W;
    static constexpr int value_size = W / 8;
    using value_type = std::conditional_t<W == 32, float, double>;
};

using f32x4 = _vt<4, 32>;
using f64x2 = _vt<2, 64>;

#if defined(__AVX2__)
inline namespace isa_avx2 {
#else
inline namespace isa_base {
#endif

// ---------------------------------------------------------------------------
// Four floats.

struct f4_sse {
    using V = __m128;
    static constexpr int lanes = 4;

    static V load(const float* p) noexcept { return _mm_load_ps(p); }
    static V loadu(const float* p) noexcept { return _mm_loadu_ps(p); }
    static void store(float* p, V a) noexcept { _mm_store_ps(p, a); }
    static void storeu(float* p, V a) noexcept { _mm_storeu_ps(p, a); }
    static V set1(float x) noexcept { return _mm_set1_ps(x); }
    /// Lanes in memory order: lane 0 = a.
    static V set(float a, float b, float c, float d) noexcept { return _mm_setr_ps(a, b, c, d); }
    static V zero() noexcept { return _mm_setzero_ps(); }
    static V add(V a, V b) noexcept { return _mm_add_ps(a, b); }
    static V sub(V a, V b) noexcept { return _mm_sub_ps(a, b); }
    static V mul(V a, V b) noexcept { return _mm_mul_ps(a, b); }
    /// a * b + c, rounded twice.
    static V madd(V a, V b, V c) noexcept { return _mm_add_ps(_mm_mul_ps(a, b), c); }
    /// c - a * b, rounded twice.
    static V nmadd(V a, V b, V c) noexcept { return _mm_sub_ps(c, _mm_mul_ps(a, b)); }
    /// Per lane a < b ? a : b (the second operand when either is NaN).
    static V min(V a, V b) noexcept { return _mm_min_ps(a, b); }
    /// Per lane a > b ? a : b (the second operand when either is NaN).
    static V max(V a, V b) noexcept { return _mm_max_ps(a, b); }
    /// (a0 b0 a1 b1)
    static V unpacklo(V a, V b) noexcept { return _mm_unpacklo_ps(a, b); }
    /// (a2 b2 a3 b3)
    static V unpackhi(V a, V b) noexcept { return _mm_unpackhi_ps(a, b); }
    /// (a0 a2 b0 b2)
    static V even(V a, V b) noexcept { return _mm_shuffle_ps(a, b, _MM_SHUFFLE(2, 0, 2, 0)); }
    /// (a1 a3 b1 b3)
    static V odd(V a, V b) noexcept { return _mm_shuffle_ps(a, b, _MM_SHUFFLE(3, 1, 3, 1)); }
    /// (a3 a2 a1 a0)
    static V reverse(V a) noexcept { return _mm_shuffle_ps(a, a, _MM_SHUFFLE(0, 1, 2, 3)); }
    /// (b0 a3 a2 a1): the mirrored neighbours of four consecutive bins.
    static V rev_shift(V a, V b) noexcept {
        V t = _mm_move_ss(a, b);
        return _mm_shuffle_ps(t, t, _MM_SHUFFLE(1, 2, 3, 0));
    }
    /// Rows (a, b, c, d) become columns.
    static void transpose(V& a, V& b, V& c, V& d) noexcept { _MM_TRANSPOSE4_PS(a, b, c, d); }
    static float first(V a) noexcept { return _mm_cvtss_f32(a); }
    /// Hint: bring the cache line at p closer (no effect on results).
    static void prefetch(const void* p) noexcept { _mm_prefetch(static_cast<const char*>(p), _MM_HINT_T0); }
    /// ((a0 + a2) + (a1 + a3))
    static float hsum(V a) noexcept {
        V s = _mm_add_ps(a, _mm_movehl_ps(a, a));
        s = _mm_add_ss(s, _mm_shuffle_ps(s, s, _MM_SHUFFLE(1, 1, 1, 1)));
        return _mm_cvtss_f32(s);
    }
};

struct f4_scalar {
    struct V {
        float l[4];
    };
    static constexpr int lanes = 4;

    static V load(const float* p) noexcept { return {{p[0], p[1], p[2], p[3]}}; }
    static V loadu(const float* p) noexcept { return load(p); }
    static void store(float* p, V a) noexcept {
        for (int i = 0; i < 4; ++i) p[i] = a.l[i];
    }
    static void storeu(float* p, V a) noexcept { store(p, a); }
    static V set1(float x) noexcept { return {{x, x, x, x}}; }
    static V set(float a, float b, float c, float d) noexcept { return {{a, b, c, d}}; }
    static V zero() noexcept { return set1(0.0f); }
    static V add(V a, V b) noexcept { return {{a.l[0] + b.l[0], a.l[1] + b.l[1], a.l[2] + b.l[2], a.l[3] + b.l[3]}}; }
    static V sub(V a, V b) noexcept { return {{a.l[0] - b.l[0], a.l[1] - b.l[1], a.l[2] - b.l[2], a.l[3] - b.l[3]}}; }
    static V mul(V a, V b) noexcept { return {{a.l[0] * b.l[0], a.l[1] * b.l[1], a.l[2] * b.l[2], a.l[3] * b.l[3]}}; }
    static V madd(V a, V b, V c) noexcept { return add(mul(a, b), c); }
    static V nmadd(V a, V b, V c) noexcept { return sub(c, mul(a, b)); }
    static V min(V a, V b) noexcept {
        V r;
        for (int i = 0; i < 4; ++i) r.l[i] = a.l[i] < b.l[i] ? a.l[i] : b.l[i];
        return r;
    }
    static V max(V a, V b) noexcept {
        V r;
        for (int i = 0; i < 4; ++i) r.l[i] = a.l[i] > b.l[i] ? a.l[i] : b.l[i];
        return r;
    }
    static V unpacklo(V a, V b) noexcept { return {{a.l[0], b.l[0], a.l[1], b.l[1]}}; }
    static V unpackhi(V a, V b) noexcept { return {{a.l[2], b.l[2], a.l[3], b.l[3]}}; }
    static V even(V a, V b) noexcept { return {{a.l[0], a.l[2], b.l[0], b.l[2]}}; }
    static V odd(V a, V b) noexcept { return {{a.l[1], a.l[3], b.l[1], b.l[3]}}; }
    static V reverse(V a) noexcept { return {{a.l[3], a.l[2], a.l[1], a.l[0]}}; }
    static V rev_shift(V a, V b) noexcept { return {{b.l[0], a.l[3], a.l[2], a.l[1]}}; }
    static void transpose(V& a, V& b, V& c, V& d) noexcept {
        V r0{{a.l[0], b.l[0], c.l[0], d.l[0]}};
        V r1{{a.l[1], b.l[1], c.l[1], d.l[1]}};
        V r2{{a.l[2], b.l[2], c.l[2], d.l[2]}};
        V r3{{a.l[3], b.l[3], c.l[3], d.l[3]}};
        a = r0;
        b = r1;
        c = r2;
        d = r3;
    }
    static float first(V a) noexcept { return a.l[0]; }
    static void prefetch(const void*) noexcept {}
    static float hsum(V a) noexcept { return (a.l[0] + a.l[2]) + (a.l[1] + a.l[3]); }
};

// ---------------------------------------------------------------------------
// Two doubles.

struct d2_sse {
    using V = __m128d;
    static constexpr int lanes = 2;

    static V load(const double* p) noexcept { return _mm_load_pd(p); }
    static V loadu(const double* p) noexcept { return _mm_loadu_pd(p); }
    static void store(double* p, V a) noexcept { _mm_store_pd(p, a); }
    static void storeu(double* p, V a) noexcept { _mm_storeu_pd(p, a); }
    static V set1(double x) noexcept { return _mm_set1_pd(x); }
    static V set(double a, double b) noexcept { return _mm_setr_pd(a, b); }
    static V zero() noexcept { return _mm_setzero_pd(); }
    static V add(V a, V b) noexcept { return _mm_add_pd(a, b); }
    static V sub(V a, V b) noexcept { return _mm_sub_pd(a, b); }
    static V mul(V a, V b) noexcept { return _mm_mul_pd(a, b); }
    static V madd(V a, V b, V c) noexcept { return _mm_add_pd(_mm_mul_pd(a, b), c); }
    static V nmadd(V a, V b, V c) noexcept { return _mm_sub_pd(c, _mm_mul_pd(a, b)); }
    static V min(V a, V b) noexcept { return _mm_min_pd(a, b); }
    static V max(V a, V b) noexcept { return _mm_max_pd(a, b); }
    /// Clears the sign bits.
    static V abs(V a) noexcept { return _mm_andnot_pd(_mm_set1_pd(-0.0), a); }
    /// (a1 a0)
    static V swap(V a) noexcept { return _mm_shuffle_pd(a, a, 1); }
    static double first(V a) noexcept { return _mm_cvtsd_f64(a); }
    static double hsum(V a) noexcept { return _mm_cvtsd_f64(_mm_add_sd(a, _mm_unpackhi_pd(a, a))); }
};

struct d2_scalar {
    struct V {
        double l[2];
    };
    static constexpr int lanes = 2;

    static V load(const double* p) noexcept { return {{p[0], p[1]}}; }
    static V loadu(const double* p) noexcept { return load(p); }
    static void store(double* p, V a) noexcept {
        p[0] = a.l[0];
        p[1] = a.l[1];
    }
    static void storeu(double* p, V a) noexcept { store(p, a); }
    static V set1(double x) noexcept { return {{x, x}}; }
    static V set(double a, double b) noexcept { return {{a, b}}; }
    static V zero() noexcept { return set1(0.0); }
    static V add(V a, V b) noexcept { return {{a.l[0] + b.l[0], a.l[1] + b.l[1]}}; }
    static V sub(V a, V b) noexcept { return {{a.l[0] - b.l[0], a.l[1] - b.l[1]}}; }
    static V mul(V a, V b) noexcept { return {{a.l[0] * b.l[0], a.l[1] * b.l[1]}}; }
    static V madd(V a, V b, V c) noexcept { return add(mul(a, b), c); }
    static V nmadd(V a, V b, V c) noexcept { return sub(c, mul(a, b)); }
    static V min(V a, V b) noexcept { return {{a.l[0] < b.l[0] ? a.l[0] : b.l[0], a.l[1] < b.l[1] ? a.l[1] : b.l[1]}}; }
    static V max(V a, V b) noexcept { return {{a.l[0] > b.l[0] ? a.l[0] : b.l[0], a.l[1] > b.l[1] ? a.l[1] : b.l[1]}}; }
    static V abs(V a) noexcept {
        V r = a;
        for (double& x : r.l) x = __builtin_fabs(x);
        return r;
    }
    static V swap(V a) noexcept { return {{a.l[1], a.l[0]}}; }
    static double first(V a) noexcept { return a.l[0]; }
    static double hsum(V a) noexcept { return a.l[0] + a.l[1]; }
};

#if defined(__AVX2__)
// ---------------------------------------------------------------------------
// One block of four complex values in one 8-float vector: (re0 re1 re2 re3 |
// im0 im1 im2 im3), the block layout of the FFT. Complex arithmetic pairs the
// halves by swapping them, so every result lane is the same single IEEE
// operation (or its exact equivalent: x + (-y) for x - y, operands of + and
// * swapped) that the 4-float sets compute on the separate real and
// imaginary vectors.

struct c4_avx2 {
    using V = __m256;
    static constexpr int lanes = 8;

    static V load(const float* p) noexcept { return _mm256_loadu_ps(p); }
    static void store(float* p, V a) noexcept { _mm256_storeu_ps(p, a); }
    static V set1(float x) noexcept { return _mm256_set1_ps(x); }
    /// (x x x x | y y y y)
    static V set_halves(float x, float y) noexcept { return _mm256_setr_ps(x, x, x, x, y, y, y, y); }
    static V add(V a, V b) noexcept { return _mm256_add_ps(a, b); }
    static V sub(V a, V b) noexcept { return _mm256_sub_ps(a, b); }
    static V mul(V a, V b) noexcept { return _mm256_mul_ps(a, b); }
    /// (a4..a7 | a0..a3): real and imaginary halves exchanged.
    static V swap(V a) noexcept { return _mm256_permute2f128_ps(a, a, 0x01); }
    /// (a0..a3 | -a4..-a7)
    static V neg_hi(V a) noexcept { return _mm256_xor_ps(a, _mm256_setr_ps(0, 0, 0, 0, -0.0f, -0.0f, -0.0f, -0.0f)); }
    /// Low half from a, high half from b.
    static V lo_hi(V a, V b) noexcept { return _mm256_blend_ps(a, b, 0xF0); }
    /// (p0 p1 p2 p3 | p0 p1 p2 p3)
    static V load_twice(const float* p) noexcept { return _mm256_broadcast_ps(reinterpret_cast<const __m128*>(p)); }
    /// (b0 a3 a2 a1 | b4 a7 a6 a5): the mirrored neighbours of four
    /// consecutive bins, real and imaginary halves alike.
    static V rev_shift(V a, V b) noexcept {
        const V t = _mm256_blend_ps(a, b, 0x11);
        return _mm256_permute_ps(t, _MM_SHUFFLE(1, 2, 3, 0));
    }
    /// Eight reals x0..x7 packed as four complex values x0 + i x1, ..:
    /// (x0 x2 x4 x6 | x1 x3 x5 x7).
    static V deinterleave(V a) noexcept {
        return _mm256_permutevar8x32_ps(a, _mm256_setr_epi32(0, 2, 4, 6, 1, 3, 5, 7));
    }
    /// The inverse: (r0 i0 r1 i1 r2 i2 r3 i3).
    static V interleave(V a) noexcept {
        return _mm256_permutevar8x32_ps(a, _mm256_setr_epi32(0, 4, 1, 5, 2, 6, 3, 7));
    }
    /// Rows (a, b, c, d) become columns, in each half on its own.
    static void transpose(V& a, V& b, V& c, V& d) noexcept {
        const V t0 = _mm256_unpacklo_ps(a, b), t1 = _mm256_unpacklo_ps(c, d);
        const V t2 = _mm256_unpackhi_ps(a, b), t3 = _mm256_unpackhi_ps(c, d);
        a = _mm256_shuffle_ps(t0, t1, _MM_SHUFFLE(1, 0, 1, 0));
        b = _mm256_shuffle_ps(t0, t1, _MM_SHUFFLE(3, 2, 3, 2));
        c = _mm256_shuffle_ps(t2, t3, _MM_SHUFFLE(1, 0, 1, 0));
        d = _mm256_shuffle_ps(t2, t3, _MM_SHUFFLE(3, 2, 3, 2));
    }
};
#endif

/// The operation sets of a vector format: `simd` for production code,
/// `scalar` for comparisons in tests.
template <class vt>
struct ops;
template <>
struct ops<f32x4> {
    using simd = f4_sse;
    using scalar = f4_scalar;
};
template <>
struct ops<f64x2> {
    using simd = d2_sse;
    using scalar = d2_scalar;
};

} // inline namespace
} // namespace vtt
