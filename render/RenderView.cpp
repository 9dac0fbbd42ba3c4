#include "render/RenderView.h"

#include "render/RV_Prop.h"
#include "ui/UI_Wnd.h"
#include "vg/nanovg.h"
#include "views/UI_View.h"

namespace QEV::UI {

float RenderView::get_size(int32_t axis) const {
    const std::size_t a = axis == 0 ? 0 : 1;
    if (own_size[a] != 0.0f) return own_size[a];
    return view ? view->size[a] : 0.0f;
}

void RenderView::run(Render_Ctx& ctx) {
    if (!view || !wnd) return;
    const float s = wnd->get_ui_scale(0);
    rect_px = {view->pos[0] * s, view->pos[1] * s, get_size(0) * s, get_size(1) * s};
    if (ctx.item && ctx.item->nx > 0 && ctx.item->ny > 0) {
        // Cells share the view's rectangle in an even grid.
        const float w = rect_px[2] / static_cast<float>(ctx.item->nx);
        const float h = rect_px[3] / static_cast<float>(ctx.item->ny);
        rect_px = {rect_px[0] + w * static_cast<float>(ctx.col), rect_px[1] + h * static_cast<float>(ctx.row), w, h};
    }
    render_nvg(ctx);
}

void RenderView::render_nvg(Render_Ctx& ctx) {
    NVGcontext* vg = wnd ? wnd->vg : nullptr;
    if (!vg) return;
    // Without a paint of its own (the shape library draws those) the element
    // is a plain box whose lightness follows the active property's value.
    const float v = ctx.elem[0] ? ctx.elem[0]->value : 0.5f;
    nvgBeginPath(vg);
    nvgRect(vg, rect_px[0], rect_px[1], rect_px[2], rect_px[3]);
    nvgFillColor(vg, nvgRGBAf(v, v, v, view ? view->alpha : 1.0f));
    nvgFill(vg);
}

} // namespace QEV::UI
