// The knob: drags from the press point, shift rescaling, wheel steps with
// one undo step per wheel gesture, control-click reset, warps.

#include "Widget_Fixture.h"
#include "views/UI_View_Knob.h"

namespace {

using namespace widgettest;

class Knob : public Widget_Test {
protected:
    UI_View_Knob* knob = nullptr;
    int32_t gain = -1;
    void SetUp() override {
        Widget_Test::SetUp();
        gain = core.module(1);
        knob = wnd.add(std::make_unique<UI_View_Knob>(&wnd), "knob", {"in_gain"}, {0, 0}, {40, 40});
        wnd.build();
        p(gain).set_value(0.0f);
        wnd.update_param_views(gain);
    }
};

struct Drag_Step {
    float dx, dy;  ///< pixels from the press point (dy upwards positive)
    bool shift;
    float want;
};

struct Drag_Case {
    const char* label;
    float start;
    std::vector<Drag_Step> steps;
};

TEST_F(Knob, DragTable) {
    const Drag_Case cases[] = {
        {"up_200_is_full_range", 0.0f, {{0, 100, false, 0.5f}, {0, 200, false, 1.0f}}},
        {"shift_up_2000_is_full_range", 0.0f, {{0, 200, true, 0.1f}, {0, 2000, true, 1.0f}}},
        {"right_1000_is_full_range", 0.0f, {{500, 0, false, 0.5f}, {1000, 0, false, 1.0f}}},
        {"diagonal_adds_both", 0.0f, {{100, 20, false, 0.2f}}},
        {"clamped_both_ends", 0.5f, {{0, 400, false, 1.0f}, {0, -400, false, 0.0f}}},
        {"back_to_press_point_restores", 0.5f, {{0, 40, false, 0.7f}, {0, 0, false, 0.5f}}},
        // Shift pressed mid-drag rescales the whole offset from the press point.
        {"shift_mid_drag_jumps", 0.0f, {{0, 100, false, 0.5f}, {0, 100, true, 0.05f}}},
    };
    const float x0 = 20, y0 = 20;
    for (const Drag_Case& c : cases) {
        p(gain).set_value(c.start);
        wnd.update_param_views(gain);
        press(x0, y0, true);
        for (const Drag_Step& s : c.steps) {
            move(x0 + s.dx, y0 - s.dy, s.shift);
            EXPECT_NEAR(p(gain).cur.value, s.want, 1e-5f) << c.label;
            EXPECT_NEAR(knob->view_value, s.want, 1e-5f) << c.label;
        }
        press(x0 + c.steps.back().dx, y0 - c.steps.back().dy, false);
        EXPECT_EQ(knob->get_view_state(UI_State::tracking), 0) << c.label;
    }
}

TEST_F(Knob, TrackingPushesOneUndoStepAndSetsTheCursor) {
    p(gain).set_value(0.3f);
    wnd.update_param_views(gain);
    press(20, 20, true);
    press(20, 20, false);  // no move: no tracking, nothing sent, no drag cursor
    for (int32_t c : host.cursors) EXPECT_EQ(c, UI_View_Knob::k_cursor_default);
    EXPECT_FLOAT_EQ(p(gain).cur.value, 0.3f);
    core.step_undo(-1);
    EXPECT_FLOAT_EQ(p(gain).cur.value, 0.3f);  // nothing was pushed

    // Released inside and outside the window: the cursor comes back either way.
    for (const float release_y : {10.0f, -5.0f}) {
        p(gain).set_value(0.3f);
        wnd.update_param_views(gain);
        host.cursors.clear();
        press(20, 20, true);
        move(20, 15);
        move(20, 10);
        EXPECT_EQ(host.cursors, std::vector<int32_t>{UI_View_Knob::k_cursor_drag});
        press(20, release_y, false);
        ASSERT_FALSE(host.cursors.empty());
        EXPECT_EQ(host.cursors.back(), UI_View_Knob::k_cursor_default) << release_y;
        EXPECT_NEAR(p(gain).cur.value, 0.35f, 1e-5f);
        core.step_undo(-1);  // the whole drag is one step
        EXPECT_FLOAT_EQ(p(gain).cur.value, 0.3f);
    }
}

TEST_F(Knob, WheelStepsAndOneUndoStepPerGesture) {
    wheel(20, 20, 1.0f);
    EXPECT_NEAR(p(gain).cur.value, 0.01f, 1e-6f);
    wheel(20, 20, 1.0f, true);
    EXPECT_NEAR(p(gain).cur.value, 0.012f, 1e-6f);
    wheel(20, 20, -10.0f);
    EXPECT_FLOAT_EQ(p(gain).cur.value, 0.0f);  // clamped

    struct Case {
        const char* label;
        uint64_t gap_ms;
        float after_undo;
    };
    for (const Case& c : {Case{"200ms_one_step", 200, 0.2f}, Case{"400ms_two_steps", 400, 0.3f}}) {
        p(gain).set_value(0.2f);
        wnd.update_param_views(gain);
        press(200, 200, false);  // a button record ends any gesture
        now += 1000;
        wheel(20, 20, 10.0f);
        now += c.gap_ms;
        wheel(20, 20, 10.0f);
        EXPECT_NEAR(p(gain).cur.value, 0.4f, 1e-5f) << c.label;
        core.step_undo(-1);
        EXPECT_NEAR(p(gain).cur.value, c.after_undo, 1e-5f) << c.label;
    }
}

TEST_F(Knob, ControlClickResetsButNotOnADoubleClick) {
    p(gain).set_value(0.9f);
    now = 5000;
    press(20, 20, true, true);
    EXPECT_FLOAT_EQ(p(gain).cur.value, p(gain).def_val);
    press(20, 20, false, true);
    p(gain).set_value(0.9f);
    now += 100;  // second click of a double click
    press(20, 20, true, true);
    EXPECT_FLOAT_EQ(p(gain).cur.value, 0.9f);
}

TEST_F(Knob, WarpsMapBothWaysAndUnboundKnobsSendNothing) {
    const char* texts[2] = {"x*x", "sqrt(x)"};
    for (int i = 0; i < 2; ++i) {
        knob->warp[i].set_text(texts[i]);
        knob->warp[i].set_vars({"x"});
        knob->warp_compiled[i] = knob->warp[i].compile();
        ASSERT_TRUE(knob->warp_compiled[i]);
    }
    p(gain).set_value(0.25f);
    wnd.update_param_views(gain);
    EXPECT_NEAR(knob->view_value, 0.0625f, 1e-6f);
    knob->view_value = 0.09f;
    wheel(20, 20, 0.0f);
    EXPECT_NEAR(p(gain).cur.value, 0.3f, 1e-5f);

    knob->param_ids.clear();
    p(gain).set_value(0.5f);
    press(200, 200, false);
    now += 1000;
    wheel(20, 20, 10.0f);
    EXPECT_FLOAT_EQ(p(gain).cur.value, 0.5f);
}

TEST(KnobFactory, MadeByTypeName) {
    UI_Wnd w;
    auto v = w.factory().make("knob", &w);
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(v->type_id, k_view_knob);
    EXPECT_TRUE(v->capture_on);
    EXPECT_NE(dynamic_cast<UI_View_Knob*>(v.get()), nullptr);
}

} // namespace
