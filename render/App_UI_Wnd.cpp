#include "render/App_UI_Wnd.h"

#include "core/Core.h"

#include <cmath>

namespace QEV::UI {

App_UI_Wnd::App_UI_Wnd(CORE::Core& core) : core_(core) { wnd_.set_core(&core); }

App_UI_Wnd::~App_UI_Wnd() {
    // A UI that never built was never the core's UI: the core keeps its state.
    if (!built_) wnd_.core = nullptr;
    wnd_.close();
}

bool App_UI_Wnd::build() {
    if (!tried_) {
        tried_ = true;
        wnd_.create_window();
        built_ = !wnd_.get_views().empty();
    }
    return built_;
}

void App_UI_Wnd::create_window() { (void)build(); }

float App_UI_Wnd::height_ratio() {
    const float r = core_.ui_aspect_inv;
    return r > 0.0f && std::isfinite(r) ? r : wnd_.layout_ratio();
}

void App_UI_Wnd::set_vg(NVGcontext* vg) {
    // Font handles belong to the context they were made in.
    if (vg != wnd_.vg) wnd_.clear_fonts();
    wnd_.vg = vg;
}

void App_UI_Wnd::render_ui() {
    wnd_.render_ui();
    wnd_.sync_edit_box_state();
    wnd_.release_compiler_heap();
}

void App_UI_Wnd::release_gl() {
    wnd_.release_gl();
    wnd_.clear_fonts();
}

bool App_UI_Wnd::on_key_event(const UI_Key_Event& e) {
    const bool used = wnd_.on_key_event(e);
    wnd_.sync_edit_box_state();
    return used;
}

bool App_UI_Wnd::on_mouse_event(const UI_Mouse_Event& e) {
    const bool used = wnd_.on_mouse_event(e);
    wnd_.sync_edit_box_state();
    return used;
}

void App_UI_Wnd::on_pointer_left() { wnd_.on_pointer_left(); }

} // namespace QEV::UI
