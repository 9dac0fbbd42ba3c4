// The VST3 plug-in as a host meets it: the scan cost (factory, create,
// initialize, terminate, release), resident memory per instance, the cost of
// `process` over a direct `Core::audio_proc` of the same layer in process at
// 64 and 512 frames, and saving and loading the state (with its size).

#include "bench/support/Bench_Env.h"
#include "plugin/Plugin_Instance.h"
#include "plugin/VST3_Host.h"
#include "product/ORVA.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;
using namespace vst3host;

const std::string k_so = ORVA_VST3_BUNDLE "/Contents/x86_64-linux/QK_Orva.so";
// The high bytes are written as character literals because a TUID is an array of char, and a plain
// 0xE4 would not fit a signed char inside the braces.
constexpr Steinberg::TUID k_cid = {'\xE4', '\x91', '\x3C', '\x7A', '\x0B', '\x5D', '\xF8', '\x62',
                                   'V',    'n',    't',    'V',    'O',    'r',    'v',    'O'};

struct Bench_Env : orva_bench::Bench_Env {
    Bench_Env() : orva_bench::Bench_Env("plugin") {}
};

Bench_Env& env() {
    static Bench_Env e;
    return e;
}

// Calling env() first means the library is loaded with the XDG variables already pointing at the
// temporary folder. Statics are destroyed in reverse order, so the module also goes before that
// folder is removed.
Module& module() {
    env();
    static Module m(k_so);
    return m;
}

// Resident set in KiB: strtol starts after the six-character label, skips the padding and stops at
// the unit. The result is 0 if no such line is found.
long rss_kib() {
    std::ifstream f("/proc/self/status");
    std::string line;
    while (std::getline(f, line))
        if (line.rfind("VmRSS:", 0) == 0) return std::strtol(line.c_str() + 6, nullptr, 10);
    return 0;
}

struct Block {
    explicit Block(int32_t n) : l(static_cast<std::size_t>(n)), r(l.size()), ol(l.size()), orr(l.size()) {
        for (int32_t i = 0; i < n; ++i) l[static_cast<std::size_t>(i)] = r[static_cast<std::size_t>(i)] =
            0.2f * static_cast<float>(std::sin(0.01 * i));
    }
    // The vectors must stay declared before the pointer arrays, which take their data() addresses
    // at construction. Resizing a vector later would leave those pointers stale.
    std::vector<float> l, r, ol, orr;
    float* in[2] = {l.data(), r.data()};
    float* out[2] = {ol.data(), orr.data()};
};

// The module is fetched before the loop, so loading the library is not part of the figure.
void BM_HostScan(benchmark::State& state) {
    Module& m = module();
    for (auto _ : state) {
        IPluginFactory* f = reinterpret_cast<IPluginFactory* (*)()>(m.symbol("GetPluginFactory"))();
        {
            Instance inst(f, k_cid);
            benchmark::DoNotOptimize(inst.component);
        }
        // The inner block has already destroyed the instance, so the factory outlives what it
        // created.
        f->release();
    }
}
BENCHMARK(BM_HostScan)->Unit(benchmark::kMillisecond)->Iterations(20);

void BM_ResidentMemoryPerInstance(benchmark::State& state) {
    Module& m = module();
    constexpr int k_count = 8;
    for (auto _ : state) {
        { Instance warm(m.factory(), k_cid); }
        // The warm instance has come and gone by now, so what the first creation loads once for
        // the process is not charged to the eight below.
        const long before = rss_kib();
        std::vector<std::unique_ptr<Instance>> made;
        for (int k = 0; k < k_count; ++k) {
            made.push_back(std::make_unique<Instance>(m.factory(), k_cid));
            made.back()->start(48000.0, 512);
            Block b(512);
            made.back()->process(b.in, b.out, 512);
        }
        const long after = rss_kib();
        // A growth of 81920 KiB, for example, is 80 MiB, or 10 MiB for each of the eight instances
        // still held in made.
        state.counters["MiB_per_instance"] = static_cast<double>(after - before) / 1024.0 / k_count;
    }
}
BENCHMARK(BM_ResidentMemoryPerInstance)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_VST3_Process(benchmark::State& state) {
    const auto n = static_cast<int32_t>(state.range(0));
    Instance inst(module().factory(), k_cid);
    inst.start(48000.0, n);
    Block b(n);
    for (int k = 0; k < 200; ++k) inst.process(b.in, b.out, n); // settle the hand-overs
    for (auto _ : state) inst.process(b.in, b.out, n);
    state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_VST3_Process)->Arg(64)->Arg(512);

// The warm-up goes through the wrapper as in BM_VST3_Process, but the timed loop calls the core
// itself, so the difference between the two figures is the plug-in layer.
void BM_Direct_AudioProc(benchmark::State& state) {
    env();
    const auto n = static_cast<int32_t>(state.range(0));
    auto p = QEV::PLUG::Plugin_Instance::create(QEV::CORE::k_host_vst3);
    p->setup_processing(48000.0, n);
    Block b(n);
    for (int k = 0; k < 200; ++k) p->process(b.in, 2, b.out, 2, n, 120.0);
    const float* const* in = b.in;
    for (auto _ : state) p->core().audio_proc(in, b.out, n);
    state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_Direct_AudioProc)->Arg(64)->Arg(512);

void BM_GetState(benchmark::State& state) {
    Instance inst(module().factory(), k_cid);
    std::size_t size = 0;
    for (auto _ : state) size = inst.state().size();
    state.counters["chunk_bytes"] = static_cast<double>(size);
}
BENCHMARK(BM_GetState)->Unit(benchmark::kMillisecond);

void BM_SetState(benchmark::State& state) {
    Instance inst(module().factory(), k_cid);
    const std::vector<uint8_t> saved = inst.state();
    // The chunk was saved once before the loop, so the time covers loading alone.
    for (auto _ : state) benchmark::DoNotOptimize(inst.set_state(saved));
    state.counters["chunk_bytes"] = static_cast<double>(saved.size());
}
BENCHMARK(BM_SetState)->Unit(benchmark::kMillisecond);

} // namespace
