#pragma once
// The OpenGL composite target: each flush uploads the part of the drawing
// image that differs from what the same flush of the last frame sent, then
// blends the flushed rectangle over the bound framebuffer with textured
// quads (only the tiles of it that hold drawn pixels), with explicit blend
// state, restoring every GL state it touched.
//
// One texture (plus a copy of its content) per flush index of a frame, so
// a frame that draws what the last one drew uploads nothing, also with
// several flushes per frame.
//
// The compositing program is built at the first composite; with a cache
// folder it is kept there as the driver's binary (GL_Program_Cache) and
// later targets load it instead of compiling it.

#include "vg/Composite_Target.h"
#include "vg/GL_Api.h"

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace vg {

class GL_Target final : public I_Composite_Target {
public:
    static constexpr int32_t k_max_layers = 8;

    /// Makes the vertex array in the current GL context; null after a log
    /// line when there is no context or it is older than 3.0. The program is
    /// built at the first composite (from the cache folder when one is set
    /// by then); a program that does not build is logged once and nothing
    /// is composited.
    static std::unique_ptr<GL_Target> create(bool check_errors);
    ~GL_Target() override;
    GL_Target(const GL_Target&) = delete;
    GL_Target& operator=(const GL_Target&) = delete;

    /// The image is the size of the GL viewport at nvgBeginFrame.
    void frame_size(float width, float height, float pixel_ratio, int32_t& out_w, int32_t& out_h) override;
    void composite(const Surface_View& image, const Rect_I& dirty, int32_t layer, Frame_Stats& stats) override;
    /// Kept for the program's build; no effect once it is built.
    void set_program_cache(std::string_view folder) override;
    Program_Origin program_origin() const override { return origin_; }

private:
    struct Layer {
        GLuint texture = 0;
        int32_t width = 0, height = 0;
        std::vector<uint32_t> shadow; ///< what the texture holds
    };

    GL_Target() = default;
    /// Builds the program when not built or failed yet; true when built.
    bool ensure_program();
    int64_t upload_changes(Layer& layer, const Surface_View& image, const Rect_I& dirty);
    /// The parts of `dirty` that hold drawn pixels, as rectangles of whole
    /// tiles (`k_tile_w` x `k_tile_h`, clipped to `dirty`) merged along
    /// each tile row, into `runs_`.
    void find_drawn_runs(const Surface_View& image, const Rect_I& dirty);
    static constexpr int32_t k_tile_w = 32, k_tile_h = 16;
    /// Rectangles per draw (the size of the program's rectangle array).
    static constexpr size_t k_batch = 32;

    GLuint program_ = 0;
    GLuint vao_ = 0;
    GLint loc_rect_ = -1;
    GLint loc_size_ = -1;
    GLint loc_texture_ = -1;
    GLint viewport_[4] = {0, 0, 0, 0};
    bool check_errors_ = false;
    bool has_samplers_ = false;
    bool program_failed_ = false;
    Program_Origin origin_ = Program_Origin::k_not_built;
    std::string cache_folder_;
    std::vector<Layer> layers_;
    std::vector<Rect_I> runs_;
};

} // namespace vg
