// The audio entry's cost per block with the engine chain, the audio side's
// cost of taking a parameter change over, and the limiter's cost per stereo
// sample.

#include "bench/support/Bench_Env.h"
#include "core/Core.h"
#include "engine/ORVA_DSP.h"
#include "engine/ORVA_DSP_CTX_LIM.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <vector>

namespace {

namespace fs = std::filesystem;
using namespace QEV::DSP;
using namespace QEV::DSP::IMPL;

/// A product core with the engine and nothing else, on temporary folders.
class Bench_Core : public QEV::CORE::Core {
public:
    Bench_Core() : Core(1) {}
    ~Bench_Core() override { close(); }
    void impl_init_info() override {
        info.company_folder = "BenchCo";
        info.product_folder = "BENCH";
        info.product_code = "BENCH";
    }
    I_DSP* create_dsp() override { return new ORVA_DSP; }
    ORVA_DSP& engine() { return *static_cast<ORVA_DSP*>(dsp()); }
};

struct Bench_Env : orva_bench::Bench_Env {
    Bench_Env() : orva_bench::Bench_Env("engine", "BenchCo/product/BENCH/skin/default") {}
};

std::unique_ptr<Bench_Core> start_core() {
    auto c = std::make_unique<Bench_Core>();
    c->init_path();
    c->init();
    c->post_init();
    c->timers().stop_timer(QEV::CORE::Core::k_timer_update);
    c->set_audio_sample_rate(48000.0);
    auto* mix = static_cast<MIX_PARAM*>(c->engine().next_param(k_grp_mix));
    store_shared(mix->in_gain, 1.0f);
    store_shared(mix->out_gain, 1.0f);
    return c;
}

/// The limiter's settings: 0 the parameters' defaults (character and
/// transient 50 %, no link, no automatic envelope, drive 0 dB); 1 the
/// heaviest (two stages with the longest windows, automatic envelope, full
/// link, drive 60 dB, so the gain is reduced all the time).
LIM_PARAM limiter_settings(int heaviest) {
    LIM_PARAM p{};
    p.sample_rate = 48000.0;
    p.on = 1;
    p.drive = heaviest ? 1000.0 : 1.0;
    p.character = heaviest ? 1.0 : 0.5;
    p.transient = 0.5;
    p.link = heaviest ? 1.0 : 0.0;
    p.auto_env = heaviest ? 1 : 0;
    return p;
}

void configure_limiter(ORVA_DSP& dsp, int heaviest) {
    Spare_Write w(dsp, k_grp_lim);
    *w.block<LIM_PARAM>() = limiter_settings(heaviest);
    w.raise(ORVA_DSP_CTX_LIM::k_fn_conf);
}

/// Arguments: frames per block; 0 every stage off, 1 every stage on (the
/// filters passing the signal through, the limiter at its default settings).
void BM_AudioProc(benchmark::State& state) {
    Bench_Env env;
    auto core = start_core();
    const int32_t n = static_cast<int32_t>(state.range(0));
    if (state.range(1) != 0) {
        ORVA_DSP& dsp = core->engine();
        static_cast<HC_PROC_PARAM*>(dsp.cur_param(k_grp_hc_proc))->on = true;
        static_cast<CNV_PROC_PARAM*>(dsp.cur_param(k_grp_cnv_proc))->glob_on = 1;
        configure_limiter(dsp, 0);
    }
    std::vector<float> l(static_cast<std::size_t>(n), 0.25f), r(static_cast<std::size_t>(n), -0.25f);
    std::vector<float> ol(l.size()), orr(l.size());
    const float* in[2] = {l.data(), r.data()};
    float* out[2] = {ol.data(), orr.data()};
    for (auto _ : state) {
        core->audio_proc(in, out, n);
        benchmark::DoNotOptimize(ol.data());
    }
    state.SetItemsProcessed(state.iterations() * n);
    state.counters["dsp_load_%"] = 100.0 * core->dsp_load;
}
BENCHMARK(BM_AudioProc)->Args({64, 0})->Args({512, 0})->Args({64, 1})->Args({512, 1});

/// The audio side of one take-over of the limiter group: 0 nothing pending
/// (all six groups scanned), 1 "PROP", 2 "CONF". The update side's writes
/// are not timed; the take-overs of a batch of engines are timed together,
/// so the reported time is per take-over without the clock's own cost.
void BM_TakeOver(benchmark::State& state) {
    constexpr int k_batch = 32;
    std::vector<std::unique_ptr<ORVA_DSP>> engines;
    for (int i = 0; i < k_batch; ++i) {
        engines.push_back(std::make_unique<ORVA_DSP>());
        engines.back()->init();
    }
    const int kind = static_cast<int>(state.range(0));
    double drive = 1.0;
    for (auto _ : state) {
        if (kind != 0) {
            for (auto& dsp : engines) {
                Spare_Write w(*dsp, k_grp_lim);
                w.block<LIM_PARAM>()->drive = (drive += 1.0);
                w.raise(kind == 2 ? 0 : 1);
            }
        }
        const auto t0 = std::chrono::steady_clock::now();
        for (auto& dsp : engines) {
            if (kind == 0) {
                for (int32_t g = 0; g < dsp->group_count(); ++g) benchmark::DoNotOptimize(dsp->take_over(g));
            } else {
                benchmark::DoNotOptimize(dsp->take_over(k_grp_lim));
            }
        }
        const auto t1 = std::chrono::steady_clock::now();
        state.SetIterationTime(std::chrono::duration<double>(t1 - t0).count() / k_batch);
    }
}
BENCHMARK(BM_TakeOver)->Arg(0)->Arg(1)->Arg(2)->UseManualTime();

/// The limiter context alone on blocks of 512 stereo samples of full-scale
/// noise at 48 kHz; argument: 0 default, 1 heaviest settings. The counter
/// "per_sample" is the time per stereo sample.
void BM_Limiter(benchmark::State& state) {
    constexpr int32_t k_block = 512;
    ORVA_DSP dsp;
    dsp.init();
    configure_limiter(dsp, static_cast<int>(state.range(0)));
    dsp.take_over(k_grp_lim);
    auto& lim = static_cast<ORVA_DSP_CTX_LIM&>(*dsp.running_ctx(k_grp_lim));
    std::mt19937 rng(1);
    std::uniform_real_distribution<float> u(-1.0f, 1.0f);
    std::vector<float> l(k_block), r(k_block), ol(k_block), orr(k_block), g0(k_block), g1(k_block);
    for (std::size_t i = 0; i < l.size(); ++i) {
        l[i] = u(rng);
        r[i] = 0.5f * u(rng);
    }
    const DSP_IO in{{l.data(), r.data()}};
    DSP_IO out{{ol.data(), orr.data()}};
    DSP_TAPS taps;
    taps.tap[DSP_TAPS::k_lim_gr0] = g0.data();
    taps.tap[DSP_TAPS::k_lim_gr1] = g1.data();
    for (auto _ : state) {
        lim.process(in, out, taps, k_block);
        benchmark::DoNotOptimize(ol.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * k_block);
    state.counters["per_sample"] = benchmark::Counter(static_cast<double>(k_block),
                                                      benchmark::Counter::kIsIterationInvariantRate |
                                                          benchmark::Counter::kInvert);
}
// The fastest repetition is the one least disturbed by other work on a
// shared machine: run with --benchmark_repetitions=N.
BENCHMARK(BM_Limiter)->Arg(0)->Arg(1)->ComputeStatistics("min", [](const std::vector<double>& v) {
    return *std::min_element(v.begin(), v.end());
});

} // namespace
