#pragma once
// A stand-in for the product UI when none can be built from the skin: it
// sizes itself from the window-scale preference like the UI window, follows
// the window's size into that preference, draws a frame with the product
// name and the lines that say why there is no UI (`set_message`), and writes
// one console line per key press, character and mouse-button press.

#include "ui/App_UI.h"

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace QEV::UI {

/// The lines broken so that each piece fits `max_width` as `width_of`
/// measures it: after a space, else after a "/" (a path), else between
/// characters (UTF-8 sequences kept whole); the spaces at a break are
/// dropped, an empty line stays. A piece of one character may still be
/// wider. [main-thread]
std::vector<std::string> wrap_lines(const std::vector<std::string>& lines, float max_width,
                                    const std::function<float(std::string_view)>& width_of);

class Standin_UI final : public I_App_UI, public I_UI_Wnd {
public:
    explicit Standin_UI(CORE::Core& core);
    /// Tells the core the UI is gone (which saves the preference files).
    ~Standin_UI() override;

    // I_App_UI
    I_UI_Wnd* core_face() override { return this; }
    CORE::Core* core() override { return &core_; }
    void set_host(UI_Wnd_I* host) override { host_ = host; }
    void create_window() override;
    int32_t get_width(int32_t flag) override;
    int32_t get_height(int32_t flag) override;
    float get_ui_scale_param() override;
    float height_ratio() override;
    void set_vg(NVGcontext* vg) override { vg_ = vg; }
    bool load_shader_lib() override { return true; }
    void release_gl() override {}
    void on_wnd_opened() override { open_ = true; }
    void render_ui() override;
    /// The picture changes only with the window's size and the message (the
    /// host draws a frame for a new size itself): one frame, then another
    /// only after a new message; the host waits on input meanwhile.
    bool needs_render() override;
    double idle_wait_s() override;
    bool on_key_event(const UI_Key_Event& e) override;
    bool on_mouse_event(const UI_Mouse_Event& e) override;
    void set_ui_scale_by_size(int32_t width, int32_t height, bool from_host) override;

    // I_UI_Wnd (the core's face)
    UI_Wnd_I* host() override { return host_; }
    bool is_open() const override { return open_; }
    void update_param_views(int32_t) override {}
    void on_param_changed(int32_t) override {}
    void process_param_change_event(int32_t) override {}
    /// A new window scale chosen in the UI: the host window follows.
    void set_ui_scale_and_resize(float scale, int32_t flag) override;
    void update_param_locked_states() override {}
    void link_meter_views(int32_t) override {}

    int32_t same_size_reports() const { return same_size_; }
    /// Lines drawn below the product name (what is missing, where the
    /// program looked). [main-thread]
    void set_message(std::vector<std::string> lines) {
        message_ = std::move(lines);
        drawn_ = false;
    }
    const std::vector<std::string>& message() const noexcept { return message_; }

private:
    void set_scale(float scale);
    double screen_scale() const;

    CORE::Core& core_;
    UI_Wnd_I* host_ = nullptr;
    NVGcontext* vg_ = nullptr;
    int font_ = -1;
    bool font_tried_ = false;
    std::string font_path_;
    std::vector<std::string> message_;
    bool open_ = false;
    int32_t same_size_ = 0;
    bool drawn_ = false;  ///< the current picture is on screen
};

} // namespace QEV::UI
