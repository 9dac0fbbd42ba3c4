// Every operation of the SIMD set against its scalar stand-in on fixed lanes,
// so a wrong shuffle or lane order shows here before it shows in a kernel.

#include "dsplib/vtt.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <string>
#include <vector>

namespace {

using S = vtt::f4_sse;
using C = vtt::f4_scalar;

alignas(16) const float k_a[4] = {1.5f, -2.25f, 3.0f, -0.0f};
alignas(16) const float k_b[4] = {-4.0f, 0.5f, std::numeric_limits<float>::quiet_NaN(), 7.75f};
alignas(16) const float k_c[4] = {0.125f, 9.0f, -1.0f, 2.0f};
alignas(16) const float k_d[4] = {6.0f, -3.5f, 1e-30f, std::numeric_limits<float>::infinity()};

template <class O>
std::vector<float> lanes(typename O::V v) {
    alignas(16) float out[4];
    O::store(out, v);
    return {out[0], out[1], out[2], out[3]};
}

// Lane by lane the same bits (so -0 and +0 differ), except that a NaN
// matches any NaN: the sign and payload of a NaN an operation makes are the
// compiler's and the instruction's choice.
template <class T>
bool same_bits(const std::vector<T>& x, const std::vector<T>& y) {
    if (x.size() != y.size()) return false;
    for (std::size_t i = 0; i < x.size(); ++i) {
        if (std::isnan(x[i]) && std::isnan(y[i])) continue;
        if (std::memcmp(&x[i], &y[i], sizeof(T)) != 0) return false;
    }
    return true;
}

// One binary or unary operation, run through both sets.
template <class O>
std::vector<std::vector<float>> run_all() {
    using V = typename O::V;
    V a = O::load(k_a), b = O::load(k_b), c = O::load(k_c), d = O::load(k_d);
    std::vector<std::vector<float>> r;
    r.push_back(lanes<O>(O::add(a, b)));
    r.push_back(lanes<O>(O::sub(a, c)));
    r.push_back(lanes<O>(O::mul(a, d)));
    r.push_back(lanes<O>(O::madd(a, c, d)));
    r.push_back(lanes<O>(O::nmadd(a, c, d)));
    r.push_back(lanes<O>(O::min(a, b)));
    r.push_back(lanes<O>(O::max(b, a)));
    r.push_back(lanes<O>(O::unpacklo(a, c)));
    r.push_back(lanes<O>(O::unpackhi(a, c)));
    r.push_back(lanes<O>(O::even(a, c)));
    r.push_back(lanes<O>(O::odd(a, c)));
    r.push_back(lanes<O>(O::reverse(c)));
    r.push_back(lanes<O>(O::rev_shift(a, c)));
    r.push_back(lanes<O>(O::set(1, 2, 3, 4)));
    r.push_back(lanes<O>(O::set1(-5.0f)));
    r.push_back(lanes<O>(O::zero()));
    r.push_back(lanes<O>(O::loadu(k_c + 0)));
    V t0 = a, t1 = c, t2 = d, t3 = O::set(10, 11, 12, 13);
    O::transpose(t0, t1, t2, t3);
    for (V v : {t0, t1, t2, t3}) r.push_back(lanes<O>(v));
    r.push_back({O::first(c), O::hsum(c)});
    return r;
}

TEST(VecOps, FloatSetMatchesScalarStandIn) {
    auto s = run_all<S>();
    auto c = run_all<C>();
    ASSERT_EQ(s.size(), c.size());
    for (size_t i = 0; i < s.size(); ++i) EXPECT_TRUE(same_bits(s[i], c[i])) << "operation " << i;
}

TEST(VecOps, ShufflesPutLanesWhereTheNamesSay) {
    // Checked on the stand-in; the test above ties the SIMD set to it.
    using V = C::V;
    V a = C::set(0, 1, 2, 3), b = C::set(4, 5, 6, 7);
    EXPECT_EQ(lanes<C>(C::unpacklo(a, b)), (std::vector<float>{0, 4, 1, 5}));
    EXPECT_EQ(lanes<C>(C::unpackhi(a, b)), (std::vector<float>{2, 6, 3, 7}));
    EXPECT_EQ(lanes<C>(C::even(a, b)), (std::vector<float>{0, 2, 4, 6}));
    EXPECT_EQ(lanes<C>(C::odd(a, b)), (std::vector<float>{1, 3, 5, 7}));
    EXPECT_EQ(lanes<C>(C::rev_shift(a, b)), (std::vector<float>{4, 3, 2, 1}));
}

template <class O>
std::vector<double> run_double() {
    using V = typename O::V;
    alignas(16) const double x[2] = {1.25, -std::numeric_limits<double>::quiet_NaN()};
    alignas(16) const double y[2] = {-3.5, 2.0};
    V a = O::load(x), b = O::load(y);
    std::vector<double> r;
    for (V v : {O::add(a, b), O::sub(a, b), O::mul(a, b), O::madd(a, b, b), O::nmadd(a, b, b), O::min(a, b),
                O::max(b, a), O::abs(b), O::swap(b), O::set(7, 8), O::set1(2), O::zero()}) {
        alignas(16) double out[2];
        O::store(out, v);
        r.push_back(out[0]);
        r.push_back(out[1]);
    }
    r.push_back(O::first(b));
    r.push_back(O::hsum(b));
    return r;
}

TEST(VecOps, DoubleSetMatchesScalarStandIn) {
    auto s = run_double<vtt::d2_sse>();
    auto c = run_double<vtt::d2_scalar>();
    ASSERT_EQ(s.size(), c.size());
    EXPECT_TRUE(same_bits(s, c));
}

} // namespace
