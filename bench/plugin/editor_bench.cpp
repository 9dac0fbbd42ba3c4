// The plug-in editor under Xvfb and llvmpipe: one frame at 1000 x 621 and
// 3000 x 1863, split into the UI's drawing (render_ui with its intermediate
// flushes and the shape programs, finished by the GL), the compositing (the
// last flush of the vector image to a texture and its blend, finished) and
// the buffer swap; the cost of one host tick when nothing changed; and the
// CPU an open editor takes while nothing changes, driven at 60 ticks per
// second as a host's timer drives it (timer 0 of the core included), also
// while the host plays silence through the plug-in (the meters report, the
// load meter moves).
// BM_ClearSwapReference is the floor the editor frame is judged against: a
// bare GLX child window of the same size that only clears and swaps, run in
// the same process under the same load.

#include "bench/support/Bench_Env.h"
#include "core/Product_Info.h"
#include "plugin/Plugin_Instance.h"
#include "plugin/X11_Editor.h"
#include "render/App_UI_Wnd.h"
#include "support/GL_Test_Context.h"
#include "support/X_Host_Window.h"

#include <benchmark/benchmark.h>
#include <epoxy/glx.h>
#include <X11/Xlib.h>

#include <atomic>
#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <memory>
#include <thread>
#include <vector>

namespace {

struct Env : orva_bench::Bench_Env {
    Env() : orva_bench::Bench_Env("editor") { QEV::PLUG::set_module_skin_data(ORVA_DATA_COMMON_DIR); }
};

Env& env() {
    static Env e;
    return e;
}

struct Open_Editor {
    explicit Open_Editor(int32_t width) {
        (void)env();
        std::string why;
        if (!testsupport::ensure_display(why)) return;
        instance = QEV::PLUG::Plugin_Instance::create(QEV::CORE::k_host_vst3);
        if (!instance) return;
        editor = std::make_unique<QEV::PLUG::X11_Editor>(*instance, QEV::PLUG::X11_Editor::Host{});
        const QEV::PLUG::Editor_Size s = editor->set_size(width, 0);
        host = std::make_unique<testsupport::X_Host_Window>(s.width, s.height);
        if (!host->ok() || !editor->open(host->window())) editor.reset();
        else editor->set_size(width, 0);
    }
    ~Open_Editor() {
        editor.reset();
        host.reset();
        instance.reset();
    }
    std::unique_ptr<QEV::PLUG::Plugin_Instance> instance;
    std::unique_ptr<QEV::PLUG::X11_Editor> editor;
    std::unique_ptr<testsupport::X_Host_Window> host;
};

void BM_EditorFrame(benchmark::State& state) {
    Open_Editor e(static_cast<int32_t>(state.range(0)));
    if (!e.editor) {
        state.SkipWithError("no editor (no display or GL)");
        return;
    }
    for (int i = 0; i < 5; ++i) e.editor->on_timer();
    e.editor->set_timing_sync(true);
    double ui = 0.0, composite = 0.0, swap = 0.0;
    for (auto _ : state) {
        e.editor->render_frame();
        ui += e.editor->last_frame().ui_ms;
        composite += e.editor->last_frame().composite_ms;
        swap += e.editor->last_frame().swap_ms;
    }
    state.counters["swap_ms"] = benchmark::Counter(swap, benchmark::Counter::kAvgIterations);
    state.counters["ui_ms"] = benchmark::Counter(ui, benchmark::Counter::kAvgIterations);
    state.counters["composite_ms"] = benchmark::Counter(composite, benchmark::Counter::kAvgIterations);
}
// A bare GLX child window of the host's that clears and swaps: the cost of a
// frame that draws nothing, finished.
void BM_ClearSwapReference(benchmark::State& state) {
    (void)env();
    std::string why;
    if (!testsupport::ensure_display(why)) {
        state.SkipWithError("no display");
        return;
    }
    const int w = static_cast<int>(state.range(0)), h = w * 621 / 1000;
    testsupport::X_Host_Window host(w, h);
    Display* dpy = XOpenDisplay(nullptr);
    if (!host.ok() || !dpy) {
        state.SkipWithError("no host window");
        if (dpy) XCloseDisplay(dpy);
        return;
    }
    static const int attribs[] = {GLX_X_RENDERABLE, True, GLX_DRAWABLE_TYPE, GLX_WINDOW_BIT, GLX_RENDER_TYPE,
                                  GLX_RGBA_BIT, GLX_DOUBLEBUFFER, True, GLX_RED_SIZE, 8, GLX_GREEN_SIZE, 8,
                                  GLX_BLUE_SIZE, 8, GLX_STENCIL_SIZE, 8, None};
    int count = 0;
    GLXFBConfig* configs = glXChooseFBConfig(dpy, DefaultScreen(dpy), attribs, &count);
    XVisualInfo* vi = configs && count > 0 ? glXGetVisualFromFBConfig(dpy, configs[0]) : nullptr;
    if (!vi) {
        state.SkipWithError("no GLX configuration");
        if (configs) XFree(configs);
        XCloseDisplay(dpy);
        return;
    }
    XSetWindowAttributes wa{};
    wa.colormap = XCreateColormap(dpy, RootWindow(dpy, DefaultScreen(dpy)), vi->visual, AllocNone);
    const Window win = XCreateWindow(dpy, host.window(), 0, 0, static_cast<unsigned>(w), static_cast<unsigned>(h), 0,
                                     vi->depth, InputOutput, vi->visual, CWColormap, &wa);
    XMapWindow(dpy, win);
    const GLXContext ctx = glXCreateNewContext(dpy, configs[0], GLX_RGBA_TYPE, nullptr, True);
    XFree(vi);
    XFree(configs);
    glXMakeCurrent(dpy, win, ctx);
    for (auto _ : state) {
        glViewport(0, 0, w, h);
        glClearColor(0.1f, 0.2f, 0.3f, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
        glFinish();
        glXSwapBuffers(dpy, win);
    }
    glXMakeCurrent(dpy, None, nullptr);
    glXDestroyContext(dpy, ctx);
    XDestroyWindow(dpy, win);
    XFreeColormap(dpy, wa.colormap);
    XCloseDisplay(dpy);
}
BENCHMARK(BM_ClearSwapReference)->Arg(1000)->Arg(3000)->Unit(benchmark::kMillisecond)->MinTime(1.0);

BENCHMARK(BM_EditorFrame)->Arg(1000)->Arg(3000)->Unit(benchmark::kMillisecond)->MinTime(1.0);

// One host timer tick of an editor that has nothing to draw: the X event
// check, the queued requests and the UI's answer that no frame is needed.
void BM_EditorIdleTick(benchmark::State& state) {
    Open_Editor e(1000);
    if (!e.editor) {
        state.SkipWithError("no editor (no display or GL)");
        return;
    }
    // Until the start-up fades and first display refreshes are drawn.
    for (int quiet = 0, n = 0; quiet < 10 && n < 2000; ++n) {
        const int64_t before = e.editor->frames();
        e.editor->on_timer();
        quiet = e.editor->frames() == before ? quiet + 1 : 0;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    const int64_t frames0 = e.editor->frames();
    for (auto _ : state) e.editor->on_timer();
    state.counters["frames"] = static_cast<double>(e.editor->frames() - frames0);
}
BENCHMARK(BM_EditorIdleTick)->Unit(benchmark::kMicrosecond);

double process_cpu_seconds() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + 1e-9 * static_cast<double>(t.tv_nsec);
}

void BM_EditorIdleCpu(benchmark::State& state) {
    Open_Editor e(static_cast<int32_t>(state.range(0)));
    if (!e.editor) {
        state.SkipWithError("no editor (no display or GL)");
        return;
    }
    for (int i = 0; i < 5; ++i) e.editor->on_timer();
    // Arg 1 = 1: an audio thread plays silence in real time, 512 frames a block.
    std::atomic<bool> stop{false};
    std::atomic<double> audio_cpu{0.0};
    std::thread audio;
    if (state.range(1) == 1 && e.instance->setup_processing(48000.0, 512)) {
        audio = std::thread([&] {
            std::vector<float> l(512, 0.0f), r(512, 0.0f), ol(512), orr(512);
            const float* in[2] = {l.data(), r.data()};
            float* out[2] = {ol.data(), orr.data()};
            auto due = std::chrono::steady_clock::now();
            while (!stop.load(std::memory_order_relaxed)) {
                e.instance->process(in, 2, out, 2, 512, 120.0);
                due += std::chrono::microseconds(10667);
                std::this_thread::sleep_until(due);
                timespec t{};
                clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
                audio_cpu.store(static_cast<double>(t.tv_sec) + 1e-9 * static_cast<double>(t.tv_nsec));
            }
        });
        // The meters' start (levels rising from zero to their resting
        // values) passes before the measure: silence played for a while.
        const auto settle = std::chrono::steady_clock::now() + std::chrono::seconds(3);
        while (std::chrono::steady_clock::now() < settle) {
            e.editor->on_timer();
            std::this_thread::sleep_for(std::chrono::microseconds(16667));
        }
    }
    using Clock = std::chrono::steady_clock;
    const auto period = std::chrono::microseconds(16667);
    double cpu = 0.0, wall = 0.0, audio_seconds = 0.0;
    // Two seconds at 60 ticks per second; ORVA_BENCH_IDLE_SECONDS measures
    // longer (a profiler attached after the start sees mostly idle ticks).
    const char* seconds_env = std::getenv("ORVA_BENCH_IDLE_SECONDS");
    const int ticks = 60 * std::max(1, seconds_env ? std::atoi(seconds_env) : 2);
    const int64_t frames0 = e.editor->frames();
    for (auto _ : state) {
        const double c0 = process_cpu_seconds(), a0 = audio_cpu.load();
        const auto w0 = Clock::now();
        auto due = w0;
        for (int tick = 0; tick < ticks; ++tick) {
            e.editor->on_timer();
            due += period;
            std::this_thread::sleep_until(due);
        }
        cpu += process_cpu_seconds() - c0;
        audio_seconds += audio_cpu.load() - a0;
        wall += std::chrono::duration<double>(Clock::now() - w0).count();
    }
    stop.store(true);
    if (audio.joinable()) audio.join();
    state.counters["cpu_percent_of_core"] = wall > 0.0 ? 100.0 * cpu / wall : 0.0;
    // The same without the audio thread's own processing (the editor's share).
    state.counters["ui_cpu_percent"] = wall > 0.0 ? 100.0 * (cpu - audio_seconds) / wall : 0.0;
    // Frames drawn per second (an unchanged editor keeps its last frame).
    state.counters["frames_per_s"] =
        wall > 0.0 ? static_cast<double>(e.editor->frames() - frames0) / wall : 0.0;
}
BENCHMARK(BM_EditorIdleCpu)
    ->Args({1000, 0})
    ->Args({1000, 1})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

} // namespace
