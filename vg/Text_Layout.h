#pragma once
// Single-line text placement with fontstash's rules, in font pixels:
// - the size is the height from ascender to descender; sizes are cut to
//   tenths of a pixel, blur to whole pixels (at most 20);
// - advances are rounded to whole pixels, kerning plus letter spacing is
//   rounded and added between two glyphs only;
// - glyphs sit on whole pixels (pen and baseline rounded down);
// - vertical alignment: TOP puts the baseline at y + ascender, MIDDLE at
//   y + (ascender + descender) / 2, BOTTOM at y + descender;
// - bounds: horizontally the glyph boxes (each one pixel wider on both sides,
//   plus the blur) and the start point, vertically the line.

#include "vg/Font_Store.h"

#include <cstdint>
#include <string_view>
#include <vector>

namespace vg {

/// Text settings in font pixels (user units × the text scale).
struct Text_Style {
    int32_t font = -1;
    float size = 0;
    float spacing = 0;
    float blur = 0;
    int32_t align = 0;
};

/// 8-bit coverage of a text run, placed at (x0, y0) in font pixels.
struct Coverage_Mask {
    int32_t x0 = 0, y0 = 0;
    int32_t width = 0, height = 0;
    int32_t stride = 0; ///< bytes per row, a multiple of 4
    std::vector<uint8_t> data;
};

class Text_Layout {
public:
    /// Places `text` with `style`; false when the font is not usable (the
    /// layout is then empty).
    bool layout(Font_Store& fonts, const Text_Style& style, std::u32string_view text);

    /// The whole-pixel advance of the run.
    float advance() const noexcept { return advance_; }
    /// The start x after horizontal alignment of a run given at x.
    float aligned_x(float x) const noexcept;
    /// xmin, ymin, xmax, ymax of a run given at (x, y).
    void bounds(float x, float y, float out[4]) const;
    /// Renders the run given at (x, y) into `mask`; false when nothing shows.
    bool render_mask(Font_Store& fonts, float x, float y, Coverage_Mask& mask) const;

private:
    struct Placed {
        uint32_t glyph;
        int32_t pen;    ///< whole pixels from the start
        int32_t ink_x0; ///< ink box columns relative to the pen
        int32_t ink_x1;
    };

    float baseline_offset() const noexcept;

    std::vector<Placed> glyphs_;
    Line_Metrics line_;
    int32_t font_ = -1;
    int32_t isize_ = 0;
    int32_t iblur_ = 0;
    int32_t align_ = 0;
    float advance_ = 0;
};

/// Two passes of a box blur of radius `radius` over the mask, in place.
void box_blur(Coverage_Mask& mask, int32_t radius);

} // namespace vg
