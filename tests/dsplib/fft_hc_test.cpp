/*
 * Checks the real transform fft_hc and the minimum-phase conversion built around make_min_phase
 * and min_phase_plan. Test signals go into Floats buffers, run through forward and inverse, and
 * re_of and im_of pick single bins out of the packed spectrum for comparison with sums worked out
 * directly in double precision. A transform or plan needs a successful setup before it does any
 * work, and a spectrum buffer needs n + 8 floats for n samples. Other tests compare results bit
 * for bit across vector widths, threads and reused objects, or count allocations.
 */
#include "dsplib/fft_hc.h"

#include "Alloc_Count.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <complex>
#include <cstring>
#include <limits>
#include <memory>
#include <random>
#include <thread>
#include <vector>

namespace {

using vdsp::fft_hc;
using cd = std::complex<double>;

// 16-byte aligned float storage.
struct Floats {
    // The length has to be set and mb_sync called before ptr_i is used. The fill runs over
    // padded_length rather than n, so any padding floats past the end also hold a known value.
    explicit Floats(int64_t n, float fill = 0.0f) : m(1) {
        m.resize_ne();
        m.set_elem_len(n);
        m.mb_sync();
        for (int64_t i = 0; i < m.elem_i(0).padded_length(); ++i) m.ptr_i(0)[i] = fill;
    }
    float* data() { return m.ptr_i(0); }
    float& operator[](int64_t i) { return m.ptr_i(0)[i]; }
    vbuf::v_mbuf<vtt::f32x4> m;
};

// Bins are packed in groups of eight floats: four real parts, then the four matching imaginary
// parts. Bin 5 has its real part at 8 * 1 + 1 = 9 and its imaginary part at 13. The last bin, n /
// 2, opens a group of its own, which is why a spectrum takes n + 8 floats.
float re_of(const float* s, int64_t k) { return s[8 * (k / 4) + k % 4]; }
float im_of(const float* s, int64_t k) { return s[8 * (k / 4) + 4 + k % 4]; }

// One bin of the forward transform, unscaled, summed term by term. The cost is n steps per bin, so
// callers with large n check only some of the bins.
cd dft_bin(const std::vector<float>& x, int64_t k) {
    const int64_t n = static_cast<int64_t>(x.size());
    cd sum = 0;
    for (int64_t i = 0; i < n; ++i) {
        // The product k * i is reduced modulo n while still an integer, which keeps the angle
        // within one turn and the cosine and sine accurate. For n = 16, k = 3, i = 7 the product
        // 21 becomes 5, the same point on the circle.
        const double a = -2.0 * M_PI * static_cast<double>((k * i) % n) / static_cast<double>(n);
        sum += static_cast<double>(x[i]) * cd(std::cos(a), std::sin(a));
    }
    return sum;
}

// The seed fixes the whole sequence, so two calls with the same n and seed return equal signals.
std::vector<float> random_signal(int64_t n, unsigned seed) {
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> u(-1.0f, 1.0f);
    std::vector<float> x(n);
    for (auto& v : x) v = u(rng);
    return x;
}

// The parameter is the transform length n.
class FftSizes : public testing::TestWithParam<int> {};

TEST_P(FftSizes, ForwardMatchesDoubleDftAndInverseReturnsTheInput) {
    const int n = GetParam();
    fft_hc fft;
    ASSERT_TRUE(fft.setup(n));
    const auto x = random_signal(n, 7u + n);
    Floats in(n), spectrum(n + 8), back(n);
    std::memcpy(in.data(), x.data(), n * sizeof(float));
    fft.forward(in.data(), spectrum.data());

    double energy = 0;
    for (float v : x) energy += double(v) * v;
    // The allowed error grows with log2(n) and with the root of the signal energy. For n = 1024
    // uniform noise has an energy near 341, so the limit is about 2e-7 * 10 * 18.5 * 4 = 1.5e-4.
    const double tol = 2e-7 * std::log2(n) * std::sqrt(energy) * 4;
    // Every bin for small sizes, a spread of bins (both ends included) for large ones.
    const int64_t step = n <= 2048 ? 1 : n / 512 + 1;
    double worst = 0;
    // The conditional lands the loop on n / 2 when a full step would jump over it, then lets it
    // end. With n = 4096 the step is 9: bin 2043 is followed by 2048 instead of 2052. Steps above
    // 1 are odd, so the bins visited fall in all four positions of a group.
    for (int64_t k = 0; k <= n / 2; k = (k + step > n / 2 && k != n / 2) ? n / 2 : k + step) {
        const cd ref = dft_bin(x, k);
        worst = std::max(worst, std::abs(cd(re_of(spectrum.data(), k), im_of(spectrum.data(), k)) - ref));
    }
    EXPECT_LT(worst, tol) << "N=" << n;
    // For real input the first and last bins are real, and the transform must store an exact zero
    // there, not a small rounding residue.
    EXPECT_EQ(im_of(spectrum.data(), 0), 0.0f);
    EXPECT_EQ(im_of(spectrum.data(), n / 2), 0.0f);

    // The result is compared with x without any scaling, so inverse has to include the division by
    // n itself.
    fft.inverse(spectrum.data(), back.data());
    double err = 0;
    for (int i = 0; i < n; ++i) err = std::max(err, double(std::fabs(back[i] - x[i])));
    EXPECT_LT(err, 2e-7 * std::log2(n) * 4) << "N=" << n;
    for (int i = 0; i < n; ++i) EXPECT_EQ(in[i], x[i]) << "input changed";
}

// memcmp is stricter than comparing floats: it tells 0.0 from -0.0. It also covers the six unused
// floats after the last bin, which match because every buffer starts filled with zeros.
TEST_P(FftSizes, SimdAndScalarPathsAgreeBitForBit) {
    const int n = GetParam();
    fft_hc fft;
    ASSERT_TRUE(fft.setup(n));
    const auto x = random_signal(n, 99u);
    Floats in(n), s1(n + 8), s2(n + 8), b1(n), b2(n);
    std::memcpy(in.data(), x.data(), n * sizeof(float));
    fft.forward_with<vtt::f4_sse>(in.data(), s1.data());
    fft.forward_with<vtt::f4_scalar>(in.data(), s2.data());
    EXPECT_EQ(std::memcmp(s1.data(), s2.data(), (n + 8) * sizeof(float)), 0);
    // Both inverse runs read s1, so a difference between b1 and b2 can only come from the inverse
    // itself.
    fft.inverse_with<vtt::f4_sse>(s1.data(), b1.data());
    fft.inverse_with<vtt::f4_scalar>(s1.data(), b2.data());
    EXPECT_EQ(std::memcmp(b1.data(), b2.data(), n * sizeof(float)), 0);
    // The production entry points (8-float vectors where the processor has
    // them) give the same bits too.
    Floats s3(n + 8), b3(n);
    fft.forward(in.data(), s3.data());
    EXPECT_EQ(std::memcmp(s3.data(), s2.data(), (n + 8) * sizeof(float)), 0) << "wide=" << fft.wide_vectors();
    fft.inverse(s1.data(), b3.data());
    EXPECT_EQ(std::memcmp(b3.data(), b2.data(), n * sizeof(float)), 0) << "wide=" << fft.wide_vectors();
}

INSTANTIATE_TEST_SUITE_P(PowersOfTwo, FftSizes,
                         testing::Values(16, 32, 64, 128, 256, 512, 1024, 2048, 4096, 8192, 16384, 32768, 65536));

// Each case pairs a sample function with the bins it must give. A constant 1 sums to 64 in bin 0
// and cancels elsewhere; alternating signs do the same in bin 32, the highest frequency; an
// impulse puts 1 in every bin.
TEST(Fft, KnownSignalsGiveKnownBins) {
    const int n = 64;
    fft_hc fft;
    ASSERT_TRUE(fft.setup(n));
    struct Case {
        const char* what;
        float (*sample)(int);
        cd (*bin)(int);
    } cases[] = {
        {"impulse", [](int i) { return i == 0 ? 1.0f : 0.0f; }, [](int) { return cd(1, 0); }},
        {"constant", [](int) { return 1.0f; }, [](int k) { return k == 0 ? cd(64, 0) : cd(0, 0); }},
        {"alternating", [](int i) { return i % 2 ? -1.0f : 1.0f; }, [](int k) { return k == 32 ? cd(64, 0) : cd(0, 0); }},
    };
    for (const auto& c : cases) {
        // The odd fill value makes floats that forward never writes recognisable afterwards.
        Floats in(n), spectrum(n + 8, 12345.0f);
        for (int i = 0; i < n; ++i) in[i] = c.sample(i);
        fft.forward(in.data(), spectrum.data());
        for (int k = 0; k <= n / 2; ++k) {
            EXPECT_NEAR(re_of(spectrum.data(), k), c.bin(k).real(), 1e-5) << c.what << " bin " << k;
            EXPECT_NEAR(im_of(spectrum.data(), k), c.bin(k).imag(), 1e-5) << c.what << " bin " << k;
        }
        // The six floats after the Nyquist bin are left alone.
        for (int i : {n + 1, n + 2, n + 3, n + 5, n + 6, n + 7}) EXPECT_EQ(spectrum[i], 12345.0f) << c.what;
    }
}

// 8 is a power of two but below the smallest size, 16; the other positive values are not powers of
// two. After each refusal size() must read 0, and the same object must still accept 16 later on.
TEST(Fft, SizesOutsideTheRangeAreRefused) {
    fft_hc fft;
    for (int n : {0, -16, 8, 15, 24, 1000, 3 << 20}) {
        EXPECT_FALSE(fft.setup(n)) << n;
        EXPECT_EQ(fft.size(), 0);
    }
    Floats in(16, 1.0f), out(24, 5.0f);
    fft.forward(in.data(), out.data()); // not set up: nothing happens
    EXPECT_EQ(out[0], 5.0f);
    ASSERT_TRUE(fft.setup(16));
    EXPECT_EQ(fft.log2_size(), 4);
}

TEST(Fft, TransformsAllocateNothing) {
    fft_hc fft;
    ASSERT_TRUE(fft.setup(4096));
    Floats in(4096, 0.5f), spectrum(4096 + 8), out(4096);
    // The counter starts after setup and after the buffers exist, so only the two transforms fall
    // inside the counted stretch.
    testsupport::Alloc_Count count;
    fft.forward(in.data(), spectrum.data());
    fft.inverse(spectrum.data(), out.data());
    EXPECT_EQ(count.allocations(), 0);
}

// The factor tables of a size are shared by every transform of that size:
// transforms set up on several threads at once, outliving the transform
// that built the tables, or building them again after every holder went,
// all give the bits of a transform set up alone.
TEST(Fft, TransformsOfOneSizeShareTablesSafely) {
    const int sizes[] = {512, 4096};
    std::vector<float> reference[2];
    const auto x = random_signal(4096, 5u);
    Floats in(4096);
    std::memcpy(in.data(), x.data(), x.size() * sizeof(float));
    // Each transform here dies at the end of its pass, so none from this loop is left holding
    // tables when the sharing checks start. The 512 case uses just the first 512 samples of x.
    for (int s = 0; s < 2; ++s) {
        fft_hc fft;
        ASSERT_TRUE(fft.setup(sizes[s]));
        Floats out(sizes[s] + 8);
        fft.forward(in.data(), out.data());
        reference[s].assign(out.data(), out.data() + sizes[s] + 8);
    }
    // Several threads call this at once further down. Each call writes to its own out buffer,
    // while the input and the reference spectra are only read.
    auto matches = [&](fft_hc& fft, int s) {
        Floats out(sizes[s] + 8);
        fft.forward(in.data(), out.data());
        return std::memcmp(out.data(), reference[s].data(), reference[s].size() * sizeof(float)) == 0;
    };

    auto first = std::make_unique<fft_hc>();
    fft_hc second;
    ASSERT_TRUE(first->setup(512));
    ASSERT_TRUE(second.setup(512));
    first.reset();
    EXPECT_TRUE(matches(second, 0)) << "the builder of the tables is gone";
    // Moving second to 4096 gives up the last 512 tables held in this test, so the setup(512)
    // after it has to build them afresh.
    ASSERT_TRUE(second.setup(4096));
    EXPECT_TRUE(matches(second, 1)) << "a new size";
    ASSERT_TRUE(second.setup(512));
    EXPECT_TRUE(matches(second, 0)) << "tables built again";

    std::atomic<int> wrong{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&, t] {
            for (int round = 0; round < 20; ++round) {
                // Neighbouring threads start on different sizes and swap every round: in round 0
                // threads 0 and 2 take 512 while 1 and 3 take 4096. Since fft ends with the round,
                // tables are released and requested while other threads do the same.
                const int s = (t + round) % 2;
                fft_hc fft;
                if (!fft.setup(sizes[s]) || !matches(fft, s)) wrong.fetch_add(1);
            }
        });
    for (auto& th : threads) th.join();
    EXPECT_EQ(wrong.load(), 0);
}

// ---------------------------------------------------------------------------

std::vector<cd> spectrum(const std::vector<float>& h, int n) {
    std::vector<cd> s(n / 2 + 1);
    for (int k = 0; k <= n / 2; ++k) {
        cd sum = 0;
        for (size_t i = 0; i < h.size(); ++i) sum += double(h[i]) * std::polar(1.0, -2.0 * M_PI * k * double(i) / n);
        s[k] = sum;
    }
    return s;
}

// An impulse at sample 0 is already minimum phase, so it has to come back unchanged. The 9.0 in y
// would show samples that were never written.
TEST(MinPhase, ImpulseStaysAnImpulse) {
    std::vector<float> h(64, 0.0f), y(64, 9.0f);
    h[0] = 1.0f;
    ASSERT_TRUE(vdsp::make_min_phase(4, h.data(), 64, y.data(), 64));
    EXPECT_NEAR(y[0], 1.0f, 1e-5);
    for (int i = 1; i < 64; ++i) EXPECT_NEAR(y[i], 0.0f, 1e-5) << i;
}

TEST(MinPhase, KeepsTheMagnitudeAndMovesEnergyForward) {
    // A delayed, ringing response: its minimum-phase version has the same
    // magnitude and at least as much energy in every leading stretch.
    const int n = 256;
    std::vector<float> h(n, 0.0f), y(n);
    for (int i = 40; i < n; ++i) h[i] = static_cast<float>(std::exp(-(i - 40) / 12.0) * std::cos(0.7 * i));
    ASSERT_TRUE(vdsp::make_min_phase(4, h.data(), n, y.data(), n));
    // Evaluating at 4 * n = 1024 points also checks magnitudes between the 256 frequencies that n
    // samples alone would give.
    const auto sh = spectrum(h, 4 * n), sy = spectrum(y, 4 * n);
    for (size_t k = 0; k < sh.size(); k += 7) EXPECT_NEAR(std::abs(sy[k]), std::abs(sh[k]), 2e-3 * (1 + std::abs(sh[k]))) << k;
    double eh = 0, ey = 0;
    for (int i = 0; i < n; ++i) {
        eh += double(h[i]) * h[i];
        ey += double(y[i]) * y[i];
        // For i below 40 eh is still 0 and the bound is just -1e-9; the check starts to bite where
        // the delayed response begins.
        EXPECT_GE(ey, eh * (1 - 1e-3) - 1e-9) << i;
    }
}

TEST(MinPhase, AReusedPlanGivesTheOneShotResultWithoutAllocating) {
    // One plan converts several responses in turn (a long one first, so any
    // leftover of it would show in the later ones); each result must equal
    // the one-shot conversion bit for bit, and the runs allocate nothing.
    const int n = 512;
    vdsp::min_phase_plan plan;
    ASSERT_TRUE(plan.setup(4, n));
    EXPECT_EQ(plan.fft_size(), 2048);
    // Three inputs in turn: noise over the full length, a single impulse, and noise whose second
    // half is silent.
    std::vector<std::vector<float>> inputs;
    inputs.push_back(random_signal(n, 3u));
    inputs.emplace_back(n, 0.0f);
    inputs.back()[0] = 1.0f;
    inputs.push_back(random_signal(n, 4u));
    for (int i = n / 2; i < n; ++i) inputs.back()[i] = 0.0f;
    for (std::size_t r = 0; r < inputs.size(); ++r) {
        std::vector<float> want(n), got(n, 5.0f);
        ASSERT_TRUE(vdsp::make_min_phase(4, inputs[r].data(), n, want.data(), n));
        {
            // The inner scope keeps the one-shot conversion and the vectors out of the count,
            // leaving only plan.run.
            testsupport::Alloc_Count count;
            ASSERT_TRUE(plan.run(inputs[r].data(), n, got.data(), n));
            EXPECT_EQ(count.allocations(), 0);
        }
        EXPECT_EQ(std::memcmp(want.data(), got.data(), n * sizeof(float)), 0) << "input " << r;
    }
    // A length other than the set-up one is refused with silence.
    std::vector<float> y(n - 1, 7.0f);
    EXPECT_FALSE(plan.run(inputs[0].data(), n - 1, y.data(), n - 1));
    for (float v : y) EXPECT_EQ(v, 0.0f);
}

TEST(MinPhase, BadInputGivesSilenceAndFalse) {
    std::vector<float> y(32, 7.0f);
    std::vector<float> nan_h(8, 0.0f);
    nan_h[3] = std::numeric_limits<float>::quiet_NaN();
    EXPECT_FALSE(vdsp::make_min_phase(4, nan_h.data(), 8, y.data(), 32));
    for (float v : y) EXPECT_EQ(v, 0.0f);
    // y is refilled because the failed call before this has just zeroed it; otherwise the next
    // check could not tell a new write from an old one.
    y.assign(32, 7.0f);
    EXPECT_FALSE(vdsp::make_min_phase(4, nan_h.data(), 0, y.data(), 32));
    EXPECT_EQ(y[31], 0.0f);
    EXPECT_FALSE(vdsp::make_min_phase(4, nullptr, 8, y.data(), 32));
}

TEST(MinPhase, TinyResponsesAreRoundedUpToTheSmallestTransform) {
    // 3 samples * 4 = 12 -> FFT of 16; an output longer than that is zero-filled.
    const float h[3] = {0.5f, 1.0f, 0.25f};
    std::vector<float> y(20, 9.0f);
    ASSERT_TRUE(vdsp::make_min_phase(4, h, 3, y.data(), 20));
    for (int i = 16; i < 20; ++i) EXPECT_EQ(y[i], 0.0f);
    const auto sh = spectrum({h[0], h[1], h[2]}, 16);
    // Only the first 16 outputs come from the transform, so they alone enter the magnitude
    // comparison, at the transform's own 16 points.
    const auto sy = spectrum(std::vector<float>(y.begin(), y.begin() + 16), 16);
    for (int k = 0; k <= 8; ++k) EXPECT_NEAR(std::abs(sy[k]), std::abs(sh[k]), 1e-3) << k;
}

} // namespace
