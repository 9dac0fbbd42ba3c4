// Placement of the elements of a render view and colour transitions.

#include "Render_Fixture.h"

#include "../core/Core_Fixture.h"

#include "render/RV_Paint.h"
#include "vg/VG_Extras.h"
#include "vg/nanovg_gl.h"

namespace {

using namespace rendertest;

// A render view with a single element in slot 0, under an owner whose position and size the test
// gives. The view and the context hold pointers into this object, so a copy would still refer to
// the original's members.
struct Layout_Fixture : Render_Fixture {
    RV_Box rv;
    RV_Prop p;
    Render_Ctx ctx;

    Layout_Fixture(std::array<float, 2> pos, std::array<float, 2> size) {
        owner.pos = pos;
        owner.size = size;
        rv.set_owner(&owner);
        rv.set_owner_wnd(&wnd);
        ctx.elem[0] = &p;
    }
    // Lays out again on each call, so a test can change one property and place the same element
    // anew.
    Elem_Rect place() {
        rv.layout(ctx);
        return p.rect;
    }
};

// A failure is reported at these lines rather than at the caller's, so `what` is needed to tell
// which placement went wrong.
void expect_rect(const Elem_Rect& r, float x, float y, float w, float h, const char* what) {
    EXPECT_FLOAT_EQ(r.x, x) << what;
    EXPECT_FLOAT_EQ(r.y, y) << what;
    EXPECT_FLOAT_EQ(r.w, w) << what;
    EXPECT_FLOAT_EQ(r.h, h) << what;
}

// Owner position and size are both multiplied by the display scale: (10, 20) becomes (20, 40) and
// 100 x 50 becomes 200 x 100. view_bounds is ordered width, height, x, y, unlike the arguments of
// expect_rect.
TEST(Layout, ElementWithoutSizeCoversTheOwnerAtUiScale2) {
    coretest::Started_Core started;
    Layout_Fixture f({10, 20}, {100, 50});
    f.wnd.set_core(started.core.get());
    started.core->display_scale = 2.0f;
    expect_rect(f.place(), 20, 40, 200, 100, "scale 2");
    EXPECT_EQ(f.rv.view_bounds, (std::array<float, 4>{200, 100, 20, 40}));
    f.wnd.set_core(nullptr);
}

// Align works per axis once the anchor is 2: 2 centres, (100 - 50) / 2 = 25, and 1 goes to the far
// edge, 100 - 20 = 80. The position is added afterwards, so right alignment with x 3 gives 50 + 3
// = 53.
TEST(Layout, AnchorAndAlign) {
    Layout_Fixture f({0, 0}, {100, 100});
    f.p.size = {50, 20};
    f.p.anchor = {2, 2};
    f.p.align = {2, 1};
    expect_rect(f.place(), 25, 80, 50, 20, "size anchor, center and bottom");
    f.p.anchor = {0, 1};  // only the "size" anchor moves the element
    expect_rect(f.place(), 0, 0, 50, 20, "side anchors");
    f.p.anchor = {2, 2};
    f.p.align = {1, 0};
    f.p.pos = {3, 4};
    expect_rect(f.place(), 53, 4, 50, 20, "right align plus position");
}

// The view's position adds to the owner's, 10 + 8 = 18. Its size is resolved per axis: zero takes
// the owner's, positive is used as it is, and negative is subtracted from the owner's, 200 - 32 =
// 168.
TEST(Layout, RenderViewSizeOwnNegativeOrTheOwners) {
    Layout_Fixture f({10, 20}, {200, 100});
    f.rv.pos = {8, 0};
    expect_rect(f.place(), 18, 20, 200, 100, "no size: the owner's");
    f.rv.size = {50, 30};
    expect_rect(f.place(), 18, 20, 50, 30, "its own");
    f.rv.size = {-32, 0};  // a margin at the far side, whatever the owner's width
    expect_rect(f.place(), 18, 20, 168, 100, "the owner's less 32");
    EXPECT_FLOAT_EQ(f.rv.get_size(0), 168.0f);
    EXPECT_FLOAT_EQ(f.rv.get_size(1), 100.0f);
}

// The ratio gives the total taken off, half on each side: 0.1 of width 200 is 20, so 10 per side
// on both axes. The height ratio counts only when the width ratio is zero, which is why 0.5 has no
// effect in the first case.
TEST(Layout, InsetTakesOneAmountOffBothSides) {
    Layout_Fixture f({0, 0}, {200, 100});
    f.p.inset = {0.1f, 0.5f};
    expect_rect(f.place(), 10, 10, 180, 80, "width ratio");
    f.p.inset = {0.0f, 0.2f};
    expect_rect(f.place(), 10, 10, 180, 80, "height ratio");
}

// One row: the value's layout mode, the owner's bipolar flag, the value with its argument, and the
// expected rectangle.
struct Value_Case {
    const char* name;
    int32_t layout;
    int32_t bipolar;
    float v, arg;
    float x, y, w, h;
};

class Value_Box : public testing::TestWithParam<Value_Case> {};

TEST_P(Value_Box, FollowsTheValue) {
    const Value_Case& c = GetParam();
    // A 200 x 100 box with inset 0.1: inner 180 x 80 at (10, 10); the
    // "bottom" cases use no inset and a height of 100.
    const bool bottom = c.layout == 3;
    Layout_Fixture f({0, 0}, {200, 100});
    f.p.inset[0] = bottom ? 0.0f : 0.1f;
    f.owner.bipolar = c.bipolar;
    f.p.value_modes = {1, c.layout, 0, 0};
    f.p.values[0] = c.v;
    f.p.value_args[0] = c.arg;
    expect_rect(f.place(), c.x, c.y, c.w, c.h, c.name);
}

// "left" fills 0.25 * 180 = 45. With an argument the bar becomes a mark ending at the value: 10 +
// 90 - 18 = 82, cut to 9 wide when the value is only 9 from the start. "right" expects 180 - 45 =
// 135, with no inset added. "bottom_bar" centres its 10 high bar on the value, 50 - 5 = 45. The
// bipolar rows measure from 90, half the inner width, also with no inset added.
INSTANTIATE_TEST_SUITE_P(
    Cases, Value_Box,
    testing::Values(Value_Case{"left", 0, 0, 0.25f, 0, 10, 10, 45, 80},
                    Value_Case{"left_mark_ends_at_value", 0, 0, 0.5f, 0.1f, 82, 10, 18, 80},
                    Value_Case{"left_mark_stays_in_track", 0, 0, 0.05f, 0.1f, 10, 10, 9, 80},
                    Value_Case{"left_mark_empty_at_zero", 0, 0, 0.0f, 0.1f, 10, 10, 0, 80},
                    Value_Case{"right_without_inset_half", 1, 0, 0.25f, 0, 135, 10, 45, 80},
                    Value_Case{"top", 2, 0, 0.5f, 0, 10, 10, 180, 40},
                    Value_Case{"bottom_bar", 3, 0, 0.5f, 0.1f, 0, 45, 200, 10},
                    Value_Case{"bottom_rising", 3, 0, 0.25f, 0, 0, 75, 200, 25},
                    Value_Case{"other_layout_plain", -1, 0, 0.25f, 0, 10, 10, 180, 80},
                    Value_Case{"bipolar_centre_marker", 0, 1, 0.5f, 0, 81, 10, 9, 80},
                    Value_Case{"bipolar_full_right", 0, 1, 1.0f, 0, 90, 10, 90, 80},
                    Value_Case{"bipolar_full_left", 0, 1, 0.0f, 0, 0, 10, 90, 80}),
    [](const auto& info) { return std::string(info.param.name); });

// Column 3 of row 1 in a grid of 4 columns has index 3 + 1 * 4 = 7, the entry used in the
// per-instance arrays below. An equal grid gives cells of 200 / 4 by 100 / 2.
TEST(Layout, InstancedCells) {
    Layout_Fixture f({10, 0}, {200, 100});
    Render_Item item;
    item.name = "cells";
    item.set_size(4, 2);
    f.ctx.item = &item;
    f.ctx.col = 3;
    f.ctx.row = 1;
    f.ctx.index = 3 + 1 * 4;
    expect_rect(f.place(), 3 * 200 / 4 + 10, 50, 50, 50, "grid cell (3, 1)");

    f.p.elem_pos = {1, 2};
    f.p.elem_size = {20, 10};
    item.size_x_mode = 1;  // element size
    item.size_y_mode = 2;  // custom factors of the render view's size
    item.resize();
    // A factor of 0.3 makes the cell 0.3 * 100 = 30 high, which is also the row step, so row 1
    // starts at 30. Columns step by the element width of 20.
    item.inst_h[7] = 0.3f;
    expect_rect(f.place(), 3 * 20 + 10 + 1, 30 + 2, 20, 30, "element and custom sizes");
    item.pos_x_mode = 1;  // custom positions
    item.pos_y_mode = 1;
    item.resize();
    // Written again after the second resize, so the test doesn't depend on the arrays keeping
    // their contents.
    item.inst_h[7] = 0.3f;
    item.inst_x[7] = 0.5f;
    item.inst_y[7] = 0.25f;
    expect_rect(f.place(), 100 + 10 + 1, 25 + 2, 20, 30, "custom positions");
    f.p.size = {5, 6};  // a size of its own is kept inside the cell
    expect_rect(f.place(), 111, 27, 5, 6, "own size");
    // The bounds still describe the 20 x 30 cell, although the element's own rectangle is now 5 x
    // 6.
    const std::array<float, 4> bounds{20, 30, 111, 27};
    for (std::size_t i = 0; i < 4; ++i) EXPECT_FLOAT_EQ(f.rv.view_bounds[i], bounds[i]) << i;
}

// An empty slot is passed over without ending the loop, so slot 2 is still placed. Slot 4 keeps
// its marker values. Elem_Rect is initialised as width, height, x, y, so {1, 2, 3, 4} reads back
// as x 3, y 4, 1 wide and 2 high.
TEST(Layout, OnlySlotsZeroToThreeArePlaced) {
    Layout_Fixture f({0, 0}, {100, 100});
    RV_Prop skipped, later;
    f.ctx.elem[0] = nullptr;
    f.ctx.elem[2] = &later;
    f.ctx.elem[4] = &skipped;
    skipped.rect = {1, 2, 3, 4};
    f.rv.layout(f.ctx);
    expect_rect(later.rect, 0, 0, 100, 100, "slot 2 after an empty slot");
    expect_rect(skipped.rect, 3, 4, 1, 2, "slot 4 untouched");
}

TEST(Shape_Fallback, EachElementIsItsOwnPath) {
    // The vector fallback of a shape view draws its first element (red, on
    // the left half) as a path of its own. Paths accumulate until
    // nvgBeginPath, so a rectangle that did not begin its own path would
    // also fill the rectangle another drawing left in the path (right half).
    Layout_Fixture f({0, 0}, {100, 50});
    std::unique_ptr<NVGcontext, void (*)(NVGcontext*)> ctx(vg::create_image_context(0), nvgDeleteGL3);
    f.wnd.vg = ctx.get();
    f.p.size = {50, 50};
    parse_color_entry(f.p.colors, {"RGB(255, 0, 0)", "RGB(255, 0, 0)"}, nullptr);
    nvgBeginFrame(f.wnd.vg, 100, 50, 1.0f);
    // Leaves a rectangle in the current path without filling it. It shows up in the right half
    // only if the view's drawing reuses this path.
    nvgBeginPath(f.wnd.vg);
    nvgRect(f.wnd.vg, 50, 0, 50, 50);
    f.rv.run(f.ctx);
    nvgEndFrame(f.wnd.vg);
    // Read after nvgEndFrame, because NanoVG queues its drawing until then. The left half must be
    // opaque red, and the right half untouched.
    EXPECT_EQ(vg::image(f.wnd.vg).at(25, 25), 0xFFFF0000u);
    EXPECT_EQ(vg::image(f.wnd.vg).at(75, 25), 0u);
}

// ---- colour transitions -----------------------------------------------------------

Color_List colours(Color4 c) {
    // A list of one colour. The fade tests change only component 2, so a single number shows how
    // far a fade has come.
    Color_List l;
    l.count = 1;
    l.adj[0] = c;
    return l;
}

// A start time of -1 means that no fade is running. Repeating the same target must not start one,
// and on the update that brings a new target the old colour is still shown.
TEST(Transition, StartsInitialisedAndFadesWithTheCurve) {
    Color_Transition t;
    EXPECT_EQ(t.target[3], (Color4{1, 0, 0, 0}));
    EXPECT_EQ(t.start_time, -1.0);

    const Color_List a = colours({0.0f, 0.0f, 0.0f, 1.0f});
    const Color_List b = colours({0.0f, 0.0f, 1.0f, 1.0f});
    t.update(10.0, 0.2, 2.0f, a);  // the first set shows at once
    EXPECT_EQ(t.get_color(0), a.adj[0]);
    t.update(10.3, 0.2, 2.0f, a);
    EXPECT_EQ(t.start_time, -1.0);

    t.update(20.0, 0.2, 2.0f, b);  // change at 20 s
    EXPECT_FLOAT_EQ(t.get_color(0)[2], 0.0f);
    t.update(20.1, 0.2, 2.0f, b);
    EXPECT_NEAR(t.get_color(0)[2], 0.25f, 1e-5);  // (0.1 / 0.2)^2
    // Just past the end, because 20.2 - 20.0 comes out slightly below 0.2 in doubles. The finished
    // fade must equal the target exactly.
    t.update(20.2001, 0.2, 2.0f, b);
    EXPECT_EQ(t.get_color(0), b.adj[0]);
}

// Halfway to 1 the shown value is 0.5, and the new target 0.2 has to start from there rather than
// from 0 or 1. Half a second later it is 0.5 + 0.5 * (0.2 - 0.5) = 0.35.
TEST(Transition, ChangeWhileRunningLeavesFromWhatIsShown) {
    Color_Transition t;
    t.update(0.0, 1.0, 1.0f, colours({0, 0, 0, 1}));
    t.update(5.0, 1.0, 1.0f, colours({0, 0, 1, 1}));
    t.update(5.5, 1.0, 1.0f, colours({0, 0, 1, 1}));
    t.update(5.5, 1.0, 1.0f, colours({0, 0, 0.2f, 1}));  // restarts from 0.5
    EXPECT_NEAR(t.start[0][2], 0.5f, 1e-6);
    t.update(6.0, 1.0, 1.0f, colours({0, 0, 0.2f, 1}));
    EXPECT_NEAR(t.get_color(0)[2], 0.35f, 1e-5);
}

// With no duration the new colour appears in the very update that brings it, unlike a timed fade.
TEST(Transition, ZeroDurationShowsAtOnce) {
    Color_Transition t;
    t.update(0.0, 0.0, 1.0f, colours({0, 0, 0, 1}));
    t.update(1.0, 0.0, 1.0f, colours({0.5f, 1, 0.5f, 1}));
    EXPECT_EQ(t.get_color(0), (Color4{0.5f, 1, 0.5f, 1}));
}

// The clock is set by hand. The first call shows black, the second starts the fade at 1.0, and the
// third comes 0.05 s later: 0.05 / 0.2 = 0.25 on a linear curve.
TEST(Transition, RenderViewUsesTheWindowClockAndTimeAdjust) {
    Layout_Fixture f({0, 0}, {10, 10});
    f.rv.transition_time = 0.2;
    f.rv.transition_curve = 1.0f;
    f.p.colors = colours({0, 0, 0, 1});
    f.wnd.frame_time = 1.0;
    f.rv.update_transition(f.ctx, f.p);
    f.p.colors = colours({0, 0, 1, 1});
    f.rv.update_transition(f.ctx, f.p);
    f.wnd.frame_time = 1.05;
    EXPECT_NEAR(f.rv.update_transition(f.ctx, f.p).get_color(0)[2], 0.25f, 1e-5);
}

} // namespace
