// The box render view that draws with the window's shader library: its
// properties, the program and vector-graphics paths and the inner-box plan.

#include "render/RenderView.h"

#include "foundation/Debug_Log.h"
#include "foundation/Text.h"
#include "ui/Skin_Node.h"
#include "ui/UI_Def.h"
#include "render/RV_Paint.h"
#include "vg/nanovg.h"
#include "views/UI_View.h"

#include <algorithm>
#include <charconv>
#include <cmath>

namespace QEV::UI {

namespace {

constexpr std::string_view k_tag = "shader";

constexpr float k_unset_arg = static_cast<float>(k_arg_unset);

// True for an encoded argument that refers to something (not a number).
bool is_reference(float encoded) noexcept { return encoded > static_cast<float>(k_arg_ref) - 0.5f; }

// True for an encoded argument that is unset or refers to something.
bool is_unset_or_reference(float encoded) noexcept {
    return encoded < k_unset_arg + 0.5f || is_reference(encoded);
}

// Adds one program draw and the window pixels of its quad: the union of the
// elements' rectangles grown as "box2d.vert" grows them, clipped to the
// window of `w` x `h` pixels.
void count_draw(const Render_Ctx& ctx, float w, float h, SHADER_LIB::Draw_Stats& stats) {
    float lo_x = 1e9f, lo_y = 1e9f, hi_x = -1e9f, hi_y = -1e9f;
    for (int32_t e = 0; e < RenderView::k_elems; ++e) {
        const RV_Prop* p = ctx.elem[static_cast<std::size_t>(e)];
        if (!p) break;
        const auto& o = p->overlap;
        const float grow = 2.0f + std::max(o[0], 1.0f) + std::max(o[1], 0.0f) + std::max(o[3], 0.0f);
        lo_x = std::min(lo_x, p->rect.x - grow);
        lo_y = std::min(lo_y, p->rect.y - grow);
        hi_x = std::max(hi_x, p->rect.x + p->rect.w + grow);
        hi_y = std::max(hi_y, p->rect.y + p->rect.h + grow);
    }
    ++stats.draws;
    const float cw = std::min(hi_x, w) - std::max(lo_x, 0.0f);
    const float ch = std::min(hi_y, h) - std::max(lo_y, 0.0f);
    if (cw > 0.0f && ch > 0.0f) stats.pixels += static_cast<double>(cw) * static_cast<double>(ch);
}

// False when every element is empty (no width or no height, as a value bar
// at 0 is) and neither grows nor has a soft edge: its shape covers no pixel,
// only the anti-aliasing band around a line of zero width would show.
bool any_area(const Render_Ctx& ctx) {
    for (int32_t e = 0; e < RenderView::k_elems; ++e) {
        const RV_Prop* p = ctx.elem[static_cast<std::size_t>(e)];
        if (!p) break;
        if ((p->rect.w > 0.0f && p->rect.h > 0.0f) || p->overlap[1] > 0.0f || p->overlap[3] > 0.0f) return true;
    }
    return false;
}

} // namespace

// ---- box properties -------------------------------------------------------------

bool RV_Prop_Box::load(const UI_Def& def, std::string_view file_key, std::string_view path, UI_View& view,
                       Render_Host& wnd) {
    const bool base = RV_Prop::load(def, file_key, path, view, wnd);
    const Skin_Node root = def.view_root(file_key);
    auto str = [&](const char* key) { return read_val1<sz::string>(def, root, node_path(path, key)); };
    if (const sz::string d = str("/val_dir"); !d.empty()) vertical = d == "vertical" ? 1 : 0;
    if (const sz::string v = str("/val"); !v.empty()) {
        const auto [word, inner] = split_at_brackets(v, "()");
        if (word == "static") {
            value_source = 0;
            // A bracket text that is not a whole decimal number (or is out of
            // a float's range) leaves the static value as it was.
            float x = 0.0f;
            const char* b = inner.data();
            const char* e = b + inner.size();
            const auto [end, ec] = std::from_chars(b, e, x);
            if (ec == std::errc() && end == e) static_value = x;
        } else if (word == "dynamic") {
            value_source = 1;
        }
    }
    return base;
}

// ---- box render view ---------------------------------------------------------

bool RV_Box::render_shader(Render_Ctx& ctx) {
    fill_shader_vars(ctx);
    if (!any_area(ctx)) return true;  // nothing to show, no draw
    SHADER_LIB* lib = frame_of(ctx).shader_lib;
    if (!lib) return render_nvg(ctx);
    const int32_t entry =
        shape_hint < 0 && plain_element() ? SHADER_LIB::k_plain_entry
                                          : SHADER_LIB::choose_entry(shape_hint, elem_count, paint_fn_count);
    last_entry = entry;
    Shader& s = lib->table[static_cast<std::size_t>(entry)];
    // A program that did not build was logged once; its views keep the fallback.
    if (s.failed) return render_nvg(ctx);
    if (!s.attach()) {
        dlog().print_tag(k_tag, 0, "RV_Box: attach failed, fallback to NVG (iSH=%d)", entry);
        return render_nvg(ctx);
    }
    const char* owner_name = owner() ? owner()->name.c_str() : "";
    if (!s.commit_var_list(var_list(), owner_name)) {
        dlog().print_tag(k_tag, 0, "RV_Box: commit_var_list failed, fallback to NVG (iSH=%d)", entry);
        s.detach();
        return render_nvg(ctx);
    }
    bool drawn = false;
    double shaded_px = -1.0;  // below 0: the whole quad
    const float ww = var_float(v_W_W), wh = var_float(v_W_H);
    if (Inner_Plan plan; fill_inner && plan_inner(entry, plan))
        drawn = s.render_inner(row_fill_, plan.key, plan.kind, plan.inner, plan.quad, ww, wh, shaded_px);
    else
        drawn = s.render();
    const bool detached = s.detach();
    if (drawn && shaded_px < 0.0) {
        count_draw(ctx, ww, wh, lib->stats);
    } else if (drawn && shaded_px > 0.0) {
        ++lib->stats.draws;
        lib->stats.pixels += shaded_px;
    }
    if (!drawn) {
        dlog().print_tag(k_tag, 0, "RV_Box: render failed, fallback to NVG (iSH=%d)", entry);
        return render_nvg(ctx);
    }
    return detached;
}

bool RV_Box::plain_element() {
    if (elem_count != 1) return false;
    const int32_t shape = var_int(v_E_SH);
    if (shape == k_ring || shape == k_eqltriangle) return false;
    if (shape != k_shape_none && is_reference(var_float(v_E_SH_ARG))) return false;
    switch (var_int(v_paint_op)) {  // after fill_shader_vars' short paths
    case k_op_none: case k_op_plain_color: case k_op_gradient_x: case k_op_gradient_y: case k_op_gradient_s:
    case k_op_gradient_v0: case k_op_gradient_t: case k_op_gradient_y_e: break;
    default: return false;
    }
    const int32_t blend = var_int(v_blend_type);
    return blend == k_blend_over || blend == k_blend_add;
}

bool RV_Box::fills_window_flat() {
    if (elem_count != 1 || var_int(v_paint_op) != k_op_plain_color) return false;
    const int32_t shape = var_int(v_E_SH);
    if (shape != k_shape_none && !(shape == k_rect && var_float(v_E_SH_ARG) == 0.0f)) return false;
    // Every pixel centre lies at least half a pixel inside the rectangle, so
    // an edge of at most one pixel leaves full coverage; growth only adds.
    const float* aa = var(v_E_AA_OVL).floats();
    if (aa[0] > 1.0f || aa[1] < 0.0f || aa[2] > 0.0f || aa[3] > 0.0f) return false;
    if (var_float(v_alpha) < 1.0f || var_float(v_E_ALPHA) < 1.0f ||
        var_float(v_color_a) < 1.0f)
        return false;
    const float x = var_float(v_E_X), y = var_float(v_E_Y);
    return x <= 0.0f && y <= 0.0f && x + var_float(v_E_W) >= var_float(v_W_W) &&
           y + var_float(v_E_H) >= var_float(v_W_H);
}

bool RV_Box::plan_inner(int32_t entry, Inner_Plan& plan) {
    if (elem_count != 1) return false;
    auto f = [this](Var v, int32_t at = 0) { return var_float(v, at); };
    const int32_t op = var_int(v_paint_op);
    const int32_t n_clr = var_int(v_N_CLR);
    // Every input the inner rows' colours depend on.
    plan.key = {f(v_color, 0), f(v_color, 1), f(v_color, 2), f(v_color_a, 0), f(v_color, 3), f(v_color, 4),
                f(v_color, 5), f(v_color_a, 1), f(v_E_Y), f(v_E_H), f(v_V_Y), f(v_V_H), f(v_val), f(v_W_H),
                static_cast<float>(op), static_cast<float>(n_clr)};
    const float ww = f(v_W_W), wh = f(v_W_H);
    if (entry == SHADER_LIB::k_plain_entry && fills_window_flat()) {
        plan.kind = Shader::Inner::k_rows;
        plan.inner = {0, 0, static_cast<int32_t>(std::ceil(ww)), static_cast<int32_t>(std::ceil(wh))};
        plan.quad = plan.inner;
        return true;
    }
    const float x = f(v_E_X), y = f(v_E_Y), w = f(v_E_W), h = f(v_E_H);
    const float rmax = 0.5f * std::min(w, h);
    const float* o = var(v_E_AA_OVL).floats();
    const float aa = o[0] > 0.0f ? o[0] : 1.0f;
    const float arg0 = f(v_E_SH_ARG);
    const bool hint = entry == 0 || entry == 3;
    // Colour 1 shows in a gradient: the hints' with two colours or more, the
    // plain program's unless it paints colour 0 alone.
    const bool opaque = f(v_alpha) >= 1.0f && f(v_E_ALPHA) >= 1.0f && f(v_color_a, 0) >= 1.0f &&
                        (n_clr < 2 || (!hint && op == k_op_plain_color) || f(v_color_a, 1) >= 1.0f);
    // The margin inside the element past which a pixel is drawn as the
    // program draws the element's middle (shape.frag): beyond its rounded
    // corners, anti-aliasing, growth, outline and soft edge.
    float margin = 0.0f;
    if (hint) {
        // Panel and round rectangle hints: a vertical gradient of colours 0
        // and 1 with an edge and a border line; growth, outline and soft edge
        // only grow the quad.
        if (!opaque) return false;
        const float def_r = entry == 0 ? std::min(rmax * 0.08f, 8.0f) : rmax * 0.4f;
        const float r = is_unset_or_reference(arg0) ? def_r : arg0;
        margin = std::clamp(r, 0.0f, rmax) + 1.0f + aa;
        plan.kind = Shader::Inner::k_rows;
    } else if (entry == SHADER_LIB::k_plain_entry) {
        const int32_t shape = var_int(v_E_SH);
        if (shape != k_shape_none && shape != k_rect) return false;
        const float r = shape == k_rect && arg0 > k_unset_arg + 0.5f ? arg0 : 0.0f;
        margin = std::clamp(r, 0.0f, rmax) + std::fabs(o[1]) + std::max(o[2], 0.0f) + aa + std::max(o[3], 0.0f);
        if (o[2] > 0.0f) {
            plan.kind = Shader::Inner::k_empty;  // an outline: nothing inside it
        } else {
            // One colour or a gradient by y.e, y or v0: the same along a row.
            const bool rows = op == k_op_plain_color || op == k_op_gradient_y || op == k_op_gradient_v0 ||
                              op == k_op_gradient_y_e || op == k_op_none;
            if (!rows || !opaque || var_int(v_blend_type) != k_blend_over) return false;
            plan.kind = Shader::Inner::k_rows;
        }
    } else {
        return false;
    }
    margin += 2.0f;  // whole pixels and rounding to spare
    plan.inner.x = static_cast<int32_t>(std::ceil(x + margin));
    plan.inner.y = static_cast<int32_t>(std::ceil(y + margin));
    plan.inner.w = static_cast<int32_t>(std::floor(x + w - margin)) - plan.inner.x;
    plan.inner.h = static_cast<int32_t>(std::floor(y + h - margin)) - plan.inner.y;
    // Small boxes are drawn whole: the bands and the fill cost more draws
    // than their pixels save.
    if (plan.inner.w < k_min_inner_side || plan.inner.h < k_min_inner_side) return false;
    // The quad as "box2d.vert" grows it (see count_draw).
    const float grow = 2.0f + std::max(o[0], 1.0f) + std::max(o[1], 0.0f) + std::max(o[3], 0.0f);
    plan.quad.x = static_cast<int32_t>(std::floor(x - grow)) - 1;
    plan.quad.y = static_cast<int32_t>(std::floor(y - grow)) - 1;
    plan.quad.w = static_cast<int32_t>(std::ceil(x + w + grow)) + 1 - plan.quad.x;
    plan.quad.h = static_cast<int32_t>(std::ceil(y + h + grow)) + 1 - plan.quad.y;
    return true;
}

bool RV_Box::render_nvg(Render_Ctx& ctx) {
    NVGcontext* vg = frame_of(ctx).vg;
    const RV_Prop* p = first_prop(ctx);
    if (!vg || !p) return false;
    const Color_Transition& t = update_transition(ctx, *p);
    const float a = alpha * p->alpha * (owner() ? owner()->alpha : 1.0f);
    NVGcolor c[2];
    for (int32_t i = 0; i < 2; ++i) {
        const Color4& hsla = t.get_color(i);
        c[i] = nvgHSL(hsla[0], hsla[1], hsla[2]);
        c[i].a = a * hsla[3];
    }
    const float x = p->rect.x, y = p->rect.y, w = p->rect.w, h = p->rect.h;
    const NVGpaint g = nvgLinearGradient(vg, x, y, x, y + h, c[0], c[1]);
    // A path of its own: paths gather until the next begin, so without it the
    // fill would repaint whatever the previous view left in the path.
    nvgBeginPath(vg);
    nvgRect(vg, x, y, w, h);
    nvgFillPaint(vg, g);
    nvgFill(vg);
    return true;
}

} // namespace QEV::UI
