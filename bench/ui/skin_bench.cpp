// The shipped skin at start-up and per frame, as the standalone runs it
// (product core on throw-away XDG folders, the UI behind the standalone's
// seam, GL under the display, or an Xvfb of its own with llvmpipe):
//   - SkinLoadAndBuild: load of the UI definition, language and theme and the
//     build of every view (the core started once, outside the timing);
//   - CorrectPageFrame/<width>: one frame of the "correct" page with every
//     curve of the correction display shown, steady and while a knob of the
//     page is dragged, at 1000 x 621 and 2000 x 1242. Each frame ends with
//     glFinish, so llvmpipe's drawing is inside the time; the process CPU
//     time counts its threads too. shaders:0 draws without the skin's shader
//     programs (every box falls back to vector drawing), to tell the shape
//     shader's share.

#include "ui/Shipped_UI.h"

#include "foundation/Debug_Log.h"
#include "render/ORVA_UI_Names.h"
#include "render/Shader_Lib.h"
#include "ui/UI_Wnd.h"
#include "vg/GL_Api.h"
#include "vg/VG_Extras.h"
#include "views/UI_View.h"
#include "views/UI_View_Dataset.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <unistd.h>

namespace {

using namespace QEV;

/// Runs `f` with standard output sent to /dev/null (the core and the UI log
/// every step of a build).
template <class F>
void quietly(F&& f) {
    std::fflush(stdout);
    const int saved = ::dup(1);
    if (FILE* null = std::fopen("/dev/null", "w")) {
        ::dup2(::fileno(null), 1);
        std::fclose(null);
    }
    f();
    std::fflush(stdout);
    if (saved >= 0) {
        ::dup2(saved, 1);
        ::close(saved);
    }
}

void SkinLoadAndBuild(benchmark::State& state) {
    std::unique_ptr<UI::Product_Skin_Session> session;
    quietly([&] { session = std::make_unique<UI::Product_Skin_Session>(); });
    if (!session->ok()) return state.SkipWithError(session->error.c_str());
    int64_t views = 0;
    for (auto _ : state) {
        quietly([&] {
            UI::UI_Wnd wnd;
            wnd.set_core(&session->core());
            wnd.create_window();
            views = static_cast<int64_t>(wnd.get_views().size());
            state.PauseTiming();
            wnd.set_core(nullptr);
            wnd.close();
            state.ResumeTiming();
        });
    }
    state.counters["views"] = static_cast<double>(views);
}
BENCHMARK(SkinLoadAndBuild)->Unit(benchmark::kMillisecond)->Iterations(10);

/// The first shown knob below the page root, or null.
UI::UI_View* page_knob(UI::UI_Wnd& w, const UI::UI_View* root) {
    for (UI::UI_View* v : w.get_views()) {
        if (v->type_id != UI::k_view_knob || !uitest::shown(*v)) continue;
        for (const UI::UI_View* p = v; p; p = p->parent)
            if (p == root) return v;
    }
    return nullptr;
}

void CorrectPageFrame(benchmark::State& state) {
    const auto width = static_cast<int32_t>(state.range(0));
    const bool drag = state.range(1) != 0;
    const bool shaders = state.range(2) != 0;
    std::unique_ptr<uitest::Shipped_UI> ui;
    quietly([&] { ui = std::make_unique<uitest::Shipped_UI>(width, shaders); });
    if (!ui->error().empty()) return state.SkipWithError(ui->error().c_str());
    UI::UI_Wnd& w = ui->wnd();
    UI::UI_View* root = w.find_view("page_content_correct");
    if (!root) return state.SkipWithError("the skin has no page_content_correct");
    if (UI::UI_View* tab = w.find_view("tab_content_correct"); tab && !uitest::shown(*root)) {
        ui->click_view(*tab);
        quietly([&] { ui->frame(); });
    }
    if (!uitest::shown(*root)) return state.SkipWithError("the correct page could not be shown");
    if (auto* hc = dynamic_cast<UI::UI_View_Dataset*>(w.find_view(UI::IMPL::ORVA_UI_NAMES::k_hc_view)))
        hc->show_dataset("*", true);
    UI::UI_View* knob = drag ? page_knob(w, root) : nullptr;
    if (drag && !knob) return state.SkipWithError("no knob shown on the correct page");
    const float s = w.get_ui_scale(0);
    float kx = 0, ky = 0;
    if (knob) {
        kx = (knob->pos[0] + knob->size[0] * 0.5f) * s;
        ky = (knob->pos[1] + knob->size[1] * 0.5f) * s;
        ui->move(kx, ky);
        ui->press(kx, ky, true);
    }
    quietly([&] {
        for (int i = 0; i < 3; ++i) ui->frame();  // caches, fonts, shader programs warm
    });
    int32_t step = 0;
    UI::SHADER_LIB& lib = *w.shader_library();  // the product window always has one
    lib.stats = {};
    for (auto _ : state) {
        if (knob) ui->move(kx, ky + static_cast<float>((step++ % 40) - 20));
        ui->draw();
        glFinish();
    }
    if (knob) ui->press(kx, ky, false);
    // One vector-graphics flush per frame means the shape shaders' draws are
    // not split by compositing; composited_px is what that flush blended.
    const vg::Frame_Stats st = vg::frame_stats(ui->vg());
    state.counters["vg_flushes"] = st.flushes;
    state.counters["composited_px"] = static_cast<double>(st.composited_pixels);
    // What the shape programs shaded per frame: draws and quad pixels.
    const double frames = std::max<double>(1.0, static_cast<double>(state.iterations()));
    state.counters["shader_draws"] = static_cast<double>(lib.stats.draws) / frames;
    state.counters["shader_px"] = lib.stats.pixels / frames;
    state.counters["width"] = ui->width();
    state.counters["height"] = ui->height();
}
BENCHMARK(CorrectPageFrame)
    ->ArgsProduct({{1000, 2000}, {0, 1}, {1, 0}})
    ->ArgNames({"width", "drag", "shaders"})
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime()
    ->UseRealTime();

} // namespace
