/*
 * Turns one line of code points into whole-pixel glyph positions, then measures the run or adds
 * its glyph bitmaps up into an 8-bit coverage mask. layout() has to succeed first, as it stores
 * the placements, line metrics, alignment and cut sizes that the const methods read. Positions
 * count from a start at 0; the caller's x, y and the alignment come in afterwards, so one layout
 * can be measured and drawn in several places. render_mask() needs the same font store again,
 * since no bitmaps are kept here.
 */
#include "vg/Text_Layout.h"

#include "vg/nanovg.h"

#include <algorithm>
#include <cmath>

namespace vg {

namespace {

constexpr float k_max_font_px = 2000.0f;
constexpr int32_t k_max_blur = 20;
constexpr int32_t k_max_mask_side = 16384;

} // namespace

bool Text_Layout::layout(Font_Store& fonts, const Text_Style& style, std::u32string_view text) {
    glyphs_.clear();
    advance_ = 0;
    font_ = style.font;
    align_ = style.align;
    if (!fonts.valid(style.font)) return false;
    line_ = fonts.line_metrics(style.font);
    // The finite test comes first because clamp lets NaN through and casting NaN to an integer is
    // undefined; an infinite size becomes 0, not the maximum.
    const float size = std::isfinite(style.size) ? std::clamp(style.size, 0.0f, k_max_font_px) : 0.0f;
    const float blur = std::isfinite(style.blur) ? std::clamp(style.blur, 0.0f, float(k_max_blur)) : 0.0f;
    const float spacing = std::isfinite(style.spacing) ? std::clamp(style.spacing, -k_max_font_px, k_max_font_px) : 0.0f;
    isize_ = static_cast<int32_t>(size * 10.0f);
    iblur_ = static_cast<int32_t>(blur);
    // Below 0.2 px nothing is drawn and the run has no width.
    if (isize_ < 2) return true;

    // Uses the cut size, so placement matches the bitmaps later fetched with isize_: 16 px over
    // 2000 height units gives 0.008 px per unit.
    const float scale = (static_cast<float>(isize_) / 10.0f) / static_cast<float>(line_.height_units);
    glyphs_.reserve(text.size());
    int32_t pen = 0;
    int64_t prev = -1;
    for (char32_t cp : text) {
        const uint32_t g = fonts.glyph_index(font_, cp);
        const Glyph_Metrics& m = fonts.glyph_metrics(font_, g);
        if (prev >= 0) {
            const float kern = static_cast<float>(fonts.kerning(font_, static_cast<uint32_t>(prev), g)) * scale;
            // The cast cuts toward zero: a sum of 1.6 moves the pen by 2, -1.6 by -1.
            pen += static_cast<int32_t>(kern + spacing + 0.5f);
        }
        Placed p;
        p.glyph = g;
        p.pen = pen;
        p.ink_x0 = static_cast<int32_t>(std::floor(static_cast<float>(m.x_min) * scale));
        p.ink_x1 = static_cast<int32_t>(std::ceil(static_cast<float>(m.x_max) * scale));
        glyphs_.push_back(p);
        // The advance is kept in tenths of a pixel, then rounded.
        const auto adv10 = static_cast<int16_t>(std::clamp(scale * static_cast<float>(m.advance) * 10.0f, -32768.0f, 32767.0f));
        pen += static_cast<int32_t>(static_cast<float>(adv10) / 10.0f + 0.5f);
        prev = g;
    }
    advance_ = static_cast<float>(pen);
    return true;
}

// The first matching flag wins, and no horizontal flag counts as LEFT. A centred run with advance
// 41 given at x = 100 starts at 79.5.
float Text_Layout::aligned_x(float x) const noexcept {
    if (align_ & NVG_ALIGN_LEFT) return x;
    if (align_ & NVG_ALIGN_RIGHT) return x - advance_;
    if (align_ & NVG_ALIGN_CENTER) return x - advance_ * 0.5f;
    return x;
}

// The line metrics are fractions of the size. With ascender 0.8 and descender -0.2 at 20 px, TOP
// gives 16, MIDDLE 6 and BOTTOM -4.
float Text_Layout::baseline_offset() const noexcept {
    const float px = static_cast<float>(isize_) / 10.0f;
    if (align_ & NVG_ALIGN_TOP) return line_.ascender * px;
    if (align_ & NVG_ALIGN_MIDDLE) return (line_.ascender + line_.descender) / 2.0f * px;
    if (align_ & NVG_ALIGN_BASELINE) return 0.0f;
    if (align_ & NVG_ALIGN_BOTTOM) return line_.descender * px;
    return 0.0f;
}

void Text_Layout::bounds(float x, float y, float out[4]) const {
    // The glyph boxes are measured from the unaligned start and shifted with
    // the alignment afterwards, so a centred run may get half pixels.
    float min_x = x, max_x = x;
    const int32_t pad = iblur_ + 1;
    for (const Placed& p : glyphs_) {
        const float origin = std::floor(x + static_cast<float>(p.pen));
        min_x = std::min(min_x, origin + static_cast<float>(p.ink_x0 - pad));
        max_x = std::max(max_x, origin + static_cast<float>(p.ink_x1 + pad));
    }
    const float shift = aligned_x(x) - x;
    const float px = static_cast<float>(isize_) / 10.0f;
    // The box starts one ascender above the baseline and takes no glyph heights, so empty text
    // still gets a full line.
    const float top = y + baseline_offset() - line_.ascender * px;
    out[0] = min_x + shift;
    out[1] = top;
    out[2] = max_x + shift;
    out[3] = top + line_.line_height * px;
}

bool Text_Layout::render_mask(Font_Store& fonts, float x, float y, Coverage_Mask& mask) const {
    mask.width = mask.height = 0;
    if (glyphs_.empty() || !fonts.valid(font_)) return false;
    const float start = aligned_x(x);
    const float base_f = std::floor(y + baseline_offset());
    // sx serves only the range check, whose negated form also turns NaN away and which keeps the
    // baseline cast within int32_t.
    const float sx = std::floor(start);
    // Whole-pixel placement far outside any surface is not drawn.
    if (!(std::fabs(sx) < 1e7f) || !(std::fabs(base_f) < 1e7f)) return false;
    const auto baseline = static_cast<int32_t>(base_f);

    struct Item {
        const Glyph_Bitmap* bitmap;
        int32_t x, y;
    };
    // The first pass collects the bitmaps and their common box, so the mask is allocated once. The
    // pointers are held while more glyphs are fetched, so the store must not move or free a bitmap
    // during the loop.
    std::vector<Item> items;
    items.reserve(glyphs_.size());
    int32_t x0 = INT32_MAX, y0 = INT32_MAX, x1 = INT32_MIN, y1 = INT32_MIN;
    for (const Placed& p : glyphs_) {
        const Glyph_Bitmap* b = fonts.glyph_bitmap(font_, p.glyph, isize_);
        if (!b || b->width == 0 || b->height == 0) continue;
        const int32_t gx = static_cast<int32_t>(std::floor(start + static_cast<float>(p.pen))) + b->left;
        const int32_t gy = baseline - b->top;
        items.push_back({b, gx, gy});
        x0 = std::min(x0, gx);
        y0 = std::min(y0, gy);
        x1 = std::max(x1, gx + b->width);
        y1 = std::max(y1, gy + b->height);
    }
    if (items.empty()) return false;
    const int32_t radius = iblur_ > 0 ? std::max(1, (iblur_ + 1) / 2) : 0;
    // Each of the two blur passes spreads coverage by radius, so this margin keeps it from being
    // cut off: blur 5 gives radius 3 and a margin of 6.
    const int32_t pad = 2 * radius;
    x0 -= pad;
    y0 -= pad;
    x1 += pad;
    y1 += pad;
    if (x1 - x0 > k_max_mask_side || y1 - y0 > k_max_mask_side) return false;

    mask.x0 = x0;
    mask.y0 = y0;
    mask.width = x1 - x0;
    mask.height = y1 - y0;
    mask.stride = (mask.width + 3) & ~3;
    mask.data.assign(size_t(mask.stride) * mask.height, 0);
    for (const Item& it : items) {
        const Glyph_Bitmap& b = *it.bitmap;
        for (int32_t row = 0; row < b.height; ++row) {
            uint8_t* dst = mask.data.data() + size_t(it.y - y0 + row) * mask.stride + (it.x - x0);
            const uint8_t* src = b.pixels.data() + size_t(row) * b.width;
            for (int32_t col = 0; col < b.width; ++col) {
                // Neighbouring glyphs can overlap, so coverage adds up and stops at 255; 200 + 100
                // would otherwise wrap to 44.
                const int32_t v = dst[col] + src[col];
                dst[col] = static_cast<uint8_t>(v > 255 ? 255 : v);
            }
        }
    }
    if (radius > 0) box_blur(mask, radius);
    return true;
}

namespace {

// One box pass of radius r along a line of n samples `step` bytes apart.
void box_line(uint8_t* line, int32_t n, int32_t step, int32_t r, std::vector<uint16_t>& tmp) {
    // Results go to tmp first because the sliding sum must still subtract original samples at
    // places already computed.
    tmp.resize(static_cast<size_t>(n));
    const int32_t width = 2 * r + 1;
    int32_t sum = 0;
    for (int32_t i = 0; i <= r && i < n; ++i) sum += line[i * step];
    for (int32_t i = 0; i < n; ++i) {
        // Dividing by the full width even near the ends treats samples outside the line as 0. With
        // r = 1, the samples 0 0 90 0 0 become 0 30 30 30 0.
        tmp[i] = static_cast<uint16_t>((sum + width / 2) / width);
        const int32_t add = i + r + 1;
        const int32_t sub = i - r;
        if (add < n) sum += line[add * step];
        if (sub >= 0) sum -= line[sub * step];
    }
    for (int32_t i = 0; i < n; ++i) line[i * step] = static_cast<uint8_t>(tmp[i]);
}

} // namespace

// Blurs rows, then columns, twice over, which turns the flat box into a tent-shaped falloff.
// Coverage that spreads past the edge is lost, so the caller pads the mask beforehand.
void box_blur(Coverage_Mask& mask, int32_t radius) {
    if (radius <= 0 || mask.width == 0 || mask.height == 0) return;
    std::vector<uint16_t> tmp;
    for (int32_t pass = 0; pass < 2; ++pass) {
        for (int32_t y = 0; y < mask.height; ++y)
            box_line(mask.data.data() + size_t(y) * mask.stride, mask.width, 1, radius, tmp);
        for (int32_t x = 0; x < mask.width; ++x)
            box_line(mask.data.data() + x, mask.height, mask.stride, radius, tmp);
    }
}

} // namespace vg
