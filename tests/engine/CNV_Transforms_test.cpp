// The six impulse-response transforms, one table of cases per behaviour
// that matters, and the fan-out over worker threads.

#include "engine/CNV_Transforms.h"

#include "engine/CNV_Test_Signals.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <functional>
#include <string>

namespace cnvtest {
namespace {

using namespace QEV::DSP::IMPL::dsp;
using Channels = std::vector<Signal>;
using Params = std::array<float, 8>;

constexpr float k_sr = 48000.0f;

// Parameter sets declared as each kind's defaults.
constexpr Params k_invert_defaults = {0.5f, 0.15f, 0.0f, 0.375f, 0.5f, 0.0f, 0.0f, 0.0f};
constexpr Params k_resample_defaults = {0.5f, 0.548455f, 0.33333334f, 0.2f, 0.0f, 0.0f, 0.5f, 0.8233036f};
constexpr Params k_diffuse_defaults = {0.35f, 0.3f, 0.1f, 0.85f, 0.2f, 0.0f, 0.5f, 0.8233036f};
// The second value places the pivot: 80 * 100^0.548455 is about 1000 Hz, by the formula the slope
// case uses.
constexpr Params k_tilt_defaults = {0.4f, 0.548455f, 0.5f, 0.14893618f, 0.33333334f, 0.5f, 0.0f, 0.0f};
constexpr Params k_gdelay_defaults = {0.0f, 0.548455f, 0.23076922f, 0.14285715f, 0.33333334f, 1.0f, 0.0f, 0.0f};
constexpr Params k_hrtf_defaults = {0.25f, 0.3125f, 0.5f, 0.60205996f, 0.33333334f, 0.6991803f, 0.0f, 0.0f};

// Takes the set by value and returns the changed copy, so the shared defaults stay as declared.
// Each pair is a parameter index and its new value.
Params with(Params p, std::initializer_list<std::pair<int, float>> set) {
    for (auto [i, v] : set) p[static_cast<std::size_t>(i)] = v;
    return p;
}

/// Runs one kind over the channels as the dispatcher does (pairs for HRTF).
Channels apply(uint32_t kind, Channels x, const Params& p, float sr = k_sr) {
    // The transforms work in place, so taking the channels by value leaves the caller's input
    // intact for comparison. All channels must be as long as the first.
    const auto len = static_cast<int32_t>(x[0].size());
    const auto nch = static_cast<int32_t>(x.size());
    bool ok = true;
    if (kind == k_tf_hrtf) {
        // Reads and writes the first two channels together, so this kind needs an input of at
        // least two.
        ok = tf_hrtf(x[0].data(), x[1].data(), len, sr, p.data());
    } else {
        // Only the diffuse kind is told the channel index and count, which it needs to give
        // channels different noise; the others treat every channel alike.
        for (int32_t c = 0; c < nch; ++c) {
            float* d = x[static_cast<std::size_t>(c)].data();
            switch (kind) {
            // The call stands before "&& ok" on purpose: the other way round, one failure would
            // short-circuit and leave later channels unprocessed.
            case k_tf_invert: ok = tf_invert(d, len, sr, p.data()) && ok; break;
            case k_tf_resample: ok = tf_resample(d, len, sr, p.data()) && ok; break;
            case k_tf_diffuse: ok = tf_diffuse(d, len, sr, nch, c, p.data()) && ok; break;
            case k_tf_tilt: ok = tf_tilt(d, len, sr, p.data()) && ok; break;
            case k_tf_gdelay: ok = tf_gdelay(d, len, sr, p.data()) && ok; break;
            }
        }
    }
    // A non-fatal check, because GoogleTest's fatal ones can only be used in functions returning
    // void.
    EXPECT_TRUE(ok);
    return x;
}

/// |X_k| of the output relative to |X_k| of the input, in dB.
double gain_db(const Signal& in, const Signal& out, int64_t k) {
    // The input bin must not be zero, or the ratio is not finite; the callers pick inputs with
    // energy at the bins they compare.
    return 20.0 * std::log10(std::abs(dft_bin(out, k)) / std::abs(dft_bin(in, k)));
}

// Rounds to the nearest bin, so the bin's own frequency can differ from f: 1000 Hz at length 8192
// is bin 171, which lies at about 1002 Hz.
int64_t bin_of(double f, int32_t len, double sr = k_sr) { return std::llround(f * len / sr); }

// Input and check are functions, so each signal is built only when its case runs and the table
// itself holds no samples.
struct TF_Case {
    const char* name;
    uint32_t kind;
    Params p;
    std::function<Channels()> input;
    std::function<void(const Channels& in, const Channels& out)> check;
};

void PrintTo(const TF_Case& c, std::ostream* os) { *os << c.name; }

class Transform : public testing::TestWithParam<TF_Case> {};

// Shared path of all cases: build the input, transform a copy, test what must hold for any kind,
// then hand both to the case's own check.
TEST_P(Transform, Behaves) {
    const TF_Case& c = GetParam();
    const Channels in = c.input();
    const Channels out = apply(c.kind, in, c.p);
    // Fatal on a mismatch, since the checks index the output channels without testing how many
    // there are.
    ASSERT_EQ(out.size(), in.size());
    // This has to come before the case's check: max_abs_diff keeps its running maximum when a
    // difference is NaN, so a NaN output could otherwise pass as a perfect match.
    for (const Signal& ch : out)
        for (float v : ch) ASSERT_TRUE(std::isfinite(v));
    c.check(in, out);
}

Channels one(Signal s) { return Channels{std::move(s)}; }
Channels two(Signal a, Signal b) { return Channels{std::move(a), std::move(b)}; }

// A mildly coloured response with no spectral zeros: 0.5 <= |X| <= 1.5.
Signal mild(int32_t len) {
    Signal x = impulse(len, 0);
    // This tap adds at most 0.5 to, or takes at most 0.5 from, the unit tap in any bin, which
    // gives the bounds stated above. Inverting such a response therefore never divides by
    // something tiny.
    x[3] = 0.5f;
    return x;
}

// A mixed-phase response (zeros inside and outside the unit circle).
Signal mixed_phase(int32_t len) {
    // The largest tap is the one at 5, not the first, so the energy arrives later than in a
    // minimum-phase response of the same magnitude.
    Signal x = impulse(len, 0, 0.3f);
    x[5] = 1.0f;
    x[9] = 0.2f;
    return x;
}

void expect_near_all(const Signal& a, const Signal& b, double tol, const char* what) {
    EXPECT_LE(max_abs_diff(a, b), tol) << what;
}

Signal rotated(const Signal& x, int32_t by) {
    const auto n = static_cast<int32_t>(x.size());
    Signal y(x.size());
    // The second modulo keeps the index in range for negative shifts: with n = 4, by = -1 and i =
    // 0, the inner remainder is -1 and the result 3. A positive shift moves the content towards
    // the start.
    for (int32_t i = 0; i < n; ++i) y[i] = x[static_cast<std::size_t>(((i + by) % n + n) % n)];
    return y;
}

// The checks lean on inputs whose answer is known in advance: an impulse has magnitude 1 in every
// bin, a tone burst occupies a narrow band, and noise fills the whole spectrum. Parameters left
// out of a braced set are 0.
const TF_Case k_cases[] = {
    // --- INVERT ---
    {"invert_amount0_rotates_by_half", k_tf_invert, Params{},
     [] { return one(decaying_noise(1024, 1)); },
     [](const Channels& in, const Channels& out) { expect_near_all(out[0], rotated(in[0], 512), 2e-5, "rotation"); }},
    {"invert_half_flattens_every_bin", k_tf_invert, k_invert_defaults,
     [] { return one(decaying_noise(1024, 2)); },
     [](const Channels&, const Channels& out) {
         // Amount 0.5 lies halfway between unchanged and inverted on a dB scale, so every bin ends
         // at magnitude 1 whatever it held before.
         for (double m : dft_mag(out[0])) ASSERT_NEAR(m, 1.0, 1e-3);
     }},
    {"invert_full_gives_reciprocal_magnitude", k_tf_invert, Params{1.0f},
     [] { return one(mild(512)); },
     [](const Channels& in, const Channels& out) {
         const auto mi = dft_mag(in[0]), mo = dft_mag(out[0]);
         // A full inversion turns 1.5 into 0.667 and 0.5 into 2, so the product of the two
         // magnitudes is 1 in each bin.
         for (std::size_t k = 0; k < mi.size(); ++k) ASSERT_NEAR(mi[k] * mo[k], 1.0, 1e-3) << k;
     }},
    {"invert_limit_zero_keeps_the_level", k_tf_invert, Params{1.0f, 0.0f, 1.0f},
     [] { return one(mild(512)); },
     [](const Channels& in, const Channels& out) {
         const auto mi = dft_mag(in[0]), mo = dft_mag(out[0]);
         // With the limit at zero, even a full amount may not change any bin's level.
         for (std::size_t k = 0; k < mi.size(); ++k) ASSERT_NEAR(mo[k], mi[k], 1e-4) << k;
     }},
    {"invert_phase_factor_one_is_zero_phase_centred", k_tf_invert, Params{0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.25f},
     [] { return one(mixed_phase(256)); },
     [](const Channels& in, const Channels& out) {
         // A zero-phase response is symmetric in time, here around sample 128 because of the
         // half-length rotation. Samples 0 and 128 are their own mirror images and need no
         // partner.
         for (int i = 1; i < 128; ++i) ASSERT_NEAR(out[0][128 + i], out[0][128 - i], 1e-5) << i;
         const auto mi = dft_mag(in[0]), mo = dft_mag(out[0]);
         for (std::size_t k = 0; k < mi.size(); ++k) ASSERT_NEAR(mo[k], mi[k], 1e-4);
     }},
    {"invert_phase_factor_two_reverses_time", k_tf_invert, Params{0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.5f},
     [] { return one(mixed_phase(256)); },
     [](const Channels& in, const Channels& out) { expect_near_all(out[0], rotated(Signal(in[0].rbegin(), in[0].rend()), 127), 2e-5, "reversed"); }},
    {"invert_full_min_phase_is_not_rotated", k_tf_invert, Params{0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f},
     [] { return one(mixed_phase(256)); },
     [](const Channels& in, const Channels& out) {
         Signal want(256);
         // The expected response is computed directly from the input with the library routine; the
         // check is fatal because want would be meaningless if that failed.
         ASSERT_TRUE(vdsp::make_min_phase(4, in[0].data(), 256, want.data(), 256));
         expect_near_all(out[0], want, 2e-3, "minimum phase");
         // A half-length rotation would move the peak near sample 128, so a peak within the first
         // eight samples shows that none was applied.
         EXPECT_LT(peak_index(out[0]), 8);
     }},
    {"invert_low_fade_keeps_dc_and_inverts_from_2k", k_tf_invert, Params{1.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f, 1.0f},
     [] { return one(mild(512)); },
     [](const Channels& in, const Channels& out) {
         EXPECT_NEAR(gain_db(in[0], out[0], 0), 0.0, 1e-3) << "DC untouched";
         // From fL = 2 kHz up to fN (p7 = 1 at 48 kHz reaches fN: no high fade) the level is inverted.
         for (int64_t k = bin_of(2000.0, 512) + 1; k <= 256; k += 7) {
             const double level = 20.0 * std::log10(std::abs(dft_bin(in[0], k)));
             // Inverting takes a level L to -L, which is a change of -2L: a bin at 1.5 is +3.52
             // dB, ends at -3.52 dB and so shows a gain of -7.04 dB.
             ASSERT_NEAR(gain_db(in[0], out[0], k), -2.0 * level, 1e-2) << k;
         }
     }},

    // --- RESAMPLE ---
    {"resample_defaults_reproduce", k_tf_resample, k_resample_defaults,
     [] { return one(decaying_noise(4096, 3)); },
     [](const Channels& in, const Channels& out) { expect_near_all(out[0], in[0], 1e-4, "defaults"); }},
    {"resample_ratio_two_moves_1k_to_2k", k_tf_resample, with(k_resample_defaults, {{0, 0.375f}, {6, 0.0f}, {7, 0.0f}}),
     [] { return one(tone_burst(4096, k_sr, 1000.0, 2048, 400)); },
     [](const Channels&, const Channels& out) {
         const auto m = dft_mag(out[0]);
         const auto peak = std::max_element(m.begin(), m.end()) - m.begin();
         // One bin is 48000 / 4096 = 11.7 Hz wide, and 2000 Hz falls between bins 170 and 171, so
         // the peak may be up to two bins off.
         EXPECT_NEAR(peak * k_sr / 4096, 2000.0, 2 * k_sr / 4096);
     }},
    {"resample_ratio_below_one_holds_the_last_bin", k_tf_resample, with(k_resample_defaults, {{0, 0.625f}, {6, 0.0f}, {7, 0.0f}}),
     [] { return one(decaying_noise(1024, 4)); },
     [](const Channels& in, const Channels& out) {
         // R = 1/2 reads bin l from 2l; past the last bin it takes the last bin.
         const auto mi = dft_mag(in[0]), mo = dft_mag(out[0]);
         EXPECT_NEAR(mo[100], mi[200], 1e-3);
         // The source bin reaches the last one, 512, at output bin 256. From 300 on, which would
         // need bin 600, the output has to hold the value of bin 512.
         for (std::size_t k = 300; k < mo.size(); k += 50) EXPECT_NEAR(mo[k], mi[512], 1e-3) << k;
     }},
    {"resample_magnitude_only_ends_minimum_phase", k_tf_resample, with(k_resample_defaults, {{5, 0.7f}, {6, 0.0f}, {7, 0.0f}}),
     [] { return one(impulse(1024, 100)); },
     [](const Channels&, const Channels& out) {
         // An impulse at 100 has a flat magnitude of 1, and the minimum-phase signal with that
         // magnitude is an impulse at 0. The energy must therefore move to the start and leave its
         // old place.
         EXPECT_NEAR(out[0][0], 1.0f, 0.02f);
         EXPECT_LT(std::fabs(out[0][100]), 0.02f);
     }},
    {"resample_own_phase_at_half_stays_put", k_tf_resample, with(k_resample_defaults, {{5, 0.5f}}),
     [] { return one(impulse(1024, 100)); },
     [](const Channels& in, const Channels& out) { expect_near_all(out[0], in[0], 1e-4, "own phase"); }},
    {"resample_keeps_bins_outside_the_band", k_tf_resample, with(k_resample_defaults, {{0, 0.375f}, {6, 0.5f}, {7, 0.5f}}),
     [] { return one(decaying_noise(1024, 5)); },
     [](const Channels& in, const Channels& out) {
         // Band 200 Hz .. fH(0.5) = 6928 Hz with F = 2^(1/12) transitions.
         const double F = std::exp2(1.0 / 12.0);
         for (int64_t k = 0; k <= 512; ++k) {
             const double f = k * k_sr / 1024;
             // Skips the band together with its transitions, about 189 to 7340 Hz. With bins
             // 46.875 Hz apart, bins 0 to 4 and 157 to 512 remain, and these must keep their
             // magnitude.
             if (f > 200.0 / F && f < 6928.2 * F) continue;
             ASSERT_NEAR(std::abs(dft_bin(out[0], k)), std::abs(dft_bin(in[0], k)), 1e-4) << k;
         }
     }},

    // --- TILT ---
    {"tilt_flat_slope_only_resynthesises", k_tf_tilt, k_tilt_defaults,
     [] { return one(decaying_noise(2048, 6)); },
     [](const Channels& in, const Channels& out) { expect_near_all(out[0], in[0], 1e-5, "flat"); }},
    {"tilt_12_db_one_octave_from_the_pivot", k_tf_tilt, Params{1.0f, 0.548455f, 1.0f, 0.0f, 0.33333334f},
     [] { return one(impulse(8192, 0)); },
     [](const Channels& in, const Channels& out) {
         // Works out to about 1000 Hz, so the three tested frequencies are 500, 2000 and 4000 Hz.
         const double fp = 80.0 * std::pow(100.0, 0.548455);
         for (double f : {fp / 2, 2 * fp, 4 * fp}) {
             const int64_t k = bin_of(f, 8192);
             // The expected gain uses the frequency of the rounded bin, not f. For 500 Hz that is
             // bin 85 at 498.05 Hz, which gives -12.07 dB; comparing with a plain -12 dB would
             // miss the 0.01 dB tolerance.
             EXPECT_NEAR(gain_db(in[0], out[0], k), 12.0 * std::log2(k * k_sr / 8192 / fp), 0.01) << f;
         }
         // DC needs its own check, since its distance from the pivot in octaves is infinite and
         // the slope cannot apply there.
         EXPECT_NEAR(gain_db(in[0], out[0], 0), 0.0, 1e-3) << "DC untouched";
         // The nearest bin lies at 1001.95 Hz, where the slope already gives 0.034 dB, hence the
         // wider tolerance.
         EXPECT_NEAR(gain_db(in[0], out[0], bin_of(fp, 8192)), 0.0, 0.05) << "no change at the pivot";
     }},
    {"tilt_minimum_phase_mode", k_tf_tilt, with(k_tilt_defaults, {{5, 0.7f}}),
     [] { return one(impulse(1024, 100)); },
     [](const Channels&, const Channels& out) {
         // As the slope is flat here, only the phase changes: the impulse moves from sample 100 to
         // the start.
         EXPECT_NEAR(out[0][0], 1.0f, 0.02f);
         EXPECT_LT(std::fabs(out[0][100]), 0.02f);
     }},
    {"tilt_minimum_phase_keeps_the_magnitude", k_tf_tilt, with(k_tilt_defaults, {{5, 0.7f}}),
     [] { return one(decaying_noise(1024, 30, 20.0)); },
     [](const Channels& in, const Channels& out) {
         // With a flat slope, going to minimum phase may move energy in time but not change the
         // level of any tested bin.
         for (int64_t k = 0; k <= 512; k += 3) ASSERT_NEAR(gain_db(in[0], out[0], k), 0.0, 0.1) << k;
         Signal want(1024);
         ASSERT_TRUE(vdsp::make_min_phase(4, in[0].data(), 1024, want.data(), 1024));
         // Compares the waveform as well, because magnitudes alone would also match a response
         // with a different phase.
         expect_near_all(out[0], want, 2e-2, "the minimum-phase version of the input");
     }},
    {"tilt_phase_kept_at_half", k_tf_tilt, with(k_tilt_defaults, {{2, 0.75f}, {5, 0.5f}}),
     [] { return one(impulse(1024, 100)); },
     [](const Channels&, const Channels& out) { EXPECT_EQ(peak_index(out[0]), 100); }},

    // --- DIFFUSE ---
    {"diffuse_channels_get_their_own_noise", k_tf_diffuse, k_diffuse_defaults,
     [] { return two(decaying_noise(4096, 7), decaying_noise(4096, 7)); },
     [](const Channels& in, const Channels& out) {
         // Running the same input again must give the very same samples, so the noise has to come
         // from a fixed seed and not from state kept between calls.
         EXPECT_EQ(out, apply(k_tf_diffuse, in, k_diffuse_defaults)) << "deterministic";
         // Both inputs are made from seed 7 and are equal, so a difference between the outputs can
         // only come from noise chosen per channel.
         EXPECT_GT(max_abs_diff(out[0], out[1]), 1e-3);
         // Magnitudes stay, before the dry/wet cross-fade: the wet part is all-pass.
         EXPECT_GT(max_abs_diff(out[0], in[0]), 1e-3);
     }},
    {"diffuse_fixed_seed_for_every_channel", k_tf_diffuse, with(k_diffuse_defaults, {{3, 1.0f}}),
     [] { return two(decaying_noise(4096, 8), decaying_noise(4096, 8)); },
     [](const Channels&, const Channels& out) { EXPECT_EQ(out[0], out[1]); }},
    {"diffuse_no_depth_no_mix_is_identical", k_tf_diffuse, with(k_diffuse_defaults, {{0, 0.0f}, {5, 0.0f}}),
     [] { return one(decaying_noise(2048, 9)); },
     [](const Channels& in, const Channels& out) { EXPECT_EQ(out, in); }},
    {"diffuse_onset_keeps_50ms_dry_then_fades_over_5ms", k_tf_diffuse, with(k_diffuse_defaults, {{4, 1.0f}, {5, 1.0f}}),
     [] { return one(decaying_noise(8192, 10, 1.0)); },
     [](const Channels& in, const Channels& out) {
         // 50 ms at 48 kHz are 2400 samples. They must be bit-identical, so the dry part is kept
         // as it is and not rebuilt from a spectrum.
         for (int i = 0; i < 2400; ++i) ASSERT_EQ(out[0][i], in[0][i]) << i;
         // The fade lasts 5 ms or 240 samples, so this sample is in the middle of it and already
         // holds some of the wet signal.
         EXPECT_NE(out[0][2400 + 120], in[0][2400 + 120]);
         // Past the fade the channel is fully wet (mix 1).
         const Channels wet = apply(k_tf_diffuse, in, with(k_diffuse_defaults, {{4, 0.0f}, {5, 1.0f}}));
         // The fade ends at 2400 + 240 = 2640. From there on, the output must equal a run without
         // onset, which serves as the wet reference; steps of 97 spot-check the rest.
         for (int i = 2640; i < 8192; i += 97) ASSERT_FLOAT_EQ(out[0][i], wet[0][i]) << i;
     }},
    {"diffuse_onset_beyond_the_response_stays_dry", k_tf_diffuse, with(k_diffuse_defaults, {{4, 1.0f}}),
     [] { return one(decaying_noise(2048, 11)); },
     [](const Channels& in, const Channels& out) { EXPECT_EQ(out, in); }},

    // --- GDELAY ---
    {"gdelay_default_no_delay_is_identical", k_tf_gdelay, k_gdelay_defaults,
     [] { return one(decaying_noise(2048, 12)); },
     [](const Channels& in, const Channels& out) { EXPECT_EQ(out, in); }},
    {"gdelay_zero_factor_is_identical", k_tf_gdelay, with(k_gdelay_defaults, {{0, 1.0f}, {4, 0.0f}}),
     [] { return one(decaying_noise(2048, 13)); },
     [](const Channels& in, const Channels& out) { EXPECT_EQ(out, in); }},
    {"gdelay_30ms_at_the_centre_frequency", k_tf_gdelay, Params{1.0f, 0.548455f, 1.0f, 0.0f, 1.0f, 1.0f},
     [] { return one(tone_burst(16384, k_sr, 1000.0, 3000, 480)); },
     [](const Channels& in, const Channels& out) {
         // Cross-correlation peak = delay of the narrow-band burst.
         double best = -1.0;
         int lag = 0;
         // Tries every shift up to 2999 samples, about twice the expected delay. Every second
         // input sample is enough to find the peak and halves the work, and the bound on i + d
         // keeps the read inside the output.
         for (int d = 0; d < 3000; ++d) {
             double s = 0.0;
             for (int i = 0; i + d < 16384; i += 2) s += double(in[0][i]) * out[0][i + d];
             // Both variables are updated together through the comma operator; the strict
             // comparison keeps the shortest lag if two are equally good.
             if (s > best) best = s, lag = d;
         }
         // 30 ms at 48 kHz are 1440 samples.
         EXPECT_NEAR(lag, 1440, 3);
         // The burst has its energy close to 1 kHz, so only these bins, 338 to 345, are compared;
         // far away from it, the ratio would mostly reflect rounding noise.
         for (int64_t k = bin_of(990.0, 16384); k <= bin_of(1010.0, 16384); ++k)
             EXPECT_NEAR(gain_db(in[0], out[0], k), 0.0, 1e-3) << "magnitude kept at bin " << k;
     }},

    // --- HRTF ---
    {"hrtf_amount0_is_identical", k_tf_hrtf, with(k_hrtf_defaults, {{0, 0.0f}}),
     [] { return two(decaying_noise(1024, 14), decaying_noise(1024, 15)); },
     [](const Channels& in, const Channels& out) { EXPECT_EQ(out, in); }},
    {"hrtf_full_amount_no_delay_sums_the_pair", k_tf_hrtf, Params{1.0f, 0.0f, 0.0f, 0.60205996f, 0.0f, 0.6991803f},
     [] { return two(impulse(512, 0), impulse(512, 5)); },
     [](const Channels&, const Channels& out) {
         // With full amount and no delay, each side receives the other one unchanged, so both
         // outputs hold the left impulse at 0 and the right one at 5.
         Signal sum = impulse(512, 0);
         sum[5] = 1.0f;
         expect_near_all(out[0], sum, 1e-5, "left");
         expect_near_all(out[1], sum, 1e-5, "right");
     }},
    {"hrtf_delay_08ms_is_384_samples_as_a_phase_slope", k_tf_hrtf, Params{1.0f, 1.0f},
     [] { return two(impulse(256, 20), Signal(256, 0.0f)); },
     [](const Channels& in, const Channels& out) {
         // Reference: the left spectrum times e^(-j 2 pi f 0.8 ms), real end bins.
         std::vector<std::complex<double>> X(129);
         for (int k = 0; k <= 128; ++k) {
             // 0.8 ms at 48 kHz are 38.4 samples. As that is not a whole number, the reference
             // cannot be a shifted copy and is built as a phase slope: bin 1, at 187.5 Hz, turns
             // by 0.15 of a cycle.
             const double phi = 2.0 * M_PI * k * k_sr / 256 * 0.0008;
             X[k] = dft_bin(in[0], k) * std::polar(1.0, -phi);
         }
         // DC and the half-rate bin of a real signal have no imaginary part, so the slope can only
         // leave their real part there.
         X[0] = X[0].real();
         X[128] = X[128].real();
         // The right input is silent, so the right output is the crossfeed alone, without anything
         // to subtract first.
         expect_near_all(out[1], idft(X, 256), 1e-5, "delayed crossfeed");
         expect_near_all(out[0], in[0], 1e-6, "left has nothing to take");
     }},
    {"hrtf_shelf_is_12db_down_at_nyquist", k_tf_hrtf, Params{1.0f, 0.0f, 1.0f, 0.0f},
     [] { return two(Signal(512, 0.0f), impulse(512, 0)); },
     [](const Channels& in, const Channels& out) {
         // Only the right input carries signal, so the left output is pure crossfeed. Its gain is
         // measured against the right input, and bin 256 of 512 is half the sample rate.
         EXPECT_NEAR(gain_db(in[1], out[0], 256), -12.0, 0.01);
         // Bin 1 lies at 93.75 Hz.
         EXPECT_NEAR(gain_db(in[1], out[0], 1), 0.0, 0.01) << "below the 200 Hz corner";
     }},
    {"hrtf_notch_depth_at_its_centre", k_tf_hrtf, Params{1.0f, 0.0f, 0.0f, 0.0f, 0.33333334f, 0.6991803f},
     [] { return two(Signal(1024, 0.0f), impulse(1024, 0)); },
     [](const Channels& in, const Channels& out) {
         // The nearest bin is 149 at 6984 Hz, slightly beside the centre, which the tolerance of
         // 0.05 dB allows for.
         EXPECT_NEAR(gain_db(in[1], out[0], bin_of(7000.0, 1024)), -4.0, 0.05);
         // Far below the notch the crossfeed must pass unchanged, so the cut is a local one and
         // not an overall loss of level.
         EXPECT_NEAR(gain_db(in[1], out[0], bin_of(500.0, 1024)), 0.0, 0.01);
     }},
};

INSTANTIATE_TEST_SUITE_P(Kinds, Transform, testing::ValuesIn(k_cases),
                         [](const testing::TestParamInfo<TF_Case>& i) { return std::string(i.param.name); });

TEST(Transform, NothingToDoForEmptyOrMissingSamples) {
    const Params p = k_invert_defaults;
    // Missing samples count as nothing to do and not as a failure, even with a non-zero length.
    EXPECT_TRUE(tf_invert(nullptr, 64, k_sr, p.data()));
    Signal x = impulse(16, 3);
    for (uint32_t kind = 0; kind < k_tf_kind_count; ++kind) {
        Channels c = {x, x};
        if (kind == k_tf_hrtf) {
            EXPECT_TRUE(tf_hrtf(c[0].data(), nullptr, 16, k_sr, k_hrtf_defaults.data()));
        }
        // Here the table of channel pointers itself is missing, while the next call passes valid
        // pointers with a length of zero. Both must report success for every kind.
        EXPECT_TRUE(run_tf_on_channels(kind, nullptr, 2, 16, k_sr, p.data(), 4));
        float* ptrs[2] = {c[0].data(), c[1].data()};
        EXPECT_TRUE(run_tf_on_channels(kind, ptrs, 2, 0, k_sr, p.data(), 4));
        // The call with length 0 had real samples in reach, so this shows that none of them was
        // touched.
        EXPECT_EQ(c[0], x) << kind;
    }
}

TEST(Transform, ShortResponsesAndOddRatesStayFinite) {
    // Lengths below the smallest FFT, a rate of 0 (fN falls back to 24 kHz,
    // bin width 0) and out-of-range or NaN parameters.
    const Params wild = {2.0f, -1.0f, NAN, 5.0f, 0.7f, 0.9f, 1.0f, 1.0f};
    // Each kind runs at both rates for every length, with values outside 0 to 1 and a NaN among
    // the parameters. The helper also expects each call to report success, so such input has to be
    // made usable and not rejected.
    for (int32_t len : {1, 3, 9, 100})
        for (float sr : {0.0f, 44100.0f}) {
            for (uint32_t kind = 0; kind < k_tf_kind_count; ++kind) {
                // Always two channels, because the HRTF kind works on a pair.
                Channels c = {decaying_noise(len, 16), decaying_noise(len, 17)};
                c = apply(kind, c, wild, sr);
                for (const Signal& ch : c)
                    for (float v : ch) ASSERT_TRUE(std::isfinite(v)) << kind << " len " << len << " sr " << sr;
            }
        }
}

// The expected count is the smaller of channels and processors, and 0 means that the caller's
// thread does the work. A single channel, fewer than two processors or too short a response gives
// 0: with four channels, 32768 samples are enough and 32767 are not.
TEST(Transform, FanOutTable) {
    struct Row {
        int32_t nch, len, cpus, workers;
    } rows[] = {
        {2, 65536, 8, 2}, {2, 16384, 8, 0}, {2, 65536, 1, 0}, {1, 65536, 8, 0},
        {4, 32768, 3, 3}, {4, 32768, 16, 4}, {4, 32767, 16, 0}, {4, 65536, 0, 0},
    };
    for (const Row& r : rows)
        EXPECT_EQ(tf_worker_count(r.nch, r.len, r.cpus), r.workers) << r.nch << " " << r.len << " " << r.cpus;
    EXPECT_GE(system_processor_count(), 1);
}

// Every per-channel kind gives bit-identical results on one thread and on
// four workers.
TEST(Transform, ThreadedEqualsSerial) {
    // Indexed by kind, so the order must follow the kind numbers. HRTF is left out and must stay
    // numbered after these five, because the loop below ends at it.
    const Params params[] = {k_invert_defaults, with(k_resample_defaults, {{0, 0.4f}}), k_diffuse_defaults,
                             with(k_tilt_defaults, {{2, 0.8f}, {5, 0.7f}}),
                             with(k_gdelay_defaults, {{0, 0.5f}})};
    // The shortest length meant for threading keeps the test quick while still letting the second
    // run use workers.
    constexpr int32_t len = k_tf_thread_min_len;
    for (uint32_t kind = 0; kind < k_tf_hrtf; ++kind) {
        Channels serial, threaded;
        for (uint32_t c = 0; c < 4; ++c) serial.push_back(decaying_noise(len, 20 + c));
        threaded = serial;
        float* s[4], *t[4];
        // The pointers are taken after both sets are complete; no vector is resized from here on,
        // so they stay valid while the workers write through them.
        for (int c = 0; c < 4; ++c) s[c] = serial[c].data(), t[c] = threaded[c].data();
        ASSERT_TRUE(run_tf_on_channels(kind, s, 4, len, k_sr, params[kind].data(), 1));
        // Differs from the call above only in the processor count, so any difference in the result
        // comes from the fan-out.
        ASSERT_TRUE(run_tf_on_channels(kind, t, 4, len, k_sr, params[kind].data(), 4));
        // Compares exactly and without a tolerance: each channel must go through the same
        // operations in the same order whichever thread runs it.
        EXPECT_EQ(serial, threaded) << "kind " << kind;
    }
}

} // namespace
} // namespace cnvtest
