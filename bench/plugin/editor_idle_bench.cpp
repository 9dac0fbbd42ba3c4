// An open CLAP editor while nothing changes, side by side with a peer in the
// same host process: each module is loaded with dlopen, its plug-in
// activated at 48 kHz and fed silence in 256-frame blocks in real time on
// an audio thread, its editor embedded in a host window and served as a
// host's main loop serves it (its timers, its watched descriptors, its
// main-thread callbacks, resize requests). After the editor settled, for
// ORVA_BENCH_IDLE_SECONDS (20) seconds:
//   plugin_cpu_pct   the plug-in's share of one core: CPU time inside its
//                    main-thread callbacks and its `process`, plus its own
//                    threads (timers) and the GL driver's threads of its
//                    context
//   main_pct, audio_pct, threads_pct, gl_threads_pct   that share split
//   process_cpu_pct  the whole host process (the host's own wake-ups too)
//   xserver_pct      the X server, when this program started it
//   frames_per_s     frames the editor's window showed (the X server's
//                    damage reports: a picture drawn again counts)
// The modules: this build's QK_Orva.clap ("orva") and the peer, a minimal
// pass-through with an X11/GLX editor that draws only when exposed
// ("peer"); ORVA_BENCH_CLAP_MODULES (colon-separated files, "peer" for the
// peer) measures others, such as an older build's module, in the same run.
// BM_BareTenMsThread is the floor of timer 0's share: a thread that only
// wakes every 10 ms. An Xvfb is started when no display is set. Each module runs on fresh
// temporary XDG folders. ORVA_BENCH_AUDIO=0 plays nothing (the plug-in is
// active but not processing), ORVA_BENCH_AUDIO=tone plays music's case
// instead of silence: a 440 Hz tone whose level swells from silence to
// -6 dBFS and falls back every 4 s, so the meters move all the time;
// ORVA_BENCH_SETTLE_SECONDS (5) is the wait before the measure.
//
//   bench_clap_editor_idle [--benchmark_filter=...]

#include "bench/support/Clap_Editor_Host.h"

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;
using namespace orva_bench;

namespace {

constexpr double k_rate = 48000.0;
constexpr uint32_t k_block = 256;

// ---- one module --------------------------------------------------------------------

std::string peer_module() { return ORVA_PEER_EDITOR_MODULE; }

struct Module_Run {
    std::string label;
    std::string file;
};

std::vector<Module_Run> modules() {
    std::vector<Module_Run> out;
    const char* list = std::getenv("ORVA_BENCH_CLAP_MODULES");
    if (!list || !*list) {
        out.push_back({"orva", ORVA_CLAP_MODULE});
        out.push_back({"peer", peer_module()});
        return out;
    }
    std::stringstream in(list);
    std::string item;
    for (int n = 0; std::getline(in, item, ':'); ++n) {
        if (item.empty()) continue;
        if (item == "peer") out.push_back({"peer", peer_module()});
        else out.push_back({std::to_string(n) + "_" + fs::path(item).parent_path().parent_path().filename().string(), item});
    }
    return out;
}

void BM_EditorIdle(benchmark::State& state, const Module_Run& m) {
    X_Server& xs = x_server();
    if (!std::getenv("DISPLAY")) {
        state.SkipWithError("no display and no Xvfb");
        return;
    }
    const char* seconds_env = std::getenv("ORVA_BENCH_IDLE_SECONDS");
    const int seconds = std::max(1, seconds_env ? std::atoi(seconds_env) : 20);
    const char* audio_env = std::getenv("ORVA_BENCH_AUDIO");
    const bool play = !audio_env || std::strcmp(audio_env, "0") != 0;
    const bool tone = audio_env && std::strcmp(audio_env, "tone") == 0;
    const char* settle_env = std::getenv("ORVA_BENCH_SETTLE_SECONDS");
    const int settle_seconds = std::max(1, settle_env ? std::atoi(settle_env) : 5);
    Temp_Xdg xdg;

    // The audio thread exists before the module: what appears after is the
    // plug-in's.
    std::atomic<const clap_plugin_t*> playing{nullptr};
    std::atomic<bool> stop{false};
    std::atomic<double> audio_cpu{0.0};
    std::atomic<pid_t> audio_tid{0};
    std::thread audio([&] {
        audio_tid.store(static_cast<pid_t>(::gettid()));
        Stereo_Block block(k_block);
        const clap_plugin_t* started = nullptr;
        auto due = Clock::now();
        int64_t steady = 0;
        while (!stop.load()) {
            if (tone) block.fill_swelling_tone(steady, k_rate);
            const clap_plugin_t* p = playing.load();
            if (p && p != started) {
                p->start_processing(p);
                started = p;
            }
            if (p) {
                block.process.steady_time = steady;
                const double c0 = thread_cpu_s();
                p->process(p, &block.process);
                audio_cpu.store(audio_cpu.load() + thread_cpu_s() - c0);
            }
            steady += k_block;
            due += std::chrono::microseconds(static_cast<int64_t>(1e6 * k_block / k_rate));
            std::this_thread::sleep_until(due);
        }
        if (started) started->stop_processing(started);
    });
    while (audio_tid.load() == 0) std::this_thread::yield();
    const std::set<pid_t> host_threads = own_threads();

    const Clap_Module module(m.file);
    Host host;
    const clap_plugin_t* plugin = module.create_active(host, k_rate, k_block);
    if (!plugin) {
        state.SkipWithError(("cannot load, create or activate " + m.file).c_str());
        stop.store(true);
        audio.join();
        return;
    }
    if (play) playing.store(plugin);

    const auto* gui = static_cast<const clap_plugin_gui_t*>(plugin->get_extension(plugin, CLAP_EXT_GUI));
    uint32_t w = 1000, h = 621;
    X_Frame_Counter frames;
    std::unique_ptr<Host_Window> window;
    bool shown = false;
    if (gui && gui->create(plugin, CLAP_WINDOW_API_X11, false)) {
        gui->set_scale(plugin, 1.0);
        gui->get_size(plugin, &w, &h);
        window = std::make_unique<Host_Window>(static_cast<int>(w), static_cast<int>(h));
        clap_window_t cw{};
        cw.api = CLAP_WINDOW_API_X11;
        cw.x11 = window->window;
        shown = window->dpy && gui->set_parent(plugin, &cw) && gui->show(plugin);
    }
    if (!shown) state.SkipWithError("the editor did not open");

    // Settling: the start-up fades, the first display refreshes and the
    // meters' rise to their resting values.
    serve(host, plugin, Clock::now() + std::chrono::seconds(settle_seconds), frames);
    const unsigned long editor_window = window ? frames.first_child(window->window) : 0;
    frames.watch(editor_window);
    frames.pump();

    std::vector<pid_t> plugin_threads;
    for (pid_t t : own_threads())
        if (!host_threads.contains(t)) plugin_threads.push_back(t);
    // The GL driver's threads (llvmpipe) apart from the plug-in's own.
    std::vector<bool> gl_thread;
    for (pid_t t : plugin_threads) gl_thread.push_back(is_gl_driver_thread(t));
    auto threads_cpu = [&](bool gl) {
        double s = 0.0;
        for (std::size_t i = 0; i < plugin_threads.size(); ++i)
            if (gl_thread[i] == gl) s += tid_cpu_s(plugin_threads[i]);
        return s;
    };
    double wall = 0.0, process = 0.0, main_cpu = 0.0, audio_s = 0.0, threads = 0.0, gl = 0.0, xserver = 0.0;
    int64_t shown_frames = 0;
    for (auto _ : state) {
        const int64_t f0 = frames.frames(editor_window);
        const double p0 = process_cpu_s(), m0 = host.main_cpu_s, a0 = audio_cpu.load();
        const double t0 = threads_cpu(false), g0 = threads_cpu(true);
        const double x0 = xs.pid > 0 ? other_process_cpu_s(xs.pid) : 0.0;
        const auto w0 = Clock::now();
        serve(host, plugin, w0 + std::chrono::seconds(seconds), frames);
        wall += std::chrono::duration<double>(Clock::now() - w0).count();
        process += process_cpu_s() - p0;
        main_cpu += host.main_cpu_s - m0;
        audio_s += audio_cpu.load() - a0;
        threads += threads_cpu(false) - t0;
        gl += threads_cpu(true) - g0;
        if (xs.pid > 0) xserver += other_process_cpu_s(xs.pid) - x0;
        shown_frames += frames.frames(editor_window) - f0;
    }
    const double pct = wall > 0.0 ? 100.0 / wall : 0.0;
    state.counters["plugin_cpu_pct"] = pct * (main_cpu + audio_s + threads + gl);
    state.counters["main_pct"] = pct * main_cpu;
    state.counters["audio_pct"] = pct * audio_s;
    state.counters["threads_pct"] = pct * threads;
    state.counters["gl_threads_pct"] = pct * gl;
    state.counters["process_cpu_pct"] = pct * process;
    if (xs.pid > 0) state.counters["xserver_pct"] = pct * xserver;
    state.counters["frames_per_s"] = wall > 0.0 ? static_cast<double>(shown_frames) / wall : 0.0;

    if (gui) gui->destroy(plugin);
    playing.store(nullptr);
    stop.store(true);
    audio.join();
    plugin->deactivate(plugin);
    plugin->destroy(plugin);
    window.reset();
}

// The floor timer 0 stands on: a thread that does nothing but wake every
// 10 ms, measured over the same time on this machine.
void BM_BareTenMsThread(benchmark::State& state) {
    const char* seconds_env = std::getenv("ORVA_BENCH_IDLE_SECONDS");
    const int seconds = std::max(1, seconds_env ? std::atoi(seconds_env) : 20);
    double cpu = 0.0, wall = 0.0;
    for (auto _ : state) {
        std::thread t([&] {
            const double c0 = thread_cpu_s();
            const auto w0 = Clock::now();
            auto due = w0;
            while (Clock::now() - w0 < std::chrono::seconds(seconds)) {
                due += std::chrono::milliseconds(10);
                std::this_thread::sleep_until(due);
            }
            cpu += thread_cpu_s() - c0;
            wall += std::chrono::duration<double>(Clock::now() - w0).count();
        });
        t.join();
    }
    state.counters["thread_cpu_pct"] = wall > 0.0 ? 100.0 * cpu / wall : 0.0;
}
BENCHMARK(BM_BareTenMsThread)->Iterations(1)->Unit(benchmark::kMillisecond);

const bool registered = [] {
    for (const Module_Run& m : modules())
        benchmark::RegisterBenchmark(("BM_EditorIdle/" + m.label).c_str(),
                                     [m](benchmark::State& s) { BM_EditorIdle(s, m); })
            ->Iterations(1)
            ->Unit(benchmark::kMillisecond);
    return true;
}();

} // namespace
