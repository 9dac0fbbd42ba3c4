// The curve steps on their own: outlier removal, sub-profile selection,
// the reference start, the multiband-edit curve, the correction target and
// the smoothing.

#include "product/HC_Target.h"
#include "product/MBE_Band_Set.h"
#include "product/Profile_Steps.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace producttest {
namespace {

using namespace QEV::CORE::IMPL;

// Places the levels at f0, 2*f0, 3*f0 and so on, so the frequencies rise without duplicates and a
// test only has to state the levels.
std::vector<FM_ITEM> points(const std::vector<float>& mags, float f0 = 125.0f) {
    std::vector<FM_ITEM> p;
    for (std::size_t i = 0; i < mags.size(); ++i) p.push_back({f0 * static_cast<float>(i + 1), mags[i]});
    return p;
}

std::vector<float> mags_of(const std::vector<FM_ITEM>& p) {
    std::vector<float> m;
    for (const FM_ITEM& x : p) m.push_back(x.mag);
    return m;
}

// The expected lists fit a comparison of each level with the mean of its two neighbours in the
// input. In middle_run the second 20 sits between 20 and 45, mean 32.5, and goes because it is
// 12.5 off. The first 25 has mean 35 and goes at exactly 10, so reaching the threshold is enough.
// An end point counts itself as the absent neighbour: 20 beside 0 is 10 from their mean and is
// dropped, while 19.9 is only 9.95 off and stays.
TEST(ProfileSteps, OutliersAreTestedAgainstTheUnfilteredNeighbours) {
    struct Case {
        const char* name;
        std::vector<float> in;
        float threshold;
        std::vector<float> kept;
    };
    const Case cases[] = {
        {"middle_run", {20, 20, 45, 25, 25}, 10, {20, 25}},
        {"end_point_two_thresholds_away", {0, 0, 0, 20}, 10, {0, 0}},
        {"end_point_just_inside", {0, 0, 0, 19.9f}, 10, {0, 0, 0, 19.9f}},
        {"single_point", {80}, 10, {80}},
        {"empty", {}, 10, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Starts with a stale point in the output, so a case passes only if the old contents are
        // replaced, the empty input included.
        std::vector<FM_ITEM> out = points({99});
        remove_outliers(points(c.in), c.threshold, out);
        EXPECT_EQ(mags_of(out), c.kept);
    }
}

TEST(ProfileSteps, SubProfileSelectionAndCoverage) {
    const std::vector<FM_ITEM> pts = {{250, 1}, {500, 2}, {1000, 3}, {1000, 9}, {4000, 4}};
    EXPECT_EQ(count_covered({250, 500, 500, 8000}, pts), 3); // listed twice counts twice
    EXPECT_EQ(count_covered({}, pts), 0);
    Ear_Selection sel;
    // 125 Hz has no point in the list and is skipped rather than filled in, so the selection can
    // be shorter than the request.
    select_points({125, 500, 1000, 4000}, pts, sel);
    EXPECT_EQ(sel.fq, (std::vector<float>{500, 1000, 4000}));
    EXPECT_EQ(sel.mag, (std::vector<float>{2, 3, 4})); // the first point of a frequency
    EXPECT_EQ(sel.fq_min, 500.0f);
    EXPECT_EQ(sel.fq_max, 4000.0f);
    EXPECT_EQ(sel.mag_min, 2.0f);
    EXPECT_EQ(sel.mag_max, 4.0f);
    // Reuses the filled selection on purpose: a request without a match must clear the earlier
    // points and put the extremes back to their start values. These are inverted (minimum 100000,
    // maximum -100), so a first real point replaces them.
    select_points({125}, pts, sel);
    EXPECT_TRUE(sel.fq.empty());
    EXPECT_EQ(sel.fq_min, 100000.0f);
    EXPECT_EQ(sel.mag_max, -100.0f);
    EXPECT_EQ(distinct_frequencies(pts), (std::vector<float>{250, 500, 1000, 4000}));
}

TEST(ProfileSteps, ReferenceStartsAtTheFirstPointAtOrAboveTheProfile) {
    const std::vector<float> fq = {125, 250, 500}, mag = {4, -2, 7};
    Ref_Start s;
    // 250 is itself in the list, which shows that the comparison includes equality: index 1 is
    // taken, not 2.
    ASSERT_TRUE(find_ref_start(fq, mag, 250.0f, s));
    EXPECT_EQ(s.index, 1u);
    EXPECT_EQ(s.mag, -2.0f);
    EXPECT_EQ(s.adj_min, -2.0f);
    EXPECT_EQ(s.adj_max, 7.0f);
    Ref_Start none;
    // A marker value: a failed search has to leave the index alone, while the level range reads as
    // empty, with its minimum of 1000 above its maximum of -100.
    none.index = 5;
    EXPECT_FALSE(find_ref_start(fq, mag, 100000.0f, none));
    EXPECT_EQ(none.index, 5u);
    EXPECT_EQ(none.adj_min, 1000.0f);
    EXPECT_EQ(none.adj_max, -100.0f);
}

/// The product grid: 8193 points from 0 to 20000 Hz.
std::vector<float> grid() {
    std::vector<float> g(8193);
    // The step is 20000 / 8192, which a float holds exactly, as it does the products up to 8192,
    // so the last point is exactly 20000 Hz.
    for (std::size_t i = 0; i < g.size(); ++i) g[i] = static_cast<float>(i) * 2.44140625f;
    return g;
}

// N bands need N - 1 edges. A band without an edge in the list, normally the last one, gets 20000
// Hz, the top of the grid. The same shape q goes to both sides of a band.
MBE_Band_Set bands(std::vector<float> edges, std::vector<float> values, float q) {
    MBE_Band_Set b;
    b.resize(static_cast<int32_t>(values.size()));
    for (std::size_t i = 0; i < values.size(); ++i) {
        b.edge[i] = i < edges.size() ? edges[i] : 20000.0f;
        b.value[i] = values[i];
        b.q_lo[i] = b.q_hi[i] = q;
    }
    return b;
}

float value_at(const std::vector<float>& g, const std::vector<float>& c, float f) {
    // Rounds to the nearest grid point, so the value read can lie up to about 1.22 Hz from f: 1000
    // Hz gives index 410, which is 1000.98 Hz. Tests that compare close to a transition must allow
    // for this.
    const std::size_t i = static_cast<std::size_t>(std::lround(f / 2.44140625f));
    return c[std::min(i, g.size() - 1)];
}

TEST(MultibandCurve, TwoBandsBlendAcrossTheEdge) {
    const std::vector<float> g = grid();
    std::vector<float> c(g.size());
    const MBE_Band_Set b = bands({1000}, {0, 1}, 0.0f);
    const std::vector<MBE_Transition> t = b.transitions(g.front(), g.back());
    ASSERT_EQ(t.size(), 1u);
    // Widths are in log10 of the frequency. Shape 0 gives a quarter of the distance to the
    // neighbouring limit: 0.25 * 3 = 0.75 below 1000 Hz, where the 0 Hz end of the grid counts as
    // log 0, and 0.25 * log10(20000 / 1000) = 0.325257 above. The transition therefore runs from
    // 10^2.25 = 177.8 Hz to 10^3.325257 = 2114 Hz.
    EXPECT_NEAR(t[0].w_lo, 0.75, 1e-6);
    EXPECT_NEAR(t[0].w_hi, 0.325257, 1e-5);
    EXPECT_NEAR(t[0].f_lo, 177.8, 0.1);
    EXPECT_NEAR(t[0].f_hi, 2114.0, 1.0);
    // The share of the blend reached at the edge itself is w_lo / (w_lo + w_hi) = 0.75 / 1.075257
    // = 0.6975. With unequal widths it is not one half.
    EXPECT_NEAR(t[0].r, 0.6975, 1e-4);
    b.eval(g.data(), c.data(), static_cast<int32_t>(g.size()));
    EXPECT_EQ(value_at(g, c, 0), 0.0f);
    // 170 Hz and, further down, 2200 Hz lie just outside the transition, where the curve must
    // equal the band level exactly and not merely come close.
    EXPECT_EQ(value_at(g, c, 170), 0.0f);
    EXPECT_NEAR(value_at(g, c, 1000), 0.6975, 3e-3); // the grid point nearest 1000 Hz
    EXPECT_EQ(value_at(g, c, 2200), 1.0f);
    for (std::size_t i = 1; i < c.size(); ++i) ASSERT_GE(c[i], c[i - 1]) << i; // monotone
}

TEST(MultibandCurve, ShapesAndDegenerateEdges) {
    const std::vector<float> g = grid();
    const auto n = static_cast<int32_t>(g.size());
    std::vector<float> sharp(g.size()), above(g.size()), soft(g.size()), below(g.size()), c(g.size());
    // Shapes outside 0 to 1 act like the nearest limit: 5 must give the same curve as 1, and -3
    // the same as 0, bit for bit as far as the float comparison can tell.
    bands({1000}, {0, 1}, 1.0f).eval(g.data(), sharp.data(), n);
    bands({1000}, {0, 1}, 5.0f).eval(g.data(), above.data(), n);
    bands({1000}, {0, 1}, 0.0f).eval(g.data(), soft.data(), n);
    bands({1000}, {0, 1}, -3.0f).eval(g.data(), below.data(), n);
    EXPECT_EQ(sharp, above);
    EXPECT_EQ(soft, below);
    // The sharp transition runs from 10^(3 - 0.03) = 933 Hz to 10^(3 + 0.013) = 1030 Hz, so both
    // probes are just outside it.
    EXPECT_EQ(value_at(g, sharp, 930), 0.0f); // 1 % of the log distance: a near step
    EXPECT_EQ(value_at(g, sharp, 1040), 1.0f);

    bands({500, 3000}, {0.4f, 0.4f, 0.4f}, 0.3f).eval(g.data(), c.data(), n);
    for (float v : c) ASSERT_EQ(v, 0.4f);
    const MBE_Band_Set one = bands({}, {0.6f}, 0.3f);
    one.eval(g.data(), c.data(), n);
    for (float v : c) ASSERT_EQ(v, 0.6f);
    // Edges out of order, repeated, zero or negative must still give finite values within the
    // range of the band levels, although zero and negative edges have no usable logarithm.
    for (const auto& edges : {std::vector<float>{5000, 300, 20000, 10}, std::vector<float>{0, 0, -5, 0}}) {
        bands(edges, {0, 1, 0.2f, 0.9f, 0.5f}, 0.5f).eval(g.data(), c.data(), n);
        for (float v : c) ASSERT_TRUE(std::isfinite(v) && v >= 0.0f && v <= 1.0f);
    }
}

// Neighbouring bands at one level keep that level exactly up to the next
// transition.
TEST(MultibandCurve, BandsAtOneLevelKeepItUpToTheNextTransition) {
    const std::vector<float> g = grid();
    const auto n = static_cast<int32_t>(g.size());
    std::vector<float> c(g.size());
    const MBE_Band_Set b = bands({500, 3000}, {0.3f, 0.3f, 0.8f}, 0.2f);
    b.eval(g.data(), c.data(), n);
    const std::vector<MBE_Transition> t = b.transitions(g.front(), g.back());
    ASSERT_EQ(t.size(), 2u);
    // t[1] is the transition at 3000 Hz. With shape 0.2 its lower half is (0.8^2 * 0.24 + 0.01) *
    // log10(3000 / 500) = 0.127 wide, so it starts near 2240 Hz. The edge at 500 Hz must leave no
    // rounding trace below that, hence the exact comparison.
    for (std::size_t i = 0; i < g.size() && g[i] < t[1].f_lo; ++i) ASSERT_EQ(c[i], 0.3f) << g[i];
    // Past it the blend rises to the upper level.
    EXPECT_GT(value_at(g, c, 3000), 0.3f);
    EXPECT_EQ(value_at(g, c, 19000), 0.8f);
    // Levels the shortcut leaves to the sum: a negative zero, not finite.
    for (float v : {-0.0f, std::numeric_limits<float>::infinity()}) {
        bands({500, 3000}, {v, v, v}, 0.2f).eval(g.data(), c.data(), n);
        // Zero compares equal with either sign, and NaN is accepted because blending infinite
        // levels can produce it. The loop leaves out the 0 Hz point.
        for (std::size_t i = 1; i < g.size(); ++i) ASSERT_TRUE(c[i] == v || std::isnan(c[i])) << g[i];
    }
}

int32_t mbe_plane(int32_t set) { return xs_mbe + set; }

/// A grid of `n` points with every plane given.
struct Planes {
    explicit Planes(int32_t n) : data(k_xs_plane_count, std::vector<float>(static_cast<std::size_t>(n), 0.0f)) {
        // ptr refers to the storage inside data, so the inner vectors must not be resized, and a
        // copied Planes would still point into the original.
        for (int32_t k = 0; k < k_xs_plane_count; ++k) ptr[k] = data[static_cast<std::size_t>(k)].data();
        // Weight 1 in the multiband planes keeps them neutral until a test overrides one; the
        // other planes start at 0.
        for (int a = 0; a < 8; ++a) fill(xs_mbe + a, 1.0f);
    }
    // Copies without a bounds check: the list must not be longer than the grid, and points beyond
    // a shorter list keep their values.
    void set(int32_t k, std::initializer_list<float> v) { std::copy(v.begin(), v.end(), ptr[k]); }
    void fill(int32_t k, float v) { std::fill(data[static_cast<std::size_t>(k)].begin(), data[static_cast<std::size_t>(k)].end(), v); }
    float at(int32_t k, std::size_t i = 0) const { return data[static_cast<std::size_t>(k)][i]; }
    std::vector<std::vector<float>> data;
    float* ptr[k_xs_plane_count];
};

TEST(CorrectionTarget, LossBlendStereoAndCorrection) {
    struct Case {
        const char* name;
        float usr_l, usr_r;       ///< profile 1, dB HL
        HC_Target_Settings s;
        float limited_l, limited_r;
        float corrected_l, corrected_r;
    };
    HC_Target_Settings base;
    base.corr_up = 0.3f;
    base.corr_down = 0.3f;
    base.max_corr_db = 50.0f;
    HC_Target_Settings max10 = base;
    max10.max_corr_db = 10.0f;
    HC_Target_Settings lrc = base;
    lrc.stereo_mode = stereo_lr_c;
    lrc.lr_mono = 1.0f;
    HC_Target_Settings lrc_narrow = lrc;
    lrc_narrow.stereo_limit = 1.0f; // max_stereo_corr 0
    HC_Target_Settings lrc_mono = lrc;
    lrc_mono.lr_mono = 0.0f;
    HC_Target_Settings swap = lrc;
    swap.lr_mono = -1.0f;
    // Set only after lrc_narrow and lrc_mono were copied, so their limits are unaffected; swap was
    // copied earlier too and needs its own line.
    lrc.stereo_limit = 1e5f;
    swap.stereo_limit = 1e5f;
    // The left/right rows keep the mean and scale the half difference. For 30 and 10 the mean is
    // 20 and the half difference 10: lr_mono 1 gives 30 and 10, 0 gives 20 and 20, -1 gives 10 and
    // 30, and the narrow limit holds the half difference at 1, giving 21 and 19. The corrected
    // values are the limited ones times 0.3.
    const Case cases[] = {
        {"boost_and_cut", 20, -10, lrc, 20, -10, 6, -3},
        {"limited_from_above", 40, 40, max10, 10, 10, 3, 3}, // MS with equal ears keeps them
        {"lr_full_difference", 30, 10, lrc, 30, 10, 9, 3},
        {"lr_difference_limited", 30, 10, lrc_narrow, 21, 19, 6.3f, 5.7f},
        {"lr_mono", 30, 10, lrc_mono, 20, 20, 6, 6},
        {"lr_swapped", 30, 10, swap, 10, 30, 3, 9},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Planes p(4);
        for (int32_t i = 0; i < 4; ++i) p.data[xs_grid][static_cast<std::size_t>(i)] = 1000.0f * static_cast<float>(i + 1);
        p.fill(xs_user, c.usr_l);
        p.fill(xs_user + 1, c.usr_r);
        HC_Profile_Start start; // profile starts at 0 Hz: every point uses the reference (0)
        compute_hc_target(c.s, start, p.ptr, 4);
        EXPECT_FLOAT_EQ(p.at(xs_limited, 3), c.limited_l);
        EXPECT_FLOAT_EQ(p.at(xs_limited + 1, 3), c.limited_r);
        EXPECT_FLOAT_EQ(p.at(xs_corrected, 3), c.corrected_l);
        EXPECT_FLOAT_EQ(p.at(xs_corrected + 1, 3), c.corrected_r);
    }
}

TEST(CorrectionTarget, AdjustedReferenceBlendAndUntouchedSecondProfile) {
    Planes p(3);
    p.set(xs_grid, {100, 250, 1000});
    p.set(xs_ref, {8, 6, 2});
    p.fill(xs_user, 10);      // profile 1 left
    p.fill(xs_user + 2, 30);  // profile 2 left
    p.fill(mbe_plane(mbe_ms_m), 0.5f);
    HC_Profile_Start start;
    start.usr_fq_min[0][0] = start.usr_fq_min[0][1] = 250.0f;
    start.ref_min_usr_mag[0][0] = start.ref_min_usr_mag[0][1] = 6.0f;
    HC_Target_Settings s;
    // Marks four planes with a value the computation would not produce, to prove that a run with
    // one profile does not write them.
    for (int32_t k : {14, 15, 18, 19}) p.fill(k, -77.0f);
    compute_hc_target(s, start, p.ptr, 3);
    // At and below the profile's lowest frequency the reference is held.
    EXPECT_EQ(p.at(xs_ref_adj, 0), 6.0f);
    EXPECT_EQ(p.at(xs_ref_adj, 1), 6.0f);
    EXPECT_EQ(p.at(xs_ref_adj, 2), 2.0f);
    // Left loss is the level minus the held reference, 10 - 2 = 8. The right plane was left at 0,
    // so its loss is -2, which the stereo step below uses.
    EXPECT_EQ(p.at(xs_loss, 2), 8.0f);
    // MS: lo = min(8, -2) = -2, d = 10, mid weight 0.5 -> 3.
    EXPECT_EQ(p.at(xs_stereo, 2), 3.0f);
    for (int32_t k : {14, 15, 18, 19}) EXPECT_EQ(p.at(k), -77.0f) << k;

    // Two profiles: w = HTB weight x blend; profile 2 starts at 0 Hz, so its
    // loss is measured against the reference (30 - 2).
    s.profiles = 2;
    s.ht_blend = 0.25f;
    p.fill(mbe_plane(mbe_htb), 0.5f);
    compute_hc_target(s, start, p.ptr, 3);
    // w = 0.5 * 0.25 = 0.125, so the result is 3.5 + 7 = 10.5.
    EXPECT_FLOAT_EQ(p.at(xs_blend, 2), 0.125f * 28.0f + 0.875f * 8.0f);
}

TEST(CorrectionTarget, SmoothingWindows) {
    const int32_t n = 8193;
    std::vector<float> in(static_cast<std::size_t>(n), 0.0f), out(in.size());
    struct Case {
        int32_t point, first, last;
    };
    // The window grows with the index: 37 points to either side of 100, 328 to either side of
    // 4096. At index 0 it is cut off at the start of the grid.
    for (const Case& c : {Case{100, 63, 137}, Case{4096, 3768, 4424}, Case{0, 0, 1}}) {
        SCOPED_TRACE(c.point);
        // A unit impulse inside the window contributes one over the number of points averaged,
        // 1/75 for point 100. At the start of the grid the divisor is the 2 points present, not a
        // nominal full width.
        const float share = 1.0f / static_cast<float>(c.last - c.first + 1);
        // Puts the impulse on the first and last point of the window and just outside both, which
        // pins the window's limits exactly.
        for (int32_t at : {c.first - 1, c.first, c.last, c.last + 1}) {
            if (at < 0) continue;
            std::fill(in.begin(), in.end(), 0.0f);
            in[static_cast<std::size_t>(at)] = 1.0f;
            smooth_curve(in.data(), out.data(), n, 1.0f, 48000.0f);
            const bool inside = at >= c.first && at <= c.last;
            EXPECT_NEAR(out[static_cast<std::size_t>(c.point)], inside ? share : 0.0f, 1e-7) << at;
        }
    }
    for (std::size_t i = 0; i < in.size(); ++i) in[i] = std::sin(static_cast<float>(i) * 0.01f);
    // Width 0 must return the input unchanged, so the comparison is exact and uses a varying
    // curve.
    smooth_curve(in.data(), out.data(), n, 0.0f, 48000.0f);
    EXPECT_EQ(out, in);
}

} // namespace
} // namespace producttest
