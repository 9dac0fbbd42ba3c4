// The position display: plane stepping, pointer-to-coordinate mapping with
// the distance warp, the warp wheel, and the grid's drawing.

#include "views/UI_View_PosDisplay.h"

#include "foundation/Param.h"
#include "foundation/Param_Table.h"
#include "views/View_Host.h"
#include "vg/nanovg.h"

#include <cmath>

namespace QEV::UI {

namespace {
// Converts between pointer offsets and coordinate values through a power-law warp, and draws a
// grid that uses the inverse of the same warp. A press either steps the plane, which picks the two
// axes to edit, or goes to `set_position`, which writes those axes' parameters. `radius_of` and
// `set_position` share `warp_exponent`, `grid_scale` and `grid_warp`, so a change to one mapping
// must be made in the other or the rings no longer match the values set. The parameter slots are
// filled by `load`, and -1 marks a slot that is never written.
constexpr int32_t k_plane_axes[3][2] = {{0, 1}, {0, 2}, {1, 2}};
constexpr float k_ring_values[7] = {0.1f, 0.2f, 0.5f, 1.0f, 5.0f, 10.0f, 20.0f};
constexpr float k_dead_zone = 0.1f;

NVGcolor rgba(const std::array<float, 4>& c) { return nvgRGBAf(c[0], c[1], c[2], c[3]); }
} // namespace

float RV_PosDisplay_Grid::warp_exponent(float w) {
    const float e = 4.0f * std::fabs(w) + 1.0f;
    // A w of 0 gives 1, a linear scale; 0.5 gives 3 and -0.5 gives 1/3. The exponent is never 0,
    // so `radius_of` can divide by it.
    return w < 0.0f ? 1.0f / e : e;
}

float RV_PosDisplay_Grid::radius_of(float value, float width) const {
    if (!(grid_scale > 0.0f)) return 0.0f;
    // Inverse of the mapping in `set_position`. With scale 20, warp 0.25 (exponent 2) and width
    // 400, value 5 gives 200 * sqrt(0.25) = 100 px, and an offset of 100 px there gives 5 again.
    return width * 0.5f * std::pow(std::fabs(value) / grid_scale, 1.0f / warp_exponent(grid_warp));
}

bool RV_PosDisplay_Grid::render_nvg(Render_Ctx& ctx) {
    NVGcontext* vg = frame_of(ctx).vg;
    if (!vg) return false;
    const float x = grid_px[0], y = grid_px[1], W = grid_px[2], H = grid_px[3];
    if (!(W > 0.0f) || !(H > 0.0f)) return false;
    const float cx = x + W / 2, cy = y + H / 2;
    auto stroke = [&](float width, NVGcolor c) {
        nvgStrokeWidth(vg, width);
        nvgStrokeColor(vg, c);
        nvgStroke(vg);
    };
    nvgBeginPath(vg);
    nvgMoveTo(vg, x, cy);
    nvgLineTo(vg, x + W, cy);
    stroke(axis_width, rgba(h_axis_color));
    nvgBeginPath(vg);
    nvgMoveTo(vg, cx, y);
    nvgLineTo(vg, cx, y + H);
    stroke(axis_width, rgba(v_axis_color));
    nvgBeginPath(vg);
    nvgCircle(vg, cx, cy, radius_of(k_dead_zone, W));
    stroke(ref_width, rgba(ref_color));
    for (float v : k_ring_values) {
        const float r = radius_of(v, W);
        // The radius as a share of half the width picks the blend between the two ring colours.
        // Rings that reach past the side edges clamp to 1 and take the outer colour.
        const float u = std::clamp(r * 2.0f / W, 0.0f, 1.0f);
        nvgBeginPath(vg);
        nvgCircle(vg, cx, cy, r);
        stroke(ring_width, nvgLerpRGBA(rgba(ring_color_in), rgba(ring_color_out), u));
    }
    return true;
}

UI_View_PosDisplay::UI_View_PosDisplay(View_Host* w) : UI_View(w) {
    type_id = k_view_pos_display;
    enable_all_mouse_events();
    grid.set_owner_wnd(w);
    grid.set_owner(this);
}

UI_View_PosDisplay::~UI_View_PosDisplay() = default;

bool UI_View_PosDisplay::load(const UI_Def& def, std::string_view file_key, std::string_view node) {
    if (!UI_View::load(def, file_key, node)) return false;
    for (std::size_t i = 0; i < 3; ++i) axis_params[i] = i < param_ids.size() ? param_ids[i] : -1;
    warp_param = param_ids.size() > 3 ? param_ids[3] : -1;
    return true;
}

float UI_View_PosDisplay::grid_width() const {
    if (grid.grid_px[2] > 0.0f) return grid.grid_px[2];
    // Used while the grid has no width of its own. The view's size is unscaled, so the UI scale
    // turns it into px.
    return (wnd ? wnd->get_ui_scale(0) : 1.0f) * size[0];
}

void UI_View_PosDisplay::onMouseClickedDown(int32_t /*count*/) {
    if (!wnd || wnd->mouse_event().button != UI_Mouse_Event::k_left_button) return;
    const float s = wnd->get_ui_scale(0);
    const float dx = wnd->mouse_event().x - s * pos[0];
    const float dy = wnd->mouse_event().y - s * pos[1];
    // The box is 50 window px at every UI scale, as only the view's origin is scaled. The press
    // ends here, so stepping the plane never moves the position.
    if (dx > 0.0f && dx < 50.0f && dy > 0.0f && dy < 50.0f) {
        plane = plane < 2 ? plane + 1 : 0;
        if (plane >= 0 && plane <= 2) {
            axis_h = k_plane_axes[plane][0];
            axis_v = k_plane_axes[plane][1];
        }
        return;
    }
    set_position(dx - s * size[0] * 0.5f, dy - s * size[1] * 0.5f);
}

void UI_View_PosDisplay::set_position(float dx, float dy) {
    const float W = grid_width();
    if (!wnd || !(W > 0.0f)) return;
    const float e = RV_PosDisplay_Grid::warp_exponent(grid.grid_warp);
    const float k = 2.0f / W;
    // The power is taken of the magnitude because a negative base with a fractional exponent gives
    // NaN; the sign is put back below.
    float X = grid.grid_scale * std::pow(std::fabs(dx) * k, e);
    float Y = grid.grid_scale * std::pow(std::fabs(dy) * k, e);
    if (dx < 0.0f) X = -X;
    // Window y grows downward, so an offset below the centre becomes a negative coordinate.
    if (dy > 0.0f) Y = -Y;
    // The dead zone is tested on the warped values, not on pixels, to agree with the reference
    // circle. Inside it neither coordinate is written.
    if (std::sqrt(X * X + Y * Y) < k_dead_zone) return;
    auto set = [&](int32_t axis, float v) {
        if (axis < 0 || axis > 2) return;
        const int32_t p = axis_params[static_cast<std::size_t>(axis)];
        // No undo step, as meant: a press writes the coordinates straight
        // through.
        if (p >= 0) wnd->set_param_value(p, v, false);
    };
    set(axis_h, X);
    set(axis_v, Y);
}

void UI_View_PosDisplay::onMouseWheel() {
    if (!wnd || warp_param < 0) return;
    const auto item = static_cast<int32_t>(grid.grid_warp + 0.1f * wnd->mouse_event().wheel_x);
    // No undo step, as meant: the warp only changes how the display maps
    // the pointer to a position.
    wnd->set_param_index(warp_param, item);
    // The warp is read back from the parameter instead of being taken from `item`, so the grid
    // follows the value the parameter holds. It becomes 0 when the table is absent, the index is
    // past its end or the type is neither float nor list.
    float v = 0.0f;
    if (const PRM::Param_Table* params = wnd->params(); params && warp_param < params->size()) {
        const PRM::Param& p = params->at(static_cast<uint32_t>(warp_param));
        if (p.type == PRM::Param::k_float || p.type == PRM::Param::k_list) v = p.get_plain_value();
    }
    grid.grid_warp = v;
}

} // namespace QEV::UI
