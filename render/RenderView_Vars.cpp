// The render view's shader variables: the table of the shape programs'
// uniforms each render view holds, and their fill for one draw from the
// elements the view placed (encoded arguments, paint short paths, colours).

#include "render/RenderView.h"

#include "render/RV_Paint.h"
#include "views/UI_View.h"

#include <algorithm>

namespace QEV::UI {

namespace {

constexpr int32_t I = Shader_Var::k_int32;
constexpr int32_t F = Shader_Var::k_float;

struct Var_Def {
    const char* name;
    int32_t type, components, count;
};

// Registration order; matches RenderView::Var.
constexpr Var_Def k_vars[RenderView::v_count] = {
    {"color", F, 3, 16},      {"N_CLR", I, 1, 4},       {"V_X", F, 1, 1},          {"V_Y", F, 1, 1},
    {"V_W", F, 1, 1},         {"V_H", F, 1, 1},         {"E_X", F, 1, 4},          {"E_Y", F, 1, 4},
    {"E_W", F, 1, 4},         {"E_H", F, 1, 4},         {"W_W", F, 1, 1},          {"W_H", F, 1, 1},
    {"S_W", F, 1, 1},         {"S_H", F, 1, 1},         {"E_ON", I, 1, 4},         {"E_ALPHA", F, 1, 4},
    {"E_STOP", I, 1, 4},      {"E_AA_OVL", F, 1, 16},   {"E_SH", I, 1, 4},         {"E_SH_ARG", F, 1, 24},
    {"inst", I, 1, 1},        {"alpha", F, 1, 1},       {"val", F, 1, 16},         {"paint_fn", I, 1, 16},
    {"paint_fn_arg", F, 1, 64}, {"paint_op", I, 1, 16}, {"paint_op_arg", F, 1, 64}, {"val_mode", I, 1, 16},
    {"val_mode_arg", F, 1, 16}, {"blend_type", I, 1, 4}, {"value_range_mode", I, 1, 1}, {"tm_sec", F, 1, 1},
    {"tm_tr_s", F, 1, 1},     {"tm_tr_e", F, 1, 1},     {"tm_frame", I, 1, 1},
    // The alpha of each colour of `color` (which holds hue, saturation and
    // lightness only), so a translucent theme colour stays translucent.
    {"color_a", F, 1, 16},
};

/// True when a function or operation argument of the paint refers to the
/// time quantity "t".
bool paint_uses_time(const Paint_Record& pr) {
    auto is_time = [](int32_t kind, int32_t ref) { return kind == Paint_Arg::k_quantity && ref == k_q_t; };
    for (std::size_t k = 0; k < static_cast<std::size_t>(Paint_Record::k_slots); ++k)
        for (std::size_t a = 0; a < static_cast<std::size_t>(Paint_Record::k_args); ++a)
            if (is_time(pr.fn_kind[k][a], pr.fn_ref[k][a]) || is_time(pr.op_kind[k][a], pr.op_ref[k][a])) return true;
    return false;
}

// An argument as the shape programs read it (Shape_Arg).
float encode_arg(float value, int32_t kind, int32_t ref) noexcept {
    if (value == Paint_Arg::k_unset) return Paint_Arg::k_unset;
    switch (kind) {
    case Paint_Arg::k_number: return value;
    case Paint_Arg::k_quantity: return static_cast<float>(k_arg_ref) + static_cast<float>(ref);
    case Paint_Arg::k_color: return static_cast<float>(k_arg_ref + k_arg_color) + static_cast<float>(ref);
    case Paint_Arg::k_result: return static_cast<float>(k_arg_ref + k_arg_result) + static_cast<float>(ref);
    default: return 0.0f;
    }
}

// True when argument `a` of operation 0 is unset or colour `c` of the element.
bool colour_arg_is(const Paint_Record& pr, std::size_t a, int32_t c) noexcept {
    return pr.op_val[0][a] == Paint_Arg::k_unset || (pr.op_kind[0][a] == Paint_Arg::k_color && pr.op_ref[0][a] == c);
}

// The short path that draws the paint as its one operation would, or
// k_op_none. "color(c0)" alone draws colour 0 as it is (an alpha or another
// colour needs the operation); "color_gradient(c0, c1, q)" alone mixes by a
// quantity of `k_gradient_by` (by y.e only as the plain two-colour gradient).
int32_t short_path(const Paint_Record& pr) noexcept {
    int32_t set_ops = 0;
    for (int32_t k = 0; k < 4; ++k) set_ops += pr.op[static_cast<std::size_t>(k)] != k_op_none ? 1 : 0;
    if (set_ops != 1) return k_op_none;
    if (pr.op[0] == k_op_color)
        return colour_arg_is(pr, 0, 0) && pr.op_val[0][1] == Paint_Arg::k_unset ? k_op_plain_color : k_op_none;
    if (pr.op[0] != k_op_color_gradient || pr.op_kind[0][2] != Paint_Arg::k_quantity) return k_op_none;
    for (std::size_t i = 0; i < k_gradient_by.size(); ++i) {
        if (pr.op_ref[0][2] != k_gradient_by[i]) continue;
        const int32_t code = k_op_gradient_x + static_cast<int32_t>(i);
        const bool plain_two_colours =
            colour_arg_is(pr, 0, 0) && colour_arg_is(pr, 1, 1) && pr.op_val[0][3] == Paint_Arg::k_unset;
        return code != k_op_gradient_y_e || plain_two_colours ? code : k_op_none;
    }
    return k_op_none;
}

} // namespace

// The variables are made on first use: text and data render views, about
// half of a skin's, never draw with a shape program, and each set costs 36
// allocations and a few kilobytes.
void RenderView::ensure_vars() {
    if (var_at_[0]) return;
    vars_.reserve(v_count);
    for (int32_t i = 0; i < v_count; ++i) {
        const Var_Def& d = k_vars[i];
        vars_.add(d.name, d.type, d.components, d.count);
        var_at_[static_cast<std::size_t>(i)] = vars_.find(d.name);
    }
}

void RenderView::add_var(std::string_view name, int32_t type, int32_t components, int32_t count) {
    ensure_vars();
    vars_.add(name, type, components, count);
}

Shader_Var* RenderView::get_var(std::string_view name) {
    ensure_vars();
    return vars_.find(name);
}

void RenderView::fill_shader_vars(const Render_Ctx& ctx) {
    ensure_vars();
    const View_Frame& frame = frame_of(ctx);
    fill_frame_vars(frame);
    count_elements(ctx);
    set_active_counts();
    for (int32_t e = 0; e < k_elems; ++e) {
        const RV_Prop* p = e < elem_count ? ctx.elem[static_cast<std::size_t>(e)] : nullptr;
        var(v_E_ON).ints()[e] = p ? 1 : 0;
        if (!p) {
            for (int32_t j = 0; j < 4; ++j) var(v_paint_fn).ints()[4 * e + j] = var(v_paint_op).ints()[4 * e + j] = -1;
            continue;
        }
        fill_element_shape(e, *p);
        fill_element_paint(e, p->paint);
        fill_element_values(e, *p);
        fill_element_colors(ctx, e, *p, frame);
    }
}

void RenderView::fill_frame_vars(const View_Frame& frame) {
    auto set_i = [this](Var v, int32_t x) { var(v).ints()[0] = x; };
    auto set_f = [this](Var v, float x) { var(v).floats()[0] = x; };
    set_i(v_inst, instance);
    set_f(v_alpha, (view_ ? view_->alpha : 1.0f) * alpha);
    set_f(v_W_W, frame.width_px);
    set_f(v_W_H, frame.height_px);
    set_f(v_S_W, frame.screen_width_px);
    set_f(v_S_H, frame.screen_height_px);
    set_f(v_V_W, view_bounds[0]);
    set_f(v_V_H, view_bounds[1]);
    set_f(v_V_X, view_bounds[2]);
    set_f(v_V_Y, view_bounds[3]);
    set_f(v_tm_sec, static_cast<float>(frame.time_s));
    set_i(v_tm_frame, static_cast<int32_t>(frame.count));
    set_f(v_tm_tr_s, 0.0f);
    set_f(v_tm_tr_e, 0.0f);
    set_i(v_value_range_mode, view_ && view_->bipolar == 1 ? k_range_bipolar : k_range_unipolar);
}

void RenderView::count_elements(const Render_Ctx& ctx) {
    int32_t e_count = 0;
    int32_t f_count = 0;
    while (e_count < k_elems && ctx.elem[static_cast<std::size_t>(e_count)]) {
        const Paint_Record& pr = ctx.elem[static_cast<std::size_t>(e_count)]->paint;
        // A paint that reads the time changes every frame.
        if (wnd_ && paint_uses_time(pr)) wnd_->note_animation();
        int32_t n = 0;
        while (n < Paint_Record::k_slots && pr.fn[static_cast<std::size_t>(n)] != -1) ++n;
        f_count = std::max(f_count, n);
        ++e_count;
    }
    elem_count = e_count;
    paint_fn_count = f_count;
}

void RenderView::set_active_counts() {
    for (Var v : {v_E_X, v_E_Y, v_E_W, v_E_H, v_E_ALPHA, v_E_STOP, v_E_SH, v_blend_type, v_N_CLR})
        var(v).active = elem_count;
    var(v_E_SH_ARG).active = 6 * elem_count;
    for (Var v : {v_E_AA_OVL, v_val_mode, v_val_mode_arg, v_val, v_color, v_color_a}) var(v).active = 4 * elem_count;
    // The element-on flags and the paint slots go up whole every time:
    // uniforms live in the program, which other render views share, so a
    // shorter upload would leave their elements and functions behind.
    var(v_E_ON).active = k_elems;
    var(v_paint_fn).active = 4 * k_elems;
    var(v_paint_fn_arg).active = 16 * k_elems;
    var(v_paint_op).active = 4 * k_elems;
    var(v_paint_op_arg).active = 16 * k_elems;
}

void RenderView::fill_element_shape(int32_t e, const RV_Prop& p) {
    auto set_f = [this](Var v, float x, int32_t at) { var(v).floats()[at] = x; };
    set_f(v_E_X, p.rect.x, e);
    set_f(v_E_Y, p.rect.y, e);
    set_f(v_E_W, p.rect.w, e);
    set_f(v_E_H, p.rect.h, e);
    set_f(v_E_ALPHA, p.alpha, e);
    var(v_E_STOP).ints()[e] = p.embed_stop;
    var(v_E_SH).ints()[e] = p.shape;
    for (int32_t i = 0; i < 6; ++i) {
        const Paint_Arg& a = p.shape_args[static_cast<std::size_t>(i)];
        set_f(v_E_SH_ARG, encode_arg(a.value, a.kind, a.ref), 6 * e + i);
    }
    for (int32_t i = 0; i < 4; ++i) set_f(v_E_AA_OVL, p.overlap[static_cast<std::size_t>(i)], 4 * e + i);
}

void RenderView::fill_element_paint(int32_t e, const Paint_Record& pr) {
    int32_t* pfn = var(v_paint_fn).ints();
    float* pfn_arg = var(v_paint_fn_arg).floats();
    int32_t* pop = var(v_paint_op).ints();
    float* pop_arg = var(v_paint_op_arg).floats();
    bool fn_open = true;
    for (int32_t j = 0; j < 4; ++j) {
        const auto sj = static_cast<std::size_t>(j);
        fn_open = fn_open && pr.fn[sj] != -1;
        pfn[4 * e + j] = fn_open ? pr.fn[sj] : -1;
        for (int32_t a = 0; a < 4; ++a) {
            const auto sa = static_cast<std::size_t>(a);
            pfn_arg[4 * (4 * e + j) + a] =
                fn_open ? encode_arg(pr.fn_val[sj][sa], pr.fn_kind[sj][sa], pr.fn_ref[sj][sa]) : Paint_Arg::k_unset;
        }
    }

    if (const int32_t fast = short_path(pr); fast != k_op_none) {
        pop[4 * e] = fast;
        for (int32_t k = 1; k < 4; ++k) pop[4 * e + k] = -1;
        return;
    }
    bool op_open = true;
    for (int32_t k = 0; k < 4; ++k) {
        const auto sk = static_cast<std::size_t>(k);
        pop[4 * e + k] = pr.op[sk];
        op_open = op_open && pr.op[sk] != -1;
        for (int32_t a = 0; a < 4; ++a) {
            const auto sa = static_cast<std::size_t>(a);
            if (op_open) pop_arg[4 * (4 * e + k) + a] = encode_arg(pr.op_val[sk][sa], pr.op_kind[sk][sa], pr.op_ref[sk][sa]);
        }
    }
}

void RenderView::fill_element_values(int32_t e, const RV_Prop& p) {
    var(v_blend_type).ints()[e] = p.blend;
    for (int32_t i = 0; i < 4; ++i) {
        const auto si = static_cast<std::size_t>(i);
        var(v_val_mode).ints()[4 * e + i] = p.value_modes[si];
        var(v_val_mode_arg).floats()[4 * e + i] = p.value_args[si];
        var(v_val).floats()[4 * e + i] = p.values[si];
    }
}

void RenderView::fill_element_colors(const Render_Ctx& ctx, int32_t e, const RV_Prop& p, const View_Frame& frame) {
    const Color_Transition* t = &transition;
    if (e == 0) {
        t = &update_transition(ctx, p);
    } else {
        Color_Transition& own = elem_transitions[static_cast<std::size_t>(e - 1)];
        const auto adjust = static_cast<double>(frame.color_fade_adjust);
        const auto now = static_cast<double>(static_cast<float>(frame.time_s));
        own.update(now, (1.0 + adjust) * transition_time, transition_curve, p.colors);
        if (own.start_time != -1.0 && wnd_) wnd_->note_animation();
        t = &own;
    }
    float* clr = var(v_color).floats();
    float* clr_a = var(v_color_a).floats();
    const int32_t n_clr = std::clamp(p.colors.count, 0, Color_List::k_max);
    for (int32_t c = 0; c < n_clr; ++c) {
        const Color4& col = t->get_color(c);
        for (int32_t k = 0; k < 3; ++k) clr[3 * (4 * e + c) + k] = col[static_cast<std::size_t>(k)];
        clr_a[4 * e + c] = col[3];
    }
    var(v_N_CLR).ints()[e] = n_clr;
}

} // namespace QEV::UI
