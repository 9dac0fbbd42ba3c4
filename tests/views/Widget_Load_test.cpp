// The widgets' own definition keys read from a YAML view node.

#include "ui/Skin_Fixture.h"
#include "ui/UI_Fakes.h"
#include "views/UI_View_Button.h"
#include "views/UI_View_Menu.h"
#include "views/UI_View_TextBox.h"
#include "views/UI_View_Vum.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using namespace uitest;

// Feeds one view node to a view's own load. The parsed tree is kept as a member because `def` goes
// on holding its root after load returns.
struct Loader {
    Test_Wnd wnd;
    std::unique_ptr<Yaml_Root> yaml;
    UI_Def def;
    bool load(UI_View& v, const std::string& body) {
        // The body becomes the children of "v", so its lines need an indent of two spaces. A
        // second load replaces the tree, and the next line replaces the root that pointed into the
        // old one.
        yaml = std::make_unique<Yaml_Root>("v:\n" + body + k_render);
        def.view_roots["f"] = yaml->root;
        Log_Capture capture;
        return v.load(def, "f", "v");
    }
};

TEST(WidgetLoad, ButtonModes) {
    struct Case {
        const char* body;
        int32_t mode, rb_id, revert;
        const char* radio_id;
    };
    // An rb_id that is no number, such as "ON", lands in radio_id and leaves rb_id at 0, while -1
    // stays a number. An unknown mode gives 0.
    for (const Case c : {Case{"  mode: radio\n  rb_id: 2\n  radio.mode: revert\n", 2, 2, 1, ""},
                         Case{"  mode: radio\n  rb_id: -1\n", 2, -1, 0, ""},
                         Case{"  mode: radio\n  rb_id: ON\n  radio.mode: 1\n", 2, 0, 1, "ON"},
                         Case{"  mode: list\n", 3, 0, 0, ""}, Case{"  mode: drag\n", 1, 0, 0, ""},
                         Case{"  mode: other\n", 0, 0, 0, ""}}) {
        Loader l;
        UI_View_Button b(&l.wnd);
        ASSERT_TRUE(l.load(b, c.body)) << c.body;
        EXPECT_EQ(b.mode, c.mode) << c.body;
        EXPECT_EQ(b.rb_id, c.rb_id) << c.body;
        EXPECT_EQ(b.revert, c.revert) << c.body;
        EXPECT_EQ(b.radio_id, c.radio_id) << c.body;
        EXPECT_EQ(b.capture_on, c.mode == 1) << c.body;
    }
}

TEST(WidgetLoad, TextBoxEditBoxKeys) {
    Loader l;
    UI_View_TextBox t(&l.wnd);
    ASSERT_TRUE(l.load(t, "  text: Name\n  text(codepoint): X\n  editbox:\n    open:\n      content: reset\n"
                          "      autoselect: 1\n    focus:\n      loose: keep\n    cursor:\n      symbol: \"|x\"\n"
                          "      blink_time: 500\n"));
    // With both keys present "text" wins over "text(codepoint)", and only a text from "text" is
    // marked for translation.
    EXPECT_EQ(t.static_src, "Name");
    EXPECT_TRUE(t.translate);
    EXPECT_TRUE(t.has_edit_box);
    EXPECT_EQ(t.open_content, "reset");
    EXPECT_EQ(t.autoselect, 1);
    EXPECT_EQ(t.focus_action, "keep");
    // Only the first character of the symbol "|x" is kept.
    EXPECT_EQ(t.cursor_symbol, '|');
    EXPECT_DOUBLE_EQ(t.cursor_period, 500.0);
    // The body sets no on-time, so this is the default share of the blink period.
    EXPECT_DOUBLE_EQ(t.cursor_on_fraction, 0.6);

    UI_View_TextBox u(&l.wnd);
    ASSERT_TRUE(l.load(u, "  text(codepoint): X\n"));
    EXPECT_EQ(u.static_src, "X");
    EXPECT_FALSE(u.translate);
    EXPECT_FALSE(u.has_edit_box);
    EXPECT_EQ(u.focus_action, "save");
}

TEST(WidgetLoad, MeterKeys) {
    Loader l;
    UI_View_Vum m(&l.wnd);
    ASSERT_TRUE(l.load(m, "  peak_decay_time: 300\n  vum_id: 2\n  data: \"  perf \"\n  value_range: [0, 2]\n"
                          "  clip_threshold_db: -1\n"));
    // The key is in milliseconds, the field in seconds: 300 becomes 0.3.
    EXPECT_FLOAT_EQ(m.peak_decay_s, 0.3f);
    EXPECT_FLOAT_EQ(m.meter_refresh_s, 0.0f);  // missing: every block
    EXPECT_EQ(m.meter_id, 2);
    // Blanks around the word are ignored but its case counts: "  perf " sets the flag, "PERF"
    // below does not.
    EXPECT_EQ(m.perf, 1);
    EXPECT_EQ(m.scale_mode, 0);
    // -1 dB is 10^(-1/20), about 0.891 as a linear factor.
    EXPECT_NEAR(m.clip_threshold, 0.891f, 1e-3f);

    UI_View_Vum caps(&l.wnd);
    ASSERT_TRUE(l.load(caps, "  data: PERF\n  value_range_db: [-60, 0]\n  value_range: [0, 2]\n"));
    EXPECT_EQ(caps.perf, 0);
    // The decibel range decides the scale even when a linear range is given too.
    EXPECT_EQ(caps.scale_mode, 1);
    EXPECT_DOUBLE_EQ(caps.db_range[0], -60.0);
}

TEST(WidgetLoad, MenuKeys) {
    Loader l;
    UI_View_Menu m(&l.wnd);
    ASSERT_TRUE(l.load(m, "  autoresize: 2\n  item_size: [120, 30]\n"));
    EXPECT_EQ(m.autoresize, 2);
    EXPECT_FLOAT_EQ(m.item_size[0], 120.0f);
    EXPECT_FLOAT_EQ(m.item_size[1], 30.0f);
}

} // namespace
