// The shader library on the GL context of the tests (Mesa's llvmpipe under
// Xvfb): building the 17 programs with their vertex objects, and frames of
// 200 box views at 1000 x 621 pixels, GPU work included (glFinish). Run
// with MESA_SHADER_CACHE_DISABLE=true for the cold start-up compile.

#include "render/Render_Wnd.h"
#include "render/RenderView.h"
#include "support/GL_Test_Context.h"
#include "views/UI_View.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>
#include <vector>

namespace {

using namespace QEV::UI;

constexpr int32_t W = 1000, H = 621;

struct Host : UI_Wnd_I {
    void send_param_value_to_host(int32_t, double) override {}
    int32_t width() const override { return W; }
    int32_t height() const override { return H; }
};

testsupport::GL_Test_Context& gl() {
    static testsupport::GL_Test_Context ctx(W, H, testsupport::GL_Test_Context::Profile::core_3_2);
    return ctx;
}

void BM_ShaderLib_Compile_Setup(benchmark::State& state) {
    if (!gl().ok()) {
        state.SkipWithError(gl().error().c_str());
        return;
    }
    for (auto _ : state) {
        SHADER_LIB lib;
        lib.shader_folder = ORVA_BENCH_SHADER_DIR;
        lib.init_table();
        // Argument: 0 every entry, 1 the five hint programs, 2 the twelve general ones.
        for (int32_t i = 0; i < SHADER_LIB::k_entries; ++i)
            lib.set_enabled(i, state.range(0) == 0 || (state.range(0) == 1) == (i < 5));
        if (!lib.load() || !lib.build_all() || !lib.setup_buffers()) state.SkipWithError("shader library failed");
        glFinish();
        state.PauseTiming();
        lib.release();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_ShaderLib_Compile_Setup)->Unit(benchmark::kMillisecond)->Iterations(3)->Arg(0)->Arg(1)->Arg(2);

// The first draw of one program (argument: the entry), the program built
// fresh each time: on llvmpipe the draw compiles the program's machine code,
// which is most of a cold start's cost. The shader folder can be replaced by
// ORVA_BENCH_SHADER_FOLDER to compare texts; run with
// MESA_SHADER_CACHE_DISABLE=true so nothing comes from Mesa's disk cache.
void BM_ShaderLib_FirstDraw(benchmark::State& state) {
    if (!gl().ok()) {
        state.SkipWithError(gl().error().c_str());
        return;
    }
    const char* folder = std::getenv("ORVA_BENCH_SHADER_FOLDER");
    const auto entry = static_cast<int32_t>(state.range(0));
    for (auto _ : state) {
        state.PauseTiming();
        SHADER_LIB lib;
        lib.shader_folder = folder && *folder ? folder : ORVA_BENCH_SHADER_DIR;
        lib.init_table();
        for (int32_t i = 0; i < SHADER_LIB::k_entries; ++i) lib.set_enabled(i, i == entry);
        if (!lib.load() || !lib.setup_buffers()) {
            state.SkipWithError("shader library failed");
            break;
        }
        Shader& s = lib.table[static_cast<std::size_t>(entry)];
        glFinish();
        state.ResumeTiming();
        if (!s.attach() || !s.render()) state.SkipWithError("draw failed");
        glFinish();
        state.PauseTiming();
        s.detach();
        state.SetLabel(s.name.c_str());
        lib.release();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_ShaderLib_FirstDraw)->Unit(benchmark::kMillisecond)->Iterations(3)->DenseRange(0, 17);

struct Box {
    std::unique_ptr<UI_View> view;
    std::unique_ptr<RV_Box> rv;
    std::unique_ptr<RV_Prop_Box> prop;
    Render_Ctx ctx;
};

void BM_BoxViews_200_Frame(benchmark::State& state) {
    if (!gl().ok()) {
        state.SkipWithError(gl().error().c_str());
        return;
    }
    Host host;
    Render_Wnd wnd;
    wnd.set_host(&host);
    wnd.shader_dir = ORVA_BENCH_SHADER_DIR;
    gl().bind();
    if (!wnd.load_shader_lib()) {
        state.SkipWithError("shader library failed");
        return;
    }
    // 20 x 10 views of 48 x 48 pixels (argument: the side; 4 shows the cost
    // per draw apart from the pixels): knob rings, dual rings, buttons,
    // value bars, and general one-element rings with a paint function.
    std::vector<Box> boxes(200);
    for (int32_t i = 0; i < 200; ++i) {
        Box& b = boxes[static_cast<std::size_t>(i)];
        b.view = std::make_unique<UI_View>(&wnd);
        b.view->pos = {static_cast<float>(i % 20) * 50.0f, static_cast<float>(i / 20) * 62.0f};
        const auto side = static_cast<float>(state.range(0));
        b.view->size = {side, side};
        b.rv = std::make_unique<RV_Box>();
        b.rv->set_owner_wnd(&wnd);
        b.rv->set_owner(b.view.get());
        const int32_t kind = i % 5;
        b.rv->shape_hint = kind < 4 ? kind + 1 : -1;
        b.prop = std::make_unique<RV_Prop_Box>();
        b.prop->colors.count = 3;
        b.prop->colors.adj = {Color4{0.58f, 0.12f, 0.24f, 1}, Color4{0.55f, 0.85f, 0.55f, 1},
                              Color4{0.1f, 0.8f, 0.5f, 1}, Color4{0, 0, 0, 1}};
        b.prop->values = {0.3f + 0.005f * static_cast<float>(i % 100), 0.5f, 0, 0};
        if (kind == 4) {
            b.prop->shape = RV_Prop::k_ring;
            b.prop->paint.fn[0] = 101;  // tri over the angle
            b.prop->paint.fn_val[0][0] = 0;
            b.prop->paint.fn_kind[0][0] = 1;
            b.prop->paint.fn_ref[0][0] = 18;
            b.prop->paint.op[0] = 1;  // gradient by f0
            b.prop->paint.op_kind[0][2] = 1;
            b.prop->paint.op_ref[0][2] = 9;
            b.prop->paint.op_val[0][2] = 0;
        }
        b.ctx.elem[0] = b.prop.get();
    }
    // One frame first: llvmpipe compiles each program's code at its first draw.
    for (Box& b : boxes) b.rv->run(b.ctx);
    glFinish();
    for (auto _ : state) {
        gl().clear(0.1f, 0.1f, 0.1f, 1.0f);
        for (Box& b : boxes) b.rv->run(b.ctx);
        glFinish();
    }
    wnd.release_gl();
}
BENCHMARK(BM_BoxViews_200_Frame)->Unit(benchmark::kMillisecond)->Arg(48)->Arg(4);

} // namespace
