/*
 * Loads font files through FreeType and answers text queries from caches filled on first use.
 * add_font opens and checks a file and returns an index into fonts_, which the other calls take
 * unchecked as the font handle. Code points become glyph indices, which then key unscaled metrics,
 * kerning and rendered masks. Metrics and masks are loaded through the same face, whose glyph slot
 * each load overwrites, so results are copied out before they are cached. Only the masks count
 * against a budget; trim_cache drops them together.
 */
#include "vg/Font_Store.h"

#include "foundation/Debug_Log.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <array>
#include <cmath>
#include <cstdio>
#include <filesystem>

namespace vg {

namespace {

constexpr size_t k_max_font_file_bytes = size_t(64) << 20;
constexpr size_t k_bitmap_cache_budget = size_t(16) << 20;
// A glyph wider or taller than this is cached as an empty mask, not reported as a failure.
constexpr int32_t k_max_glyph_pixels = 4096;

// Resolves links and dot segments so that different spellings of one file compare equal in
// add_font; on an error the path is used as given.
std::string canonical_path(const char* path) {
    std::error_code ec;
    auto p = std::filesystem::weakly_canonical(std::filesystem::path(path), ec);
    return ec ? std::string(path) : p.string();
}

/// Opens a font file for FreeType's reads: a regular, non-empty file of at
/// most 64 MiB. Null when it is not.
std::FILE* open_font_file(const std::string& path, size_t& size) {
    std::error_code ec;
    if (!std::filesystem::is_regular_file(path, ec)) return nullptr;
    const auto bytes = std::filesystem::file_size(path, ec);
    if (ec || bytes == 0 || bytes > k_max_font_file_bytes) return nullptr;
    size = static_cast<size_t>(bytes);
    return std::fopen(path.c_str(), "rbe");  // "e": not inherited by child processes
}

// FreeType's reads of a font file: it reads the tables it keeps once and a
// glyph's outline when the glyph is loaded (glyphs are cached here), so
// the file is not kept in memory. A read that fails (a file cut meanwhile)
// fails that glyph only.
unsigned long read_font_file(FT_Stream stream, unsigned long offset, unsigned char* buffer, unsigned long count) {
    auto* file = static_cast<std::FILE*>(stream->descriptor.pointer);
    if (count == 0) return offset <= stream->size ? 0 : 1;  // a seek: 0 is success
    // Zero bytes for a non-zero count is a short read, which FreeType treats as an error.
    if (!file || offset > stream->size || std::fseek(file, static_cast<long>(offset), SEEK_SET) != 0) return 0;
    return static_cast<unsigned long>(std::fread(buffer, 1, count, file));
}

void close_font_file(FT_Stream stream) {
    if (auto* file = static_cast<std::FILE*>(stream->descriptor.pointer)) std::fclose(file);
    // Cleared so that ~Font, which closes the stream itself when there is no face, can't close a
    // file FreeType has already closed after a failed open.
    stream->descriptor.pointer = nullptr;
}

} // namespace

struct Font_Store::Library {
    FT_Library ft = nullptr;
    Library() {
        // A null handle marks the failure; add_font tests it, so no font is ever added without a
        // library.
        if (FT_Init_FreeType(&ft) != 0) ft = nullptr;
    }
    ~Library() {
        if (ft) FT_Done_FreeType(ft);
    }
};

struct Font_Store::Font {
    std::string name;
    std::string path;
    // The face keeps a pointer to this record, so it must stay at one address while the face
    // lives; Font is held by unique_ptr, so growing fonts_ doesn't move it.
    FT_StreamRec stream{}; // the open file FreeType reads the face from
    FT_Face face = nullptr;
    Line_Metrics line;
    int32_t units_per_em = 0;
    // -1 matches no size glyph_bitmap accepts, so the first mask always sets the size.
    int64_t size_26_6 = -1; // the character size set on the face
    std::array<int32_t, 128> ascii_glyphs{};
    std::unordered_map<char32_t, uint32_t> glyphs;
    std::unordered_map<uint32_t, Glyph_Metrics> metrics;

    ~Font() {
        if (face) FT_Done_Face(face); // closes the stream
        else close_font_file(&stream);
    }
};

Font_Store::Font_Store() : library_(std::make_unique<Library>()) {
    if (!library_->ft) dlog().print_tag("vg", 0, "error: FreeType did not initialise; no text can be drawn");
}

Font_Store::~Font_Store() = default;

int32_t Font_Store::add_font(const char* name, const char* path) {
    if (!path || !*path) {
        dlog().print_tag("vg", 0, "error: font '%s': no file name", name ? name : "");
        return -1;
    }
    const std::string key = canonical_path(path);
    // A file already loaded returns its first handle, and the new name is ignored. Fonts are never
    // removed, so an index stays valid as a handle.
    for (size_t i = 0; i < fonts_.size(); ++i)
        if (fonts_[i]->path == key) return static_cast<int32_t>(i);
    if (!library_->ft) {
        dlog().print_tag("vg", 0, "error: font %s: FreeType is not available", path);
        return -1;
    }
    auto font = std::make_unique<Font>();
    font->name = name ? name : "";
    font->path = key;
    size_t size = 0;
    std::FILE* file = open_font_file(key, size);
    if (!file) {
        dlog().print_tag("vg", 0, "error: font %s: file missing, empty, unreadable or larger than 64 MiB", path);
        return -1;
    }
    font->stream.descriptor.pointer = file;
    font->stream.size = static_cast<unsigned long>(size);
    font->stream.read = &read_font_file;
    font->stream.close = &close_font_file;
    FT_Open_Args args{};
    args.flags = FT_OPEN_STREAM;
    args.stream = &font->stream;
    if (FT_Open_Face(library_->ft, &args, 0, &font->face) != 0) {
        font->face = nullptr;
        dlog().print_tag("vg", 0, "error: font %s: not a font file FreeType can read", path);
        return -1;
    }
    FT_Face face = font->face;
    const int32_t asc = face->ascender;
    const int32_t desc = face->descender;
    // Both values are divisors later: asc - desc for the line metrics, and height_units again in
    // glyph_bitmap. Returning here destroys the font, which closes face and file.
    if (!FT_IS_SCALABLE(face) || face->units_per_EM == 0 || asc - desc <= 0) {
        dlog().print_tag("vg", 0, "error: font %s: no scalable outlines or no vertical metrics", path);
        return -1;
    }
    const float h = static_cast<float>(asc - desc);
    font->line.height_units = asc - desc;
    font->line.ascender = static_cast<float>(asc) / h;
    font->line.descender = static_cast<float>(desc) / h;
    // With ascender 800, descender -200 and height 1100 the gap is 100 and line_height 1.1. A
    // height below 1000 counts as no gap, so line_height is never under 1.
    const int32_t gap = std::max<int32_t>(0, face->height - (asc - desc));
    font->line.line_height = (h + static_cast<float>(gap)) / h;
    font->units_per_em = face->units_per_EM;
    // -1 means not looked up yet; 0 can't serve, being the valid answer for a missing glyph.
    font->ascii_glyphs.fill(-1);
    fonts_.push_back(std::move(font));
    return static_cast<int32_t>(fonts_.size() - 1);
}

bool Font_Store::valid(int32_t font) const noexcept { return font >= 0 && font < font_count(); }

const Line_Metrics& Font_Store::line_metrics(int32_t font) const { return fonts_[font]->line; }

uint32_t Font_Store::glyph_index(int32_t font, char32_t code_point) {
    Font& f = *fonts_[font];
    if (code_point < 128) {
        int32_t& g = f.ascii_glyphs[code_point];
        if (g < 0) g = static_cast<int32_t>(FT_Get_Char_Index(f.face, code_point));
        return static_cast<uint32_t>(g);
    }
    auto it = f.glyphs.find(code_point);
    if (it != f.glyphs.end()) return it->second;
    const auto g = static_cast<uint32_t>(FT_Get_Char_Index(f.face, code_point));
    f.glyphs.emplace(code_point, g);
    return g;
}

const Glyph_Metrics& Font_Store::glyph_metrics(int32_t font, uint32_t glyph) {
    Font& f = *fonts_[font];
    auto it = f.metrics.find(glyph);
    if (it != f.metrics.end()) return it->second;
    // If the load fails, the zeros are cached too, so the glyph isn't tried again.
    Glyph_Metrics m;
    if (FT_Load_Glyph(f.face, glyph, FT_LOAD_NO_SCALE | FT_LOAD_NO_BITMAP) == 0) {
        const FT_Glyph_Metrics& gm = f.face->glyph->metrics;
        m.advance = static_cast<int32_t>(gm.horiAdvance);
        // A glyph without an outline, such as a space, keeps its advance and an empty box.
        if (gm.width > 0 && gm.height > 0) {
            m.x_min = static_cast<int32_t>(gm.horiBearingX);
            m.y_max = static_cast<int32_t>(gm.horiBearingY);
            m.x_max = static_cast<int32_t>(gm.horiBearingX + gm.width);
            // The y axis points up: a top bearing of 700 and a height of 710 give y_min -10.
            m.y_min = static_cast<int32_t>(gm.horiBearingY - gm.height);
        }
    }
    return f.metrics.emplace(glyph, m).first->second;
}

// Takes glyph indices from glyph_index, not code points.
int32_t Font_Store::kerning(int32_t font, uint32_t left, uint32_t right) {
    Font& f = *fonts_[font];
    if (!FT_HAS_KERNING(f.face)) return 0;
    FT_Vector v{0, 0};
    if (FT_Get_Kerning(f.face, left, right, FT_KERNING_UNSCALED, &v) != 0) return 0;
    return static_cast<int32_t>(v.x);
}

const Glyph_Bitmap* Font_Store::glyph_bitmap(int32_t font, uint32_t glyph, int32_t isize) {
    // Font in the top 16 bits, size in the next 16, glyph in the low 32.
    const uint64_t key = (uint64_t(uint16_t(font)) << 48) | (uint64_t(uint16_t(isize)) << 32) | glyph;
    auto it = bitmaps_.find(key);
    if (it != bitmaps_.end()) return &it->second;

    Font& f = *fonts_[font];
    // The pixel height (ascender to descender) asked for, as an em size.
    const double em_px = isize / 10.0 * f.units_per_em / f.line.height_units;
    const auto size_26_6 = static_cast<int64_t>(std::lround(em_px * 64.0));
    if (size_26_6 <= 0) return nullptr;
    if (f.size_26_6 != size_26_6) {
        // At 72 dpi a point is a pixel, so the size passes through unchanged. Failures return null
        // without being cached and are tried again on the next call.
        if (FT_Set_Char_Size(f.face, 0, static_cast<FT_F26Dot6>(size_26_6), 72, 72) != 0) return nullptr;
        f.size_26_6 = size_26_6;
    }
    if (FT_Load_Glyph(f.face, glyph, FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP | FT_LOAD_RENDER) != 0) return nullptr;
    const FT_GlyphSlot slot = f.face->glyph;
    const FT_Bitmap& bm = slot->bitmap;
    Glyph_Bitmap out;
    if (bm.pixel_mode == FT_PIXEL_MODE_GRAY && bm.pitch > 0 && bm.width > 0 && bm.rows > 0 &&
        bm.width <= k_max_glyph_pixels && bm.rows <= k_max_glyph_pixels) {
        out.left = slot->bitmap_left;
        out.top = slot->bitmap_top;
        out.width = static_cast<int32_t>(bm.width);
        out.height = static_cast<int32_t>(bm.rows);
        out.pixels.resize(size_t(out.width) * out.height);
        for (int32_t y = 0; y < out.height; ++y) {
            // FreeType's rows may be padded to pitch bytes; the copy is packed to width.
            const uint8_t* src = bm.buffer + static_cast<ptrdiff_t>(y) * bm.pitch;
            std::copy(src, src + out.width, out.pixels.begin() + static_cast<ptrdiff_t>(y) * out.width);
        }
    }
    // The fixed share per entry makes empty masks count towards the budget too.
    bitmap_bytes_ += out.pixels.size() + sizeof(Glyph_Bitmap) + 32;
    return &bitmaps_.emplace(key, std::move(out)).first->second;
}

// Every pointer from glyph_bitmap dangles once this clears, so call it only when none is in use.
void Font_Store::trim_cache() {
    if (bitmap_bytes_ <= k_bitmap_cache_budget) return;
    bitmaps_.clear();
    bitmap_bytes_ = 0;
}

} // namespace vg
