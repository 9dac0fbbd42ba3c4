// Measures the standalone program under an Xvfb of its own, on temporary
// XDG folders: the time from starting the process to the first drawn frame
// seen through the X server (median of several starts), and the CPU load of
// the idle window (nothing changing) over a few seconds.
//
//   bench_app_standalone [starts] [idle seconds]

#include "app/X_Session.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>

using namespace apptest;

namespace {

// utime + stime of a process in clock ticks.
long cpu_ticks(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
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

std::string temp_folder() {
    char name[] = "/tmp/orva-measure-XXXXXX";
    return ::mkdtemp(name) ? name : "/tmp";
}

} // namespace

int main(int argc, char** argv) {
    const int starts = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    const int idle_seconds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 5;
    Xvfb_Server xvfb;
    if (xvfb.display().empty()) {
        std::fprintf(stderr, "Xvfb did not start\n");
        return 1;
    }
    const std::string dir = temp_folder();
    const std::vector<std::string> env = {"DISPLAY=" + xvfb.display(), "XDG_DATA_HOME=" + dir + "/data",
                                          "XDG_STATE_HOME=" + dir + "/state", "XDG_DATA_DIRS=" + dir + "/none",
                                          "HOME=" + dir, "JACK_NO_START_SERVER=1"};
    std::vector<double> first_frame_ms;
    for (int run = 0; run < starts; ++run) {
        X_Client x(xvfb.display());
        const auto t0 = std::chrono::steady_clock::now();
        Child_Process p({ORVA_PROGRAM}, env, dir + "/out.txt");
        const unsigned long w = x.wait_window("ORVA STUDIO", 20s);
        int32_t width = 0, height = 0;
        bool drawn = false;
        while (w && !drawn && std::chrono::steady_clock::now() - t0 < 20s) {
            drawn = colour_count(x.read_back(w, width, height)) >= 3;
            if (!drawn) std::this_thread::sleep_for(2ms);
        }
        const auto t1 = std::chrono::steady_clock::now();
        if (!drawn) {
            std::fprintf(stderr, "no drawn frame:\n%s\n", p.output().c_str());
            return 1;
        }
        first_frame_ms.push_back(std::chrono::duration<double, std::milli>(t1 - t0).count());

        if (run == starts - 1) {
            std::this_thread::sleep_for(1s);
            const long a = cpu_ticks(p.pid());
            std::this_thread::sleep_for(std::chrono::seconds(idle_seconds));
            const long b = cpu_ticks(p.pid());
            const double load = 100.0 * double(b - a) / double(::sysconf(_SC_CLK_TCK)) / idle_seconds;
            std::printf("idle window %dx%d: %.1f %% of one core over %d s\n", width, height, load, idle_seconds);
        }
        x.request_close(w);
        p.wait_exit(30s);
    }
    std::sort(first_frame_ms.begin(), first_frame_ms.end());
    std::printf("start to first drawn frame: median %.0f ms, min %.0f ms, max %.0f ms (%d starts)\n",
                first_frame_ms[first_frame_ms.size() / 2], first_frame_ms.front(), first_frame_ms.back(), starts);
    std::string rm = "rm -rf '" + dir + "'";
    return std::system(rm.c_str()) == 0 ? 0 : 0;
}
