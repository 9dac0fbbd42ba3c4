/*
 * Blends a drawing image over the bound framebuffer, one flush at a time. `composite` drives the
 * rest: it gets the program on first use, saves the GL state, has `upload_changes` bring the
 * layer's texture up to date, has `find_drawn_runs` fill `runs_`, and draws those rectangles in
 * batches without a vertex buffer. A layer pairs its texture with a copy in memory, so changes are
 * found without reading anything back from the GPU. `frame_size` has to run earlier in the frame,
 * since `composite` draws into the viewport recorded there.
 */
#include "vg/GL_Target.h"

#include "vg/GL_Program_Cache.h"

#include "foundation/Debug_Log.h"

#include <algorithm>
#include <cstring>

namespace vg {

namespace {

// Quads over rectangles (x0, y0, x1, y1) of an image `size` pixels large, top
// row first, up to `k_batch` per draw; the image fills the viewport.
constexpr const char* k_vertex_source = R"(
uniform vec4 rects[32];
uniform vec2 size;
out vec2 uv;
void main() {
    // Two triangles per rectangle: corners 0 1 2 and 1 2 3.
    int v = gl_VertexID - 6 * (gl_VertexID / 6);
    int c = v < 3 ? v : v - 2;
    vec4 rect = rects[gl_VertexID / 6];
    vec2 corner = vec2(float(c & 1), float(c >> 1));
    vec2 p = mix(rect.xy, rect.zw, corner);
    uv = p / size;
    gl_Position = vec4(p.x / size.x * 2.0 - 1.0, 1.0 - p.y / size.y * 2.0, 0.0, 1.0);
}
)";

/// The cache file's name of the compositing program.
constexpr const char* k_program_name = "vg_composite";

// The sample goes out unweighted: its colour is premultiplied already and the blend set in
// `composite` does the rest. The text has no #version line because `ensure_program` tries it under
// two versions.
constexpr const char* k_fragment_source = R"(
uniform sampler2D image;
in vec2 uv;
out vec4 color;
void main() {
    color = texture(image, uv);
}
)";

// Returns a shader the caller must delete, or 0 with the driver's message in `log`, which is left
// alone on success. The version line is passed as a string of its own in front: GL joins the
// strings in order, and #version has to precede the other code.
GLuint compile(GLenum kind, const char* version, const char* source, std::string& log) {
    const GLuint shader = glCreateShader(kind);
    const char* parts[2] = {version, source};
    glShaderSource(shader, 2, parts, nullptr);
    glCompileShader(shader);
    GLint ok = GL_FALSE;
    glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
    if (ok == GL_TRUE) return shader;
    char text[512] = {0};
    glGetShaderInfoLog(shader, sizeof(text) - 1, nullptr, text);
    log = text;
    glDeleteShader(shader);
    return 0;
}

// Everything the composite changes, read before and written back after.
struct Saved_GL_State {
    // `composite` walks this same list to turn the switches off, so an entry added here is saved,
    // disabled and restored together. GL_BLEND is in it too and has to be enabled again after that
    // walk.
    static constexpr GLenum k_switches[] = {GL_BLEND,        GL_SCISSOR_TEST,       GL_DEPTH_TEST,
                                            GL_STENCIL_TEST, GL_CULL_FACE,          GL_FRAMEBUFFER_SRGB,
                                            GL_RASTERIZER_DISCARD, GL_SAMPLE_ALPHA_TO_COVERAGE};
    static constexpr GLenum k_unpack[] = {GL_UNPACK_ALIGNMENT, GL_UNPACK_ROW_LENGTH, GL_UNPACK_SKIP_PIXELS,
                                          GL_UNPACK_SKIP_ROWS,  GL_UNPACK_SWAP_BYTES, GL_UNPACK_LSB_FIRST};
    // The order counts: the destructor hands entries 0 to 3 to glBlendFuncSeparate and 4 and 5 to
    // glBlendEquationSeparate by position.
    static constexpr GLenum k_blend[] = {GL_BLEND_SRC_RGB,      GL_BLEND_DST_RGB,      GL_BLEND_SRC_ALPHA,
                                         GL_BLEND_DST_ALPHA,    GL_BLEND_EQUATION_RGB, GL_BLEND_EQUATION_ALPHA};

    GLboolean switches[std::size(k_switches)];
    GLint unpack[std::size(k_unpack)];
    GLint blend[std::size(k_blend)];
    GLint program = 0, vao = 0, active_texture = 0, texture = 0, sampler = 0, unpack_buffer = 0;
    GLint viewport[4];
    GLboolean color_mask[4];
    bool samplers = false;

    explicit Saved_GL_State(bool has_samplers) : samplers(has_samplers) {
        for (size_t i = 0; i < std::size(k_switches); ++i) switches[i] = glIsEnabled(k_switches[i]);
        for (size_t i = 0; i < std::size(k_unpack); ++i) glGetIntegerv(k_unpack[i], &unpack[i]);
        for (size_t i = 0; i < std::size(k_blend); ++i) glGetIntegerv(k_blend[i], &blend[i]);
        glGetIntegerv(GL_CURRENT_PROGRAM, &program);
        glGetIntegerv(GL_VERTEX_ARRAY_BINDING, &vao);
        // Read before unit 0 is selected, or the caller's unit would be lost. The texture and
        // sampler queries below answer for the active unit, so they have to follow the switch.
        glGetIntegerv(GL_ACTIVE_TEXTURE, &active_texture);
        glActiveTexture(GL_TEXTURE0);
        glGetIntegerv(GL_TEXTURE_BINDING_2D, &texture);
        if (samplers) glGetIntegerv(GL_SAMPLER_BINDING, &sampler);
        glGetIntegerv(GL_PIXEL_UNPACK_BUFFER_BINDING, &unpack_buffer);
        glGetIntegerv(GL_VIEWPORT, viewport);
        glGetBooleanv(GL_COLOR_WRITEMASK, color_mask);
    }

    ~Saved_GL_State() {
        for (size_t i = 0; i < std::size(k_switches); ++i) {
            if (switches[i])
                glEnable(k_switches[i]);
            else
                glDisable(k_switches[i]);
        }
        for (size_t i = 0; i < std::size(k_unpack); ++i) glPixelStorei(k_unpack[i], unpack[i]);
        glBlendFuncSeparate(blend[0], blend[1], blend[2], blend[3]);
        glBlendEquationSeparate(blend[4], blend[5]);
        glUseProgram(program);
        glBindVertexArray(vao);
        // Relies on unit 0 still being active, as `composite` leaves it. The caller's unit comes
        // back only after the texture binding, otherwise the texture would land on the wrong unit.
        glBindTexture(GL_TEXTURE_2D, texture);
        if (samplers) glBindSampler(0, sampler);
        glActiveTexture(active_texture);
        glBindBuffer(GL_PIXEL_UNPACK_BUFFER, unpack_buffer);
        glViewport(viewport[0], viewport[1], viewport[2], viewport[3]);
        glColorMask(color_mask[0], color_mask[1], color_mask[2], color_mask[3]);
    }
};

} // namespace

std::unique_ptr<GL_Target> GL_Target::create(bool check_errors) {
    const int32_t version = gl_version();
    if (version < 30000) {
        dlog().print_tag("vg", 0, "error: vector graphics need a current OpenGL 3.0 context (found version code %d)",
                         version);
        return nullptr;
    }
    std::unique_ptr<GL_Target> t(new GL_Target());
    t->check_errors_ = check_errors;
    // The code is major * 10000 + minor: 3.3, where sampler objects became core, is 30003. Below
    // that the sampler calls are skipped.
    t->has_samplers_ = version >= 30003;
    // Holds no attributes, as the vertex shader works from gl_VertexID alone, but a core context
    // refuses to draw without a bound vertex array.
    glGenVertexArrays(1, &t->vao_);
    return t;
}

// A failed build also closes the door: the folder is read only while `ensure_program` builds, and
// that is not tried again.
void GL_Target::set_program_cache(std::string_view folder) {
    if (program_ == 0 && !program_failed_) cache_folder_ = folder;
}

// Tries each GLSL version in turn, first from its cache file and then from source. The version
// line is part of the key, so the two variants never share a file. A context that rejects 1.50 can
// thus still load its 1.30 program.
bool GL_Target::ensure_program() {
    if (program_ != 0) return true;
    if (program_failed_) return false;
    GL_Program_Cache cache;
    if (!cache_folder_.empty()) cache.setup(cache_folder_, "vg");
    // 1.50 serves core and compatibility contexts from 3.2 on; 1.30 the rest.
    std::string log;
    for (const char* version : {"#version 150\n", "#version 130\n"}) {
        const uint64_t key = cache.key({version, k_vertex_source, k_fragment_source});
        const std::string file = cache.file(k_program_name, key);
        GLuint prog = glCreateProgram();
        // `load` may replace a refused program by a new object through the reference, so the code
        // below has to use `prog` as it stands after this call.
        if (cache.load(prog, file, k_program_name) == GL_Program_Cache::Load::k_loaded) {
            program_ = prog;
            origin_ = Program_Origin::k_from_cache;
            break;
        }
        const GLuint vs = compile(GL_VERTEX_SHADER, version, k_vertex_source, log);
        const GLuint fs = vs ? compile(GL_FRAGMENT_SHADER, version, k_fragment_source, log) : 0;
        // Nothing of this attempt may outlive it: `continue` goes on to the next version with a
        // new program object. `log` ends up with the text of the latest failure.
        if (!vs || !fs) {
            if (vs) glDeleteShader(vs);
            glDeleteProgram(prog);
            continue;
        }
        glAttachShader(prog, vs);
        glAttachShader(prog, fs);
        cache.prepare_link(prog);
        glLinkProgram(prog);
        // The shaders go now rather than with the program.
        glDetachShader(prog, vs);
        glDetachShader(prog, fs);
        glDeleteShader(vs);
        glDeleteShader(fs);
        GLint ok = GL_FALSE;
        glGetProgramiv(prog, GL_LINK_STATUS, &ok);
        if (ok != GL_TRUE) {
            char text[512] = {0};
            glGetProgramInfoLog(prog, sizeof(text) - 1, nullptr, text);
            log = text;
            glDeleteProgram(prog);
            continue;
        }
        (void)cache.store(prog, file, key);
        // Taken only after `store`, which may have put another program object into `prog`. A store
        // that fails is no obstacle: the linked program is used anyway.
        program_ = prog;
        origin_ = Program_Origin::k_compiled;
        break;
    }
    // Remembered for the life of the target, so later frames neither compile again nor repeat the
    // log line.
    if (!program_) {
        program_failed_ = true;
        dlog().print_tag("vg", 0, "error: the compositing program did not build: %s", log.c_str());
        return false;
    }
    // Locations belong to one program object, so they are asked for once `program_` is final,
    // whether it was loaded, compiled or swapped by `store`.
    loc_rect_ = glGetUniformLocation(program_, "rects");
    loc_size_ = glGetUniformLocation(program_, "size");
    loc_texture_ = glGetUniformLocation(program_, "image");
    return true;
}

// Needs the GL context current, as the names deleted here mean nothing without it.
GL_Target::~GL_Target() {
    for (Layer& l : layers_)
        if (l.texture) glDeleteTextures(1, &l.texture);
    if (vao_) glDeleteVertexArrays(1, &vao_);
    if (program_) glDeleteProgram(program_);
}

// The requested sizes are ignored. The whole viewport, offset included, is kept so that
// `composite` can set it again even if it was changed in between.
void GL_Target::frame_size(float, float, float, int32_t& out_w, int32_t& out_h) {
    glGetIntegerv(GL_VIEWPORT, viewport_);
    out_w = std::max(0, viewport_[2]);
    out_h = std::max(0, viewport_[3]);
}

// Compares `dirty` with the shadow and uploads one box around all differences, returning its area.
// If row 3 differs at x 5 to 6 and row 9 at x 40, the box is x 5 to 40, y 3 to 9: 36 * 7 = 252
// pixels. Needs `dirty` inside the image, the layer at the image's size and its texture bound.
int64_t GL_Target::upload_changes(Layer& layer, const Surface_View& image, const Rect_I& dirty) {
    Rect_I changed;
    const size_t row_bytes = size_t(dirty.x1 - dirty.x0) * 4;
    for (int32_t y = dirty.y0; y < dirty.y1; ++y) {
        const uint32_t* src = image.row(y);
        const uint32_t* old = layer.shadow.data() + size_t(y) * layer.width;
        if (std::memcmp(src + dirty.x0, old + dirty.x0, row_bytes) == 0) continue;
        // The memcmp above found a difference in this span, so both scans are sure to stop inside
        // it.
        int32_t first = dirty.x0, last = dirty.x1 - 1;
        while (src[first] == old[first]) ++first;
        while (src[last] == old[last]) --last;
        changed = changed.united({first, y, last + 1, y + 1});
    }
    if (changed.empty()) return 0;
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    // GL counts the row length in pixels while the stride is in bytes: 4096 bytes are 1024 pixels.
    // With the two skips GL finds the box itself, so `image.data` is passed unshifted.
    glPixelStorei(GL_UNPACK_ROW_LENGTH, image.stride / 4);
    glPixelStorei(GL_UNPACK_SKIP_PIXELS, changed.x0);
    glPixelStorei(GL_UNPACK_SKIP_ROWS, changed.y0);
    glTexSubImage2D(GL_TEXTURE_2D, 0, changed.x0, changed.y0, changed.x1 - changed.x0, changed.y1 - changed.y0,
                    GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV, image.data);
    // Copying the whole box keeps the shadow equal to the texture, on which the next comparison
    // depends.
    for (int32_t y = changed.y0; y < changed.y1; ++y)
        std::memcpy(layer.shadow.data() + size_t(y) * layer.width + changed.x0, image.row(y) + changed.x0,
                    size_t(changed.x1 - changed.x0) * 4);
    return changed.area();
}

void GL_Target::find_drawn_runs(const Surface_View& image, const Rect_I& dirty) {
    runs_.clear();
    // Rounded up, so a rest gets a tile of its own: a width of 70 gives (70 + 31) / 32 = 3 tiles,
    // the last 6 pixels wide. Tiles count from the corner of `dirty`, not of the image.
    const int32_t tiles = (dirty.x1 - dirty.x0 + k_tile_w - 1) / k_tile_w;
    // Runs of drawn tiles closer than this many clear tiles are joined (a
    // draw costs more than blending a few clear tiles).
    constexpr int32_t k_join_gap = 2;
    std::vector<uint8_t> drawn(static_cast<size_t>(tiles));
    for (int32_t y0 = dirty.y0; y0 < dirty.y1; y0 += k_tile_h) {
        const int32_t y1 = std::min(y0 + k_tile_h, dirty.y1);
        std::fill(drawn.begin(), drawn.end(), uint8_t{0});
        for (int32_t t = 0; t < tiles; ++t) {
            const int32_t x0 = dirty.x0 + t * k_tile_w, x1 = std::min(x0 + k_tile_w, dirty.x1);
            // All four channels are tested, not just alpha: under this blend a pixel with colour
            // but zero alpha still adds light.
            uint32_t any = 0;
            for (int32_t y = y0; y < y1 && any == 0; ++y) {
                const uint32_t* row = image.row(y);
                for (int32_t x = x0; x < x1; ++x) any |= row[x];
            }
            drawn[static_cast<size_t>(t)] = any != 0 ? 1 : 0;
        }
        int32_t t = 0;
        while (t < tiles) {
            while (t < tiles && !drawn[static_cast<size_t>(t)]) ++t;
            if (t == tiles) break;
            const int32_t first = t;
            int32_t last = t;
            // Up to two clear tiles are bridged. With tiles 1 0 0 1 the gap reaches 2, the last
            // tile resets it and one run covers all four. With 1 0 0 0 1 the gap reaches 3, the
            // loop ends and `last` is still 0, giving two runs.
            for (int32_t gap = 0; t < tiles && gap <= k_join_gap; ++t) {
                if (drawn[static_cast<size_t>(t)]) {
                    last = t;
                    gap = 0;
                } else {
                    ++gap;
                }
            }
            // Goes back to just after the last drawn tile, so trailing clear tiles stay out of the
            // run.
            t = last + 1;
            runs_.push_back({dirty.x0 + first * k_tile_w, y0, std::min(dirty.x0 + (last + 1) * k_tile_w, dirty.x1), y1});
        }
    }
}

void GL_Target::composite(const Surface_View& image, const Rect_I& dirty, int32_t layer_index, Frame_Stats& stats) {
    if (dirty.empty() || image.width <= 0 || image.height <= 0 || !ensure_program()) return;
    if (static_cast<int32_t>(layers_.size()) <= layer_index && layer_index < k_max_layers)
        layers_.resize(static_cast<size_t>(layer_index) + 1);
    // Taken after the resize, which may move the layers and would leave an earlier reference
    // dangling.
    Layer& layer = layers_[std::min<size_t>(static_cast<size_t>(layer_index), layers_.size() - 1)];

    // Has to precede the first state change below; its destructor puts the state back when the
    // function ends.
    Saved_GL_State saved(has_samplers_);
    for (GLenum s : Saved_GL_State::k_switches) glDisable(s);
    glEnable(GL_BLEND);
    glBlendEquationSeparate(GL_FUNC_ADD, GL_FUNC_ADD);
    // Premultiplied "over": result = source + destination * (1 - source alpha), for colour and
    // alpha alike.
    glBlendFuncSeparate(GL_ONE, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glViewport(viewport_[0], viewport_[1], viewport_[2], viewport_[3]);
    // With a buffer bound here, GL would take the pixel pointers of the uploads below as offsets
    // into that buffer.
    glBindBuffer(GL_PIXEL_UNPACK_BUFFER, 0);
    glPixelStorei(GL_UNPACK_SWAP_BYTES, GL_FALSE);
    glPixelStorei(GL_UNPACK_LSB_FIRST, GL_FALSE);
    glActiveTexture(GL_TEXTURE0);
    if (has_samplers_) glBindSampler(0, 0);

    // A new or resized layer starts with texture and shadow both zero, so they agree and
    // `upload_changes` then sends only what is not clear.
    if (!layer.texture || layer.width != image.width || layer.height != image.height) {
        if (!layer.texture) glGenTextures(1, &layer.texture);
        glBindTexture(GL_TEXTURE_2D, layer.texture);
        // The default minifying filter expects mipmaps; with the single level made here the
        // texture would be incomplete.
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        layer.width = image.width;
        layer.height = image.height;
        layer.shadow.assign(size_t(image.width) * image.height, 0);
        // The caller's unpack settings are still in force here and could make GL read outside the
        // shadow, which is tightly packed.
        glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
        glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
        glPixelStorei(GL_UNPACK_SKIP_PIXELS, 0);
        glPixelStorei(GL_UNPACK_SKIP_ROWS, 0);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, image.width, image.height, 0, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV,
                     layer.shadow.data());
    } else {
        glBindTexture(GL_TEXTURE_2D, layer.texture);
    }
    stats.uploaded_pixels += upload_changes(layer, image, dirty);

    glUseProgram(program_);
    glBindVertexArray(vao_);
    glUniform1i(loc_texture_, 0);
    glUniform2f(loc_size_, float(image.width), float(image.height));
    // A pixel the drawing left clear (all zero, premultiplied) leaves the
    // framebuffer as it was under this blend: only the tiles that hold drawn
    // pixels are blended, which changes no byte and spares a software
    // rasteriser most of a frame of text and lines.
    find_drawn_runs(image, dirty);
    // 70 runs take three draws of 32, 32 and 6 rectangles, at six vertices each. Runs do not
    // overlap, so no pixel is blended twice.
    for (size_t first = 0; first < runs_.size(); first += k_batch) {
        const size_t n = std::min(runs_.size() - first, k_batch);
        float rects[4 * k_batch];
        for (size_t i = 0; i < n; ++i) {
            const Rect_I& r = runs_[first + i];
            rects[4 * i] = float(r.x0);
            rects[4 * i + 1] = float(r.y0);
            rects[4 * i + 2] = float(r.x1);
            rects[4 * i + 3] = float(r.y1);
            stats.composited_pixels += r.area();
        }
        glUniform4fv(loc_rect_, GLsizei(n), rects);
        glDrawArrays(GL_TRIANGLES, 0, GLsizei(6 * n));
    }

    // GL may hold several errors, so they are read until none is left. Errors raised before this
    // call and not yet fetched show up here as well.
    if (check_errors_) {
        for (GLenum e = glGetError(); e != GL_NO_ERROR; e = glGetError())
            dlog().print_tag("vg", 0, "error: GL error 0x%04x while compositing", static_cast<unsigned>(e));
    }
}

} // namespace vg
