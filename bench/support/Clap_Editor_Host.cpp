/*
 * Runs CLAP plug-ins with their editors inside the benchmark process and measures the CPU time
 * they take. A Clap_Module loads the library and creates plug-ins against a Host, whose callbacks
 * mostly just record what the plug-in asks for: timers, file descriptors, a main-thread call, a
 * new size. serve() is the event loop that acts on those records and adds the CPU time of each
 * call to that host's main_cpu_s. The clock functions at the top read thread and process times, so
 * a caller can split the cost further. An X server, a host window, temporary XDG folders and an
 * audio block supply the surroundings, and the X server must be up before a window is opened.
 */
#include "bench/support/Clap_Editor_Host.h"

#include "support/Xvfb_Display.h"

#include <X11/Xlib.h>
#include <dlfcn.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <sstream>

namespace fs = std::filesystem;

namespace orva_bench {

// CPU time of the calling thread. It stands still while the thread sleeps, so waiting in poll()
// costs nothing here.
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

// Linux packs the complement of the thread id above three low bits; 6 there selects the per-thread
// scheduler clock. Thread 1000 gives -1001 * 8 + 6 = -8002. The shift is done unsigned because the
// complement is negative as an int. A thread that has ended reads as 0.
double tid_cpu_s(pid_t tid) {
    // The kernel's per-thread CPU clock of another thread of this process.
    const clockid_t id = static_cast<clockid_t>((~static_cast<unsigned>(tid) << 3) | 6u);
    timespec t{};
    if (clock_gettime(id, &t) != 0) return 0.0;
    return static_cast<double>(t.tv_sec) + 1e-9 * static_cast<double>(t.tv_nsec);
}

// Two of these sets, taken before and after a step, show which threads it started. If the
// directory cannot be opened, the set is empty.
std::set<pid_t> own_threads() {
    std::set<pid_t> out;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator("/proc/self/task", ec)) out.insert(std::atoi(e.path().filename().c_str()));
    return out;
}

// Mesa's software rasteriser names its worker threads with this prefix. A thread that has gone
// gives an empty name and so false.
bool is_gl_driver_thread(pid_t tid) {
    std::ifstream comm("/proc/self/task/" + std::to_string(tid) + "/comm");
    std::string name;
    std::getline(comm, name);
    return name.rfind("llvmpipe", 0) == 0;
}

double other_process_cpu_s(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The process name stands in parentheses and may itself hold spaces or a parenthesis, so
    // fields are counted from the last one.
    const std::size_t paren = text.rfind(')');
    if (paren == std::string::npos) return 0.0;
    std::istringstream rest(text.substr(paren + 2));
    std::string field;
    long ticks = 0;
    // The text after the name starts at field 3. Fields 14 and 15 are user and system time in
    // clock ticks: 150 and 50 ticks at 100 per second make 2 s.
    for (int i = 3; i <= 15 && rest >> field; ++i)
        if (i == 14 || i == 15) ticks += std::atol(field.c_str());
    return static_cast<double>(ticks) / static_cast<double>(::sysconf(_SC_CLK_TCK));
}

// ---- the X server and the host window --------------------------------------------

X_Server::X_Server() {
    // A display that is already set is used as it is, and no server is started for the destructor
    // to stop.
    if (std::getenv("DISPLAY")) return;
    display = testsupport::start_xvfb("1600x1200x24", pid);
    // XOpenDisplay(nullptr) reads this variable, so it must be set before a Host_Window is made.
    if (!display.empty()) ::setenv("DISPLAY", display.c_str(), 1);
}

X_Server::~X_Server() {
    if (pid > 0) {
        ::kill(pid, SIGTERM);
        ::waitpid(pid, nullptr, 0);
    }
}

X_Server& x_server() {
    static X_Server s;
    return s;
}

Host_Window::Host_Window(int width, int height) {
    dpy = XOpenDisplay(nullptr);
    if (!dpy) return;
    window = XCreateSimpleWindow(dpy, DefaultRootWindow(dpy), 0, 0, static_cast<unsigned>(width),
                                 static_cast<unsigned>(height), 0, 0, 0);
    XStoreName(dpy, window, "bench host");
    XMapWindow(dpy, window);
    // Waits until the server has handled the requests, so the window exists before a plug-in
    // refers to it over a connection of its own.
    XSync(dpy, False);
}

Host_Window::~Host_Window() {
    if (!dpy) return;
    if (window) XDestroyWindow(dpy, window);
    XCloseDisplay(dpy);
}

// ---- the host ---------------------------------------------------------------------

Host::Host() {
    clap.clap_version = {CLAP_VERSION_MAJOR, CLAP_VERSION_MINOR, CLAP_VERSION_REVISION};
    // The callbacks are lambdas without captures, as C function pointers require, so they reach
    // this object through the host record. The Host must therefore stay at its address while a
    // plug-in uses it.
    clap.host_data = this;
    clap.name = "bench host";
    clap.vendor = clap.url = "";
    clap.version = "1";
    // The returned pointers lead into this Host and last as long as it does. Ids are compared as
    // text because the plug-in passes its own copies of the strings.
    clap.get_extension = [](const clap_host_t* h, const char* id) -> const void* {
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
    };
    clap.request_restart = [](const clap_host_t*) {};
    clap.request_process = [](const clap_host_t*) {};
    // A plug-in may ask for this from another thread, so the request is just an atomic flag, which
    // serve() picks up on its own thread.
    clap.request_callback = [](const clap_host_t* h) { self(h).callback_wanted.store(true); };
    timer_ext.register_timer = [](const clap_host_t* h, uint32_t period_ms, clap_id* id) {
        Host& me = self(h);
        *id = me.next_id++;
        // A period of 0 is raised to 1 ms, since otherwise the timer would never stop being due.
        // The first call is due at once.
        me.timers.push_back({*id, std::chrono::milliseconds(std::max<uint32_t>(period_ms, 1)), Clock::now()});
        return true;
    };
    timer_ext.unregister_timer = [](const clap_host_t* h, clap_id id) {
        auto& t = self(h).timers;
        t.erase(std::remove_if(t.begin(), t.end(), [id](const Timer& x) { return x.id == id; }), t.end());
        return true;
    };
    // The flags are ignored: serve() polls each descriptor for reading.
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
        // Just the latest request is kept. serve() applies it after the callback has returned, so
        // the plug-in is not resized from inside its own call.
        self(h).resize_wanted = {w, hh};
        return true;
    };
    gui_ext.request_show = gui_ext.request_hide = [](const clap_host_t*) { return true; };
    gui_ext.closed = [](const clap_host_t*, bool) {};
    thread_ext.is_main_thread = [](const clap_host_t* h) { return std::this_thread::get_id() == self(h).main; };
    // Whatever thread is not the main one counts as an audio thread.
    thread_ext.is_audio_thread = [](const clap_host_t* h) { return std::this_thread::get_id() != self(h).main; };
    log_ext.log = [](const clap_host_t*, clap_log_severity, const char*) {};
    params_ext.rescan = [](const clap_host_t*, clap_param_rescan_flags) {};
    params_ext.clear = [](const clap_host_t*, clap_id, clap_param_clear_flags) {};
    params_ext.request_flush = [](const clap_host_t*) {};
    state_ext.mark_dirty = [](const clap_host_t*) {};
    latency_ext.changed = [](const clap_host_t*) {};
}

void serve(std::span<const Served> plugins, Clock::time_point until, X_Frame_Counter& frames) {
    struct Exts {
        const clap_plugin_timer_support_t* timer;
        const clap_plugin_posix_fd_support_t* fd;
        const clap_plugin_gui_t* gui;
    };
    // Looked up once, in the order of plugins, so one index serves both. An extension the plug-in
    // lacks is null and is tested before use.
    std::vector<Exts> exts;
    for (const Served& s : plugins)
        exts.push_back({static_cast<const clap_plugin_timer_support_t*>(s.plugin->get_extension(s.plugin, CLAP_EXT_TIMER_SUPPORT)),
                        static_cast<const clap_plugin_posix_fd_support_t*>(s.plugin->get_extension(s.plugin, CLAP_EXT_POSIX_FD_SUPPORT)),
                        static_cast<const clap_plugin_gui_t*>(s.plugin->get_extension(s.plugin, CLAP_EXT_GUI))});
    // Charges the CPU time of one call to the host it was made for, which keeps several plug-ins
    // on this thread apart.
    auto timed = [](Host& host, auto&& call) {
        const double c0 = thread_cpu_s();
        call();
        host.main_cpu_s += thread_cpu_s() - c0;
    };
    while (Clock::now() < until) {
        // Starting from the end time keeps poll() from sleeping past it when no timer is due
        // sooner.
        Clock::time_point next = until;
        std::vector<pollfd> p;
        // Runs parallel to p and tells which plug-in a descriptor belongs to.
        std::vector<std::size_t> owner;
        for (std::size_t k = 0; k < plugins.size(); ++k) {
            for (const Host::Timer& t : plugins[k].host->timers) next = std::min(next, t.due);
            for (int f : plugins[k].host->fds) {
                p.push_back({f, POLLIN, 0});
                owner.push_back(k);
            }
        }
        // The wait is cut to whole milliseconds, so with 0.4 ms left poll() returns at once and
        // the loop goes round until the timer is due. An overdue timer gives a negative wait,
        // raised to 0 because poll() would take it as endless.
        const auto wait_ms = std::chrono::duration_cast<std::chrono::milliseconds>(next - Clock::now()).count();
        ::poll(p.data(), p.size(), static_cast<int>(std::max<long long>(wait_ms, 0)));
        for (std::size_t q = 0; q < p.size(); ++q) {
            const Served& s = plugins[owner[q]];
            const auto* fd = exts[owner[q]].fd;
            if ((p[q].revents & POLLIN) && fd) timed(*s.host, [&] { fd->on_fd(s.plugin, p[q].fd, CLAP_POSIX_FD_READ); });
        }
        // Read once after the descriptor calls, so the timers of this pass are judged against the
        // same instant.
        const auto now = Clock::now();
        for (std::size_t k = 0; k < plugins.size(); ++k) {
            const Served& s = plugins[k];
            Host& host = *s.host;
            // Copied: a callback may register or remove timers.
            const std::vector<Host::Timer> due = host.timers;
            for (const Host::Timer& t : due)
                if (t.due <= now && exts[k].timer) {
                    timed(host, [&] { exts[k].timer->on_timer(s.plugin, t.id); });
                    // Found again by id, since the callback may have removed the timer or moved
                    // the vector. With a 16 ms period and a due time of 100, a call at 105 sets
                    // 116; a call at 130 sets 130, so missed ticks shrink to one prompt call
                    // instead of piling up.
                    for (Host::Timer& x : host.timers)
                        if (x.id == t.id) x.due = std::max(x.due + x.period, now);
                }
            // The flag is cleared before the call, so a request made during it survives to the
            // next pass.
            if (host.callback_wanted.exchange(false)) timed(host, [&] { s.plugin->on_main_thread(s.plugin); });
            if (host.resize_wanted.first != 0 && exts[k].gui) {
                // Taken out before set_size(), so a new request made inside it is kept. A width of
                // 0 stands for no request.
                const auto [w, h] = std::exchange(host.resize_wanted, {0, 0});
                timed(host, [&] { exts[k].gui->set_size(s.plugin, w, h); });
            }
        }
        // Outside timed(), so counting frames is not charged to a plug-in.
        frames.pump();
    }
}

// ---- modules ------------------------------------------------------------------------

Clap_Module::Clap_Module(const std::string& f) : file(f) {
    // RTLD_NOW makes unresolved symbols fail here rather than in the middle of a measurement;
    // RTLD_LOCAL keeps the plug-in's symbols out of later lookups.
    handle = dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
    entry = handle ? static_cast<const clap_plugin_entry_t*>(dlsym(handle, "clap_entry")) : nullptr;
    if (entry && entry->init(file.c_str()))
        factory = static_cast<const clap_plugin_factory_t*>(entry->get_factory(CLAP_PLUGIN_FACTORY_ID));
    // A null factory is the one sign of failure, and create() tests for it.
    if (factory && factory->get_plugin_count(factory) == 0) factory = nullptr;
}

Clap_Module::~Clap_Module() {
    if (entry && factory) entry->deinit();
    // Comes last, because entry and factory point into the library.
    if (handle) dlclose(handle);
}

// Creates the first plug-in the factory lists. One whose init() fails is destroyed here, so the
// caller gets either an initialised plug-in, which it must destroy, or null.
const clap_plugin_t* Clap_Module::create(Host& host) const {
    if (!factory) return nullptr;
    const clap_plugin_descriptor_t* d = factory->get_plugin_descriptor(factory, 0);
    const clap_plugin_t* p = d ? factory->create_plugin(factory, &host.clap, d->id) : nullptr;
    if (p && !p->init(p)) {
        p->destroy(p);
        return nullptr;
    }
    return p;
}

const clap_plugin_t* Clap_Module::create_active(Host& host, double rate, uint32_t block) const {
    const clap_plugin_t* p = create(host);
    // The smallest and largest block are the same, so the plug-in is promised a fixed block size.
    if (p && !p->activate(p, rate, block, block)) {
        p->destroy(p);
        return nullptr;
    }
    return p;
}

Temp_Xdg::Temp_Xdg(bool stub_skin) {
    char name[] = "/tmp/orva-editor-bench-XXXXXX";
    // mkdtemp() fills in the X characters in place. On failure root stays empty, the XDG variables
    // are left alone and the destructor removes nothing.
    if (!::mkdtemp(name)) return;
    root = name;
    if (stub_skin) {
        const fs::path skin = root / "data/Vantrel/product/ORVA/skin/default";
        fs::create_directories(skin);
        std::ofstream(skin / "colors.yaml") << "base:\n  bg: [\"#000\", \"#111\"]\n";
        std::ofstream(skin / "ui.yaml") << "ui:\n  aspect: 1.6\n";
    }
    ::setenv("XDG_DATA_HOME", (root / "data").c_str(), 1);
    ::setenv("XDG_STATE_HOME", (root / "state").c_str(), 1);
    // ORVA_BENCH_CACHE_HOME keeps the shader caches (ours and the GL
    // driver's) from one run to the next: a first open as in a later session.
    const char* kept_cache = std::getenv("ORVA_BENCH_CACHE_HOME");
    ::setenv("XDG_CACHE_HOME", kept_cache && *kept_cache ? kept_cache : (root / "cache").c_str(), 1);
}

Temp_Xdg::~Temp_Xdg() {
    std::error_code ec;
    if (!root.empty()) fs::remove_all(root, ec);
}

// The process record points to members of this object, and the channel pointers into its vectors,
// so the block must stay where it was built.
Stereo_Block::Stereo_Block(uint32_t frames)
    : in_l(frames, 0.0f), in_r(frames, 0.0f), out_l(frames), out_r(frames), in_ptrs{in_l.data(), in_r.data()},
      out_ptrs{out_l.data(), out_r.data()} {
    in = {in_ptrs, nullptr, 2, 0, 0};
    out = {out_ptrs, nullptr, 2, 0, 0};
    // CLAP expects event lists even when there is nothing to send, so this one reports a size of
    // 0.
    no_in = {nullptr, [](const clap_input_events_t*) -> uint32_t { return 0; },
             [](const clap_input_events_t*, uint32_t) -> const clap_event_header_t* { return nullptr; }};
    // Output events are accepted and dropped; returning false would tell the plug-in that the push
    // had failed.
    no_out = {nullptr, [](const clap_output_events_t*, const clap_event_header_t*) { return true; }};
    process.frames_count = frames;
    process.audio_inputs = &in;
    process.audio_outputs = &out;
    process.audio_inputs_count = process.audio_outputs_count = 1;
    process.in_events = &no_in;
    process.out_events = &no_out;
}

// Writes a 440 Hz tone, alike in both channels, whose level swells from 0 to 0.5 and back every 4
// s: 0.25 at 1 s, 0.5 at 2 s. Time is counted from the absolute sample first, so blocks join
// without a jump if the caller advances it by the block length.
void Stereo_Block::fill_swelling_tone(int64_t first, double rate) {
    constexpr double k_two_pi = 6.283185307179586;
    for (std::size_t i = 0; i < in_l.size(); ++i) {
        const double t = static_cast<double>(first + static_cast<int64_t>(i)) / rate;
        const double level = 0.25 * (1.0 - std::cos(k_two_pi * t / 4.0));
        in_l[i] = in_r[i] = static_cast<float>(level * std::sin(k_two_pi * 440.0 * t));
    }
}

} // namespace orva_bench
