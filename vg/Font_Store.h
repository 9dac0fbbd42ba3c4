#pragma once
// The fonts of one vector-graphics context: FreeType faces loaded once per
// file, their metrics in font units, and a cache of rendered glyph masks.
// Not thread-safe; used by the context's thread only.

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace vg {

/// Unscaled glyph metrics (font units, y up).
struct Glyph_Metrics {
    int32_t advance = 0;
    int32_t x_min = 0, y_min = 0, x_max = 0, y_max = 0;
};

/// A rendered 8-bit coverage mask. `left` is the pixel column of its first
/// column relative to the glyph origin, `top` the number of rows above the
/// baseline of its first row (FreeType's convention).
struct Glyph_Bitmap {
    int32_t left = 0, top = 0;
    int32_t width = 0, height = 0;
    std::vector<uint8_t> pixels; // width × height, rows top first
};

/// Vertical metrics as fractions of the ascender-to-descender height.
struct Line_Metrics {
    float ascender = 0;   ///< > 0
    float descender = 0;  ///< <= 0
    float line_height = 1;
    int32_t height_units = 1; ///< ascender - descender in font units
};

class Font_Store {
public:
    Font_Store();
    ~Font_Store();
    Font_Store(const Font_Store&) = delete;
    Font_Store& operator=(const Font_Store&) = delete;

    /// Loads the font file at `path` (the same file again gives its earlier
    /// handle). Returns the handle or -1 after a log line.
    int32_t add_font(const char* name, const char* path);
    bool valid(int32_t font) const noexcept;

    const Line_Metrics& line_metrics(int32_t font) const;
    /// The glyph of a code point; 0 (the font's "missing" glyph) when the font
    /// has none.
    uint32_t glyph_index(int32_t font, char32_t code_point);
    const Glyph_Metrics& glyph_metrics(int32_t font, uint32_t glyph);
    /// Pair kerning in font units (0 without a kerning table).
    int32_t kerning(int32_t font, uint32_t left, uint32_t right);

    /// The mask of `glyph` at a pixel height of isize / 10; null when it
    /// cannot be rendered. Valid until `trim_cache`.
    const Glyph_Bitmap* glyph_bitmap(int32_t font, uint32_t glyph, int32_t isize);
    /// Drops every cached mask when the cache has grown past its budget.
    void trim_cache();

    int32_t font_count() const noexcept { return static_cast<int32_t>(fonts_.size()); }

private:
    struct Library;
    struct Font;

    std::unique_ptr<Library> library_; // outlives the faces (declared first)
    std::vector<std::unique_ptr<Font>> fonts_;
    std::unordered_map<uint64_t, Glyph_Bitmap> bitmaps_;
    size_t bitmap_bytes_ = 0;
};

} // namespace vg
