#pragma once
// What a view hands to one render view for one draw: the active render
// property of each element slot, for a cell draw the cell, and the values
// every draw of the frame shares.

#include <algorithm>
#include <array>
#include <cstdint>

struct NVGcontext;

namespace QEV::UI {

class RV_Prop;
class SHADER_LIB;
struct Render_Item;

/// A rectangle of window pixels, origin top-left: x0 and y0 inside, x1 and
/// y1 just outside. Empty when it has no width or no height.
struct Pixel_Rect {
    int32_t x0 = 0, y0 = 0, x1 = 0, y1 = 0;

    bool empty() const noexcept { return x1 <= x0 || y1 <= y0; }
    int64_t area() const noexcept { return empty() ? 0 : int64_t(x1 - x0) * (y1 - y0); }
    /// The smallest rectangle holding both (an empty one adds nothing).
    Pixel_Rect united(const Pixel_Rect& o) const noexcept {
        if (empty()) return o;
        if (o.empty()) return *this;
        return {std::min(x0, o.x0), std::min(y0, o.y0), std::max(x1, o.x1), std::max(y1, o.y1)};
    }
    /// The common part; empty ({0, 0, 0, 0}) when there is none.
    Pixel_Rect intersected(const Pixel_Rect& o) const noexcept {
        const Pixel_Rect r{std::max(x0, o.x0), std::max(y0, o.y0), std::min(x1, o.x1), std::min(y1, o.y1)};
        return r.empty() ? Pixel_Rect{} : r;
    }
    bool intersects(const Pixel_Rect& o) const noexcept { return !intersected(o).empty(); }
    /// True when `o` lies inside (an empty `o` always does).
    bool contains(const Pixel_Rect& o) const noexcept {
        return o.empty() || (!empty() && x0 <= o.x0 && y0 <= o.y0 && o.x1 <= x1 && o.y1 <= y1);
    }
    bool operator==(const Pixel_Rect&) const = default;
};

/// What the next frame draws: the whole window, or only `area` over the
/// picture the last frame left in the host's kept framebuffer. The host
/// clears what the frame draws (all of it, or `area`) before the views draw.
struct Frame_Plan {
    bool whole = true;
    Pixel_Rect area;  ///< window pixels; meaningful when not `whole`
};

/// The values every draw of one frame shares, taken once by the window when
/// the frame begins (`Render_Host::frame`). Without a window every field
/// keeps its default: nothing is drawn, the scale is 1. [main-thread]
struct View_Frame {
    NVGcontext* vg = nullptr;          ///< the vector-graphics context; null: nothing to draw on
    SHADER_LIB* shader_lib = nullptr;  ///< the window's shader library once ready, else null
    double time_s = 0.0;               ///< the frame's time (seconds the core has run)
    uint64_t count = 0;                ///< frames drawn before this one
    float px_per_unit = 1.0f;          ///< pixels per layout unit: display scale x window scale
    float window_scale = 1.0f;         ///< the window-scale preference alone
    /// The size the window draws at: its own, unless the host window's
    /// differs by more than one pixel and more than one per cent.
    float width_px = 0.0f, height_px = 0.0f;
    float screen_width_px = 0.0f, screen_height_px = 0.0f;
    float color_fade_adjust = 0.0f;  ///< colour transitions last (1 + this) x their time
    float font_size_adjust = 0.0f;   ///< text sizes grow by this fraction (each text bounds it)
    float font_spacing = 0.0f;       ///< letter spacing (each text bounds it)
};

/// The frame values of a draw without a window.
inline constexpr View_Frame k_no_frame{};

struct Render_Ctx {
    static constexpr int32_t k_slots = 10;
    std::array<RV_Prop*, k_slots> elem{};
    int32_t col = 0;
    int32_t row = 0;
    int32_t index = 0;
    Render_Item* item = nullptr;
    /// The frame the draw belongs to; null: the render view asks its host.
    const View_Frame* frame = nullptr;
};

} // namespace QEV::UI
