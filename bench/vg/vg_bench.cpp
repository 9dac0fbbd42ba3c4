// Cost of one UI-like frame at 1280×800 (200 text runs, 50 paths) through the
// GL target: the drawing calls, the flush (upload + composite), a frame that
// repeats the last one, and an empty frame.

#include "support/GL_Test_Context.h"
#include "vg/VG_Extras.h"
#include "vg/nanovg_gl.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <string>

namespace {

constexpr int32_t W = 1280, H = 800;

struct Bench_Context {
    testsupport::GL_Test_Context gl{W, H};
    NVGcontext* vg = nullptr;
    int32_t font = -1;

    Bench_Context() {
        if (!gl.ok()) return;
        vg = nvgCreateGL3(NVG_ANTIALIAS | NVG_STENCIL_STROKES);
        font = nvgCreateFont(vg, "sans", ORVA_BENCH_FONT_DIR "/DejaVuSans.ttf");
    }
    ~Bench_Context() { nvgDeleteGL3(vg); }
};

Bench_Context* context(benchmark::State& state) {
    static Bench_Context c;
    if (!c.vg) state.SkipWithError(("no GL context: " + c.gl.error()).c_str());
    return c.vg ? &c : nullptr;
}

// `phase` moves the curves and changes the numbers in the labels; the same
// phase draws the same frame.
enum Parts { k_paths = 1, k_text = 2, k_all = 3 };

void draw_frame(NVGcontext* vg, int32_t font, int32_t phase, int32_t parts = k_all) {
    if (parts & k_paths) {
    // 30 panels, 10 markers, 10 curves of 256 points.
    for (int32_t i = 0; i < 30; ++i) {
        const float x = 20.0f + (i % 6) * 205.0f, y = 20.0f + (i / 6) * 150.0f;
        nvgBeginPath(vg);
        nvgRoundedRect(vg, x, y, 190, 130, 6);
        nvgFillPaint(vg, nvgLinearGradient(vg, x, y, x, y + 130, nvgHSL(0.6f, 0.3f, 0.25f), nvgHSL(0.6f, 0.3f, 0.12f)));
        nvgFill(vg);
        nvgStrokeWidth(vg, 1);
        nvgStrokeColor(vg, nvgRGBAf(1, 1, 1, 0.2f));
        nvgStroke(vg);
    }
    for (int32_t i = 0; i < 10; ++i) {
        nvgBeginPath(vg);
        nvgCircle(vg, 100.0f + i * 110.0f, 770.0f, 12);
        nvgFillColor(vg, nvgLerpRGBA(nvgRGBAf(0, 1, 0, 1), nvgRGBAf(1, 0, 0, 1), i / 9.0f));
        nvgFill(vg);
    }
    for (int32_t c = 0; c < 10; ++c) {
        const float x0 = 20.0f + (c % 5) * 250.0f, y0 = 80.0f + (c / 5) * 300.0f;
        nvgBeginPath(vg);
        for (int32_t i = 0; i < 256; ++i) {
            const float px = x0 + i * 0.9f;
            const float py = y0 + 40.0f * std::sin(i * 0.05f + c + phase * 0.1f);
            if (i == 0)
                nvgMoveTo(vg, px, py);
            else
                nvgLineTo(vg, px, py);
        }
        nvgStrokeWidth(vg, 2);
        nvgStrokeColor(vg, nvgHSL(c / 10.0f, 0.8f, 0.6f));
        nvgStroke(vg);
    }
    }
    if (!(parts & k_text)) return;
    // 200 labels.
    nvgFontFaceId(vg, font);
    nvgFontSize(vg, 15);
    nvgTextAlign(vg, NVG_ALIGN_LEFT | NVG_ALIGN_TOP);
    nvgFillColor(vg, nvgRGBAf(0.9f, 0.9f, 0.9f, 1));
    char text[64];
    for (int32_t i = 0; i < 200; ++i) {
        std::snprintf(text, sizeof(text), "Band %d: %+.1f dB", i, (i * 7 + phase) % 240 * 0.1 - 12.0);
        float b[4];
        nvgTextBounds(vg, 0, 0, text, nullptr, b);
        nvgText(vg, 30.0f + (i % 8) * 155.0f, 30.0f + (i / 8) * 29.0f, text, nullptr);
    }
}

void report(benchmark::State& state, NVGcontext* vg) {
    const vg::Frame_Stats s = vg::frame_stats(vg);
    state.counters["uploaded_px"] = static_cast<double>(s.uploaded_pixels);
    state.counters["composited_px"] = static_cast<double>(s.composited_pixels);
}

// The drawing calls only (begin frame to the last call). Arg: 3 the whole
// frame, 1 its paths, 2 its text.
void BM_Frame_Draw(benchmark::State& state) {
    Bench_Context* c = context(state);
    if (!c) return;
    const auto parts = static_cast<int32_t>(state.range(0));
    int32_t phase = 0;
    for (auto _ : state) {
        nvgBeginFrame(c->vg, W, H, 1);
        draw_frame(c->vg, c->font, ++phase, parts);
        state.PauseTiming();
        nvgEndFrame(c->vg);
        glFinish();
        state.ResumeTiming();
    }
    report(state, c->vg);
}

// The flush: upload of the changed pixels and the composite, up to glFinish.
// Arg 1: every frame differs from the last; 0: every frame repeats it.
void BM_Frame_Flush(benchmark::State& state) {
    Bench_Context* c = context(state);
    if (!c) return;
    const bool changing = state.range(0) != 0;
    int32_t phase = 0;
    for (auto _ : state) {
        state.PauseTiming();
        c->gl.clear(0, 0, 0, 1);
        nvgBeginFrame(c->vg, W, H, 1);
        draw_frame(c->vg, c->font, changing ? ++phase : 0);
        state.ResumeTiming();
        nvgEndFrame(c->vg);
        glFinish();
    }
    report(state, c->vg);
}

// A whole frame, drawing and flush.
void BM_Frame_Total(benchmark::State& state) {
    Bench_Context* c = context(state);
    if (!c) return;
    const bool changing = state.range(0) != 0;
    int32_t phase = 0;
    for (auto _ : state) {
        c->gl.clear(0, 0, 0, 1);
        nvgBeginFrame(c->vg, W, H, 1);
        draw_frame(c->vg, c->font, changing ? ++phase : 0);
        nvgEndFrame(c->vg);
        glFinish();
    }
    report(state, c->vg);
}

// A frame that draws nothing.
void BM_Frame_Empty(benchmark::State& state) {
    Bench_Context* c = context(state);
    if (!c) return;
    for (auto _ : state) {
        nvgBeginFrame(c->vg, W, H, 1);
        nvgEndFrame(c->vg);
        glFinish();
    }
    report(state, c->vg);
}

BENCHMARK(BM_Frame_Draw)->Arg(k_all)->Arg(k_paths)->Arg(k_text)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Frame_Flush)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Frame_Total)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Frame_Empty)->Unit(benchmark::kMicrosecond);

} // namespace
