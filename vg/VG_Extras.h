#pragma once
// Additions to the NanoVG-named calls: a context that draws into an image of
// its own (no GL; for tests and off-screen rendering) and per-frame flush
// figures.

#include "vg/nanovg.h"

#include <cstdint>
#include <string_view>

namespace vg {

/// What the flushes since the last nvgBeginFrame did.
struct Frame_Stats {
    int32_t flushes = 0;            ///< nvgEndFrame calls that found something drawn
    int64_t uploaded_pixels = 0;    ///< pixels sent to the target (only those that changed)
    int64_t composited_pixels = 0;  ///< pixels blended over the target
};

Frame_Stats frame_stats(const NVGcontext* ctx);

/// A context whose target is a premultiplied ARGB image the size of the frame
/// (window size × pixel ratio, rounded). Each flush blends over the image, as
/// the GL target blends over the framebuffer; the image keeps its content
/// across frames until `clear_image`. Delete with nvgDeleteGL3. `flags` as
/// for nvgCreateGL3.
NVGcontext* create_image_context(int flags);

/// Premultiplied ARGB words (0xAARRGGBB), top row first, `width` per row.
struct Image_View {
    const uint32_t* pixels = nullptr;
    int32_t width = 0;
    int32_t height = 0;
    uint32_t at(int32_t x, int32_t y) const { return pixels[static_cast<int64_t>(y) * width + x]; }
};

/// The target image of a context made by `create_image_context`; empty for
/// other contexts or before the first frame. Valid until the next call on
/// the context.
Image_View image(const NVGcontext* ctx);
/// Fills the target image with one premultiplied ARGB word.
void clear_image(NVGcontext* ctx, uint32_t argb);

/// Limits what the current frame (until the next nvgBeginFrame) composites
/// over the target to the image pixels x0 <= x < x1, y0 <= y < y1 (top row
/// 0), on top of any scissor: a frame that redraws part of a kept picture
/// leaves the rest of it as it was, and inside puts exactly the pixels an
/// unclipped frame puts there (the drawing itself is not clipped). An empty
/// rectangle composites nothing. [main-thread]
void set_frame_clip(NVGcontext* ctx, int32_t x0, int32_t y0, int32_t x1, int32_t y1);

/// The image pixels the draws since the last call (or nvgBeginFrame) may
/// have touched, whatever the frame clip, as x0, y0, x1, y1 (x1, y1 excluded; all 0 when none);
/// starts the next count. [main-thread]
void take_drawn_area(NVGcontext* ctx, int32_t& x0, int32_t& y0, int32_t& x1, int32_t& y1);

/// Gives a context made by nvgCreateGL3 the folder where it keeps its
/// compositing program as the driver's binary (named by the driver and the
/// program's texts), so that a later context loads it instead of compiling
/// it; call before the first frame (the program is built then). Without a
/// folder, or for other contexts, nothing is cached. [main-thread]
void set_program_cache(NVGcontext* ctx, std::string_view folder);

/// Where a GL context's compositing program came from (tests, benchmarks).
enum class Program_Origin {
    k_not_built,   ///< no frame yet, not a GL context, or the program failed
    k_compiled,    ///< compiled and linked from its source
    k_from_cache,  ///< linked from a binary in the cache folder
};
Program_Origin program_origin(const NVGcontext* ctx);

} // namespace vg
