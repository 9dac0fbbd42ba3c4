#pragma once
// The drawing side of a vector-graphics context: the NanoVG-like state stack,
// the current path, and the cairo image everything is drawn into until a
// flush hands the changed rectangle to the composite target.
//
// Coordinates: user space → (state transform) → frame units (the
// width × height given at begin_frame) → (base scale) → image pixels. Path
// points are stored in frame units, transformed when they are added, as
// NanoVG does; cairo's own matrix holds only the base scale.

#include "vg/Composite_Target.h"
#include "vg/Font_Store.h"
#include "vg/Text_Layout.h"
#include "vg/nanovg.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

typedef struct _cairo cairo_t;
typedef struct _cairo_surface cairo_surface_t;

namespace vg {

class Canvas {
public:
    static constexpr int32_t k_max_states = 32;

    /// `target` receives the image at each flush; owned from here on.
    Canvas(int32_t flags, std::unique_ptr<I_Composite_Target> target);
    ~Canvas();
    Canvas(const Canvas&) = delete;
    Canvas& operator=(const Canvas&) = delete;

    void begin_frame(float width, float height, float pixel_ratio);
    void end_frame();

    void save();
    void restore();
    void scale(float sx, float sy);

    void set_stroke_width(float width);
    void set_stroke_paint(const NVGpaint& paint);
    void set_fill_paint(const NVGpaint& paint);
    void set_scissor(float x, float y, float w, float h);
    void reset_scissor();

    void begin_path();
    void move_to(float x, float y);
    void line_to(float x, float y);
    void bezier_to(float c1x, float c1y, float c2x, float c2y, float x, float y);
    void close_path();
    void fill();
    void stroke();

    int32_t create_font(const char* name, const char* path);
    void set_font(int32_t font);
    void set_font_size(float size);
    void set_font_blur(float blur);
    void set_letter_spacing(float spacing);
    void set_text_align(int32_t align);
    float text(float x, float y, std::string_view text);
    float text_bounds(float x, float y, std::string_view text, float* bounds);

    /// Limits what the later flushes of the frame send to the target to `r`
    /// (image pixels); an empty `r` sends nothing. Until the next
    /// begin_frame.
    void set_frame_clip(const Rect_I& r);
    /// What the draws since the last call (or the frame's begin) may have
    /// touched, in image pixels; resets it.
    Rect_I take_drawn_area() noexcept;

    const Frame_Stats& stats() const noexcept { return stats_; }
    I_Composite_Target& target() noexcept { return *target_; }
    const I_Composite_Target& target() const noexcept { return *target_; }

private:
    struct Scissor {
        float xform[6];
        float extent[2]; ///< half width and height; negative: no scissor
        bool operator==(const Scissor&) const = default;
    };
    struct State {
        NVGpaint fill;
        NVGpaint stroke;
        float stroke_width;
        float miter_limit;
        float xform[6];
        Scissor scissor;
        float font_size;
        float letter_spacing;
        float font_blur;
        int32_t text_align;
        int32_t font;
    };
    struct Command {
        enum Kind : uint8_t { move, line, bezier, close } kind;
        float p[6];
    };
    enum Bad_Input : uint32_t {
        bad_frame = 1u << 0,
        bad_point = 1u << 1,
        bad_value = 1u << 2,
        big_frame = 1u << 3,
    };

    static State default_state();
    State& state() noexcept { return states_.back(); }
    void transform_point(float x, float y, float& ox, float& oy) const noexcept;
    void add_command(Command::Kind kind, const float* user_points, int32_t count);
    void report_bad_input(Bad_Input what, const char* text);

    bool can_draw() const noexcept;
    void ensure_surface(int32_t width, int32_t height);
    void release_surface();
    void recover_if_failed(const char* where);
    void apply_scissor();
    bool set_source(const NVGpaint& paint, float alpha_scale);
    void emit_path(bool solid_fill);
    void mark_dirty(double x0, double y0, double x1, double y1);
    void clear_rect(const Rect_I& r);

    int32_t flags_;
    std::unique_ptr<I_Composite_Target> target_;
    Font_Store fonts_;
    Text_Layout layout_;
    Coverage_Mask mask_;
    std::u32string code_points_;

    std::vector<State> states_;
    std::vector<Command> commands_;
    float path_min_[2] = {0, 0};
    float path_max_[2] = {0, 0};

    cairo_surface_t* surface_ = nullptr;
    cairo_t* cr_ = nullptr;
    int32_t surface_w_ = 0, surface_h_ = 0;
    double base_sx_ = 1, base_sy_ = 1;
    float pixel_ratio_ = 1;
    Rect_I dirty_;
    bool clip_valid_ = false;
    Scissor clip_{};
    Rect_I clip_rect_; ///< device rectangle of the applied scissor
    bool frame_clip_on_ = false;
    Rect_I frame_clip_; ///< image pixels the flushes are limited to while on
    Rect_I drawn_;      ///< what the draws since `take_drawn_area` touched

    int32_t layer_ = 0;
    Frame_Stats stats_;
    uint32_t reported_ = 0;
};

} // namespace vg

/// The NanoVG handle is the canvas itself.
struct NVGcontext {
    NVGcontext(int32_t flags, std::unique_ptr<vg::I_Composite_Target> target) : canvas(flags, std::move(target)) {}
    vg::Canvas canvas;
};
