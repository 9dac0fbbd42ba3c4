// The position display (plane steps, warp mapping, dead zone, unbound
// parameters), the plain box's render update and the step editor's rules.

#include "ui/UI_Fakes.h"
#include "views/UI_View_Multistep_Edit.h"
#include "views/UI_View_PosDisplay.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace {

using namespace uitest;
using namespace QEV::UI;

// Checks views by putting pointer values straight into a fake window's mouse record and calling
// the view's handler, with no event routing in between; the box and ring tests call the drawing
// side directly. The window lists the value and index writes it gets in place of applying them, so
// a test reads the edits there and the geometry from the view's own fields. Small fixtures pair a
// window with one view at round pixel numbers, built anew for each test. The mouse record stays as
// set between calls, so calling a handler twice repeats the same input.
class Param_Wnd : public Test_Wnd {
public:
    void set_param_value(int32_t i, float x, bool normalised) override {
        values.push_back({i, x});
        // The views under test must send plain parameter units; a normalised write fails the test
        // at once.
        EXPECT_FALSE(normalised);
    }
    void set_param_index(int32_t i, int32_t k) override { indexes.push_back({i, k}); }
    void on_view_data_changed(UI_View*, const sz::string&) override { ++notes; }
    void set_cursor(int32_t id) override { cursor = id; }
    std::vector<std::pair<int32_t, float>> values;
    std::vector<std::pair<int32_t, int32_t>> indexes;
    int32_t notes = 0;
    int32_t cursor = -1;
};

/// A display at (100, 100) px, 200 px square, grid 200 px wide, scale 10,
/// bound to parameters 7, 8, 9 (x, y, z) and 10 (warp).
struct Pos {
    // Declared before the view, so the window is built first and outlives the view that holds its
    // address.
    Param_Wnd wnd;
    UI_View_PosDisplay view{&wnd};
    Pos() {
        view.pos = {100, 100};
        view.size = {200, 200};
        view.grid.grid_px = {100, 100, 200, 200};
        view.grid.grid_scale = 10.0f;
        view.axis_params = {7, 8, 9};
        view.warp_param = 10;
    }
    // Coordinates are window pixels, not offsets: the display's centre is (200, 200) and its top
    // left corner (100, 100).
    void press(float x, float y, int32_t button = 0) {
        wnd.mouse.x = x;
        wnd.mouse.y = y;
        wnd.mouse.button = button;
        view.onMouseClickedDown(1);
    }
};

struct Corner_Case {
    float dx, dy;
    bool steps;
};
class PosCorner : public testing::TestWithParam<Corner_Case> {};
TEST_P(PosCorner, StepsThePlaneOnlyInsideTheBox) {
    Pos p;
    p.press(100 + GetParam().dx, 100 + GetParam().dy);
    EXPECT_EQ(p.view.plane, GetParam().steps ? 1 : 0);
    // A press does one thing or the other: inside the box it steps the plane and writes nothing,
    // outside it writes coordinates and leaves the plane.
    EXPECT_EQ(p.wnd.values.empty(), GetParam().steps);
}
// The box's edges are both outside: an offset of 49 px steps the plane, while 50 px and 0 px fall
// through to the coordinate write.
INSTANTIATE_TEST_SUITE_P(Cases, PosCorner,
                         testing::Values(Corner_Case{49, 49, true}, Corner_Case{50, 10, false},
                                         Corner_Case{0, 10, false}));

TEST(PosDisplay, PlanesCycleThroughTheTable) {
    Pos p;
    // Each row is the plane after one more press, then its horizontal and vertical axis (0 = x, 1
    // = y, 2 = z). The third press wraps back to plane 0, the x-y plane the display starts in.
    const int32_t expect[3][3] = {{1, 0, 2}, {2, 1, 2}, {0, 0, 1}};
    for (const auto& e : expect) {
        p.press(110, 110);
        EXPECT_EQ(p.view.plane, e[0]);
        EXPECT_EQ(p.view.axis_h, e[1]);
        EXPECT_EQ(p.view.axis_v, e[2]);
    }
    p.press(110, 110, 1);  // other buttons are ignored
    EXPECT_EQ(p.view.plane, 0);
}

struct Map_Case {
    const char* name;
    float warp;
    float dx, dy;     // offset from the centre (px)
    float x, y;       // expected coordinates (NaN: none written)
};
class PosMapping : public testing::TestWithParam<Map_Case> {};
// The half width is 100 px and the scale 10, so without warp a 40 px offset means 4 units. Screen
// y grows downwards, hence 40 px below the centre gives y = -4.
TEST_P(PosMapping, WritesThePlaneCoordinates) {
    const Map_Case& c = GetParam();
    Pos p;
    p.view.grid.grid_warp = c.warp;
    p.press(200 + c.dx, 200 + c.dy);
    // NaN compares unequal even to itself, so the "none written" case has to be asked for with
    // isnan.
    if (std::isnan(c.x)) {
        EXPECT_TRUE(p.wnd.values.empty());
        return;
    }
    // Stops the test here on a wrong count, since the lines below index both entries.
    ASSERT_EQ(p.wnd.values.size(), 2u);
    EXPECT_EQ(p.wnd.values[0].first, 7);
    EXPECT_EQ(p.wnd.values[1].first, 8);
    EXPECT_NEAR(p.wnd.values[0].second, c.x, 1e-3);
    EXPECT_NEAR(p.wnd.values[1].second, c.y, 1e-3);
}
const float k_none = std::nanf("");
// Warp bends the distance from the centre as a fraction of the half width. At 50 px the fraction
// is 0.5: warp 0.5 cubes it to 0.125, giving 1.25, and warp -0.5 takes the cube root, 0.7937,
// giving 7.937. Half a pixel from the centre lies in the dead zone and writes nothing.
INSTANTIATE_TEST_SUITE_P(
    Cases, PosMapping,
    testing::Values(Map_Case{"linear_edge", 0.0f, 100, 0, 10.0f, 0.0f},
                    Map_Case{"warp_cubed_half", 0.5f, 50, 0, 10.0f / 8.0f, 0.0f},
                    Map_Case{"warp_inverse_half", -0.5f, 50, 0, 10.0f * 0.7937f, 0.0f},
                    Map_Case{"below_centre_negative", 0.0f, 0, 40, 0.0f, -4.0f},
                    Map_Case{"left_negative", 0.0f, -20, -20, -2.0f, 2.0f},
                    Map_Case{"dead_zone", 0.0f, 0, -0.5f, k_none, k_none}),
    [](const testing::TestParamInfo<Map_Case>& i) { return std::string(i.param.name); });

TEST(PosDisplay, UnboundParametersAreNeverWritten) {
    Pos p;
    // Only the vertical axis of plane 0 stays bound, so a press 90 px right of the centre yields a
    // single write, to parameter 8, and the x value is dropped.
    p.view.axis_params = {-1, 8, -1};
    p.view.warp_param = -1;
    p.press(290, 200);
    ASSERT_EQ(p.wnd.values.size(), 1u);
    EXPECT_EQ(p.wnd.values[0].first, 8);
    p.wnd.mouse.wheel_x = 5;
    p.view.onMouseWheel();
    EXPECT_TRUE(p.wnd.indexes.empty());
}

TEST(PosDisplay, WheelSelectsTheItemFromTheWarpValue) {
    Pos p;
    p.view.grid.grid_warp = 2.0f;
    p.wnd.mouse.wheel_x = 15.0f;
    p.view.onMouseWheel();
    ASSERT_EQ(p.wnd.indexes.size(), 1u);
    // The new index is worked out from the warp held by the grid: warp 2 with a horizontal wheel
    // of 15 selects item 3 of parameter 10.
    EXPECT_EQ(p.wnd.indexes[0], (std::pair<int32_t, int32_t>{10, 3}));
    EXPECT_FLOAT_EQ(p.view.grid.grid_warp, 0.0f);  // no core: the read-back value is 0
}

TEST(PosDisplay, GridRingRadiiFollowTheWarp) {
    RV_PosDisplay_Grid g;
    g.grid_scale = 10.0f;
    EXPECT_FLOAT_EQ(g.radius_of(10.0f, 200.0f), 100.0f);
    g.grid_warp = 0.5f;
    // The inverse of the pointer mapping: 1.25 of 10 is the fraction 0.125, whose cube root 0.5
    // puts the ring at 50 of 100 px, where a press at the same warp reads 1.25.
    EXPECT_NEAR(g.radius_of(10.0f / 8.0f, 200.0f), 50.0f, 1e-3);
    g.grid_scale = 0.0f;
    EXPECT_EQ(g.radius_of(1.0f, 200.0f), 0.0f);  // no scale: no rings, no division by zero
}

// ---- box and steps -------------------------------------------------------------

TEST(Box, ShapeRenderViewsShowTheViewValue) {
    Test_Wnd wnd;
    UI_View_Box box(&wnd);
    box.view_value = 0.7f;
    RV_Box shape;
    RenderView text;
    text.type_id = RenderView::k_text;
    RV_Prop_Box a, b;
    // Both start at a value unlike the view's 0.7, so an untouched property can be told from a
    // written one.
    a.values[0] = b.values[0] = 0.1f;
    Render_Ctx ctx;
    ctx.elem[0] = &a;
    box.update_render_view(&shape, ctx);
    EXPECT_FLOAT_EQ(a.values[0], 0.7f);
    ctx.elem[0] = &b;
    box.update_render_view(&text, ctx);
    EXPECT_FLOAT_EQ(b.values[0], 0.1f);
    EXPECT_EQ(box.type_id, k_view_box);
}

struct Steps {
    Param_Wnd wnd;
    UI_View_Multistep_Edit view{&wnd};
    Steps() {
        // The area spans x 10 to 110 and y 20 to 60; four steps make each one 25 px wide.
        view.step_area = {10, 20, 100, 40};
        view.steps.resize(4);
    }
    void at(float x, float y) {
        wnd.mouse.x = x;
        wnd.mouse.y = y;
    }
};

struct Step_Case {
    float dx;
    int32_t step;
};
class StepIndex : public testing::TestWithParam<Step_Case> {};
TEST_P(StepIndex, TruncatesToWholePixels) {
    Steps s;
    EXPECT_EQ(s.view.step_at(10 + GetParam().dx), GetParam().step);
}
// The offset is cut towards zero before the division by 25, so -0.5 px still counts as step 0
// although it lies left of the area. 100 px would be a fifth step and gives -1, as does -25 px.
INSTANTIATE_TEST_SUITE_P(Cases, StepIndex,
                         testing::Values(Step_Case{24.9f, 0}, Step_Case{25.0f, 1}, Step_Case{99.9f, 3},
                                         Step_Case{100.0f, -1}, Step_Case{-0.5f, 0},
                                         Step_Case{-25.0f, -1}));

TEST(Multistep, TrackedStepFollowsThePointerHeight) {
    Steps s;
    // 30 px into the area is step 1, as 30 / 25 cuts to 1.
    s.at(40, 30);
    s.view.onMouseClickedDown(1);
    EXPECT_EQ(s.view.steps[1].step_state.get(UI_State::mouseover), 1);
    // Set by hand, so the motion below is tested as a drag whatever the press did to this mark.
    s.view.steps[1].step_state.flags[UI_State::tracking] = 1;
    s.at(40, 30);  // dy = h / 4
    s.view.onMouseMotion();
    // The value is 1 at the top and falls with the depth: 10 px down of 40 gives 1 - 0.25 = 0.75.
    EXPECT_FLOAT_EQ(s.view.steps[1].step_value, 0.75f);
    EXPECT_EQ(s.wnd.cursor, 6);
    EXPECT_EQ(s.wnd.notes, 1);
    s.at(40, 100);  // outside: marks cleared, value kept
    s.view.onMouseMotion();
    EXPECT_EQ(s.view.steps[1].step_state.get(UI_State::tracking), 0);
    EXPECT_EQ(s.view.steps[1].step_state.get(UI_State::mouseover), 0);
    EXPECT_FLOAT_EQ(s.view.steps[1].step_value, 0.75f);
}

TEST(Multistep, HorizontalWheelNudgesAndStopsAtOne) {
    Steps s;
    // 80 px into the area, which is step 3.
    s.at(90, 30);
    s.view.steps[3].step_value = 0.995f;
    s.wnd.mouse.wheel = 1.0f;  // vertical only: nothing
    s.view.onMouseWheel();
    EXPECT_FLOAT_EQ(s.view.steps[3].step_value, 0.995f);
    s.wnd.mouse.wheel_x = 1.0f;
    s.view.onMouseWheel();
    // The nudge would pass the upper limit from 0.995, so the value ends at exactly 1.
    EXPECT_FLOAT_EQ(s.view.steps[3].step_value, 1.0f);
    s.view.onMouseWheel();  // unchanged: no second notice
    EXPECT_EQ(s.wnd.notes, 1);
    // With no steps left there is no step width to divide by; both handlers must return without a
    // notice.
    s.view.steps.clear();
    s.view.onMouseWheel();
    s.view.onMouseMotion();
    EXPECT_EQ(s.wnd.notes, 1);
}

} // namespace
