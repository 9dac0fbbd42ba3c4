// Visibility and enable votes, modal membership, click commands and the
// tooltip text of the view base.

#include "../core/Core_Fixture.h"
#include "ui/Skin_Fixture.h"
#include "ui/UI_Fakes.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace {

using namespace uitest;

// Counts the two calls instead of acting on them, so the tests can tell that the view base made
// them without a real edit box.
class Focus_View : public Rec_View {
public:
    using Rec_View::Rec_View;
    void on_focus_lost() override { ++focus_calls; }
    void open_edit_box() override { ++edit_opens; }
    int focus_calls = 0, edit_opens = 0;
};

// One vote and the visibility expected after it. key and sub together name the entry: "tag" with
// "x" is stored as tag(x), and an empty sub leaves the bare key.
struct Vote_Step {
    const char* key;
    const char* sub;
    int32_t vote;
    bool visible;
};

TEST(ViewVotes, VisibilityTable) {
    // Votes work without a window, so none is given.
    Focus_View v(nullptr);
    // Each step is applied in order to one view; "cmd" and cmd(abc) are
    // separate entries.
    const Vote_Step steps[] = {
        {"tag", "x", 0, false}, {"tag", "x", -1, true}, {"tag", "x", 1, true}, {"tag", "x", 2, false},
        {"tag", "x", -1, true}, {"cmd", "", 0, false},  {"cmd", "abc", 1, false}, {"cmd", "", 1, true},
        {"cmd", "abc", 0, false},
    };
    int calls = 0;
    // A view shows while no entry speaks against it. Vote 0 on cmd hides it, 1 on cmd(abc) does
    // not outweigh that, and setting cmd itself to 1 shows it again. A vote of -1 lifts the
    // entry's effect, and 2 hides like 0.
    for (const Vote_Step& s : steps) {
        v.set_visible(s.vote, s.key, s.sub);
        EXPECT_EQ(v.visible, s.visible) << s.key << "(" << s.sub << ") = " << s.vote;
        // on_focus_lost runs once for each set_visible call, even when the view was and stays
        // visible.
        EXPECT_EQ(v.focus_calls, ++calls);
    }
    EXPECT_EQ(v.visibility.count("cmd"), 1u);
    EXPECT_EQ(v.visibility.count("cmd(abc)"), 1u);
    // No step touched this entry: the view brings its own base vote of 1.
    EXPECT_EQ(v.visibility.at("base"), 1);
}

TEST(ViewVotes, DisabledViewIsDrawnButIgnoresTheMouse) {
    Test_Wnd wnd;
    Rec_View* v = wnd.add(make_view(&wnd, "v", 0, {0, 0}, {100, 100}));
    wnd.build();
    // Cast after the build, so the change has to reach the mouse state without another build.
    v->set_enabled(0, "cmd", "");
    EXPECT_TRUE(v->visible);
    EXPECT_FALSE(v->enabled);
    EXPECT_FALSE(v->mouse_live);
    EXPECT_EQ(v->get_view_state(UI_State::enabled), 0);
    UI_Mouse_Event press;
    press.type = Mouse_Type::button;
    press.pressed = 1;
    // The point 10, 10 lies inside the 100 by 100 view, so being disabled is the one thing that
    // keeps the press away.
    press.x = press.y = 10;
    wnd.on_mouse_event(press);
    EXPECT_TRUE(v->clicks.empty());
    v->set_enabled(-1, "cmd", "");
    EXPECT_TRUE(v->mouse_live);
    EXPECT_EQ(v->get_view_state(UI_State::enabled), 1);
}

TEST(ViewVotes, ModalMembersStartHiddenAndCyclesEnd) {
    Test_Wnd wnd;
    Rec_View* panel = wnd.add(make_view(&wnd, "panel", 1, {0, 0}, {10, 10}));
    panel->modal = 1;
    Rec_View* member = wnd.add(make_view(&wnd, "member", 1, {0, 0}, {10, 10}));
    // Membership is by name: the member follows the modal view called "panel" without being modal
    // itself.
    member->modal_owner = "panel";
    Rec_View* hidden = wnd.add(make_view(&wnd, "hidden", 1, {0, 0}, {10, 10}));
    hidden->modal_owner = "member";  // a member of a member
    hidden->set_visible(0, "base", "");
    Rec_View* a = wnd.add(make_view(&wnd, "a", 0, {0, 0}, {10, 10}));
    Rec_View* b = wnd.add(make_view(&wnd, "b", 0, {0, 0}, {10, 10}));
    a->modal_owner = "b";
    b->modal_owner = "a";
    a->modal = 1;  // a cycle: the build must still end
    wnd.build();
    EXPECT_FALSE(panel->visible);
    EXPECT_FALSE(member->visible);
    EXPECT_FALSE(hidden->visible);
    // Both views of the cycle start hidden, since each is reached from the modal view a through
    // the owner names.
    EXPECT_FALSE(a->visible);
    EXPECT_FALSE(b->visible);

    wnd.open_modal("panel");
    EXPECT_TRUE(panel->visible);
    EXPECT_TRUE(member->visible);
    EXPECT_FALSE(hidden->visible);  // its own "base" vote still hides it
    // The modal vote is a separate entry, filed under the member's own name, so opening the panel
    // does not overwrite the base vote.
    EXPECT_EQ(member->visibility.at("modal(member)"), 1);
    wnd.close_top_modal();
    EXPECT_FALSE(member->visible);
}

class Click_Test : public testing::Test {
protected:
    coretest::Started_Core sc;
    Test_Wnd wnd;
    Focus_View* v = nullptr;
    Rec_View* panel = nullptr;

    void SetUp() override {
        wnd.set_core(sc.core.get());
        v = static_cast<Focus_View*>(wnd.add(std::make_unique<Focus_View>(&wnd)));
        v->name = v->str_id = "v";
        panel = wnd.add(make_view(&wnd, "panel", 1, {0, 0}, {10, 10}));
        panel->modal = 1;
        wnd.build();
    }
    // Detaches the window from the core while both still exist, before the fixture's members are
    // destroyed.
    void TearDown() override { wnd.set_core(nullptr); }
    void events(std::vector<View_Event> ev) { v->events = std::move(ev); }
    static UI_Event_Cmd cmd(const char* word, Str_List args = {}) { return UI_Event_Cmd{word, std::move(args)}; }
    // The qualified name calls the handler of UI_View directly, past any override in the test
    // classes, so the commands of the event really run.
    void click(int32_t n) { v->UI_View::onMouseClickedDown(n); }
};

TEST_F(Click_Test, SingleAndDoubleClicksRunTheirOwnEvents) {
    events({{"mouse.button.left.clicked", "", {cmd("open_modal", {"panel"}), cmd("cmd", {"product_word"})}}});
    // The argument is the click count. A double click does not fall back to the single-click
    // event.
    click(2);  // no double-click event: nothing
    EXPECT_FALSE(panel->visible);
    EXPECT_TRUE(sc.core->product_cmds.empty());
    click(1);
    EXPECT_TRUE(panel->visible);
    EXPECT_EQ(sc.core->product_cmds, std::vector<std::string>{"product_word"});

    // Replaces the whole event list. It relies on the panel still being open from the single click
    // above.
    events({{"mouse.button.left.double.clicked", "", {cmd("close_top_modal"), cmd("open_editbox")}}});
    click(2);
    EXPECT_FALSE(panel->visible);
    EXPECT_EQ(v->edit_opens, 1);
}

TEST_F(Click_Test, MissingArgumentsSkipOneCommandOnly) {
    const int32_t meter = sc.core->find_vum("CPU");
    ASSERT_GE(meter, 0);
    {
        std::lock_guard lock(sc.core->audio_mutex);
        // One meter for each name makes the index from find_vum valid, and the lock is held
        // because the meters are shared under audio_mutex.
        sc.core->meters.resize(sc.core->meter_names.size());
    }
    const int32_t gain = sc.core->module(1);
    // Moves the value away from its default of 0.5, so that the reset becomes visible.
    sc.core->params().at(gain).set_value(0.9f);
    // Incomplete and unknown commands are mixed with two that must work, the resets of in_gain and
    // of CPU. These come after several skipped ones, so they succeed only if a skipped command
    // does not end the list. The bad key before in_gain likewise skips just itself.
    events({{"mouse.button.left.clicked",
             "",
             {cmd("cmd"), cmd("open_modal"), cmd("set_window_scale", {"abc"}), cmd("offset_ui_scale"),
              cmd("set_view_page", {"content"}), cmd("reset_vum"), cmd("reset_vum", {"no_such_meter"}),
              cmd("reset_param_list", {"no_such_key", "in_gain"}), cmd("reset_vum", {"CPU"}),
              cmd("unknown_word", {"x"})}}});
    Log_Capture capture;
    click(1);
    const std::string log = capture.text();
    EXPECT_NE(log.find("click command skipped"), std::string::npos);
    EXPECT_TRUE(sc.core->product_cmds.empty());
    EXPECT_FALSE(panel->visible);
    EXPECT_FLOAT_EQ(sc.core->params().at(gain).cur.value, 0.5f);  // reset to its default
    // The click leaves a request in the meter, which is what is checked here, rather than a
    // changed reading.
    EXPECT_TRUE(sc.core->meters[static_cast<std::size_t>(meter)].reset_requested);
}

TEST_F(Click_Test, TooltipThroughTheLanguage) {
    UI_Def_Tables& t = wnd.tables;
    t.pref_lang.add_item(0, "en");
    // The selected item's text, "en", is the key under which the texts are looked up in lang_map.
    t.pref_lang.select_item(0);
    LANG_DATA& en = t.langs.lang_map["en"];
    en.ui_texts["tip.gain"] = {"Gain", "Gain (long)"};
    en.ui_texts["tip.blank"] = {""};
    struct Case {
        const char* key;
        int32_t index;
        const char* text;
    };
    // Each way to miss has its own result: index 5 of two texts gives "<err2>", an unknown key
    // gives "<err>", a blank text falls back to the key itself, and an empty key gives no tooltip.
    for (const Case& c : {Case{"tip.gain", 0, "Gain"}, Case{"tip.gain", 1, "Gain (long)"},
                          Case{"tip.gain", 5, "<err2>"}, Case{"tip.blank", 0, "tip.blank"},
                          Case{"tip.none", 0, "<err>"}, Case{"", 0, ""}}) {
        v->tooltip_key = c.key;
        v->lang_index = c.index;
        v->update_text();
        EXPECT_EQ(v->tooltip_text, c.text) << c.key << " " << c.index;
    }
}

} // namespace
