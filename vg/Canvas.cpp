/*
 * Draws paths and text with cairo into an ARGB image in memory and hands the touched part to a
 * composite target. begin_frame sizes the image and resets the state stack; path calls store
 * points already transformed to frame units; fill, stroke and text then set the scissor and
 * colour, draw, and widen the dirty rectangle. end_frame sends that rectangle, clears it and moves
 * on to the next layer, so one frame can hold several layers. Without an image the drawing calls
 * return quietly, while text still measures. Frame units become image pixels through base_sx_ and
 * base_sy_, which stay set as the cairo matrix between calls.
 */
#include "vg/Canvas.h"

#include "vg/Utf8.h"
#include "vg/nanovg_gl.h"

#include "foundation/Debug_Log.h"

#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace vg {

namespace {

constexpr int32_t k_max_surface_side = 16384;
constexpr float k_max_coordinate = 4.0e6f; // well inside cairo's fixed-point range
// Limits the stroke width after the transform's scale is applied, so it bounds the drawn line and
// not the value given to set_stroke_width.
constexpr float k_max_stroke_px = 200.0f;
// Counts the steps, not the stops: set_source loops from 0 to 16 inclusive and adds 17 stops.
constexpr int32_t k_gradient_stops = 16;
// Cairo's finest antialiasing costs about 3 µs per segment of a stroked
// polyline; long ones (data curves) use its 4×4-sample mode, about 3× faster.
constexpr size_t k_fast_stroke_commands = 64;

// The six floats map a point as x' = x*t[0] + y*t[2] + t[4] and y' = x*t[1] + y*t[3] + t[5], the
// same order cairo_matrix_init takes.
void xform_identity(float* t) {
    t[0] = 1; t[1] = 0; t[2] = 0; t[3] = 1; t[4] = 0; t[5] = 0;
}

// t := apply t, then s.
void xform_multiply(float* t, const float* s) {
    // The new t[0], t[2] and t[4] wait in locals because the lines for t[1], t[3] and t[5] still
    // need the old values.
    const float t0 = t[0] * s[0] + t[1] * s[2];
    const float t2 = t[2] * s[0] + t[3] * s[2];
    const float t4 = t[4] * s[0] + t[5] * s[2] + s[4];
    t[1] = t[0] * s[1] + t[1] * s[3];
    t[3] = t[2] * s[1] + t[3] * s[3];
    t[5] = t[4] * s[1] + t[5] * s[3] + s[5];
    t[0] = t0;
    t[2] = t2;
    t[4] = t4;
}

// Gives one scale for a transform that may stretch its axes differently: scaling by 2 and 4 gives
// 3. Mirroring does not make it negative.
float average_scale(const float* t) {
    const float sx = std::sqrt(t[0] * t[0] + t[2] * t[2]);
    const float sy = std::sqrt(t[1] * t[1] + t[3] * t[3]);
    return (sx + sy) * 0.5f;
}

// The scale text is rasterised at: the transform's scale in steps of 0.01,
// at most 4.
float font_scale(const float* t) {
    // A scale of 1.237 gives 123.7 + 0.5, cut to 124, so 1.24. Anything below 0.005 rounds to 0,
    // and the text functions then return early.
    const float a = average_scale(t);
    const float q = static_cast<float>(static_cast<int32_t>(a / 0.01f + 0.5f)) * 0.01f;
    return std::min(q, 4.0f);
}

bool finite_all(const float* v, int32_t n) {
    for (int32_t i = 0; i < n; ++i)
        if (!std::isfinite(v[i])) return false;
    return true;
}

// Infinity becomes 0 just as NaN does; it is not clamped to 1.
float unit(float v) { return std::isfinite(v) ? std::clamp(v, 0.0f, 1.0f) : 0.0f; }

NVGcolor clamp_color(NVGcolor c) { return {unit(c.r), unit(c.g), unit(c.b), unit(c.a)}; }

// Equal inner and outer colours make set_source take its plain colour path, so the feather and
// transform set here do not affect the result.
void set_paint_color(NVGpaint& p, NVGcolor c) {
    std::memset(&p, 0, sizeof(p));
    xform_identity(p.xform);
    p.feather = 1.0f;
    p.innerColor = c;
    p.outerColor = c;
}

bool same_color(const NVGcolor& a, const NVGcolor& b) {
    return a.r == b.r && a.g == b.g && a.b == b.b && a.a == b.a;
}

} // namespace

Canvas::State Canvas::default_state() {
    State s;
    set_paint_color(s.fill, {1, 1, 1, 1});
    set_paint_color(s.stroke, {0, 0, 0, 1});
    s.stroke_width = 1.0f;
    s.miter_limit = 10.0f;
    xform_identity(s.xform);
    std::memset(&s.scissor, 0, sizeof(s.scissor));
    // A negative extent means no scissor. Zero would be a valid scissor that clips everything
    // away.
    s.scissor.extent[0] = -1.0f;
    s.scissor.extent[1] = -1.0f;
    s.font_size = 16.0f;
    s.letter_spacing = 0.0f;
    s.font_blur = 0.0f;
    s.text_align = NVG_ALIGN_LEFT | NVG_ALIGN_BASELINE;
    s.font = 0;
    return s;
}

Canvas::Canvas(int32_t flags, std::unique_ptr<I_Composite_Target> target)
    : flags_(flags), target_(std::move(target)) {
    // The stack holds at least one state from here on: restore keeps the last one and begin_frame
    // puts a default back, so states_.back() is valid.
    states_.push_back(default_state());
}

Canvas::~Canvas() { release_surface(); }

void Canvas::report_bad_input(Bad_Input what, const char* text) {
    // One bit stands for a whole kind of problem: a bad scale reported as bad_value also silences
    // a later report about a bad scissor.
    if (reported_ & what) return;
    reported_ |= what;
    dlog().print_tag("vg", 0, "warning: %s (reported once per context)", text);
}

// Frames ---------------------------------------------------------------------

void Canvas::begin_frame(float width, float height, float pixel_ratio) {
    // NaN needs the isfinite tests, since comparing it with 0 is false either way. A size of 0
    // leads to no image at all, so the frame draws nothing.
    if (!std::isfinite(width) || !std::isfinite(height) || width < 0 || height < 0) {
        report_bad_input(bad_frame, "frame size not finite or negative: nothing is drawn");
        width = height = 0;
    }
    if (!std::isfinite(pixel_ratio) || pixel_ratio <= 0) {
        report_bad_input(bad_frame, "pixel ratio not finite or not positive: 1 is used");
        pixel_ratio = 1.0f;
    }
    pixel_ratio_ = pixel_ratio;
    int32_t w = 0, h = 0;
    // A frame under one unit on either side keeps w and h at 0, which releases the image. That
    // also keeps the divisions by width and height below from meeting zero.
    if (width >= 1 && height >= 1) target_->frame_size(width, height, pixel_ratio, w, h);
    if (w > k_max_surface_side || h > k_max_surface_side) {
        report_bad_input(big_frame, "frame larger than 16384 pixels: cut to that size");
        w = std::min(w, k_max_surface_side);
        h = std::min(h, k_max_surface_side);
    }
    ensure_surface(std::max(w, 0), std::max(h, 0));
    if (cr_) {
        recover_if_failed("begin frame");
        // The scale comes from the real image size, so a cut frame is squeezed and not cropped:
        // 20000 units on 16384 pixels give 0.8192. Each axis has its own factor.
        base_sx_ = surface_w_ / static_cast<double>(width);
        base_sy_ = surface_h_ / static_cast<double>(height);
        // The context outlives the frame when the size stays the same, so its matrix must be reset
        // or the scales would multiply from frame to frame.
        cairo_identity_matrix(cr_);
        cairo_scale(cr_, base_sx_, base_sy_);
        cairo_reset_clip(cr_);
    }
    // The cairo clip was just reset while clip_ still remembers the last scissor. Without this, an
    // equal scissor in the new frame would be taken as already set and not applied.
    clip_valid_ = false;
    frame_clip_on_ = false;
    frame_clip_ = {};
    drawn_ = {};
    // Saves left open in the frame before are dropped here.
    states_.assign(1, default_state());
    layer_ = 0;
    stats_ = {};
}

void Canvas::end_frame() {
    // Without an image the layer number does not advance either.
    if (!cr_) return;
    recover_if_failed("end frame");
    if (!dirty_.empty()) {
        // Cairo must finish pending drawing before the pixels are read directly.
        cairo_surface_flush(surface_);
        Surface_View view;
        view.data = cairo_image_surface_get_data(surface_);
        view.width = surface_w_;
        view.height = surface_h_;
        view.stride = cairo_image_surface_get_stride(surface_);
        // Under a frame clip the image holds the whole drawing (a clipped
        // rasteriser may round the edge pixels of a shape otherwise) and
        // only the clip's part of it goes to the target.
        const Rect_I sent = frame_clip_on_ ? dirty_.intersected(frame_clip_) : dirty_;
        if (!sent.empty()) target_->composite(view, sent, layer_, stats_);
        ++stats_.flushes;
        // The whole dirty area is cleared, not just the part sent; otherwise pixels outside the
        // frame clip would show up in the next layer.
        clear_rect(dirty_);
        dirty_ = {};
    }
    // Advances for a layer with nothing drawn too, so layer numbers follow the end_frame calls and
    // not the content.
    ++layer_;
}

void Canvas::ensure_surface(int32_t width, int32_t height) {
    if (width == 0 || height == 0) {
        release_surface();
        return;
    }
    if (surface_ && width == surface_w_ && height == surface_h_) {
        // Whatever was drawn after the last flush is dropped with the frame.
        clear_rect(dirty_);
        dirty_ = {};
        return;
    }
    release_surface();
    surface_ = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
    // Cairo reports a failed creation through the status of the returned surface, not through a
    // null pointer. release_surface then destroys it and leaves cr_ null, which turns drawing off.
    if (cairo_surface_status(surface_) != CAIRO_STATUS_SUCCESS) {
        dlog().print_tag("vg", 0, "error: cannot make a %dx%d drawing image: %s", width, height,
                         cairo_status_to_string(cairo_surface_status(surface_)));
        release_surface();
        return;
    }
    cr_ = cairo_create(surface_);
    cairo_set_antialias(cr_, (flags_ & NVG_ANTIALIAS) ? CAIRO_ANTIALIAS_DEFAULT : CAIRO_ANTIALIAS_NONE);
    surface_w_ = width;
    surface_h_ = height;
    // A new cairo image starts fully transparent, so there is nothing to clear.
    dirty_ = {};
}

void Canvas::release_surface() {
    if (cr_) cairo_destroy(cr_);
    if (surface_) cairo_surface_destroy(surface_);
    // Nulling the pointers lets this run again, as it does when ensure_surface released the image
    // and the destructor follows.
    cr_ = nullptr;
    surface_ = nullptr;
    surface_w_ = surface_h_ = 0;
    dirty_ = {};
}

// A cairo context that met an error refuses every later operation, so one
// bad call would blank all vector drawing for good. Check once per flush and
// start over with a fresh context on the same image.
void Canvas::recover_if_failed(const char* where) {
    const cairo_status_t st = cairo_status(cr_);
    if (st == CAIRO_STATUS_SUCCESS) return;
    dlog().print_tag("vg", 0, "error: drawing context failed (%s) at %s; reset", cairo_status_to_string(st), where);
    cairo_destroy(cr_);
    // The image and the pixels drawn so far stay; only the context is replaced. Callers must have
    // checked that cr_ is not null.
    cr_ = cairo_create(surface_);
    cairo_set_antialias(cr_, (flags_ & NVG_ANTIALIAS) ? CAIRO_ANTIALIAS_DEFAULT : CAIRO_ANTIALIAS_NONE);
    // When begin_frame calls this, these are still the scales of an earlier frame; it sets the
    // matrix anew right afterwards.
    cairo_scale(cr_, base_sx_, base_sy_);
    // The fresh context has no clip, so the next drawing call has to set the scissor again.
    clip_valid_ = false;
}

bool Canvas::can_draw() const noexcept { return cr_ != nullptr; }

void Canvas::clear_rect(const Rect_I& r) {
    if (!surface_ || r.empty()) return;
    // The bytes are written behind cairo's back: flush before and mark the rectangle dirty after,
    // or cairo could work with stale pixels. The rectangle must lie inside the image, which
    // mark_dirty ensures for dirty_.
    cairo_surface_flush(surface_);
    uint8_t* data = cairo_image_surface_get_data(surface_);
    const int32_t stride = cairo_image_surface_get_stride(surface_);
    for (int32_t y = r.y0; y < r.y1; ++y)
        std::memset(data + static_cast<int64_t>(y) * stride + int64_t(r.x0) * 4, 0, size_t(r.x1 - r.x0) * 4);
    cairo_surface_mark_dirty_rectangle(surface_, r.x0, r.y0, r.x1 - r.x0, r.y1 - r.y0);
}

void Canvas::mark_dirty(double x0, double y0, double x1, double y1) {
    // Frame units to pixels, one pixel of antialiasing around.
    Rect_I r;
    // With a base scale of 2, x from 10.3 to 12.2 becomes 20.6 to 24.4, is rounded out to 20 and
    // 25, and ends as 19 to 26.
    const double fx0 = std::floor(x0 * base_sx_) - 1, fx1 = std::ceil(x1 * base_sx_) + 1;
    const double fy0 = std::floor(y0 * base_sy_) - 1, fy1 = std::ceil(y1 * base_sy_) + 1;
    // Clamping happens in double, before the cast, because converting a value outside the int32
    // range is undefined.
    r.x0 = static_cast<int32_t>(std::clamp(fx0, 0.0, double(surface_w_)));
    r.x1 = static_cast<int32_t>(std::clamp(fx1, 0.0, double(surface_w_)));
    r.y0 = static_cast<int32_t>(std::clamp(fy0, 0.0, double(surface_h_)));
    r.y1 = static_cast<int32_t>(std::clamp(fy1, 0.0, double(surface_h_)));
    // clip_rect_ belongs to the last scissor applied, so a drawing call must run apply_scissor
    // before it marks its area. With no scissor the rectangle is stale and the extent test skips
    // it.
    if (clip_valid_ && clip_.extent[0] >= 0) r = r.intersected(clip_rect_);
    dirty_ = dirty_.united(r);
    // Unlike dirty_, this survives end_frame and gathers the area of several layers until
    // take_drawn_area or the next begin_frame empties it.
    drawn_ = drawn_.united(r);
}

void Canvas::set_frame_clip(const Rect_I& r) {
    // Takes image pixels, not frame units, and must follow begin_frame, which turns the clip off
    // and fixes the image size. A rectangle wholly outside the image leaves the clip on and empty,
    // so nothing is sent.
    frame_clip_on_ = true;
    frame_clip_ = r.intersected({0, 0, surface_w_, surface_h_});
}

Rect_I Canvas::take_drawn_area() noexcept {
    // Reading empties the area, so a second call returns only what was drawn in between. The frame
    // clip does not narrow it.
    const Rect_I r = drawn_;
    drawn_ = {};
    return r;
}

// State ----------------------------------------------------------------------

void Canvas::save() {
    // A save at the limit is ignored without a report, which bounds the stack.
    if (static_cast<int32_t>(states_.size()) >= k_max_states) return;
    states_.push_back(states_.back());
}

void Canvas::restore() {
    if (states_.size() <= 1) return;
    states_.pop_back();
}

void Canvas::scale(float sx, float sy) {
    if (!std::isfinite(sx) || !std::isfinite(sy)) {
        report_bad_input(bad_value, "non-finite scale ignored");
        return;
    }
    float t[6] = {sx, 0, 0, sy, 0, 0};
    // The scale applies first, then the current transform.
    xform_multiply(t, state().xform);
    std::memcpy(state().xform, t, sizeof(t));
}

void Canvas::set_stroke_width(float width) { state().stroke_width = width; }

void Canvas::set_stroke_paint(const NVGpaint& paint) {
    state().stroke = paint;
    // The current transform is folded into the paint now, so a later scale changes new path points
    // but leaves this gradient where it was.
    xform_multiply(state().stroke.xform, state().xform);
}

void Canvas::set_fill_paint(const NVGpaint& paint) {
    state().fill = paint;
    xform_multiply(state().fill.xform, state().xform);
}

void Canvas::set_scissor(float x, float y, float w, float h) {
    Scissor& s = state().scissor;
    const float v[4] = {x, y, w, h};
    if (!finite_all(v, 4)) {
        report_bad_input(bad_value, "non-finite scissor: everything is clipped");
        x = y = w = h = 0;
    }
    // A negative size becomes zero, which clips everything.
    w = std::max(0.0f, w);
    h = std::max(0.0f, h);
    xform_identity(s.xform);
    // The scissor is kept as a centre and half sizes: x = 10 and w = 40 give centre 30 and extent
    // 20. It replaces the previous scissor instead of intersecting it, and later scales do not
    // move it.
    s.xform[4] = x + w * 0.5f;
    s.xform[5] = y + h * 0.5f;
    xform_multiply(s.xform, state().xform);
    s.extent[0] = w * 0.5f;
    s.extent[1] = h * 0.5f;
}

void Canvas::reset_scissor() {
    Scissor& s = state().scissor;
    std::memset(&s, 0, sizeof(s));
    s.extent[0] = -1.0f;
    s.extent[1] = -1.0f;
}

void Canvas::apply_scissor() {
    const Scissor& s = state().scissor;
    // Runs before each drawing operation, so an unchanged scissor has to cost no cairo work.
    if (clip_valid_ && clip_ == s) return;
    clip_ = s;
    clip_valid_ = true;
    // cairo_clip can only shrink the current clip, so the old one must go before a new one is set.
    cairo_reset_clip(cr_);
    if (s.extent[0] < 0) return;
    const float ex = s.extent[0], ey = s.extent[1];
    const float corners[4][2] = {{-ex, -ey}, {ex, -ey}, {ex, ey}, {-ex, ey}};
    cairo_new_path(cr_);
    double mnx = 1e300, mny = 1e300, mxx = -1e300, mxy = -1e300;
    for (const auto& c : corners) {
        const double px = s.xform[0] * c[0] + s.xform[2] * c[1] + s.xform[4];
        const double py = s.xform[1] * c[0] + s.xform[3] * c[1] + s.xform[5];
        cairo_line_to(cr_, px, py);
        mnx = std::min(mnx, px); mxx = std::max(mxx, px);
        mny = std::min(mny, py); mxy = std::max(mxy, py);
    }
    cairo_close_path(cr_);
    cairo_clip(cr_);
    // Rounded outwards, so that pixels the scissor covers partly still count as drawn.
    clip_rect_.x0 = static_cast<int32_t>(std::clamp(std::floor(mnx * base_sx_), 0.0, double(surface_w_)));
    clip_rect_.y0 = static_cast<int32_t>(std::clamp(std::floor(mny * base_sy_), 0.0, double(surface_h_)));
    clip_rect_.x1 = static_cast<int32_t>(std::clamp(std::ceil(mxx * base_sx_), 0.0, double(surface_w_)));
    clip_rect_.y1 = static_cast<int32_t>(std::clamp(std::ceil(mxy * base_sy_), 0.0, double(surface_h_)));
}

// Paths ----------------------------------------------------------------------

void Canvas::transform_point(float x, float y, float& ox, float& oy) const noexcept {
    const float* t = states_.back().xform;
    ox = std::clamp(x * t[0] + y * t[2] + t[4], -k_max_coordinate, k_max_coordinate);
    oy = std::clamp(x * t[1] + y * t[3] + t[5], -k_max_coordinate, k_max_coordinate);
}

void Canvas::add_command(Command::Kind kind, const float* user_points, int32_t count) {
    // One bad coordinate drops the whole segment; the next segment then continues from the last
    // point that was kept.
    if (!finite_all(user_points, count * 2)) {
        report_bad_input(bad_point, "path point not finite: the segment is left out");
        return;
    }
    Command c{};
    c.kind = kind;
    for (int32_t i = 0; i < count; ++i) {
        // Points are transformed as they are added, so a scale between two path calls affects only
        // the later points.
        transform_point(user_points[2 * i], user_points[2 * i + 1], c.p[2 * i], c.p[2 * i + 1]);
        // begin_path clears only the commands, so the first command has to start the bounds
        // afresh. Curves count their control points as well: the box may be larger than the curve,
        // but the curve stays inside it.
        if (commands_.empty()) {
            path_min_[0] = path_max_[0] = c.p[2 * i];
            path_min_[1] = path_max_[1] = c.p[2 * i + 1];
        }
        path_min_[0] = std::min(path_min_[0], c.p[2 * i]);
        path_max_[0] = std::max(path_max_[0], c.p[2 * i]);
        path_min_[1] = std::min(path_min_[1], c.p[2 * i + 1]);
        path_max_[1] = std::max(path_max_[1], c.p[2 * i + 1]);
    }
    commands_.push_back(c);
}

// fill and stroke leave the commands in place, so one path can be filled and then stroked; it
// lasts until this call.
void Canvas::begin_path() { commands_.clear(); }

void Canvas::move_to(float x, float y) {
    const float p[2] = {x, y};
    add_command(Command::move, p, 1);
}

void Canvas::line_to(float x, float y) {
    const float p[2] = {x, y};
    add_command(Command::line, p, 1);
}

void Canvas::bezier_to(float c1x, float c1y, float c2x, float c2y, float x, float y) {
    // The end point comes last, at p[4] and p[5]; emit_path relies on that when it reads `p + 4`.
    const float p[6] = {c1x, c1y, c2x, c2y, x, y};
    add_command(Command::bezier, p, 3);
}

void Canvas::close_path() {
    Command c{};
    c.kind = Command::close;
    commands_.push_back(c);
}

// Sends the path to cairo. For a fill every sub-path is turned to the same
// orientation first, so that with the non-zero rule overlapping sub-paths
// add up instead of cancelling.
void Canvas::emit_path(bool solid_fill) {
    cairo_new_path(cr_);
    const size_t n = commands_.size();
    size_t i = 0;
    float start[2] = {0, 0};
    bool have_start = false;
    while (i < n) {
        const Command& c = commands_[i];
        if (c.kind == Command::move) {
            start[0] = c.p[0];
            start[1] = c.p[1];
            have_start = true;
            ++i;
        } else if (c.kind == Command::close) {
            // Reached by a close that has no segments before it, such as a second close in a row.
            ++i;
            continue;
        } else if (!have_start) {
            // Segments before the first move-to belong to no sub-path.
            ++i;
            continue;
        }
        // One sub-path: segments from i up to the next move-to or close.
        size_t end = i;
        while (end < n && commands_[end].kind != Command::move && commands_[end].kind != Command::close) ++end;
        const bool closed = end < n && commands_[end].kind == Command::close;
        // Happens just after a move-to with no segments. The move-to was already stepped over, so
        // `continue` still makes progress.
        if (end == i) {
            if (closed) i = end + 1;
            continue;
        }
        bool reverse = false;
        if (solid_fill) {
            double area = 0;
            float px = start[0], py = start[1];
            auto edge = [&](float x, float y) {
                // Adds up twice the signed area. The square (0,0), (10,0), (10,10), (0,10) gives 0
                // + 100 + 100 + 0 = 200 and stays as it is; the opposite order gives -200 and is
                // reversed.
                area += double(px) * y - double(x) * py;
                px = x;
                py = y;
            };
            for (size_t k = i; k < end; ++k) {
                const Command& s = commands_[k];
                if (s.kind == Command::bezier) {
                    // A curve counts by its control polygon, which is enough to estimate the
                    // turning direction without flattening it.
                    edge(s.p[0], s.p[1]);
                    edge(s.p[2], s.p[3]);
                    edge(s.p[4], s.p[5]);
                } else {
                    edge(s.p[0], s.p[1]);
                }
            }
            edge(start[0], start[1]);
            reverse = area < 0;
        }
        if (!reverse) {
            cairo_move_to(cr_, start[0], start[1]);
            for (size_t k = i; k < end; ++k) {
                const Command& s = commands_[k];
                if (s.kind == Command::bezier)
                    cairo_curve_to(cr_, s.p[0], s.p[1], s.p[2], s.p[3], s.p[4], s.p[5]);
                else
                    cairo_line_to(cr_, s.p[0], s.p[1]);
            }
        } else {
            const Command& last = commands_[end - 1];
            // Walks the sub-path backwards: start A with lines to B and C is sent as move C, line
            // B, line A. Each segment ends where the one before it ended, and the first ends at
            // the start point.
            const float* last_end = last.kind == Command::bezier ? last.p + 4 : last.p;
            cairo_move_to(cr_, last_end[0], last_end[1]);
            // The decrement inside the test visits end - 1 down to i without letting the unsigned
            // index wrap below zero.
            for (size_t k = end; k-- > i;) {
                const Command& s = commands_[k];
                const float* from = start;
                if (k > i) {
                    const Command& p = commands_[k - 1];
                    from = p.kind == Command::bezier ? p.p + 4 : p.p;
                }
                // A reversed curve swaps its two control points as well as its ends.
                if (s.kind == Command::bezier)
                    cairo_curve_to(cr_, s.p[2], s.p[3], s.p[0], s.p[1], from[0], from[1]);
                else
                    cairo_line_to(cr_, from[0], from[1]);
            }
        }
        // An open stroke stays open and keeps its two ends; a fill is closed in any case.
        if (closed || solid_fill) cairo_close_path(cr_);
        // Segments after a close without a move-to start again at the start.
        i = closed ? end + 1 : end;
    }
}

bool Canvas::set_source(const NVGpaint& paint, float alpha_scale) {
    NVGcolor inner = clamp_color(paint.innerColor);
    NVGcolor outer = clamp_color(paint.outerColor);
    // alpha_scale lets stroke fade lines thinner than a pixel.
    inner.a *= alpha_scale;
    outer.a *= alpha_scale;
    if (same_color(inner, outer)) {
        // False tells the caller that nothing would show, so it leaves before building a path or
        // marking an area.
        if (inner.a <= 0) return false;
        cairo_set_source_rgba(cr_, inner.r, inner.g, inner.b, inner.a);
        return true;
    }
    if (inner.a <= 0 && outer.a <= 0) return false;
    if (!finite_all(paint.xform, 6) || !finite_all(paint.extent, 2) || !std::isfinite(paint.feather)) return false;
    // The ramp runs along the paint's y axis, over `feather` around
    // extent[1]; the paint transform maps that space to frame units.
    cairo_matrix_t m;
    cairo_matrix_init(&m, paint.xform[0], paint.xform[1], paint.xform[2], paint.xform[3], paint.xform[4], paint.xform[5]);
    cairo_matrix_t inverse = m;
    if (cairo_matrix_invert(&inverse) != CAIRO_STATUS_SUCCESS) return false;
    // The lower limit keeps the ramp's ends apart, so a feather of 0 becomes a nearly hard edge.
    // With extent[1] = 50 and feather = 20 the ramp runs from y = 40 (inner) to y = 60 (outer).
    const double f = std::max(1e-3, double(paint.feather));
    double x0 = 0, y0 = paint.extent[1] - f * 0.5, x1 = 0, y1 = paint.extent[1] + f * 0.5;
    // Under a rotation with uniform scale the ramp's lines stay perpendicular
    // to it, so the ramp can be given by its two ends in frame units: much
    // faster to fill than a pattern with a far-off matrix.
    const bool similarity = std::fabs(m.xx - m.yy) <= 1e-6 * std::fabs(m.xx) + 1e-9 &&
                            std::fabs(m.xy + m.yx) <= 1e-6 * std::fabs(m.yx) + 1e-9;
    // scale(2, 2) comes through here; scale(2, 1) or a mirrored axis keeps the ends in paint space
    // and uses the pattern matrix below.
    if (similarity) {
        cairo_matrix_transform_point(&m, &x0, &y0);
        cairo_matrix_transform_point(&m, &x1, &y1);
    }
    cairo_pattern_t* pat = cairo_pattern_create_linear(x0, y0, x1, y1);
    if (inner.a == outer.a) {
        cairo_pattern_add_color_stop_rgba(pat, 0, inner.r, inner.g, inner.b, inner.a);
        cairo_pattern_add_color_stop_rgba(pat, 1, outer.r, outer.g, outer.b, outer.a);
    } else {
        // Cairo mixes straight colours; the ramp must mix premultiplied ones.
        // Stops at even steps carry the premultiplied mix.
        for (int32_t k = 0; k <= k_gradient_stops; ++k) {
            const double t = double(k) / k_gradient_stops;
            const double a = inner.a + (outer.a - inner.a) * t;
            auto channel = [&](float ci, float co) {
                // A fully transparent stop has no colour to recover, and dividing by its alpha
                // would fail. Elsewhere, opaque red fading to transparent black has a = 0.5
                // halfway, and red is (1 * 1 * 0.5 + 0) / 0.5 = 1, so it fades without darkening.
                if (a <= 0) return 0.0;
                return std::clamp((ci * inner.a * (1 - t) + co * outer.a * t) / a, 0.0, 1.0);
            };
            cairo_pattern_add_color_stop_rgba(pat, t, channel(inner.r, outer.r), channel(inner.g, outer.g),
                                              channel(inner.b, outer.b), a);
        }
    }
    // Before the ramp the inner colour continues, after it the outer one.
    cairo_pattern_set_extend(pat, CAIRO_EXTEND_PAD);
    // Cairo's pattern matrix maps from drawing space to pattern space, hence the inverse. It must
    // be left out when the ends were transformed above, or the transform would count twice.
    if (!similarity) cairo_pattern_set_matrix(pat, &inverse);
    cairo_set_source(cr_, pat);
    // The context holds its own reference, so this gives up only the local one.
    cairo_pattern_destroy(pat);
    return true;
}

void Canvas::fill() {
    if (!can_draw() || commands_.empty()) return;
    // Has to come before emit_path, because setting a clip uses and then discards cairo's current
    // path.
    apply_scissor();
    if (!set_source(state().fill, 1.0f)) return;
    emit_path(true);
    cairo_set_fill_rule(cr_, CAIRO_FILL_RULE_WINDING);
    cairo_fill(cr_);
    mark_dirty(path_min_[0], path_min_[1], path_max_[0], path_max_[1]);
}

void Canvas::stroke() {
    if (!can_draw() || commands_.empty()) return;
    const State& s = state();
    // One pixel expressed in frame units: 0.5 at a pixel ratio of 2.
    const float fringe = 1.0f / pixel_ratio_;
    float width = s.stroke_width * average_scale(s.xform);
    width = std::isfinite(width) ? std::clamp(width, 0.0f, k_max_stroke_px) : 0.0f;
    float alpha = 1.0f;
    if (width < fringe) {
        // Below one pixel the line stays one pixel wide and fades instead.
        const float a = std::clamp(width / fringe, 0.0f, 1.0f);
        // With a fringe of 1, a width of 0.5 is drawn 1 wide at alpha 0.25. A zero or non-finite
        // width gives alpha 0, and set_source then ends the call.
        alpha = a * a;
        width = fringe;
    }
    apply_scissor();
    if (!set_source(s.stroke, alpha)) return;
    emit_path(false);
    // The antialias flag is part of the test because the reset after the stroke goes to the
    // default mode, which would switch smoothing on for a canvas made without it.
    const bool fast = (flags_ & NVG_ANTIALIAS) && commands_.size() > k_fast_stroke_commands;
    if (fast) cairo_set_antialias(cr_, CAIRO_ANTIALIAS_FAST);
    cairo_set_line_width(cr_, width);
    cairo_set_line_cap(cr_, CAIRO_LINE_CAP_BUTT);
    cairo_set_line_join(cr_, CAIRO_LINE_JOIN_MITER);
    cairo_set_miter_limit(cr_, s.miter_limit);
    cairo_stroke(cr_);
    if (fast) cairo_set_antialias(cr_, CAIRO_ANTIALIAS_DEFAULT);
    // A mitred corner can reach half the width times the miter limit beyond its point: width 2 and
    // limit 10 give 10 units on each side.
    const float grow = width * 0.5f * s.miter_limit;
    mark_dirty(path_min_[0] - grow, path_min_[1] - grow, path_max_[0] + grow, path_max_[1] + grow);
}

// Text -----------------------------------------------------------------------

int32_t Canvas::create_font(const char* name, const char* path) { return fonts_.add_font(name, path); }

// The number is not checked here; text and text_bounds test it when they use it.
void Canvas::set_font(int32_t font) { state().font = font; }
void Canvas::set_font_size(float size) { state().font_size = size; }
void Canvas::set_font_blur(float blur) { state().font_blur = blur; }
void Canvas::set_letter_spacing(float spacing) { state().letter_spacing = spacing; }
void Canvas::set_text_align(int32_t align) { state().text_align = align; }

float Canvas::text(float x, float y, std::string_view text) {
    const State& s = state();
    if (!fonts_.valid(s.font)) return x;
    const float scale = font_scale(s.xform) * pixel_ratio_;
    // Written as a negated comparison so that NaN is turned away together with zero.
    if (!(scale > 0) || !std::isfinite(scale) || !std::isfinite(x) || !std::isfinite(y)) return x;
    const float inv = 1.0f / scale;
    decode_utf8(text, code_points_);
    // Layout works in raster pixels: a transform scale of 1.5 at pixel ratio 2 gives 3, so size 16
    // is laid out at 48, and inv brings the results back to user units.
    const Text_Style style{s.font, s.font_size * scale, s.letter_spacing * scale, s.font_blur * scale, s.text_align};
    fonts_.trim_cache();
    layout_.layout(fonts_, style, code_points_);
    const float end_x = (layout_.aligned_x(x * scale) + layout_.advance()) * inv;
    // The end position is computed first, so the caller gets the same advance whether or not
    // anything can be drawn.
    if (!can_draw() || !layout_.render_mask(fonts_, x * scale, y * scale, mask_)) return end_x;

    // Text uses the inner colour of the fill paint alone; a gradient does not run across the
    // letters.
    const NVGcolor c = clamp_color(s.fill.innerColor);
    if (c.a <= 0) return end_x;
    apply_scissor();
    // Mask pixels → user units → frame units → image pixels.
    cairo_matrix_t to_user, xform, base, m;
    cairo_matrix_init_scale(&to_user, inv, inv);
    cairo_matrix_init(&xform, s.xform[0], s.xform[1], s.xform[2], s.xform[3], s.xform[4], s.xform[5]);
    cairo_matrix_init_scale(&base, base_sx_, base_sy_);
    cairo_matrix_multiply(&m, &to_user, &xform);
    // Kept without the base scale, since mark_dirty expects frame units and applies that scale
    // itself.
    cairo_matrix_t to_frame = m;
    cairo_matrix_multiply(&m, &m, &base);
    cairo_matrix_t check = m;
    // Setting a matrix that cannot be inverted would put the context into its error state and
    // block later drawing until the next recovery.
    if (cairo_matrix_invert(&check) != CAIRO_STATUS_SUCCESS) return end_x;

    // Cairo reads the mask bytes in place without copying them, so mask_ must stay unchanged until
    // this surface is destroyed.
    cairo_surface_t* mask = cairo_image_surface_create_for_data(mask_.data.data(), CAIRO_FORMAT_A8, mask_.width,
                                                                 mask_.height, mask_.stride);
    cairo_set_matrix(cr_, &m);
    cairo_set_source_rgba(cr_, c.r, c.g, c.b, c.a);
    cairo_mask_surface(cr_, mask, mask_.x0, mask_.y0);
    // Back to the plain base scale that the path and scissor code counts on.
    cairo_identity_matrix(cr_);
    cairo_scale(cr_, base_sx_, base_sy_);
    cairo_surface_destroy(mask);

    double mnx = 1e300, mny = 1e300, mxx = -1e300, mxy = -1e300;
    const double cx[2] = {double(mask_.x0), double(mask_.x0 + mask_.width)};
    const double cy[2] = {double(mask_.y0), double(mask_.y0 + mask_.height)};
    // All four corners are transformed, because a turned or mirrored text box may have its
    // extremes at any of them.
    for (double px : cx)
        for (double py : cy) {
            double fx = px, fy = py;
            cairo_matrix_transform_point(&to_frame, &fx, &fy);
            mnx = std::min(mnx, fx); mxx = std::max(mxx, fx);
            mny = std::min(mny, fy); mxy = std::max(mxy, fy);
        }
    mark_dirty(mnx, mny, mxx, mxy);
    return end_x;
}

float Canvas::text_bounds(float x, float y, std::string_view text, float* bounds) {
    const State& s = state();
    // Returns a width, where text returns an end position, so the failure value is 0 and not x.
    // `bounds` is then left untouched.
    if (!fonts_.valid(s.font)) return 0;
    const float scale = font_scale(s.xform) * pixel_ratio_;
    if (!(scale > 0) || !std::isfinite(scale) || !std::isfinite(x) || !std::isfinite(y)) return 0;
    const float inv = 1.0f / scale;
    decode_utf8(text, code_points_);
    // Same scale and style as in text, so measured and drawn sizes agree; no image is needed.
    const Text_Style style{s.font, s.font_size * scale, s.letter_spacing * scale, s.font_blur * scale, s.text_align};
    layout_.layout(fonts_, style, code_points_);
    if (bounds) {
        float b[4];
        layout_.bounds(x * scale, y * scale, b);
        for (int32_t i = 0; i < 4; ++i) bounds[i] = b[i] * inv;
    }
    return layout_.advance() * inv;
}

// Rectangles -----------------------------------------------------------------

Rect_I Rect_I::united(const Rect_I& o) const noexcept {
    // An empty rectangle must not take part: its zero corner would stretch the union to the
    // image's origin.
    if (empty()) return o;
    if (o.empty()) return *this;
    return {std::min(x0, o.x0), std::min(y0, o.y0), std::max(x1, o.x1), std::max(y1, o.y1)};
}

Rect_I Rect_I::intersected(const Rect_I& o) const noexcept {
    // Rectangles that do not meet give crossed edges: x from 0 to 10 and from 20 to 30 yield x0 =
    // 20, x1 = 10. Such a result is returned as the plain zero rectangle.
    Rect_I r{std::max(x0, o.x0), std::max(y0, o.y0), std::min(x1, o.x1), std::min(y1, o.y1)};
    return r.empty() ? Rect_I{} : r;
}

} // namespace vg
