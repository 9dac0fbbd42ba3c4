#pragma once
// What a view hands to one render view for one draw: the active render
// property of each element slot, for a cell draw the cell, and the values
// every draw of the frame shares.

#include <array>
#include <cstdint>

struct NVGcontext;

namespace QEV::UI {

class RV_Prop;
class SHADER_LIB;
struct Render_Item;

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
