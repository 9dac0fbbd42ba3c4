// The OpenGL target: drawing read back from a GL framebuffer (under the
// fixture's display; Xvfb is started when none is set).

#include "Pixels.h"

#include "support/GL_Test_Context.h"
#include "support/Program_Cache_Files.h"
#include "support/Temp_Dir.h"
#include "vg/GL_Program_Cache.h"
#include "vg/VG_Extras.h"
#include "vg/nanovg_gl.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace vgtest;
using testsupport::GL_Test_Context;
using testsupport::Temp_Dir;

const std::string k_font = std::string(ORVA_TEST_FONT_DIR) + "/DejaVuSans.ttf";

// nvgDeleteGL3 also ends the image contexts made by vg::create_image_context, so one pointer type
// serves both targets.
struct Context_Deleter {
    void operator()(NVGcontext* c) const { nvgDeleteGL3(c); }
};
using Context = std::unique_ptr<NVGcontext, Context_Deleter>;

constexpr int32_t W = 160, H = 120;

// A scene with every kind of drawing: gradient fill, strokes, a scissored
// text run, a circle with a half-transparent colour.
void draw_scene(NVGcontext* vg, int32_t font, float shift = 0) {
    // Only this rounded rectangle moves with the shift. A frame drawn with another shift therefore
    // differs from the last one in part of the picture, which the upload test relies on.
    nvgBeginPath(vg);
    nvgRoundedRect(vg, 10 + shift, 10, 80, 50, 6);
    nvgFillPaint(vg, nvgLinearGradient(vg, 0, 10, 0, 60, nvgRGBAf(1, 0.5f, 0, 1), nvgRGBAf(0, 0.2f, 1, 0.4f)));
    nvgFill(vg);
    // No new path is begun here, so the stroke outlines the rectangle that was just filled.
    nvgStrokeColor(vg, nvgHSL(0.3f, 0.8f, 0.5f));
    nvgStrokeWidth(vg, 3);
    nvgStroke(vg);
    nvgBeginPath(vg);
    nvgMoveTo(vg, 5, 110);
    // A zigzag with a period of five points: y climbs from 110 to 82 at i = 4 and drops back to
    // 110 at i = 5, while x runs from 10 to 150.
    for (int32_t i = 1; i < 30; ++i) nvgLineTo(vg, 5 + i * 5.0f, 110 - (i % 5) * 7.0f);
    nvgStrokePaint(vg, nvgLinearGradient(vg, 5, 0, 150, 0, nvgRGBAf(1, 1, 1, 1), nvgRGBAf(1, 0, 0, 1)));
    nvgStroke(vg);
    nvgBeginPath(vg);
    nvgCircle(vg, 120, 40, 25);
    nvgFillColor(vg, nvgRGBAf(0.2f, 1, 0.2f, 0.5f));
    nvgFill(vg);
    // The scissor spans x 100 to 140 and the text starts at 95, so the run is cut on the left as
    // well as wherever it passes 140. It is reset below so that later drawing in the frame is not
    // clipped.
    nvgScissor(vg, 100, 60, 40, 30);
    nvgFontFaceId(vg, font);
    nvgFontSize(vg, 18);
    nvgTextAlign(vg, NVG_ALIGN_LEFT | NVG_ALIGN_TOP);
    nvgFillColor(vg, nvgRGBAf(1, 1, 1, 1));
    nvgText(vg, 95, 62, "Orva text", nullptr);
    nvgResetScissor(vg);
}

class VgGL : public testing::Test {
protected:
    // A fatal failure in SetUp keeps the test body from running without a usable GL context.
    void SetUp() override { ASSERT_TRUE(gl.ok()) << gl.error(); }
    // A fixture member outlives the locals of a test body, so each vector context is deleted while
    // its GL context still exists.
    GL_Test_Context gl{W, H};
};

TEST_F(VgGL, GLOutputMatchesTheImageTarget) {
    // The reference goes through the image target with the same size, font file and scene, so the
    // two results can be compared pixel by pixel.
    Context ref(vg::create_image_context(NVG_ANTIALIAS));
    const int32_t ref_font = nvgCreateFont(ref.get(), "sans", k_font.c_str());
    nvgBeginFrame(ref.get(), W, H, 1);
    draw_scene(ref.get(), ref_font);
    nvgEndFrame(ref.get());

    Context vg(nvgCreateGL3(NVG_ANTIALIAS | NVG_STENCIL_STROKES | NVG_DEBUG));
    ASSERT_NE(vg, nullptr);
    // Font handles belong to a context, so the font is created again for this one.
    const int32_t font = nvgCreateFont(vg.get(), "sans", k_font.c_str());
    // Transparent black matches the empty background of the reference, where an undrawn pixel is
    // 0.
    gl.clear(0, 0, 0, 0);
    nvgBeginFrame(vg.get(), W, H, 1);
    draw_scene(vg.get(), font);
    nvgEndFrame(vg.get());

    const std::vector<uint32_t> got = gl.read_pixels();
    const vg::Image_View want = vg::image(ref.get());
    // The worst channel difference is kept instead of a sum, so a single wrong pixel fails the
    // test. The second count guards against two blank pictures that would agree perfectly.
    int32_t worst = 0, drawn = 0;
    for (int32_t y = 0; y < H; ++y)
        for (int32_t x = 0; x < W; ++x) {
            worst = std::max(worst, channel_distance(got[size_t(y) * W + x], want.at(x, y)));
            drawn += want.at(x, y) != 0;
        }
    // One level of 255 is allowed for rounding in the GL blend.
    EXPECT_LE(worst, 1);
    EXPECT_GT(drawn, W * H / 5);
}

// Only the tiles of the flushed box that hold drawn pixels are blended: two
// small shapes in opposite corners leave the framebuffer between them as it
// was, byte for byte, and blend far fewer pixels than their bounding box.
TEST_F(VgGL, OnlyTilesWithDrawnPixelsAreBlended) {
    Context vg(nvgCreateGL3(NVG_ANTIALIAS));
    ASSERT_NE(vg, nullptr);
    // No channel is 0 or 1 here, so pixels overwritten with black, white or transparency would
    // differ from the background.
    gl.clear(0.3f, 0.6f, 0.2f, 0.8f);
    const std::vector<uint32_t> background = gl.read_pixels();
    nvgBeginFrame(vg.get(), W, H, 1);
    // With radius 6 the circles cover about 4 to 16 on both axes in one corner, and 144 to 156 by
    // 104 to 116 in the other.
    const float centres[2][2] = {{10.0f, 10.0f}, {W - 10.0f, H - 10.0f}};
    for (const auto& c : centres) {
        nvgBeginPath(vg.get());
        nvgCircle(vg.get(), c[0], c[1], 6);
        nvgFillColor(vg.get(), nvgRGBAf(1, 0.5f, 0, 0.7f));
        nvgFill(vg.get());
    }
    nvgEndFrame(vg.get());
    const vg::Frame_Stats stats = vg::frame_stats(vg.get());
    EXPECT_GT(stats.composited_pixels, 0);
    // The limit is 2400 pixels. The box around both circles is about 152 by 112, or 17024, so
    // blending the whole box would fail.
    EXPECT_LT(stats.composited_pixels, W * H / 8);
    const std::vector<uint32_t> got = gl.read_pixels();
    int32_t changed_far = 0, changed_near = 0;
    for (int32_t y = 0; y < H; ++y)
        for (int32_t x = 0; x < W; ++x) {
            // Each 20 by 20 corner leaves a margin of about 4 pixels around its circle for the
            // antialiased edge.
            const bool near = (x < 20 && y < 20) || (x >= W - 20 && y >= H - 20);
            const bool changed = got[size_t(y) * W + x] != background[size_t(y) * W + x];
            (near ? changed_near : changed_far) += changed ? 1 : 0;
        }
    EXPECT_EQ(changed_far, 0);
    // A circle of radius 6 covers about 113 pixels, so 60 for each leaves room for edge pixels and
    // still proves that both were drawn.
    EXPECT_GT(changed_near, 2 * 60);
}

// Four full-height strips overlap in turn: green GL from 0 to 40, red vector from 20 to 60, blue
// GL from 50 to 90 and half-white vector from 80 to 110. Each overlap shows which of two
// neighbouring draws landed on top.
TEST_F(VgGL, AFlushLiesBetweenTheGLDrawsBeforeAndAfterIt) {
    Context vg(nvgCreateGL3(NVG_ANTIALIAS));
    ASSERT_NE(vg, nullptr);
    gl.clear(0, 0, 0, 1);
    nvgBeginFrame(vg.get(), W, H, 1);
    gl.fill_rect(0, 0, 40, H, 0, 1, 0, 1); // GL, level 0
    nvgBeginPath(vg.get());
    nvgRect(vg.get(), 20, 0, 40, H);
    nvgFillColor(vg.get(), nvgRGBAf(1, 0, 0, 1));
    nvgFill(vg.get());
    // Ending the frame puts the red strip into the framebuffer now. If it waited for the second
    // nvgEndFrame, it would cover the blue strip at x = 55.
    nvgEndFrame(vg.get()); // flush after level 0
    gl.fill_rect(50, 0, 40, H, 0, 0, 1, 1); // GL, level 1
    nvgBeginPath(vg.get());
    nvgRect(vg.get(), 80, 0, 30, H);
    nvgFillColor(vg.get(), nvgRGBAf(1, 1, 1, 0.5f));
    nvgFill(vg.get());
    // Drawing went on after the first nvgEndFrame with no new nvgBeginFrame, so both flushes count
    // towards the same frame and the total below is 2.
    nvgEndFrame(vg.get());

    const std::vector<uint32_t> px = gl.read_pixels();
    // The strips span the full height, so one row is enough to sample them.
    const auto at = [&](int32_t x) { return px[size_t(50) * W + x]; };
    EXPECT_EQ(at(10), 0xFF00FF00u) << "GL level 0";
    EXPECT_EQ(at(30), 0xFFFF0000u) << "vector over level 0";
    EXPECT_EQ(at(55), 0xFF0000FFu) << "level 1 over the first flush";
    // Half white over blue gives 0.5 + 0.5 * 0 = 0.5 for red and green, about 0x80, while blue
    // stays 0xFF.
    EXPECT_LE(channel_distance(at(85), 0xFF8080FFu), 1) << "half white over level 1";
    EXPECT_LE(channel_distance(at(100), 0xFF808080u), 1) << "half white over black";
    EXPECT_EQ(vg::frame_stats(vg.get()).flushes, 2);
}

TEST_F(VgGL, CompositingRestoresTheGLStateItTouches) {
    Context vg(nvgCreateGL3(NVG_ANTIALIAS));
    ASSERT_NE(vg, nullptr);
    GLuint tex = 0, prog = glCreateProgram();
    glGenTextures(1, &tex);
    // One piece of GL state: `set` gives it an unusual value and `get` reads it back as integers,
    // so that values of different kinds can be compared in one loop.
    struct Item {
        const char* name;
        std::function<void()> set;
        std::function<std::vector<GLint>()> get;
    };
    // Builds a reader for a state made of n integers, such as 4 for the viewport. The inner lambda
    // copies e and n because it is called after this one has returned.
    const auto ints = [](GLenum e, int32_t n) {
        return [e, n] {
            std::vector<GLint> v(static_cast<size_t>(n));
            glGetIntegerv(e, v.data());
            return v;
        };
    };
    const auto enabled = [](GLenum e) { return [e] { return std::vector<GLint>{glIsEnabled(e)}; }; };
    // The order matters, because each value is recorded right after it is set and compared only
    // after the flush. A later item must not disturb an earlier one, which is why the texture item
    // switches back to unit 3 after binding on unit 0.
    const Item items[] = {
        {"blend off", [] { glDisable(GL_BLEND); }, enabled(GL_BLEND)},
        {"blend func", [] { glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE, GL_ZERO, GL_DST_ALPHA); },
         [] {
             // The four factors are queried one by one, in the argument order of
             // glBlendFuncSeparate.
             std::vector<GLint> v(4);
             glGetIntegerv(GL_BLEND_SRC_RGB, &v[0]);
             glGetIntegerv(GL_BLEND_DST_RGB, &v[1]);
             glGetIntegerv(GL_BLEND_SRC_ALPHA, &v[2]);
             glGetIntegerv(GL_BLEND_DST_ALPHA, &v[3]);
             return v;
         }},
        {"blend equation", [] { glBlendEquation(GL_FUNC_REVERSE_SUBTRACT); }, ints(GL_BLEND_EQUATION_RGB, 1)},
        {"scissor on", [] { glEnable(GL_SCISSOR_TEST); glScissor(0, 0, 1, 1); }, enabled(GL_SCISSOR_TEST)},
        {"depth on", [] { glEnable(GL_DEPTH_TEST); }, enabled(GL_DEPTH_TEST)},
        {"stencil on", [] { glEnable(GL_STENCIL_TEST); }, enabled(GL_STENCIL_TEST)},
        {"cull on", [] { glEnable(GL_CULL_FACE); }, enabled(GL_CULL_FACE)},
        {"program", [&] { glUseProgram(0); }, ints(GL_CURRENT_PROGRAM, 1)},
        {"active texture", [] { glActiveTexture(GL_TEXTURE3); }, ints(GL_ACTIVE_TEXTURE, 1)},
        {"texture on unit 0",
         [&] { glActiveTexture(GL_TEXTURE0); glBindTexture(GL_TEXTURE_2D, tex); glActiveTexture(GL_TEXTURE3); },
         [] {
             // GL reports the texture binding of the active unit only, so the reader switches to
             // unit 0 and then back. Otherwise reading would itself change the active texture
             // recorded by the item before.
             GLint active = 0, bound = 0;
             glGetIntegerv(GL_ACTIVE_TEXTURE, &active);
             glActiveTexture(GL_TEXTURE0);
             glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
             glActiveTexture(active);
             return std::vector<GLint>{bound};
         }},
        {"unpack alignment", [] { glPixelStorei(GL_UNPACK_ALIGNMENT, 1); }, ints(GL_UNPACK_ALIGNMENT, 1)},
        {"unpack row length", [] { glPixelStorei(GL_UNPACK_ROW_LENGTH, 7); }, ints(GL_UNPACK_ROW_LENGTH, 1)},
        {"viewport", [] { glViewport(3, 4, 50, 60); }, ints(GL_VIEWPORT, 4)},
        {"colour mask", [] { glColorMask(GL_TRUE, GL_FALSE, GL_TRUE, GL_FALSE); },
         [] {
             GLboolean m[4];
             glGetBooleanv(GL_COLOR_WRITEMASK, m);
             return std::vector<GLint>{m[0], m[1], m[2], m[3]};
         }},
    };
    (void)prog;
    // The first round includes building the compositing program, and the second runs with it in
    // place. The rectangle moves by 10 pixels between them, so the second round has new content to
    // flush.
    for (int32_t round = 0; round < 2; ++round) {
        gl.bind();
        nvgBeginFrame(vg.get(), W, H, 1);
        std::vector<std::vector<GLint>> before;
        for (const Item& i : items) {
            // The states are set after nvgBeginFrame, so the comparison covers the drawing calls
            // and the flush in nvgEndFrame.
            i.set();
            before.push_back(i.get());
        }
        nvgBeginPath(vg.get());
        nvgRect(vg.get(), round * 10.0f, 0, 50, 50);
        nvgFill(vg.get());
        nvgEndFrame(vg.get());
        for (size_t k = 0; k < std::size(items); ++k) EXPECT_EQ(items[k].get(), before[k]) << items[k].name;
        EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
        // Proves that compositing took place, since a frame without a flush would leave the state
        // alone and pass trivially.
        EXPECT_EQ(vg::frame_stats(vg.get()).flushes, 1);
        // The 1 by 1 scissor, the partial colour mask and the other settings would otherwise still
        // restrict drawing when the next round starts.
        glDisable(GL_SCISSOR_TEST);
        glDisable(GL_DEPTH_TEST);
        glDisable(GL_STENCIL_TEST);
        glDisable(GL_CULL_FACE);
        glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
        glBlendEquation(GL_FUNC_ADD);
    }
    glDeleteTextures(1, &tex);
    glDeleteProgram(prog);
}

TEST_F(VgGL, AFrameThatDrawsWhatTheLastOneDrewUploadsNothing) {
    Context vg(nvgCreateGL3(NVG_ANTIALIAS));
    ASSERT_NE(vg, nullptr);
    const int32_t font = nvgCreateFont(vg.get(), "sans", k_font.c_str());
    // Each frame: the scene, and when `modal` a second flush with a panel.
    const auto frame = [&](float shift, bool modal) {
        // The framebuffer is wiped each time, so a frame that uploads nothing must still be
        // composited to produce its pixels.
        gl.clear(0, 0, 0, 1);
        nvgBeginFrame(vg.get(), W, H, 1);
        draw_scene(vg.get(), font, shift);
        if (modal) {
            // Flushes the scene first, so the panel becomes a second flush within the same frame.
            nvgEndFrame(vg.get());
            nvgBeginPath(vg.get());
            nvgRect(vg.get(), 30, 30, 60, 40);
            nvgFillColor(vg.get(), nvgRGBAf(0.1f, 0.1f, 0.1f, 0.9f));
            nvgFill(vg.get());
        }
        nvgEndFrame(vg.get());
        return vg::frame_stats(vg.get());
    };
    const vg::Frame_Stats first = frame(0, false);
    EXPECT_GT(first.uploaded_pixels, 0);
    const std::vector<uint32_t> first_pixels = gl.read_pixels();

    const vg::Frame_Stats same = frame(0, false);
    EXPECT_EQ(same.uploaded_pixels, 0);
    // Only the upload is saved: the blended area stays the same as in the first frame.
    EXPECT_EQ(same.composited_pixels, first.composited_pixels);
    EXPECT_EQ(gl.read_pixels(), first_pixels) << "the texture still holds the frame";

    // A shift of 2 pixels moves the rounded rectangle alone, so the upload must be smaller than
    // the whole drawn area.
    const vg::Frame_Stats moved = frame(2, false);
    EXPECT_GT(moved.uploaded_pixels, 0);
    EXPECT_LT(moved.uploaded_pixels, first.composited_pixels);

    // The first panel frame follows one without a panel, so its numbers are dropped. Only the
    // second repeats its predecessor in both flushes.
    frame(0, true);
    const vg::Frame_Stats modal_again = frame(0, true);
    EXPECT_EQ(modal_again.flushes, 2);
    EXPECT_EQ(modal_again.uploaded_pixels, 0);

    gl.clear(0, 0, 0, 1);
    nvgBeginFrame(vg.get(), W, H, 1);
    nvgEndFrame(vg.get());
    EXPECT_EQ(vg::frame_stats(vg.get()).composited_pixels, 0) << "nothing drawn";
}

// ---- the compositing program's cache ------------------------------------------

/// The scene's pixels drawn by a new GL context whose program cache folder is
/// `folder` (none when empty), and where its program came from.
struct Drawn {
    std::vector<uint32_t> pixels;
    vg::Program_Origin origin = vg::Program_Origin::k_not_built;
};

// Every call makes a new vector context inside the same GL context, so a program can be carried
// from one call to the next only through the folder.
Drawn draw_with_cache(const GL_Test_Context& gl, const std::string& folder) {
    Context vg(nvgCreateGL3(NVG_ANTIALIAS | NVG_DEBUG));
    EXPECT_NE(vg, nullptr);
    // The folder must be set before the first frame, because the program is built then.
    if (!folder.empty()) vg::set_program_cache(vg.get(), folder);
    EXPECT_EQ(vg::program_origin(vg.get()), vg::Program_Origin::k_not_built) << "built at the first frame";
    const int32_t font = nvgCreateFont(vg.get(), "sans", k_font.c_str());
    gl.clear(0, 0, 0, 0);
    nvgBeginFrame(vg.get(), W, H, 1);
    draw_scene(vg.get(), font);
    nvgEndFrame(vg.get());
    // The origin is read after the frame; before it the answer is still k_not_built.
    return {gl.read_pixels(), vg::program_origin(vg.get())};
}

/// The files in `folder`, sorted.
std::vector<std::string> files_in(const std::string& folder) {
    std::vector<std::string> out;
    // With an error code a missing folder yields an empty list instead of an exception.
    std::error_code ec;
    for (const auto& e : std::filesystem::directory_iterator(folder, ec)) out.push_back(e.path().string());
    // Directory order is unspecified, and callers compare whole lists.
    std::sort(out.begin(), out.end());
    return out;
}

// Asks the driver through a probe cache, so a GL context must be current. A driver may support
// program binaries and still offer zero formats, in which case the cache tests skip.
bool binaries_offered() {
    vg::GL_Program_Cache probe;
    probe.setup("/nonexistent", "test");
    return probe.binary_formats() > 0;
}

TEST_F(VgGL, ASecondContextLoadsTheCompositingProgramFromTheCacheFolder) {
    // The uncached result is the pixel reference for both cached runs, and it is checked even
    // where the driver offers no binaries.
    const Drawn plain = draw_with_cache(gl, "");
    EXPECT_EQ(plain.origin, vg::Program_Origin::k_compiled);
    if (!binaries_offered()) GTEST_SKIP() << "the driver offers no program binary format";
    Temp_Dir cache;
    // The folder is still empty, so this run compiles and leaves the one file that the next run
    // loads.
    const Drawn first = draw_with_cache(gl, cache.path());
    EXPECT_EQ(first.origin, vg::Program_Origin::k_compiled);
    const std::vector<std::string> files = files_in(cache.path());
    ASSERT_EQ(files.size(), 1u);
    // Searching backwards from position 0 can match only at the start, so this is a prefix test.
    EXPECT_EQ(files[0].rfind(cache.path() + "/vg_composite-", 0), 0u) << files[0];
    const Drawn second = draw_with_cache(gl, cache.path());
    EXPECT_EQ(second.origin, vg::Program_Origin::k_from_cache);
    EXPECT_EQ(second.pixels, plain.pixels);
    EXPECT_EQ(first.pixels, plain.pixels);
    EXPECT_EQ(files_in(cache.path()), files) << "nothing written when loaded";
}

// Another driver identity (a core profile context reports another version
// text) is another file: a context never takes a binary made for another.
TEST(VgGLCacheCore, AnotherDriverIdentityIsAnotherFile) {
    // Declared outside the inner block so that the files survive the first GL context and meet the
    // second.
    Temp_Dir cache;
    std::string first_version;
    {
        GL_Test_Context gl(W, H);
        ASSERT_TRUE(gl.ok()) << gl.error();
        if (!binaries_offered()) GTEST_SKIP() << "the driver offers no program binary format";
        // Copied into a string, because the text returned by glGetString belongs to a context that
        // ends with this block.
        first_version = reinterpret_cast<const char*>(glGetString(GL_VERSION));
        EXPECT_EQ(draw_with_cache(gl, cache.path()).origin, vg::Program_Origin::k_compiled);
    }
    GL_Test_Context core(W, H, GL_Test_Context::Profile::core_3_2);
    ASSERT_TRUE(core.ok()) << core.error();
    if (first_version == reinterpret_cast<const char*>(glGetString(GL_VERSION)))
        GTEST_SKIP() << "both contexts report the same driver identity";
    // A file is already in the folder but was made under the other identity, so this run compiles
    // and adds a second file. The last run then finds its own.
    EXPECT_EQ(draw_with_cache(core, cache.path()).origin, vg::Program_Origin::k_compiled);
    EXPECT_EQ(files_in(cache.path()).size(), 2u);
    EXPECT_EQ(draw_with_cache(core, cache.path()).origin, vg::Program_Origin::k_from_cache);
}

TEST_F(VgGL, ADamagedCompositingProgramFileIsIgnoredAndReplaced) {
    if (!binaries_offered()) GTEST_SKIP() << "the driver offers no program binary format";
    Temp_Dir cache;
    // Fills the folder and also supplies the reference pixels for the damaged runs.
    const Drawn good_draw = draw_with_cache(gl, cache.path());
    const std::vector<std::string> files = files_in(cache.path());
    ASSERT_EQ(files.size(), 1u);
    const std::string& file = files[0];
    const std::string good = testsupport::read_all(file);
    ASSERT_GT(good.size(), 64u);
    // Each round overwrites the file with a damaged form of the good bytes, draws once to force a
    // compile and a rewrite, then draws again to prove that the rewritten file loads.
    for (const testsupport::Named_Bytes& c : testsupport::damaged_program_cache_files(good)) {
        SCOPED_TRACE(c.name);
        Temp_Dir::write_abs(file, c.bytes);
        const Drawn d = draw_with_cache(gl, cache.path());
        EXPECT_EQ(d.origin, vg::Program_Origin::k_compiled);
        EXPECT_EQ(d.pixels, good_draw.pixels);
        // The file holds a good binary again: the next context loads it.
        EXPECT_EQ(testsupport::read_all(file).size(), good.size());
        EXPECT_EQ(draw_with_cache(gl, cache.path()).origin, vg::Program_Origin::k_from_cache);
    }
    // A cache folder that cannot be written only costs the cache.
    const Drawn unwritable = draw_with_cache(gl, "/proc/orva-no-such-folder");
    EXPECT_EQ(unwritable.origin, vg::Program_Origin::k_compiled);
    EXPECT_EQ(unwritable.pixels, good_draw.pixels);
}

TEST(VgGLCore, ACoreProfileContextComposites) {
    // Made here and not by the fixture, whose context uses the default profile.
    GL_Test_Context gl(64, 64, GL_Test_Context::Profile::core_3_2);
    ASSERT_TRUE(gl.ok()) << gl.error();
    Context vg(nvgCreateGL3(NVG_ANTIALIAS | NVG_DEBUG));
    ASSERT_NE(vg, nullptr);
    gl.clear(0, 0, 0, 1);
    nvgBeginFrame(vg.get(), 64, 64, 1);
    nvgBeginPath(vg.get());
    // The rectangle fills rows 0 to 15 of 64. Upside down it would land in rows 48 to 63 and leave
    // the pixel at (5, 5) black.
    nvgRect(vg.get(), 0, 0, 32, 16);
    nvgFillColor(vg.get(), nvgRGBAf(1, 1, 0, 1));
    nvgFill(vg.get());
    nvgEndFrame(vg.get());
    const std::vector<uint32_t> px = gl.read_pixels();
    EXPECT_EQ(px[size_t(5) * 64 + 5], 0xFFFFFF00u) << "top left, not flipped";
    EXPECT_EQ(px[size_t(40) * 64 + 5], 0xFF000000u);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

// A plain TEST, because the fixture would make a GL context current. Deleting null must be
// accepted too, as the result of a failed create.
TEST(VgGLNoContext, CreateFailsWithoutACurrentContext) {
    EXPECT_EQ(nvgCreateGL3(NVG_ANTIALIAS), nullptr);
    nvgDeleteGL3(nullptr);
}

} // namespace
