// The button: list stepping with wrap, radio groups (revert, column mask,
// labels), per-value events at their own value, click commands (on the
// recording host); the resize drag (on the window, whose size it changes).

#include "Pointer_Records.h"
#include "Recording_Host.h"
#include "Widget_Fixture.h"
#include "foundation/Format.h"
#include "views/UI_View_Button.h"

#include <algorithm>

namespace {

using namespace widgettest;

// Buttons on the recording host: continuous parameters 0 and 1, the list
// `ab` ("A", "B", "C", "D", with a value history) and the list `on`
// ("OFF", "ON", without one).
class Button : public testing::Test {
protected:
    viewtest::Recording_Host host{2, 2, 0};
    const int32_t ab = 2, on = 3;
    uint64_t now = 1000;

    void SetUp() override {
        Param& l = host.p(ab);
        for (const char* label : {"A", "B", "C", "D"}) l.add_item(static_cast<float>(l.get_item_count()), label);
        l.set_ring_size(2);
        l.select_item(0);
        Param& o = host.p(on);
        for (const char* label : {"OFF", "ON"}) o.add_item(static_cast<float>(o.get_item_count()), label);
        o.select_item(0);
    }
    UI_View_Button* add_button(const char* id, const char* mode, std::array<float, 2> pos,
                               std::vector<int32_t> ids = {2}, const char* rb = "", const char* radio_mode = "") {
        auto* b = host.add(std::make_unique<UI_View_Button>(&host), id, std::move(ids), pos, {50, 50});
        b->set_mode_texts(mode, rb, radio_mode);
        return b;
    }
    void press(float x, float y, bool down) { host.mouse(viewtest::button_record(x, y, down, now)); }
    void click(float x, float y, int32_t button = 0) {
        now += 1000;  // never a double click
        UI_Mouse_Event e = viewtest::mouse_record(Mouse_Type::button, x, y, now);
        e.button = button;
        e.pressed = 1;
        host.mouse(e);
        e.pressed = 0;
        host.mouse(e);
    }
    /// Sets the list as a change from elsewhere would, out of the record.
    void set_index(int32_t id, int32_t k) {
        host.set_param_index(id, k);
        host.calls.clear();
    }
    int32_t sel() { return host.p(ab).cur.list_index; }
};

TEST_F(Button, ListStepsAndWraps) {
    auto* b = add_button("list", "list", {0, 0});
    host.build();
    set_index(ab, 3);
    EXPECT_EQ(b->index, 3);
    EXPECT_EQ(b->get_view_state(UI_State::val_int), 3);
    struct Step {
        int32_t button;
        int32_t want;
    };
    for (const Step s : {Step{0, 0}, Step{0, 1}, Step{1, 0}, Step{1, 3}, Step{2, 2}}) {
        host.calls.clear();
        click(10, 10, s.button);
        EXPECT_EQ(sel(), s.want) << "button " << s.button;
        EXPECT_EQ(b->index, s.want);
        EXPECT_EQ(b->get_view_state(UI_State::clicked), 0);
        // Each step is an undo step taken before the change.
        const std::vector<sz::string> want = {"undo 2", format_str("index 2 %d", s.want)};
        EXPECT_EQ(host.calls, want) << "button " << s.button;
    }
}

TEST_F(Button, ListWithoutItemsOrParameterChangesNothingButMovesItsIndex) {
    auto* empty = add_button("empty", "list", {0, 0}, {1});
    auto* none = add_button("none", "list", {100, 0}, {});
    host.build();
    const float before = host.p(1).cur.value;
    click(10, 10);
    click(110, 10);
    EXPECT_EQ(empty->index, 1);
    EXPECT_EQ(none->index, 1);
    EXPECT_FLOAT_EQ(host.p(1).cur.value, before);
    EXPECT_TRUE(host.calls.empty());
}

TEST_F(Button, RadioGroupSelectsRevertsAndMasksColumns) {
    UI_View_Button* r[4];
    const char* ids[4] = {"0", "1", "C", "3"};  // "C" is a label
    for (int i = 0; i < 4; ++i)
        r[i] = add_button(ids[i], "radio", {static_cast<float>(100 * i), 0}, {ab}, ids[i], i == 1 ? "revert" : "");
    host.build();
    EXPECT_EQ(r[2]->rb_id, 2);
    const int32_t masks[4] = {1, 0, 0, 2};
    for (int i = 0; i < 4; ++i) EXPECT_EQ(r[i]->get_view_state(UI_State::col_mask), masks[i]) << i;

    set_index(ab, 0);
    struct Step {
        int32_t button;
        int32_t want;
        bool sent;
    };
    // 2 then 1; the selected plain radio does nothing; the selected revert
    // radio goes back to the item before.
    for (const Step s : {Step{2, 2, true}, Step{1, 1, true}, Step{1, 2, true}, Step{2, 2, false}, Step{3, 3, true}}) {
        host.calls.clear();
        click(100.0f * static_cast<float>(s.button) + 10, 10);
        EXPECT_EQ(sel(), s.want) << "radio " << s.button;
        for (int i = 0; i < 4; ++i) EXPECT_EQ(r[i]->get_view_state(UI_State::selected), i == s.want ? 1 : 0);
        EXPECT_EQ(host.calls.size(), s.sent ? 2u : 0u) << "radio " << s.button;
    }
}

TEST_F(Button, RadioIdsAndRevertWithoutHistory) {
    auto* minus = add_button("minus", "radio", {0, 0}, {ab}, "-1");
    auto* unknown = add_button("unknown", "radio", {100, 0}, {ab}, "nothing");
    auto* rev = add_button("rev", "radio", {200, 0}, {on}, "1", "revert");
    host.build();
    EXPECT_EQ(minus->rb_id, -1);
    EXPECT_EQ(unknown->rb_id, -1);
    EXPECT_EQ(rev->revert, 1);
    set_index(ab, 1);
    click(10, 10);
    click(110, 10);
    EXPECT_EQ(sel(), 1);
    set_index(on, 1);
    click(210, 10);  // selected, and no previous value to go back to
    EXPECT_EQ(host.p(on).cur.list_index, 1);
    EXPECT_TRUE(host.calls.empty());
}

TEST_F(Button, ValueEventsRunAtTheirOwnValue) {
    auto* list = add_button("list", "list", {0, 0});
    auto* radio = add_button("radio", "radio", {100, 0}, {ab}, "2");
    for (const char* q : {"0", "1", " 2", "x"})
        list->events.push_back({"button.list.val", q, {{"assign", {"list_var", sz::string("L") + q}}}});
    radio->events.push_back({"button.radio.val", "1", {{"assign", {"radio_var", "on"}}}});
    radio->events.push_back({"button.radio.val", "0", {{"assign", {"radio_var", "off"}}}});
    host.build();
    struct Case {
        int32_t index;
        const char* list_var;
        const char* radio_var;
    };
    for (const Case c : {Case{1, "L1", "off"}, Case{2, "L 2", "on"}, Case{0, "L0", "off"}, Case{3, "L0", "off"}}) {
        set_index(ab, c.index);
        host.refresh(ab);
        EXPECT_EQ(host.tables.ui_values["list_var"], c.list_var) << c.index;
        EXPECT_EQ(host.tables.ui_values["radio_var"], c.radio_var) << c.index;
        // Each assignment is applied to the views that read the variable; at
        // 3 no event runs ("x" is no value).
        const bool applied =
            std::find(host.calls.begin(), host.calls.end(), sz::string("on_var list_var")) != host.calls.end();
        EXPECT_EQ(applied, c.index != 3) << c.index;
    }
}

TEST_F(Button, PlainButtonRunsClickCommandsOnlyOnSingleClicks) {
    auto* b = add_button("plain", "something", {0, 0});
    b->events.push_back({"mouse.button.left.clicked", "", {{"cmd", {"single_cmd"}}}});
    b->events.push_back({"mouse.button.left.double.clicked", "", {{"cmd", {"double_cmd"}}}});
    host.build();
    EXPECT_EQ(b->mode, UI_View_Button::k_plain);
    click(10, 10);
    EXPECT_EQ(host.calls, std::vector<sz::string>{"cmd single_cmd"});
    now += 100;
    press(10, 10, true);  // second press of a double click
    press(10, 10, false);
    EXPECT_EQ(host.calls, std::vector<sz::string>{"cmd single_cmd"});
}

// The resize drag changes the window's size: it stands on the window.
using Button_On_Window = Widget_Test;

TEST_F(Button_On_Window, DragResizesKeepingTheAspect) {
    auto* b = wnd.add(std::make_unique<UI_View_Button>(&wnd), "drag", {"out_gain"}, {0, 0}, {50, 50});
    b->set_mode_texts("drag", "", "");
    b->events.push_back({"mouse.button.left.dragged", "", {{"resize_window", {}}}});
    wnd.build();
    EXPECT_TRUE(b->capture_on);
    const int32_t w0 = wnd.get_width(0), h0 = wnd.get_height(0);
    ASSERT_GT(w0, 0);
    press(10, 10, true);
    move(11, 10);  // starts tracking
    const int32_t w1 = wnd.get_width(0);
    move(41, 20);  // 30 right, 10 down: the width leads
    EXPECT_EQ(wnd.get_width(0), w1 + 30);
    EXPECT_NEAR(static_cast<double>(wnd.get_height(0)) / wnd.get_width(0), static_cast<double>(h0) / w0, 0.01);
    press(41, 20, false);
}

TEST(ButtonFactory, MadeByTypeName) {
    UI_Wnd w;
    auto v = w.factory().make("button", &w);
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(v->type_id, k_view_button);
    EXPECT_FALSE(v->capture_on);
}

} // namespace
