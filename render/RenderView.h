#pragma once
// A render view: one drawn element of a view's render list (a shape of the
// shader library, a text, or a data display). Each draw places its embedded
// elements in window pixels (`layout`) and draws them through the program
// path (`render_shader`) or the vector-graphics path (`render_nvg`). Colours
// fade between colour sets through `Color_Transition` records, one of the
// render view's own and one per cell of an instanced item. [main-thread]

#include "foundation/Str.h"
#include "render/RV_Prop.h"
#include "render/Shader_Lib.h"
#include "views/Render_Ctx.h"
#include "views/UI_State.h"
#include "views/View_Host.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <map>
#include <mutex>
#include <vector>

namespace QEV::UI {

class UI_View;
struct UI_Def;

/// A fade between colour sets (hue, saturation, lightness, alpha).
struct Color_Transition {
    int32_t count = 0;
    std::array<Color4, Color_List::k_max> target;
    std::array<Color4, Color_List::k_max> current;
    std::array<Color4, Color_List::k_max> start;
    double start_time = -1.0;  ///< -1: no transition running
    bool started = false;

    Color_Transition() { init(); }
    /// No colours, every colour (1, 0, 0, 0), idle, not started.
    void init() noexcept;
    /// Advances toward the adjusted colours of `colors` at `now` (seconds);
    /// a changed colour set restarts the fade from what is shown.
    void update(double now, double duration, float curve, const Color_List& colors) noexcept;
    /// The current colour while a fade runs, else the target.
    const Color4& get_color(int32_t i) const noexcept;
};

class RenderView {
public:
    enum Type_Id : int32_t { k_none = -1, k_shape = 0, k_text = 1, k_data = 3 };
    enum Draw_Mode : int32_t { k_draw_shader = 0, k_draw_vg = 1 };
    static constexpr int32_t k_elems = 4;

    /// Makes no shader variables: they are made at their first use (see
    /// `Var`).
    RenderView();
    virtual ~RenderView() { vars_.clear(); }
    RenderView(const RenderView&) = delete;
    RenderView& operator=(const RenderView&) = delete;

    /// Lays the elements out, then draws with `render_nvg` (draw mode 1) or
    /// `render_shader`. True whatever the drawing returned.
    virtual bool run(Render_Ctx& ctx);
    virtual bool render_shader(Render_Ctx& /*ctx*/) { return true; }
    virtual bool render_nvg(Render_Ctx& /*ctx*/) { return true; }
    /// Reads the render view's own keys under `path` of view file
    /// `file_key`; absent keys keep their fields. True.
    virtual bool load(const UI_Def& def, std::string_view file_key, std::string_view path);
    virtual void set_owner_wnd(Render_Host* w) noexcept { wnd_ = w; }
    /// The window that hosts the owner view; null outside a window.
    Render_Host* host() const noexcept { return wnd_; }
    /// The view that owns this render view (set when it adopts it); null
    /// before.
    UI_View* owner() const noexcept { return view_; }
    void set_owner(UI_View* v) noexcept { view_ = v; }
    /// The frame values of a draw: the context's, else the host's current
    /// ones, else those of a draw without a window.
    const View_Frame& frame_of(const Render_Ctx& ctx) const {
        if (ctx.frame) return *ctx.frame;
        return wnd_ ? wnd_->frame() : k_no_frame;
    }

    /// Sets the element rectangle of every property in slots 0..3 of the
    /// context and the view bounds.
    void layout(Render_Ctx& ctx);
    /// Own size along an axis (0 x); the owning view's size when 0, and the
    /// view's size less its magnitude when negative (a margin at the far side).
    float get_size(int32_t axis) const;
    /// The transition record of this draw: the render view's own, or the
    /// cell's record of the context's item.
    Color_Transition& select_transition(const Render_Ctx& ctx);
    /// Advances the selected transition toward `p`'s colours at the window's
    /// frame time; returns it.
    Color_Transition& update_transition(const Render_Ctx& ctx, const RV_Prop& p);
    /// The first property in slots 0..3, or null.
    static RV_Prop* first_prop(const Render_Ctx& ctx) noexcept;

    /// Adds a shader variable; a name already present keeps the old one.
    void add_var(std::string_view name, int32_t type, int32_t components, int32_t count);
    /// A registered shader variable (null for a name never registered).
    Shader_Var* get_var(std::string_view name);
    /// How many shader variables are registered (0 before the first use).
    std::size_t var_count() const noexcept { return vars_.size(); }
    /// The variable table, made when first asked for, to hand to a program
    /// (`Shader::commit_var_list`).
    Shader_Var_List& var_list() {
        ensure_vars();
        return vars_;
    }
    /// Writes this frame's shader variables from the context's elements (laid
    /// out before), the owner view and the frame; sets `elem_count` and
    /// `paint_fn_count`.
    void fill_shader_vars(const Render_Ctx& ctx);

    /// The shader variables in registration order (see `Var`; their table
    /// and fill are in RenderView_Vars.cpp), made by the first of
    /// `fill_shader_vars`, `get_var` and `add_var`.
    enum Var : int32_t {
        v_color, v_N_CLR, v_V_X, v_V_Y, v_V_W, v_V_H, v_E_X, v_E_Y, v_E_W, v_E_H, v_W_W, v_W_H, v_S_W, v_S_H,
        v_E_ON, v_E_ALPHA, v_E_STOP, v_E_AA_OVL, v_E_SH, v_E_SH_ARG, v_inst, v_alpha, v_val, v_paint_fn,
        v_paint_fn_arg, v_paint_op, v_paint_op_arg, v_val_mode, v_val_mode_arg, v_blend_type,
        v_value_range_mode, v_tm_sec, v_tm_tr_s, v_tm_tr_e, v_tm_frame, v_color_a, v_count
    };

    UI_State state;
    uint8_t visible = 1;
    std::atomic<uint8_t> update_in_progress{0};
    int32_t shape_hint = -1;
    Color_Transition transition;
    /// Elements 1..3 of a program draw fade on records of their own: one
    /// record shared by elements of different colours would restart its
    /// fade at every element and never settle.
    std::array<Color_Transition, 3> elem_transitions;
    std::map<sz::string, std::vector<Color_Transition>, Str_Less> cell_transitions;
    double transition_time = static_cast<double>(0.05f);
    float transition_curve = 1.0f;
    int32_t draw_mode = k_draw_vg;  ///< render path
    int32_t type_id = k_none;       ///< kind
    int32_t instance = 0;
    int32_t level = -1;
    int32_t elem_count = 0;
    int32_t paint_fn_count = 0;
    sz::string name;
    sz::string tag;
    sz::string text_src;
    sz::string display_text;
    bool text_src_is_key = true;
    float alpha = 1.0f;
    std::array<float, 2> pos{};
    std::array<float, 2> size{};
    sz::string container;
    std::array<float, 4> grid_rect{};
    /// Largest element width and height, smallest left and top of the last layout.
    std::array<float, 4> view_bounds{0.0f, 0.0f, 10000.0f, 10000.0f};

protected:
    /// Variable `v` as filled by the last `fill_shader_vars` (called before).
    Shader_Var& var(Var v) { return *var_at_[static_cast<std::size_t>(v)]; }
    float var_float(Var v, int32_t at = 0) { return var(v).floats()[at]; }
    int32_t var_int(Var v, int32_t at = 0) { return var(v).ints()[at]; }

private:
    void ensure_vars();
    // The groups of `fill_shader_vars` (RenderView_Vars.cpp).
    /// Instance, alpha, window, screen and view sizes, time, value range.
    void fill_frame_vars(const View_Frame& frame);
    /// Counts the context's elements and their paint functions into
    /// `elem_count` and `paint_fn_count`.
    void count_elements(const Render_Ctx& ctx);
    /// How much of each array goes up in this draw.
    void set_active_counts();
    /// Element `e`'s rectangle, alpha, embedding stop, shape and overlaps.
    void fill_element_shape(int32_t e, const RV_Prop& p);
    /// Element `e`'s paint functions and operations (or its short path).
    void fill_element_paint(int32_t e, const Paint_Record& pr);
    /// Element `e`'s blend type, value modes, value arguments and values.
    void fill_element_values(int32_t e, const RV_Prop& p);
    /// Element `e`'s colours as its colour fade shows them now.
    void fill_element_colors(const Render_Ctx& ctx, int32_t e, const RV_Prop& p, const View_Frame& frame);

    Shader_Var_List vars_;
    std::array<Shader_Var*, v_count> var_at_{};
    Render_Host* wnd_ = nullptr;  ///< the window that hosts the owner view
    UI_View* view_ = nullptr;     ///< the owner
};

/// A shape drawn with a program of the window's shader library, chosen by
/// the shape hint or by the element and paint function counts; any failure
/// draws the frame as a vertical gradient rectangle instead.
class RV_Box : public RenderView {
public:
    RV_Box() {
        type_id = k_shape;
        draw_mode = k_draw_shader;
    }
    bool render_shader(Render_Ctx& ctx) override;
    bool render_nvg(Render_Ctx& ctx) override;
    /// True when the variables just filled describe what the plain program
    /// draws (SHADER_LIB::k_plain_entry): one element, a rectangle, a disc or
    /// no shape with a plain-number argument, colour 0 or a two-colour
    /// gradient by one quantity, normal or added blending.
    bool plain_element();
    /// True when the variables just filled give every pixel of the window
    /// the same opaque colour whatever lies below (a backdrop): one
    /// rectangle with square corners over the whole window, one colour, no
    /// outline or soft edge, fully opaque.
    bool fills_window_flat();
    /// What a one-element draw of `entry` holds inside its element, where
    /// a fill or nothing stands in for shading (Shader::render_inner).
    struct Inner_Plan {
        Shader::Inner kind = Shader::Inner::k_rows;
        Shader::Pixel_Box inner;
        Shader::Pixel_Box quad;
        std::array<float, 16> key{};
    };
    /// True when the variables just filled describe such a draw: the panel
    /// or round rectangle hint, or the plain program with a rectangle, opaque
    /// and painted the same along each row (or an outline), with an inner
    /// box of at least `k_min_inner_side` pixels a side; or a backdrop
    /// (`fills_window_flat`), whose inner box is the window.
    bool plan_inner(int32_t entry, Inner_Plan& plan);
    static constexpr int32_t k_min_inner_side = 24;
    /// False: every pixel of the quad is shaded (tests compare both ways).
    bool fill_inner = true;
    /// The entry index of the last program draw, -1 before any.
    int32_t last_entry = -1;

private:
    Shader::Row_Fill row_fill_;
};

/// One line of text with the vector-graphics library, with a blinking edit
/// cursor the text box switches on.
class RV_Text : public RenderView {
public:
    RV_Text() {
        type_id = k_text;
        draw_mode = k_draw_vg;
    }
    bool render_nvg(Render_Ctx& ctx) override;
    /// True while the blinking cursor shows at `now` (seconds): on, and the
    /// time within the period past period x on fraction.
    bool cursor_visible(double now) const noexcept;
    /// Seconds from `now` to the cursor's next change (shown or hidden);
    /// needs a period above 0.
    double cursor_next_blink_s(double now) const noexcept;

    bool cursor_on = false;
    char cursor_symbol = '|';
    double cursor_period_s = 0.5;
    double cursor_on_fraction = 0.5;
};

/// Curves, fills, bars and markers of double-buffered data series: a writer
/// fills the hidden side (`get_series_buffer(i, 1)`) and swaps; drawing
/// reads the front side under the lock.
class RV_Data : public RenderView {
public:
    RV_Data() {
        type_id = k_data;
        draw_mode = k_draw_vg;
    }
    /// Reshapes to `series` x 2 blocks of `points` zeros; false (and nothing
    /// changed) when the shape is the same. [main-thread, timer-thread & the writer]
    bool resize(int32_t series, int32_t points);
    /// Side 0 the front (drawn) block, side 1 the hidden one; null outside
    /// the table or when it has no points. [main-thread, timer-thread & the writer]
    float* get_series_buffer(int32_t series, int32_t side);
    /// Makes the hidden side the front. [main-thread, timer-thread & the writer]
    void swap_buffers();
    /// The writer's whole commit: flag, copy series (each `points` long; a
    /// shorter input leaves the rest of the block), swap, clear the flag.
    void commit(const float* const* series, int32_t n_series, int32_t points);
    bool render_nvg(Render_Ctx& ctx) override;

    int32_t series_count() const noexcept { return series_; }
    int32_t point_count() const noexcept { return points_; }

private:
    std::mutex lock_;
    std::vector<float> table_;  ///< series x 2 blocks of points_ floats
    int32_t series_ = 0;
    int32_t points_ = 0;
    std::atomic<int32_t> front_{0};
};

} // namespace QEV::UI
