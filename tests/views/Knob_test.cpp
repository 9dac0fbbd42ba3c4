// The knob: drags from the press point, shift rescaling, wheel steps with
// one undo step per wheel gesture, control-click reset, warps (on the
// recording host); a drag ended outside the window (on the window).

#include "Pointer_Records.h"
#include "Recording_Host.h"
#include "Widget_Fixture.h"
#include "foundation/Format.h"
#include "views/UI_View_Knob.h"

#include <algorithm>
#include <string>

namespace {

using namespace widgettest;

// A knob on the recording host, bound to the continuous parameter 0
// (0 .. 1): what it asks of its window is the test's record.
class Knob : public testing::Test {
protected:
    viewtest::Recording_Host host;
    UI_View_Knob* knob = host.add(std::make_unique<UI_View_Knob>(&host), "knob", {0}, {0, 0}, {40, 40});
    uint64_t now = 1000;

    void SetUp() override { show(0.0f); }
    void show(float v) {
        host.p(0).set_value(v);
        host.refresh(0);
    }
    float value() { return host.p(0).cur.value; }
    void move(float x, float y, bool shift = false) {
        host.mouse(viewtest::mouse_record(Mouse_Type::move, x, y, now, shift));
    }
    void press(float x, float y, bool down, bool ctrl = false) {
        host.mouse(viewtest::button_record(x, y, down, now, ctrl));
    }
    void wheel(float x, float y, float delta, bool shift = false) {
        host.mouse(viewtest::wheel_record(x, y, delta, now, shift));
    }
    /// How many of the recorded calls begin with `head`.
    long count(std::string_view head) const {
        return std::count_if(host.calls.begin(), host.calls.end(),
                             [&](const sz::string& c) { return ::as_view(c).substr(0, head.size()) == head; });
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
        show(c.start);
        press(x0, y0, true);
        for (const Drag_Step& s : c.steps) {
            move(x0 + s.dx, y0 - s.dy, s.shift);
            EXPECT_NEAR(value(), s.want, 1e-5f) << c.label;
            EXPECT_NEAR(knob->view_value, s.want, 1e-5f) << c.label;
        }
        press(x0 + c.steps.back().dx, y0 - c.steps.back().dy, false);
        EXPECT_EQ(knob->get_view_state(UI_State::tracking), 0) << c.label;
    }
}

TEST_F(Knob, ADragIsOneUndoStepBetweenTheDragAndTheDefaultCursor) {
    show(0.3f);
    press(20, 20, true);
    press(20, 20, false);  // no move: no tracking, nothing sent, no drag cursor
    EXPECT_EQ(count("undo"), 0);
    EXPECT_EQ(count("value"), 0);
    EXPECT_EQ(count("cursor " + std::to_string(UI_View_Knob::k_cursor_drag)), 0);
    EXPECT_FLOAT_EQ(value(), 0.3f);

    host.calls.clear();
    press(20, 20, true);
    move(20, 15);
    move(20, 10);
    press(20, 10, false);
    // The press point is 0.3; 5 and 10 pixels up add 0.025 and 0.05.
    const std::vector<sz::string> want = {"undo 0", format_str("cursor %d", UI_View_Knob::k_cursor_drag),
                                          "value 0 0.325 n", "value 0 0.35 n"};
    ASSERT_GT(host.calls.size(), want.size());
    EXPECT_EQ(std::vector<sz::string>(host.calls.begin(), host.calls.begin() + 4), want);
    // The release puts the default cursor back and sends nothing more.
    for (std::size_t i = want.size(); i < host.calls.size(); ++i)
        EXPECT_EQ(host.calls[i], format_str("cursor %d", UI_View_Knob::k_cursor_default)) << i;
    EXPECT_NEAR(value(), 0.35f, 1e-5f);
}

TEST_F(Knob, WheelStepsAndOneUndoStepPerGesture) {
    wheel(20, 20, 1.0f);
    EXPECT_NEAR(value(), 0.01f, 1e-6f);
    wheel(20, 20, 1.0f, true);
    EXPECT_NEAR(value(), 0.012f, 1e-6f);
    wheel(20, 20, -10.0f);
    EXPECT_FLOAT_EQ(value(), 0.0f);  // clamped

    struct Case {
        const char* label;
        uint64_t gap_ms;
        long undo_steps;
    };
    for (const Case& c : {Case{"200ms_one_step", 200, 1}, Case{"400ms_two_steps", 400, 2}}) {
        show(0.2f);
        press(200, 200, false);  // a button record ends any gesture
        host.calls.clear();
        now += 1000;
        wheel(20, 20, 10.0f);
        now += c.gap_ms;
        wheel(20, 20, 10.0f);
        EXPECT_NEAR(value(), 0.4f, 1e-5f) << c.label;
        EXPECT_EQ(count("undo 0"), c.undo_steps) << c.label;
        EXPECT_EQ(count("value 0"), 2) << c.label;
        ASSERT_FALSE(host.calls.empty());
        EXPECT_EQ(host.calls.front(), "undo 0") << c.label;  // before the gesture's first step
    }
}

TEST_F(Knob, ControlClickResetsButNotOnADoubleClick) {
    show(0.9f);
    now = 5000;
    press(20, 20, true, true);
    EXPECT_EQ(host.calls, std::vector<sz::string>{"reset 0"});
    EXPECT_FLOAT_EQ(value(), host.p(0).def_val);
    press(20, 20, false, true);
    show(0.9f);
    host.calls.clear();
    now += 100;  // second click of a double click
    press(20, 20, true, true);
    EXPECT_EQ(count("reset"), 0);
    EXPECT_FLOAT_EQ(value(), 0.9f);
}

TEST_F(Knob, WarpsMapBothWaysAndUnboundKnobsSendNothing) {
    const char* texts[2] = {"x*x", "sqrt(x)"};
    for (int i = 0; i < 2; ++i) {
        knob->warp[i].set_text(texts[i]);
        knob->warp[i].set_vars({"x"});
        knob->warp_compiled[i] = knob->warp[i].compile();
        ASSERT_TRUE(knob->warp_compiled[i]);
    }
    show(0.25f);
    EXPECT_NEAR(knob->view_value, 0.0625f, 1e-6f);
    knob->view_value = 0.09f;
    wheel(20, 20, 0.0f);
    EXPECT_NEAR(value(), 0.3f, 1e-5f);

    knob->param_ids.clear();
    show(0.5f);
    press(200, 200, false);
    host.calls.clear();
    now += 1000;
    wheel(20, 20, 10.0f);
    EXPECT_TRUE(host.calls.empty());
    EXPECT_FLOAT_EQ(value(), 0.5f);
}

// ---- on the window --------------------------------------------------------
// A drag released outside the window ends there too: the window tells the
// knob, which puts the cursor back; and the core keeps the drag as one undo
// step.
class Knob_In_Window : public Widget_Test {
protected:
    UI_View_Knob* knob = nullptr;
    int32_t gain = -1;
    void SetUp() override {
        Widget_Test::SetUp();
        gain = core.module(1);
        knob = wnd.add(std::make_unique<UI_View_Knob>(&wnd), "knob", {"in_gain"}, {0, 0}, {40, 40});
        wnd.build();
    }
};

TEST_F(Knob_In_Window, AReleaseInsideOrOutsideEndsTheDragAsOneUndoStep) {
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
        EXPECT_EQ(knob->get_view_state(UI_State::tracking), 0) << release_y;
        EXPECT_NEAR(p(gain).cur.value, 0.35f, 1e-5f);
        core.step_undo(-1);  // the whole drag is one step
        EXPECT_FLOAT_EQ(p(gain).cur.value, 0.3f);
    }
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
