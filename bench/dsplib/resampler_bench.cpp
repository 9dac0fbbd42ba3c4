// 44.1 kHz -> 48 kHz, one channel: our polyphase resampler (128 phases, 65
// taps, Kaiser beta 10, cutoff 0.95, as the product uses it) beside
// libsamplerate (SINC_BEST_QUALITY) and soxr (VHQ). Speed: input samples per
// second over ten seconds of noise. Quality counters: error of a 1 kHz and a
// 15 kHz tone in dB relative to the tone, after a least-squares fit of the
// ideal tone (amplitude, phase and offset free) to the middle of the output.

#include "dsplib/poly_resampler.h"

#include <benchmark/benchmark.h>
#include <samplerate.h>
#include <soxr.h>

#include <cmath>
#include <functional>
#include <random>
#include <vector>

namespace {

constexpr double k_in = 44100.0, k_out = 48000.0;

using Resample = std::function<std::vector<float>(const std::vector<float>&)>;

std::vector<float> ours(const std::vector<float>& in) {
    vdsp::poly_resampler r;
    r.src_rate = k_in;
    r.dst_rate = k_out;
    r.phases = 128;
    r.taps_per_phase = 64;
    r.window = vdsp::poly_resampler::KAISER;
    r.kaiser_beta = 10.0;
    r.cutoff_scale = 0.95;
    r.check_params();
    r.build_kernel();
    std::vector<float> out;
    r.process(in, out, 1, 1);
    return out;
}

std::vector<float> libsamplerate(const std::vector<float>& in) {
    std::vector<float> out(static_cast<size_t>(in.size() * k_out / k_in) + 64);
    SRC_DATA d{};
    d.data_in = in.data();
    d.input_frames = static_cast<long>(in.size());
    d.data_out = out.data();
    d.output_frames = static_cast<long>(out.size());
    d.src_ratio = k_out / k_in;
    if (src_simple(&d, SRC_SINC_BEST_QUALITY, 1) != 0) return {};
    out.resize(static_cast<size_t>(d.output_frames_gen));
    return out;
}

std::vector<float> soxr(const std::vector<float>& in) {
    std::vector<float> out(static_cast<size_t>(in.size() * k_out / k_in) + 64);
    size_t done = 0;
    const soxr_quality_spec_t q = soxr_quality_spec(SOXR_VHQ, 0);
    if (soxr_oneshot(k_in, k_out, 1, in.data(), in.size(), nullptr, out.data(), out.size(), &done, nullptr, &q,
                     nullptr))
        return {};
    out.resize(done);
    return out;
}

// Residual of the best fit a cos + b sin + c, relative to the tone, in dB.
double tone_error_db(const Resample& fn, double freq) {
    std::vector<float> in(static_cast<size_t>(k_in));
    for (size_t i = 0; i < in.size(); ++i) in[i] = static_cast<float>(0.5 * std::sin(2 * M_PI * freq * i / k_in));
    const auto out = fn(in);
    if (out.size() < 20000) return 0.0;
    const size_t from = 4800, to = out.size() - 4800;
    double S[3][3] = {}, r[3] = {};
    for (size_t k = from; k < to; ++k) {
        const double w = 2 * M_PI * freq * k / k_out, v[3] = {std::cos(w), std::sin(w), 1.0};
        for (int i = 0; i < 3; ++i) {
            r[i] += v[i] * out[k];
            for (int j = 0; j < 3; ++j) S[i][j] += v[i] * v[j];
        }
    }
    // Solve the 3x3 normal equations (Cramer's rule).
    auto det = [](double m[3][3]) {
        return m[0][0] * (m[1][1] * m[2][2] - m[1][2] * m[2][1]) - m[0][1] * (m[1][0] * m[2][2] - m[1][2] * m[2][0]) +
               m[0][2] * (m[1][0] * m[2][1] - m[1][1] * m[2][0]);
    };
    const double d = det(S);
    double coef[3];
    for (int c = 0; c < 3; ++c) {
        double m[3][3];
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j) m[i][j] = j == c ? r[i] : S[i][j];
        coef[c] = det(m) / d;
    }
    double err = 0, sig = 0;
    for (size_t k = from; k < to; ++k) {
        const double w = 2 * M_PI * freq * k / k_out;
        const double fit = coef[0] * std::cos(w) + coef[1] * std::sin(w) + coef[2];
        err += (out[k] - fit) * (out[k] - fit);
        sig += fit * fit;
    }
    return 10.0 * std::log10(err / sig);
}

void run(benchmark::State& state, const Resample& fn) {
    std::vector<float> in(static_cast<size_t>(10 * k_in));
    std::mt19937 rng(1);
    std::uniform_real_distribution<float> u(-0.5f, 0.5f);
    for (auto& v : in) v = u(rng);
    for (auto _ : state) benchmark::DoNotOptimize(fn(in));
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(in.size()));
    state.counters["err_1k_db"] = tone_error_db(fn, 1000.0);
    state.counters["err_15k_db"] = tone_error_db(fn, 15000.0);
}

void BM_ResampleOurs(benchmark::State& s) { run(s, ours); }
void BM_ResampleLibsamplerateBest(benchmark::State& s) { run(s, libsamplerate); }
void BM_ResampleSoxrVhq(benchmark::State& s) { run(s, soxr); }

} // namespace

BENCHMARK(BM_ResampleOurs)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ResampleLibsamplerateBest)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ResampleSoxrVhq)->Unit(benchmark::kMillisecond);
