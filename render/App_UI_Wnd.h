#pragma once
// The product UI window (`ORVA_UI`) behind the host window's seam (the
// desktop window and the plug-in editors host it the same way): every
// call forwards one-to-one; the height ratio is the core's UI aspect; the
// core's face is the UI window itself.

#include "render/ORVA_UI.h"
#include "ui/App_UI.h"

namespace QEV::UI {

class App_UI_Wnd final : public I_App_UI {
public:
    explicit App_UI_Wnd(CORE::Core& core);
    /// Closes the UI window, which tells the core (the preferences are saved)
    /// when the UI was built.
    ~App_UI_Wnd() override;

    /// Builds the UI from the core's skin folder once; false when no view
    /// could be built (no skin, a broken skin). A UI that failed to build
    /// leaves the core untouched when it is deleted.
    bool build();

    I_UI_Wnd* core_face() override { return &wnd_; }
    CORE::Core* core() override { return &core_; }
    void set_host(UI_Wnd_I* host) override { wnd_.set_host(host); }
    void create_window() override;
    int32_t get_width(int32_t flag) override { return wnd_.get_width(flag); }
    int32_t get_height(int32_t flag) override { return wnd_.get_height(flag); }
    float get_ui_scale_param() override { return wnd_.get_ui_scale_param(); }
    float height_ratio() override;
    void set_vg(NVGcontext* vg) override;
    /// Builds the UI window's shader programs; on failure the box views
    /// draw their vector fallback.
    bool load_shader_lib() override { return wnd_.load_shader_lib(); }
    void compile_programs_ahead(std::function<bool()> bind, std::function<void()> unbind) override {
        wnd_.compile_programs_ahead(std::move(bind), std::move(unbind));
    }
    bool programs_ahead_done() override { return wnd_.programs_ahead_done(); }
    void release_gl() override;
    void on_wnd_opened() override { wnd_.on_wnd_opened(); }
    /// One frame; then the host hears whether an edit box opened or closed.
    void render_ui() override;
    bool needs_render() override { return wnd_.needs_render(); }
    Frame_Plan plan_frame(bool picture_kept) override { return wnd_.plan_frame(picture_kept); }
    double idle_wait_s() override { return wnd_.idle_wait_s(); }
    /// Input records; after each the host hears whether an edit box opened
    /// or closed (`UI_Wnd_I::on_edit_box_open`).
    bool on_key_event(const UI_Key_Event& e) override;
    bool on_mouse_event(const UI_Mouse_Event& e) override;
    void on_pointer_left() override;
    void set_ui_scale_by_size(int32_t width, int32_t height, bool from_host) override {
        wnd_.set_ui_scale_by_size(width, height, from_host);
    }

    UI_Wnd& wnd() noexcept { return wnd_; }

private:
    CORE::Core& core_;
    IMPL::ORVA_UI wnd_;
    bool built_ = false, tried_ = false;
};

} // namespace QEV::UI
