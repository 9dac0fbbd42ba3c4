// The shader library: program building, uniform upload and drawing.

#include "render/Shader_Lib.h"
#include "render/Shape_Codes.h"

#include "vg/GL_Api.h"

#include "foundation/Debug_Log.h"
#include "foundation/Files.h"
#include "foundation/Format.h"
#include "foundation/Timer.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cstring>
#include <new>
#include <iterator>
#include <mutex>
#include <tuple>

namespace QEV::UI {

namespace {

constexpr std::string_view k_tag = "shader";
// Exclusive limit: folder_usable() turns down a shader folder whose name has this many characters
// or more.
constexpr std::size_t k_max_path = 4096;
// Bytes per component, indexed by the low byte of a variable's type. element_size() gives 0 for
// codes past the end of the table.
constexpr int32_t k_type_sizes[10] = {1, 2, 4, 8, 1, 2, 4, 8, 4, 8};

// Indexed by hint + 1, so that hint -1 lands on the first name. The order has to follow the hint
// numbers that init_table() gives the entries.
constexpr const char* k_hint_names[7] = {"kShaderHint_None",         "kShaderHint_Panel",     "kShaderHint_KnobRing",
                                         "kShaderHint_KnobDualRing", "kShaderHint_RoundRect", "kShaderHint_RoundDualRect",
                                         "kShaderHint_Plain"};

Debug_Log& log() { return dlog(); }

// Takes one pending error flag from GL into `err` and clears it. GL keeps a flag until it is read,
// so an error left by an earlier unchecked call shows up here as well and is blamed on the step
// just done.
bool gl_failed(GLenum& err) {
    err = glGetError();
    return err != GL_NO_ERROR;
}

// Prints what the driver says about a failed compile or link. The buffer starts zeroed, so a
// handle without a log gives an empty line, and a longer log is cut at 511 characters.
void log_info(const char* what, const char* name, GLuint handle, bool program) {
    char buf[512] = {};
    if (program) glGetProgramInfoLog(handle, sizeof buf, nullptr, buf);
    else glGetShaderInfoLog(handle, sizeof buf, nullptr, buf);
    buf[sizeof buf - 1] = '\0';
    if (program) log().print_tag(k_tag, 0, "[%s] program[%i] linking error:", name, static_cast<int>(handle));
    else log().print_tag(k_tag, 0, "[%s] shader[%X] compilation error:", name, handle);
    (void)what;
    log().print_tag(k_tag, 0, "%s", buf);
}

} // namespace

// ---- variables ---------------------------------------------------------------

namespace {

// Bytes of one array element. Only the low byte of `type` selects the size: code 9 with 2
// components gives 2 * 8 = 16, while code 10 gives 0, and such a variable then has no value
// storage.
int32_t element_size(int32_t type, int32_t components) noexcept {
    const int32_t code = type & 0xff;
    return components * (code >= 0 && code < 10 ? k_type_sizes[code] : 0);
}

} // namespace

// Expects the limited arguments that make() passes and a block with room behind the object for the
// values and the name. The sizes are narrowed to 16 bits and the name length to 8, so the limits
// in make() must stay within those. `active` starts at the full count.
Shader_Var::Shader_Var(std::string_view n, int32_t t, int32_t comps, int32_t cnt)
    : active(cnt), count(static_cast<int16_t>(cnt)), elem_size(static_cast<int16_t>(element_size(t, comps))),
      type(static_cast<int16_t>(t)), components(static_cast<int16_t>(comps)), name_size(static_cast<uint8_t>(n.size())) {
    // The name sits directly behind the last value, without a terminator. With 4 elements of 12
    // bytes it starts 48 bytes after values().
    std::memcpy(values() + static_cast<std::size_t>(count) * static_cast<std::size_t>(elem_size), n.data(), n.size());
}

// Puts object, values and name into one allocation. Count, components and name length are limited
// before the size is computed, because the constructor and name() derive their offsets from the
// same numbers. The values are zeroed, so a variable that was never set uploads zeros.
Shader_Var::Ptr Shader_Var::make(std::string_view name, int32_t type, int32_t components, int32_t count) {
    static_assert(sizeof(Shader_Var) % alignof(double) == 0, "the values after the object stay aligned");
    count = std::clamp(count, 0, k_max_count);
    components = std::clamp(components, 0, 4);
    name = name.substr(0, static_cast<std::size_t>(k_max_name));
    const std::size_t bytes = static_cast<std::size_t>(count) * static_cast<std::size_t>(element_size(type, components));
    void* block = ::operator new(sizeof(Shader_Var) + bytes + name.size());
    std::memset(static_cast<unsigned char*>(block) + sizeof(Shader_Var), 0, bytes);
    // Ownership passes to the pointer here. Its deleter has to be Shader_Var::Delete, since the
    // memory came from a plain `operator new` that was larger than the object.
    return Ptr(new (block) Shader_Var(name, type, components, count));
}

// Undoes make() in two steps: destroy the object, then free the raw block. An ordinary `delete`
// would not match how the block was allocated.
void Shader_Var::Delete::operator()(Shader_Var* v) const noexcept {
    v->~Shader_Var();
    ::operator delete(static_cast<void*>(v));
}

// Copies `n` elements from `in`, starting at element `first`. The range is not checked: the caller
// keeps `first` at 0 or more and `first + n` within `count`, because the name lies right behind
// the values. `active` is left as it is.
void Shader_Var::set(const void* in, int32_t n, int32_t first) noexcept {
    if (n <= 0) return;
    std::memcpy(values() + static_cast<std::size_t>(first) * static_cast<std::size_t>(elem_size), in,
                static_cast<std::size_t>(n) * static_cast<std::size_t>(elem_size));
}

// The view points into the variable's own block, so it lives only as long as the variable, and it
// is not null-terminated. Pass it on together with its length.
std::string_view Shader_Var::name() const noexcept {
    return {reinterpret_cast<const char*>(values()) + static_cast<std::size_t>(count) * static_cast<std::size_t>(elem_size),
            name_size};
}

// The name to ask GL for. An array is looked up by its first element, so a variable `v` with count
// 4 gives "v[0]", while count 1 gives plain "v".
sz::string Shader_Var::lookup_name() const {
    sz::string out(name());
    if (count >= 2) out += "[0]";
    return out;
}

// A name that is already listed returns the existing variable with its old type, size and values,
// and the other arguments are ignored. The pointer stays good while the list grows, because each
// variable has its own heap block and the list only holds the owners.
Shader_Var* Shader_Var_List::add(std::string_view name, int32_t type, int32_t components, int32_t count) {
    if (Shader_Var* v = find(name)) return v;
    vars_.push_back(Shader_Var::make(name, type, components, count));
    return vars_.back().get();
}

// Linear search, returning null when the name is not listed. The pointer still belongs to the
// list.
Shader_Var* Shader_Var_List::find(std::string_view name) noexcept {
    for (auto& v : vars_)
        if (v->name() == name) return v.get();
    return nullptr;
}

// ---- one program entry ---------------------------------------------------------

bool Shader::attach() {
    // A program is built on first use: program 0 sends the entry to its library, and an entry
    // without an owner or with a failed build cannot be attached.
    if (program == 0 && !(owner && owner->ensure_program(*this))) return false;
    glUseProgram(program);
    return glGetError() == GL_NO_ERROR;
}

// Leaves no program current; the one in use before attach() is not brought back.
bool Shader::detach() {
    glUseProgram(0);
    return glGetError() == GL_NO_ERROR;
}

namespace {

/// The entry of `name` in `locations`: at `hint` when it is there, else
/// wherever it is; null when there is none.
const Shader::Location* find_location(const std::vector<Shader::Location>& locations, std::size_t hint,
                                      std::string_view name) noexcept {
    // Lists are usually committed in the same order each time, so a variable's list position finds
    // its slot without a search. The name is still compared, since another list may have a
    // different variable at that position.
    if (hint < locations.size() && ::as_view(locations[hint].name) == name) return &locations[hint];
    for (const Shader::Location& l : locations)
        if (::as_view(l.name) == name) return &l;
    return nullptr;
}

} // namespace

// Looks only at locations that commit_var_list() has stored and never asks GL. A true result can
// come with `loc` -1, meaning the program was asked and has no such uniform; on false `loc` is not
// touched.
bool Shader::cached_location(std::string_view var_name, int32_t& loc) const noexcept {
    // Passing the size as the hint puts it out of range, so the lookup goes straight to the search
    // by name.
    const Location* l = find_location(locations, locations.size(), var_name);
    if (l) loc = l->loc;
    return l != nullptr;
}

// Uploads the active variables of `list` to the program. glUniform* writes to the current program,
// so attach() has to come first. Locations are looked up once per name and kept until
// build_program() or release() clears them. Returns false at the first GL error, with the earlier
// variables already uploaded.
bool Shader::commit_var_list(Shader_Var_List& list, std::string_view owner_name) {
    std::size_t index = 0;
    for (auto& vp : list) {
        Shader_Var& v = *vp;
        // Counted before the skip below, so inactive variables keep their place and the positions
        // still match the slots in `locations`.
        const std::size_t at = index++;
        if (v.active == 0) continue;
        const std::string_view var_name = v.name();
        int32_t loc = -1;
        if (const Location* l = find_location(locations, at, var_name)) {
            loc = l->loc;
        } else {
            // Slots that resize() adds in between stay unnamed until their own variable arrives.
            // If the first variable looked up is at position 2, slots 0 and 1 are empty and slot 2
            // is filled. A place already taken by another name sends the new entry to the end.
            loc = glGetUniformLocation(program, v.lookup_name().c_str());
            // The variable's own place when free, else after the others.
            if (at >= locations.size()) locations.resize(at + 1);
            Location& slot = locations[at].name.empty() ? locations[at] : locations.emplace_back();
            slot.name = sz::string(var_name);
            // A location of -1 is stored too, so an unknown uniform is asked for and logged once,
            // not on each commit.
            slot.loc = loc;
            if (loc == -1) {
                const int name_len = static_cast<int>(var_name.size());
                log().print_tag(k_tag, 0, "-[%s] SHA[%.*s] = [%d] program = %d", sz::string(owner_name).c_str(), name_len,
                                var_name.data(), -1, static_cast<int>(program));
                log().print_tag(k_tag, 0, "var[%.*s] address = -1", name_len, var_name.data());
                if (GLenum err; gl_failed(err)) {
                    log().print_tag(k_tag, 0, "gl_error = %i", static_cast<int>(err));
                    return false;
                }
            }
        }
        if (loc == -1) continue;  // the program does not read it
        // The upload call follows from the type code, and for floats also from the component
        // count. `active` is the number of array elements sent, which may be less than the storage
        // holds.
        const int32_t code = v.type & 0xff;
        if (code == Shader_Var::k_int32) glUniform1iv(loc, v.active, v.ints());
        else if (code == Shader_Var::k_float && v.components == 3) glUniform3fv(loc, v.active, v.floats());
        else if (code == Shader_Var::k_float && v.components == 1) glUniform1fv(loc, v.active, v.floats());
        if (GLenum err; gl_failed(err)) {
            log().print_tag(k_tag, 0, "glUniform = %i [%X]", static_cast<int>(err), err);
            return false;
        }
    }
    return true;
}

// An empty list of boxes stands for the whole draw, limited only by the frame clip if one is set.
bool Shader::render() { return draw_boxes({}); }

namespace {

// Intersection of two boxes. Separate boxes give size 0, not a negative one: x 0..10 against x
// 20..25 gives x0 = 20 and x1 = 10, so the width is max(0, -10) = 0.
Shader::Pixel_Box common_box(const Shader::Pixel_Box& a, const Shader::Pixel_Box& b) {
    const int32_t x0 = std::max(a.x, b.x), y0 = std::max(a.y, b.y);
    const int32_t x1 = std::min(a.x + a.w, b.x + b.w), y1 = std::min(a.y + a.h, b.y + b.h);
    return {x0, y0, std::max(0, x1 - x0), std::max(0, y1 - y0)};
}

} // namespace

// Cuts the boxes to the library's frame clip before drawing. Both are in GL pixels with the origin
// at the bottom left. With a clip set, at most four boxes are used and further ones are dropped,
// so a caller that needs more has to enlarge `clipped`.
bool Shader::draw_boxes(std::span<const Pixel_Box> boxes) {
    if (!owner || !owner->frame_clip_on) return draw_unclipped(boxes);
    // At most the four bands around an inner box, or one column.
    std::array<Pixel_Box, 4> clipped{};
    std::size_t n = 0;
    if (boxes.empty()) {
        // No boxes means the whole draw, so the clip itself becomes the single scissor box.
        clipped[n++] = owner->frame_clip;
    } else {
        for (const Pixel_Box& b : boxes)
            if (n < clipped.size()) clipped[n++] = common_box(b, owner->frame_clip);
    }
    std::size_t kept = 0;
    for (std::size_t i = 0; i < n; ++i)
        if (!clipped[i].empty()) clipped[kept++] = clipped[i];
    // This must not go on to draw_unclipped(): an empty list there means no scissor at all, and a
    // fully clipped draw would cover the whole viewport.
    if (kept == 0) return true;  // nothing of the draw lies inside the clip
    return draw_unclipped({clipped.data(), kept});
}

// Runs the program over the viewport, once per box with the scissor set to it, and puts back the
// capabilities, program, vertex array, viewport and scissor box it found. Boxes should not
// overlap, since blending would apply the shape twice to the shared pixels.
bool Shader::draw_unclipped(std::span<const Pixel_Box> boxes) {
    static constexpr GLenum caps[4] = {GL_SCISSOR_TEST, GL_STENCIL_TEST, GL_DEPTH_TEST, GL_BLEND};
    GLboolean was[4];
    for (int i = 0; i < 4; ++i) was[i] = glIsEnabled(caps[i]);
    GLint prev_program = 0, prev_vao = 0, vp[4] = {}, box[4] = {};
    glGetIntegerv(GL_CURRENT_PROGRAM, &prev_program);
    glGetIntegerv(GL_VERTEX_ARRAY_BINDING, &prev_vao);
    glGetIntegerv(GL_VIEWPORT, vp);
    if (!boxes.empty()) glGetIntegerv(GL_SCISSOR_BOX, box);
    // Comes before the first state change, so there is nothing to restore on this return.
    if (program == 0) {
        log().print_tag(k_tag, 0, "Shader::render: program == 0 (name=%s)", name.c_str());
        return false;
    }
    // Puts back the state read above. The scissor box is written only if there were boxes, because
    // otherwise it was neither read nor changed.
    auto restore = [&] {
        for (int i = 0; i < 4; ++i) {
            if (was[i]) glEnable(caps[i]);
            else glDisable(caps[i]);
        }
        if (!boxes.empty()) glScissor(box[0], box[1], box[2], box[3]);
        glBindVertexArray(static_cast<GLuint>(prev_vao));
        glUseProgram(static_cast<GLuint>(prev_program));
        glViewport(vp[0], vp[1], vp[2], vp[3]);
    };
    glUseProgram(program);
    glBindVertexArray(vao);
    // Only the program and the vertex array have changed so far, so this exit puts back just those
    // two.
    if (GLenum err; gl_failed(err)) {
        log().print_tag(k_tag, 0, "glBindVertexArray = %i", static_cast<int>(err));
        glBindVertexArray(static_cast<GLuint>(prev_vao));
        glUseProgram(static_cast<GLuint>(prev_program));
        return false;
    }
    // The first three capabilities (scissor, stencil, depth) go off, since any of them left on by
    // the host could cut away part of the quad. Blending, the fourth, has to be on for the soft
    // edges that alpha gives.
    for (int i = 0; i < 3; ++i)
        if (was[i]) glDisable(caps[i]);
    if (!was[3]) glEnable(GL_BLEND);
    glBlendEquation(GL_FUNC_ADD);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    if (GLenum err; gl_failed(err)) {
        log().print_tag(k_tag, 0, "glBlendFunc = %i", static_cast<int>(err));
        restore();
        return false;
    }
    if (boxes.empty()) {
        // Two triangles, six vertices. setup_buffers() and compile_ahead() enable no vertex
        // attributes on the arrays they create, so the vertex shader has to place the corners
        // without them.
        glDrawArrays(GL_TRIANGLES, 0, 6);
    } else {
        glEnable(GL_SCISSOR_TEST);
        for (const Pixel_Box& b : boxes) {
            glScissor(b.x, b.y, b.w, b.h);
            glDrawArrays(GL_TRIANGLES, 0, 6);
        }
    }
    if (GLenum err; gl_failed(err)) {
        log().print_tag(k_tag, 0, "glDrawArrays err = %i", static_cast<int>(err));
        restore();
        return false;
    }
    restore();
    return true;
}

// Reads the colours under `box` from the framebuffer being drawn to, four bytes per pixel, bottom
// row first as GL returns them. The box must have a positive size. The bindings and pack settings
// changed here are restored on success and on failure alike.
bool Shader::read_back(const Pixel_Box& box, std::vector<std::array<uint8_t, 4>>& out) {
    GLint read_fb = 0, draw_fb = 0, read_buffer = 0, draw_buffer = 0, pack_buffer = 0;
    glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &read_fb);
    glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &draw_fb);
    glGetIntegerv(GL_PIXEL_PACK_BUFFER_BINDING, &pack_buffer);
    static constexpr GLenum k_pack[] = {GL_PACK_ALIGNMENT, GL_PACK_ROW_LENGTH, GL_PACK_SKIP_PIXELS,
                                        GL_PACK_SKIP_ROWS, GL_PACK_SWAP_BYTES, GL_PACK_LSB_FIRST};
    GLint pack[std::size(k_pack)] = {};
    for (std::size_t i = 0; i < std::size(k_pack); ++i) glGetIntegerv(k_pack[i], &pack[i]);
    // glReadPixels reads from the read framebuffer, which may be a different one from the draw
    // target, so the draw target is bound there for the moment.
    glBindFramebuffer(GL_READ_FRAMEBUFFER, static_cast<GLuint>(draw_fb));
    // The read buffer is part of the framebuffer object's state, so it is queried after the bind
    // above. For the same reason it is restored further down before the old framebuffer is bound
    // again.
    glGetIntegerv(GL_READ_BUFFER, &read_buffer);
    glGetIntegerv(GL_DRAW_BUFFER0, &draw_buffer);
    glReadBuffer(static_cast<GLenum>(draw_buffer));
    // With a pack buffer bound, GL would take the pointer passed to glReadPixels as an offset into
    // that buffer.
    glBindBuffer(GL_PIXEL_PACK_BUFFER, 0);
    // These settings make the rows follow each other without gaps. A row length or skip left by
    // the host would make GL write outside the w * h pixels reserved in `out`.
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    glPixelStorei(GL_PACK_ROW_LENGTH, 0);
    glPixelStorei(GL_PACK_SKIP_PIXELS, 0);
    glPixelStorei(GL_PACK_SKIP_ROWS, 0);
    glPixelStorei(GL_PACK_SWAP_BYTES, GL_FALSE);
    glPixelStorei(GL_PACK_LSB_FIRST, GL_FALSE);
    out.assign(static_cast<std::size_t>(box.w) * static_cast<std::size_t>(box.h), {});
    glReadPixels(box.x, box.y, box.w, box.h, GL_RGBA, GL_UNSIGNED_BYTE, out.data());
    GLenum err = GL_NO_ERROR;
    // Asked before the restoring calls, so that an error of theirs is not taken for a failed read.
    const bool failed = gl_failed(err);
    for (std::size_t i = 0; i < std::size(k_pack); ++i) glPixelStorei(k_pack[i], pack[i]);
    glBindBuffer(GL_PIXEL_PACK_BUFFER, static_cast<GLuint>(pack_buffer));
    glReadBuffer(static_cast<GLenum>(read_buffer));
    glBindFramebuffer(GL_READ_FRAMEBUFFER, static_cast<GLuint>(read_fb));
    if (failed) log().print_tag(k_tag, 0, "glReadPixels = %i", static_cast<int>(err));
    return !failed;
}

// Draws a shape whose inner box has one colour per row, without shading that box: one column is
// shaded and read back, then each run of equal rows is filled with a clear. The bands around it
// are shaded as usual. `inner` and `quad` are window pixels from the top left, and `w` and `h` are
// the window size. Clears replace pixels without blending, so the inner result must not vary with
// what lies beneath it along a row. Cases that do not fit fall back to render().
bool Shader::render_inner(Row_Fill& fill, std::span<const float> key, Inner kind, Pixel_Box inner, Pixel_Box quad,
                          float w, float h, double& shaded_px) {
    // Counts just the band pixels, before any frame clip, and stays 0 when a check below falls
    // back to render() before the bands are worked out.
    shaded_px = 0.0;
    GLint vp[4] = {};
    glGetIntegerv(GL_VIEWPORT, vp);
    const int32_t ww = static_cast<int32_t>(w), wh = static_cast<int32_t>(h);
    // Window coordinates turn into GL pixels by a plain flip only when the viewport is exactly the
    // window. With any other viewport, the inner box can be used only if it covers the whole
    // window.
    const bool window_vp = vp[0] == 0 && vp[1] == 0 && static_cast<float>(vp[2]) == w && static_cast<float>(vp[3]) == h;
    const bool whole = inner.x <= 0 && inner.y <= 0 && inner.x + inner.w >= ww && inner.y + inner.h >= wh;
    // Everything below works in GL pixels (origin bottom-left).
    auto to_gl = [wh](Pixel_Box b) { return Pixel_Box{b.x, wh - b.y - b.h, b.w, b.h}; };
    Pixel_Box gl_inner;
    if (whole && vp[0] >= 0 && vp[1] >= 0 && vp[2] > 0 && vp[3] > 0 && static_cast<float>(vp[0] + vp[2]) <= w &&
        static_cast<float>(vp[1] + vp[3]) <= h) {
        gl_inner = {vp[0], vp[1], vp[2], vp[3]};  // the draw covers the viewport; so does the fill
    } else if (window_vp && !inner.empty()) {
        inner.x = std::max(inner.x, 0);
        inner.y = std::max(inner.y, 0);
        inner.w = std::min(inner.w, ww - inner.x);
        inner.h = std::min(inner.h, wh - inner.y);
        gl_inner = to_gl(inner);
    } else {
        return render();
    }
    // With sRGB conversion on, GL would encode the clear colour again, and the bytes read back
    // would not come out the same.
    if (gl_inner.empty() || glIsEnabled(GL_FRAMEBUFFER_SRGB)) return render();

    // The quad outside the inner box: the bands above and below it and
    // beside it, clipped to the window.
    std::array<Pixel_Box, 4> bands{};
    std::size_t n_bands = 0;
    if (!quad.empty() && !whole) {
        const int32_t x0 = std::max(quad.x, 0), x1 = std::min(quad.x + quad.w, ww);
        const int32_t y0 = std::max(quad.y, 0), y1 = std::min(quad.y + quad.h, wh);
        const int32_t iy0 = inner.y, iy1 = inner.y + inner.h;
        // Top, bottom, left and right, without overlap. For a quad of 100 x 80 and an inner box
        // {10, 10, 80, 60} these are {0, 0, 100, 10}, {0, 70, 100, 10}, {0, 10, 10, 60} and {90,
        // 10, 10, 60}: 3200 pixels shaded out of 8000. A side where the inner box reaches the edge
        // gives an empty box and is left out.
        const Pixel_Box candidates[4] = {{x0, y0, x1 - x0, std::min(iy0, y1) - y0},
                                         {x0, std::max(iy1, y0), x1 - x0, y1 - std::max(iy1, y0)},
                                         {x0, iy0, std::min(inner.x, x1) - x0, iy1 - iy0},
                                         {std::max(inner.x + inner.w, x0), iy0, x1 - std::max(inner.x + inner.w, x0), iy1 - iy0}};
        for (const Pixel_Box& b : candidates) {
            if (b.empty()) continue;
            shaded_px += static_cast<double>(b.w) * static_cast<double>(b.h);
            bands[n_bands++] = to_gl(b);
        }
    }
    // Nothing is to be drawn in the inner box, so the bands are enough and the column is neither
    // shaded nor read.
    if (kind == Inner::k_empty) return draw_boxes({bands.data(), n_bands});

    const std::size_t n_rows = static_cast<std::size_t>(gl_inner.h);
    const bool clipped = owner && owner->frame_clip_on;
    // The kept rows serve again while program, height and key are unchanged. Position and
    // background are not compared here, so `key` has to hold whatever else can change the column's
    // colours.
    if (!fill.valid || fill.program != program || fill.rows.size() != n_rows || !std::equal(key.begin(), key.end(), fill.key.begin(), fill.key.end())) {
        // The column must be drawn whole to be read back; under a frame
        // clip the draw shades through the clip instead.
        if (clipped) return render();
        // One column of the draw, the inner box's first, which the clears
        // below cover again.
        const Pixel_Box column{gl_inner.x, gl_inner.y, 1, gl_inner.h};
        if (!draw_boxes({&column, 1})) return false;
        std::vector<std::array<uint8_t, 4>> read;
        // The column is drawn; without its colours the rest is drawn as usual.
        if (!read_back(column, read)) {
            // Marks the old rows as unusable, so a later call with a matching key cannot fill from
            // them.
            fill.valid = false;
            return render();
        }
        // glReadPixels returns the bottom row first. Reversed, rows[0] is the top row, which the
        // run positions below rely on.
        fill.rows.assign(read.rbegin(), read.rend());  // top row first
        fill.key.assign(key.begin(), key.end());
        fill.program = program;
        fill.valid = true;
    }
    // The clears change the clear colour and the scissor, which belong to the host, so both are
    // saved first.
    GLfloat clear[4] = {};
    GLint box[4] = {};
    glGetFloatv(GL_COLOR_CLEAR_VALUE, clear);
    glGetIntegerv(GL_SCISSOR_BOX, box);
    const GLboolean scissor = glIsEnabled(GL_SCISSOR_TEST);
    glEnable(GL_SCISSOR_TEST);
    // One clear per run of rows of the same colour.
    for (std::size_t r0 = 0; r0 < n_rows;) {
        std::size_t r1 = r0 + 1;
        while (r1 < n_rows && fill.rows[r1] == fill.rows[r0]) ++r1;
        const std::array<uint8_t, 4>& c = fill.rows[r0];
        // Rows count from the top, GL from the bottom. With gl_inner at y = 10 and height 60, rows
        // 0 to 19 give y = 10 + 60 - 20 = 50 and height 20, the top third.
        Pixel_Box run{gl_inner.x, gl_inner.y + gl_inner.h - static_cast<GLint>(r1), gl_inner.w, static_cast<GLint>(r1 - r0)};
        if (clipped) run = common_box(run, owner->frame_clip);
        // Has to move on before the skip below, or a run outside the clip would repeat forever.
        r0 = r1;
        if (run.empty()) continue;
        glScissor(run.x, run.y, run.w, run.h);
        // A byte divided by 255 converts back to the same byte in an 8-bit colour buffer, so the
        // filled rows match the shaded column.
        glClearColor(c[0] / 255.0f, c[1] / 255.0f, c[2] / 255.0f, c[3] / 255.0f);
        glClear(GL_COLOR_BUFFER_BIT);
    }
    glClearColor(clear[0], clear[1], clear[2], clear[3]);
    glScissor(box[0], box[1], box[2], box[3]);
    if (!scissor) glDisable(GL_SCISSOR_TEST);
    GLenum err = GL_NO_ERROR;
    if (gl_failed(err)) return false;
    // Without bands the work is done. Calling draw_boxes() with an empty list would shade the
    // whole quad over the fill.
    return n_bands == 0 || draw_boxes({bands.data(), n_bands});
}

// ---- the library ---------------------------------------------------------------

SHADER_LIB::SHADER_LIB() {
    for (Shader& s : table) s.owner = this;
}

// Fills in what each entry is specialised for; no GL call is made. The first five entries have
// fixed hints, and the general ones run over 3 element limits times 4 paint function limits. Set
// `shader_folder` before the call, because each entry takes it over here.
bool SHADER_LIB::init_table() {
    static constexpr const char* hint_names[5] = {"shape_hint_panel", "shape_hint_ring", "shape_hint_dual_ring",
                                                  "shape_hint_round_rect", "shape_hint_round_dual_rect"};
    static constexpr int32_t embs[3] = {1, 2, 4};
    static constexpr int32_t fns[4] = {0, 1, 2, 4};
    for (int32_t i = 0; i < k_entries; ++i) {
        Shader& s = table[static_cast<std::size_t>(i)];
        s.folder = shader_folder;
        s.frag_file = k_frag_file;
        s.owner = this;
        if (i < 5) {
            s.name = hint_names[i];
            s.max_emb = 1;
            s.max_paint_fn = 0;
            s.hint = i;
        } else if (i == k_plain_entry) {
            s.name = "shape_plain";
            s.max_emb = 1;
            s.max_paint_fn = 0;
            s.hint = k_plain_hint;
        } else {
            // Entry 10 gives (10 - 5) / 4 = 1 and (10 - 5) % 4 = 1, so its limits are 2 and 1 and
            // its name is "shape_E2_FN1". The tables cover indices 5 to 16, and choose_entry()
            // uses the same layout, so change both together.
            s.max_emb = embs[(i - 5) / 4];
            s.max_paint_fn = fns[(i - 5) % 4];
            s.hint = -1;
            s.name = format_str("shape_E%d_FN%d", s.max_emb, s.max_paint_fn);
        }
    }
    return true;
}

namespace {

// The entry points the plug-in builds look up once per process: what the
// shape programs and the vector-graphics compositor call beyond GL 1.1.
constexpr const char* k_gl_entry_names[] = {
    "glActiveTexture",      "glAttachShader",          "glBindAttribLocation",   "glBindBuffer",
    "glBufferData",         "glCompileShader",         "glCreateProgram",        "glCreateShader",
    "glDeleteBuffers",      "glDeleteProgram",         "glDeleteShader",         "glDisableVertexAttribArray",
    "glEnableVertexAttribArray", "glGenBuffers",       "glGetProgramiv",         "glGetProgramInfoLog",
    "glGetShaderiv",        "glGetShaderInfoLog",      "glGetUniformLocation",   "glLinkProgram",
    "glShaderSource",       "glStencilOpSeparate",     "glUniform1i",            "glUniform2fv",
    "glUniform4fv",         "glUseProgram",            "glVertexAttribPointer",  "glBlendFuncSeparate",
    "glBindBufferRange",    "glBindVertexArray",       "glDeleteVertexArrays",   "glGenerateMipmap",
    "glGetUniformBlockIndex", "glGenVertexArrays",     "glUniformBlockBinding",  "glUniform1fv",
    "glUniform3f",          "glUniform4f",             "glUniform1iv",           "glUniform3fv",
    "glBlendEquation",      "glGetActiveUniform",
};

// State shared by the whole process. The mutex guards `lookup` and `procs`; the two counters are
// atomic so that they can be read without it. procs[i] belongs to k_gl_entry_names[i].
struct GL_Entry_Points {
    std::mutex m;
    SHADER_LIB::GL_Proc_Lookup lookup = nullptr;
    std::array<void*, std::size(k_gl_entry_names)> procs{};
    std::atomic<int32_t> resolutions{0};
    std::atomic<int32_t> missing{0};
};

// Created at the first call, which C++ makes thread-safe, so it does not depend on the order in
// which static objects are set up.
GL_Entry_Points& gl_entry_points() {
    static GL_Entry_Points e;
    return e;
}

} // namespace

// Matters only until the first lookup has run: init_table_plg() does not resolve again afterwards,
// so a function set later is not called.
void SHADER_LIB::set_gl_proc_lookup(GL_Proc_Lookup lookup) noexcept {
    GL_Entry_Points& e = gl_entry_points();
    std::lock_guard lock(e.m);
    e.lookup = lookup;
}

// 0 before init_table_plg() has looked the names up and 1 after it, however many libraries are
// created in the process.
int32_t SHADER_LIB::gl_entry_point_resolutions() noexcept {
    return gl_entry_points().resolutions.load(std::memory_order_acquire);
}

// Also 0 while no lookup has run, so read it together with gl_entry_point_resolutions().
int32_t SHADER_LIB::gl_entry_points_missing() noexcept {
    return gl_entry_points().missing.load(std::memory_order_acquire);
}

// Fills this library's table on each call, but resolves the GL names once per process. The lock is
// held throughout, so a second library starting at the same time waits and then finds the work
// done. Without a lookup function nothing is counted, and a later call can still resolve. A name
// that is not found is logged and counted, and the result is still true.
bool SHADER_LIB::init_table_plg() {
    init_table();
    GL_Entry_Points& e = gl_entry_points();
    std::lock_guard lock(e.m);
    if (e.resolutions.load(std::memory_order_relaxed) > 0 || !e.lookup) return true;
    int32_t missing = 0;
    for (std::size_t i = 0; i < e.procs.size(); ++i) {
        e.procs[i] = e.lookup(k_gl_entry_names[i]);
        if (!e.procs[i]) {
            ++missing;
            dlog().print_tag("shader", 0, "error: GL entry point %s not found", k_gl_entry_names[i]);
        }
    }
    // Stored before `resolutions` goes up, so a reader that sees 1 there also sees the final
    // number of missing names.
    e.missing.store(missing, std::memory_order_release);
    e.resolutions.fetch_add(1, std::memory_order_acq_rel);
    return true;
}

// Picks the table entry for a shape. Hints 0 to 4 are their own index. Otherwise the smallest
// limits that fit are taken, and larger numbers use the last row or column. With 2 elements and 3
// paint functions it gives 9 + 3 = 12, which init_table() names "shape_E2_FN4".
int32_t SHADER_LIB::choose_entry(int32_t hint, int32_t elems, int32_t paint_fns) noexcept {
    if (hint >= 0 && hint <= 4) return hint;
    const int32_t base = elems < 2 ? 5 : (elems == 2 ? 9 : 13);
    return base + (paint_fns < 0 ? 0 : (paint_fns < 3 ? paint_fns : 3));
}

// Returns string literals, so there is nothing to free. Codes not listed, 0 among them, get the
// default text.
const char* SHADER_LIB::gl_error_name(uint32_t code) noexcept {
    switch (code) {
    case 0x0500: return "GL_INVALID_ENUM";
    case 0x0501: return "GL_INVALID_VALUE";
    case 0x0502: return "GL_INVALID_OPERATION";
    case 0x0503: return "GL_STACK_OVERFLOW";
    case 0x0504: return "GL_STACK_UNDERFLOW";
    case 0x0505: return "GL_OUT_OF_MEMORY";
    case 0x0506: return "GL_INVALID_FRAMEBUFFER_OPERATION";
    default: return "Unknown OpenGL error";
    }
}

// Turns the shared fragment text into one entry's source by replacing its default #define lines. A
// line that is absent from the text is skipped without an error. entry_key() and build_program()
// both call this, so the cache key is taken from exactly the text that is compiled.
sz::string SHADER_LIB::specialise(std::string_view fragment, int32_t hint, int32_t max_emb, int32_t max_paint_fn) {
    // An unknown hint becomes -1, which keeps the index h + 1 inside the name table. Hint 3
    // selects entry 4, "kShaderHint_RoundRect".
    const int32_t h = hint >= -1 && hint <= k_plain_hint ? hint : -1;
    const std::pair<const char*, sz::string> lines[8] = {
        {"#define SHADER_HINT kShaderHint_None", sz::string("#define SHADER_HINT ") + k_hint_names[h + 1]},
        {"#define MAX_NUM_EMB 1", format_str("#define MAX_NUM_EMB %d", max_emb)},
        {"#define MAX_NUM_CLR 1", "#define MAX_NUM_CLR 4"},
        {"#define MAX_NUM_PAINT_FN 1", format_str("#define MAX_NUM_PAINT_FN %d", max_paint_fn)},
        {"#define MAX_NUM_PAINT_FN_ARG 1", "#define MAX_NUM_PAINT_FN_ARG 4"},
        {"#define MAX_NUM_PAINT_OP 1", "#define MAX_NUM_PAINT_OP 4"},
        {"#define MAX_NUM_PAINT_OP_ARG 1", "#define MAX_NUM_PAINT_OP_ARG 4"},
        {"#define MAX_NUM_PAINT_SH_ARG 6", "#define MAX_NUM_PAINT_SH_ARG 6"},
    };
    std::string text(fragment);
    for (const auto& [from, to] : lines) {
        // A whole line: "#define MAX_NUM_PAINT_FN 1" must not match the
        // start of "#define MAX_NUM_PAINT_FN_ARG 1".
        const std::string_view f(from);
        std::size_t at = 0;
        while ((at = text.find(f, at)) != std::string::npos) {
            const std::size_t end = at + f.size();
            const bool line_start = at == 0 || text[at - 1] == '\n';
            // A carriage return also ends a line, so files with Windows line endings match. It is
            // not part of the match and stays in place.
            const bool line_end = end == text.size() || text[end] == '\n' || text[end] == '\r';
            if (line_start && line_end) {
                text.replace(at, f.size(), to.c_str());
                // Stops after the first replacement. This also ends the loop when old and new line
                // are the same, as with a limit of 1, where the search would find the same spot
                // again and again.
                break;
            }
            at = end;
        }
    }
    // The codes the box render view writes into the uniforms, under the
    // names the program text reads them by, after the "#version" line
    // (which must come first); "#line" keeps the file's line numbers in
    // compile errors.
    const std::size_t version_end = text.rfind("#version", 0) == 0 ? text.find('\n') : std::string::npos;
    const std::size_t at = version_end == std::string::npos ? 0 : version_end + 1;
    const int32_t next_line = at == 0 ? 1 : 2;
    text.insert(at, (shape_code_defines() + format_str("#line %d\n", next_line)).c_str());
    return sz::string(text);
}

// The text checks come before the disk access. An embedded null character is refused because C
// file functions would stop there and open a different path.
bool SHADER_LIB::folder_usable() const {
    if (shader_folder.empty() || shader_folder.size() >= k_max_path ||
        std::string_view(shader_folder).find('\0') != std::string_view::npos || !dir_exists(shader_folder)) {
        log().print_tag(k_tag, 0, "shader folder not usable: [%s]", shader_folder.c_str());
        return false;
    }
    return true;
}

// Reads both shader texts and points the program cache at its folder. Counters and flags are reset
// first, and `texts_loaded_` becomes true only after both files are read; until then
// ensure_program() builds nothing.
bool SHADER_LIB::load_texts() {
    const sz::string path = shader_folder + "/" + k_vert_file;
    program_cache_.setup(::as_view(cache_folder), k_tag);
    build_stats = {};
    vertex_failed_ = false;
    texts_loaded_ = false;
    log().print_tag(k_tag, 0, "loading shared vertex shader");
    log().print_tag(k_tag, 1, "[%s]", path.c_str());
    if (!folder_usable() || !read_file_text(path, vertex_text_)) {
        log().print_tag(k_tag, 0, "failed to load vertex shader: %s", path.c_str());
        return false;
    }
    const sz::string frag_path = shader_folder + "/" + k_frag_file;
    if (!read_file_text(frag_path, fragment_text_)) {
        log().print_tag(k_tag, 0, "failed to load fragment shader code");
        log().print_tag(k_tag, 1, "[%s]", frag_path.c_str());
        return false;
    }
    texts_loaded_ = true;
    return true;
}

// Needs a current GL context and a table filled by init_table(). Returns false when GL does not
// answer, a text cannot be read, or the one trial program does not build. With no entry enabled,
// reading the texts is enough.
bool SHADER_LIB::load() {
    // glGetString returns null when no context is current, which makes it a cheap test before any
    // file is read.
    const GLubyte* vendor = glGetString(GL_VENDOR);
    const GLubyte* renderer = glGetString(GL_RENDERER);
    const GLubyte* version = glGetString(GL_VERSION);
    if (!vendor || !renderer || !version) {
        log().print_tag(k_tag, 0, "[COULD NOT ACCESS GL API]");
        return false;
    }
    log().print_tag(k_tag, 0, "[OPEN GL]");
    log().print_tag(k_tag, 1, "version = %s", reinterpret_cast<const char*>(version));
    log().print_tag(k_tag, 1, "vendor = %s", reinterpret_cast<const char*>(vendor));
    log().print_tag(k_tag, 1, "renderer = %s", reinterpret_cast<const char*>(renderer));
    Stopwatch sw;
    sw.start();
    if (!load_texts()) return false;
    // One program now, to prove both texts; the rest when first drawn with.
    Shader* first = nullptr;
    // The plain entry is preferred for the trial build; without it the enabled entry with the
    // lowest index is used.
    if (enabled[k_plain_entry] == 1) first = &table[k_plain_entry];
    for (int32_t i = 0; i < k_entries && !first; ++i)
        if (enabled[static_cast<std::size_t>(i)] == 1) first = &table[static_cast<std::size_t>(i)];
    const bool ok = !first || ensure_program(*first);
    sw.stop();
    log().print_tag(k_tag, 0, "total shader compilation time: %g ms", sw.get(Stopwatch::k_milliseconds));
    return ok;
}

// Builds the enabled entries now, not at their first draw. It stops at the first failure, and the
// entries after it stay unbuilt but can still be built on use.
bool SHADER_LIB::build_all() {
    for (int32_t i = 0; i < k_entries; ++i)
        if (enabled[static_cast<std::size_t>(i)] == 1 && !ensure_program(table[static_cast<std::size_t>(i)]))
            return false;
    return true;
}

// Gives `s` a program if it can have one; attach() calls this on first use. A failed entry is
// remembered and not tried again until release(), so a broken shader does not cost a compile on
// each draw.
bool SHADER_LIB::ensure_program(Shader& s) {
    if (s.program != 0) return true;
    if (s.failed || !texts_loaded_) return false;
    const std::size_t index = static_cast<std::size_t>(&s - table.data());
    if (index >= table.size() || enabled[index] != 1) return false;
    if (s.hint == -1 && index != k_general_entry) {
        // A general entry draws with the widest general program, built for
        // it whether or not that entry is enabled itself.
        Shader& general = table[k_general_entry];
        if (general.program == 0 && (general.failed || !build_entry(general))) {
            s.failed = true;
            return false;
        }
        // The entry shares the general entry's GL program. `borrowed` tells release() not to
        // delete that program through this entry too.
        s.program = general.program;
        s.from_cache = general.from_cache;
        s.borrowed = true;
        return true;
    }
    return build_entry(s);
}

// Wraps build_program() with timing and cleanup. After a failure the program is deleted and set
// back to 0, so no draw can pick up a half-built one.
bool SHADER_LIB::build_entry(Shader& s) {
    Stopwatch sw;
    sw.start();
    // The general entry is the one whose texts ahead_texts() hands out, so work on it that is
    // still pending is waited for first. Clearing the handle makes this happen once. The wait
    // counts towards `build_stats.ms`.
    if (ahead.valid() && &s == &table[k_general_entry]) {
        ahead.wait();
        ahead = {};
    }
    const bool ok = build_program(s);
    sw.stop();
    build_stats.ms += sw.get(Stopwatch::k_milliseconds);
    if (!ok) {
        s.failed = true;
        if (s.program != 0) glDeleteProgram(s.program);
        s.program = 0;
        log().print_tag(k_tag, 0, "[%s] not usable: drawn with vector graphics", s.name.c_str());
    }
    return ok;
}

// One vertex shader object serves the programs that build_program() links. It is kept after
// linking for the next entry, and release() deletes it.
bool SHADER_LIB::compile_vertex_shader() {
    if (vertex_shader != 0) return true;
    if (vertex_failed_) return false;
    vertex_failed_ = true;
    GLenum err = GL_NO_ERROR;
    vertex_shader = glCreateShader(GL_VERTEX_SHADER);
    if (gl_failed(err)) {
        log().print_tag(k_tag, 0, "glCreateShader(GL_VERTEX_SHADER) failed");
        log().print_tag(k_tag, 1, "[%s]", gl_error_name(err));
        vertex_shader = 0;
        return false;
    }
    const char* src = vertex_text_.c_str();
    glShaderSource(vertex_shader, 1, &src, nullptr);
    if (gl_failed(err)) {
        log().print_tag(k_tag, 0, "glShaderSource(vertex) failed");
        log().print_tag(k_tag, 1, "[%s]", gl_error_name(err));
        return false;
    }
    glCompileShader(vertex_shader);
    if (gl_failed(err)) {
        log().print_tag(k_tag, 0, "glCompileShader(vertex) failed");
        log().print_tag(k_tag, 1, "[%s]", gl_error_name(err));
        return false;
    }
    // A syntax error in the shader raises no GL error, so the compile status has to be asked for
    // separately.
    GLint status = GL_FALSE;
    glGetShaderiv(vertex_shader, GL_COMPILE_STATUS, &status);
    if (status != GL_TRUE) {
        log_info("compile", k_vert_file, vertex_shader, false);
        return false;
    }
    log().print_tag(k_tag, 0, "[ok] %s", k_vert_file);
    vertex_failed_ = false;
    return true;
}

namespace {

// Compiles both texts and links them into `program`: the two shaders (for
// the caller to delete) and whether the program linked.
std::tuple<GLuint, GLuint, bool> compile_and_link(GLuint program, const sz::string& vertex, const sz::string& fragment) {
    auto compile = [](GLenum kind, const sz::string& text) {
        const GLuint shader = glCreateShader(kind);
        const char* src = text.c_str();
        glShaderSource(shader, 1, &src, nullptr);
        glCompileShader(shader);
        GLint status = GL_FALSE;
        glGetShaderiv(shader, GL_COMPILE_STATUS, &status);
        return std::pair{shader, status == GL_TRUE};
    };
    // Both are compiled even if the first fails, so the caller gets two handles to delete in each
    // case.
    const auto [vert, vert_ok] = compile(GL_VERTEX_SHADER, vertex);
    const auto [frag, frag_ok] = compile(GL_FRAGMENT_SHADER, fragment);
    if (!vert_ok || !frag_ok) return {vert, frag, false};
    glAttachShader(program, vert);
    glAttachShader(program, frag);
    glLinkProgram(program);
    GLint status = GL_FALSE;
    glGetProgramiv(program, GL_LINK_STATUS, &status);
    return {vert, frag, status == GL_TRUE};
}

} // namespace

// Gathers what compile_ahead() needs, so that it can run without this library. fragments[i] and
// cache_files[i] belong together. The result is empty while the texts are not loaded.
SHADER_LIB::Ahead_Texts SHADER_LIB::ahead_texts() const {
    Ahead_Texts texts;
    if (!texts_loaded_) return texts;
    const Shader& general = table[k_general_entry];
    texts.vertex = vertex_text_;
    texts.fragments.push_back(specialise(::as_view(fragment_text_), general.hint, general.max_emb, general.max_paint_fn));
    texts.cache_files.push_back(std::string(cache_file(general)));
    texts.cache = program_cache_;
    return texts;
}

// Does the same from the folders alone, through a temporary library. init_table() has to run
// before the texts are gathered, because it sets the general entry's name and limits, which go
// into the defines and the cache file name. Gives empty texts if a file cannot be read.
SHADER_LIB::Ahead_Texts SHADER_LIB::read_ahead_texts(const sz::string& shader_folder, const sz::string& cache_folder) {
    SHADER_LIB lib;
    lib.shader_folder = shader_folder;
    lib.cache_folder = cache_folder;
    lib.init_table();
    return lib.load_texts() ? lib.ahead_texts() : Ahead_Texts{};
}

// Builds one program, draws with it once and throws it away, so that the driver has met it before
// the real build. It needs a current context, and pixel (0, 0) of the bound framebuffer is drawn
// over, so use one where that does not matter. An index past the fragments returns false.
bool SHADER_LIB::compile_ahead(const Ahead_Texts& texts, std::size_t index) {
    if (index >= texts.fragments.size()) return false;
    GLuint program = glCreateProgram();
    const std::string file = index < texts.cache_files.size() ? texts.cache_files[index] : std::string();
    // The cache is tried first; without a file name or a loadable file both texts are compiled.
    bool ok = !file.empty() && texts.cache.load(program, file, "ahead") == vg::GL_Program_Cache::Load::k_loaded;
    GLuint vert = 0, frag = 0;
    if (!ok) std::tie(vert, frag, ok) = compile_and_link(program, texts.vertex, texts.fragments[index]);
    if (ok) {
        // One pixel in the draw state of `Shader::render`: the driver makes
        // the program's machine code for that state at this draw.
        Shader probe;
        probe.program = program;
        glGenVertexArrays(1, &probe.vao);
        const Shader::Pixel_Box one{0, 0, 1, 1};
        ok = probe.draw_boxes(std::span(&one, 1));
        // Waits until the draw has really been carried out, so the driver's work is finished when
        // this returns.
        glFinish();
        glDeleteVertexArrays(1, &probe.vao);
    }
    // The program goes first: a shader still attached to a program is only marked for deletion and
    // freed once that program is gone.
    glDeleteProgram(program);
    if (vert != 0) glDeleteShader(vert);
    if (frag != 0) glDeleteShader(frag);
    (void)glGetError();
    return ok;
}

// Taken over the vertex text and the specialised fragment text, so an edited shader file or
// another set of limits leads to a different key.
uint64_t SHADER_LIB::entry_key(const Shader& s) const {
    const sz::string code = specialise(::as_view(fragment_text_), s.hint, s.max_emb, s.max_paint_fn);
    return program_cache_.key({::as_view(vertex_text_), ::as_view(code)});
}

// Uses the same name and key as build_program(), so work done ahead looks for the same file as the
// real build. Empty while the texts are not loaded, since there is nothing to make a key from.
sz::string SHADER_LIB::cache_file(const Shader& s) const {
    if (!texts_loaded_) return {};
    return sz::string(program_cache_.file(::as_view(s.name), entry_key(s)));
}

// Tries the program cache first, then compiles, links and stores the result. On failure it may
// leave a program object in `s`, which build_entry() deletes, so call it through there.
bool SHADER_LIB::build_program(Shader& s) {
    const sz::string path = s.folder + "/" + s.frag_file;
    // Uniform locations belong to one linked program and mean nothing for the next.
    s.locations.clear();
    log().print_tag(k_tag, 0, "building program");
    log().print_tag(k_tag, 1, "[%s]", s.name.c_str());
    log().print_tag(k_tag, 1, "[%s]", path.c_str());
    log().print_tag(k_tag, 1, "HINT = %d", s.hint);
    log().print_tag(k_tag, 1, "MAX_NE = %d", s.max_emb);
    log().print_tag(k_tag, 1, "MAX_FN = %d", s.max_paint_fn);
    GLenum err = GL_NO_ERROR;
    s.program = glCreateProgram();
    if (gl_failed(err)) {
        log().print_tag(k_tag, 1, "failed to create program for shader");
        return false;
    }
    const uint64_t key = entry_key(s);
    const std::string file = program_cache_.file(::as_view(s.name), key);
    switch (program_cache_.load(s.program, file, ::as_view(s.name))) {
    case vg::GL_Program_Cache::Load::k_loaded:
        s.from_cache = true;
        ++build_stats.from_cache;
        return true;
    // A refused file is counted and then treated like a missing one: the program is compiled from
    // the texts.
    case vg::GL_Program_Cache::Load::k_refused: ++build_stats.cache_refused; break;
    case vg::GL_Program_Cache::Load::k_missing: break;
    }
    // Placed after the cache lookup, so when the programs come from the cache the vertex shader is
    // not compiled at all.
    if (!compile_vertex_shader()) return false;
    log().print_tag(k_tag, 0, "compiling fragment shader");
    const sz::string code = specialise(::as_view(fragment_text_), s.hint, s.max_emb, s.max_paint_fn);
    s.frag = glCreateShader(GL_FRAGMENT_SHADER);
    if (gl_failed(err)) {
        log().print_tag(k_tag, 1, "failed to create shader");
        return false;
    }
    const char* src = code.c_str();
    // Error flags are read and dropped after the next few calls. The compile status decides
    // instead, and the check after glLinkProgram does not trip over leftovers.
    glShaderSource(s.frag, 1, &src, nullptr);
    (void)glGetError();
    glCompileShader(s.frag);
    (void)glGetError();
    GLint status = GL_FALSE;
    glGetShaderiv(s.frag, GL_COMPILE_STATUS, &status);
    (void)glGetError();
    if (status != GL_TRUE) {
        log_info("compile", s.frag_file.c_str(), s.frag, false);
        glDeleteShader(s.frag);
        s.frag = 0;
        return false;
    }
    glAttachShader(s.program, s.frag);
    glAttachShader(s.program, vertex_shader);
    program_cache_.prepare_link(s.program);
    glLinkProgram(s.program);
    if (gl_failed(err)) {
        log().print_tag(k_tag, 0, "glLinkProgram = %i", static_cast<int>(err));
        return false;
    }
    glGetProgramiv(s.program, GL_LINK_STATUS, &status);
    if (status != GL_TRUE) {
        log_info("link", s.name.c_str(), s.program, true);
        return false;
    }
    // Detaching lets the fragment shader be freed at once; while attached it would live as long as
    // the program. The shared vertex shader is detached but kept.
    glDetachShader(s.program, s.frag);
    glDetachShader(s.program, vertex_shader);
    glDeleteShader(s.frag);
    s.frag = 0;
    ++build_stats.compiled;
    // Failing to write the cache file does not fail the build; the program is used and only the
    // counter stays put.
    if (program_cache_.store(s.program, file, key)) ++build_stats.cache_written;
    return true;
}

// Creates a buffer and a vertex array for each enabled entry, whether or not its program exists
// yet, so a program built at its first draw finds its vertex array ready. Call release() before
// calling this again, because the old handles are overwritten.
bool SHADER_LIB::setup_buffers() {
    Stopwatch sw;
    sw.start();
    for (int32_t i = 0; i < k_entries; ++i) {
        if (enabled[static_cast<std::size_t>(i)] != 1) continue;
        Shader& s = table[static_cast<std::size_t>(i)];
        glGenBuffers(1, &s.vbo);
        glBindBuffer(GL_ARRAY_BUFFER, s.vbo);
        glGenVertexArrays(1, &s.vao);
        if (GLenum err; gl_failed(err)) {
            log().print_tag(k_tag, 0, "error: gen vertex array [%d]", static_cast<int>(err));
            return false;
        }
        glBindVertexArray(s.vao);
        if (GLenum err; gl_failed(err)) {
            log().print_tag(k_tag, 0, "error: bind vertex array [%d]", static_cast<int>(err));
            return false;
        }
    }
    // Leave no binding of ours behind for the next GL user.
    glBindVertexArray(0);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    sw.stop();
    log().print_tag(k_tag, 0, "total shader setup time: %g ms", sw.get(Stopwatch::k_milliseconds));
    return true;
}

// Needs the GL context that the objects were made in. It goes through the enabled entries and sets
// their handles and flags back, so failed ones may be tried again. Names and limits from
// init_table() stay, but the texts have to be loaded again before anything is built.
void SHADER_LIB::release() {
    for (int32_t i = 0; i < k_entries; ++i) {
        Shader& s = table[static_cast<std::size_t>(i)];
        if (enabled[static_cast<std::size_t>(i)] != 1) continue;
        // Several entries can hold the same program number. Those that borrowed it skip the
        // deletion, which is left to the entry that built it.
        if (s.program != 0 && !s.borrowed) glDeleteProgram(s.program);
        if (s.frag != 0) glDeleteShader(s.frag);
        if (s.vao != 0) glDeleteVertexArrays(1, &s.vao);
        if (s.vbo != 0) glDeleteBuffers(1, &s.vbo);
        s.program = s.frag = s.vao = s.vbo = 0;
        s.failed = s.from_cache = s.borrowed = false;
        s.locations.clear();
    }
    if (vertex_shader != 0) glDeleteShader(vertex_shader);
    vertex_shader = 0;
    texts_loaded_ = false;
}

} // namespace QEV::UI
