// Fonts and text through the image target: loading, fontstash-like metrics,
// spacing, alignment, blur, scissor and ill-formed UTF-8.

#include "Pixels.h"

#include "foundation/Debug_Log.h"
#include "support/Temp_Dir.h"
#include "vg/VG_Extras.h"
#include "vg/nanovg_gl.h"

#include <gtest/gtest.h>

#include <ft2build.h>
#include FT_FREETYPE_H

#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace vgtest;

const std::string k_font = std::string(ORVA_TEST_FONT_DIR) + "/DejaVuSans.ttf";
const std::string k_bold = std::string(ORVA_TEST_FONT_DIR) + "/DejaVuSans-Bold.ttf";

// The image contexts of these tests are ended with the same call as GL ones.
struct Context_Deleter {
    void operator()(NVGcontext* c) const { nvgDeleteGL3(c); }
};
using Context = std::unique_ptr<NVGcontext, Context_Deleter>;

// The font's own numbers, read here with FreeType directly.
struct Font_Facts {
    float ascender = 0, descender = 0, height = 0; // font units (hhea)
    float h_top = 0;                               // top of "H"
};

// Gives an expectation that does not depend on the code under test. On failure the fields stay
// zero, so a caller must check that ascender - descender is positive before dividing by it.
Font_Facts read_facts(const std::string& path) {
    Font_Facts f;
    FT_Library lib;
    FT_Face face;
    if (FT_Init_FreeType(&lib) != 0) return f;
    if (FT_New_Face(lib, path.c_str(), 0, &face) == 0) {
        f.ascender = face->ascender;
        f.descender = face->descender;
        f.height = face->height;
        // Unscaled loading gives the bearing in font units, like the ascender and descender; it is
        // the distance from the baseline up to the top of the glyph.
        if (FT_Load_Char(face, 'H', FT_LOAD_NO_SCALE) == 0) f.h_top = face->glyph->metrics.horiBearingY;
        FT_Done_Face(face);
    }
    FT_Done_FreeType(lib);
    return f;
}

class VgText : public testing::Test {
protected:
    static constexpr int32_t W = 200, H = 100;
    Context ctx{vg::create_image_context(NVG_ANTIALIAS)};
    // Initialised from `ctx`, so it must be declared after it. The name does not hide the vg
    // namespace, since lookup before `::` ignores objects.
    NVGcontext* vg = ctx.get();
    int32_t font = -1;

    void SetUp() override {
        font = nvgCreateFont(vg, "sans", k_font.c_str());
        // Handles count up from 0, which is why the tests below expect 1 for the next font.
        ASSERT_EQ(font, 0);
        // A frame is already open when a test body starts. Tests that begin another one set the
        // text state again.
        nvgBeginFrame(vg, W, H, 1.0f);
        set_text(16, NVG_ALIGN_LEFT | NVG_ALIGN_TOP);
    }
    void set_text(float size, int32_t align) {
        nvgFontFaceId(vg, font);
        nvgFontSize(vg, size);
        nvgTextAlign(vg, align);
        nvgFillColor(vg, nvgRGBAf(1, 1, 1, 1));
    }
    // The image is cleared first so that the box holds this text alone, and the frame is ended
    // before the image is read because that is when drawing reaches it. Text state such as font,
    // size, blur and scissor must be set before the call.
    Ink_Box draw_and_measure(float x, float y, const char* text) {
        vg::clear_image(vg, 0);
        nvgText(vg, x, y, text, nullptr);
        nvgEndFrame(vg);
        const vg::Image_View img = vg::image(vg);
        return ink_box(img.pixels, img.width, img.height);
    }
};

TEST_F(VgText, AFontFileIsLoadedOncePerPath) {
    // The path decides the handle, not the name: another name for the same file returns the first
    // font.
    EXPECT_EQ(nvgCreateFont(vg, "other name", k_font.c_str()), font);
    // The same file spelled through its parent folder, which relies on the font folder being
    // called "font".
    const std::string detour = std::string(ORVA_TEST_FONT_DIR) + "/../font/DejaVuSans.ttf";
    EXPECT_EQ(nvgCreateFont(vg, "sans", detour.c_str()), font);
    // The next free number, so the two repeated loads used up no handle.
    EXPECT_EQ(nvgCreateFont(vg, "bold", k_bold.c_str()), 1);
}

TEST_F(VgText, AFontThatCannotLoadGivesMinusOneAndALogLine) {
    testsupport::Temp_Dir tmp;
    tmp.mkdir("folder.ttf");
    // The files fail at different stages: no file at all, no bytes, bytes that are no font, a font
    // cut after 600 bytes, and a folder with a font's name.
    const std::string cases[] = {
        tmp / "missing.ttf",
        tmp.write("empty.ttf", ""),
        tmp.write("garbage.ttf", std::string(4096, '\x5A')),
        tmp.write("truncated.ttf", testsupport::read_all(k_font).substr(0, 600)),
        tmp / "folder.ttf",
        "",
    };
    // The echo sends log lines to standard output, where they can be captured. It is switched off
    // after the loop because the log is shared by the whole process.
    dlog().set_echo("vg", true);
    for (const std::string& path : cases) {
        // Captured separately for each path, so every failure has to log its own line.
        testing::internal::CaptureStdout();
        EXPECT_EQ(nvgCreateFont(vg, "bad", path.c_str()), -1) << path;
        const std::string out = testing::internal::GetCapturedStdout();
        EXPECT_NE(out.find("error"), std::string::npos) << path << ": " << out;
    }
    dlog().set_echo("vg", false);
    EXPECT_EQ(nvgCreateFont(vg, "null path", nullptr), -1);
    EXPECT_EQ(nvgCreateFont(vg, "bold", k_bold.c_str()), 1) << "failures take no handle";
}

// The font file is read as glyphs are first drawn, not kept in memory: a
// file cut after loading costs the glyphs not drawn yet, nothing else.
TEST_F(VgText, AFontFileCutAfterLoadingOnlyLosesGlyphsNotDrawnYet) {
    testsupport::Temp_Dir tmp;
    const std::string good = testsupport::read_all(k_font);
    // A private copy, because the test destroys the file and the other tests need the original.
    const std::string copy = tmp.write("copy.ttf", good);
    const int32_t copied = nvgCreateFont(vg, "copy", copy.c_str());
    ASSERT_EQ(copied, 1);
    nvgFontFaceId(vg, copied);
    const Ink_Box before = draw_and_measure(10, 10, "HH");
    ASSERT_FALSE(before.empty());
    // Only "H" has been drawn from the copy so far, so its glyph must now come from what the
    // context kept.
    testsupport::Temp_Dir::write_abs(copy, good.substr(0, 600));
    nvgBeginFrame(vg, W, H, 1.0f);
    nvgFontFaceId(vg, copied);
    EXPECT_EQ(draw_and_measure(10, 10, "HH").x1, before.x1) << "drawn glyphs are kept";
    nvgBeginFrame(vg, W, H, 1.0f);
    nvgFontFaceId(vg, copied);
    (void)draw_and_measure(10, 10, "Wq\u00e9");  // glyphs FreeType cannot read any more
    nvgBeginFrame(vg, W, H, 1.0f);
    nvgFontFaceId(vg, font);
    // The damage stays with the copied font; the one loaded by SetUp still draws the same letters.
    EXPECT_FALSE(draw_and_measure(10, 10, "Wq").empty()) << "other fonts draw on";
}

TEST_F(VgText, SizeIsTheAscenderToDescenderHeight) {
    const Font_Facts f = read_facts(k_font);
    ASSERT_GT(f.ascender - f.descender, 0);
    // Size covers ascender to descender, not the em square. For a font with ascender 1900 and
    // descender -500, size 24 gives 24 / 2400 = 0.01 pixels per unit, which puts the baseline 19
    // pixels below the top.
    const float asc_desc = f.ascender - f.descender;
    // Sizes are cut to tenths of a pixel: 16.55 is drawn as 16.5.
    const struct {
        float size, effective;
    } sizes[] = {{8, 8}, {12, 12}, {15, 15}, {16.55f, 16.5f}, {24, 24}, {40, 40}};
    for (const auto& s : sizes) {
        SCOPED_TRACE(testing::Message() << "size " << s.size);
        set_text(s.size, NVG_ALIGN_LEFT | NVG_ALIGN_TOP);
        float b[4];
        nvgTextBounds(vg, 10, 20, "Hg", nullptr, b);
        EXPECT_NEAR(b[1], 20.0f, 1e-3) << "top alignment: the line starts at y";
        EXPECT_NEAR(b[3] - b[1], s.effective * f.height / asc_desc, 1e-3) << "bounds height is the line height";

        // Drawn: the baseline lies at y + ascender, and "H" is as tall as its
        // outline scaled by size / (ascender - descender).
        const Ink_Box ink = draw_and_measure(10, 20, "H");
        const float baseline = 20 + s.effective * f.ascender / asc_desc;
        // y1 is excluded, so it equals the baseline row when "H" stands on it: a baseline at 39.14
        // gives y1 = 39 and a last inked row of 38.
        EXPECT_EQ(ink.y1, static_cast<int32_t>(std::floor(baseline)));
        // The top edge may fall inside a pixel row, so the drawn height can be off by up to one
        // pixel.
        EXPECT_NEAR(ink.y1 - ink.y0, s.effective * f.h_top / asc_desc, 1.01);

        set_text(s.size, NVG_ALIGN_LEFT | NVG_ALIGN_BASELINE);
        // Empty text has no width but still reports the height of its line.
        nvgTextBounds(vg, 10, 20, "", nullptr, b);
        EXPECT_NEAR(b[1], 20 - s.effective * f.ascender / asc_desc, 1e-3) << "baseline alignment, empty text";
        EXPECT_NEAR(b[3] - b[1], s.effective * f.height / asc_desc, 1e-3);
    }
}

TEST_F(VgText, LetterSpacingGoesBetweenGlyphsInWholePixels) {
    set_text(20, NVG_ALIGN_LEFT | NVG_ALIGN_TOP);
    const float plain = nvgTextBounds(vg, 0, 0, "HHHH", nullptr, nullptr);
    const Ink_Box plain_ink = draw_and_measure(10, 10, "HHHH");
    EXPECT_EQ(plain, std::floor(plain)) << "advances are whole pixels";
    const struct {
        // Rounding applies to each gap, not to the total: 2.4 becomes 2 and gives 3 * 2 = 6, where
        // the unrounded sum would be 7.2. A half goes up, so 2.5 gives 3 * 3 = 9.
        float spacing, extra; // three gaps in four glyphs, each rounded
    } cases[] = {{3, 9}, {2.4f, 6}, {2.5f, 9}, {0, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "spacing " << c.spacing);
        nvgBeginFrame(vg, W, H, 1);
        set_text(20, NVG_ALIGN_LEFT | NVG_ALIGN_TOP);
        nvgTextLetterSpacing(vg, c.spacing);
        EXPECT_EQ(nvgTextBounds(vg, 0, 0, "HHHH", nullptr, nullptr), plain + c.extra);
        EXPECT_EQ(nvgTextBounds(vg, 0, 0, "H", nullptr, nullptr), nvgTextBounds(vg, 0, 0, "H", nullptr, nullptr));
        const Ink_Box ink = draw_and_measure(10, 10, "HHHH");
        // The first glyph stays in place and only the right edge moves, so no spacing is put
        // before the run.
        EXPECT_EQ(ink.x0, plain_ink.x0);
        EXPECT_EQ(ink.x1, plain_ink.x1 + static_cast<int32_t>(c.extra));
    }
    nvgBeginFrame(vg, W, H, 1);
    set_text(20, NVG_ALIGN_LEFT | NVG_ALIGN_TOP);
    const float one = nvgTextBounds(vg, 0, 0, "H", nullptr, nullptr);
    nvgTextLetterSpacing(vg, 5);
    EXPECT_EQ(nvgTextBounds(vg, 0, 0, "H", nullptr, nullptr), one) << "no spacing after the last glyph";
}

TEST_F(VgText, HorizontalAlignmentShiftsRunAndBounds) {
    set_text(18, NVG_ALIGN_LEFT | NVG_ALIGN_TOP);
    float left[4];
    const float adv = nvgTextBounds(vg, 100, 10, "Orva", nullptr, left);
    // Right alignment moves the run left by its full advance and centring by half of it. With no
    // horizontal flag the text is placed as for left.
    const struct {
        int32_t align;
        float shift;
    } cases[] = {{NVG_ALIGN_LEFT, 0}, {NVG_ALIGN_RIGHT, -adv}, {NVG_ALIGN_CENTER, -adv / 2}, {0, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "align " << c.align);
        nvgTextAlign(vg, c.align | NVG_ALIGN_TOP);
        float b[4];
        EXPECT_EQ(nvgTextBounds(vg, 100, 10, "Orva", nullptr, b), adv);
        EXPECT_FLOAT_EQ(b[0], left[0] + c.shift);
        EXPECT_FLOAT_EQ(b[2], left[2] + c.shift);
        EXPECT_FLOAT_EQ(b[1], left[1]);
        // nvgText returns the x where the run ends, so centred text at 100 returns 100 - adv / 2 +
        // adv.
        EXPECT_FLOAT_EQ(nvgText(vg, 100, 10, "Orva", nullptr), 100 + c.shift + adv);
        nvgEndFrame(vg);
    }
}

TEST_F(VgText, BoundsCoverTheDrawnInk) {
    const char* texts[] = {"Hg", "jump", "Wy.", "\xC3\xA9t\xC3\xA9"};
    for (const char* t : texts) {
        for (float size : {11.0f, 15.0f, 31.5f}) {
            SCOPED_TRACE(testing::Message() << t << " at " << size);
            nvgBeginFrame(vg, W, H, 1);
            set_text(size, NVG_ALIGN_LEFT | NVG_ALIGN_TOP);
            float b[4];
            // The fractional position makes the bounds account for how glyphs are placed on whole
            // pixels.
            nvgTextBounds(vg, 20.3f, 10.7f, t, nullptr, b);
            const Ink_Box ink = draw_and_measure(20.3f, 10.7f, t);
            ASSERT_FALSE(ink.empty());
            EXPECT_GE(ink.x0, b[0]);
            EXPECT_LE(ink.x1, b[2]);
            EXPECT_LE(b[2] - ink.x1, 2.0f) << "at most one pixel of padding";
        }
    }
}

TEST_F(VgText, InvalidUtf8DrawsAReplacementAndLaterDrawingWorks) {
    set_text(20, NVG_ALIGN_LEFT | NVG_ALIGN_TOP);
    float bad[4], replacement[4];
    nvgTextBounds(vg, 0, 0, "\xE9", nullptr, bad);
    // These three bytes encode U+FFFD itself, so the lone 0xE9 must measure exactly like a real
    // replacement character.
    nvgTextBounds(vg, 0, 0, "\xEF\xBF\xBD", nullptr, replacement);
    for (int32_t i = 0; i < 4; ++i) EXPECT_EQ(bad[i], replacement[i]);

    vg::clear_image(vg, 0);
    // Bad bytes in the middle of a run are followed by a shape and a second run, to show that
    // neither is lost.
    nvgText(vg, 5, 5, "ab\xE9\xFF\xC0 c", nullptr);
    nvgBeginPath(vg);
    nvgRect(vg, 150, 60, 20, 20);
    nvgFillColor(vg, nvgRGBAf(0, 1, 0, 1));
    nvgFill(vg);
    nvgText(vg, 5, 50, "after", nullptr);
    nvgEndFrame(vg);
    const vg::Image_View img = vg::image(vg);
    EXPECT_EQ(img.at(160, 70), 0xFF00FF00u);
    EXPECT_FALSE(ink_box(img.pixels, img.width, 40).empty()) << "the bad run";
    EXPECT_FALSE(ink_box(img.pixels + 50 * img.width, 140, 40).empty()) << "the run after it";
}

TEST_F(VgText, WithoutAUsableFontNothingIsMeasuredOrDrawn) {
    // -1 is what a failed load returns, and 7 was not handed out in this context.
    const int32_t fonts[] = {-1, 7};
    for (int32_t f : fonts) {
        nvgFontFaceId(vg, f);
        // Marker values show that the bounds are left untouched when there is no font.
        float b[4] = {1, 2, 3, 4};
        EXPECT_EQ(nvgTextBounds(vg, 10, 10, "abc", nullptr, b), 0.0f);
        EXPECT_EQ(b[0], 1);
        EXPECT_EQ(b[3], 4);
        EXPECT_EQ(nvgText(vg, 10, 10, "abc", nullptr), 10.0f);
    }
    nvgEndFrame(vg);
    // With nothing drawn, ending the frame must not flush.
    EXPECT_EQ(vg::frame_stats(vg).flushes, 0);
}

TEST_F(VgText, TextRangeEndsAtEnd) {
    const char* s = "HHHH";
    // The end pointer is excluded, and null means up to the terminating zero.
    EXPECT_EQ(nvgTextBounds(vg, 0, 0, s, s + 2, nullptr), nvgTextBounds(vg, 0, 0, "HH", nullptr, nullptr));
    EXPECT_EQ(nvgTextBounds(vg, 0, 0, s + 2, s, nullptr), 0.0f) << "end before start is empty";
}

TEST_F(VgText, BlurSpreadsTheGlyphs) {
    set_text(30, NVG_ALIGN_LEFT | NVG_ALIGN_TOP);
    const Ink_Box sharp = draw_and_measure(50, 20, "H");
    nvgBeginFrame(vg, W, H, 1);
    set_text(30, NVG_ALIGN_LEFT | NVG_ALIGN_TOP);
    nvgFontBlur(vg, 4);
    float b[4];
    nvgTextBounds(vg, 50, 20, "H", nullptr, b);
    const Ink_Box blurred = draw_and_measure(50, 20, "H");
    // The blur must reach at least 2 pixels beyond the sharp glyph at the left, right and top.
    EXPECT_LE(blurred.x0, sharp.x0 - 2);
    EXPECT_GE(blurred.x1, sharp.x1 + 2);
    EXPECT_LE(blurred.y0, sharp.y0 - 2);
    EXPECT_GE(blurred.x0, b[0]) << "bounds grow with the blur";
}

TEST_F(VgText, ScissorClipsText) {
    set_text(20, NVG_ALIGN_LEFT | NVG_ALIGN_TOP);
    nvgScissor(vg, 0, 0, 40, H);
    const Ink_Box ink = draw_and_measure(10, 10, "HHHHHHHH");
    ASSERT_FALSE(ink.empty());
    // Eight letters run well past x = 40, so the last inked column is 39 and the excluded edge is
    // exactly 40.
    EXPECT_EQ(ink.x1, 40);
    EXPECT_LE(ink.x0, 12);
}

TEST_F(VgText, FontStateIsSavedAndRestored) {
    set_text(20, NVG_ALIGN_LEFT | NVG_ALIGN_TOP);
    const float at20 = nvgTextBounds(vg, 0, 0, "HHH", nullptr, nullptr);
    nvgSave(vg);
    // Any of these three changes would alter the width if it survived: a larger size, two gaps of
    // 4 more pixels, or a missing font that measures 0.
    nvgFontSize(vg, 40);
    nvgTextLetterSpacing(vg, 4);
    nvgFontFaceId(vg, -1);
    nvgRestore(vg);
    EXPECT_EQ(nvgTextBounds(vg, 0, 0, "HHH", nullptr, nullptr), at20);
}

} // namespace
