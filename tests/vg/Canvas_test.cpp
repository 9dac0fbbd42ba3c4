// Shapes, paints, scissor and state through the image target (no GL).

#include "Pixels.h"

#include "vg/VG_Extras.h"
#include "vg/nanovg_gl.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <memory>

namespace {

using namespace vgtest;

// Contexts from vg::create_image_context are released through nvgDeleteGL3 too, although they draw
// into memory and not through GL.
struct Context_Deleter {
    void operator()(NVGcontext* c) const { nvgDeleteGL3(c); }
};
using Context = std::unique_ptr<NVGcontext, Context_Deleter>;

// GoogleTest builds a new fixture for each test, so no test inherits the image, path or state of
// another. The fixture owns the context through ctx, and vg is a plain pointer into it.
class VgCanvas : public testing::Test {
protected:
    // The frame is 100 x 100 at a pixel ratio of 1, so without a transform one user unit is one
    // pixel, and pixel (x, y) covers x to x + 1 and y to y + 1.
    static constexpr int32_t W = 100, H = 100;
    // Antialiasing is on, so exact colour checks probe pixels that lie wholly inside or outside a
    // shape; pixels on an edge would be blends.
    Context ctx{vg::create_image_context(NVG_ANTIALIAS | NVG_STENCIL_STROKES)};
    // Must stay declared after ctx: members are initialised in declaration order, and this one
    // reads ctx.
    NVGcontext* vg = ctx.get();

    void begin() { nvgBeginFrame(vg, W, H, 1.0f); }
    // Pixels read as 0xAARRGGBB with colour already multiplied by alpha: opaque red is 0xFFFF0000,
    // opaque blue 0xFF0000FF and an untouched cleared pixel 0.
    uint32_t px(int32_t x, int32_t y) const { return vg::image(vg).at(x, y); }
    // Starts a new path, so earlier shapes are not painted again. The path and the fill colour
    // stay set afterwards, which the flush test relies on.
    void fill_rect(float x, float y, float w, float h, NVGcolor c) {
        nvgBeginPath(vg);
        nvgRect(vg, x, y, w, h);
        nvgFillColor(vg, c);
        nvgFill(vg);
    }
};

TEST_F(VgCanvas, LinearGradientMixesPremultipliedColours) {
    struct Case {
        const char* name;
        NVGcolor top, bottom;
    } cases[] = {
        {"opaque red to blue", nvgRGBAf(1, 0, 0, 1), nvgRGBAf(0, 0, 1, 1)},
        {"red to clear blue", nvgRGBAf(1, 0, 0, 1), nvgRGBAf(0, 0, 1, 0)},
        {"red to half blue", nvgRGBAf(1, 0, 0, 1), nvgRGBAf(0, 0, 1, 0.5f)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        vg::clear_image(vg, 0);
        begin();
        nvgBeginPath(vg);
        nvgRect(vg, 0, 0, W, H);
        nvgFillPaint(vg, nvgLinearGradient(vg, 0, 0, 0, H, c.top, c.bottom));
        nvgFill(vg);
        nvgEndFrame(vg);
        for (int32_t row : {0, 25, 49, 80, 99}) {
            // The ramp is sampled at the pixel centre. For red to half blue at row 80, t is 0.805:
            // alpha is 0.195 + 0.5 * 0.805 = 0.5975, about 152, red is about 50 and blue about
            // 103.
            const float t = (row + 0.5f) / H;
            // Premultiplied channels mix linearly.
            const float a = c.top.a * (1 - t) + c.bottom.a * t;
            const float r = c.top.r * c.top.a * (1 - t) + c.bottom.r * c.bottom.a * t;
            // In the clear blue case this stays 0 on each row, because blue with alpha 0 adds
            // nothing. Mixing the plain colours first would let blue leak into the ramp.
            const float b = c.top.b * c.top.a * (1 - t) + c.bottom.b * c.bottom.a * t;
            const uint32_t p = px(50, row);
            EXPECT_NEAR(alpha(p), a * 255, 3) << "row " << row;
            EXPECT_NEAR(red(p), r * 255, 3) << "row " << row;
            EXPECT_NEAR(blue(p), b * 255, 3) << "row " << row;
            EXPECT_EQ(px(10, row), p) << "the ramp is vertical";
        }
    }
}

TEST_F(VgCanvas, GradientPaintFollowsTheTransformWhenSet) {
    // In user units the ramp spans the whole frame width in every case.
    const struct {
        // ramp_end is 100 / sx: 200 units at scale 0.5 and 50 units at scale 2 both end at pixel
        // 100, so the same expected values serve all cases. The ramp is horizontal, so sy must not
        // change it.
        float sx, sy, ramp_end;
    } cases[] = {{0.5f, 0.5f, 200}, {2.0f, 0.5f, 50}, {1, 1, 100}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "scale " << c.sx << " x " << c.sy);
        vg::clear_image(vg, 0);
        begin();
        nvgScale(vg, c.sx, c.sy);
        // The paint takes the transform in force at this call, so the scale has to come before it.
        nvgFillPaint(vg, nvgLinearGradient(vg, 0, 0, c.ramp_end, 0, nvgRGBAf(0, 0, 0, 1), nvgRGBAf(1, 1, 1, 1)));
        nvgScale(vg, 1 / c.sx, 1 / c.sy); // a later transform does not move the paint
        nvgBeginPath(vg);
        nvgRect(vg, 0, 0, W, H);
        nvgFill(vg);
        nvgEndFrame(vg);
        // Pixel 25 has its centre at 25.5 of 100 pixels, which gives a red of about 65.
        EXPECT_NEAR(red(px(25, 50)), 255 * 25.5 / 100, 3);
        EXPECT_NEAR(red(px(50, 50)), 255 * 50.5 / 100, 3);
        EXPECT_NEAR(red(px(99, 10)), 254, 3);
    }
}

TEST_F(VgCanvas, StrokeCoversTheOutlineOnly) {
    begin();
    nvgBeginPath(vg);
    nvgRect(vg, 20, 20, 60, 60);
    nvgStrokeColor(vg, nvgRGBAf(0, 1, 0, 1));
    nvgStrokeWidth(vg, 4);
    nvgStroke(vg);
    nvgEndFrame(vg);
    // The stroke is centred on the outline: width 4 around x = 20 covers 18 to 22. Pixels 19 and
    // 21 are therefore full and 17 is empty; around y = 80 it covers 78 to 82, so row 81 is full.
    EXPECT_EQ(px(19, 50), 0xFF00FF00u);
    EXPECT_EQ(px(21, 50), 0xFF00FF00u);
    EXPECT_EQ(px(50, 50), 0u);
    EXPECT_EQ(px(17, 50), 0u);
    EXPECT_EQ(px(50, 81), 0xFF00FF00u);
}

TEST_F(VgCanvas, LinesThinnerThanAPixelFadeInstead) {
    begin();
    nvgBeginPath(vg);
    nvgMoveTo(vg, 10, 50.5f);
    nvgLineTo(vg, 90, 50.5f);
    nvgStrokeColor(vg, nvgRGBAf(1, 1, 1, 1));
    nvgStrokeWidth(vg, 0.5f);
    nvgStroke(vg);
    nvgEndFrame(vg);
    // One pixel wide at (0.5 / 1)² of the colour's alpha.
    EXPECT_NEAR(alpha(px(50, 50)), 64, 2);
    EXPECT_EQ(px(50, 49), 0u);
    EXPECT_EQ(px(50, 51), 0u);
}

TEST_F(VgCanvas, PathsAccumulateUntilBeginPath) {
    begin();
    nvgBeginPath(vg);
    nvgRect(vg, 0, 0, 10, 10);
    nvgFillColor(vg, nvgRGBAf(1, 0, 0, 1));
    nvgFill(vg);
    // No new path: the second fill paints the first rectangle again.
    nvgRect(vg, 20, 0, 10, 10);
    nvgFillColor(vg, nvgRGBAf(0, 0, 1, 1));
    nvgFill(vg);
    nvgBeginPath(vg);
    nvgRect(vg, 40, 0, 10, 10);
    nvgFillColor(vg, nvgRGBAf(0, 1, 0, 1));
    nvgFill(vg);
    nvgEndFrame(vg);
    // The second fill covers both rectangles, so the first turns from red to blue. The third fill
    // follows a new path and leaves these two blue.
    EXPECT_EQ(px(5, 5), 0xFF0000FFu);
    EXPECT_EQ(px(25, 5), 0xFF0000FFu);
    EXPECT_EQ(px(45, 5), 0xFF00FF00u);
}

TEST_F(VgCanvas, OverlappingSubPathsUniteWhateverTheirDirection) {
    begin();
    nvgBeginPath(vg);
    nvgMoveTo(vg, 10, 10); // clockwise on screen
    nvgLineTo(vg, 90, 10);
    nvgLineTo(vg, 90, 90);
    nvgLineTo(vg, 10, 90);
    nvgClosePath(vg);
    // With signed winding the two directions would cancel to 0 and cut a hole here. Pixel (40, 40)
    // lies in both squares but outside the circle, so it would show that hole.
    nvgMoveTo(vg, 30, 30); // the other way round
    nvgLineTo(vg, 30, 70);
    nvgLineTo(vg, 70, 70);
    nvgLineTo(vg, 70, 30);
    nvgClosePath(vg);
    nvgCircle(vg, 50, 50, 5);
    nvgFillColor(vg, nvgRGBAf(1, 1, 1, 1));
    nvgFill(vg);
    nvgEndFrame(vg);
    EXPECT_EQ(px(50, 50), 0xFFFFFFFFu);
    EXPECT_EQ(px(40, 40), 0xFFFFFFFFu);
    EXPECT_EQ(px(20, 20), 0xFFFFFFFFu);
}

TEST_F(VgCanvas, RoundedRectAndCircleStayInsideTheirBoxes) {
    begin();
    nvgBeginPath(vg);
    nvgRoundedRect(vg, 10, 10, 30, 20, 8);
    nvgCircle(vg, 70, 70, 10);
    nvgFillColor(vg, nvgRGBAf(1, 1, 1, 1));
    nvgFill(vg);
    nvgEndFrame(vg);
    EXPECT_EQ(px(25, 20), 0xFFFFFFFFu);
    // The centre of this pixel is 7.5 units from the arc's centre (18, 18) on both axes, about
    // 10.6 away and so beyond the radius of 8.
    EXPECT_EQ(px(10, 10), 0u) << "rounded corner";
    EXPECT_EQ(px(70, 70), 0xFFFFFFFFu);
    // The pixel centre is 8.5 units from (70, 70) on both axes, about 12 away against a radius of
    // 10, though it is still inside the circle's bounding box.
    EXPECT_EQ(px(61, 61), 0u) << "outside the circle";
    EXPECT_EQ(px(70, 81), 0u);
}

TEST_F(VgCanvas, ScissorReplacesTheLastOneAndIsSavedState) {
    begin();
    nvgScissor(vg, 0, 0, 50, 100);
    nvgScissor(vg, 50, 0, 50, 100); // replaces, no intersection
    nvgSave(vg);
    nvgScissor(vg, 0, 0, 10, 10);
    nvgRestore(vg);
    fill_rect(0, 0, W, 50, nvgRGBAf(1, 1, 1, 1));
    nvgResetScissor(vg);
    fill_rect(0, 60, W, 10, nvgRGBAf(1, 1, 1, 1));
    nvgEndFrame(vg);
    // An intersection of the first two scissors would be empty and leave (75, 25) blank as well.
    // Pixel (5, 5) would be white if the scissor set after nvgSave had outlived nvgRestore.
    EXPECT_EQ(px(25, 25), 0u);
    EXPECT_EQ(px(75, 25), 0xFFFFFFFFu);
    EXPECT_EQ(px(5, 5), 0u);
    EXPECT_EQ(px(5, 65), 0xFFFFFFFFu);
}

// A frame clip leaves what lies outside it untouched (there the target
// keeps the last frame's picture) and puts inside exactly what the whole
// frame puts there, on top of a scissor a draw sets itself; the drawn area
// counts what the draws touched, whatever the clip. The next frame draws
// everywhere again.
TEST_F(VgCanvas, FrameClipKeepsTheRestAndDrawsInsideAsTheWholeFrame) {
    // The circle comes before the scissor and is not cut by it; only the line is. Each call needs
    // a fresh frame, or the scissor left by the last call would cut the circle too.
    const auto draw = [&] {
        nvgBeginPath(vg);
        nvgCircle(vg, 50.0f, 50.0f, 30.5f);
        nvgFillColor(vg, nvgRGBAf(0.2f, 0.6f, 0.9f, 0.7f));
        nvgFill(vg);
        nvgScissor(vg, 10.0f, 10.0f, 60.0f, 80.0f);  // replaced by later scissors, never the clip
        nvgBeginPath(vg);
        nvgMoveTo(vg, 0.0f, 0.0f);
        nvgLineTo(vg, 100.0f, 97.0f);
        nvgStrokeColor(vg, nvgRGBAf(1.0f, 1.0f, 0.0f, 1.0f));
        nvgStrokeWidth(vg, 2.5f);
        nvgStroke(vg);
    };
    // The reference is a second frame: the first one of a fresh image
    // differs from later ones by a few anti-aliasing pixels.
    begin();
    draw();
    nvgEndFrame(vg);
    vg::clear_image(vg, 0);
    begin();
    draw();
    int32_t whole_area[4] = {};
    // The area comes back as left, top, right, bottom, and is read while the frame is still open.
    // The circle alone spans 19.5 to 80.5, hence a width above 60.
    vg::take_drawn_area(vg, whole_area[0], whole_area[1], whole_area[2], whole_area[3]);
    EXPECT_GT(whole_area[2] - whole_area[0], 60);
    nvgEndFrame(vg);
    // A row by row copy, pixel (x, y) at y * W + x, taken because the loop below clears the image.
    std::vector<uint32_t> whole;
    for (int32_t y = 0; y < H; ++y)
        for (int32_t x = 0; x < W; ++x) whole.push_back(px(x, y));

    // The right and bottom edges are exclusive: the third clip is the single pixel (45, 45), and
    // the fourth has no width, so nothing at all may be drawn.
    const struct {
        int32_t x0, y0, x1, y1;
    } clips[] = {{30, 40, 61, 57}, {0, 0, 100, 100}, {45, 45, 46, 46}, {20, 20, 20, 60}};
    for (const auto& c : clips) {
        SCOPED_TRACE(testing::Message() << c.x0 << "," << c.y0 << " " << c.x1 << "," << c.y1);
        vg::clear_image(vg, 0);
        begin();
        vg::set_frame_clip(vg, c.x0, c.y0, c.x1, c.y1);
        int32_t a[4] = {};
        vg::take_drawn_area(vg, a[0], a[1], a[2], a[3]);
        EXPECT_EQ(a[2] - a[0], 0) << "nothing drawn yet";
        draw();
        vg::take_drawn_area(vg, a[0], a[1], a[2], a[3]);
        nvgEndFrame(vg);
        EXPECT_EQ(a[0], whole_area[0]);
        EXPECT_EQ(a[1], whole_area[1]);
        EXPECT_EQ(a[2], whole_area[2]);
        EXPECT_EQ(a[3], whole_area[3]);
        // Mismatches are counted, so a broken clip reports one number and not up to 10000
        // failures.
        int32_t wrong = 0;
        for (int32_t y = 0; y < H; ++y)
            for (int32_t x = 0; x < W; ++x) {
                const bool inside = x >= c.x0 && x < c.x1 && y >= c.y0 && y < c.y1;
                const uint32_t want = inside ? whole[static_cast<std::size_t>(y * W + x)] : 0u;
                wrong += px(x, y) != want ? 1 : 0;
            }
        EXPECT_EQ(wrong, 0);
    }
    // The next frame is not clipped.
    vg::clear_image(vg, 0);
    begin();
    draw();
    nvgEndFrame(vg);
    // This pixel is inside the circle but outside the last clip, so a clip carried over would
    // leave it 0. The check below rules out that both pictures are merely empty there.
    EXPECT_EQ(px(20, 50), whole[static_cast<std::size_t>(50 * W + 20)]);
    EXPECT_NE(px(20, 50), 0u);
}

TEST_F(VgCanvas, EachFrameStartsFromTheDefaultState) {
    begin();
    nvgFillColor(vg, nvgRGBAf(1, 0, 0, 1));
    nvgScissor(vg, 0, 0, 1, 1);
    nvgScale(vg, 0.1f, 0.1f);
    for (int32_t i = 0; i < 40; ++i) nvgSave(vg); // beyond the stack limit
    nvgEndFrame(vg);
    begin();
    // These restores have no matching saves in this frame and must not bring back the red fill,
    // scissor or scale. With the old scale the rectangle would shrink to pixel (1, 1), which the
    // old scissor would cut away.
    for (int32_t i = 0; i < 40; ++i) nvgRestore(vg);
    nvgBeginPath(vg);
    nvgRect(vg, 10, 10, 10, 10);
    nvgFill(vg);
    nvgEndFrame(vg);
    EXPECT_EQ(px(15, 15), 0xFFFFFFFFu) << "white fill, no scissor, no scale";
}

TEST_F(VgCanvas, EndFrameFlushesAndKeepsStateForTheNextFlush) {
    vg::clear_image(vg, 0);
    begin();
    fill_rect(0, 0, 10, 10, nvgRGBAf(1, 0, 0, 1));
    nvgEndFrame(vg);
    // Still inside the frame: state and path survive the flush.
    nvgRect(vg, 20, 0, 10, 10);
    // The path now holds both rectangles and the colour is still red, so this fill paints the
    // first one again and adds the second.
    nvgFill(vg);
    nvgEndFrame(vg);
    EXPECT_EQ(vg::frame_stats(vg).flushes, 2);
    EXPECT_EQ(px(5, 5), 0xFFFF0000u);
    EXPECT_EQ(px(25, 5), 0xFFFF0000u);

    begin();
    nvgEndFrame(vg);
    // The counters belong to one frame: the two flushes above are gone after begin.
    EXPECT_EQ(vg::frame_stats(vg).flushes, 0) << "nothing drawn, nothing flushed";
    EXPECT_EQ(vg::frame_stats(vg).uploaded_pixels, 0);
}

TEST_F(VgCanvas, BadInputIsIgnoredAndDrawingGoesOn) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    // Each entry runs inside a frame the loop has opened. Entries that try bad frame sizes close
    // that frame first, and the last one also closes its own, so the loop's nvgEndFrame comes as
    // an extra call.
    const std::function<void()> bad_calls[] = {
        [&] { nvgBeginPath(vg); nvgMoveTo(vg, nan, 1); nvgLineTo(vg, 5, inf); nvgLineTo(vg, 9, 9); nvgFill(vg); },
        [&] { nvgScale(vg, nan, 1); nvgBeginPath(vg); nvgRect(vg, 1, 1, 5, 5); nvgFill(vg); },
        [&] { nvgScale(vg, 0, 0); nvgBeginPath(vg); nvgCircle(vg, 5, 5, 5); nvgFill(vg); nvgStroke(vg); },
        [&] { nvgScissor(vg, nan, 0, 10, 10); nvgBeginPath(vg); nvgRect(vg, 0, 0, 9, 9); nvgFill(vg); },
        [&] { nvgStrokeWidth(vg, nan); nvgBeginPath(vg); nvgRect(vg, 0, 0, 9, 9); nvgStroke(vg); },
        [&] { nvgBeginPath(vg); nvgRect(vg, -1e30f, -1e30f, 2e30f, 2e30f); nvgFill(vg); nvgStroke(vg); },
        [&] { nvgFillPaint(vg, nvgLinearGradient(vg, nan, 0, 0, inf, nvgRGBAf(1, 0, 0, 1), nvgRGBAf(0, 1, 0, 1)));
              nvgBeginPath(vg); nvgRect(vg, 0, 0, 9, 9); nvgFill(vg); },
        [&] { nvgFillColor(vg, nvgRGBAf(nan, 2, -1, inf)); nvgBeginPath(vg); nvgRect(vg, 0, 0, 9, 9); nvgFill(vg); },
        [&] { nvgBeginPath(vg); nvgLineTo(vg, 5, 5); nvgClosePath(vg); nvgClosePath(vg); nvgFill(vg); nvgStroke(vg); },
        [&] { nvgText(vg, 0, 0, nullptr, nullptr); nvgTextBounds(vg, nan, 0, "x", nullptr, nullptr); },
        [&] { nvgEndFrame(vg); nvgBeginFrame(vg, nan, 10, 1); fill_rect(0, 0, 5, 5, nvgRGBAf(1, 1, 1, 1)); },
        [&] { nvgEndFrame(vg); nvgBeginFrame(vg, 0, 0, 0); fill_rect(0, 0, 5, 5, nvgRGBAf(1, 1, 1, 1)); },
        [&] { nvgEndFrame(vg); nvgBeginFrame(vg, -5, 1e9f, inf); nvgEndFrame(vg); },
    };
    for (size_t i = 0; i < std::size(bad_calls); ++i) {
        SCOPED_TRACE(testing::Message() << "bad call " << i);
        vg::clear_image(vg, 0);
        begin();
        bad_calls[i]();
        nvgEndFrame(vg);
        begin();
        // The blue is opaque, so it hides whatever the bad call painted here, such as the huge
        // rectangle. The check fails only if a bad transform, scissor or frame size outlives its
        // frame.
        fill_rect(60, 60, 20, 20, nvgRGBAf(0, 0, 1, 1));
        nvgEndFrame(vg);
        EXPECT_EQ(px(70, 70), 0xFF0000FFu);
    }
    nvgBeginFrame(nullptr, 1, 1, 1); // a null context is ignored
    // -1 is the value for no font; a valid font id is 0 or more.
    EXPECT_EQ(nvgCreateFont(nullptr, "x", "y"), -1);
}

} // namespace
