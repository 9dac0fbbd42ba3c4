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
// active but not processing); ORVA_BENCH_SETTLE_SECONDS (5) is the wait
// before the measure.
//
//   bench_clap_editor_idle [--benchmark_filter=...]

#include "bench/support/X_Frame_Counter.h"
#include "clap/clap_abi.h"
#include "support/Xvfb_Display.h"

#include <benchmark/benchmark.h>

#include <X11/Xlib.h>
#include <dlfcn.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using orva_bench::X_Frame_Counter;

namespace {

constexpr double k_rate = 48000.0;
constexpr uint32_t k_block = 256;

double thread_cpu_s() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + 1e-9 * static_cast<double>(t.tv_nsec);
}

double process_cpu_s() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + 1e-9 * static_cast<double>(t.tv_nsec);
}

/// CPU seconds of thread `tid` of this process (the kernel's per-thread
/// clock); 0 once the thread is gone.
double tid_cpu_s(pid_t tid) {
    const clockid_t id = static_cast<clockid_t>((~static_cast<unsigned>(tid) << 3) | 6u);
    timespec t{};
    if (clock_gettime(id, &t) != 0) return 0.0;
    return static_cast<double>(t.tv_sec) + 1e-9 * static_cast<double>(t.tv_nsec);
}

std::set<pid_t> own_threads() {
    std::set<pid_t> out;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator("/proc/self/task", ec)) out.insert(std::atoi(e.path().filename().c_str()));
    return out;
}

/// utime + stime of another process in seconds.
double other_process_cpu_s(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const std::size_t paren = text.rfind(')');
    if (paren == std::string::npos) return 0.0;
    std::istringstream rest(text.substr(paren + 2));
    std::string field;
    long ticks = 0;
    for (int i = 3; i <= 15 && rest >> field; ++i)
        if (i == 14 || i == 15) ticks += std::atol(field.c_str());
    return static_cast<double>(ticks) / static_cast<double>(::sysconf(_SC_CLK_TCK));
}

// ---- the X server and the host window --------------------------------------------

struct X_Server {
    X_Server() {
        if (std::getenv("DISPLAY")) return;
        display = testsupport::start_xvfb("1600x1200x24", pid);
        if (!display.empty()) ::setenv("DISPLAY", display.c_str(), 1);
    }
    ~X_Server() {
        if (pid > 0) {
            ::kill(pid, SIGTERM);
            ::waitpid(pid, nullptr, 0);
        }
    }
    pid_t pid = -1;
    std::string display;
};

X_Server& x_server() {
    static X_Server s;
    return s;
}

struct Host_Window {
    Host_Window(int width, int height) {
        dpy = XOpenDisplay(nullptr);
        if (!dpy) return;
        window = XCreateSimpleWindow(dpy, DefaultRootWindow(dpy), 0, 0, static_cast<unsigned>(width),
                                     static_cast<unsigned>(height), 0, 0, 0);
        XStoreName(dpy, window, "bench host");
        XMapWindow(dpy, window);
        XSync(dpy, False);
    }
    ~Host_Window() {
        if (!dpy) return;
        if (window) XDestroyWindow(dpy, window);
        XCloseDisplay(dpy);
    }
    void resize(int width, int height) {
        XResizeWindow(dpy, window, static_cast<unsigned>(width), static_cast<unsigned>(height));
        XFlush(dpy);
    }
    Display* dpy = nullptr;
    Window window = 0;
};

// ---- the host ---------------------------------------------------------------------

/// The host side of one plug-in: its requests are noted and served by the
/// main loop in `serve`.
struct Host {
    Host() {
        clap.clap_version = {CLAP_VERSION_MAJOR, CLAP_VERSION_MINOR, CLAP_VERSION_REVISION};
        clap.host_data = this;
        clap.name = "bench host";
        clap.vendor = clap.url = "";
        clap.version = "1";
        clap.get_extension = &get_extension;
        clap.request_restart = [](const clap_host_t*) {};
        clap.request_process = [](const clap_host_t*) {};
        clap.request_callback = [](const clap_host_t* h) { self(h).callback_wanted.store(true); };
        timer_ext.register_timer = [](const clap_host_t* h, uint32_t period_ms, clap_id* id) {
            Host& me = self(h);
            *id = me.next_id++;
            me.timers.push_back({*id, std::chrono::milliseconds(std::max<uint32_t>(period_ms, 1)), Clock::now()});
            return true;
        };
        timer_ext.unregister_timer = [](const clap_host_t* h, clap_id id) {
            auto& t = self(h).timers;
            t.erase(std::remove_if(t.begin(), t.end(), [id](const Timer& x) { return x.id == id; }), t.end());
            return true;
        };
        fd_ext.register_fd = [](const clap_host_t* h, int fd, clap_posix_fd_flags_t) {
            self(h).fds.push_back(fd);
            return true;
        };
        fd_ext.modify_fd = [](const clap_host_t*, int, clap_posix_fd_flags_t) { return true; };
        fd_ext.unregister_fd = [](const clap_host_t* h, int fd) {
            auto& f = self(h).fds;
            f.erase(std::remove(f.begin(), f.end(), fd), f.end());
            return true;
        };
        gui_ext.resize_hints_changed = [](const clap_host_t*) {};
        gui_ext.request_resize = [](const clap_host_t* h, uint32_t w, uint32_t hh) {
            self(h).resize_wanted = {w, hh};
            return true;
        };
        gui_ext.request_show = gui_ext.request_hide = [](const clap_host_t*) { return true; };
        gui_ext.closed = [](const clap_host_t*, bool) {};
        thread_ext.is_main_thread = [](const clap_host_t* h) { return std::this_thread::get_id() == self(h).main; };
        thread_ext.is_audio_thread = [](const clap_host_t* h) { return std::this_thread::get_id() != self(h).main; };
        log_ext.log = [](const clap_host_t*, clap_log_severity, const char*) {};
        params_ext.rescan = [](const clap_host_t*, clap_param_rescan_flags) {};
        params_ext.clear = [](const clap_host_t*, clap_id, clap_param_clear_flags) {};
        params_ext.request_flush = [](const clap_host_t*) {};
        state_ext.mark_dirty = [](const clap_host_t*) {};
        latency_ext.changed = [](const clap_host_t*) {};
    }
    static Host& self(const clap_host_t* h) { return *static_cast<Host*>(h->host_data); }
    static const void* get_extension(const clap_host_t* h, const char* id) {
        Host& me = self(h);
        if (!std::strcmp(id, CLAP_EXT_TIMER_SUPPORT)) return &me.timer_ext;
        if (!std::strcmp(id, CLAP_EXT_POSIX_FD_SUPPORT)) return &me.fd_ext;
        if (!std::strcmp(id, CLAP_EXT_GUI)) return &me.gui_ext;
        if (!std::strcmp(id, CLAP_EXT_THREAD_CHECK)) return &me.thread_ext;
        if (!std::strcmp(id, CLAP_EXT_LOG)) return &me.log_ext;
        if (!std::strcmp(id, CLAP_EXT_PARAMS)) return &me.params_ext;
        if (!std::strcmp(id, CLAP_EXT_STATE)) return &me.state_ext;
        if (!std::strcmp(id, CLAP_EXT_LATENCY)) return &me.latency_ext;
        return nullptr;
    }

    struct Timer {
        clap_id id;
        Clock::duration period;
        Clock::time_point due;
    };
    clap_host_t clap{};
    clap_host_timer_support_t timer_ext{};
    clap_host_posix_fd_support_t fd_ext{};
    clap_host_gui_t gui_ext{};
    clap_host_thread_check_t thread_ext{};
    clap_host_log_t log_ext{};
    clap_host_params_t params_ext{};
    clap_host_state_t state_ext{};
    clap_host_latency_t latency_ext{};
    std::thread::id main = std::this_thread::get_id();
    std::vector<Timer> timers;
    std::vector<int> fds;
    clap_id next_id = 1;
    std::atomic<bool> callback_wanted{false};
    std::pair<uint32_t, uint32_t> resize_wanted{0, 0};
    /// CPU seconds spent inside the plug-in's main-thread callbacks.
    double main_cpu_s = 0.0;
};

/// Runs the host's main loop until `until`: waits for the next timer or a
/// watched descriptor, then calls the plug-in, timing each call.
void serve(Host& host, const clap_plugin_t* plugin, Clock::time_point until, X_Frame_Counter& frames) {
    const auto* timer = static_cast<const clap_plugin_timer_support_t*>(plugin->get_extension(plugin, CLAP_EXT_TIMER_SUPPORT));
    const auto* fd = static_cast<const clap_plugin_posix_fd_support_t*>(plugin->get_extension(plugin, CLAP_EXT_POSIX_FD_SUPPORT));
    const auto* gui = static_cast<const clap_plugin_gui_t*>(plugin->get_extension(plugin, CLAP_EXT_GUI));
    auto timed = [&](auto&& call) {
        const double c0 = thread_cpu_s();
        call();
        host.main_cpu_s += thread_cpu_s() - c0;
    };
    while (Clock::now() < until) {
        Clock::time_point next = until;
        for (const Host::Timer& t : host.timers) next = std::min(next, t.due);
        std::vector<pollfd> p;
        for (int f : host.fds) p.push_back({f, POLLIN, 0});
        const auto wait_ms = std::chrono::duration_cast<std::chrono::milliseconds>(next - Clock::now()).count();
        ::poll(p.data(), p.size(), static_cast<int>(std::max<long long>(wait_ms, 0)));
        for (const pollfd& q : p)
            if ((q.revents & POLLIN) && fd) timed([&] { fd->on_fd(plugin, q.fd, CLAP_POSIX_FD_READ); });
        const auto now = Clock::now();
        // Copied: a callback may register or remove timers.
        const std::vector<Host::Timer> due = host.timers;
        for (const Host::Timer& t : due)
            if (t.due <= now && timer) {
                timed([&] { timer->on_timer(plugin, t.id); });
                for (Host::Timer& x : host.timers)
                    if (x.id == t.id) x.due = std::max(x.due + x.period, now);
            }
        if (host.callback_wanted.exchange(false)) timed([&] { plugin->on_main_thread(plugin); });
        if (host.resize_wanted.first != 0 && gui) {
            const auto size = std::exchange(host.resize_wanted, {0, 0});
            timed([&] { gui->set_size(plugin, size.first, size.second); });
        }
        frames.pump();
    }
}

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

/// Fresh data, state and cache folders for one module's run.
struct Temp_Xdg {
    Temp_Xdg() {
        char name[] = "/tmp/orva-editor-idle-XXXXXX";
        if (!::mkdtemp(name)) return;
        root = name;
        const fs::path skin = root / "data/Vantrel/product/ORVA/skin/default";
        fs::create_directories(skin);
        std::ofstream(skin / "colors.yaml") << "base:\n  bg: [\"#000\", \"#111\"]\n";
        std::ofstream(skin / "ui.yaml") << "ui:\n  aspect: 1.6\n";
        ::setenv("XDG_DATA_HOME", (root / "data").c_str(), 1);
        ::setenv("XDG_STATE_HOME", (root / "state").c_str(), 1);
        ::setenv("XDG_CACHE_HOME", (root / "cache").c_str(), 1);
    }
    ~Temp_Xdg() {
        std::error_code ec;
        if (!root.empty()) fs::remove_all(root, ec);
    }
    fs::path root;
};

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
        std::vector<float> in_l(k_block, 0.0f), in_r(k_block, 0.0f), out_l(k_block), out_r(k_block);
        float* in_ptrs[2] = {in_l.data(), in_r.data()};
        float* out_ptrs[2] = {out_l.data(), out_r.data()};
        clap_audio_buffer_t in{in_ptrs, nullptr, 2, 0, 0}, out{out_ptrs, nullptr, 2, 0, 0};
        clap_input_events_t no_in{nullptr, [](const clap_input_events_t*) -> uint32_t { return 0; },
                                  [](const clap_input_events_t*, uint32_t) -> const clap_event_header_t* { return nullptr; }};
        clap_output_events_t no_out{nullptr, [](const clap_output_events_t*, const clap_event_header_t*) { return true; }};
        clap_process_t pr{};
        pr.frames_count = k_block;
        pr.audio_inputs = &in;
        pr.audio_outputs = &out;
        pr.audio_inputs_count = pr.audio_outputs_count = 1;
        pr.in_events = &no_in;
        pr.out_events = &no_out;
        const clap_plugin_t* started = nullptr;
        auto due = Clock::now();
        int64_t steady = 0;
        while (!stop.load()) {
            const clap_plugin_t* p = playing.load();
            if (p && p != started) {
                p->start_processing(p);
                started = p;
            }
            if (p) {
                pr.steady_time = steady;
                const double c0 = thread_cpu_s();
                p->process(p, &pr);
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

    void* lib = dlopen(m.file.c_str(), RTLD_NOW | RTLD_LOCAL);
    const auto* entry = lib ? static_cast<const clap_plugin_entry_t*>(dlsym(lib, "clap_entry")) : nullptr;
    const clap_plugin_factory_t* factory = nullptr;
    if (entry && entry->init(m.file.c_str()))
        factory = static_cast<const clap_plugin_factory_t*>(entry->get_factory(CLAP_PLUGIN_FACTORY_ID));
    Host host;
    const clap_plugin_t* plugin = nullptr;
    if (factory && factory->get_plugin_count(factory) > 0) {
        const clap_plugin_descriptor_t* d = factory->get_plugin_descriptor(factory, 0);
        plugin = d ? factory->create_plugin(factory, &host.clap, d->id) : nullptr;
    }
    if (!plugin || !plugin->init(plugin) || !plugin->activate(plugin, k_rate, k_block, k_block)) {
        state.SkipWithError(("cannot load, create or activate " + m.file).c_str());
        stop.store(true);
        audio.join();
        if (plugin) plugin->destroy(plugin);
        if (factory) entry->deinit();
        if (lib) dlclose(lib);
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
    for (pid_t t : plugin_threads) {
        std::ifstream comm("/proc/self/task/" + std::to_string(t) + "/comm");
        std::string name;
        std::getline(comm, name);
        gl_thread.push_back(name.rfind("llvmpipe", 0) == 0);
    }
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
    entry->deinit();
    window.reset();
    dlclose(lib);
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
