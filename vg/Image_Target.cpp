/*
 * Blends flushes in software over a pixel buffer that persists from frame to frame until its size
 * changes or `clear_image` fills it. `frame_size` has to run first, as `composite` clips to the
 * size set there.
 */
#include "vg/Image_Target.h"

#include <algorithm>
#include <cmath>

namespace vg {

void Image_Target::frame_size(float width, float height, float pixel_ratio, int32_t& out_w, int32_t& out_h) {
    out_w = static_cast<int32_t>(std::lround(std::clamp(width * pixel_ratio, 0.0f, 16384.0f)));
    out_h = static_cast<int32_t>(std::lround(std::clamp(height * pixel_ratio, 0.0f, 16384.0f)));
    if (out_w != width_ || out_h != height_) {
        width_ = out_w;
        height_ = out_h;
        pixels_.assign(size_t(width_) * height_, 0);
    }
}

void Image_Target::composite(const Surface_View& image, const Rect_I& dirty, int32_t, Frame_Stats& stats) {
    const Rect_I r = dirty.intersected({0, 0, std::min(width_, image.width), std::min(height_, image.height)});
    for (int32_t y = r.y0; y < r.y1; ++y) {
        const uint32_t* src = image.row(y);
        uint32_t* dst = pixels_.data() + size_t(y) * width_;
        for (int32_t x = r.x0; x < r.x1; ++x) {
            const uint32_t s = src[x];
            const uint32_t inv = 255 - (s >> 24);
            // Zero alpha leaves the destination alone, whatever the colour bytes hold.
            if (inv == 255) continue;
            const uint32_t d = dst[x];
            uint32_t out = 0;
            for (int32_t shift = 0; shift < 32; shift += 8) {
                // Premultiplied "over", rounded: s + d × (1 - s.alpha).
                const uint32_t t = ((d >> shift) & 0xFF) * inv + 128;
                // Divides by 255 with rounding, without a division. Source 0x80404040 over white:
                // inv = 127, t = 255 * 127 + 128 = 32513, which gives 127; colour 64 + 127 = 191,
                // alpha 128 + 127 = 255.
                const uint32_t v = ((s >> shift) & 0xFF) + ((t + (t >> 8)) >> 8);
                // The cap keeps a colour larger than its alpha from spilling into the next
                // channel.
                out |= std::min<uint32_t>(v, 255) << shift;
            }
            dst[x] = out;
        }
    }
    stats.uploaded_pixels += r.area();
    stats.composited_pixels += r.area();
}

Image_View Image_Target::image() const {
    if (pixels_.empty()) return {};
    return Image_View{pixels_.data(), width_, height_};
}

void Image_Target::clear_image(uint32_t argb) { std::fill(pixels_.begin(), pixels_.end(), argb); }

} // namespace vg
