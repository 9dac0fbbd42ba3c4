// What one more instance of our CLAP module costs a host, measured beside a
// lean peer plug-in (bench_clap_peer_limiter.clap: a gain and a look-ahead
// limiter, built here) loaded into the same host process, each benchmark
// once per module ("/orva" and "/peer"):
// - CreateInitActivate: create + init + activate of one more instance while
//   a first one is open (the product data already installed);
// - Destroy: deactivate + destroy of an instance that changed nothing;
// - RssPerInstance: the resident memory each further activated instance
//   adds (a fresh process with the other module's instance open beside);
// - FiftyInstances: opening 50 instances one after the other in a fresh
//   process: the time it takes and the memory they add;
// - ScanWritesNothing: a host's scan of one instance (create, init, read
//   every parameter's info and value, destroy) with the XDG folders in a
//   fresh temporary folder; `entries_written` counts the files and folders
//   it left there (the goal is none).
//
// ORVA_BENCH_CLAP_MODULE names another build of our module (an earlier
// commit's build tree, which finds its own product data) to compare with.

#include "bench/support/Bench_Clap_Host.h"
#include "bench/support/Bench_Env.h"
#include "bench/support/Clap_Probe.h"
#include "clap/clap_abi.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <fcntl.h>
#include <filesystem>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;

struct Bench_Env : orva_bench::Bench_Env {
    Bench_Env() : orva_bench::Bench_Env("clap_side") {
        // The module's product data (its build tree's) is installed into this
        // folder by the first instance; the stub skin files would mask it.
        fs::remove_all(root / "data");
    }
};

Bench_Env& env() {
    static Bench_Env e;
    return e;
}

const clap_host_t g_host = orva_bench::make_clap_host();

const char* our_path() {
    const char* other = std::getenv("ORVA_BENCH_CLAP_MODULE");
    return other && *other ? other : ORVA_CLAP_MODULE;
}

const char* module_path(int which) { return which == 0 ? our_path() : ORVA_PEER_MODULE; }

/// A module loaded for the whole process, with one instance opened at load
/// (for ours: it installs the product data and warms the process's caches).
struct Module {
    explicit Module(const char* path) : path_(path) {
        env();
        handle = dlopen(path, RTLD_NOW | RTLD_LOCAL);
        entry = handle ? static_cast<const clap_plugin_entry_t*>(dlsym(handle, "clap_entry")) : nullptr;
        if (entry && entry->init(path))
            factory = static_cast<const clap_plugin_factory_t*>(entry->get_factory(CLAP_PLUGIN_FACTORY_ID));
        if (factory) id = factory->get_plugin_descriptor(factory, 0)->id;
        first = make(true);
    }
    ~Module() {
        close(first);
        if (factory) entry->deinit();
        if (handle) dlclose(handle);
    }
    const clap_plugin_t* create() const { return factory ? factory->create_plugin(factory, &g_host, id) : nullptr; }
    /// A new instance, initialised and (when asked) activated; null on failure.
    const clap_plugin_t* make(bool activate) const {
        const clap_plugin_t* p = create();
        if (!p) return nullptr;
        if (!p->init(p) || (activate && !p->activate(p, 48000.0, 32, 1024))) {
            p->destroy(p);
            return nullptr;
        }
        return p;
    }
    static void close(const clap_plugin_t* p) {
        if (!p) return;
        p->deactivate(p);
        p->destroy(p);
    }
    const char* path_;
    void* handle = nullptr;
    const clap_plugin_entry_t* entry = nullptr;
    const clap_plugin_factory_t* factory = nullptr;
    const char* id = nullptr;
    const clap_plugin_t* first = nullptr;
};

/// Both modules, loaded side by side into this process.
Module& module(int which) {
    static Module ours(module_path(0));
    static Module peer(module_path(1));
    return which == 0 ? ours : peer;
}

void name_run(benchmark::State& state) { state.SetLabel(state.range(0) == 0 ? "orva" : "peer"); }

void BM_CreateInitActivate(benchmark::State& state) {
    name_run(state);
    Module& m = module(static_cast<int>(state.range(0)));
    module(1 - static_cast<int>(state.range(0)));
    if (!m.first) {
        state.SkipWithError("module not loaded");
        return;
    }
    for (auto _ : state) {
        const clap_plugin_t* p = m.make(true);
        state.PauseTiming();
        if (!p) {
            state.SkipWithError("no instance");
            state.ResumeTiming();
            break;
        }
        Module::close(p);
        state.ResumeTiming();
    }
}
BENCHMARK(BM_CreateInitActivate)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_Destroy(benchmark::State& state) {
    name_run(state);
    Module& m = module(static_cast<int>(state.range(0)));
    module(1 - static_cast<int>(state.range(0)));
    for (auto _ : state) {
        state.PauseTiming();
        const clap_plugin_t* p = m.make(true);
        state.ResumeTiming();
        if (!p) {
            state.SkipWithError("no instance");
            break;
        }
        Module::close(p);
    }
}
BENCHMARK(BM_Destroy)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

std::vector<double> run_probe(std::vector<std::string> args) {
    return orva_bench::run_probe(orva_bench::probe_path(ORVA_CLAP_PROBE), std::move(args));
}

void BM_RssPerInstance(benchmark::State& state) {
    name_run(state);
    const int which = static_cast<int>(state.range(0));
    module(0); // the product data installed
    std::vector<double> r;
    for (auto _ : state) {
        r = run_probe({"rss", module_path(which), "8", module_path(1 - which)});
        if (r.size() != 1) {
            state.SkipWithError("probe failed");
            return;
        }
    }
    state.counters["MiB_per_instance"] = r[0];
}
BENCHMARK(BM_RssPerInstance)->Arg(0)->Arg(1)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_FiftyInstances(benchmark::State& state) {
    name_run(state);
    const int which = static_cast<int>(state.range(0));
    module(0);
    std::vector<double> r;
    for (auto _ : state) {
        r = run_probe({"open", module_path(which), "50", module_path(1 - which)});
        if (r.size() != 2) {
            state.SkipWithError("probe failed");
            return;
        }
        state.SetIterationTime(r[0] / 1000.0);
    }
    state.counters["open_ms"] = r[0];
    state.counters["MiB"] = r[1];
}
BENCHMARK(BM_FiftyInstances)->Arg(0)->Arg(1)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);

/// Points the XDG folders at a fresh folder while it lives.
struct Scan_Home {
    Scan_Home() {
        root = fs::temp_directory_path() / ("orva_scan_home_" + std::to_string(::getpid()));
        fs::remove_all(root);
        fs::create_directories(root);
        for (const char* v : {"XDG_DATA_HOME", "XDG_STATE_HOME", "XDG_CACHE_HOME", "XDG_CONFIG_HOME"}) {
            const char* old = std::getenv(v);
            saved.push_back({v, old ? old : "", old != nullptr});
        }
        ::setenv("XDG_DATA_HOME", (root / "data").c_str(), 1);
        ::setenv("XDG_STATE_HOME", (root / "state").c_str(), 1);
        ::setenv("XDG_CACHE_HOME", (root / "cache").c_str(), 1);
        ::setenv("XDG_CONFIG_HOME", (root / "config").c_str(), 1);
    }
    ~Scan_Home() {
        for (const auto& s : saved) {
            if (s.had) ::setenv(s.name.c_str(), s.value.c_str(), 1);
            else ::unsetenv(s.name.c_str());
        }
        std::error_code ec;
        fs::remove_all(root, ec);
    }
    /// Files and folders below the home.
    int entries() const {
        int n = 0;
        std::error_code ec;
        for (fs::recursive_directory_iterator it(root, ec), end; !ec && it != end; it.increment(ec)) ++n;
        return n;
    }
    struct Saved {
        std::string name, value;
        bool had;
    };
    fs::path root;
    std::vector<Saved> saved;
};

void BM_ScanWritesNothing(benchmark::State& state) {
    name_run(state);
    Module& m = module(static_cast<int>(state.range(0)));
    module(1 - static_cast<int>(state.range(0)));
    double entries = 0.0;
    int64_t scans = 0;
    for (auto _ : state) {
        state.PauseTiming();
        Scan_Home home;
        state.ResumeTiming();
        const clap_plugin_t* p = m.create();
        if (!p || !p->init(p)) {
            state.SkipWithError("no instance");
            break;
        }
        const auto* params = static_cast<const clap_plugin_params_t*>(p->get_extension(p, CLAP_EXT_PARAMS));
        const uint32_t n = params ? params->count(p) : 0;
        for (uint32_t i = 0; i < n; ++i) {
            clap_param_info_t info{};
            double v = 0.0;
            params->get_info(p, i, &info);
            params->get_value(p, i, &v);
            benchmark::DoNotOptimize(v);
        }
        p->destroy(p);
        state.PauseTiming();
        entries += home.entries();
        ++scans;
        state.ResumeTiming();
    }
    state.counters["entries_written"] = scans > 0 ? entries / static_cast<double>(scans) : 0.0;
}
BENCHMARK(BM_ScanWritesNothing)->Arg(0)->Arg(1)->Iterations(10)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
