// The level meter: bar positions on decibel and linear scales, equal range
// ends, the clip threshold in decibels, tags, and the hand-over of its
// settings and scale to the window.

#include "Widget_Fixture.h"
#include "render/RV_Prop.h"
#include "render/RenderView.h"
#include "views/UI_View_Vum.h"

#include <cmath>
#include <limits>

namespace {

using namespace widgettest;

struct Pos_Case {
    const char* label;
    std::vector<float> db, lin;
    double v;
    float want;
};

TEST(Vum, PositionTable) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const Pos_Case cases[] = {
        {"db_minus_20", {-60, 0}, {}, 0.1, 2.0f / 3.0f},
        {"db_full", {-60, 0}, {}, 1.0, 1.0f},
        {"db_below_range", {-60, 0}, {}, 0.0005, 0.0f},
        {"db_zero", {-60, 0}, {}, 0.0, 0.0f},
        {"db_nan", {-60, 0}, {}, nan, 0.0f},
        {"db_negative_value", {-60, 0}, {}, -0.5, 0.0f},
        {"db_wins_over_linear", {-60, 0}, {0, 2}, 0.1, 2.0f / 3.0f},
        {"linear_quarter", {}, {0, 2}, 0.5, 0.25f},
        {"linear_above", {}, {0, 2}, 3.0, 1.0f},
        {"linear_equal_ends_below", {}, {1, 1}, 0.5, 0.0f},
        {"linear_equal_ends_at", {}, {1, 1}, 1.0, 1.0f},
        {"db_equal_ends_above", {-6, -6}, {}, 1.0, 1.0f},
        {"db_equal_ends_below", {-6, -6}, {}, 0.1, 0.0f},
    };
    for (const Pos_Case& c : cases) {
        UI_View_Vum m(nullptr);
        m.set_ranges(c.db, c.lin);
        EXPECT_NEAR(m.position(c.v), c.want, 1e-5f) << c.label;
        EXPECT_TRUE(std::isfinite(m.position(c.v))) << c.label;
    }
}

TEST(Vum, ClipThreshold) {
    UI_View_Vum m(nullptr);
    EXPECT_FLOAT_EQ(m.clip_threshold, 1000.0f);
    m.set_clip_threshold({-1.0f}, {0.5f});
    EXPECT_NEAR(m.clip_threshold, 0.891f, 1e-3f);
    m.set_clip_threshold({}, {0.5f});
    EXPECT_FLOAT_EQ(m.clip_threshold, 0.5f);
    m.set_clip_threshold({0.0f}, {});
    EXPECT_FLOAT_EQ(m.clip_threshold, 1.0f);
}

// A report asks for a frame only when a bar moves: a meter decaying below
// the bottom of its range, or resting at silence, draws nothing new.
TEST(Vum, AReportChangesTheViewOnlyWhenABarMoves) {
    UI_View_Vum m(nullptr);
    m.set_ranges({-60.0f, 0.0f}, {});
    QEV::CORE::Vum_Report r;
    EXPECT_FALSE(m.on_meter_report(r)) << "silence after silence";
    r.peak = 0.5;
    EXPECT_TRUE(m.on_meter_report(r));
    EXPECT_FALSE(m.on_meter_report(r)) << "the same report again";
    r.peak = 1e-4;  // -80 dB: below the range, like silence
    EXPECT_TRUE(m.on_meter_report(r));
    r.peak = 1e-5;
    EXPECT_FALSE(m.on_meter_report(r));
    r.hold = 0.25;
    EXPECT_TRUE(m.on_meter_report(r));

    // A bar 200 pixels long: steps below half a pixel draw nothing new until
    // they add up to half a pixel.
    UI_View_Vum load(nullptr);
    load.set_ranges({}, {0, 1});
    load.size = {10.0f, 200.0f};
    QEV::CORE::Vum_Report l;
    l.value = 0.1;
    EXPECT_TRUE(load.on_meter_report(l));
    l.value = 0.1015;  // 0.3 px
    EXPECT_FALSE(load.on_meter_report(l));
    EXPECT_DOUBLE_EQ(load.meter.value, 0.1015) << "the next frame draws the latest report";
    l.value = 0.103;  // 0.6 px from the last bar that moved
    EXPECT_TRUE(load.on_meter_report(l));
}

TEST(Vum, RenderViewsDrawTheTaggedValue) {
    UI_View_Vum m(nullptr);
    m.set_ranges({}, {0, 1});
    QEV::CORE::Vum_Report r;
    r.value = 0.1;
    r.rms = 0.2;
    r.peak = 0.3;
    r.hold = 0.4;
    m.on_meter_report(r);
    RV_Prop_Box e[4];
    for (auto& p : e) p.values[0] = -1.0f;
    Render_Ctx ctx;
    for (int i = 0; i < 4; ++i) ctx.elem[static_cast<std::size_t>(i)] = &e[i];
    RV_Box box;
    struct Case {
        const char* tag;
        float want;
    };
    for (const Case c : {Case{"VALUE", 0.1f}, Case{"RMS", 0.2f}, Case{"PEAK", 0.3f}, Case{"HOLD", 0.4f},
                         Case{"rms", 0.0f}, Case{"", 0.0f}}) {
        box.tag = c.tag;
        m.update_render_view(&box, ctx);
        for (int i = 0; i < 3; ++i) EXPECT_NEAR(e[i].values[0], c.want, 1e-6f) << c.tag;
        EXPECT_FLOAT_EQ(e[3].values[0], -1.0f);  // the fourth slot keeps its value
    }
    RV_Text text;
    e[0].values[0] = 7.0f;
    text.tag = "VALUE";
    m.update_render_view(&text, ctx);
    EXPECT_FLOAT_EQ(e[0].values[0], 7.0f);
}

class VumWnd : public Widget_Test {};

TEST_F(VumWnd, WindowLinksScaleAndSettings) {
    ASSERT_FALSE(core.meter_names.empty());
    const sz::string id = core.meter_names[0] + sz::string("(VUM)");
    auto* m = wnd.add(std::make_unique<UI_View_Vum>(&wnd), id.c_str());
    m->set_ranges({}, {0, 1});
    m->peak_decay_s = 0.3f;
    m->peak_hold_s = 1.5f;
    wnd.build();
    wnd.link_meter_views(static_cast<int32_t>(core.meter_names.size()));
    ASSERT_EQ(wnd.meter_links[0].vum, m);
    EXPECT_FALSE(wnd.meter_links[0].decibels);
    float release = 0, hold = 0;
    ASSERT_TRUE(wnd.meter_view_settings(0, release, hold));
    EXPECT_FLOAT_EQ(release, 300.0f);
    EXPECT_FLOAT_EQ(hold, 1500.0f);
    EXPECT_FALSE(wnd.meter_view_settings(99, release, hold));
}

TEST(VumFactory, MadeByTypeName) {
    UI_Wnd w;
    auto v = w.factory().make("vum", &w);
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(v->type_id, k_view_vum);
}

} // namespace
