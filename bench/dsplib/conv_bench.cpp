// Partitioned convolution, stereo at 48 kHz: CPU time per second of audio,
// ours (zero latency, head of B taps in the time domain) against
// zita-convolver at the same block size (its process CPU time includes its
// worker threads; it runs in sync mode). Counters:
//   ours_ms_per_s, zita_ms_per_s  CPU milliseconds per second of audio (best of the runs)
//   ratio                         ours / zita
//   worst_over_mean               our slowest block over our mean block (best run)
//   worst_phase_over_mean         the same from per-phase medians (block index mod 16),
//                                 which leaves out preemption by other processes
//   zita_latency                  samples from an impulse in to the impulse out (ours: 0)

#include "dsplib/v_conv.h"

#include <benchmark/benchmark.h>
#include <zita-convolver.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <ctime>
#include <random>
#include <sched.h>
#include <vector>

namespace {

using Conv = vdsp::v_conv<vtt::f32x4, 2>;
using Buf = vbuf::v_mbuf<vtt::f32x4>;

// BM_ConvPair gives two stereo convolvers the same impulse response, feeds them equal amounts of
// noise one after the other in each run, and keeps the cheapest run of each. Ours and Zita have
// the same shape: the constructor does all the setup, ok tells whether it succeeded, and block()
// processes the input already written to the adapter's buffers. Only our blocks are timed one by
// one, for the evenness counters. The latency is measured on a separate Zita once the timed runs
// are over.
constexpr int k_rate = 48000;

double cpu_seconds() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return t.tv_sec + t.tv_nsec * 1e-9;
}

// The fixed seed gives the same response on every run. One generator serves both channels, so they
// differ, and the envelope falls from 1 to about 0.018 (e to the -4) at the end.
std::vector<std::vector<float>> make_ir(int len) {
    std::mt19937 rng(3);
    std::uniform_real_distribution<float> u(-1.0f, 1.0f);
    std::vector<std::vector<float>> h(2, std::vector<float>(len));
    for (auto& ch : h)
        for (int i = 0; i < len; ++i) ch[i] = u(rng) * static_cast<float>(std::exp(-4.0 * i / len));
    return h;
}

struct Ours {
    Conv conv;
    Buf io{2, 2};
    std::vector<float> in[2], out[2];
    bool ok = false;

    Ours(const std::vector<std::vector<float>>& h, int B) {
        const int L = static_cast<int>(h[0].size());
        // Any failed step returns early and leaves ok false; block() must not be called then.
        if (conv.setup(vdsp::v_conv_mode::head_td, B, L, L, B) != Conv::k_ok) return;
        Buf ir(2);
        ir.resize_ne();
        ir.set_elem_len(L);
        ir.mb_sync();
        for (int c = 0; c < 2; ++c) std::copy(h[c].begin(), h[c].end(), ir.ptr_i(c));
        if (conv.set_ir(ir) != Conv::k_ok) return;
        conv.reset();
        io.resize_ne();
        for (int c = 0; c < 2; ++c) {
            in[c].assign(B, 0.0f);
            out[c].assign(B, 0.0f);
            // io refers to the memory of in and out, which is how block() sees what the caller
            // wrote to in. The vectors must therefore not be resized afterwards.
            io.elem_i(c, 0).borrow_values(in[c].data(), B);
            io.elem_i(c, 1).borrow_values(out[c].data(), B);
        }
        io.set_elem_len_value(B);
        ok = true;
    }
    void block() { conv.v_conv_zd(io, vdsp::v_conv_output::write); }
};

struct Zita {
    Convproc proc;
    int B;
    bool ok = false;

    Zita(const std::vector<std::vector<float>>& h, int block) : B(block) {
        const int L = static_cast<int>(h[0].size());
        // Calls in this constructor return nonzero on failure. The smallest partition is raised to
        // MINPART when the block is shorter than that.
        if (proc.configure(2, 2, L, B, std::max(B, static_cast<int>(Convproc::MINPART)), Convproc::MAXPART, 0.5f)) return;
        // Only the straight paths get a response, left to left and right to right, to match the
        // work ours does.
        for (int c = 0; c < 2; ++c)
            if (proc.impdata_create(c, c, 1, const_cast<float*>(h[c].data()), 0, L)) return;
        if (proc.start_process(0, SCHED_OTHER)) return;
        ok = true;
    }
    // stop_process only asks the worker threads to end, so check_stop is polled until they have,
    // before cleanup frees what they use.
    ~Zita() {
        proc.stop_process();
        while (!proc.check_stop()) {
        }
        proc.cleanup();
    }
    // True makes the call wait for the worker threads, so their CPU time falls inside the measured
    // interval.
    void block() { proc.process(true); }
};

// One second of noise, read in turn by both convolvers.
struct Noise {
    std::vector<float> data;
    size_t pos = 0;
    Noise() : data(k_rate) {
        std::mt19937 rng(5);
        std::uniform_real_distribution<float> u(-1.0f, 1.0f);
        for (auto& v : data) v = u(rng);
    }
    void fill(float* p, int n) {
        // Starts over when a whole block no longer fits: 48000 samples hold 93 blocks of 512, and
        // the last 384 are skipped. n must not exceed the buffer's length.
        if (pos + n > data.size()) pos = 0;
        std::copy(data.begin() + pos, data.begin() + pos + n, p);
        pos += n;
    }
};

int zita_latency(int B) {
    std::vector<std::vector<float>> h(2, std::vector<float>(4 * B, 0.0f));
    // A response of a single 1 at tap 0 returns the input unchanged, so any shift in the output is
    // latency.
    h[0][0] = h[1][0] = 1.0f;
    Zita z(h, B);
    if (!z.ok) return -1;
    for (int blk = 0; blk < 64; ++blk) {
        for (int c = 0; c < 2; ++c) {
            float* in = z.proc.inpdata(c);
            std::fill(in, in + B, 0.0f);
            if (blk == 0) in[0] = 1.0f;
        }
        z.block();
        const float* out = z.proc.outdata(0);
        // A peak at sample 0 of block 1 with B = 64 gives 64. The result is -1 if setup fails or
        // 64 blocks pass without a peak.
        for (int i = 0; i < B; ++i)
            if (std::fabs(out[i]) > 0.5f) return blk * B + i;
    }
    return -1;
}

void BM_ConvPair(benchmark::State& state) {
    const int L = static_cast<int>(state.range(0));
    const int B = static_cast<int>(state.range(1));
    const auto h = make_ir(L);
    Ours ours(h, B);
    Zita zita(h, B);
    if (!ours.ok || !zita.ok) {
        state.SkipWithError("setup failed");
        return;
    }
    const int blocks = 2 * k_rate / B; // two seconds of audio per run
    Noise noise;
    double best_ours = 1e300, best_zita = 1e300, worst_block = 0, mean_block = 0;
    std::vector<std::vector<double>> phase(16);
    for (auto _ : state) {
        double t0 = cpu_seconds(), block_sum = 0, block_max = 0;
        for (int b = 0; b < blocks; ++b) {
            for (int c = 0; c < 2; ++c) noise.fill(ours.in[c].data(), B);
            // The clock is read around block() alone, while the CPU totals also include filling
            // the input, for both convolvers alike.
            auto s = std::chrono::steady_clock::now();
            ours.block();
            const double dt = std::chrono::duration<double>(std::chrono::steady_clock::now() - s).count();
            block_sum += dt;
            block_max = std::max(block_max, dt);
            phase[b % 16].push_back(dt);
        }
        double t1 = cpu_seconds();
        for (int b = 0; b < blocks; ++b) {
            for (int c = 0; c < 2; ++c) noise.fill(zita.proc.inpdata(c), B);
            zita.block();
        }
        double t2 = cpu_seconds();
        // The worst and mean block come from the same run as the best time, so their ratio never
        // mixes two runs.
        if (t1 - t0 < best_ours) {
            best_ours = t1 - t0;
            worst_block = block_max;
            mean_block = block_sum / blocks;
        }
        best_zita = std::min(best_zita, t2 - t1);
    }
    // Uses the whole blocks really processed: B = 512 gives 187 blocks, or 1.995 seconds, not 2.
    const double audio_s = static_cast<double>(blocks) * B / k_rate;
    state.counters["ours_ms_per_s"] = 1e3 * best_ours / audio_s;
    state.counters["zita_ms_per_s"] = 1e3 * best_zita / audio_s;
    state.counters["ratio"] = best_ours / best_zita;
    state.counters["worst_over_mean"] = worst_block / mean_block;
    double phase_max = 0, phase_sum = 0;
    for (auto& p : phase) {
        // Finds the median without a full sort. No phase is empty, as even 512-sample blocks give
        // 187 per run.
        std::nth_element(p.begin(), p.begin() + p.size() / 2, p.end());
        phase_max = std::max(phase_max, p[p.size() / 2]);
        phase_sum += p[p.size() / 2];
    }
    state.counters["worst_phase_over_mean"] = phase_max / (phase_sum / phase.size());
    state.counters["zita_latency"] = zita_latency(B);
}

} // namespace

// Four cases: responses of 1 and 5 seconds, each with blocks of 64 and 512 samples, and the best
// taken over four runs.
BENCHMARK(BM_ConvPair)
    ->ArgsProduct({{48000, 240000}, {64, 512}})
    ->Iterations(4)
    ->Unit(benchmark::kMillisecond);
