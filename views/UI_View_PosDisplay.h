#pragma once
// The position display: edits a position in three coordinates through one
// of three planes (XY, XZ, YZ). A left press sets the plane's two
// coordinates from the pointer's offset to the view centre through a
// power-law distance warp; a press in the top-left 50 px box steps the
// plane; the horizontal wheel steps the warp parameter. The coordinates and
// the warp live in parameters. The grid render view draws centre axes, the
// reference circle (the dead zone) and distance rings with the same warp.
//
// Binding: the view's parameter list gives the x, y and z coordinate and the
// warp parameter, in that order; a missing entry stays -1 ("none") and is
// never written. [main-thread]

#include "render/RenderView.h"
#include "views/UI_View.h"

namespace QEV::UI {

class RV_PosDisplay_Grid : public RenderView {
public:
    RV_PosDisplay_Grid() { draw_mode = k_draw_vg; }
    bool load_std(const UI_Def& def, const std::string& file_key, const std::string& path) {
        return load(def, file_key, path);
    }
    bool render_nvg(Render_Ctx& ctx) override;

    /// Distance warp exponent of w: 4|w| + 1, inverted for w < 0.
    static float warp_exponent(float w);
    /// Radius in px of a coordinate value on a grid `width` px wide.
    float radius_of(float value, float width) const;

    std::array<float, 4> h_axis_color{1, 1, 1, 1};
    std::array<float, 4> v_axis_color{1, 1, 1, 1};
    std::array<float, 4> ring_color_in{1, 1, 1, 1};
    std::array<float, 4> ring_color_out{1, 1, 1, 0};
    std::array<float, 4> ref_color{1, 1, 1, 1};
    float axis_width = 1.0f;
    float ring_width = 1.0f;
    float ref_width = 1.0f;
    float grid_scale = 1.0f;
    float grid_warp = 0.0f;
    /// Laid-out rectangle x, y, w, h in px (w 0: the owning view's rectangle).
    std::array<float, 4> grid_px{};
};

class UI_View_PosDisplay : public UI_View {
public:
    explicit UI_View_PosDisplay(View_Host* wnd);
    ~UI_View_PosDisplay() override;

    void onMouseClickedDown(int32_t count) override;
    void onMouseWheel() override;
    bool load(const UI_Def& def, std::string_view file_key, std::string_view node_name) override;
    /// Sets the plane's two coordinates from an offset (px) to the centre.
    void set_position(float dx, float dy);
    /// The grid's width in px: its own rectangle, else the view's.
    float grid_width() const;

    static constexpr const char* k_plane_names[3] = {"XY", "XZ", "YZ"};
    int32_t plane = 0;
    int32_t axis_h = 0;
    int32_t axis_v = 1;
    RV_PosDisplay_Grid grid;
    std::array<int32_t, 3> axis_params{-1, -1, -1};
    int32_t warp_param = -1;
};

} // namespace QEV::UI
