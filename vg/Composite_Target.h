#pragma once
// Where a canvas's drawing image goes at each flush. The canvas draws into a
// premultiplied ARGB32 image; a target blends the changed part of it over
// whatever it shows (the GL framebuffer, or an image of its own).

#include "vg/VG_Extras.h"

#include <cstdint>
#include <string_view>

namespace vg {

/// Pixel rectangle, x0/y0 included, x1/y1 excluded.
struct Rect_I {
    int32_t x0 = 0, y0 = 0, x1 = 0, y1 = 0;

    bool empty() const noexcept { return x1 <= x0 || y1 <= y0; }
    int64_t area() const noexcept { return empty() ? 0 : int64_t(x1 - x0) * (y1 - y0); }
    Rect_I united(const Rect_I& o) const noexcept;
    Rect_I intersected(const Rect_I& o) const noexcept;
};

/// A view of the canvas's drawing image: premultiplied ARGB32 words in
/// native byte order, `stride` bytes per row, top row first.
struct Surface_View {
    const uint8_t* data = nullptr;
    int32_t width = 0;
    int32_t height = 0;
    int32_t stride = 0;

    const uint32_t* row(int32_t y) const noexcept {
        return reinterpret_cast<const uint32_t*>(data + static_cast<int64_t>(y) * stride);
    }
};

class I_Composite_Target {
public:
    virtual ~I_Composite_Target() = default;

    /// The drawing-image size for a frame of `width` × `height` user units at
    /// `pixel_ratio`, read at nvgBeginFrame. May be 0 × 0 (nothing to draw).
    virtual void frame_size(float width, float height, float pixel_ratio, int32_t& out_w, int32_t& out_h) = 0;

    /// Blends `dirty` of the image over the target. `layer` numbers the
    /// flushes since the frame began (0 for the first), so a target can keep
    /// what each flush sent last time. Adds to `stats`.
    virtual void composite(const Surface_View& image, const Rect_I& dirty, int32_t layer, Frame_Stats& stats) = 0;

    /// The target's own image, when it has one.
    virtual Image_View image() const { return {}; }
    virtual void clear_image(uint32_t) {}

    /// The folder where a GL target keeps its compositing program as the
    /// driver's binary (see `vg::set_program_cache`).
    virtual void set_program_cache(std::string_view) {}
    virtual Program_Origin program_origin() const { return Program_Origin::k_not_built; }
};

} // namespace vg
