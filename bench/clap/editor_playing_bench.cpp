// Our CLAP editor beside a packaged peer's while music plays, in one host
// process that runs as hosts do: both modules loaded with dlopen, one
// instance of each active at 48 kHz and fed a tone whose level swells and
// falls (256-frame blocks in real time on an audio thread), the main loop
// serving both instances' timers, descriptors and main-thread callbacks.
// The peer is ZaMaximX2 (Debian package zam-plugins: a limiter whose editor
// has moving meters); without it, ours is measured alone.
//
// In rounds, ours and the peer's taking turns (interleaved, so a change of
// the machine's load touches both):
//   open_ms        create, set_parent, show and the first frame the X
//                  server shows of the editor's window
//   added_cpu_pct  the share of one core the open editor adds to the host
//                  process: its CPU over `seconds` with the editor open less
//                  its CPU over as long just before, with it closed (both
//                  instances playing throughout)
//   xserver_pct    the same for the X server, when this program started it
//   frames_per_s   frames the editor's window showed (the X server's damage
//                  reports), with the editor open
// Before the rounds, with both instances playing: create + init + activate
// of one more instance, and its deactivate + destroy (median of 20 each).
// The summary gives the median of each figure over the rounds and the
// ratios ours / peer.
//
//   bench_clap_editor_playing [rounds (3)] [seconds (10)]
//
// ORVA_BENCH_CLAP_MODULE names another build of our module (an earlier
// commit's build tree) and ORVA_BENCH_PEER_CLAP another peer module. An
// Xvfb is started when no display is set (`env -u DISPLAY` measures under
// Xvfb and llvmpipe on a desktop too). The XDG folders point into a fresh
// temporary folder for the run.

#include "bench/support/Clap_Editor_Host.h"

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

using namespace orva_bench;

namespace {

constexpr double k_rate = 48000.0;
constexpr uint32_t k_block = 256;
constexpr int k_instance_rounds = 20;
constexpr double k_settle_s = 2.0;
constexpr auto k_first_frame_limit = std::chrono::seconds(10);
constexpr const char* k_peer_default = "/usr/lib/clap/ZaMaximX2.clap";

double median(std::vector<double> v) {
    if (v.empty()) return std::nan("");
    std::sort(v.begin(), v.end());
    const std::size_t n = v.size();
    return n % 2 ? v[n / 2] : 0.5 * (v[n / 2 - 1] + v[n / 2]);
}

double ms_since(Clock::time_point t0) { return std::chrono::duration<double, std::milli>(Clock::now() - t0).count(); }

/// One module in the run: loaded, one instance playing, its figures.
struct Side {
    std::string label;
    std::unique_ptr<Clap_Module> module;
    Host host;
    const clap_plugin_t* plugin = nullptr;
    std::vector<double> create_ms, destroy_ms, open_ms, added_cpu_pct, xserver_pct, frames_per_s;
};

/// The audio thread: every playing instance gets the same swelling tone,
/// one block after the other, in real time.
class Player {
public:
    explicit Player(std::vector<const clap_plugin_t*> plugins) : plugins_(std::move(plugins)) {
        thread_ = std::thread([this] { run(); });
    }
    ~Player() {
        stop_.store(true);
        thread_.join();
    }
    Player(const Player&) = delete;
    Player& operator=(const Player&) = delete;

private:
    void run() {
        Stereo_Block block(k_block);
        for (const clap_plugin_t* p : plugins_) p->start_processing(p);
        auto due = Clock::now();
        int64_t steady = 0;
        while (!stop_.load()) {
            block.fill_swelling_tone(steady, k_rate);
            block.process.steady_time = steady;
            for (const clap_plugin_t* p : plugins_) p->process(p, &block.process);
            steady += k_block;
            due += std::chrono::microseconds(static_cast<int64_t>(1e6 * k_block / k_rate));
            std::this_thread::sleep_until(due);
        }
        for (const clap_plugin_t* p : plugins_) p->stop_processing(p);
    }

    std::vector<const clap_plugin_t*> plugins_;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

/// What the host process and the X server spent over `seconds` of serving.
struct Spent {
    double process_pct = 0.0;
    double xserver_pct = 0.0;
    double frames_per_s = 0.0;
};

Spent serve_and_measure(std::span<const Served> served, double seconds, X_Frame_Counter& frames,
                        unsigned long window) {
    const X_Server& xs = x_server();
    const int64_t f0 = window ? frames.frames(window) : 0;
    const double p0 = process_cpu_s();
    const double x0 = xs.pid > 0 ? other_process_cpu_s(xs.pid) : 0.0;
    const auto w0 = Clock::now();
    serve(served, w0 + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds)), frames);
    const double wall = std::chrono::duration<double>(Clock::now() - w0).count();
    Spent s;
    s.process_pct = 100.0 * (process_cpu_s() - p0) / wall;
    if (xs.pid > 0) s.xserver_pct = 100.0 * (other_process_cpu_s(xs.pid) - x0) / wall;
    if (window) s.frames_per_s = static_cast<double>(frames.frames(window) - f0) / wall;
    return s;
}

/// One round of one side: closed, then open, measured alike.
void editor_round(Side& side, std::span<const Served> served, double seconds) {
    const auto* gui = static_cast<const clap_plugin_gui_t*>(side.plugin->get_extension(side.plugin, CLAP_EXT_GUI));
    if (!gui) {
        std::printf("  %-6s has no editor\n", side.label.c_str());
        return;
    }
    X_Frame_Counter frames;
    const Spent closed = serve_and_measure(served, seconds, frames, 0);

    const auto t0 = Clock::now();
    if (!gui->create(side.plugin, CLAP_WINDOW_API_X11, false)) {
        std::printf("  %-6s editor refused to open\n", side.label.c_str());
        return;
    }
    gui->set_scale(side.plugin, 1.0);
    uint32_t w = 1000, h = 621;
    gui->get_size(side.plugin, &w, &h);
    auto window = std::make_unique<Host_Window>(static_cast<int>(w), static_cast<int>(h));
    clap_window_t cw{};
    cw.api = CLAP_WINDOW_API_X11;
    cw.x11 = window->window;
    bool shown = window->dpy && gui->set_parent(side.plugin, &cw);
    unsigned long editor_window = shown ? frames.first_child(window->window) : 0;
    if (editor_window) frames.watch(editor_window);
    shown = shown && gui->show(side.plugin);
    if (shown && !editor_window) {
        editor_window = frames.first_child(window->window);
        frames.watch(editor_window);
    }
    // Served until the X server shows the editor's first frame.
    const auto limit = Clock::now() + k_first_frame_limit;
    while (shown && editor_window && frames.frames(editor_window) == 0 && Clock::now() < limit)
        serve(served, Clock::now() + std::chrono::milliseconds(1), frames);
    const double open_ms = ms_since(t0);
    const bool drawn = editor_window && frames.frames(editor_window) > 0;

    Spent open;
    if (shown) {
        serve(served, Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(k_settle_s)),
              frames);
        open = serve_and_measure(served, seconds, frames, editor_window);
    }
    gui->hide(side.plugin);
    gui->destroy(side.plugin);
    window.reset();
    if (!shown || !drawn) {
        std::printf("  %-6s editor %s\n", side.label.c_str(), shown ? "showed no frame within 10 s" : "did not open");
        return;
    }
    side.open_ms.push_back(open_ms);
    side.added_cpu_pct.push_back(open.process_pct - closed.process_pct);
    side.xserver_pct.push_back(open.xserver_pct - closed.xserver_pct);
    side.frames_per_s.push_back(open.frames_per_s);
    std::printf("  %-6s open %7.1f ms   added CPU %6.1f %% of a core (closed %5.1f %%, open %5.1f %%)   "
                "X server %+5.1f %%   %5.1f frames/s\n",
                side.label.c_str(), open_ms, open.process_pct - closed.process_pct, closed.process_pct,
                open.process_pct, open.xserver_pct - closed.xserver_pct, open.frames_per_s);
    std::fflush(stdout);
}

/// create + init + activate of one more instance, then its deactivate +
/// destroy, each side in turn.
void instance_rounds(std::vector<Side*>& sides) {
    for (int r = 0; r < k_instance_rounds; ++r)
        for (Side* s : sides) {
            Host host;
            const auto t0 = Clock::now();
            const clap_plugin_t* p = s->module->create_active(host, k_rate, k_block);
            const double made = ms_since(t0);
            if (!p) continue;
            const auto t1 = Clock::now();
            p->deactivate(p);
            p->destroy(p);
            s->create_ms.push_back(made);
            s->destroy_ms.push_back(ms_since(t1));
        }
}

void print_ratio(const char* what, double ours, double peer) {
    if (std::isfinite(ours) && std::isfinite(peer) && peer != 0.0) std::printf("  %-30s %8.2f\n", what, ours / peer);
}

} // namespace

int main(int argc, char** argv) {
    const int rounds = std::max(1, argc > 1 ? std::atoi(argv[1]) : 3);
    const double seconds = std::max(1.0, argc > 2 ? std::atof(argv[2]) : 10.0);
    x_server();
    if (!std::getenv("DISPLAY")) {
        std::fprintf(stderr, "bench_clap_editor_playing: no display and no Xvfb\n");
        return 1;
    }
    // Our module installs its product data into these folders at its first
    // activation (the build tree's data).
    const Temp_Xdg xdg(false);

    const char* ours_env = std::getenv("ORVA_BENCH_CLAP_MODULE");
    const char* peer_env = std::getenv("ORVA_BENCH_PEER_CLAP");
    const std::string ours_file = ours_env && *ours_env ? ours_env : ORVA_CLAP_MODULE;
    const std::string peer_file = peer_env && *peer_env ? peer_env : k_peer_default;

    Side ours, peer;
    ours.label = "orva";
    peer.label = "peer";
    ours.module = std::make_unique<Clap_Module>(ours_file);
    ours.plugin = ours.module->create_active(ours.host, k_rate, k_block);
    if (!ours.plugin) {
        std::fprintf(stderr, "bench_clap_editor_playing: cannot load or activate %s\n", ours_file.c_str());
        return 1;
    }
    std::vector<Side*> sides{&ours};
    if (!std::filesystem::exists(peer_file)) {
        std::printf("peer %s not found (Debian package zam-plugins; scripts/setup installs it): ours alone\n",
                    peer_file.c_str());
    } else {
        peer.module = std::make_unique<Clap_Module>(peer_file);
        peer.plugin = peer.module->create_active(peer.host, k_rate, k_block);
        if (peer.plugin) sides.push_back(&peer);
        else std::printf("peer %s did not load or activate: ours alone\n", peer_file.c_str());
    }
    std::printf("ours: %s\npeer: %s\n%d rounds of %g s, 48 kHz, %u-frame blocks, a swelling 440 Hz tone\n",
                ours_file.c_str(), sides.size() > 1 ? peer_file.c_str() : "(none)", rounds, seconds, k_block);

    std::vector<Served> served;
    std::vector<const clap_plugin_t*> playing;
    for (Side* s : sides) {
        served.push_back({&s->host, s->plugin});
        playing.push_back(s->plugin);
    }
    {
        const Player player(playing);
        X_Frame_Counter frames;
        serve(served, Clock::now() + std::chrono::seconds(2), frames); // the first updates settle

        instance_rounds(sides);
        for (int r = 0; r < rounds; ++r) {
            std::printf("round %d\n", r + 1);
            // Who goes first alternates too.
            for (std::size_t k = 0; k < sides.size(); ++k)
                editor_round(*sides[(k + static_cast<std::size_t>(r)) % sides.size()], served, seconds);
        }
    }

    std::printf("\nmedians            %12s %12s\n", "orva", sides.size() > 1 ? "peer" : "-");
    auto row = [&](const char* what, auto member) {
        std::printf("  %-16s %12.3f", what, median(ours.*member));
        if (sides.size() > 1) std::printf(" %12.3f", median(peer.*member));
        std::printf("\n");
    };
    row("create_ms", &Side::create_ms);
    row("destroy_ms", &Side::destroy_ms);
    row("open_ms", &Side::open_ms);
    row("added_cpu_pct", &Side::added_cpu_pct);
    row("xserver_pct", &Side::xserver_pct);
    row("frames_per_s", &Side::frames_per_s);
    if (sides.size() > 1) {
        std::printf("ratios (ours / peer)\n");
        print_ratio("added CPU", median(ours.added_cpu_pct), median(peer.added_cpu_pct));
        print_ratio("added CPU per frame", median(ours.added_cpu_pct) / median(ours.frames_per_s),
                    median(peer.added_cpu_pct) / median(peer.frames_per_s));
        print_ratio("open time", median(ours.open_ms), median(peer.open_ms));
        print_ratio("create + init + activate", median(ours.create_ms), median(peer.create_ms));
        print_ratio("destroy", median(ours.destroy_ms), median(peer.destroy_ms));
    }

    for (Side* s : sides) {
        s->plugin->deactivate(s->plugin);
        s->plugin->destroy(s->plugin);
    }
    return 0;
}
