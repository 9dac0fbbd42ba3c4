// Data render views: the drawing entries, the double-buffered series table,
// pixels of curves, fills and bars, and a writer committing while frames draw.

#include "Render_Fixture.h"

#include "render/RV_Paint.h"
#include "ui/UI_Var_Set.h"
#include "vg/VG_Extras.h"
#include "vg/nanovg_gl.h"

#include "../vg/Pixels.h"

#include <atomic>
#include <thread>

namespace {

using namespace rendertest;

TEST(Data_Load, DrawEntriesAndTheirArguments) {
    Render_Fixture f;
    UI_Var v;
    v.text = "bar(3, 0, 1, 0.5)";
    f.wnd.tables.vars.vars["bars"] = v;
    f.set_file(R"Y(
a:
  bipolar: 1
  draw: "curve(0, 0, 1, 0.01); fill"
b:
  draw: bars
c:
  draw: "shape(1, 0.01); wave(1); fill(1)"
d:
  draw: "curve(1, x)"
)Y");
    RV_Prop_Data p;
    ASSERT_TRUE(f.load(p, {"a", "b"}));
    EXPECT_EQ(p.bipolar, 0);  // set anew by the path "b", which has no "/bipolar"
    ASSERT_EQ(p.draw.size(), 3u);
    EXPECT_EQ(p.draw[0].kind, Data_Draw_Entry::k_curve);
    EXPECT_EQ(p.draw[0].args, (std::vector<float>{0, 0, 1, 0.01f}));
    EXPECT_EQ(p.draw[1].kind, Data_Draw_Entry::k_fill);
    EXPECT_TRUE(p.draw[1].args.empty());
    EXPECT_EQ(p.draw[2].kind, Data_Draw_Entry::k_bar);
    EXPECT_EQ(p.draw[2].args, (std::vector<float>{3, 0, 1, 0.5f}));

    RV_Prop_Data q;
    bool ok = true;
    captured([&] { ok = f.load(q, {"a"}); });
    EXPECT_EQ(q.bipolar, 1);
    captured([&] { ok = f.load(q, {"c"}); });
    EXPECT_FALSE(ok);
    ASSERT_EQ(q.draw.size(), 4u);  // two of "a", the shape and an empty curve for "wave"
    EXPECT_EQ(q.draw[2].kind, Data_Draw_Entry::k_shape);
    EXPECT_EQ(q.draw[3].kind, Data_Draw_Entry::k_curve);
    EXPECT_TRUE(q.draw[3].args.empty());

    RV_Prop_Data r;
    captured([&] { ok = f.load(r, {"d"}); });
    EXPECT_FALSE(ok);  // an argument that is not a number ends the list
    ASSERT_EQ(r.draw.size(), 1u);
    EXPECT_EQ(r.draw[0].args, (std::vector<float>{1}));
}

TEST(Data_Table, ResizeSidesAndSwap) {
    RV_Data d;
    EXPECT_EQ(d.get_series_buffer(0, 0), nullptr);
    EXPECT_TRUE(d.resize(2, 4));
    float* hidden = d.get_series_buffer(1, 1);
    ASSERT_NE(hidden, nullptr);
    hidden[3] = 7.0f;
    EXPECT_FALSE(d.resize(2, 4));  // same shape: data kept
    EXPECT_EQ(d.get_series_buffer(1, 1)[3], 7.0f);
    d.swap_buffers();
    EXPECT_EQ(d.get_series_buffer(1, 0), hidden);  // the written side is now the front
    EXPECT_EQ(d.get_series_buffer(1, 0)[3], 7.0f);
    EXPECT_TRUE(d.resize(3, 4));  // another shape zeroes both sides
    for (int32_t side = 0; side < 2; ++side)
        for (int32_t s = 0; s < 3; ++s)
            for (int32_t i = 0; i < 4; ++i) EXPECT_EQ(d.get_series_buffer(s, side)[i], 0.0f);
    EXPECT_EQ(d.get_series_buffer(3, 0), nullptr);
    EXPECT_EQ(d.get_series_buffer(-1, 0), nullptr);
    EXPECT_TRUE(d.resize(3, 0));
    EXPECT_EQ(d.get_series_buffer(0, 0), nullptr);
}

struct Vg_Deleter {
    void operator()(NVGcontext* c) const { nvgDeleteGL3(c); }
};

/// A data view over the owner at (0, 0) of 100 x 100 on a 100 x 100 image;
/// colours 0 red, 1 green, 2 blue, 3 white.
struct Data_Draw : Render_Fixture {
    std::unique_ptr<NVGcontext, Vg_Deleter> ctx{vg::create_image_context(0)};
    RV_Data rv;
    RV_Prop_Data p;
    Render_Ctx rc;

    Data_Draw() {
        wnd.vg = ctx.get();
        owner.size = {100, 100};
        rv.set_owner(&owner);
        rv.set_owner_wnd(&wnd);
        rc.elem[0] = &p;
        p.present = true;
        parse_color_entry(p.colors, {"RGB(255, 0, 0)", "RGB(0, 255, 0)", "RGB(0, 0, 255)", "RGB(255, 255, 255)"},
                          nullptr);
    }
    void data(std::vector<float> x, std::vector<float> y, std::vector<float> g = {}) {
        const int32_t n = static_cast<int32_t>(x.size());
        const float* s[3] = {x.data(), y.data(), g.data()};
        rv.resize(g.empty() ? 2 : 3, n);
        rv.commit(s, g.empty() ? 2 : 3, n);
    }
    void draw(std::vector<Data_Draw_Entry> entries) {
        p.draw = std::move(entries);
        nvgBeginFrame(wnd.vg, 100, 100, 1.0f);
        vg::clear_image(wnd.vg, 0);
        rv.run(rc);
        nvgEndFrame(wnd.vg);
    }
    uint32_t at(int32_t x, int32_t y) const { return vg::image(wnd.vg).at(x, y); }
    vgtest::Ink_Box ink() const {
        const vg::Image_View im = vg::image(wnd.vg);
        return vgtest::ink_box(im.pixels, im.width, im.height);
    }
};

constexpr uint32_t k_red = 0xFFFF0000u, k_green = 0xFF00FF00u, k_blue = 0xFF0000FFu, k_none = 0;

TEST(Data_Draw, CurveAndFill) {
    Data_Draw d;
    d.data({0, 1}, {0.25f, 0.25f});
    d.draw({{Data_Draw_Entry::k_curve, {0, 0, 1, 0.04f}}});  // 4 px wide line at y = 75
    EXPECT_EQ(d.at(50, 75), k_red);
    EXPECT_EQ(d.at(50, 70), k_none);
    EXPECT_EQ(d.at(50, 80), k_none);

    d.draw({{Data_Draw_Entry::k_fill, {0, 0, 1}}});  // colour 1 below the curve
    EXPECT_EQ(d.at(50, 90), k_green);
    EXPECT_EQ(d.at(50, 60), k_none);

    d.draw({{Data_Draw_Entry::k_fill, {2, 0, 2}}});  // vertical gradient red (bottom) to blue (top)
    const uint32_t low = d.at(50, 98), high = d.at(50, 77);
    EXPECT_GT(vgtest::red(low), vgtest::red(high));
    EXPECT_LT(vgtest::blue(low), vgtest::blue(high));
}

TEST(Data_Draw, BarsPlainBipolarAndBlended) {
    Data_Draw d;
    d.data({0.25f, 0.75f}, {0.5f, 1.0f});
    d.draw({{Data_Draw_Entry::k_bar, {0, 2, 1, 0.1f}}});  // mode 0 uses its own colour a[1]
    EXPECT_EQ(d.at(25, 60), k_blue);
    EXPECT_EQ(d.at(25, 40), k_none);
    EXPECT_EQ(d.at(75, 10), k_blue);
    EXPECT_EQ(d.at(50, 90), k_none);

    d.p.bipolar = 1;
    d.data({0.25f, 0.75f}, {0.5f, -0.5f});
    d.draw({{Data_Draw_Entry::k_bar, {0, 0, 1, 0.1f}}});
    EXPECT_EQ(d.at(25, 30), k_red);  // rises from the middle line by a quarter height
    EXPECT_EQ(d.at(25, 20), k_none);
    EXPECT_EQ(d.at(25, 60), k_none);
    EXPECT_EQ(d.at(75, 70), k_red);  // hangs from it
    EXPECT_EQ(d.at(75, 80), k_none);

    d.p.bipolar = 0;
    d.data({0.25f, 0.75f}, {1, 1}, {0.0f, 1.0f});
    d.draw({{Data_Draw_Entry::k_bar, {3, 0, 2, 0.1f}}});  // blended by series 2
    EXPECT_EQ(d.at(25, 50), k_red);
    EXPECT_EQ(d.at(75, 50), k_blue);
    d.data({0.25f, 0.75f}, {1, 1});  // two series blend by 0
    d.draw({{Data_Draw_Entry::k_bar, {3, 0, 2, 0.1f}}});
    EXPECT_EQ(d.at(75, 50), k_red);
}

TEST(Data_Draw, MarkersAndEntriesWithoutArguments) {
    Data_Draw d;
    d.data({0.5f}, {0.5f});
    std::string out = captured([&] {
        d.draw({{Data_Draw_Entry::k_curve, {}}, {Data_Draw_Entry::k_shape, {1, 0.1f}}});
    });
    EXPECT_NE(out.find("RV_Data::render_nvg() L.arg.empty()"), std::string::npos);
    EXPECT_EQ(d.at(50, 50), k_red);
    EXPECT_EQ(d.at(50, 41), k_red);  // radius 10
    EXPECT_EQ(d.at(50, 38), k_none);
}

TEST(Data_Draw, NothingWithoutTwoSeriesAndStillDrawsDuringACommit) {
    Data_Draw d;
    d.draw({{Data_Draw_Entry::k_fill, {0, 0, 1}}});
    EXPECT_TRUE(d.ink().empty());
    d.data({0, 1}, {1, 1});
    d.rv.update_in_progress.store(1);
    d.draw({{Data_Draw_Entry::k_fill, {0, 0, 1}}});
    EXPECT_EQ(d.at(50, 50), k_green);  // the front side is complete
    d.rv.update_in_progress.store(0);
    d.rc.elem[0] = nullptr;
    d.draw({{Data_Draw_Entry::k_fill, {0, 0, 1}}});
    EXPECT_TRUE(d.ink().empty());
}

// A writer commits flat curves at changing heights while the UI thread
// draws: every frame shows one complete curve (a level line, never a mix of
// two commits), and the table hand-over is race-free under ThreadSanitizer.
TEST(Data_Threads, WriterCommitsWhileFramesDraw) {
    Data_Draw d;
    constexpr int32_t n = 64;
    d.rv.resize(2, n);
    d.p.draw = {{Data_Draw_Entry::k_curve, {0, 0, 1, 0.02f}}};
    std::atomic<bool> stop{false};
    std::atomic<int32_t> commits{0};
    std::thread writer([&] {
        std::vector<float> x(n), y(n);
        for (int32_t i = 0; i < n; ++i) x[static_cast<std::size_t>(i)] = static_cast<float>(i) / (n - 1);
        const float* s[2] = {x.data(), y.data()};
        for (int32_t k = 0; !stop.load(std::memory_order_acquire); ++k) {
            std::fill(y.begin(), y.end(), 0.1f + 0.8f * static_cast<float>(k % 9) / 8.0f);
            d.rv.commit(s, 2, n);
            commits.fetch_add(1, std::memory_order_release);
            if (k % 16 == 0) std::this_thread::yield();
        }
    });
    while (commits.load(std::memory_order_acquire) == 0) std::this_thread::yield();
    int32_t drawn = 0;
    for (int32_t frame = 0; frame < 300; ++frame) {
        nvgBeginFrame(d.wnd.vg, 100, 100, 1.0f);
        vg::clear_image(d.wnd.vg, 0);
        d.rv.run(d.rc);
        nvgEndFrame(d.wnd.vg);
        const vgtest::Ink_Box b = d.ink();
        if (b.empty()) continue;
        ++drawn;
        EXPECT_LE(b.y1 - b.y0, 4) << "frame " << frame;
    }
    stop.store(true, std::memory_order_release);
    writer.join();
    EXPECT_EQ(drawn, 300);
    EXPECT_GT(commits.load(), 1);
}

} // namespace
