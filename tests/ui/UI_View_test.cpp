// The view base: construction, votes, layout, mouse processing, rendering
// and cell lookups.

#include "UI_Fakes.h"

#include <gtest/gtest.h>

namespace {

using namespace uitest;

// A new view starts with one visibility vote, "base" = 1, and no enable votes at all, so an empty
// vote map has to count as enabled.
TEST(UiView, FreshView) {
    Test_Wnd wnd;
    UI_View v(&wnd);
    EXPECT_EQ(v.visibility.size(), 1u);
    EXPECT_EQ(v.visibility.at("base"), 1);
    EXPECT_TRUE(v.enables.empty());
    EXPECT_TRUE(v.visible && v.enabled && v.mouse_live);
    EXPECT_FALSE(v.mouse_on || v.motion_on || v.click_on || v.wheel_on || v.hover_on || v.capture_on);
    EXPECT_EQ(v.type_id, -1);
    EXPECT_EQ(v.get_view_state(UI_State::enabled), 1);
}

TEST(UiView, VotesAndTheirKeys) {
    Test_Wnd wnd;
    UI_View v(&wnd);
    // The votes combine so that a single 0 wins: "base" still votes 1 here, yet the view is
    // hidden. The last two arguments form the key, "tag(knob)"; with an empty third argument the
    // key is the bare first one, as with "cmd" below.
    v.set_visible(0, "tag", "knob");
    EXPECT_FALSE(v.visible);
    EXPECT_FALSE(v.mouse_live);
    EXPECT_EQ(v.visibility.count("tag(knob)"), 1u);
    v.set_visible(-1, "tag", "knob");  // -1: no vote
    EXPECT_TRUE(v.visible);
    v.set_enabled(0, "cmd", "");
    EXPECT_FALSE(v.enabled);
    // mouse_live needs both results: it fell with the visibility vote above and falls here with
    // the enable vote, though the view is visible again.
    EXPECT_FALSE(v.mouse_live);
    EXPECT_EQ(v.get_view_state(UI_State::enabled), 0);
    EXPECT_EQ(v.enables.count("cmd"), 1u);
}

// One horizontal alignment case. The left edge starts at parent_x + layout_x; align 1 adds ref_w -
// own_w, align 2 adds half of that difference, and align 0 adds nothing.
struct Layout_Case {
    const char* name;
    float parent_x, layout_x, own_w, ref_w;
    int32_t align;
    float want_x;
};

class UiViewLayout : public testing::TestWithParam<Layout_Case> {};

TEST_P(UiViewLayout, AlignsInsideTheReferenceBox) {
    const Layout_Case& c = GetParam();
    Test_Wnd wnd;
    // The view keeps only raw pointers to its parent and reference. Both are declared before it
    // would lose them: the owners live until the end of the test.
    auto parent = make_view(&wnd, "parent", 0, {c.parent_x, 0}, {500, 500});
    auto ref = make_view(&wnd, "ref", 0, {0, 0}, {c.ref_w, 40});
    UI_View v(&wnd);
    v.parent = parent.get();
    v.align_ref[0] = ref.get();
    v.align_mode[0] = c.align;
    v.layout_pos = {c.layout_x, 0};
    v.layout_size = {c.own_w, 20};
    v.update_layout(0);
    EXPECT_FLOAT_EQ(v.pos[0], c.want_x);
    EXPECT_EQ(v.layout_done, 1);
}

// For "right", 10 + 5 + (300 - 100) = 215; for "center", 10 + 5 + 100 = 115. The negative width
// goes into the same sum unchanged: 300 - (-50) = 350.
INSTANTIATE_TEST_SUITE_P(Cases, UiViewLayout,
                         testing::Values(Layout_Case{"left", 10, 5, 100, 300, 0, 15},
                                         Layout_Case{"right", 10, 5, 100, 300, 1, 215},
                                         Layout_Case{"center", 10, 5, 100, 300, 2, 115},
                                         Layout_Case{"negative_size_kept", 0, 0, -50, 300, 1, 350}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(UiView, SizeFallsBackToOverrideThenLayoutThen1000) {
    Test_Wnd wnd;
    UI_View v(&wnd);
    v.update_layout(0);
    EXPECT_EQ(v.size, (std::array<float, 2>{1000, 1000}));
    v.layout_size = {-50, 30};
    // Each axis falls back on its own, and 0 means unset. The width override is 0, so the layout's
    // -50 stands, sign included; the height override 70 beats the layout's 30.
    v.size_override = {0, 70};
    v.update_layout(0);
    EXPECT_EQ(v.size, (std::array<float, 2>{-50, 70}));
}

TEST(UiView, ReferencesResolveByIdAndParentIsAKeyword) {
    Test_Wnd wnd;
    Rec_View* p = wnd.add(make_view(&wnd, "panel", 0, {100, 50}, {400, 300}));
    // This view's id is the keyword itself. If the id lookup came first, the child would align to
    // this 10 x 10 box instead of to "panel".
    Rec_View* decoy = wnd.add(make_view(&wnd, "parent", 0, {0, 0}, {10, 10}));
    Rec_View* child = wnd.add(make_view(&wnd, "child", 0, {10, 10}, {100, 100}));
    child->parent_name = "panel";
    child->align_ref_name = {"parent", "parent"};
    child->align_mode = {2, 1};
    // Names become pointers and positions only here, so the name fields must be set before this
    // call.
    wnd.build();
    EXPECT_EQ(child->parent, p);
    EXPECT_EQ(child->align_ref[0], p);
    EXPECT_NE(child->align_ref[0], decoy);
    // Centred on x: 110 + 150 = 260. On y, mode 1 puts the child at the far edge: 60 - 100 + 300 =
    // 260.
    EXPECT_FLOAT_EQ(child->pos[0], 100 + 10 + (400 - 100) * 0.5f);
    EXPECT_FLOAT_EQ(child->pos[1], 50 + 10 - 100 + 300);
}

TEST(UiView, ReferenceCycleIsCutNotRecursed) {
    Test_Wnd wnd;
    Rec_View* a = wnd.add(make_view(&wnd, "a", 0, {10, 0}, {100, 100}));
    Rec_View* b = wnd.add(make_view(&wnd, "b", 0, {20, 0}, {50, 50}));
    // The two views are each other's parent, and b also aligns to a, so both kinds of reference
    // lead back into the cycle.
    a->parent_name = "b";
    b->parent_name = "a";
    b->align_ref_name[0] = "a";
    b->align_mode[0] = 1;
    wnd.build();  // the layout pass ends
    EXPECT_EQ(a->layout_done, 1);
    EXPECT_EQ(b->layout_done, 1);
    // A reference to itself is skipped too.
    a->align_ref[0] = a;
    // Cleared so that the check below proves this pass finished, rather than seeing the mark left
    // by build().
    a->layout_done = 0;
    a->update_layout(0);
    EXPECT_EQ(a->layout_done, 1);
}

// Mouse processing. Scale 1 (no core): pixels are layout units.
class UiViewMouse : public testing::Test {
protected:
    Test_Wnd wnd;
    Rec_View* v = nullptr;
    // The view covers x 100 to 300 and y 100 to 200; the pointer positions in these tests are
    // chosen against that box.
    void SetUp() override {
        v = wnd.add(make_view(&wnd, "v", 0, {100, 100}, {200, 100}));
        wnd.build();
    }
    void send(const UI_Mouse_Event& e) { wnd.on_mouse_event(e); }
};

TEST_F(UiViewMouse, HitTestIncludesTheEdges) {
    EXPECT_TRUE(v->hit_test(300, 200));
    EXPECT_TRUE(v->hit_test(100, 100));
    EXPECT_FALSE(v->hit_test(300.01f, 200));
    EXPECT_FALSE(v->hit_test(99.99f, 150));
}

// A second press counts as a double click only when the gap is more than 50 ms and less than 300
// ms; both limits themselves give 1.
TEST_F(UiViewMouse, ClickCountFollowsThePressBeforeTheLast) {
    struct Case {
        uint64_t gap_ms;
        int32_t count;
    } cases[] = {{50, 1}, {51, 2}, {299, 2}, {300, 1}, {10000, 1}};
    uint64_t t = 100000;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.gap_ms);
        v->clicks.clear();
        // A jump of 100 s, well beyond the longest gap of 10 s, keeps the first press of a case
        // from pairing with the previous case.
        t += 100000;
        send(button(150, 150, true, 0, t));
        send(button(150, 150, false, 0, t + 1));
        send(button(150, 150, true, 0, t + c.gap_ms));
        send(button(150, 150, false, 0, t + c.gap_ms + 1));
        ASSERT_EQ(v->clicks.size(), 2u);
        EXPECT_EQ(v->clicks[1], c.count);
    }
    // A right press 120 ms after a left press compares with the left press
    // before that one (right presses do not move the reference).
    v->clicks.clear();
    t += 100000;
    send(button(150, 150, true, 0, t));
    // Measured from the left press at t, 120 ms would give 2. The reference is the last case's
    // second press, 90120 ms earlier, so the count is 1.
    send(button(150, 150, true, 1, t + 120));
    EXPECT_EQ(v->clicks.back(), 1);
}

TEST_F(UiViewMouse, WheelGesturesEndAfterMoreThan300ms) {
    // The gaps are 200, 250 and 310 ms. Only the last exceeds the limit, so the first gesture ends
    // (0) and a second one starts (1).
    for (uint64_t t : {0u, 200u, 450u, 760u}) send(wheel(150, 150, 1000 + t));
    EXPECT_EQ(v->gestures, (std::vector<int32_t>{1, 0, 1}));
    // Only 240 ms after the last wheel event, so it is the button and not the time limit that ends
    // the gesture.
    send(button(150, 150, true, 0, 2000));  // any button event ends it
    EXPECT_EQ(v->gestures.back(), 0);
    EXPECT_FALSE(v->wheel_active);
}

TEST_F(UiViewMouse, AltPressTogglesTheLockInsteadOfClicking) {
    UI_Mouse_Event e = button(150, 150, true);
    e.alt = 1;
    send(e);
    EXPECT_TRUE(v->clicks.empty());
}

TEST_F(UiViewMouse, CaptureTrackingAndReleaseOutside) {
    v->capture_on = true;
    // The press makes the view the window's tracking view, but the tracking state waits for the
    // pointer to really move.
    send(button(150, 150, true));
    EXPECT_EQ(wnd.tracking_view, v);
    send(move(150, 150));  // same pixel: no tracking yet
    EXPECT_EQ(v->get_view_state(UI_State::tracking), 0);
    send(move(400, 150));  // outside: still processed, not inside
    EXPECT_EQ(v->get_view_state(UI_State::tracking), 1);
    // Press position minus current position, both relative to the view: 150 - 100 = 50 and 400 -
    // 100 = 300, giving -250.
    EXPECT_FLOAT_EQ(v->drag_delta[0], 50 - 300);
    EXPECT_EQ(v->tracking_changes, 1);
    EXPECT_EQ(v->hover_changes, 0);  // "mouseover" does not follow the pointer during a capture
    // The release is outside the view and still reaches it, because the capture routes it there;
    // otherwise tracking would never end.
    send(button(400, 150, false));
    EXPECT_EQ(wnd.tracking_view, nullptr);
    EXPECT_EQ(v->get_view_state(UI_State::tracking), 0);
    EXPECT_EQ(v->releases, 1);
}

TEST_F(UiViewMouse, ButtonEventsNeedClicksAndCaptureNeedsThem) {
    v->click_on = false;
    v->capture_on = true;
    // With click_on off the press is refused before capture is considered, so capture_on alone has
    // no effect.
    EXPECT_FALSE(wnd.on_mouse_event(button(150, 150, true)));
    EXPECT_EQ(wnd.tracking_view, nullptr);
}

TEST_F(UiViewMouse, EnterExitHoverAndAreas) {
    // Area rectangles are x, y, width, height relative to the view. The pointer at (120, 120) is
    // (20, 20) in the view, so its normalized x is (20 - 10) / 20 = 0.5.
    v->mouse_areas["ok"].rect = {10, 10, 20, 20};
    v->mouse_areas["short"].rect = {10, 10, 20};  // three numbers: never inside
    v->mouse_areas["round"].shape = 1;
    // The point (20, 20) is within this rectangle but near its corner; shape 1 leaves it out,
    // where a plain box test would accept it.
    v->mouse_areas["round"].rect = {0, 0, 200, 100};
    send(move(120, 120));
    EXPECT_EQ(v->enters, 1);
    EXPECT_EQ(v->get_view_state(UI_State::mouseover), 1);
    EXPECT_TRUE(v->mouse_areas["ok"].inside);
    EXPECT_FLOAT_EQ(v->mouse_areas["ok"].local_norm[0], 0.5f);
    EXPECT_FALSE(v->mouse_areas["short"].inside);
    EXPECT_FALSE(v->mouse_areas["round"].inside);
    send(move(10, 10));
    EXPECT_EQ(v->exits, 1);
    EXPECT_EQ(v->get_view_state(UI_State::mouseover), 0);
    // Entering and leaving each count as one change.
    EXPECT_EQ(v->hover_changes, 2);
    v->set_visible(0, "cmd", "");
    EXPECT_FALSE(v->process_mouse());
}

// Rendering of the render list.
TEST(UiViewRender, LaterPropertyWinsASlotAndUnmatchedEntriesAreSkipped) {
    Test_Wnd wnd;
    UI_View v(&wnd);
    add_entry(v, "a");
    add_entry(v, "b", "mouseover=1");  // never matches here: not drawn
    Render_Prop_Entry second;
    second.name = "q";
    // The same property type as the entry's first one, so both compete for slot 0 of the render
    // context.
    second.prop = std::make_unique<RV_Prop_Box>();
    second.conditions.emplace("view", v.states.at("view"));
    second.conditions.at("view").set_any();
    // Taken before the move below; moving the owner does not move the property, so the address
    // stays valid for the comparison.
    RV_Prop* want = second.prop.get();
    v.render_list[0].props.push_back(std::move(second));

    // Records the property in slot 0 for each run instead of drawing, which shows which one won.
    struct Probe : RenderView {
        std::vector<RV_Prop*> seen;
        bool run(Render_Ctx& ctx) override {
            seen.push_back(ctx.elem[0]);
            return true;
        }
    };
    auto probe = std::make_unique<Probe>();
    Probe* p = probe.get();
    v.render_list[0].rv = std::move(probe);
    v.render(0);
    EXPECT_EQ(p->seen, std::vector<RV_Prop*>{want});
}

TEST(UiViewRender, CellsDrawColumnOuterRowInnerAndSkipMissingStates) {
    Test_Wnd wnd;
    Rec_View v(&wnd);
    Render_Item& c = v.add_container("cn_item", 3, 2);
    c.states.resize(5);  // cell (2,1), index 5, has no state
    add_entry(v, "cells");
    Render_Prop_Entry& p = v.render_list[0].props[0];
    UI_State cell_cond;
    cell_cond.set_any();
    cell_cond.name = "cn_item";
    cell_cond.parse_condition("enabled=1");
    p.conditions.emplace("cn_item", cell_cond);
    v.render_list[0].item_keys.emplace("cn_item", 1);
    // Cells are named "cnt(col,row)", the condition by its container: a
    // cell is matched on its flags.
    v.render(0);
    // Drawing order differs from storage order. Cells are stored at col + row * 3, so going down
    // the columns visits indices 0, 3, 1, 4, 2.
    EXPECT_EQ(v.drawn, (std::vector<std::pair<int32_t, int32_t>>{{0, 0}, {0, 1}, {1, 0}, {1, 1}, {2, 0}}));
}

TEST(UiViewRender, CellsAreAddressedInOneOrder) {
    Test_Wnd wnd;
    UI_View v(&wnd);
    Render_Item& c = v.add_container("grid", 3, 2);
    for (int32_t col = 0; col < 3; ++col)
        for (int32_t row = 0; row < 2; ++row) {
            UI_State* s = v.get_render_item("grid", col, row);
            ASSERT_NE(s, nullptr);
            EXPECT_EQ(s, &c.states[static_cast<std::size_t>(col + row * 3)]);
            EXPECT_EQ(std::string(s->label.c_str()), "cnt(" + std::to_string(col) + "," + std::to_string(row) + ")");
        }
    EXPECT_EQ(v.get_render_item("grid", 0, 2), nullptr);
    // The column needs its own check: by the index formula alone, (3,0) would give 3, which is the
    // state of cell (0,1).
    EXPECT_EQ(v.get_render_item("grid", 3, 0), nullptr);
    EXPECT_EQ(v.get_render_item("none", 0, 0), nullptr);
    // Looking up an unknown name must not insert an empty container under it.
    EXPECT_EQ(v.containers.size(), 1u);
}

TEST(UiViewRender, LookupsByNameAndTag) {
    Test_Wnd wnd;
    UI_View v(&wnd);
    add_entry(v, "ring");
    add_entry(v, "label");
    v.render_list[0].rv->tag = "bigknobs";
    // Both lookups and release() have to pass over this null render view.
    v.render_list.emplace_back();  // an entry without a render view
    EXPECT_EQ(v.find_render_view("label"), v.render_list[1].rv.get());
    // Names must match in full, while the tag call below matches part of a tag: "knob" finds
    // "bigknobs".
    EXPECT_EQ(v.find_render_view("lab"), nullptr);
    v.set_render_views_visible_by_tag("knob", false);
    EXPECT_EQ(v.render_list[0].rv->visible, 0);
    EXPECT_EQ(v.render_list[1].rv->visible, 1);
    v.release();
    EXPECT_TRUE(v.render_list.empty());
}

} // namespace
