#pragma once
// A CLAP host for benchmarks that open plug-in editors: loads modules with
// dlopen, serves each instance as a host's main loop does (its timers, its
// watched descriptors, its main-thread callbacks, resize requests) and
// embeds editors in X11 host windows; plus the clocks the measures read
// (thread, process and other processes' CPU time). An Xvfb is started when
// no display is set. Main thread only, except where a comment says.

#include "bench/support/X_Frame_Counter.h"
#include "clap/clap_abi.h"

#include <sys/types.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <set>
#include <span>
#include <string>
#include <thread>
#include <utility>
#include <vector>

typedef struct _XDisplay Display;

namespace orva_bench {

using Clock = std::chrono::steady_clock;

/// CPU seconds of the calling thread. [any-thread]
double thread_cpu_s();
/// CPU seconds of this process (every thread).
double process_cpu_s();
/// CPU seconds of thread `tid` of this process; 0 once the thread is gone.
double tid_cpu_s(pid_t tid);
/// The threads of this process now.
std::set<pid_t> own_threads();
/// True when thread `tid` of this process is one of the GL driver's
/// (llvmpipe) rasterizer threads.
bool is_gl_driver_thread(pid_t tid);
/// utime + stime of another process in seconds.
double other_process_cpu_s(pid_t pid);

/// One stereo block as a host hands it to `process`: input and output
/// buffers of `frames` samples, no events. The input is silence until
/// `fill_swelling_tone` writes it. Not copyable (`process` points into it).
struct Stereo_Block {
    explicit Stereo_Block(uint32_t frames);
    Stereo_Block(const Stereo_Block&) = delete;
    Stereo_Block& operator=(const Stereo_Block&) = delete;

    /// 440 Hz whose level swells from silence to -6 dBFS and falls back
    /// over 4 s (meters and level displays move all the time), from sample
    /// `first` of the tone on, at `rate` Hz.
    void fill_swelling_tone(int64_t first, double rate);

    std::vector<float> in_l, in_r, out_l, out_r;
    float* in_ptrs[2];
    float* out_ptrs[2];
    clap_audio_buffer_t in{}, out{};
    clap_input_events_t no_in{};
    clap_output_events_t no_out{};
    clap_process_t process{};
};

/// The X server the benchmark draws on: $DISPLAY, or an Xvfb started for
/// the process (stopped at exit).
struct X_Server {
    X_Server();
    ~X_Server();
    X_Server(const X_Server&) = delete;
    X_Server& operator=(const X_Server&) = delete;
    pid_t pid = -1; ///< the Xvfb this process started; -1 for a display of its own
    std::string display;
};
X_Server& x_server();

/// A top-level window an editor is embedded in.
struct Host_Window {
    Host_Window(int width, int height);
    ~Host_Window();
    Host_Window(const Host_Window&) = delete;
    Host_Window& operator=(const Host_Window&) = delete;
    Display* dpy = nullptr;
    unsigned long window = 0;
};

/// The host side of one plug-in instance: its requests are noted here and
/// served by `serve`.
struct Host {
    Host();
    Host(const Host&) = delete;
    Host& operator=(const Host&) = delete;
    static Host& self(const clap_host_t* h) { return *static_cast<Host*>(h->host_data); }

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

/// One instance the main loop serves.
struct Served {
    Host* host = nullptr;
    const clap_plugin_t* plugin = nullptr;
};

/// Runs the host's main loop until `until`: waits for the next timer or a
/// watched descriptor of any instance, then calls that instance, timing each
/// call into its host's `main_cpu_s`; reads the frame counter's reports.
void serve(std::span<const Served> plugins, Clock::time_point until, X_Frame_Counter& frames);
inline void serve(Host& host, const clap_plugin_t* plugin, Clock::time_point until, X_Frame_Counter& frames) {
    const Served one{&host, plugin};
    serve(std::span<const Served>(&one, 1), until, frames);
}

/// A CLAP module loaded for a while: its entry initialised and its factory.
struct Clap_Module {
    explicit Clap_Module(const std::string& file);
    ~Clap_Module();
    Clap_Module(const Clap_Module&) = delete;
    Clap_Module& operator=(const Clap_Module&) = delete;
    bool ok() const { return factory != nullptr; }
    /// A new instance of the module's first plug-in for `host`, initialised;
    /// null on failure.
    const clap_plugin_t* create(Host& host) const;
    /// The same, activated at `rate` with blocks of `block` frames.
    const clap_plugin_t* create_active(Host& host, double rate, uint32_t block) const;
    std::string file;
    void* handle = nullptr;
    const clap_plugin_entry_t* entry = nullptr;
    const clap_plugin_factory_t* factory = nullptr;
};

/// Fresh data, state and cache folders (the XDG variables point into a
/// temporary folder while it lives; ORVA_BENCH_CACHE_HOME names a cache
/// folder kept between runs instead); `stub_skin` writes the two skin files
/// a core needs, so a module without product data still starts.
struct Temp_Xdg {
    explicit Temp_Xdg(bool stub_skin = true);
    ~Temp_Xdg();
    Temp_Xdg(const Temp_Xdg&) = delete;
    Temp_Xdg& operator=(const Temp_Xdg&) = delete;
    std::filesystem::path root;
};

} // namespace orva_bench
