// The window without a core: registration, modal views, levels, mouse and
// key dispatch, frames on the image target, fonts; and its close on a core.

#include "UI_Fakes.h"

#include "../core/Core_Fixture.h"

#include "vg/VG_Extras.h"
#include "vg/nanovg_gl.h"

#include <gtest/gtest.h>

#include <limits>

namespace {

using namespace uitest;

// Without a core the scale is 1 and the window 1000 x 625 pixels, so layout
// units are pixels here.
class UiWnd : public testing::Test {
protected:
    int deleted = 0;  // outlives the window, whose views count into it
    Test_Wnd wnd;

    Rec_View* add(const char* id, int32_t level, std::array<float, 2> pos, std::array<float, 2> size) {
        Rec_View* v = wnd.add(make_view(&wnd, id, level, pos, size));
        v->deleted = &deleted;
        return v;
    }
};

TEST_F(UiWnd, RegistrationClampsLevelsDropsDuplicatesAndDeletesEverything) {
    add("a", 2, {0, 0}, {10, 10});
    add("b", 12, {0, 0}, {10, 10});
    add("c", -3, {0, 0}, {10, 10});
    add("a", 1, {0, 0}, {10, 10});  // same node name: dropped, freed
    wnd.build();
    EXPECT_EQ(deleted, 1);
    EXPECT_EQ(wnd.get_views().size(), 3u);
    EXPECT_EQ(wnd.get_max_level(), 9);
    EXPECT_EQ(wnd.get_level_views(9).size(), 1u);
    EXPECT_EQ(wnd.get_level_views(0).size(), 1u);
    EXPECT_EQ(wnd.get_level_views(2).size(), 1u);
    EXPECT_EQ(wnd.find_view("a")->level, 2);
    EXPECT_EQ(wnd.find_view(""), nullptr);
    EXPECT_EQ(wnd.find_view("nope"), nullptr);
}

TEST(UiWndLife, DestroyingAWindowWithoutViewsRunsEveryStep) {
    // A window on a started core: its destructor tells the core it closed
    // (the core forgets it, is no longer ready for the UI and lets the meters
    // go) even though the window never had a view.
    coretest::Started_Core started;
    QEV::CORE::Core& core = *started.core;
    auto w = std::make_unique<Test_Wnd>();
    w->set_core(&core);
    core.set_ui_wnd(w.get());
    w->build();
    testing::internal::CaptureStdout();
    core.on_ui_created();
    testing::internal::GetCapturedStdout();
    w->render_ui();
    EXPECT_FALSE(w->on_mouse_event(button(1, 1, true)));
    EXPECT_TRUE(w->on_key_event(UI_Key_Event{}));
    EXPECT_EQ(w->frame_count, 0u);
    ASSERT_TRUE(core.ui_ready());
    ASSERT_EQ(core.ui_wnd(), w.get());
    ASSERT_TRUE(core.meters_ready.load());
    ASSERT_FALSE(core.meters.empty());

    testing::internal::CaptureStdout();
    w.reset();
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(core.ui_wnd(), nullptr);
    EXPECT_FALSE(core.ui_ready());
    EXPECT_FALSE(core.meters_ready.load());
    EXPECT_TRUE(core.meters.empty());
}

TEST_F(UiWnd, ModalViewsOpenOneAtATime) {
    Rec_View* m1 = add("m1", 1, {0, 0}, {100, 100});
    Rec_View* m2 = add("m2", 1, {0, 0}, {100, 100});
    Rec_View* child = add("child", 1, {0, 0}, {10, 10});
    m1->modal = m2->modal = 1;
    child->modal_owner = "m1";
    wnd.build();
    EXPECT_FALSE(m1->visible);  // modal views start hidden
    EXPECT_FALSE(child->visible);

    wnd.open_modal("m1");
    EXPECT_TRUE(m1->visible);
    EXPECT_TRUE(child->visible);
    wnd.open_modal("m1");  // re-open: still open, once
    ASSERT_EQ(wnd.modal_stack.size(), 1u);
    EXPECT_TRUE(m1->visible);
    wnd.open_modal("m2");  // replaces
    ASSERT_EQ(wnd.modal_stack.size(), 1u);
    EXPECT_EQ(wnd.modal_stack.back(), m2);
    EXPECT_FALSE(m1->visible);
    EXPECT_FALSE(child->visible);
    wnd.open_modal("missing");  // closes the open one, opens nothing
    EXPECT_TRUE(wnd.modal_stack.empty());
    EXPECT_FALSE(m2->visible);
}

TEST_F(UiWnd, TopLevelThatConsumesHidesLowerLevelsButNotItsNeighbours) {
    Rec_View* low = add("low", 0, {0, 0}, {500, 500});
    Rec_View* top1 = add("top1", 3, {0, 0}, {100, 100});
    Rec_View* top2 = add("top2", 3, {50, 50}, {100, 100});
    wnd.build();
    EXPECT_TRUE(wnd.on_mouse_event(move(60, 60)));
    EXPECT_EQ(top1->mouse_seen, 1);
    EXPECT_EQ(top2->mouse_seen, 1);
    EXPECT_EQ(low->mouse_seen, 0);
    EXPECT_TRUE(wnd.on_mouse_event(move(300, 300)));  // only the low view is under it
    EXPECT_EQ(top1->mouse_seen, 2);
    EXPECT_EQ(low->mouse_seen, 1);
    EXPECT_FALSE(wnd.on_mouse_event(move(900, 600)));
}

TEST_F(UiWnd, AViewCoveredByAHigherLevelLosesItsHoverButKeepsItsDrag) {
    Rec_View* button_view = add("button", 0, {0, 0}, {100, 100});
    Rec_View* knob = add("knob", 0, {0, 200}, {100, 100});
    Rec_View* panel = add("panel", 3, {0, 400}, {500, 200});
    knob->capture_on = true;
    wnd.build();

    // The pointer goes from a button straight onto a view of a higher level.
    wnd.on_mouse_event(move(50, 50));
    ASSERT_EQ(button_view->get_view_state(UI_State::mouseover), 1);
    EXPECT_TRUE(wnd.on_mouse_event(move(50, 450)));
    EXPECT_EQ(button_view->get_view_state(UI_State::mouseover), 0) << "the hover look stays on";
    EXPECT_EQ(button_view->exits, 1);
    EXPECT_EQ(button_view->mouse_seen, 1) << "a covered view takes no input";

    // A drag that passes over the higher view follows the pointer and ends
    // on the release there.
    wnd.on_mouse_event(button(50, 250, true));
    ASSERT_EQ(wnd.tracking_view, knob);
    wnd.on_mouse_event(move(50, 450));
    EXPECT_EQ(knob->get_view_state(UI_State::tracking), 1);
    wnd.on_mouse_event(button(50, 450, false));
    EXPECT_EQ(wnd.tracking_view, nullptr);
    EXPECT_EQ(knob->get_view_state(UI_State::tracking), 0);
    EXPECT_EQ(panel->clicks.size(), 0u) << "the press belongs to the knob";
}

TEST_F(UiWnd, PointerLeavingTheWindowEndsHoverButNotADrag) {
    Rec_View* button_view = add("button", 0, {0, 0}, {100, 100});
    Rec_View* knob = add("knob", 1, {0, 200}, {100, 100});
    button_view->tooltip_text = "a button";
    knob->capture_on = true;
    wnd.build();
    wnd.on_mouse_event(move(50, 50));
    ASSERT_EQ(button_view->get_view_state(UI_State::mouseover), 1);
    ASSERT_EQ(wnd.tooltip_source, button_view);
    wnd.on_pointer_left();
    EXPECT_EQ(button_view->get_view_state(UI_State::mouseover), 0);
    EXPECT_EQ(button_view->exits, 1);
    EXPECT_EQ(wnd.tooltip_source, nullptr);

    wnd.on_mouse_event(button(50, 250, true));
    wnd.on_mouse_event(move(50, 260));
    ASSERT_EQ(knob->get_view_state(UI_State::tracking), 1);
    wnd.on_pointer_left();  // a drag out of the window goes on
    EXPECT_EQ(wnd.tracking_view, knob);
    EXPECT_EQ(knob->exits, 0);
    EXPECT_EQ(knob->get_view_state(UI_State::tracking), 1);
}

TEST_F(UiWnd, PressesOutsideCloseTheModalViewAndTheEditBox) {
    Rec_View* modal = add("modal", 2, {100, 100}, {100, 100});
    Rec_View* under = add("under", 0, {0, 0}, {1000, 600});
    Rec_View* text = add("text", 1, {400, 400}, {50, 20});
    modal->modal = 1;
    wnd.build();

    struct Case {
        const char* name;
        UI_Mouse_Event e;
        bool modal_stays;
    } cases[] = {
        {"left press inside", button(150, 150, true), true},
        {"right press outside", button(700, 300, true, 1), true},
        {"left release outside the modal", button(700, 300, false), true},
        {"left press outside", button(700, 300, true), false},
        {"left press outside the window", button(1200, 300, true), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        wnd.open_modal("modal");
        const int seen = under->mouse_seen;
        wnd.on_mouse_event(c.e);
        EXPECT_EQ(!wnd.modal_stack.empty(), c.modal_stays);
        // A closed modal view no longer takes the press: it reaches the views below.
        if (!c.modal_stays && c.e.x < 1000) {
            EXPECT_EQ(under->mouse_seen, seen + 1);
        }
    }

    // Edit box: a press outside closes it with mode 0 and clears the focus,
    // so Escape reaches the modal stack again.
    wnd.open_modal("modal");
    text->edit_open = true;
    wnd.focus_view = text;
    wnd.on_mouse_event(button(420, 405, true));  // inside the text box: stays
    EXPECT_EQ(wnd.focus_view, text);
    wnd.open_modal("modal");
    wnd.on_mouse_event(button(150, 150, true));  // inside the modal, outside the text box
    EXPECT_EQ(text->closes, std::vector<int32_t>{0});
    EXPECT_EQ(wnd.focus_view, nullptr);
    UI_Key_Event esc;
    esc.kind = Key_Kind::key;
    esc.pressed = 1;
    esc.code = 27;
    EXPECT_TRUE(wnd.on_key_event(esc));
    EXPECT_TRUE(wnd.modal_stack.empty());
}

TEST_F(UiWnd, KeyRecords) {
    Rec_View* modal = add("modal", 1, {0, 0}, {100, 100});
    Rec_View* text = add("text", 0, {0, 0}, {10, 10});
    modal->modal = 1;
    wnd.build();
    UI_Key_Event esc;
    esc.kind = Key_Kind::key;
    esc.pressed = 1;
    esc.code = 27;
    UI_Key_Event esc_up = esc;
    esc_up.pressed = 0;
    UI_Key_Event letter;
    letter.code = 'a';
    letter.pressed = 1;

    EXPECT_TRUE(wnd.on_key_event(esc));  // nothing open: consumed, nothing changes
    EXPECT_TRUE(wnd.modal_stack.empty());

    wnd.open_modal("modal");
    EXPECT_FALSE(wnd.on_key_event(esc_up));
    EXPECT_FALSE(wnd.on_key_event(letter));
    EXPECT_EQ(wnd.modal_stack.size(), 1u);

    // With an open edit box the text box gets every key, Escape included.
    wnd.focus_view = text;
    text->edit_open = true;
    EXPECT_TRUE(wnd.on_key_event(esc));
    EXPECT_EQ(text->keys, 1);
    EXPECT_EQ(wnd.modal_stack.size(), 1u);
    EXPECT_EQ(wnd.key_prev.code, 'a');
    EXPECT_TRUE(wnd.on_key_event(UI_Key_Event{}));
    EXPECT_EQ(wnd.key_prev.code, 27);
}

TEST_F(UiWnd, ReleaseOutsideTheWindowEndsTracking) {
    Rec_View* knob = add("knob", 0, {0, 0}, {100, 100});
    knob->capture_on = true;
    wnd.build();
    wnd.on_mouse_event(button(50, 50, true));
    ASSERT_EQ(wnd.tracking_view, knob);
    wnd.on_mouse_event(move(60, 50));
    EXPECT_EQ(knob->get_view_state(UI_State::tracking), 1);
    wnd.on_mouse_event(button(-20, 50, false));
    EXPECT_EQ(wnd.tracking_view, nullptr);
    EXPECT_EQ(knob->get_view_state(UI_State::tracking), 0);
}

struct Vg_Deleter {
    void operator()(NVGcontext* c) const { nvgDeleteGL3(c); }
};

TEST_F(UiWnd, FramesDrawLevelsInOrderAndFlushEachLevelWhileAModalIsOpen) {
    std::unique_ptr<NVGcontext, Vg_Deleter> ctx(vg::create_image_context(0));
    wnd.vg = ctx.get();
    Rec_View* l0 = add("l0", 0, {0, 0}, {100, 100});
    Rec_View* l2 = add("l2", 2, {0, 0}, {50, 50});
    Rec_View* hidden = add("hidden", 1, {0, 0}, {10, 10});
    Rec_View* modal = add("modal", 4, {200, 200}, {10, 10});
    modal->modal = 1;
    for (Rec_View* v : {l0, l2, hidden, modal}) add_entry(*v, "box");
    wnd.build();
    hidden->set_visible(0, "cmd", "");

    nvgBeginFrame(wnd.vg, 1000, 625, 1.0f);
    wnd.render_ui();
    nvgEndFrame(wnd.vg);
    EXPECT_EQ(vg::frame_stats(wnd.vg).flushes, 1);
    EXPECT_EQ(l0->rendered, 1);
    EXPECT_EQ(l2->rendered, 1);
    EXPECT_EQ(hidden->rendered, 0);
    EXPECT_NE(vg::image(wnd.vg).at(20, 20), 0u);

    wnd.open_modal("modal");
    nvgBeginFrame(wnd.vg, 1000, 625, 1.0f);
    wnd.render_ui();
    // Levels 0, 2 and 4 drew something and each was flushed on its own.
    EXPECT_EQ(vg::frame_stats(wnd.vg).flushes, 3);
    EXPECT_EQ(modal->rendered, 1);
    EXPECT_EQ(wnd.frame_count, 2u);
}

TEST_F(UiWnd, ViewRenderRunsOnlyOnItsOwnLevel) {
    Rec_View* v = add("v", 2, {0, 0}, {10, 10});
    wnd.build();
    EXPECT_TRUE(v->render(1));
    EXPECT_EQ(v->rendered, 0);
    EXPECT_TRUE(v->render(2));
    EXPECT_EQ(v->rendered, 1);  // empty render list: the hook still runs
}

TEST(UiWndFonts, MissingFontsAreAskedForAgainFoundOnesAreCached) {
    std::unique_ptr<NVGcontext, Vg_Deleter> ctx(vg::create_image_context(0));
    Test_Wnd wnd;
    wnd.vg = ctx.get();
    wnd.font_dir = ORVA_TEST_FONT_DIR;
    EXPECT_EQ(wnd.get_font_id(""), -1);
    EXPECT_EQ(wnd.get_font_id("missing.ttf"), -1);
    EXPECT_EQ(wnd.get_font_id("missing.ttf"), -1);
    const int32_t id = wnd.get_font_id("DejaVuSans.ttf");
    EXPECT_GE(id, 0);
    wnd.font_dir = "/nonexistent";  // cached: no second lookup on disk
    EXPECT_EQ(wnd.get_font_id("DejaVuSans.ttf"), id);
}

} // namespace

namespace {

// A parameter change made by a view while the frame is drawn (the UI thread
// holds the render side) goes on at once instead of waiting for the frame.
class Editing_View : public Rec_View {
public:
    explicit Editing_View(UI_Wnd* w) : Rec_View(w), owner(w) {}
    void update_render_view(RenderView*, Render_Ctx&) override { owner->on_param_changed(7); }
    UI_Wnd* owner;
};

TEST(UiWndLock, ParameterChangeInsideAFrameDoesNotStallIt) {
    Test_Wnd wnd;
    wnd.sync.timeout_ms = 600000;  // a wait would hang the test
    auto v = std::make_unique<Editing_View>(&wnd);
    v->name = v->str_id = "v";
    v->layout_size = {10, 10};
    add_entry(*v, "box");
    wnd.pending.emplace_back("v", std::move(v));
    wnd.build();
    wnd.render_ui();
    EXPECT_EQ(wnd.changed, std::vector<int32_t>{7});  // the work ran without the lock
    EXPECT_FALSE(wnd.sync.render_busy.load());
    EXPECT_FALSE(wnd.sync.update_busy.load());
    // The change came after the frame began drawing: the next frame shows it.
    EXPECT_TRUE(wnd.needs_render());
}

// A view that reports an animation while it draws keeps the frames coming;
// once it stops, the window rests.
class Animated_View : public Rec_View {
public:
    using Rec_View::Rec_View;
    bool running = true;
    void update_render_view(RenderView*, Render_Ctx&) override {
        if (running) window()->note_animation();
    }
};

// A window whose skin gave no views (a failed build) draws its first frame
// and then rests like any other.
TEST(UiWndFrames, AWindowWithoutViewsDrawsOnce) {
    Test_Wnd wnd;
    EXPECT_TRUE(wnd.needs_render());
    wnd.render_ui();
    EXPECT_FALSE(wnd.needs_render());
    EXPECT_EQ(wnd.idle_wait_s(), std::numeric_limits<double>::infinity());
}

TEST(UiWndFrames, AnAnimationKeepsTheFramesComingUntilItEnds) {
    Test_Wnd wnd;
    auto v = std::make_unique<Animated_View>(&wnd);
    Animated_View* anim = v.get();
    v->name = v->str_id = "v";
    v->layout_size = {10, 10};
    add_entry(*v, "box");
    wnd.pending.emplace_back("v", std::move(v));
    wnd.build();
    wnd.render_ui();
    EXPECT_TRUE(wnd.needs_render());
    anim->running = false;
    wnd.frame_time += 10.0;  // without a core the clock stands: past every colour fade
    wnd.render_ui();
    EXPECT_FALSE(wnd.needs_render());
}

} // namespace
