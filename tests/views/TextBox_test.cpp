// The text box's edit box: key scripts (autoselect, Backspace, Delete,
// Escape, Enter), UTF-8 typing, one open edit box at a time, closing on
// hide and on a press outside, and the texts its render views get (on the
// recording host where only the box is tested, on the window where its
// routing of presses and tooltips is).

#include "Recording_Host.h"
#include "Widget_Fixture.h"
#include "render/RV_Prop.h"
#include "render/RenderView.h"
#include "views/UI_View_TextBox.h"

namespace {

using namespace widgettest;
using QEV::CORE::preset_author_name;

constexpr Key_Kind k_char = Key_Kind::character, k_key = Key_Kind::key;
constexpr int32_t k_bs = 8, k_enter = 13, k_esc = 27, k_del = 127;

// Text boxes on the recording host bound to the text parameter `author`:
// what they ask of their window is the test's record.
class TextBox : public testing::Test {
protected:
    viewtest::Recording_Host host{1, 1, 2};
    const int32_t author = 0;
    void SetUp() override {
        host.p(author).type = Param::k_string;
        host.set_param_text(author, "me");
        host.calls.clear();
    }
    UI_View_TextBox* add_box(const char* id, std::array<float, 2> pos, const char* content = "copy", int32_t autosel = 0,
                             const char* focus = "save") {
        auto* b = host.add(std::make_unique<UI_View_TextBox>(&host), id, {author}, pos, {50, 20});
        b->has_edit_box = true;
        b->open_content = content;
        b->autoselect = autosel;
        b->focus_action = focus;
        host.refresh(author);
        return b;
    }
    void key(Key_Kind kind, int32_t code) {
        UI_Key_Event e;
        e.kind = kind;
        e.code = code;
        e.pressed = 1;
        host.key(e);
    }
    /// The texts sent to the window, in order.
    std::vector<sz::string> texts_sent() const {
        std::vector<sz::string> out;
        for (const sz::string& c : host.calls)
            if (::as_view(c).substr(0, 5) == "text ") out.push_back(c);
        return out;
    }
    sz::string author_text() { return host.p(author).get_display_text(0); }
};

// Edit boxes on the window: the window closes an open box on a press
// outside it and routes tooltips.
class TextBox_On_Window : public Widget_Test {
protected:
    int32_t author = -1;
    void SetUp() override {
        Widget_Test::SetUp();
        author = core.ui_sh_index(preset_author_name);
    }
    UI_View_TextBox* add_box(const char* id, std::array<float, 2> pos, const char* content = "copy", int32_t autosel = 0,
                             const char* focus = "save") {
        auto* b = wnd.add(std::make_unique<UI_View_TextBox>(&wnd), id, {"preset_author_name"}, pos, {50, 20});
        b->has_edit_box = true;
        b->open_content = content;
        b->autoselect = autosel;
        b->focus_action = focus;
        return b;
    }
    sz::string author_text() { return p(author).get_display_text(0); }
};

struct Key_Step {
    Key_Kind kind;
    int32_t code;
};

struct Script_Case {
    const char* label;
    const char* content;
    int32_t autoselect;
    std::vector<Key_Step> keys;
    const char* edit;  ///< edit text after the keys
};

TEST_F(TextBox, KeyScripts) {
    auto* b = add_box("box", {0, 0});
    const Script_Case cases[] = {
        {"append", "copy", 0, {{k_char, 'x'}}, "mex"},
        {"autoselect_replaces", "copy", 1, {{k_char, 'x'}, {k_char, 'y'}}, "xy"},
        {"reset_content", "reset", 0, {{k_char, 'a'}}, "a"},
        {"backspace", "copy", 0, {{k_key, k_bs}}, "m"},
        {"backspace_on_empty_counts_as_edit", "reset", 1, {{k_key, k_bs}, {k_key, k_bs}, {k_char, 'q'}}, "q"},
        {"backspace_then_no_autoselect", "copy", 1, {{k_key, k_bs}, {k_char, 'a'}}, "ma"},
        {"delete_clears", "copy", 0, {{k_key, k_del}, {k_char, 'z'}}, "z"},
        {"control_chars_ignored", "copy", 0, {{k_char, k_bs}, {k_char, k_esc}, {k_char, k_del}}, "me"},
        {"utf8_two_bytes", "copy", 0, {{k_char, 0xE9}}, "me\xC3\xA9"},
        {"utf8_three_bytes", "copy", 0, {{k_char, 0x20AC}}, "me\xE2\x82\xAC"},
        {"utf8_four_bytes", "reset", 0, {{k_char, 0x1F600}}, "\xF0\x9F\x98\x80"},
        {"backspace_removes_whole_chars",
         "copy",
         0,
         {{k_char, 0xE9}, {k_char, 0x20AC}, {k_key, k_bs}, {k_char, 'a'}, {k_key, k_bs}, {k_key, k_bs}},
         "me"},
        {"surrogate_refused", "reset", 0, {{k_char, 0xD800}, {k_char, 0x110000}}, ""},
        {"unknown_keys_ignored", "copy", 0, {{k_key, 9}, {k_key, 0}}, "me"},
    };
    for (const Script_Case& c : cases) {
        b->open_content = c.content;
        b->autoselect = c.autoselect;
        b->open_edit_box();
        ASSERT_TRUE(b->edit_open) << c.label;
        EXPECT_EQ(host.edit_box_view(), b);
        for (const Key_Step& k : c.keys) key(k.kind, k.code);
        EXPECT_EQ(b->edit_text, c.edit) << c.label;
        key(k_key, k_esc);
        EXPECT_FALSE(b->edit_open) << c.label;
    }
    EXPECT_TRUE(host.calls.empty());  // every script ended with Escape
    EXPECT_EQ(author_text(), "me");
}

TEST_F(TextBox, EscapeEnterAndUndo) {
    auto* b = add_box("box", {0, 0});
    ASSERT_EQ(b->text, "me");

    b->open_edit_box();
    EXPECT_EQ(b->get_view_state(UI_State::editbox), 1);
    key(k_char, 'x');
    key(k_key, k_esc);  // cancel: nothing stored or sent
    EXPECT_EQ(b->text, "me");
    EXPECT_EQ(b->get_view_state(UI_State::editbox), 0);
    EXPECT_EQ(host.edit_box_view(), nullptr);
    EXPECT_TRUE(host.calls.empty());

    b->open_edit_box();
    key(k_key, k_enter);  // unchanged: stored, nothing sent
    EXPECT_TRUE(host.calls.empty());

    b->open_edit_box();
    key(k_char, 0xE9);
    key(k_key, k_enter);  // one undo step, then the text
    EXPECT_EQ(host.calls, (std::vector<sz::string>{"undo 0", "text 0 me\xC3\xA9"}));
    EXPECT_EQ(author_text(), "me\xC3\xA9");
    EXPECT_EQ(b->text, "me\xC3\xA9");

    // Keys reach no view once the box is closed.
    key(k_char, 'q');
    EXPECT_EQ(b->edit_text, "me\xC3\xA9");
}

TEST_F(TextBox_On_Window, OneEditBoxAtATimeAndFocusLostRules) {
    auto* a = add_box("a", {0, 0});
    auto* b = add_box("b", {0, 100}, "copy", 0, "discard");
    auto* plain = wnd.add(std::make_unique<UI_View_TextBox>(&wnd), "plain", {"preset_author_name"}, {0, 200}, {50, 20});
    wnd.build();
    wnd.set_param_text(author, "me");
    wnd.texts_sent.clear();

    a->open_edit_box();
    key(k_char, '1');
    b->open_edit_box();  // closes a with the focus-lost rule: a saves
    EXPECT_FALSE(a->edit_open);
    EXPECT_TRUE(b->edit_open);
    EXPECT_EQ(wnd.focus_view, b);
    ASSERT_EQ(wnd.texts_sent.size(), 1u);
    EXPECT_EQ(wnd.texts_sent[0].second, "me1");

    key(k_char, '2');
    press(900, 900, true);  // a press outside: b discards
    press(900, 900, false);
    EXPECT_FALSE(b->edit_open);
    EXPECT_EQ(wnd.texts_sent.size(), 1u);

    a->open_edit_box();
    key(k_char, '3');
    a->set_visible(0, "base", "");  // hiding closes with the focus-lost rule
    EXPECT_FALSE(a->edit_open);
    EXPECT_EQ(wnd.focus_view, nullptr);
    ASSERT_EQ(wnd.texts_sent.size(), 2u);
    EXPECT_EQ(wnd.texts_sent[1].second, "me13");

    plain->open_edit_box();  // no "/editbox": never opens
    EXPECT_FALSE(plain->edit_open);
    b->edit_box_enabled = false;
    b->open_edit_box();
    EXPECT_FALSE(b->edit_open);
}

TEST_F(TextBox, TextsOfTheRenderViews) {
    auto* b = add_box("box", {0, 0});
    auto* s = host.add(std::make_unique<UI_View_TextBox>(&host), "static", {}, {0, 100}, {50, 20});
    b->text = "value";
    b->view_value = 0.25f;
    s->static_text = "label";
    s->empty_text = "none";
    s->translate = false;

    RV_Text rv;
    RV_Prop_Text t;
    Render_Ctx ctx;
    ctx.elem[3] = &t;
    b->update_render_view(&rv, ctx);
    EXPECT_EQ(t.text, "value");
    b->open_edit_box();
    b->edit_text = "typing";
    b->update_render_view(&rv, ctx);
    EXPECT_EQ(t.text, "typing");
    b->close_edit_box(1);

    struct Case {
        int32_t owner, kind;
        const char* value;
        const char* want;
    };
    rv.display_text = "rv";
    t.display_text = "prop";
    for (const Case c : {Case{0, 1, "v", "label"}, Case{0, 0, "v", "v"}, Case{0, 0, "", "none"}, Case{1, 1, "v", "rv"},
                         Case{1, 0, "v", ""}, Case{2, 1, "v", "prop"}, Case{2, 0, "v", ""}, Case{-1, 0, "v", "kept"}}) {
        t.value_src_owner = c.owner;
        t.value_src_kind = c.kind;
        t.text = "kept";
        s->text = c.value;
        s->update_render_view(&rv, ctx);
        EXPECT_EQ(t.text, c.want) << c.owner << "/" << c.kind << "/" << c.value;
    }

    RV_Box box;
    RV_Prop_Box shape;
    ctx.elem[3] = &shape;
    b->update_render_view(&box, ctx);
    EXPECT_FLOAT_EQ(shape.values[0], 0.25f);
}

TEST(TextBoxFactory, MadeByTypeName) {
    UI_Wnd w;
    auto v = w.factory().make("text_box", &w);
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(v->type_id, k_view_text_box);
}

TEST_F(TextBox_On_Window, TooltipFollowsThePointerOntoANeighbour) {
    // The view entered is asked first here, the view left second: leaving
    // must not wipe the neighbour's tooltip.
    auto* tip = wnd.add(std::make_unique<UI_View_TextBox>(&wnd), "TOOLTIP_DISPLAY", {}, {0, 200}, {200, 20});
    auto* right = wnd.add(std::make_unique<UI_View_TextBox>(&wnd), "right", {}, {100, 0}, {100, 100});
    auto* left = wnd.add(std::make_unique<UI_View_TextBox>(&wnd), "left", {}, {0, 0}, {100, 100});
    wnd.build();
    wnd.tooltip_view = tip;
    left->tooltip_text = "left tip";
    right->tooltip_text = "right tip";
    move(50, 50);
    EXPECT_EQ(tip->text, "left tip");
    move(150, 50);
    EXPECT_EQ(tip->text, "right tip");
    move(150, 150);  // onto no control
    EXPECT_EQ(tip->text, "");
}

} // namespace
