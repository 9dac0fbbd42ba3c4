// The NanoVG-named entry points: argument checks and forwarding to the
// context's canvas. A null context is ignored everywhere.

#include "vg/nanovg.h"

#include "vg/Canvas.h"
#include "vg/GL_Target.h"
#include "vg/Image_Target.h"
#include "vg/VG_Extras.h"
#include "vg/nanovg_gl.h"

#include <cmath>
#include <cstring>
#include <string_view>

namespace {

// A null string, or an end at or before its start, gives an empty view. With a null end the length
// is found by searching for the terminating zero, so the string must have one.
std::string_view text_range(const char* string, const char* end) {
    if (!string) return {};
    if (!end) return std::string_view(string);
    if (end <= string) return {};
    return std::string_view(string, static_cast<size_t>(end - string));
}

// Expresses a flat colour as a paint: both colours are equal, so the position on the ramp does not
// matter, and feather is 1, the lower limit the gradient keeps too.
NVGpaint color_paint(NVGcolor c) {
    NVGpaint p;
    std::memset(&p, 0, sizeof(p));
    p.xform[0] = p.xform[3] = 1.0f;
    p.feather = 1.0f;
    p.innerColor = p.outerColor = c;
    return p;
}

} // namespace

// The target is built first and moved into the context, so a failed target returns null with no
// context to free. Otherwise the caller owns the result.
NVGcontext* nvgCreateGL3(int flags) {
    auto target = vg::GL_Target::create((flags & NVG_DEBUG) != 0);
    if (!target) return nullptr;
    return new NVGcontext(flags, std::move(target));
}

// Also ends contexts from create_image_context, since both creators use new; deleting null does
// nothing.
void nvgDeleteGL3(NVGcontext* ctx) { delete ctx; }

void nvgBeginFrame(NVGcontext* ctx, float w, float h, float ratio) {
    if (ctx) ctx->canvas.begin_frame(w, h, ratio);
}

void nvgEndFrame(NVGcontext* ctx) {
    if (ctx) ctx->canvas.end_frame();
}

void nvgSave(NVGcontext* ctx) {
    if (ctx) ctx->canvas.save();
}

void nvgRestore(NVGcontext* ctx) {
    if (ctx) ctx->canvas.restore();
}

void nvgScale(NVGcontext* ctx, float x, float y) {
    if (ctx) ctx->canvas.scale(x, y);
}

void nvgStrokeWidth(NVGcontext* ctx, float size) {
    if (ctx) ctx->canvas.set_stroke_width(size);
}

void nvgStrokeColor(NVGcontext* ctx, NVGcolor color) {
    if (ctx) ctx->canvas.set_stroke_paint(color_paint(color));
}

void nvgStrokePaint(NVGcontext* ctx, NVGpaint paint) {
    if (ctx) ctx->canvas.set_stroke_paint(paint);
}

void nvgFillColor(NVGcontext* ctx, NVGcolor color) {
    if (ctx) ctx->canvas.set_fill_paint(color_paint(color));
}

void nvgFillPaint(NVGcontext* ctx, NVGpaint paint) {
    if (ctx) ctx->canvas.set_fill_paint(paint);
}

NVGpaint nvgLinearGradient(NVGcontext*, float sx, float sy, float ex, float ey, NVGcolor icol, NVGcolor ocol) {
    // The paint's y axis runs from a point far behind the start along the
    // gradient direction; the ramp spans [large, large + d] on it, or one
    // unit around its middle when the ends are closer than that.
    constexpr float large = 1e5f;
    float dx = ex - sx, dy = ey - sy;
    const float d = std::sqrt(dx * dx + dy * dy);
    if (d > 0.0001f) {
        dx /= d;
        dy /= d;
    } else {
        // Ends that nearly coincide give no usable direction, so the ramp runs along +y.
        dx = 0;
        dy = 1;
    }
    NVGpaint p;
    std::memset(&p, 0, sizeof(p));
    // The paint's x axis is (dy, -dx) and its y axis (dx, dy), a pure rotation, followed by the
    // origin. From (0, 0) to (100, 0) the origin is (-100000, 0), so the start has paint y =
    // 100000 and the end 100100.
    p.xform[0] = dy;
    p.xform[1] = -dx;
    p.xform[2] = dx;
    p.xform[3] = dy;
    p.xform[4] = sx - dx * large;
    p.xform[5] = sy - dy * large;
    p.extent[0] = large;
    // The edge lies in the middle of the ramp and feather is the ramp's width: d = 100 puts it at
    // 100050 with 50 on either side. With d = 0.5 the edge is 100000.25 and the ramp runs from
    // 99999.75 to 100000.75.
    p.extent[1] = large + d * 0.5f;
    p.radius = 0.0f;
    p.feather = d > 1.0f ? d : 1.0f;
    p.innerColor = icol;
    p.outerColor = ocol;
    return p;
}

void nvgScissor(NVGcontext* ctx, float x, float y, float w, float h) {
    if (ctx) ctx->canvas.set_scissor(x, y, w, h);
}

void nvgResetScissor(NVGcontext* ctx) {
    if (ctx) ctx->canvas.reset_scissor();
}

void nvgBeginPath(NVGcontext* ctx) {
    if (ctx) ctx->canvas.begin_path();
}

void nvgMoveTo(NVGcontext* ctx, float x, float y) {
    if (ctx) ctx->canvas.move_to(x, y);
}

void nvgLineTo(NVGcontext* ctx, float x, float y) {
    if (ctx) ctx->canvas.line_to(x, y);
}

void nvgClosePath(NVGcontext* ctx) {
    if (ctx) ctx->canvas.close_path();
}

// Adds a closed sub-path without clearing the current path, so several shapes can share one fill.
// If just one of w and h is negative, the outline runs the other way round.
void nvgRect(NVGcontext* ctx, float x, float y, float w, float h) {
    if (!ctx) return;
    vg::Canvas& c = ctx->canvas;
    c.move_to(x, y);
    c.line_to(x, y + h);
    c.line_to(x + w, y + h);
    c.line_to(x + w, y);
    c.close_path();
}

void nvgRoundedRect(NVGcontext* ctx, float x, float y, float w, float h, float r) {
    if (!ctx) return;
    // Written as a negation so that a NaN radius also takes the plain rectangle.
    if (!(r >= 0.1f)) {
        nvgRect(ctx, x, y, w, h);
        return;
    }
    // Quarter circles drawn as cubic curves; the radius is limited to half
    // the shorter side and follows the signs of w and h.
    constexpr float kappa = 0.5522847493f;
    // Each axis is limited on its own: w = 40, h = 10, r = 8 gives rx = 8 and ry = 5. Taking the
    // sign of w keeps x + rx inside the shape when w is negative.
    const float rx = std::fmin(r, std::fabs(w) * 0.5f) * (w < 0 ? -1.0f : 1.0f);
    const float ry = std::fmin(r, std::fabs(h) * 0.5f) * (h < 0 ? -1.0f : 1.0f);
    // Distances from a corner to the curve's control points on the two sides, about 4.48 for a
    // radius of 10.
    const float kx = rx * (1 - kappa), ky = ry * (1 - kappa);
    vg::Canvas& c = ctx->canvas;
    c.move_to(x, y + ry);
    c.line_to(x, y + h - ry);
    c.bezier_to(x, y + h - ky, x + kx, y + h, x + rx, y + h);
    c.line_to(x + w - rx, y + h);
    c.bezier_to(x + w - kx, y + h, x + w, y + h - ky, x + w, y + h - ry);
    c.line_to(x + w, y + ry);
    c.bezier_to(x + w, y + ky, x + w - kx, y, x + w - rx, y);
    c.line_to(x + rx, y);
    // This curve ends at the move_to point, so closing the path adds no further side.
    c.bezier_to(x + kx, y, x, y + ky, x, y + ry);
    c.close_path();
}

void nvgCircle(NVGcontext* ctx, float cx, float cy, float r) {
    if (!ctx) return;
    constexpr float kappa = 0.5522847493f;
    // How far each control point lies from its end point along the tangent: r = 10 gives about
    // 5.52.
    const float k = r * kappa;
    vg::Canvas& c = ctx->canvas;
    c.move_to(cx - r, cy);
    c.bezier_to(cx - r, cy + k, cx - k, cy + r, cx, cy + r);
    c.bezier_to(cx + k, cy + r, cx + r, cy + k, cx + r, cy);
    c.bezier_to(cx + r, cy - k, cx + k, cy - r, cx, cy - r);
    c.bezier_to(cx - k, cy - r, cx - r, cy - k, cx - r, cy);
    c.close_path();
}

void nvgFill(NVGcontext* ctx) {
    if (ctx) ctx->canvas.fill();
}

void nvgStroke(NVGcontext* ctx) {
    if (ctx) ctx->canvas.stroke();
}

int nvgCreateFont(NVGcontext* ctx, const char* name, const char* filename) {
    return ctx ? ctx->canvas.create_font(name, filename) : -1;
}

void nvgFontFaceId(NVGcontext* ctx, int font) {
    if (ctx) ctx->canvas.set_font(font);
}

void nvgFontSize(NVGcontext* ctx, float size) {
    if (ctx) ctx->canvas.set_font_size(size);
}

void nvgFontBlur(NVGcontext* ctx, float blur) {
    if (ctx) ctx->canvas.set_font_blur(blur);
}

void nvgTextLetterSpacing(NVGcontext* ctx, float spacing) {
    if (ctx) ctx->canvas.set_letter_spacing(spacing);
}

void nvgTextAlign(NVGcontext* ctx, int align) {
    if (ctx) ctx->canvas.set_text_align(align);
}

float nvgText(NVGcontext* ctx, float x, float y, const char* string, const char* end) {
    // Returning x rather than 0 keeps the position for a caller that chains runs by the result.
    if (!ctx) return x;
    return ctx->canvas.text(x, y, text_range(string, end));
}

float nvgTextBounds(NVGcontext* ctx, float x, float y, const char* string, const char* end, float* bounds) {
    // The result is a width here, not a position, so it is 0 without a context, and bounds is not
    // written.
    if (!ctx) return 0;
    return ctx->canvas.text_bounds(x, y, text_range(string, end), bounds);
}

namespace vg {

Frame_Stats frame_stats(const NVGcontext* ctx) { return ctx ? ctx->canvas.stats() : Frame_Stats{}; }

NVGcontext* create_image_context(int flags) { return new NVGcontext(flags, std::make_unique<Image_Target>()); }

Image_View image(const NVGcontext* ctx) { return ctx ? ctx->canvas.target().image() : Image_View{}; }

void clear_image(NVGcontext* ctx, uint32_t argb) {
    if (ctx) ctx->canvas.target().clear_image(argb);
}

void set_frame_clip(NVGcontext* ctx, int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
    if (ctx) ctx->canvas.set_frame_clip({x0, y0, x1, y1});
}

// The four outputs are assigned even for a null context, so the caller need not set them
// beforehand.
void take_drawn_area(NVGcontext* ctx, int32_t& x0, int32_t& y0, int32_t& x1, int32_t& y1) {
    const Rect_I r = ctx ? ctx->canvas.take_drawn_area() : Rect_I{};
    x0 = r.x0, y0 = r.y0, x1 = r.x1, y1 = r.y1;
}

void set_program_cache(NVGcontext* ctx, std::string_view folder) {
    if (ctx) ctx->canvas.target().set_program_cache(folder);
}

Program_Origin program_origin(const NVGcontext* ctx) {
    return ctx ? ctx->canvas.target().program_origin() : Program_Origin::k_not_built;
}

} // namespace vg
