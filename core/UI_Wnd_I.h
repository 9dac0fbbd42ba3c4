#pragma once
// The two faces of the UI window the core needs: the window that hosts the
// UI (desktop window or plug-in editor), and the UI window object itself as
// the core drives it. Both are implemented above the core.

#include "foundation/Str.h"

#include <cstdint>
#include <string_view>

namespace QEV::CORE {
class Core;
}

namespace QEV::UI {

/// The window that hosts the UI.
class UI_Wnd_I {
public:
    virtual ~UI_Wnd_I() = default;
    /// Reports a plain value of a host-exported parameter to the plug-in
    /// host; the desktop window ignores it. [main-thread]
    virtual void send_param_value_to_host(int32_t index, double plain_value) = 0;
    virtual void set_cursor(int32_t /*cursor*/) {}
    virtual void notify_resize(int32_t /*width*/, int32_t /*height*/) {}
    virtual QEV::CORE::Core* core() { return nullptr; }
    virtual sz::string get_clipboard_text() { return {}; }
    virtual void set_clipboard_text(std::string_view /*text*/) {}
    virtual int32_t width() const { return 0; }
    virtual int32_t height() const { return 0; }
    /// An edit box of the UI opened (true) or the last one closed (false):
    /// a plug-in editor takes the keyboard focus while a box is open and
    /// gives it back when it closes. [main-thread]
    virtual void on_edit_box_open(bool /*open*/) {}
    /// Something the UI must show was published off the main thread: a host
    /// loop that waits on events wakes and asks the UI whether to draw. A
    /// host that draws on its own schedule ignores it. Never called from
    /// the audio thread. [timer-thread]
    virtual void wake_loop() {}
};

/// The UI window object as the core sees it.
class I_UI_Wnd {
public:
    virtual ~I_UI_Wnd() = default;

    virtual UI_Wnd_I* host() = 0;
    /// True once the window has been opened and while it is not being destroyed.
    virtual bool is_open() const = 0;
    /// True when the Shift key was held at the last mouse event.
    virtual bool shift_down() const { return false; }

    /// Refreshes the views bound to parameter `index` (-1: every view).
    virtual void update_param_views(int32_t index) = 0;
    virtual void on_param_changed(int32_t index) = 0;
    /// Runs the UI definition's events bound to the parameter.
    virtual void process_param_change_event(int32_t index) = 0;
    virtual void set_ui_scale_and_resize(float scale, int32_t flag) = 0;
    virtual void update_param_locked_states() = 0;
    virtual void link_meter_views(int32_t meter_count) = 0;
    virtual void enable_view_by_param(int32_t /*index*/, bool /*enable*/, std::string_view /*component*/) {}
    virtual void show_view_by_tag(std::string_view /*tag*/, bool /*visible*/) {}
    virtual void open_browser_panel(std::string_view /*page*/, std::string_view /*kind_key*/) {}
    /// Closes the edit box of the view that has one open.
    virtual void close_open_edit_box() {}
    /// Drops the UI work still pending (the window is going away).
    virtual void clear_pending_work() {}
    /// The current language's value text of a key (the key itself when the
    /// language has none).
    virtual sz::string get_lang_text(std::string_view key) { return sz::string(key); }
    /// True when the window has a level-meter view for meter `index`, and
    /// that view's ballistics settings (release in ms, peak hold in ms).
    virtual bool meter_view_settings(int32_t /*index*/, float& /*release_ms*/, float& /*hold_ms*/) { return false; }
    /// How often meter `index`'s level-meter view takes a bar and a text
    /// report (seconds); false when the window has no timed view for it.
    virtual bool meter_refresh_times(int32_t /*index*/, double& /*bar_s*/, double& /*text_s*/) { return false; }
    /// The end of a timer-0 tick while the window is open and the UI ready:
    /// a window with something new to show since its last frame (views
    /// refreshed by any thread, changes the audio thread queued, a meter
    /// report) wakes its host (`UI_Wnd_I::wake_loop`). [timer-thread]
    virtual void on_update_tick() {}
};

} // namespace QEV::UI
