// The hearing-correction path: the update side's time from a change to the
// published filter pair (handed over to the spare convolution context), and
// the audio side's cost of the correction per block.

#include "bench/support/Bench_Core.h"
#include "bench/support/Bench_Env.h"
#include "engine/ORVA_DSP.h"
#include "engine/ORVA_DSP_CTX_HC_PLG.h"
#include "engine/ORVA_DSP_CTX_HC_PROC.h"
#include "product/ORVA.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;
using namespace QEV::CORE;
using namespace QEV::CORE::IMPL;
using namespace QEV::DSP;
using namespace QEV::DSP::IMPL;

/// The product bench adds two hearing-test profiles to the common environment.
struct Bench_Env : orva_bench::Bench_Env {
    Bench_Env() : orva_bench::Bench_Env("product") {
        const fs::path profile = root / "data/Vantrel/shared/lib/profile/User/Bench";
        fs::create_directories(profile);
        for (int k = 0; k < 2; ++k) {
            std::ofstream f(profile / ("p" + std::to_string(k) + ".csv"));
            f << "f,l,r\n";
            const int fq[] = {125, 250, 500, 750, 1000, 1500, 2000, 3000, 4000, 6000, 8000, 10000, 12500, 16000};
            for (int i = 0; i < 14; ++i) f << fq[i] << "," << (k + 1) * i * 3 << "," << (k + 2) * i * 2 << "\n";
        }
    }
};

std::unique_ptr<ORVA> start_core() { return orva_bench::start_stopped_core<ORVA>(1); }

void select(ORVA& c, int32_t group, int32_t i, int32_t index, int32_t j = -1) {
    QEV::PRM::Param& p = c.param(group, i, j);
    p.set_index(index);
    c.flush_param_changes(p.flat_index, k_src_ui);
}

/// From a change to the published pair and the prepared hand-over, N =
/// 16384. Arguments: filter mode (0 linear, 1 minimum phase); what changed
/// (0 a filter parameter: target, design, hand-over; 1 the profile file:
/// load, outliers, sub-profile, grid curve, then the same).
void BM_ChangeToPublishedFilter(benchmark::State& state) {
    Bench_Env env;
    auto core = start_core();
    select(*core, grp_hc, fir_size, 2);
    select(*core, grp_hc, filter_mode, static_cast<int32_t>(state.range(0)));
    core->run_update_procs();
    const bool profile = state.range(1) != 0;
    int k = 0;
    for (auto _ : state) {
        ++k;
        if (profile) {
            QEV::PRM::Param& loc = core->param(grp_user_ht, 0, ht_profile_loc);
            loc.set_str_val(k % 2 ? "User/Bench/p1" : "User/Bench/p0");
            core->flush_param_changes(loc.flat_index, k_src_ui);
        } else {
            QEV::PRM::Param& s = core->param(grp_hc, smooth);
            s.set_value(k % 2 ? 0.5f : 0.25f);
            core->flush_param_changes(s.flat_index, k_src_ui);
        }
        core->run_update_procs();
    }
    core->run_update_procs();
    state.counters["N"] = core->fir_len();
}
BENCHMARK(BM_ChangeToPublishedFilter)
    ->Args({0, 0})
    ->Args({1, 0})
    ->Args({0, 1})
    ->Args({1, 1})
    ->Unit(benchmark::kMillisecond);

/// An engine whose correction stage holds a designed 16384-tap pair.
struct HC_Engine {
    HC_Engine(int32_t block, int32_t sp_mode) {
        dsp.init();
        auto& d = *static_cast<ORVA_DSP_CTX_HC_PLG*>(dsp.group(k_grp_hc_plg)->ctx[0].get());
        d.param.sample_rate = 48000.0;
        d.param.xs_len_td = 16384;
        d.param.xs_len_fd = 8193;
        d.param.xs_max_fq = 20000.0f;
        d.param.xs_fq_step = 20000.0f / 8192.0f;
        d.setup_xs();
        d.param.fir_len = 16384;
        d.update_fir_len();
        for (int c = 0; c < 2; ++c)
            for (int32_t i = 0; i < 8193; ++i) d.param.target[c][i] = 10.0f * std::sin(0.002f * static_cast<float>(i + c));
        d.update_fir_data();
        {
            Spare_Write w(dsp, k_grp_hc_proc);
            auto* b = w.block<HC_PROC_PARAM>();
            b->block_size = block;
            b->fir_len = 16384;
            b->sp_mode = sp_mode;
            b->rotation = 0.5f;
            b->on = true;
            w.raise(ORVA_DSP_CTX_HC_PROC::k_fn_sync);
        }
        dsp.take_over(k_grp_hc_proc);
    }
    ORVA_DSP dsp;
};

/// The correction stage alone per block, N = 16384. Arguments: frames per
/// block (= the convolver's block, as the base block size gives it), stereo
/// processing (0 mid/side, 1 left/right).
void BM_HCConvolutionBlock(benchmark::State& state) {
    const int32_t n = static_cast<int32_t>(state.range(0));
    HC_Engine e(n, static_cast<int32_t>(state.range(1)));
    I_DSP_CTX_BASE* hc = e.dsp.running_ctx(k_grp_hc_proc);
    std::vector<float> l(static_cast<std::size_t>(n)), r(l.size()), ol(l.size()), orr(l.size());
    for (std::size_t i = 0; i < l.size(); ++i) {
        l[i] = std::sin(0.01f * static_cast<float>(i));
        r[i] = std::cos(0.013f * static_cast<float>(i));
    }
    DSP_IO in{{l.data(), r.data()}}, out{{ol.data(), orr.data()}};
    DSP_TAPS taps;
    for (auto _ : state) {
        hc->process(in, out, taps, n);
        benchmark::DoNotOptimize(ol.data());
    }
    state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_HCConvolutionBlock)->Args({64, 0})->Args({64, 1})->Args({512, 0})->Args({512, 1});

} // namespace
