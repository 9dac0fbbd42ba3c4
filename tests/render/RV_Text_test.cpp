// Text render views: the text keys, fonts, text operations, placement, the
// edit cursor, measuring and drawing on the image target.

#include "Render_Fixture.h"

#include "render/RV_Paint.h"
#include "render/RV_Text_Util.h"
#include "vg/VG_Extras.h"
#include "vg/nanovg_gl.h"

#include "../vg/Pixels.h"

namespace {

using namespace rendertest;

TEST(Text_Load, FontSourcesAndAlignFromSeveralPaths) {
    Render_Fixture f;
    f.set_file(R"Y(
a:
  text: first
  font: regular( 15 , 3)
  text.value.source: prop(static)
  align.text: "x=right.side, y=center.size"
  font.size.adjust: [-0.1, 0.3]
  font.spacing: [1, 2]
  text.fx.blur: 0.5
  text.op: [enclose, "()"]
b:
  text: second
  font: bold(12)
c:
  text(codepoint): "\u25B6"
)Y");
    RV_Prop_Text p;
    ASSERT_TRUE(f.load(p, {"a", "b"}));
    EXPECT_EQ(p.text_src, "first");  // the first path that gives a text keeps it
    EXPECT_TRUE(p.text_src_is_key);
    // The font follows the opposite rule to the text: the later path wins, so bold at 12 replaces
    // regular at 15.
    EXPECT_EQ(p.font, "bold");
    EXPECT_FLOAT_EQ(p.font_size, 12.0f);
    // "prop(static)" is read as an owner word with a kind in brackets, here owner 2 and kind 1.
    EXPECT_EQ(p.value_src_owner, 2);
    EXPECT_EQ(p.value_src_kind, 1);
    EXPECT_EQ(p.text_align, (std::array<int32_t, 2>{1, 2}));
    EXPECT_EQ(p.text_anchor, (std::array<int32_t, 2>{1, 2}));
    EXPECT_FLOAT_EQ(p.size_adjust_min, -0.1f);
    EXPECT_FLOAT_EQ(p.size_adjust_max, 0.3f);
    EXPECT_FLOAT_EQ(p.spacing_max, 2.0f);
    EXPECT_FLOAT_EQ(p.blur, 0.5f);
    // The operation and its argument are stored as separate entries of one flat list, hence two
    // entries for one operation.
    EXPECT_EQ(p.text_ops.size(), 2u);

    RV_Prop_Text q;
    // With "c" first, its code point text is kept and the text of "a" is ignored. It arrives as
    // the UTF-8 bytes of the character and is not marked as a key to look up.
    f.load(q, {"c", "a"});
    EXPECT_EQ(q.text_src, "\xE2\x96\xB6");
    EXPECT_FALSE(q.text_src_is_key);
}

// One YAML line under "el" with the source, alignment and font size expected from it. Unlike the
// element's own align, the text alignment and anchor start at 0, not -1.
struct Words_Case {
    const char* name;
    const char* yaml;
    int32_t owner, kind;
    std::array<int32_t, 2> align, anchor;
    float size;
};

class Text_Words : public testing::TestWithParam<Words_Case> {};

TEST_P(Text_Words, SourceAlignAndFont) {
    const Words_Case& c = GetParam();
    Render_Fixture f;
    f.set_file(std::string("el:\n") + c.yaml);
    RV_Prop_Text p;
    captured([&] { f.load(p, {"el"}); });
    EXPECT_EQ(p.value_src_owner, c.owner);
    EXPECT_EQ(p.value_src_kind, c.kind);
    EXPECT_EQ(p.text_align, c.align);
    EXPECT_EQ(p.text_anchor, c.anchor);
    EXPECT_FLOAT_EQ(p.font_size, c.size);
}

// A missing or unknown word gives -1 only in its own field: "view" without brackets has no kind,
// "views" is no owner. "x=center" sets the alignment and leaves the anchor, while "y=size" sets
// the anchor and marks the alignment as absent. 15 is the size when none is given.
INSTANTIATE_TEST_SUITE_P(
    Texts, Text_Words,
    testing::Values(Words_Case{"view_alone", "  text.value.source: view\n", 0, -1, {0, 0}, {0, 0}, 15},
                    Words_Case{"unknown_owner", "  text.value.source: views(value)\n", -1, 0, {0, 0}, {0, 0}, 15},
                    Words_Case{"center_alone_anchor_left", "  align.text: x=center\n", 0, 0, {2, 0}, {0, 0}, 15},
                    Words_Case{"no_align_word", "  align.text: y=size\n", 0, 0, {0, -1}, {0, 2}, 15},
                    Words_Case{"font_size_plain", "  font: regular(20)\n", 0, 0, {0, 0}, {0, 0}, 20},
                    Words_Case{"font_without_number_keeps_size", "  font: regular()\n", 0, 0, {0, 0}, {0, 0}, 15}),
    [](const auto& info) { return std::string(info.param.name); });

struct Op_Case {
    const char* name;
    std::vector<const char*> ops;
    const char* out;
};

class Text_Ops : public testing::TestWithParam<Op_Case> {};

TEST_P(Text_Ops, OnTheText5) {
    RV_Prop_Text p;
    // The list is flat, with the operation word first and its arguments after it, in the form that
    // loading a view file gives.
    for (const char* o : GetParam().ops) p.text_ops.emplace_back(o);
    EXPECT_EQ(p.apply_text_ops("5"), GetParam().out);
}

// A single enclose argument is split into an opening and a closing character, so "()" gives "(5)",
// and "[" alone has nothing to close with. A word without its argument leaves the text alone, but
// an unknown word empties it.
INSTANTIATE_TEST_SUITE_P(
    Ops, Text_Ops,
    testing::Values(Op_Case{"none", {}, "5"}, Op_Case{"enclose_pair", {"enclose", "()"}, "(5)"},
                    Op_Case{"enclose_two", {"enclose", "<", ">"}, "<5>"},
                    Op_Case{"enclose_one_char", {"enclose", "["}, "[5"},
                    Op_Case{"enclose_empty", {"enclose", ""}, "5"},
                    Op_Case{"append", {"append", " dB"}, "5 dB"}, Op_Case{"prepend", {"prepend", "-"}, "-5"},
                    Op_Case{"replace", {"replace", "x"}, "x"}, Op_Case{"word_alone", {"append"}, "5"},
                    Op_Case{"unknown", {"shout", "!"}, ""}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Text_Place, AnchorAlignTable) {
    // Edge 100, span 50, text 20.
    struct Case {
        // Anchor 0 measures from the edge at 100, anchor 1 from its far end at 150, and anchor 2
        // places the text inside the span. Align 1 ends the text there and align 2 centres it:
        // inside the span, 100 + (50 - 20) / 2 = 115. Align -1 behaves as 0.
        int32_t anchor, align;
        float want;
    } cases[] = {{0, 0, 100}, {0, -1, 100}, {0, 1, 80},  {0, 2, 90},  {1, 0, 150},
                 {1, 1, 130}, {1, 2, 140},  {2, 0, 100}, {2, 1, 130}, {2, 2, 115}};
    for (const Case& c : cases)
        EXPECT_FLOAT_EQ(place_text(c.anchor, c.align, 100, 50, 20), c.want) << c.anchor << " " << c.align;
}

// Lines for a width, with every character one unit wide.
TEST(Text_Fit, BreaksAtBlanksThenCharactersAndEndsCutTextWithAnEllipsis) {
    // Skips UTF-8 continuation bytes, so a two-byte letter counts as one unit. A split in the
    // middle of a character would then show in the expected lines.
    auto measure = [](std::string_view t) {
        float n = 0;
        for (char c : t) n += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
        return n;
    };
    // The ellipsis takes a unit of the width: "three fou" is 9 wide and the ellipsis makes 10. A
    // cut at a line break gets one too, even with room to spare. Blanks at a break are dropped,
    // and an empty text still gives one empty line.
    struct Case {
        const char* text;
        float width;
        int32_t max_lines;
        std::vector<std::string> lines;
        bool cut;
    } cases[] = {
        {"short", 10, 3, {"short"}, false},
        {"one two three four", 10, 3, {"one two", "three four"}, false},
        {"abcdefghijklmnop", 10, 3, {"abcdefghij", "klmnop"}, false},
        {"one two three four five six", 10, 2, {"one two", "three fou\xE2\x80\xA6"}, true},
        {"abcdefghijklmnop", 10, 1, {"abcdefghi\xE2\x80\xA6"}, true},
        {"line one\nline two", 20, 3, {"line one", "line two"}, false},
        {"line one\nline two", 20, 1, {"line one\xE2\x80\xA6"}, true},
        {"h\xC3\xA9llo w\xC3\xB6rld", 5, 2, {"h\xC3\xA9llo", "w\xC3\xB6rld"}, false},
        {"\xC3\xA4\xC3\xA4\xC3\xA4\xC3\xA4\xC3\xA4", 2, 3, {"\xC3\xA4\xC3\xA4", "\xC3\xA4\xC3\xA4", "\xC3\xA4"}, false},
        {"a  b", 1, 3, {"a", "b"}, false},
        {"", 10, 2, {""}, false},
    };
    for (const Case& c : cases) {
        const Fitted_Text f = fit_text(c.text, c.width, c.max_lines, measure);
        EXPECT_EQ(f.lines, c.lines) << c.text;
        EXPECT_EQ(f.cut, c.cut) << c.text;
    }
    // A text being typed keeps its end, where the cursor is.
    EXPECT_EQ(fit_text("abcdefghijklmnop", 10, 1, measure, true).lines,
              std::vector<std::string>{"\xE2\x80\xA6hijklmnop"});
    // Keeping the end changes nothing for a text that fits. In the long case above, nine
    // characters and the ellipsis fill the width of 10.
    EXPECT_EQ(fit_text("abc", 10, 1, measure, true).lines, std::vector<std::string>{"abc"});
}

TEST(Text_Cursor, BlinksByPeriodAndFraction) {
    RV_Text t;
    t.cursor_on = true;
    t.cursor_period_s = 0.75;
    // The fraction says where in the period the cursor comes on, 0.75 * 0.6 = 0.45, so it is shown
    // for the last 40 percent of the period and not the first 60.
    t.cursor_on_fraction = 0.6;
    // Shown from 0.45 to 0.75 of each period; the next change is the next
    // of those edges.
    struct Case {
        // Times past the first period wrap: 0.76 is 0.01 into the second one, leaving 0.44 to the
        // next edge. At 1.2, which is the edge itself, the cursor still counts as hidden and the
        // wait is 0.
        double now;
        bool shown;
        double next;
    } cases[] = {{0.0, false, 0.45}, {0.44, false, 0.01}, {0.46, true, 0.29}, {0.74, true, 0.01},
                 {0.76, false, 0.44}, {1.2, false, 0.0}, {1.21, true, 0.29}};
    for (const Case& c : cases) {
        EXPECT_EQ(t.cursor_visible(c.now), c.shown) << c.now;
        EXPECT_NEAR(t.cursor_next_blink_s(c.now), c.next, 1e-9) << c.now;
    }
    // A period of 0 hides the cursor even though it is switched on. The period is then put back,
    // so that the last check depends on cursor_on alone: 0.7 lies in the shown part.
    t.cursor_period_s = 0.0;
    EXPECT_FALSE(t.cursor_visible(0.7));
    t.cursor_period_s = 0.75;
    t.cursor_on = false;
    EXPECT_FALSE(t.cursor_visible(0.7));
}

TEST(Text_Font, ResolvesThroughTheLanguageFontSet) {
    Render_Fixture f;
    f.wnd.get_lang_fontset()["regular"] = "DejaVuSans.ttf";
    RV_Prop_Text p;
    // No font has been named yet, so resolving must fail; the later calls succeed once there is a
    // name.
    EXPECT_FALSE(p.resolve_text(f.wnd, f.owner));
    p.font = "regular";
    EXPECT_TRUE(p.resolve_text(f.wnd, f.owner));
    EXPECT_EQ(p.font_file, "DejaVuSans.ttf");
    p.font = "Other.ttf";  // not in the set: the key is the file
    EXPECT_TRUE(p.resolve_text(f.wnd, f.owner));
    EXPECT_EQ(p.font_file, "Other.ttf");
}

TEST(Text_Font, StaticLabelShowsTheLanguageTextOfItsKeyOrTheKey) {
    Render_Fixture f;
    // The text is stored under the language that is current now, since that is where the lookup
    // happens. The two entries are variants, picked by the owner's lang_index.
    f.wnd.tables.langs.lang_map[f.wnd.tables.langs.get_cur_lang()].ui_texts["ui.title"] = {"Title", "Second"};
    RV_Prop_Text p;
    p.font = "DejaVuSans.ttf";
    p.text_src = "ui.title";
    EXPECT_TRUE(p.resolve_text(f.wnd, f.owner));
    EXPECT_EQ(p.text, "Title");
    f.owner.lang_index = 1;
    EXPECT_TRUE(p.resolve_text(f.wnd, f.owner));
    EXPECT_EQ(p.text, "Second");
    p.text_src = "ui.missing";  // not in the language: the key shows
    EXPECT_TRUE(p.resolve_text(f.wnd, f.owner));
    EXPECT_EQ(p.text, "ui.missing");
    // A view bound to a parameter takes its text from the value, not the key.
    p.text = "-6.0 dB";
    // One parameter name is enough to count as bound. The source key is still "ui.missing", so the
    // text would change to it if the key were used.
    f.owner.param_names = {"in_gain"};
    EXPECT_TRUE(p.resolve_text(f.wnd, f.owner));
    EXPECT_EQ(p.text, "-6.0 dB");
}

// Lets a unique_ptr release the context through the library's own delete call, which the image
// context created below needs as well.
struct Vg_Deleter {
    void operator()(NVGcontext* c) const { nvgDeleteGL3(c); }
};

// A long real message laid out in narrow boxes with lines to spare keeps
// every word, in order, and no line is wider than the box.
TEST(Text_Fit, ALongMessageInANarrowBoxKeepsEveryWord) {
    auto measure = [](std::string_view t) {
        float n = 0;
        for (char c : t) n += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
        return n;
    };
    const std::string message =
        "User | Tests | loss [chosen file User/Tests/euro.csv not loaded: values are separated by ';': save the "
        "file as comma-separated with decimal points; the profile stays as it was]";
    auto words = [](const std::string& text) {
        std::vector<std::string> out;
        std::string w;
        // The added blank closes the last word; without it, a text that does not end in a blank
        // would lose that word.
        for (char c : text + " ") {
            if (c == ' ') {
                if (!w.empty()) out.push_back(w);
                w.clear();
            } else {
                w += c;
            }
        }
        return out;
    };
    // The narrowest width must stay above the longest word, "User/Tests/euro.csv" with 19
    // characters. A longer word would be broken between characters, and the comparison of words
    // below would fail.
    for (const float width : {20.0f, 35.0f, 60.0f, 400.0f}) {
        const Fitted_Text f = fit_text(message, width, 100, measure);
        EXPECT_FALSE(f.cut) << width;
        std::string joined;
        for (const std::string& line : f.lines) {
            EXPECT_LE(measure(line), width) << width << ": " << line;
            // Lines are joined with a blank because fit_text drops the blanks at which it breaks.
            joined += line + " ";
        }
        EXPECT_EQ(words(joined), words(message)) << width;
    }
}

/// A text view over the owner at (10, 20) of 200 x 40 on the image target.
struct Text_Draw : Render_Fixture {
    // Owns the context, while the window only borrows the pointer. The members declared after it
    // are destroyed before it.
    std::unique_ptr<NVGcontext, Vg_Deleter> ctx{vg::create_image_context(0)};
    RV_Text rv;
    RV_Prop_Text p;
    Render_Ctx rc;

    Text_Draw() {
        wnd.vg = ctx.get();
        wnd.font_dir = ORVA_TEST_FONT_DIR;
        owner.pos = {10, 20};
        owner.size = {200, 40};
        rv.set_owner(&owner);
        rv.set_owner_wnd(&wnd);
        // The render context holds a plain pointer, so a test can change the property between
        // frames and the next frame sees the change.
        rc.elem[0] = &p;
        // These fields are set by hand because nothing is loaded from a view file here. Drawing
        // takes the font from font_file, which is why tests change that field to provoke font
        // errors.
        p.present = true;
        p.font = "DejaVuSans.ttf";
        p.font_file = "DejaVuSans.ttf";
        p.font_size = 20.0f;
        parse_color_entry(p.colors, {"RGB(255, 0, 0)"}, nullptr);
    }
    // Draws one frame and returns the box around its ink. The 300 x 100 target is larger than the
    // element, which covers x 10 to 210 and y 20 to 60, so ink that leaves the element is caught.
    // The image is cleared each time and read only after nvgEndFrame, when the drawing is
    // complete.
    vgtest::Ink_Box frame() {
        nvgBeginFrame(wnd.vg, 300, 100, 1.0f);
        vg::clear_image(wnd.vg, 0);
        rv.run(rc);
        nvgEndFrame(wnd.vg);
        const vg::Image_View im = vg::image(wnd.vg);
        return vgtest::ink_box(im.pixels, im.width, im.height);
    }
};

TEST(Text_Draw, DrawsTheTextInItsColourWhereThePlacementSays) {
    Text_Draw d;
    d.p.text = "HH";
    const vgtest::Ink_Box left = d.frame();
    ASSERT_FALSE(left.empty());
    EXPECT_GE(left.x0, 10);
    // The ink may start a few pixels right of the element's edge at 10, because a glyph has some
    // empty space on its left.
    EXPECT_LE(left.x0, 14);
    EXPECT_GE(left.y0, 20);
    const vg::Image_View im = vg::image(d.wnd.vg);
    int32_t red = 0;
    for (int32_t y = left.y0; y < left.y1; ++y)
        for (int32_t x = left.x0; x < left.x1; ++x) {
            const uint32_t px = im.at(x, y);
            // Only opaque pixels are compared, since those at the glyph edges are partly covered
            // and do not carry the full colour.
            if (vgtest::alpha(px) == 255) {
                EXPECT_EQ(vgtest::green(px), 0);
                red += vgtest::red(px) == 255;
            }
        }
    EXPECT_GT(red, 10);

    // Right align inside the element ("size" anchor): the ink ends at its right edge.
    d.p.text_anchor[0] = 2;
    d.p.text_align[0] = 1;
    const vgtest::Ink_Box right = d.frame();
    // The element ends at 10 + 200 = 210. The ink must come within five pixels of that without
    // crossing it.
    EXPECT_LE(right.x1, 210);
    EXPECT_GE(right.x1, 205);
    EXPECT_EQ(right.x1 - right.x0, left.x1 - left.x0);

    // The cursor adds ink but never moves the text.
    d.rv.cursor_on = true;
    d.rv.cursor_period_s = 1.0;
    d.rv.cursor_on_fraction = 0.5;
    d.p.text_anchor[0] = 0;
    d.p.text_align[0] = 0;
    // With a period of 1 and a fraction of 0.5 the cursor is shown in the second half of each
    // second, so 0.75 falls in its visible part.
    d.wnd.frame_time = 0.75;
    const vgtest::Ink_Box with_cursor = d.frame();
    EXPECT_EQ(with_cursor.x0, left.x0);
    EXPECT_GT(with_cursor.x1, left.x1);
    // The blinking cursor asks for the frame of its next blink, not for
    // every frame.
    Text_Draw blink;
    blink.p.text = "HH";
    blink.rv.cursor_on = true;
    blink.rv.cursor_period_s = 1.0;
    blink.rv.transition_time = 0.0;  // no colour fade
    blink.wnd.frame_time = 0.75;
    // The frame has to run before the window is asked, because a request for further frames would
    // come from drawing. The check also makes sure that something was drawn at all.
    ASSERT_FALSE(blink.frame().empty());
    EXPECT_FALSE(blink.wnd.animating());
}

// A wrapped text stays inside its element; what does not fit is cut, and
// the view's help text is then the whole text, until the text fits again.
TEST(Text_Draw, WrappedTextStaysInsideItsElementAndCutTextBecomesTheHelpText) {
    Text_Draw d;
    d.p.fit = Text_Fit::wrap;
    const char* const whole = "not loaded: line 3, column 2 (left ear in dB HL): \"x\" is not a number";
    d.p.text = whole;
    const vgtest::Ink_Box box = d.frame();
    ASSERT_FALSE(box.empty());
    // The limits here and below are the element's edges with one pixel of slack for anti-aliasing:
    // 9 to 211 across and 19 to 61 down.
    EXPECT_GE(box.x0, 9);
    EXPECT_LE(box.x1, 211);
    EXPECT_GE(box.y0, 19);
    EXPECT_LE(box.y1, 61);
    EXPECT_TRUE(d.p.cut);
    EXPECT_EQ(std::string(d.owner.tooltip_text), whole);
    ASSERT_TRUE(d.p.drawn_any);
    EXPECT_LE(d.p.drawn[2], 212.0f);

    // Uses the same view again, so the help text left by the long message has to be removed by
    // this frame.
    d.p.text = "two words";
    d.frame();
    EXPECT_FALSE(d.p.cut);
    EXPECT_EQ(std::string(d.owner.tooltip_text), "");

    // Cut to one line: the same room across, one line high.
    d.p.fit = Text_Fit::ellipsis;
    d.p.text = whole;
    const vgtest::Ink_Box one = d.frame();
    EXPECT_LE(one.x1, 211);
    // 26 pixels hold one line at size 20 but not two.
    EXPECT_LE(one.y1 - one.y0, 26);
    EXPECT_TRUE(d.p.cut);
}

// A wrapped text that needs more lines than its element holds is drawn
// smaller, down to its least size, and then shows whole (no help text);
// a least size that still does not hold it cuts it as before.
TEST(Text_Draw, AWrappedTextShrinksToItsLeastSizeBeforeItIsCut) {
    const char* const whole = "not loaded: line 3, column 2 (left ear in dB HL): \"x\" is not a number";
    // The size starts at 20. A least size of 19 does not shrink the text enough, while 10 does. A
    // least size of 0 still cuts the text, so it does not mean shrinking without limit.
    const struct {
        float min_size;
        bool cut;
    } cases[] = {{0.0f, true}, {19.0f, true}, {10.0f, false}};
    for (const auto& c : cases) {
        // A new view for each case, so that no fitted size or help text is carried over from the
        // one before.
        Text_Draw d;
        d.p.fit = Text_Fit::wrap;
        d.p.font_size_min = c.min_size;
        d.p.text = whole;
        const vgtest::Ink_Box box = d.frame();
        ASSERT_FALSE(box.empty()) << c.min_size;
        EXPECT_EQ(d.p.cut, c.cut) << c.min_size;
        EXPECT_EQ(std::string(d.owner.tooltip_text), c.cut ? whole : "") << c.min_size;
        EXPECT_GE(box.x0, 9) << c.min_size;
        EXPECT_LE(box.x1, 211) << c.min_size;
        EXPECT_GE(box.y0, 19) << c.min_size;
        EXPECT_LE(box.y1, 61) << c.min_size;
        if (!c.cut) {
            // The whole text is shown only because it was drawn below its nominal size, which
            // fitted_px reports.
            EXPECT_LT(d.p.fitted_px(), 20.0f);
        }
    }
    // A short text keeps its size.
    Text_Draw d;
    d.p.fit = Text_Fit::wrap;
    d.p.font_size_min = 10.0f;
    d.p.text = "two words";
    d.frame();
    EXPECT_FALSE(d.p.cut);
    // Shrinking happens only on need: a text that fits stays at 20 even though the least size
    // allows 10.
    EXPECT_FLOAT_EQ(d.p.fitted_px(), 20.0f);
}

TEST(Text_Draw, NothingForEmptyTextMissingPropertyOrFont) {
    Text_Draw d;
    EXPECT_TRUE(d.frame().empty());  // empty text, cursor off
    d.p.text = "5";
    // An unknown operation yields an empty text, as in the operation cases above, so the frame
    // stays blank although the text is set.
    d.p.text_ops = {"shout"};
    EXPECT_TRUE(d.frame().empty());  // unknown operation: empty result

    // A missing property is reported and skipped without a crash.
    d.rc.elem[0] = nullptr;
    std::string out = captured([&] { EXPECT_TRUE(d.frame().empty()); });
    EXPECT_NE(out.find("text pp = nullptr"), std::string::npos);
    d.rc.elem[0] = &d.p;
    // The operation must go before the font check; otherwise the text would still be empty and the
    // frame blank for that reason.
    d.p.text_ops.clear();

    d.p.font_file = "";
    out = captured([&] { EXPECT_TRUE(d.frame().empty()); });
    EXPECT_NE(out.find("font file name is empty"), std::string::npos);
}

TEST(Text_Draw, MissingFontIsReportedOncePerFont) {
    Text_Draw d;
    d.p.text = "5";
    d.p.font_file = "Missing.ttf";
    const std::string out = captured([&] {
        // Five frames meet the same missing font, and each of them stays blank, but only the first
        // may report it.
        for (int i = 0; i < 5; ++i) EXPECT_TRUE(d.frame().empty());
    });
    // The first search needs the full file name and the later ones only the general wording, so a
    // repeat naming any font would raise the count.
    std::size_t lines = 0;
    for (std::size_t at = out.find("font file not found: Missing.ttf"); at != std::string::npos;
         at = out.find("font file not found", at + 1))
        ++lines;
    EXPECT_EQ(lines, 1u) << out;

    // Two different start values, so a measurement that fails can be seen to leave both outputs as
    // they were, and not swapped.
    float w = -1.0f, h = -2.0f;
    captured([&] { d.p.measure_text(d.wnd, "abc", w, h); });
    EXPECT_EQ(w, -1.0f);  // left unchanged
    EXPECT_EQ(h, -2.0f);

    // The earlier failure does not stick to the property: naming a font that exists is enough to
    // measure again.
    d.p.font_file = "DejaVuSans.ttf";
    d.p.measure_text(d.wnd, "abc", w, h);
    EXPECT_GT(w, 10.0f);
    EXPECT_GT(h, 10.0f);
    float w2 = 0, h2 = 0;
    d.p.measure_text(d.wnd, "abcabc", w2, h2);
    // Twice the text should be about twice as wide; the factor 1.8 leaves room for spacing and
    // rounding.
    EXPECT_GT(w2, 1.8f * w);
}

} // namespace
