#pragma once
// The shader library: 18 shape programs built from one shared vertex stage
// ("box2d.vert") and one fragment text ("shape.frag") specialised per entry
// by rewriting placeholder #define lines (17 the skin chooses by hint or by
// element and paint-function counts, and a lean "plain" program the box
// render view picks for one plain element); the shader variables a render view
// uploads to them as uniforms; and one draw with the GL state around it
// saved and restored. Everything runs on the UI thread with the window's GL
// context current. [main-thread]
//
// Programs are built when first used (a window shows a few of the 18), one
// at load time to prove the texts. The twelve general entries share one
// program, the widest (4 elements, 4 paint functions): its element and
// function loops run as often as the view's data says, so it draws what
// each narrower one draws, pixel for pixel, while a software rasteriser
// compiles a general program's machine code on its first draw (0.5-1 s
// each on llvmpipe) and keeps megabytes per program. A linked program is kept as the driver's
// binary (GL_ARB_get_program_binary) in the cache folder, named by the entry
// and a hash of the driver's identity and both source texts; the next start
// loads it instead of compiling. A cache file that is missing, short,
// damaged, made by another driver or refused by the driver is ignored (and
// replaced): the program is compiled from its source as without a cache.

#include "foundation/Str.h"
#include "vg/GL_Program_Cache.h"

#include <array>
#include <cstdint>
#include <future>
#include <memory>
#include <span>
#include <string_view>
#include <vector>

namespace QEV::UI {

class SHADER_LIB;

/// One named shader variable: `count` elements of `components` values of a
/// type code (2 int32, 8 float; only these two are uploaded). Uniform
/// locations are kept by the program (`Shader::cached_location`), not by
/// the variable. Every render view keeps its own ~36 variables (a skin has
/// about a thousand views), so a variable is one allocation holding no
/// pointer or string of its own: a 16-byte head, its values right after it,
/// then the bytes of its name (`make`).
struct Shader_Var {
    static constexpr int32_t k_int32 = 2;
    static constexpr int32_t k_float = 8;
    /// Largest element count and name length a variable keeps (`make`
    /// limits larger ones; the shaders' arrays hold at most 64).
    static constexpr int32_t k_max_count = 4096;
    static constexpr int32_t k_max_name = 255;

    /// Frees a variable made by `make`.
    struct Delete {
        void operator()(Shader_Var* v) const noexcept;
    };
    using Ptr = std::unique_ptr<Shader_Var, Delete>;

    /// A variable with its values, all zero, and its name in the same
    /// allocation.
    static Ptr make(std::string_view name, int32_t type, int32_t components, int32_t count);
    Shader_Var(const Shader_Var&) = delete;
    Shader_Var& operator=(const Shader_Var&) = delete;

    /// Copies `n` elements from `values` to elements `first`...; the caller
    /// keeps first + n within the count.
    void set(const void* values, int32_t n, int32_t first) noexcept;
    /// The values: `count` elements of `elem_size` bytes, right after the
    /// object (8-byte aligned).
    unsigned char* values() noexcept { return reinterpret_cast<unsigned char*>(this + 1); }
    const unsigned char* values() const noexcept { return reinterpret_cast<const unsigned char*>(this + 1); }
    int32_t* ints() noexcept { return reinterpret_cast<int32_t*>(values()); }
    float* floats() noexcept { return reinterpret_cast<float*>(values()); }
    /// The name, kept after the values.
    std::string_view name() const noexcept;
    /// The name the program is asked for: the name, with "[0]" for arrays.
    sz::string lookup_name() const;

    int32_t active = 0;  ///< leading elements uploaded
    int16_t count = 0;
    int16_t elem_size = 0;  ///< bytes per element
    int16_t type = 0;
    int16_t components = 0;
    uint8_t name_size = 0;

private:
    Shader_Var(std::string_view name, int32_t type, int32_t components, int32_t count);
    ~Shader_Var() = default;
};

/// A render view's variables in registration order.
class Shader_Var_List {
public:
    /// Adds a variable; a name already present keeps the existing one.
    Shader_Var* add(std::string_view name, int32_t type, int32_t components, int32_t count);
    Shader_Var* find(std::string_view name) noexcept;
    /// Room for `n` variables without growing.
    void reserve(std::size_t n) { vars_.reserve(n); }
    void clear() noexcept { vars_.clear(); }
    auto begin() { return vars_.begin(); }
    auto end() { return vars_.end(); }
    std::size_t size() const noexcept { return vars_.size(); }

private:
    std::vector<Shader_Var::Ptr> vars_;
};

/// One program entry of the library.
struct Shader {
    uint32_t vao = 0;
    uint32_t vbo = 0;
    uint32_t program = 0;
    uint32_t frag = 0;
    sz::string folder;
    sz::string name;
    sz::string frag_file;
    SHADER_LIB* owner = nullptr;
    int32_t max_emb = 1;
    int32_t max_paint_fn = 0;
    int32_t hint = -1;
    /// This program's uniform locations by variable name, each looked up
    /// once (-1: the program lacks it, which is logged then). Every render
    /// view registers the same names in the same order, so a variable's
    /// place in its list is its entry here; other names are appended.
    /// Emptied when the program goes.
    struct Location {
        sz::string name;
        int32_t loc = -1;
    };
    std::vector<Location> locations;

    /// Whether the program is built or failed to build (it is not tried again).
    bool built() const noexcept { return program != 0; }
    bool failed = false;
    /// True when the program came from the cache folder.
    bool from_cache = false;
    /// True when `program` belongs to another entry (the shared general
    /// program): this entry neither builds nor deletes it.
    bool borrowed = false;

    /// Builds the program when it is not yet built (first use), then
    /// glUseProgram with it; true when GL reports no error.
    bool attach();
    /// glUseProgram(0); true when GL reports no error.
    bool detach();
    /// Uploads the active elements of every variable with a non-zero active
    /// count to this program (which must be in use). `owner_name` only
    /// appears in log lines. False at the first GL error.
    bool commit_var_list(Shader_Var_List& list, std::string_view owner_name);
    /// The location of the uniform variable `name` in this program, false
    /// when not looked up yet.
    bool cached_location(std::string_view name, int32_t& loc) const noexcept;
    /// Six vertices as two triangles with alpha blending; the scissor,
    /// stencil, depth and blend enables, the vertex array, the program and
    /// the viewport are restored afterwards (the blend function is not).
    bool render();

    /// A rectangle of window pixels: whole pixels, origin top-left, y down.
    struct Pixel_Box {
        int32_t x = 0, y = 0, w = 0, h = 0;
        bool empty() const noexcept { return w <= 0 || h <= 0; }
    };
    /// What the inner part of a draw's quad holds (see render_inner).
    enum class Inner {
        k_rows,   ///< every row one opaque colour, whatever lay below
        k_empty,  ///< no pixel drawn (the inside of an outline)
    };
    /// The colours a row fill read back from the program last time: the
    /// RGBA bytes its draw left in each row of the inner box, for the inputs
    /// `key`. Owned by the render view that draws.
    struct Row_Fill {
        std::vector<float> key;
        uint32_t program = 0;
        std::vector<std::array<uint8_t, 4>> rows;  ///< top row first
        bool valid = false;
    };
    /// The draw of a quad `quad` whose box `inner` holds what `kind` says
    /// (the caller vouches for that; `key` is every input the rows' colours
    /// depend on). Outside `inner` the program shades as render() does,
    /// through the scissor; inside, rows are cleared to the bytes the
    /// program itself writes (read back from a one-pixel-wide column of the
    /// draw when `key` or the program changed, so the clear leaves the same
    /// bytes as the draw), and an empty inner box is left alone. Needs the
    /// viewport to be the window of `w` x `h` pixels; an inner box of the
    /// whole window also works for a viewport inside it. Anything else, or
    /// an sRGB framebuffer (where a clear stores other bytes), takes
    /// render(). `shaded_px` receives the quad pixels the program shaded.
    bool render_inner(Row_Fill& fill, std::span<const float> key, Inner kind, Pixel_Box inner, Pixel_Box quad,
                      float w, float h, double& shaded_px);

private:
    friend class SHADER_LIB;  // compile_ahead draws a throwaway program
    /// render() through the scissor boxes `boxes` (GL pixels, origin
    /// bottom-left; none: the whole viewport), each limited to the
    /// library's frame clip while that is on.
    bool draw_boxes(std::span<const Pixel_Box> boxes);
    /// `draw_boxes` without the frame clip.
    bool draw_unclipped(std::span<const Pixel_Box> boxes);
    /// Reads `box` (GL pixels) of the draw framebuffer as RGBA bytes, the
    /// caller's read and pack state kept; false on a GL error.
    static bool read_back(const Pixel_Box& box, std::vector<std::array<uint8_t, 4>>& out);
};

class SHADER_LIB {
public:
    static constexpr int32_t k_entries = 18;
    /// The entry and hint number of the plain program: one element, a
    /// rectangle or disc with a plain-number argument, one colour or a
    /// two-colour gradient, normal or added blending (see shape.frag).
    static constexpr int32_t k_plain_entry = 17;
    static constexpr int32_t k_plain_hint = 5;
    /// The entry whose program every general entry draws with: 4 elements,
    /// 4 paint functions.
    static constexpr int32_t k_general_entry = 16;
    static constexpr const char* k_vert_file = "box2d.vert";
    static constexpr const char* k_frag_file = "shape.frag";

    SHADER_LIB();
    ~SHADER_LIB() = default;
    SHADER_LIB(const SHADER_LIB&) = delete;
    SHADER_LIB& operator=(const SHADER_LIB&) = delete;

    /// Names and sizes of the entries, each with the shader folder.
    bool init_table();
    /// The plug-ins' table set-up: `init_table`, then, once per process and
    /// with a GL context current, the OpenGL entry points the library and
    /// the compositor call are looked up by name through the lookup the
    /// editor installed (`set_gl_proc_lookup`). Every later editor of any
    /// instance reuses them.
    bool init_table_plg();
    using GL_Proc_Lookup = void* (*)(const char* name);
    static void set_gl_proc_lookup(GL_Proc_Lookup lookup) noexcept;
    /// How often the process looked the entry points up (0 or 1).
    static int32_t gl_entry_point_resolutions() noexcept;
    /// Names the lookup could not find at that time (logged once).
    static int32_t gl_entry_points_missing() noexcept;
    void set_enabled(int32_t index, bool on) noexcept { enabled[static_cast<std::size_t>(index)] = on ? 1 : 0; }
    /// Reads both shader texts and builds one enabled program (the plain
    /// one when enabled) to prove them; the others are built when first
    /// attached. False when a text cannot be read or that program fails.
    bool load();
    /// Builds every enabled program not built yet (tests, benchmarks, a
    /// warm-up); false at the first failure.
    bool build_all();
    /// Builds the entry's program when it is enabled and not built or
    /// failed yet; true when it is built.
    bool ensure_program(Shader& s);
    /// A vertex array and buffer for every enabled entry.
    bool setup_buffers();
    /// Deletes the programs, the vertex arrays and buffers and the shared
    /// vertex shader. Needs the context that built them.
    void release();
    /// The texts of the programs worth compiling ahead of their first draw,
    /// on another thread (see `compile_ahead`): the shared general program,
    /// the costliest to compile by far, with its program cache file (loaded
    /// instead of compiled when it is there). Empty before `load`.
    struct Ahead_Texts {
        sz::string vertex;
        std::vector<sz::string> fragments;
        std::vector<std::string> cache_files;  ///< one per fragment; empty: none
        vg::GL_Program_Cache cache;            ///< a copy of the library's
    };
    Ahead_Texts ahead_texts() const;
    /// `ahead_texts` of a library on `shader_folder` and `cache_folder` not
    /// loaded yet: reads the texts, keys the cache by the driver of the GL
    /// context current on the calling thread. Empty when the texts do not
    /// read. [any-thread]
    static Ahead_Texts read_ahead_texts(const sz::string& shader_folder, const sz::string& cache_folder);
    /// Builds a throwaway program of `texts` (fragment `index`) in the GL
    /// context current on the calling thread, from its cache file when that
    /// loads, else from the texts; draws once with it in the state
    /// `Shader::render` draws in and deletes it again. A driver that keeps
    /// what it compiled in its shader cache (Mesa does, by default) then
    /// finds it there when this library builds and first draws the same
    /// program. The calling thread's GL state is left as it was. False when
    /// the program does not build. [any-thread]
    static bool compile_ahead(const Ahead_Texts& texts, std::size_t index);
    /// Set while the programs of `ahead_texts` are compiled ahead: building
    /// one of them waits for it first (so that it finds them in the
    /// driver's cache instead of compiling them a second time).
    std::shared_future<void> ahead;

    /// The entry a box render view draws with: the hint when it is 0..4,
    /// else by element count and paint function count.
    static int32_t choose_entry(int32_t hint, int32_t elems, int32_t paint_fns) noexcept;
    /// The placeholder lines of `fragment` rewritten for an entry (first
    /// occurrence of each; a missing one is left alone), and the shape codes
    /// (`shape_code_defines`) added after its "#version" line.
    static sz::string specialise(std::string_view fragment, int32_t hint, int32_t max_emb, int32_t max_paint_fn);
    /// "GL_INVALID_ENUM" ... or "Unknown OpenGL error".
    static const char* gl_error_name(uint32_t code) noexcept;

    /// Program draws and the window pixels their quads covered, summed
    /// since the owner last cleared them (benchmarks and tests read them).
    struct Draw_Stats {
        int64_t draws = 0;
        double pixels = 0.0;
    };

    /// What building programs cost since load (benchmarks, tests, the log).
    struct Build_Stats {
        int32_t compiled = 0;       ///< programs compiled and linked from source
        int32_t from_cache = 0;     ///< programs loaded from the cache folder
        int32_t cache_refused = 0;  ///< cache files present but not usable
        int32_t cache_written = 0;  ///< cache files written
        double ms = 0.0;            ///< time spent building
    };

    /// While `frame_clip_on`, every draw of the library's programs is
    /// limited to `frame_clip` (GL pixels, origin bottom-left) on top of
    /// the boxes a draw uses itself: a frame that redraws part of a kept
    /// picture leaves the rest of it as it was. Off: draws reach the whole
    /// viewport, whatever scissor the caller set.
    Shader::Pixel_Box frame_clip;
    bool frame_clip_on = false;

    std::array<Shader, k_entries> table;
    std::array<uint8_t, k_entries> enabled{};
    Draw_Stats stats;
    Build_Stats build_stats;
    sz::string shader_folder;
    /// Where linked program binaries are kept; empty: no cache.
    sz::string cache_folder;
    uint32_t vertex_shader = 0;

    /// Program binary formats the driver offers (0: nothing is cached).
    int32_t binary_formats() const noexcept { return program_cache_.binary_formats(); }
    /// The cache file of an entry for the current context and texts (empty
    /// without a cache folder or before `load`).
    sz::string cache_file(const Shader& s) const;

private:
    /// Builds the entry's own program, timed; marks it failed when it fails.
    bool build_entry(Shader& s);
    bool build_program(Shader& s);
    /// Keys the program cache by the current context's driver and reads
    /// both shader texts; no program is built.
    bool load_texts();
    bool compile_vertex_shader();
    uint64_t entry_key(const Shader& s) const;
    bool folder_usable() const;

    sz::string vertex_text_;
    sz::string fragment_text_;
    vg::GL_Program_Cache program_cache_;
    bool texts_loaded_ = false;
    bool vertex_failed_ = false;
};

} // namespace QEV::UI
