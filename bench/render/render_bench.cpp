// Render views on the image target: data views committed and drawn, text
// views measured and drawn, and a full display page (6 curves, 60 texts)
// at 1000 x 621 pixels, frame begin and flush included.

#include "render/RV_Paint.h"
#include "render/RV_Prop.h"
#include "render/RenderView.h"
#include "ui/UI_Wnd.h"
#include "vg/VG_Extras.h"
#include "vg/nanovg_gl.h"
#include "views/UI_View.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <vector>

namespace {

using namespace QEV::UI;

constexpr int32_t k_points = 1000;

// A window, one owner view and the render views on it, drawn into an image context. Each view
// shares its index with its property object. Both are held by unique_ptr, so the addresses handed
// to Render_Ctx stay put while the vectors grow. wnd must come before owner, which takes its
// address.
struct Page {
    UI_Wnd wnd;
    UI_View owner{&wnd};
    NVGcontext* vg = vg::create_image_context(0);
    std::vector<std::unique_ptr<RV_Data>> curves;
    std::vector<std::unique_ptr<RV_Prop_Data>> curve_props;
    std::vector<std::unique_ptr<RV_Text>> texts;
    std::vector<std::unique_ptr<RV_Prop_Text>> text_props;
    // Scratch rows shared by the curves: x is filled once, y again for each curve in commit().
    std::vector<float> x, y;

    Page(int32_t n_curves, int32_t n_texts) : x(k_points), y(k_points) {
        wnd.vg = vg;
        wnd.font_dir = ORVA_BENCH_FONT_DIR;
        owner.size = {1000, 621};
        // Dividing by 999 rather than 1000 makes the last point land exactly on 1.
        for (int32_t i = 0; i < k_points; ++i) x[static_cast<std::size_t>(i)] = static_cast<float>(i) / (k_points - 1);
        for (int32_t c = 0; c < n_curves; ++c) {
            auto rv = std::make_unique<RV_Data>();
            rv->set_owner(&owner);
            rv->set_owner_wnd(&wnd);
            // Two rows, x and y, of the same size that commit() passes later.
            rv->resize(2, k_points);
            auto p = std::make_unique<RV_Prop_Data>();
            p->present = true;
            p->draw = {{Data_Draw_Entry::k_curve, {0, 0, 1, 0.004f}}};
            parse_color_entry(p->colors, {"HSL(200, 80, 60)"}, nullptr);
            curves.push_back(std::move(rv));
            curve_props.push_back(std::move(p));
        }
        for (int32_t t = 0; t < n_texts; ++t) {
            auto rv = std::make_unique<RV_Text>();
            rv->set_owner(&owner);
            rv->set_owner_wnd(&wnd);
            rv->size = {80, 20};
            // Ten texts to a row: number 57 goes to column 7 of row 5, at (700, 150). Even 100
            // texts end at y = 290, inside the 621 pixels.
            rv->pos = {static_cast<float>(t % 10) * 100.0f, static_cast<float>(t / 10) * 30.0f};
            auto p = std::make_unique<RV_Prop_Text>();
            p->present = true;
            p->font_file = "DejaVuSans.ttf";
            p->font_size = 13.0f;
            p->text_ops = {"append", " dB"};
            p->text_anchor[0] = 2;
            p->text_align[0] = 1;
            parse_color_entry(p->colors, {"RGB(230, 230, 230)"}, nullptr);
            texts.push_back(std::move(rv));
            text_props.push_back(std::move(p));
        }
    }
    ~Page() { nvgDeleteGL3(vg); }

    // Moves each sine by 0.01 rad per frame, which is also the step between points, so the curve
    // shifts by one point and the data differ from frame to frame. Curves lie one radian apart,
    // with values from 0.1 to 0.9.
    void commit(int64_t frame) {
        for (std::size_t c = 0; c < curves.size(); ++c) {
            const double ph = static_cast<double>(frame) * 0.01 + static_cast<double>(c);
            for (int32_t i = 0; i < k_points; ++i)
                y[static_cast<std::size_t>(i)] = 0.5f + 0.4f * static_cast<float>(std::sin(ph + i * 0.01));
            const float* s[2] = {x.data(), y.data()};
            curves[c]->commit(s, 2, k_points);
        }
    }
    void draw_curves() {
        for (std::size_t c = 0; c < curves.size(); ++c) {
            Render_Ctx ctx;
            ctx.elem[0] = curve_props[c].get();
            curves[c]->run(ctx);
        }
    }
    void draw_texts(int64_t frame) {
        for (std::size_t t = 0; t < texts.size(); ++t) {
            Render_Ctx ctx;
            ctx.elem[0] = text_props[t].get();
            // The number runs from -48 to 48 and differs between neighbouring frames: at frame 0,
            // text 0 shows -48 and text 96 shows 48, then text 97 starts again at -48.
            text_props[t]->text = std::to_string((frame + static_cast<int64_t>(t)) % 97 - 48).c_str();
            texts[t]->run(ctx);
        }
    }
};

void BM_DataView_6x1000_Commit_Draw(benchmark::State& state) {
    Page page(6, 0);
    int64_t frame = 0;
    for (auto _ : state) {
        nvgBeginFrame(page.vg, 1000, 621, 1.0f);
        page.commit(frame++);
        page.draw_curves();
        nvgEndFrame(page.vg);
    }
}
BENCHMARK(BM_DataView_6x1000_Commit_Draw)->Unit(benchmark::kMillisecond);

void BM_TextViews_100_Measure_Draw(benchmark::State& state) {
    Page page(0, 100);
    int64_t frame = 0;
    for (auto _ : state) {
        nvgBeginFrame(page.vg, 1000, 621, 1.0f);
        float w = 0, h = 0;
        // The measured string is fixed, while draw_texts() draws changing ones, so each pass holds
        // 100 measurements and 100 draws.
        for (auto& p : page.text_props) p->measure_text(page.wnd, "-48.5 dB", w, h);
        page.draw_texts(frame++);
        nvgEndFrame(page.vg);
        benchmark::DoNotOptimize(w);
    }
}
BENCHMARK(BM_TextViews_100_Measure_Draw)->Unit(benchmark::kMillisecond);

void BM_FullPage_6Curves_60Texts(benchmark::State& state) {
    Page page(6, 60);
    int64_t frame = 0;
    for (auto _ : state) {
        nvgBeginFrame(page.vg, 1000, 621, 1.0f);
        // The two benchmarks above do not clear, so the cost of filling the whole image is in this
        // figure alone.
        vg::clear_image(page.vg, 0xFF101010u);
        page.commit(frame);
        page.draw_curves();
        // The frame number advances here, after commit() has used it, so curves and texts belong
        // to the same frame.
        page.draw_texts(frame++);
        nvgEndFrame(page.vg);
    }
}
BENCHMARK(BM_FullPage_6Curves_60Texts)->Unit(benchmark::kMillisecond);

} // namespace
