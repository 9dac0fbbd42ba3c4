/*
 * Checks intp_monotone_cubic, which evaluates a curve through the source points xs, ys at the
 * positions xd and writes the values to yd. The tests cover its fallbacks for missing or too few
 * points, the shape of the curve between knots, its extension past both ends, and the hold mode
 * chosen by a last argument of 1. Results must not depend on the order of the destination points
 * beyond rounding.
 */
#include "dsplib/intp_monotone_cubic.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>
#include <vector>

namespace {

using vdsp::intp_monotone_cubic;

// n evenly spaced points with both ends included. n must be at least 2, because the spacing
// divides by n - 1.
std::vector<float> grid(float a, float b, int n) {
    std::vector<float> x(n);
    for (int i = 0; i < n; ++i) x[i] = a + (b - a) * i / (n - 1);
    return x;
}

TEST(MonotoneCubic, Guards) {
    const float xs[3] = {1, 2, 3}, ys[3] = {5, 6, 7}, xd[2] = {1.5f, 2.5f};
    float yd[2] = {9, 9};
    intp_monotone_cubic(1, xs, ys, 3, xd, yd, 0, 0);
    EXPECT_EQ(yd[0], 9.0f) << "n_dst 0 writes nothing";
    struct Case {
        const float *xs, *ys, *xd;
        int ns;
    } zeros[] = {{xs, ys, xd, 0}, {nullptr, ys, xd, 3}, {xs, nullptr, xd, 3}, {xs, ys, nullptr, 3}};
    for (const auto& c : zeros) {
        // yd is reset to 9 before each case, so the zeros found afterwards were written by that
        // very call.
        yd[0] = yd[1] = 9;
        intp_monotone_cubic(1, c.xs, c.ys, c.ns, c.xd, yd, 2, 0);
        EXPECT_EQ(yd[0], 0.0f);
        EXPECT_EQ(yd[1], 0.0f);
    }
    intp_monotone_cubic(1, xs, ys, 3, xd, nullptr, 2, 0); // no output array: nothing to do
    intp_monotone_cubic(1, xs, ys, 1, xd, yd, 2, 0);
    EXPECT_EQ(yd[1], 5.0f) << "one point: constant";
    const float same_x[2] = {4, 4}, two_y[2] = {3, 8};
    intp_monotone_cubic(1, same_x, two_y, 2, xd, yd, 2, 0);
    EXPECT_EQ(yd[0], 3.0f) << "equal abscissae";
    EXPECT_EQ(yd[1], 3.0f);
    // Two points give a straight line in both directions. Here it is y = 1 + 2x, so -1 maps to -1
    // and 10 maps to 21.
    const float line_x[2] = {0, 2}, line_y[2] = {1, 5}, far[2] = {-1, 10};
    intp_monotone_cubic(1, line_x, line_y, 2, far, yd, 2, 0);
    EXPECT_EQ(yd[0], -1.0f);
    EXPECT_EQ(yd[1], 21.0f);
}

TEST(MonotoneCubic, MonotoneDataGivesAMonotoneBoundedCurve) {
    const float xs[4] = {250, 500, 1000, 2000}, ys[4] = {10, 20, 40, 45};
    const auto xd = grid(250, 2000, 701);
    std::vector<float> yd(xd.size());
    intp_monotone_cubic(1, xs, ys, 4, xd.data(), yd.data(), static_cast<int>(xd.size()), 0);
    for (size_t i = 1; i < yd.size(); ++i) EXPECT_GE(yd[i], yd[i - 1] - 1e-4f) << xd[i];
    for (size_t i = 0; i < yd.size(); ++i) {
        // Finds the segment holding xd[i], whose two knot values must enclose the result. For 500
        // upper_bound points at index 2, so k is 1 and the limits are 20 and 40. The cap at 2
        // keeps the last point, 2000, in the final segment instead of reading past ys.
        const int k = std::min<int>(2, static_cast<int>(std::upper_bound(xs, xs + 4, xd[i]) - xs) - 1);
        EXPECT_GE(yd[i], ys[std::max(k, 0)] - 1e-4f) << xd[i];
        EXPECT_LE(yd[i], ys[std::max(k, 0) + 1] + 1e-4f) << xd[i];
    }
}

// Knots 1 to 3 share the value 3 while the curve rises before them and changes after them. Exact
// equality demands zero slope at those knots, with no overshoot leaking in from the neighbours.
TEST(MonotoneCubic, FlatStretchesStayExactlyFlat) {
    const float xs[6] = {0, 1, 2, 3, 4, 5}, ys[6] = {0, 3, 3, 3, 7, 2};
    const auto xd = grid(1, 3, 41);
    std::vector<float> yd(xd.size());
    intp_monotone_cubic(1, xs, ys, 6, xd.data(), yd.data(), static_cast<int>(xd.size()), 0);
    for (float v : yd) EXPECT_EQ(v, 3.0f);
}

TEST(MonotoneCubic, KnotsAreReproducedInAnyDestinationOrder) {
    const float xs[5] = {20, 100, 1000, 4000, 20000}, ys[5] = {-5, 0, 12, 3, 30};
    std::vector<float> xd(xs, xs + 5), yd(5);
    intp_monotone_cubic(1, xs, ys, 5, xd.data(), yd.data(), 5, 0);
    for (int i = 0; i < 5; ++i) EXPECT_NEAR(yd[i], ys[i], 1e-4f * (1 + std::fabs(ys[i]))) << i;
    // A shuffled destination gives the same values as the ascending one.
    auto asc = grid(0, 25000, 200);
    // The knots join the grid so that shuffled points also hit segment borders; the grid itself
    // reaches beyond the knots on both sides, from 0 to 25000.
    asc.insert(asc.end(), xs, xs + 5);
    std::sort(asc.begin(), asc.end());
    std::vector<float> ya(asc.size());
    intp_monotone_cubic(1, xs, ys, 5, asc.data(), ya.data(), static_cast<int>(asc.size()), 0);
    std::vector<int> order(asc.size());
    for (size_t i = 0; i < order.size(); ++i) order[i] = static_cast<int>(i);
    std::shuffle(order.begin(), order.end(), std::mt19937(3));
    std::vector<float> xsh(asc.size()), ysh(asc.size());
    // order[i] is the ascending index of shuffled point i, so ysh[i] belongs with ya[order[i]].
    for (size_t i = 0; i < order.size(); ++i) xsh[i] = asc[order[i]];
    intp_monotone_cubic(1, xs, ys, 5, xsh.data(), ysh.data(), static_cast<int>(xsh.size()), 0);
    // Equal up to rounding (a knot is the end of one segment or the start of the next).
    for (size_t i = 0; i < order.size(); ++i)
        EXPECT_NEAR(ysh[i], ya[order[i]], 1e-4f * (1 + std::fabs(ya[order[i]]))) << xsh[i];
}

TEST(MonotoneCubic, ExtendsQuadraticallyLeftAndLinearlyRight) {
    const float xs[4] = {0, 1, 2, 3}, ys[4] = {0, 1, 4, 9};
    const float xd[6] = {-3, -2, -1, 4, 5, 6};
    float yd[6];
    intp_monotone_cubic(1, xs, ys, 4, xd, yd, 6, 0);
    // Right: constant differences; left: constant second differences.
    EXPECT_NEAR(yd[4] - yd[3], yd[5] - yd[4], 1e-4);
    EXPECT_GT(yd[4] - yd[3], 0.0f);
    // The curve passes through (0, 0), and that point serves as the fourth sample next to x = -1,
    // -2 and -3. Two equal second differences mean a parabola.
    EXPECT_NEAR((yd[0] - yd[1]) - (yd[1] - yd[2]), (yd[1] - yd[2]) - (yd[2] - 0.0f), 1e-4);
}

TEST(MonotoneCubic, DecimationHoldsSourceValues) {
    std::vector<float> xs(10), ys(10);
    for (int i = 0; i < 10; ++i) {
        xs[i] = static_cast<float>(i);
        // The values run 0, 1, 4, 2, 2, 4, 1, 0, 1, 4. Knots 2 and 3 differ, so the result at x =
        // 3 shows which of them was held: 4 is knot 2, 2 would be knot 3.
        ys[i] = static_cast<float>(i * i % 7);
    }
    const float xd[4] = {-1.0f, 3.0f, 4.5f, 12.0f};
    float held[4], cubic[4];
    intp_monotone_cubic(1, xs.data(), ys.data(), 10, xd, held, 4, 1);
    EXPECT_EQ(held[0], ys[0]);
    EXPECT_EQ(held[1], ys[2]) << "a point on a knot takes the knot before it";
    EXPECT_EQ(held[2], ys[4]);
    EXPECT_EQ(held[3], ys[9]);
    const float shuffled[4] = {4.5f, 12.0f, -1.0f, 3.0f};
    float held2[4];
    intp_monotone_cubic(1, xs.data(), ys.data(), 10, shuffled, held2, 4, 1);
    EXPECT_EQ(held2[0], held[2]);
    EXPECT_EQ(held2[3], held[1]);
    intp_monotone_cubic(1, xs.data(), ys.data(), 10, xd, cubic, 4, 0);
    EXPECT_NE(cubic[2], held[2]) << "without decimation the cubic runs between the knots";
}

// NaN sits in the abscissae, the values and the destinations. Only the return of both calls is
// checked, in cubic and in hold mode; the numbers written are left open.
TEST(MonotoneCubic, NonFiniteInputsDoNotFault) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float xs[4] = {0, 1, nan, 3}, ys[4] = {1, nan, 2, 3};
    const float xd[5] = {nan, 0.5f, 2.5f, -1.0f, 7.0f};
    float yd[5];
    intp_monotone_cubic(1, xs, ys, 4, xd, yd, 5, 0);
    intp_monotone_cubic(1, xs, ys, 4, xd, yd, 3, 1);
    SUCCEED();
}

} // namespace
