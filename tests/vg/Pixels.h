#pragma once
// Reading premultiplied 0xAARRGGBB pixels in the vector-graphics tests.

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstdlib>

namespace vgtest {

inline int32_t alpha(uint32_t p) { return int32_t(p >> 24); }
inline int32_t red(uint32_t p) { return int32_t((p >> 16) & 0xFF); }
inline int32_t green(uint32_t p) { return int32_t((p >> 8) & 0xFF); }
inline int32_t blue(uint32_t p) { return int32_t(p & 0xFF); }

/// Largest difference of one channel between two pixels.
inline int32_t channel_distance(uint32_t a, uint32_t b) {
    int32_t d = 0;
    for (int32_t s = 0; s < 32; s += 8) d = std::max(d, std::abs(int32_t((a >> s) & 0xFF) - int32_t((b >> s) & 0xFF)));
    return d;
}

/// The box of pixels that differ from `background`; x1/y1 excluded.
struct Ink_Box {
    int32_t x0 = INT_MAX, y0 = INT_MAX, x1 = INT_MIN, y1 = INT_MIN;
    bool empty() const { return x1 <= x0; }
};

inline Ink_Box ink_box(const uint32_t* pixels, int32_t width, int32_t height, uint32_t background = 0) {
    Ink_Box b;
    for (int32_t y = 0; y < height; ++y)
        for (int32_t x = 0; x < width; ++x)
            if (pixels[int64_t(y) * width + x] != background) {
                b.x0 = std::min(b.x0, x);
                b.y0 = std::min(b.y0, y);
                b.x1 = std::max(b.x1, x + 1);
                b.y1 = std::max(b.y1, y + 1);
            }
    return b;
}

} // namespace vgtest
