// What one instance of the CLAP module costs a host, measured as a host
// meets it (the module loaded with dlopen, driven through its entry):
// - create + init + activate (one more instance beside a first one, so the
//   product data is already installed, as in any session after the first);
// - the idle cost of the core's update timer (timer 0, every 10 ms): process
//   CPU time while instances only exist, per instance and per tick;
// - the resident memory each further activated instance adds;
// - a state save and a state load of a default instance's chunk;
// - a scan (dlopen, entry init, factory, descriptor, deinit, dlclose) in a
//   fresh process each time, against the same scan of a minimal CLAP module
//   built beside this benchmark (the peer: what loading any module costs),
//   alone and made to load the shared libraries our module needs.
//
// ORVA_BENCH_CLAP_MODULE names another build of the module to measure (run
// a copy of this benchmark and its probe from inside that build's tree, so the
// module finds that build's product data).
//
// The scans and the memory count run in `bench_clap_probe` (a fresh process
// each time): a module's libraries stay loaded in a process that scanned it
// once, and a heap that held instances before hides what new ones take.

#include "bench/support/Bench_Clap_Host.h"
#include "bench/support/Bench_Env.h"
#include "bench/support/Clap_Probe.h"
#include "clap/clap_abi.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <fcntl.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <time.h>
#include <mutex>
#include <unistd.h>
#include <vector>

namespace {

struct Bench_Env : orva_bench::Bench_Env {
    Bench_Env() : orva_bench::Bench_Env("clap_instance") {
        // The module's product data (the build tree's) is installed into this
        // folder by the first core; the stub skin files would mask it.
        std::filesystem::remove_all(root / "data");
    }
};

Bench_Env& env() {
    static Bench_Env e;
    return e;
}

clap_host_t make_host() { return orva_bench::make_clap_host(); }

const clap_host_t g_host = make_host();

const char* module_path() {
    const char* other = std::getenv("ORVA_BENCH_CLAP_MODULE");
    return other && *other ? other : ORVA_CLAP_MODULE;
}

/// The module, loaded once for the process, with one instance made at load
/// (it installs the product data and warms the process's caches).
struct Module {
    Module() {
        env();
        handle = dlopen(module_path(), RTLD_NOW | RTLD_LOCAL);
        entry = handle ? static_cast<const clap_plugin_entry_t*>(dlsym(handle, "clap_entry")) : nullptr;
        if (entry && entry->init(module_path()))
            factory = static_cast<const clap_plugin_factory_t*>(entry->get_factory(CLAP_PLUGIN_FACTORY_ID));
        first = make(true);
    }
    ~Module() {
        if (first) first->destroy(first);
        if (factory) entry->deinit();
        if (handle) dlclose(handle);
    }
    /// A new instance, initialised and (when asked) activated; null on failure.
    const clap_plugin_t* make(bool activate) const {
        if (!factory) return nullptr;
        const clap_plugin_t* p = factory->create_plugin(factory, &g_host, "com.vantrel.orva");
        if (!p) return nullptr;
        if (!p->init(p) || (activate && !p->activate(p, 48000.0, 32, 1024))) {
            p->destroy(p);
            return nullptr;
        }
        return p;
    }
    void* handle = nullptr;
    const clap_plugin_entry_t* entry = nullptr;
    const clap_plugin_factory_t* factory = nullptr;
    const clap_plugin_t* first = nullptr;
};

Module& module() {
    static Module m;
    return m;
}

void destroy(const clap_plugin_t* p) {
    if (!p) return;
    p->deactivate(p);
    p->destroy(p);
}

void BM_CreateInitActivate(benchmark::State& state) {
    Module& m = module();
    if (!m.first) {
        state.SkipWithError("module not loaded");
        return;
    }
    for (auto _ : state) {
        const clap_plugin_t* p = m.make(true);
        state.PauseTiming();
        if (!p) {
            state.SkipWithError("no instance");
            return;
        }
        destroy(p);
        state.ResumeTiming();
    }
}
BENCHMARK(BM_CreateInitActivate)->Unit(benchmark::kMillisecond)->UseRealTime();

double process_cpu_seconds() {
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) + 1e-9 * static_cast<double>(ts.tv_nsec);
}

// Idle instances (activated, nothing processed, no editor): the process's CPU
// time while the benchmark thread sleeps is the instances' timers' cost.
// Reported per instance as µs per 10 ms tick and as a share of one core.
void BM_IdleTimerTick(benchmark::State& state) {
    Module& m = module();
    const auto n = static_cast<int>(state.range(0));
    std::vector<const clap_plugin_t*> idle;
    for (int i = 0; i < n; ++i)
        if (const clap_plugin_t* p = m.make(true)) idle.push_back(p);
    if (static_cast<int>(idle.size()) != n) {
        for (auto* p : idle) destroy(p);
        state.SkipWithError("no instance");
        return;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(300)); // start-up updates settle
    double cpu = 0.0, wall = 0.0;
    for (auto _ : state) {
        const double c0 = process_cpu_seconds();
        const auto w0 = std::chrono::steady_clock::now();
        std::this_thread::sleep_for(std::chrono::seconds(1));
        cpu += process_cpu_seconds() - c0;
        wall += std::chrono::duration<double>(std::chrono::steady_clock::now() - w0).count();
    }
    // The first instance idles too.
    const double instances = n + 1.0;
    state.counters["core_pct_per_instance"] = 100.0 * cpu / wall / instances;
    state.counters["us_per_tick"] = 1e6 * cpu / instances / (wall / 0.010);
    for (auto* p : idle) destroy(p);
}
BENCHMARK(BM_IdleTimerTick)->Arg(10)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();

// The floor of the figure above: as many threads that each only wake every
// 10 ms (a condition-variable wait with a deadline, as the core's timer
// does) and do nothing. What the system charges for the wake-ups alone.
void BM_IdleWakeFloor(benchmark::State& state) {
    const auto n = static_cast<int>(state.range(0)) + 1;
    std::atomic<bool> stop{false};
    std::mutex m;
    std::condition_variable cv;
    std::vector<std::thread> threads;
    for (int i = 0; i < n; ++i)
        threads.emplace_back([&] {
            while (!stop.load()) {
                const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(10);
                std::unique_lock lock(m);
                cv.wait_until(lock, deadline, [&] { return stop.load(); });
            }
        });
    double cpu = 0.0, wall = 0.0;
    for (auto _ : state) {
        const double c0 = process_cpu_seconds();
        const auto w0 = std::chrono::steady_clock::now();
        std::this_thread::sleep_for(std::chrono::seconds(1));
        cpu += process_cpu_seconds() - c0;
        wall += std::chrono::duration<double>(std::chrono::steady_clock::now() - w0).count();
    }
    {
        std::lock_guard lock(m);
        stop.store(true);
    }
    cv.notify_all();
    for (auto& t : threads) t.join();
    state.counters["core_pct_per_thread"] = 100.0 * cpu / wall / n;
    state.counters["us_per_tick"] = 1e6 * cpu / n / (wall / 0.010);
}
BENCHMARK(BM_IdleWakeFloor)->Arg(10)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();

/// Runs `bench_clap_probe` with `args` in a fresh process; the number it
/// prints, or < 0 when it failed.
double run_probe(std::vector<std::string> args) {
    const std::vector<double> values = orva_bench::run_probe(orva_bench::probe_path(ORVA_CLAP_PROBE), std::move(args));
    return values.empty() ? -1.0 : values.front();
}

// The resident memory each further activated instance adds (default
// settings), in a fresh process.
void BM_RssPerInstance(benchmark::State& state) {
    module(); // the product data installed
    double mib = 0.0;
    for (auto _ : state) {
        mib = run_probe({"rss", module_path(), std::to_string(state.range(0))});
        if (mib < 0.0) {
            state.SkipWithError("probe failed");
            return;
        }
    }
    state.counters["MiB_per_instance"] = mib;
}
BENCHMARK(BM_RssPerInstance)->Arg(8)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();

struct Out_Buffer {
    std::vector<uint8_t> bytes;
    clap_ostream_t stream{this, [](const clap_ostream_t* s, const void* buf, uint64_t size) -> int64_t {
                              auto* me = static_cast<Out_Buffer*>(s->ctx);
                              const auto* b = static_cast<const uint8_t*>(buf);
                              me->bytes.insert(me->bytes.end(), b, b + size);
                              return static_cast<int64_t>(size);
                          }};
};

struct In_Buffer {
    explicit In_Buffer(const std::vector<uint8_t>& b) : bytes(b) {}
    const std::vector<uint8_t>& bytes;
    std::size_t pos = 0;
    clap_istream_t stream{this, [](const clap_istream_t* s, void* buf, uint64_t size) -> int64_t {
                              auto* me = static_cast<In_Buffer*>(s->ctx);
                              const std::size_t n =
                                  std::min<std::size_t>(static_cast<std::size_t>(size), me->bytes.size() - me->pos);
                              std::memcpy(buf, me->bytes.data() + me->pos, n);
                              me->pos += n;
                              return static_cast<int64_t>(n);
                          }};
};

const clap_plugin_state_t* state_ext(const clap_plugin_t* p) {
    return static_cast<const clap_plugin_state_t*>(p->get_extension(p, CLAP_EXT_STATE));
}

void BM_StateSave(benchmark::State& state) {
    Module& m = module();
    const clap_plugin_state_t* ext = m.first ? state_ext(m.first) : nullptr;
    if (!ext) {
        state.SkipWithError("no state extension");
        return;
    }
    std::size_t size = 0;
    for (auto _ : state) {
        Out_Buffer out;
        if (!ext->save(m.first, &out.stream)) {
            state.SkipWithError("save failed");
            return;
        }
        size = out.bytes.size();
    }
    state.counters["chunk_KB"] = static_cast<double>(size) / 1000.0;
}
BENCHMARK(BM_StateSave)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_StateLoad(benchmark::State& state) {
    Module& m = module();
    const clap_plugin_state_t* ext = m.first ? state_ext(m.first) : nullptr;
    Out_Buffer saved;
    if (!ext || !ext->save(m.first, &saved.stream)) {
        state.SkipWithError("no state");
        return;
    }
    for (auto _ : state) {
        In_Buffer in(saved.bytes);
        if (!ext->load(m.first, &in.stream)) {
            state.SkipWithError("load failed");
            return;
        }
    }
    state.counters["chunk_KB"] = static_cast<double>(saved.bytes.size()) / 1000.0;
}
BENCHMARK(BM_StateLoad)->Unit(benchmark::kMillisecond)->UseRealTime();

void scan_bench(benchmark::State& state, const char* module_path) {
    for (auto _ : state) {
        const double ms = run_probe({"scan", module_path});
        if (ms < 0.0) {
            state.SkipWithError("scan failed");
            return;
        }
        state.SetIterationTime(ms / 1000.0);
    }
}

void BM_ScanModule(benchmark::State& state) { scan_bench(state, module_path()); }
void BM_ScanPeer(benchmark::State& state) { scan_bench(state, ORVA_PEER_MODULE); }
void BM_ScanPeerWithLibraries(benchmark::State& state) { scan_bench(state, ORVA_PEER_LIBS_MODULE); }
BENCHMARK(BM_ScanModule)->UseManualTime()->Iterations(20)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ScanPeer)->UseManualTime()->Iterations(20)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ScanPeerWithLibraries)->UseManualTime()->Iterations(20)->Unit(benchmark::kMillisecond);

} // namespace
