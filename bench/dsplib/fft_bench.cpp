// Forward + inverse real FFT of size N: ours against FFTW (float, r2c + c2r,
// FFTW_MEASURE), single thread, aligned buffers. Also the minimum-phase
// conversion, one-shot (allocating and building tables per call) and through
// a plan set up once. Compare the two "BM_*" lines of one N for the ratio.

#include "dsplib/fft_hc.h"

#include <benchmark/benchmark.h>
#include <fftw3.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <random>
#include <vector>

namespace {

// The benchmarks here time a forward plus inverse real transform, for each library alone and for
// both in one loop, and a minimum-phase conversion with and without a reusable plan. Each fills
// its input before the timed loop and passes a result to DoNotOptimize, so the compiler cannot
// drop the work. fill_random reseeds on every call, so arrays of equal length receive the same
// samples and both libraries transform the same signal.
void fill_random(float* x, int64_t n) {
    std::mt19937 rng(1);
    std::uniform_real_distribution<float> u(-1.0f, 1.0f);
    for (int64_t i = 0; i < n; ++i) x[i] = u(rng);
}

void BM_FftHc(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    vdsp::fft_hc fft;
    if (!fft.setup(n)) {
        state.SkipWithError("setup failed");
        return;
    }
    // Three channels hold the input, the spectrum and the result, so the input is still intact for
    // the next iteration.
    vbuf::v_mbuf<vtt::f32x4> b(3);
    b.resize_ne();
    b.set_elem_len(n + 8);
    b.mb_sync();
    fill_random(b.ptr_i(0), n);
    for (auto _ : state) {
        fft.forward(b.ptr_i(0), b.ptr_i(1));
        fft.inverse(b.ptr_i(1), b.ptr_i(2));
        benchmark::DoNotOptimize(b.ptr_i(2)[0]);
    }
    // One item is a forward and inverse pair, so items per second counts pairs, not single
    // transforms.
    state.SetItemsProcessed(state.iterations());
}

void BM_Fftw(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    float* in = fftwf_alloc_real(n);
    float* out = fftwf_alloc_real(n);
    // A real signal of n samples has n / 2 + 1 distinct bins, 65 for n = 128.
    fftwf_complex* spectrum = fftwf_alloc_complex(n / 2 + 1);
    fftwf_plan fwd = fftwf_plan_dft_r2c_1d(n, in, spectrum, FFTW_MEASURE);
    fftwf_plan inv = fftwf_plan_dft_c2r_1d(n, spectrum, out, FFTW_MEASURE);
    // Filled only after planning, because FFTW_MEASURE runs trial transforms that overwrite the
    // arrays.
    fill_random(in, n);
    for (auto _ : state) {
        fftwf_execute(fwd);
        // The inverse may destroy the spectrum it reads, which the next forward pass writes anew.
        // FFTW does not normalise, so out is n times the input.
        fftwf_execute(inv);
        benchmark::DoNotOptimize(out[0]);
    }
    state.SetItemsProcessed(state.iterations());
    fftwf_destroy_plan(fwd);
    fftwf_destroy_plan(inv);
    fftwf_free(in);
    fftwf_free(out);
    fftwf_free(spectrum);
}

// Both transforms in one loop, alternating batches; the fastest batch of each
// gives its per-transform time, which keeps the ratio steady on a shared
// machine. Counters: ours_ns, fftw_ns (forward + inverse) and ratio.
template <class F>
double batch_ns(F&& f, int reps) {
    // The clock is read once around the whole batch, which spreads its cost over all calls; the
    // result is the mean time of one call. reps must be at least 1.
    auto t0 = std::chrono::steady_clock::now();
    for (int i = 0; i < reps; ++i) f();
    auto t1 = std::chrono::steady_clock::now();
    return std::chrono::duration<double, std::nano>(t1 - t0).count() / reps;
}

void BM_FftPair(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    vdsp::fft_hc fft;
    if (!fft.setup(n)) {
        state.SkipWithError("setup failed");
        return;
    }
    vbuf::v_mbuf<vtt::f32x4> b(3);
    b.resize_ne();
    b.set_elem_len(n + 8);
    b.mb_sync();
    fill_random(b.ptr_i(0), n);
    float* in = fftwf_alloc_real(n);
    float* out = fftwf_alloc_real(n);
    fftwf_complex* spectrum = fftwf_alloc_complex(n / 2 + 1);
    fftwf_plan fwd = fftwf_plan_dft_r2c_1d(n, in, spectrum, FFTW_MEASURE);
    fftwf_plan inv = fftwf_plan_dft_c2r_1d(n, spectrum, out, FFTW_MEASURE);
    // As in BM_Fftw, this has to follow the planning, which overwrites in.
    fill_random(in, n);
    // Keeps batches of similar weight across sizes: 1562 pairs at n = 128, 3 at n = 65536. The
    // lower bound of 1 avoids an empty batch for n above 200000.
    const int reps = std::max(1, 200000 / n);
    double ours = 1e300, theirs = 1e300;
    for (auto _ : state) {
        ours = std::min(ours, batch_ns(
                                  [&] {
                                      fft.forward(b.ptr_i(0), b.ptr_i(1));
                                      fft.inverse(b.ptr_i(1), b.ptr_i(2));
                                  },
                                  reps));
        theirs = std::min(theirs, batch_ns(
                                      [&] {
                                          fftwf_execute(fwd);
                                          fftwf_execute(inv);
                                      },
                                      reps));
    }
    // Uses both results, so neither library's work can be discarded.
    benchmark::DoNotOptimize(b.ptr_i(2)[0] + out[0]);
    state.counters["ours_ns"] = ours;
    state.counters["fftw_ns"] = theirs;
    // Below 1 means ours is faster.
    state.counters["ratio"] = ours / theirs;
    fftwf_destroy_plan(fwd);
    fftwf_destroy_plan(inv);
    fftwf_free(in);
    fftwf_free(out);
    fftwf_free(spectrum);
}

void BM_MinPhase(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    std::vector<float> h(n), y(n);
    fill_random(h.data(), n);
    // Makes the noise decay like an impulse response, by a factor of e every tenth of the length
    // (about 1638 samples for n = 16384).
    for (int i = 0; i < n; ++i) h[i] *= static_cast<float>(std::exp(-i / (0.1 * n)));
    for (auto _ : state) {
        vdsp::make_min_phase(4, h.data(), n, y.data(), n);
        benchmark::DoNotOptimize(y[0]);
    }
}

void BM_MinPhasePlan(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    std::vector<float> h(n), y(n);
    fill_random(h.data(), n);
    for (int i = 0; i < n; ++i) h[i] *= static_cast<float>(std::exp(-i / (0.1 * n)));
    vdsp::min_phase_plan plan;
    // Takes the same 4 and n as the one-shot call in BM_MinPhase, so the gap between the two
    // timings is what setup costs per call.
    if (!plan.setup(4, n)) {
        state.SkipWithError("setup failed");
        return;
    }
    for (auto _ : state) {
        plan.run(h.data(), n, y.data(), n);
        benchmark::DoNotOptimize(y[0]);
    }
}

} // namespace

// Doubles from 128 to 65536, which makes ten sizes.
BENCHMARK(BM_FftHc)->RangeMultiplier(2)->Range(128, 65536);
BENCHMARK(BM_Fftw)->RangeMultiplier(2)->Range(128, 65536);
// The longer minimum time gives more batches to take the fastest from.
BENCHMARK(BM_FftPair)->RangeMultiplier(2)->Range(128, 65536)->MinTime(1.0);
BENCHMARK(BM_MinPhase)->Arg(16384)->Arg(65536)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MinPhasePlan)->Arg(16384)->Arg(65536)->Unit(benchmark::kMillisecond);
