// The hearing-correction designer and convolution contexts on a real engine:
// design rules, publication, the hand-over to the convolver and the
// filtering in both stereo modes against a direct convolution.

#include "engine/ORVA_DSP.h"

#include "dsplib/Alloc_Count.h"
#include "engine/ORVA_DSP_CTX_HC_PLG.h"
#include "engine/ORVA_DSP_CTX_HC_PROC.h"

#include <gtest/gtest.h>

#include <ostream>

#include <atomic>
#include <cmath>
#include <functional>
#include <memory>
#include <random>
#include <thread>
#include <vector>

namespace enginetest {
namespace {

using namespace QEV::DSP;
using namespace QEV::DSP::IMPL;

constexpr int32_t k_grid = 8193;
constexpr float k_fmax = 20000.0f;

/// An engine with its designer set up for the product's grid.
struct HC_Rig {
    // The engine is initialised first because designer() reaches into its context groups. The grid
    // fields are filled before setup_xs(), and design() later reads xs_fq_step to turn a grid
    // index into a frequency.
    HC_Rig() {
        dsp.init();
        EXPECT_TRUE(dsp.prepare_block_size(ORVA_DSP::k_default_block));
        HC_PLG_PARAM& p = designer().param;
        p.sample_rate = 48000.0;
        p.xs_len_td = 16384;
        p.xs_len_fd = k_grid;
        p.xs_max_fq = k_fmax;
        p.xs_fq_step = k_fmax / 8192.0f;
        designer().setup_xs();
    }
    // The cast is unchecked, so group k_grp_hc_plg must hold an ORVA_DSP_CTX_HC_PLG in slot 0.
    ORVA_DSP_CTX_HC_PLG& designer() { return *static_cast<ORVA_DSP_CTX_HC_PLG*>(dsp.group(k_grp_hc_plg)->ctx[0].get()); }
    // Looked up anew on each call instead of being kept, so a caller that has just done a sync()
    // works with the context the engine names as running after it.
    ORVA_DSP_CTX_HC_PROC& running() { return *static_cast<ORVA_DSP_CTX_HC_PROC*>(dsp.running_ctx(k_grp_hc_proc)); }

    /// Fills both targets with level(ear, grid frequency) and designs.
    void design(int32_t n, bool min_phase, const std::function<float(int, float)>& level) {
        // Levels are in dB: 20 gives a magnitude of 10. The length is set first, because a changed
        // length clears the published pair; update_fir_data() then designs from the filled targets
        // and publishes.
        HC_PLG_PARAM& p = designer().param;
        p.fir_len = n;
        p.min_phase = min_phase;
        designer().update_fir_len();
        for (int c = 0; c < 2; ++c)
            for (int32_t i = 0; i < k_grid; ++i) p.target[c][i] = level(c, static_cast<float>(i) * p.xs_fq_step);
        designer().update_fir_data();
    }
    /// Writes the spare block, raises "SYNC" and takes it over.
    Take_Over sync(int32_t b, int32_t n, int32_t sp_mode, float rotation, bool on = true) {
        {
            // The inner scope ends the writer's life before take_over() is called, so the block is
            // completely written and the update function raised by the time the change is asked
            // for.
            Spare_Write w(dsp, k_grp_hc_proc);
            auto* blk = w.block<HC_PROC_PARAM>();
            blk->block_size = b;
            blk->fir_len = n;
            blk->sp_mode = sp_mode;
            blk->rotation = rotation;
            blk->on = on;
            w.raise(ORVA_DSP_CTX_HC_PROC::k_fn_sync);
        }
        return dsp.take_over(k_grp_hc_proc);
    }
    /// Runs the running context over the signal in blocks of the given sizes (cycled).
    void run(const std::vector<float>& l, const std::vector<float>& r, std::vector<float>& ol, std::vector<float>& orr,
             const std::vector<int32_t>& sizes) {
        // The outputs get the input's length up front, since process() writes through raw
        // pointers. `sizes` must be non-empty and hold positive values, or the loop below would
        // divide by zero or not advance.
        ol.assign(l.size(), 0.0f);
        orr.assign(r.size(), 0.0f);
        DSP_TAPS taps;
        std::size_t at = 0, k = 0;
        while (at < l.size()) {
            // The last block is cut to what is left. With 6000 samples and sizes 1, 100, 37, 43
            // full cycles cover 5934 samples; then come a block of 1 and one of 65 instead of 100.
            const int32_t m = std::min<int32_t>(sizes[k++ % sizes.size()], static_cast<int32_t>(l.size() - at));
            // DSP_IO carries non-const pointers for input as well as output, hence the casts. The
            // input vectors are compared with the output afterwards, so process() must leave them
            // as they are.
            const DSP_IO in{{const_cast<float*>(l.data() + at), const_cast<float*>(r.data() + at)}};
            DSP_IO out{{ol.data() + at, orr.data() + at}};
            running().process(in, out, taps, m);
            at += static_cast<std::size_t>(m);
        }
    }
    std::vector<float> published(int c) {
        // The filter is copied out, so the result stays valid for comparison when a later design
        // writes or clears the designer's buffers.
        const float* h = designer().get_buf(0, c, 0);
        return std::vector<float>(h, h + designer().published_length());
    }
    ORVA_DSP dsp;
};

// The fixed seed makes a failure repeatable. Callers give left and right different seeds, so
// swapped or mixed channels show up as an error.
std::vector<float> noise(std::size_t n, uint32_t seed) {
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> u(-0.5f, 0.5f);
    std::vector<float> v(n);
    for (auto& x : v) x = u(rng);
    return v;
}

/// y = h * x in double, first x.size() samples.
std::vector<double> direct(const std::vector<double>& x, const std::vector<float>& h) {
    std::vector<double> y(x.size(), 0.0);
    // The test k <= i treats samples before the start as zero and keeps the unsigned index i - k
    // from wrapping. The cost is quadratic: 6000 samples with 4096 taps take about 16 million
    // multiply-adds, so keep test signals short.
    for (std::size_t i = 0; i < x.size(); ++i)
        for (std::size_t k = 0; k < h.size() && k <= i; ++k) y[i] += static_cast<double>(h[k]) * x[i - k];
    return y;
}

/// The half-complex real part of bin k.
float hc_real(const float* spectrum, int32_t k) { return spectrum[8 * (k / 4) + k % 4]; }

TEST(HC_Designer, FlatTargetsGiveTheWindowAtTheCentre) {
    HC_Rig rig;
    const int32_t n = 4096;
    // The window spans n - 1 intervals, so its peak lies at 2047.5 and sample 2048 is half a
    // sample beyond it. The three coefficients add up to 1, which makes the expected value just
    // under 1.
    const double centre_window = 0.4243801 - 0.4973406 * std::cos(M_PI * n / (n - 1)) +
                                 0.0782793 * std::cos(2.0 * M_PI * n / (n - 1));
    // The expected value is the same for the three levels, because the designer takes the mean
    // level out of the target. A flat target of 20 dB therefore ends up as the same filter as one
    // of 0 dB.
    for (float level : {0.0f, 20.0f, -35.0f}) {
        SCOPED_TRACE(level);
        rig.design(n, false, [level](int, float) { return level; });
        for (int c = 0; c < 2; ++c) {
            const std::vector<float> h = rig.published(c);
            ASSERT_EQ(h.size(), static_cast<std::size_t>(n));
            EXPECT_NEAR(h[n / 2], centre_window, 1e-5);
            // A flat magnitude with linear phase is a single impulse at the centre, and windowing
            // leaves the zeros around it at zero. The largest stray sample is checked, not the
            // sum.
            double rest = 0.0;
            for (int32_t j = 0; j < n; ++j)
                if (j != n / 2) rest = std::max(rest, std::fabs(static_cast<double>(h[j])));
            EXPECT_LT(rest, 1e-5);
        }
    }
}

TEST(HC_Designer, BinsTakeTheGridPointBelowAndTheLastValueBeyondTheGrid) {
    HC_Rig rig;
    const int32_t n = 16384;
    rig.design(n, false, [](int ear, float f) { return f >= k_fmax ? 20.0f : (ear == 0 ? 0.0f : -6.0f); });
    // The bin spacing divides by n - 1, not n: 48000 / 16383 = 2.92987 Hz. The exact comparison
    // with bins[1] tells this apart from 48000 / 16384 = 2.92969 Hz.
    const float delta = static_cast<float>(48000.0 / static_cast<double>(static_cast<float>(n - 1)));
    const float* bins = rig.designer().stage(0, ORVA_DSP_CTX_HC_PLG::k_bin_fq);
    EXPECT_EQ(bins[1], delta);
    EXPECT_NEAR(delta, 2.93, 0.005);
    // This stage still holds the target magnitudes before the mean level is removed, which is why
    // plain values such as 1, 0.501 and 10 are expected here.
    const float* left = rig.designer().stage(0, ORVA_DSP_CTX_HC_PLG::k_target_spec);
    const float* right = rig.designer().stage(1, ORVA_DSP_CTX_HC_PLG::k_target_spec);
    // Bin 6826 lies at 19999.27 Hz, which is 8191.7 grid steps. Taking the point below gives 8191
    // and the low level; rounding to the nearest would give 8192 and 20 dB. In hc_real() the bin
    // is element 8 * 1706 + 2 = 13650.
    EXPECT_FLOAT_EQ(hc_real(left, 6826), 1.0f);
    EXPECT_NEAR(hc_real(right, 6826), 0.501, 0.001);
    // Bin 6827 lies at 20002.2 Hz, the first one past the grid, and n / 2 is the last bin. Both
    // must repeat the value of the last grid point, 20 dB or a factor of 10.
    for (int32_t k : {6827, 7000, n / 2}) {
        EXPECT_FLOAT_EQ(hc_real(left, k), 10.0f) << k;
        EXPECT_FLOAT_EQ(hc_real(right, k), 10.0f) << k;
    }
    // The display pointers name the response and the bin frequencies.
    const HC_PLG_PARAM& p = rig.designer().param;
    EXPECT_EQ(p.bin_fq, bins);
    ASSERT_NE(p.response[0], nullptr);
    // The mean level is taken out with one gain common to both ears, so the 6 dB between the ears
    // must survive in the response.
    EXPECT_NEAR(p.response[0][1000], p.response[1][1000] + 6.0f, 0.2f);
}

// The response the Filter curve draws is the filter pair that is applied
// (the spectrum of the published pair, both phase modes), and it is the
// target lowered by the target's mean (RMS) level: a boost above 1 kHz
// puts the unboosted range below 0 dB.
TEST(HC_Designer, TheShownResponseIsThePublishedPairAtTheTargetLessItsMeanLevel) {
    HC_Rig rig;
    const int32_t n = 4096;
    const float boost_db = 20.0f;
    // Both phase modes go through the same checks, since the conversion to minimum phase must
    // leave the magnitude and its level alone.
    for (bool min_phase : {false, true}) {
        SCOPED_TRACE(min_phase ? "minimum phase" : "linear phase");
        rig.design(n, min_phase, [&](int, float f) { return f > 1000.0f ? boost_db : 0.0f; });
        const HC_PLG_PARAM& p = rig.designer().param;
        const int32_t fd = n / 2 + 1;
        // The mean level the designer takes out: the RMS of the target
        // magnitudes over the bins of both channels (equal here).
        double energy = 0.0;
        // Powers are averaged, not dB values. The bins are 11.72 Hz apart, so bins 0 to 85 have
        // power 1 and the other 1963 have power 100: the mean is about 95.8, or 19.8 dB.
        for (int32_t k = 0; k < fd; ++k) {
            const double m = std::pow(10.0, (p.bin_fq[k] > 1000.0f ? boost_db : 0.0f) / 20.0);
            energy += m * m;
        }
        const double mean_db = 10.0 * std::log10(energy / fd);
        ASSERT_GT(mean_db, 10.0);
        for (int c = 0; c < 2; ++c) {
            const std::vector<float> h = rig.published(c);
            ASSERT_EQ(h.size(), static_cast<std::size_t>(n));
            // A plain Fourier sum over the published taps, independent of the designer's own
            // transform. The bins include both ends, 0 and n / 2, where packed real spectra
            // usually need special handling.
            for (int32_t k : {0, 17, 200, 1000, 1500, n / 2}) {
                double re = 0.0, im = 0.0;
                for (int32_t j = 0; j < n; ++j) {
                    const double a = -2.0 * M_PI * static_cast<double>(j) * k / n;
                    re += h[static_cast<std::size_t>(j)] * std::cos(a);
                    im += h[static_cast<std::size_t>(j)] * std::sin(a);
                }
                // The sum of squares is a power, hence 10 * log10 for a response kept in dB.
                EXPECT_NEAR(p.response[c][k], 10.0 * std::log10(re * re + im * im), 0.01) << "bin " << k;
            }
            // Away from the step: the target less the mean level.
            auto bin_of = [&](double hz) { return static_cast<int32_t>(std::lround(hz / p.bin_fq[1])); };
            // 200 Hz falls on bin 17 and 10 kHz on bin 853, both far from the step that the window
            // smears. The expected values are about -19.8 dB and +0.2 dB.
            EXPECT_NEAR(p.response[c][bin_of(200.0)], -mean_db, 0.2);
            EXPECT_NEAR(p.response[c][bin_of(10000.0)], boost_db - mean_db, 0.2);
        }
    }
}

TEST(HC_Designer, PublicationAlternatesAndLengthChangesClear) {
    HC_Rig rig;
    EXPECT_EQ(rig.designer().get_buf(0, 0, 0), nullptr); // nothing before the first length
    // Without a length there is nothing to design into, so the call must return without publishing
    // and leave flip() at 0.
    rig.designer().update_fir_data();
    EXPECT_EQ(rig.designer().flip(), 0);

    auto flat = [](int, float) { return 0.0f; };
    rig.design(4096, false, flat);
    EXPECT_EQ(rig.designer().flip(), 1);
    const float* first = rig.designer().get_buf(0, 0, 0);
    // A second design goes to the other buffer of the pair, so the filter published before it is
    // not overwritten while it may still be read. flip() returns to 0 and the address differs from
    // `first`.
    rig.designer().update_fir_data();
    EXPECT_EQ(rig.designer().flip(), 0);
    EXPECT_NE(rig.designer().get_buf(0, 0, 0), first);
    // An index outside the valid range, here 1 for the first argument or 2 for the ear, yields
    // nullptr instead of a neighbouring buffer.
    EXPECT_EQ(rig.designer().get_buf(1, 0, 0), nullptr);
    EXPECT_EQ(rig.designer().get_buf(0, 2, 0), nullptr);

    // The same length again keeps the buffers and the published pair.
    const float* published = rig.designer().get_buf(0, 1, 0);
    rig.designer().update_fir_len();
    EXPECT_EQ(rig.designer().get_buf(0, 1, 0), published);
    // Sample 2048 is the centre of the 4096-tap linear-phase filter, where a flat target puts its
    // impulse, so a non-zero value proves the filter was not cleared.
    EXPECT_NE(published[2048], 0.0f);
    // A new length leaves no old filter published.
    rig.designer().param.fir_len = 8192;
    rig.designer().update_fir_len();
    // The new length is in force before update_fir_data() has run. Until then readers get zeros of
    // the new length, not taps designed for the old one.
    EXPECT_EQ(rig.designer().published_length(), 8192);
    const std::vector<float> cleared = rig.published(0);
    EXPECT_TRUE(std::all_of(cleared.begin(), cleared.end(), [](float x) { return x == 0.0f; }));
}

TEST(HC_Designer, MinimumPhaseKeepsTheMagnitudeAndMovesTheEnergyForward) {
    HC_Rig rig;
    const int32_t n = 8192;
    // The clamp at 100 Hz keeps log2 away from 0 at the first grid point, where it would be minus
    // infinity. The left target bottoms out at 12 * log2(0.1), about -39.9 dB.
    auto slope = [](int ear, float f) { return (ear == 0 ? 12.0f : 6.0f) * std::log2(std::max(f, 100.0f) / 1000.0f); };
    rig.design(n, false, slope);
    // Copied, because the second design reuses the same param fields for its own response.
    std::vector<float> linear_resp(rig.designer().param.response[0], rig.designer().param.response[0] + n / 2 + 1);
    rig.design(n, true, slope);
    const float* min_resp = rig.designer().param.response[0];
    int32_t compared = 0;
    for (int32_t k = 10; k < n / 2; k += 7) {
        // The tolerance of 0.01 dB is about 0.1 % of a magnitude, or roughly 1e-6 at -60 dB. Lower
        // bins would test float rounding more than the conversion.
        if (linear_resp[static_cast<std::size_t>(k)] < -60.0f) continue;
        EXPECT_NEAR(min_resp[k], linear_resp[static_cast<std::size_t>(k)], 0.01f) << k;
        ++compared;
    }
    // Guards against a run in which the level limit skips nearly everything and the loop passes
    // without comparing much; it visits 584 bins.
    EXPECT_GT(compared, 100);
    const std::vector<float> h = rig.published(0);
    const auto peak = std::max_element(h.begin(), h.end(), [](float a, float b) { return std::fabs(a) < std::fabs(b); });
    // The peak must lie within the first 512 samples, whereas the linear-phase filter has it at
    // the centre, sample 4096.
    EXPECT_LT(peak - h.begin(), n / 16);
}

TEST(HC_Designer, MinimumPhasePairMatchesTheOneShotConversionPerEar) {
    // Each ear is converted by its own plan (the right one on the designer's
    // helper thread): every design, the first and the repeated ones, must
    // publish for each ear the one-shot conversion of that ear's linear
    // filter, scaled by one gain common to both ears.
    HC_Rig rig;
    const int32_t n = 4096;
    // The third target repeats the first, so state left behind by the differing second design
    // would show up in round 2.
    const std::function<float(int, float)> targets[] = {
        [](int ear, float f) { return ear == 0 ? 10.0f * std::sin(f / 900.0f) : -f / 2000.0f; },
        [](int ear, float f) { return ear == 0 ? f / 3000.0f : 8.0f * std::cos(f / 500.0f); },
        [](int ear, float f) { return ear == 0 ? 10.0f * std::sin(f / 900.0f) : -f / 2000.0f; },
    };
    for (std::size_t round = 0; round < std::size(targets); ++round) {
        rig.design(n, true, targets[round]);
        std::vector<float> want[2];
        for (int c = 0; c < 2; ++c) {
            // The linear filter stays readable after a minimum-phase design and serves as the
            // input of the reference conversion.
            const float* linear = rig.designer().stage(c, ORVA_DSP_CTX_HC_PLG::k_linear);
            want[c].resize(static_cast<std::size_t>(n));
            ASSERT_TRUE(vdsp::make_min_phase(4, linear, n, want[c].data(), n));
            // The reference is brought to the energy of its linear filter, ear by ear, because the
            // one-shot conversion may come out at another level. What then remains between it and
            // the published pair is one common gain.
            double el = 0, ew = 0;
            for (int32_t i = 0; i < n; ++i) {
                el += double(linear[i]) * linear[i];
                ew += double(want[c][i]) * want[c][i];
            }
            for (float& v : want[c]) v *= static_cast<float>(std::sqrt(el / ew));
        }
        const std::vector<float> got[2] = {rig.published(0), rig.published(1)};
        const auto peak = std::max_element(want[0].begin(), want[0].end(),
                                           [](float a, float b) { return std::fabs(a) < std::fabs(b); }) -
                          want[0].begin();
        // The gain is read from the left ear alone, at its largest sample, where rounding matters
        // least. Using it for the right ear as well makes a separate gain per ear fail the
        // comparison.
        const double g = got[0][peak] / want[0][peak];
        for (int c = 0; c < 2; ++c) {
            double worst = 0, top = 0;
            for (int32_t i = 0; i < n; ++i) {
                worst = std::max(worst, std::fabs(got[c][i] - g * want[c][i]));
                top = std::max(top, std::fabs(g * want[c][i]));
            }
            EXPECT_LT(worst, 1e-5 * top) << "round " << round << " ear " << c;
        }
    }
    // A repeated design of the same length allocates nothing on the calling thread.
    testsupport::Alloc_Count count;
    rig.designer().update_fir_data();
    EXPECT_EQ(count.allocations(), 0);
}

TEST(HC_Designer, NonFiniteTargetPointsCorrectNothingInsteadOfSilencing) {
    HC_Rig rig;
    testing::internal::CaptureStdout();
    // The condition hits 41 grid points, 410 to 450. They must count as 0 dB, which makes the
    // whole target flat; a NaN that got into the mean level would spread to the entire pair.
    rig.design(4096, false, [](int, float f) { return f > 1000.0f && f < 1100.0f ? NAN : 0.0f; });
    testing::internal::GetCapturedStdout();
    const std::vector<float> h = rig.published(0);
    EXPECT_GT(h[2048], 0.9f);
    EXPECT_TRUE(std::all_of(h.begin(), h.end(), [](float x) { return std::isfinite(x); }));
}

// The block sizes are those handed to process(), in turn; the block_size written by sync() is 64
// in each case. With sp_mode 1 the rotation must have no effect.
struct Proc_Case {
    const char* name;
    int32_t sp_mode;
    float rotation;
    std::vector<int32_t> blocks;
};
// googletest finds this overload by argument-dependent lookup and prints the name in place of the
// raw bytes of the struct, so it must stay in the namespace of Proc_Case.
void PrintTo(const Proc_Case& c, std::ostream* os) { *os << c.name; }

class HC_Convolution_Modes : public testing::TestWithParam<Proc_Case> {};

TEST_P(HC_Convolution_Modes, MatchesADirectConvolutionOfThePublishedPair) {
    const Proc_Case& pc = GetParam();
    HC_Rig rig;
    const int32_t n = 4096;
    rig.design(n, false, [](int ear, float f) { return ear == 0 ? 10.0f * std::sin(f / 900.0f) : -f / 2000.0f; });
    ASSERT_EQ(rig.sync(64, n, pc.sp_mode, pc.rotation), Take_Over::conf);
    // Checked first because a context without a loaded pair passes the signal through, which would
    // turn a loading failure into a puzzling filter error.
    ASSERT_TRUE(rig.running().loaded());
    const std::size_t len = 6000;
    const std::vector<float> l = noise(len, 3), r = noise(len, 4);
    std::vector<float> ol, orr;
    rig.run(l, r, ol, orr, pc.blocks);

    const std::vector<float> h0 = rig.published(0), h1 = rig.published(1);
    // A rotation of 1 is a quarter turn. At 0.5, cos and sin are both 0.7071, so a is (l + r) /
    // sqrt(2) and b is (r - l) / sqrt(2): mid and side.
    const double theta = pc.sp_mode == 0 ? static_cast<double>(pc.rotation * 1.5707964f) : 0.0;
    const double c = std::cos(theta), s = std::sin(theta);
    std::vector<double> a(len), b(len);
    for (std::size_t i = 0; i < len; ++i) {
        a[i] = c * l[i] + s * r[i];
        b[i] = c * r[i] - s * l[i];
    }
    const std::vector<double> y0 = direct(a, h0), y1 = direct(b, h1);
    double err = 0.0, peak = 0.0;
    for (std::size_t i = 0; i < len; ++i) {
        // Turns the filtered pair back by the same angle. At a full quarter turn a = r and b = -l,
        // so the left output is l filtered by h1 and the right one r filtered by h0.
        const double el = c * y0[i] - s * y1[i], er = c * y1[i] + s * y0[i];
        // Output and reference are compared at the same index, so the convolver must add no delay
        // of its own, whatever the block sizes.
        err = std::max({err, std::fabs(el - ol[i]), std::fabs(er - orr[i])});
        peak = std::max({peak, std::fabs(el), std::fabs(er)});
    }
    EXPECT_LT(err, 1e-5 * std::max(peak, 1.0)) << pc.name;
}

// The sizes include single samples and blocks that are no multiple of 64, so the block borders
// drift against the convolver's partitions. Names may hold only letters, digits and underscores,
// as googletest requires of parameter names.
INSTANTIATE_TEST_SUITE_P(Modes, HC_Convolution_Modes,
                         testing::Values(Proc_Case{"LR", 1, 0.5f, {64}}, Proc_Case{"LR_odd_blocks", 1, 0.0f, {1, 100, 37}},
                                         Proc_Case{"MS_half", 0, 0.5f, {64, 200}},
                                         Proc_Case{"MS_none", 0, 0.0f, {512}},
                                         Proc_Case{"MS_quarter_turn", 0, 1.0f, {333}}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(HC_Convolution, UnitFiltersWithHalfRotationPassTheSignalInBothModes) {
    HC_Rig rig;
    rig.design(4096, false, [](int, float) { return 0.0f; });
    // Overwrite the published pair with unit impulses at sample 0.
    for (int c = 0; c < 2; ++c) {
        // The buffer is writable and is changed before sync(), so the convolver loads the impulses
        // and not the designed filter. With unit filters, turning forth and back cancels out and
        // the output equals the input.
        float* h = rig.designer().get_buf(0, c, 0);
        std::fill(h, h + 4096, 0.0f);
        h[0] = 1.0f;
    }
    const std::vector<float> l = noise(3000, 7), r = noise(3000, 8);
    for (int32_t mode : {0, 1}) {
        ASSERT_EQ(rig.sync(64, 4096, mode, 0.5f), Take_Over::conf);
        std::vector<float> ol, orr;
        rig.run(l, r, ol, orr, {128});
        for (std::size_t i = 0; i < l.size(); ++i) {
            ASSERT_NEAR(ol[i], l[i], 1e-6) << mode << " " << i;
            ASSERT_NEAR(orr[i], r[i], 1e-6) << mode << " " << i;
        }
    }
}

TEST(HC_Convolution, NothingToLoadPassesTheSignal) {
    HC_Rig rig;
    const std::vector<float> l = noise(500, 1), r = noise(500, 2);
    struct Case {
        int32_t n, b;
    };
    // Before any design; then a pair whose length differs from the block's,
    // and a block size above a quarter of the length.
    for (int round = 0; round < 3; ++round) {
        if (round == 1) rig.design(4096, false, [](int, float) { return 6.0f; });
        // Round 0 asks for length 0, round 1 for 8192 while 4096 is published, and round 2 for a
        // block of 4096 where 4096 / 4 = 1024 is the limit.
        const Case k = round == 2 ? Case{4096, 4096} : Case{round == 0 ? 0 : 8192, 64};
        // The change itself is still taken over as usual; what fails is the loading, and the
        // context must then copy the input bit for bit.
        ASSERT_EQ(rig.sync(k.b, k.n, 1, 0.5f), Take_Over::conf);
        EXPECT_FALSE(rig.running().loaded());
        std::vector<float> ol, orr;
        testing::internal::CaptureStdout();
        rig.run(l, r, ol, orr, {64});
        testing::internal::GetCapturedStdout();
        EXPECT_EQ(ol, l);
        EXPECT_EQ(orr, r);
    }
}

TEST(HC_Convolution, EmptyBlockChangesNothingAndTheAudioSideAllocatesNothing) {
    HC_Rig rig;
    rig.design(4096, false, [](int ear, float f) { return ear * 3.0f + f / 4000.0f; });
    ASSERT_EQ(rig.sync(64, 4096, 0, 0.3f), Take_Over::conf);
    // The outputs start at -3, outside the noise range of -0.5 to 0.5, so an untouched sample can
    // be recognised. The buffers hold 4096 samples, the largest block used below.
    std::vector<float> l = noise(4096, 1), r = noise(4096, 2), ol(4096, -3.0f), orr(4096, -3.0f);
    DSP_TAPS taps;
    DSP_IO in{{l.data(), r.data()}}, out{{ol.data(), orr.data()}};
    rig.running().process(in, out, taps, 0);
    EXPECT_EQ(ol[0], -3.0f);

    // The next change is prepared on this side; taking it over and running
    // blocks of any size allocates nothing.
    {
        Spare_Write w(rig.dsp, k_grp_hc_proc);
        w.block<HC_PROC_PARAM>()->sp_mode = 1;
        w.raise(ORVA_DSP_CTX_HC_PROC::k_fn_sync);
    }
    // Counting starts after the writer's scope has closed, so what preparing the change allocates
    // is not charged to the audio side.
    testsupport::Alloc_Count count;
    for (int32_t m : {64, 17, 4096, 1}) rig.running().process(in, out, taps, m);
    EXPECT_EQ(rig.dsp.take_over(k_grp_hc_proc), Take_Over::conf);
    for (int32_t m : {64, 17, 4096, 1, 0}) rig.running().process(in, out, taps, m);
    EXPECT_EQ(count.allocations(), 0);
}

TEST(HC_Convolution, ChangesHandedOverWhileBlocksRun) {
    // The update side designs and hands over while the audio side takes
    // changes over and filters (run under ThreadSanitizer).
    HC_Rig rig;
    rig.design(4096, false, [](int, float) { return 0.0f; });
    ASSERT_EQ(rig.sync(64, 4096, 1, 0.5f), Take_Over::conf);
    std::atomic<bool> done{false};
    std::atomic<int> bad{0};
    std::thread audio([&] {
        // The buffers are built before the loop, so the loop does just what an audio callback
        // would: take over, fetch the running context again, process.
        std::vector<float> l = noise(256, 5), r = noise(256, 6), ol(256), orr(256);
        DSP_TAPS taps;
        DSP_IO in{{l.data(), r.data()}}, out{{ol.data(), orr.data()}};
        while (!done.load()) {
            rig.dsp.take_over(k_grp_hc_proc);
            rig.dsp.running_ctx(k_grp_hc_proc)->process(in, out, taps, 256);
            // Bad samples are counted, not asserted, and the total is checked after the join.
            // Half-written taps or a torn hand-over could surface here as non-finite output.
            for (float x : ol)
                if (!std::isfinite(x)) bad.fetch_add(1);
        }
    });
    // Levels cycle through 0 to 12 dB, odd rounds use minimum phase and sp_mode 1, and every third
    // round uses blocks of 128, so successive changes differ. The writer is destroyed at the end
    // of each round, before the next design starts.
    for (int k = 0; k < 20; ++k) {
        const float level = static_cast<float>(k % 5) * 3.0f;
        rig.design(4096, k % 2 == 1, [level](int ear, float f) { return ear * level + f / 5000.0f; });
        Spare_Write w(rig.dsp, k_grp_hc_proc);
        auto* blk = w.block<HC_PROC_PARAM>();
        blk->block_size = k % 3 == 0 ? 128 : 64;
        blk->fir_len = 4096;
        blk->sp_mode = k % 2;
        blk->rotation = 0.25f * static_cast<float>(k % 4);
        blk->on = true;
        w.raise(ORVA_DSP_CTX_HC_PROC::k_fn_sync);
    }
    // Keep fatal assertions out of the stretch between starting the thread and joining it: an
    // early return would destroy a joinable std::thread, which terminates the process.
    done.store(true);
    audio.join();
    EXPECT_EQ(bad.load(), 0);
}

} // namespace
} // namespace enginetest
