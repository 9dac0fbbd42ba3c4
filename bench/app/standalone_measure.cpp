// Measures the standalone program side by side with a bare GLFW window (the
// reference, bench_app_bare_window), each under the same Xvfb of its own and
// on temporary XDG folders, starts interleaved so both see the same machine
// load: the time from starting the process to the first drawn frame seen
// through the X server (median of several starts, each with an empty Mesa
// shader cache unless said otherwise), the CPU load of the idle window
// (nothing changing) over a few seconds with the frames it shows meanwhile
// (the X server's damage reports), and the resident memory then. The
// standalone is started three times per round: with an empty cache folder
// of its own ("cold", a first start), with the cache folder a previous
// start filled ("warm") and with that and Mesa's shader cache kept from a
// previous start as well ("hot", a user's usual start). The idle
// load is split by thread: the main (UI) thread, the GL driver's threads
// (llvmpipe) and the others (timer 0, audio).
//
//   bench_app_standalone [starts (5)] [idle seconds (20)] [standalone program]
//
// The program defaults to the OrvaStudio of this build; another build's
// (an older one, to compare in one session) must find its data as it does.

#include "app/X_Session.h"
#include "bench/support/X_Frame_Counter.h"

#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

using namespace apptest;

namespace {

// utime + stime of a process (or of one thread: "<pid>/task/<tid>") in clock ticks.
long cpu_ticks(const std::string& proc) {
    std::ifstream in("/proc/" + proc + "/stat");
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const size_t paren = text.rfind(')');
    if (paren == std::string::npos) return -1;
    std::istringstream rest(text.substr(paren + 2));
    std::string field;
    long utime = 0, stime = 0;
    for (int i = 3; i <= 15 && rest >> field; ++i) {
        if (i == 14) utime = std::atol(field.c_str());
        if (i == 15) stime = std::atol(field.c_str());
    }
    return utime + stime;
}

long cpu_ticks(pid_t pid) { return cpu_ticks(std::to_string(pid)); }

// CPU ticks per thread group: 0 the main thread, 1 the GL driver's, 2 others.
std::array<long, 3> thread_ticks(pid_t pid) {
    std::array<long, 3> t{};
    const std::string tasks = "/proc/" + std::to_string(pid) + "/task";
    std::error_code ec;
    for (const auto& e : std::filesystem::directory_iterator(tasks, ec)) {
        const std::string tid = e.path().filename().string();
        std::ifstream comm(e.path() / "comm");
        std::string name;
        std::getline(comm, name);
        const int group = tid == std::to_string(pid) ? 0 : name.rfind("llvmpipe", 0) == 0 ? 1 : 2;
        t[static_cast<std::size_t>(group)] += std::max(0L, cpu_ticks(std::to_string(pid) + "/task/" + tid));
    }
    return t;
}

std::string temp_folder() {
    char name[] = "/tmp/orva-measure-XXXXXX";
    return ::mkdtemp(name) ? name : "/tmp";
}

// VmRSS of a process in MB.
double rss_mb(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(in, line))
        if (line.rfind("VmRSS:", 0) == 0) return std::atof(line.c_str() + 6) / 1024.0;
    return 0.0;
}

struct Series {
    const char* name;
    const char* program;
    const char* title;
    bool fresh_cache;
    std::vector<double> first_frame_ms;
    std::vector<std::string> args;
    double idle_load = 0.0;
    double frames_per_s = 0.0;
    std::array<double, 3> thread_load{};
    double rss = 0.0;
    int32_t width = 0, height = 0;
    /// Mesa's shader cache kept from the previous start (a user's usual
    /// start) instead of an empty one.
    bool warm_driver_cache = false;
};

// One start: the time to the first drawn frame; on the last round also the
// idle load and memory. False when no frame was drawn.
bool measure(Series& s, const std::string& display, const std::string& dir, int run, bool last, int idle_seconds) {
    const std::string mesa = dir + "/mesa-" + s.name + (s.warm_driver_cache ? "" : std::to_string(run));
    const std::string cache = s.fresh_cache ? dir + "/cache-" + s.name + std::to_string(run) : dir + "/cache-warm";
    const std::vector<std::string> env = {"DISPLAY=" + display, "XDG_DATA_HOME=" + dir + "/data",
                                          "XDG_STATE_HOME=" + dir + "/state", "XDG_DATA_DIRS=" + dir + "/none",
                                          "XDG_CACHE_HOME=" + cache, "MESA_SHADER_CACHE_DIR=" + mesa,
                                          "HOME=" + dir, "JACK_NO_START_SERVER=1"};
    X_Client x(display);
    const auto t0 = std::chrono::steady_clock::now();
    std::vector<std::string> argv = {s.program};
    argv.insert(argv.end(), s.args.begin(), s.args.end());
    Child_Process p(argv, env, dir + "/out.txt");
    const unsigned long w = x.wait_window(s.title, 20s);
    bool drawn = false;
    while (w && !drawn && std::chrono::steady_clock::now() - t0 < 20s) {
        drawn = colour_count(x.read_back(w, s.width, s.height)) >= 3;
        if (!drawn) std::this_thread::sleep_for(2ms);
    }
    const auto t1 = std::chrono::steady_clock::now();
    if (!drawn) {
        std::fprintf(stderr, "%s: no drawn frame:\n%s\n", s.name, p.output().c_str());
        return false;
    }
    s.first_frame_ms.push_back(std::chrono::duration<double, std::milli>(t1 - t0).count());
    if (last) {
        std::this_thread::sleep_for(3s);  // settling: start-up fades, first refreshes
        const long a = cpu_ticks(p.pid());
        const std::array<long, 3> ta = thread_ticks(p.pid());
        // The frames the window shows meanwhile, as the X server sees them.
        orva_bench::X_Frame_Counter frames(display);
        frames.watch(w);
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(idle_seconds);
        while (std::chrono::steady_clock::now() < until) {
            std::this_thread::sleep_for(50ms);
            frames.pump();
        }
        s.frames_per_s = static_cast<double>(frames.frames(w)) / idle_seconds;
        const long b = cpu_ticks(p.pid());
        const std::array<long, 3> tb = thread_ticks(p.pid());
        const double per_tick = 100.0 / double(::sysconf(_SC_CLK_TCK)) / idle_seconds;
        s.idle_load = per_tick * double(b - a);
        for (std::size_t g = 0; g < 3; ++g) s.thread_load[g] = per_tick * double(tb[g] - ta[g]);
        s.rss = rss_mb(p.pid());
    }
    x.request_close(w);
    p.wait_exit(30s);
    return true;
}

} // namespace

int main(int argc, char** argv) {
    const int starts = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    const int idle_seconds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 20;
    const char* orva = argc > 3 ? argv[3] : ORVA_PROGRAM;
    Xvfb_Server xvfb;
    if (xvfb.display().empty()) {
        std::fprintf(stderr, "Xvfb did not start\n");
        return 1;
    }
    const std::string dir = temp_folder();
    Series series[4] = {{"bare", BARE_PROGRAM, "BARE GLFW", true, {}, {}},
                        {"orva-cold", orva, "ORVA STUDIO", true, {}, {}},
                        {"orva-warm", orva, "ORVA STUDIO", false, {}, {}},
                        {"orva-hot", orva, "ORVA STUDIO", false, {}, {}}};
    series[3].warm_driver_cache = true;
    // The warm series' cache folder and the hot series' Mesa cache are
    // filled by one start each before the rounds.
    {
        Series prime{"prime", orva, "ORVA STUDIO", false, {}, {}};
        if (!measure(prime, xvfb.display(), dir, 0, false, idle_seconds)) return 1;
        Series prime_hot = series[3];
        if (!measure(prime_hot, xvfb.display(), dir, 0, false, idle_seconds)) return 1;
        // The bare window takes the standalone's size.
        series[0].args = {std::to_string(prime.width), std::to_string(prime.height)};
    }
    for (int run = 0; run < starts; ++run)
        for (Series& s : series)
            if (!measure(s, xvfb.display(), dir, run, run == starts - 1, idle_seconds)) return 1;
    const double bare_ms = [&] {
        auto v = series[0].first_frame_ms;
        std::sort(v.begin(), v.end());
        return v[v.size() / 2];
    }();
    for (Series& s : series) {
        std::sort(s.first_frame_ms.begin(), s.first_frame_ms.end());
        const double median = s.first_frame_ms[s.first_frame_ms.size() / 2];
        std::printf("%-10s start to first frame: median %5.0f ms (%.2fx bare), min %5.0f, max %5.0f (%d starts)\n",
                    s.name, median, median / bare_ms, s.first_frame_ms.front(), s.first_frame_ms.back(), starts);
        std::printf("%-10s idle %dx%d: %.2f %% of one core over %d s (%.2fx bare), %.2f frames/s, RSS %.0f MB\n",
                    s.name, s.width, s.height, s.idle_load, idle_seconds,
                    series[0].idle_load > 0.0 ? s.idle_load / series[0].idle_load : 0.0, s.frames_per_s, s.rss);
        std::printf("%-10s idle by thread: main %.2f %%, GL driver %.2f %%, others %.2f %%\n", s.name,
                    s.thread_load[0], s.thread_load[1], s.thread_load[2]);
    }
    std::string rm = "rm -rf '" + dir + "'";
    return std::system(rm.c_str()) == 0 ? 0 : 0;
}
