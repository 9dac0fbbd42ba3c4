// The CLAP module's costs as a host sees them:
// - scan: dlopen, entry init, factory and descriptor, deinit, dlclose; and
//   the scan of hosts that also instantiate (create, init, destroy);
// - the work of one idle timer-0 tick (the update procedures with nothing
//   changed), run on the benchmark's thread with the timer stopped;
// - process: one block through the module's `process` against the same
//   block given straight to the plug-in layer's instance (the binding's
//   overhead is the difference), at 64, 256 and 1024 frames.

#include "bench/support/Bench_Clap_Host.h"
#include "bench/support/Bench_Env.h"
#include "core/Product_Info.h"
#include "clap/clap_abi.h"
#include "plugin/Plugin_Instance.h"
#include "product/ORVA.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdlib>
#include <dlfcn.h>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

// The five benchmarks reach the plug-in by two routes: the module loaded with dlopen and driven
// through its CLAP entry points, or a Plugin_Instance created and called directly. Each one calls
// env() before it touches either, and a set-up that fails is reported with SkipWithError rather
// than timed. Only BM_ScanDescriptors loads the module inside its timed loop; the others prepare
// everything first. BM_ClapProcess and BM_InstanceProcess share the Stereo signal, sample rate,
// block sizes and 120.0 tempo value, so a change to one must be made in the other or their
// difference loses its meaning.
struct Bench_Env : orva_bench::Bench_Env {
    Bench_Env() : orva_bench::Bench_Env("clap") {}
};

Bench_Env& env() {
    // Built on the first call and shared by all the benchmarks, then destroyed at process exit.
    static Bench_Env e;
    return e;
}

clap_host_t make_host() { return orva_bench::make_clap_host(); }

struct Loaded {
    Loaded() {
        // RTLD_NOW resolves the module's undefined functions here, so that cost counts as load
        // time and an unresolved one fails at once instead of in a later call.
        handle = dlopen(ORVA_CLAP_MODULE, RTLD_NOW | RTLD_LOCAL);
        entry = handle ? static_cast<const clap_plugin_entry_t*>(dlsym(handle, "clap_entry")) : nullptr;
        // A non-null factory therefore also means that the module loaded and init returned true,
        // which is the one check the benchmarks make.
        if (entry && entry->init(ORVA_CLAP_MODULE))
            factory = static_cast<const clap_plugin_factory_t*>(entry->get_factory(CLAP_PLUGIN_FACTORY_ID));
    }
    ~Loaded() {
        // deinit is code inside the module, so it has to run before dlclose may unmap it.
        if (factory) entry->deinit();
        if (handle) dlclose(handle);
    }
    void* handle = nullptr;
    const clap_plugin_entry_t* entry = nullptr;
    const clap_plugin_factory_t* factory = nullptr;
};

void BM_ScanDescriptors(benchmark::State& state) {
    env();
    for (auto _ : state) {
        // Constructed and destroyed in each pass, so the time covers everything from dlopen to
        // dlclose.
        Loaded m;
        if (!m.factory) {
            state.SkipWithError("module not loaded");
            return;
        }
        benchmark::DoNotOptimize(m.factory->get_plugin_descriptor(m.factory, 0));
    }
}
BENCHMARK(BM_ScanDescriptors)->Unit(benchmark::kMicrosecond);

void BM_ScanWithInstance(benchmark::State& state) {
    env();
    // Kept loaded across all passes, which leaves only create, init and destroy in the measured
    // time.
    Loaded m;
    if (!m.factory) {
        state.SkipWithError("module not loaded");
        return;
    }
    const clap_host_t host = make_host();
    for (auto _ : state) {
        const clap_plugin_t* p = m.factory->create_plugin(m.factory, &host, "com.vantrel.orva");
        if (!p || !p->init(p)) {
            state.SkipWithError("no instance");
            return;
        }
        p->destroy(p);
    }
}
BENCHMARK(BM_ScanWithInstance)->Unit(benchmark::kMillisecond);

struct Stereo {
    // The sine restarts at sample 0 and advances 0.01 rad per frame, about 76 Hz at 48 kHz: 64
    // frames cover a tenth of a cycle, 1024 about 1.6 cycles. The pointers are taken after the
    // resize, since resizing could move the samples; a copied Stereo would still point into the
    // original's buffers.
    explicit Stereo(int32_t n) {
        for (int c = 0; c < 2; ++c) {
            in[c].resize(static_cast<std::size_t>(n));
            out[c].resize(static_cast<std::size_t>(n));
            for (int32_t i = 0; i < n; ++i) in[c][static_cast<std::size_t>(i)] = 0.3f * std::sin(0.01f * float(i));
            ip[c] = in[c].data();
            op[c] = out[c].data();
        }
    }
    std::vector<float> in[2], out[2];
    float* ip[2];
    float* op[2];
};

void BM_ClapProcess(benchmark::State& state) {
    env();
    Loaded m;
    const clap_host_t host = make_host();
    const clap_plugin_t* p = m.factory ? m.factory->create_plugin(m.factory, &host, "com.vantrel.orva") : nullptr;
    const auto n = static_cast<uint32_t>(state.range(0));
    // The order follows the CLAP life cycle, and the short circuit stops at the first step that
    // fails. The block size n is also the maximum frame count given to activate.
    if (!p || !p->init(p) || !p->activate(p, 48000.0, 1, n) || !p->start_processing(p)) {
        state.SkipWithError("no instance");
        return;
    }
    Stereo s(static_cast<int32_t>(n));
    // The null second field is the 64-bit sample pointer, so both buffers carry 32-bit floats on
    // two channels.
    clap_audio_buffer_t in{s.ip, nullptr, 2, 0, 0}, out{s.op, nullptr, 2, 0, 0};
    // An always empty event list: the size is 0, so there is no valid index to ask for.
    clap_input_events_t events{nullptr, [](const clap_input_events_t*) { return 0u; },
                               [](const clap_input_events_t*, uint32_t) -> const clap_event_header_t* {
                                   return nullptr;
                               }};
    clap_event_transport_t transport{};
    transport.header = {sizeof transport, 0, CLAP_CORE_EVENT_SPACE_ID, CLAP_EVENT_TRANSPORT, 0};
    // Only the tempo is flagged as valid; the zeroed beat and time positions are not announced.
    transport.flags = CLAP_TRANSPORT_HAS_TEMPO;
    transport.tempo = 120.0;
    // A steady time of -1 tells the plug-in that no running sample clock is available.
    clap_process_t proc{-1, n, &transport, &in, &out, 1, 1, &events, nullptr};
    for (auto _ : state) {
        p->process(p, &proc);
        benchmark::DoNotOptimize(s.out[0].data());
    }
    // Items are frames, so the reported rate divided by 48000 gives the multiple of real time: 48
    // million items per second is 1000 times.
    state.SetItemsProcessed(state.iterations() * n);
    // Undoes the set-up in reverse order, while m still holds the module loaded.
    p->stop_processing(p);
    p->deactivate(p);
    p->destroy(p);
}
BENCHMARK(BM_ClapProcess)->Arg(64)->Arg(256)->Arg(1024)->Unit(benchmark::kMicrosecond);

void BM_InstanceProcess(benchmark::State& state) {
    env();
    auto inst = QEV::PLUG::Plugin_Instance::create(QEV::CORE::k_host_clap);
    const auto n = static_cast<int32_t>(state.range(0));
    if (!inst || !inst->setup_processing(48000.0, n)) {
        state.SkipWithError("no instance");
        return;
    }
    Stereo s(n);
    for (auto _ : state) {
        // Same buffers, channel counts and frame count as the CLAP call, without the module's
        // process function in between.
        inst->process(s.ip, 2, s.op, 2, n, 120.0);
        benchmark::DoNotOptimize(s.out[0].data());
    }
    state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_InstanceProcess)->Arg(64)->Arg(256)->Arg(1024)->Unit(benchmark::kMicrosecond);

void BM_IdleUpdateRun(benchmark::State& state) {
    env();
    auto inst = QEV::PLUG::Plugin_Instance::create(QEV::CORE::k_host_clap);
    if (!inst || !inst->setup_processing(48000.0, 1024)) {
        state.SkipWithError("no instance");
        return;
    }
    auto& core = inst->core();
    // Stopped first, so that the timer's own runs do not mix with the calls made and timed here.
    core.timers().stop_timer(QEV::CORE::Core::k_timer_update);
    for (int i = 0; i < 3; ++i) core.run_update_procs(); // the start-up's updates done
    for (auto _ : state) core.run_update_procs();
}
BENCHMARK(BM_IdleUpdateRun)->Unit(benchmark::kMicrosecond);

} // namespace
