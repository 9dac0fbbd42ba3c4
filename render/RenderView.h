#pragma once
// A render view: one drawn element of a view's render list (a text, a shape
// of the shader library, or a data display). The base keeps what views and
// the render-list reader set; the classes below draw.

#include "foundation/Str.h"
#include "views/Render_Ctx.h"
#include "views/UI_State.h"

#include <array>
#include <cstdint>
#include <map>
#include <vector>

namespace QEV::UI {

class UI_Wnd;
class UI_View;
struct UI_Def;

/// A colour fade of one cell (idle when `active` is false).
struct Color_Transition {
    bool active = false;
    float t = 0.0f;
};

class RenderView {
public:
    enum Type_Id : int32_t { k_shape = 0, k_text = 1, k_data = 3 };
    enum Draw_Mode : int32_t { k_draw_shader = 0, k_draw_vg = 1 };

    RenderView() = default;
    virtual ~RenderView() = default;
    RenderView(const RenderView&) = delete;
    RenderView& operator=(const RenderView&) = delete;

    /// Reads the render view's own keys under `path` of view file `file_key`
    /// ("/level" default -1, "/tag", "/size"); true when usable.
    virtual bool load(const UI_Def& def, std::string_view file_key, std::string_view path);
    /// Lays the render view out for this draw and draws it. The base fills
    /// the owner view's rectangle with vector graphics when the window has a
    /// context. [ui-thread, render side]
    virtual void run(Render_Ctx& ctx);
    virtual void render_nvg(Render_Ctx& ctx);
    /// Own size along an axis (0 x), or the owning view's size when 0.
    float get_size(int32_t axis) const;
    void set_owner_wnd(UI_Wnd* w) noexcept { wnd = w; }

    sz::string name;
    sz::string tag;
    int32_t visible = 1;
    int32_t shape_hint = -1;
    UI_Wnd* wnd = nullptr;
    UI_View* view = nullptr;
    int32_t level = -1;
    int32_t draw_mode = k_draw_shader;
    int32_t type_id = k_shape;
    std::array<float, 2> own_size{};
    std::array<float, 4> rect_px{};
    std::map<sz::string, std::vector<Color_Transition>, Str_Less> cell_transitions;
};

class RV_Box : public RenderView {
public:
    RV_Box() {
        type_id = k_shape;
        draw_mode = k_draw_shader;
    }
};

class RV_Text : public RenderView {
public:
    RV_Text() {
        type_id = k_text;
        draw_mode = k_draw_vg;
    }
    bool cursor_on = false;
    float cursor_period_s = 0.5f;
    float cursor_on_fraction = 0.5f;
};

class RV_Data : public RenderView {
public:
    RV_Data() {
        type_id = k_data;
        draw_mode = k_draw_vg;
    }
};

} // namespace QEV::UI
