#pragma once
// The vector-graphics calls the UI draws with, under their NanoVG names and
// with NanoVG's meaning: a context with a state stack (paints, stroke width,
// transform, scissor, font), paths that accumulate until the next
// nvgBeginPath, fills and strokes with a colour or a linear gradient, and
// single-line text measured the fontstash way.
//
// Drawing goes into one premultiplied ARGB image the size of the frame; the
// image is composited over the target at every nvgEndFrame (see
// vg/nanovg_gl.h for the OpenGL target and vg/VG_Extras.h for an image
// target). A context belongs to the thread that created it. [main-thread]

struct NVGcontext;

/// Straight (not premultiplied) colour, each component 0..1.
struct NVGcolor {
    float r, g, b, a;
};

/// A fill or stroke paint. Colours are given by nvgFillColor/nvgStrokeColor
/// (inner == outer) or made by nvgLinearGradient; `xform` maps the paint's
/// own space to user space, `extent` and `feather` shape the ramp.
struct NVGpaint {
    float xform[6];
    float extent[2];
    float radius;
    float feather;
    NVGcolor innerColor;
    NVGcolor outerColor;
    int image;
};

enum NVGalign {
    // Horizontal: where x lies on the text.
    NVG_ALIGN_LEFT = 1 << 0,
    NVG_ALIGN_CENTER = 1 << 1,
    NVG_ALIGN_RIGHT = 1 << 2,
    // Vertical: where y lies on the text.
    NVG_ALIGN_TOP = 1 << 3,
    NVG_ALIGN_MIDDLE = 1 << 4,
    NVG_ALIGN_BOTTOM = 1 << 5,
    NVG_ALIGN_BASELINE = 1 << 6,
};

// Frames --------------------------------------------------------------------

/// Starts a frame of `windowWidth` × `windowHeight` user units that cover the
/// whole target (the GL viewport at this call). Resets the state stack to one
/// default state: white fill, black stroke, width 1, no scissor, identity
/// transform, font 0, size 16, no spacing, no blur, LEFT|BASELINE.
/// `devicePixelRatio` scales text rasterising and the thin-stroke limit only.
void nvgBeginFrame(NVGcontext* ctx, float windowWidth, float windowHeight, float devicePixelRatio);
/// Composites what was drawn since the last begin or end over the target and
/// clears the drawing image. The state and the current path are kept, so a
/// frame may be ended several times (one flush per UI level) before the next
/// nvgBeginFrame.
void nvgEndFrame(NVGcontext* ctx);

// Colours -------------------------------------------------------------------

NVGcolor nvgRGBAf(float r, float g, float b, float a);
/// Hue, saturation and lightness in 0..1 (the hue wraps, the other two are
/// clamped), alpha 1.
NVGcolor nvgHSL(float h, float s, float l);
/// c0 + (c1 - c0) × u for every component, u clamped to 0..1.
NVGcolor nvgLerpRGBA(NVGcolor c0, NVGcolor c1, float u);

// State ---------------------------------------------------------------------

/// Pushes a copy of the current state (at most 32 states; further pushes are
/// ignored).
void nvgSave(NVGcontext* ctx);
/// Pops the state pushed by the matching nvgSave; the first state is never
/// popped.
void nvgRestore(NVGcontext* ctx);
/// Scales the current transform (applied to what is added afterwards).
void nvgScale(NVGcontext* ctx, float x, float y);

void nvgStrokeWidth(NVGcontext* ctx, float size);
void nvgStrokeColor(NVGcontext* ctx, NVGcolor color);
void nvgStrokePaint(NVGcontext* ctx, NVGpaint paint);
void nvgFillColor(NVGcontext* ctx, NVGcolor color);
void nvgFillPaint(NVGcontext* ctx, NVGpaint paint);

/// A ramp from `icol` at (sx, sy) to `ocol` at (ex, ey), padded beyond both
/// ends; colours mix premultiplied. Coordinates are in the user space current
/// when the paint is set with nvgFillPaint/nvgStrokePaint.
NVGpaint nvgLinearGradient(NVGcontext* ctx, float sx, float sy, float ex, float ey, NVGcolor icol, NVGcolor ocol);

/// Replaces the scissor (no intersection with an earlier one) by the
/// rectangle under the current transform; it clips fills, strokes and text.
void nvgScissor(NVGcontext* ctx, float x, float y, float w, float h);
void nvgResetScissor(NVGcontext* ctx);

// Paths ---------------------------------------------------------------------

/// Forgets the current path. Fills and strokes keep it.
void nvgBeginPath(NVGcontext* ctx);
void nvgMoveTo(NVGcontext* ctx, float x, float y);
void nvgLineTo(NVGcontext* ctx, float x, float y);
void nvgClosePath(NVGcontext* ctx);
void nvgRect(NVGcontext* ctx, float x, float y, float w, float h);
void nvgRoundedRect(NVGcontext* ctx, float x, float y, float w, float h, float r);
void nvgCircle(NVGcontext* ctx, float cx, float cy, float r);
/// Fills the current path with the fill paint: non-zero winding, every
/// sub-path counted as solid (overlapping sub-paths unite).
void nvgFill(NVGcontext* ctx);
/// Strokes the current path with the stroke paint and width (butt caps, miter
/// joins, miter limit 10). Lines thinner than one device pixel are drawn one
/// pixel wide and fainter.
void nvgStroke(NVGcontext* ctx);

// Fonts and text ------------------------------------------------------------

/// Loads a TrueType/OpenType font file and returns its handle (0, 1, ...), or
/// -1 with a log line when it cannot be loaded. A path already loaded gives
/// the handle it got then; fonts stay loaded for the life of the context.
int nvgCreateFont(NVGcontext* ctx, const char* name, const char* filename);
void nvgFontFaceId(NVGcontext* ctx, int font);
/// Text size in user units: the height from the font's ascender to its
/// descender (not the em size).
void nvgFontSize(NVGcontext* ctx, float size);
/// Blur radius of the glyphs in pixels, 0..20.
void nvgFontBlur(NVGcontext* ctx, float blur);
/// Extra space between two glyphs (not before the first or after the last).
void nvgTextLetterSpacing(NVGcontext* ctx, float spacing);
/// A horizontal and a vertical NVGalign flag OR-ed together.
void nvgTextAlign(NVGcontext* ctx, int align);
/// Draws one line of UTF-8 text (up to `end`, or to the terminating zero when
/// `end` is null) with the fill colour; returns the x where following text
/// would start. Invalid UTF-8 draws U+FFFD in its place.
float nvgText(NVGcontext* ctx, float x, float y, const char* string, const char* end);
/// Measures text as nvgText would draw it. `bounds` (may be null) receives
/// xmin, ymin, xmax, ymax: horizontally the glyph boxes and the start point,
/// vertically the line (ascender to descender plus line gap), also for empty
/// text. Returns the advance. Without a usable font it returns 0 and leaves
/// `bounds` untouched.
float nvgTextBounds(NVGcontext* ctx, float x, float y, const char* string, const char* end, float* bounds);
