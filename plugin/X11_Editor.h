#pragma once
// The plug-in editor: an X11 child window of the host's window with a GLX
// context, hosting the product UI as the desktop window does (the same UI
// adapter, `App_UI_Wnd`), driven by the host's run loop. The format
// bindings (VST3 view, CLAP gui) own one while the host shows the editor.
//
// Everything runs on the host's main thread: `open`, `close`, `on_timer`
// (X events, queued host requests, a frame when the picture changed; the
// host calls it about 60 times a second), `on_fd` (X events when the
// connection has input) and the size calls. The UI never calls the host
// directly: parameter edits and resize requests it makes are queued and
// sent from the next `on_timer`, outside every core lock, so a host that
// reacts inside its callback (even by closing the editor) cannot re-enter
// the UI or deadlock the core.
//
// Closing deletes the UI while the GL context is current: its GL objects go
// first, then `UI_Wnd::close` makes the core forget the UI and wait for the
// core's threads still inside it (timer 0, the audio thread's hand-overs)
// before any view is deleted.

#include "core/UI_Wnd_I.h"
#include "plugin/Editor_Rules.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

struct NVGcontext;

namespace vg {
class Kept_Frame;
}

namespace QEV::UI {
class App_UI_Wnd;
}

namespace QEV::PLUG {

class Plugin_Instance;

/// Closes the X connections and GL contexts kept for later editors
/// (`plugin/Editor_Display_Pool.h`): the module is being unloaded, or a
/// host wants them gone. Editors still open keep theirs. [main-thread]
void close_kept_editor_displays() noexcept;
/// How many connections are kept for later editors (for tests and
/// benchmarks). [main-thread]
std::size_t kept_editor_displays() noexcept;

class X11_Editor final : public UI::UI_Wnd_I {
public:
    /// What the binding asks of its host for the editor.
    struct Host {
        /// Asks the host to give the editor this size in pixels; true when
        /// the host agreed (it may have resized the editor already).
        std::function<bool(int32_t width, int32_t height)> request_resize;
    };

    X11_Editor(Plugin_Instance& instance, Host host);
    ~X11_Editor() override;
    X11_Editor(const X11_Editor&) = delete;
    X11_Editor& operator=(const X11_Editor&) = delete;

    /// Makes the child window of `parent` at the current size, its GL
    /// context and the UI. False (nothing left open) when there is no X
    /// display, no usable GLX visual or context. [main-thread]
    bool open(unsigned long parent);
    /// Deletes the UI, the GL context and the window. [main-thread]
    void close();
    bool is_open() const noexcept { return window_ != 0; }
    /// The X connection's file descriptor (-1 while closed).
    int fd() const noexcept;
    unsigned long window() const noexcept { return window_; }

    /// X events, the queued requests, then a frame when one is needed: the
    /// UI changed, or the window system or the host asked (an expose, a
    /// map, a resize, `on_shown`). An unchanged editor draws nothing; a
    /// tick then costs the X event check and a few flag reads. [main-thread]
    void on_timer();
    /// The host shows the editor (again): the next tick draws a frame.
    void on_shown() noexcept { frame_forced_ = true; }
    /// X events only. [main-thread]
    void on_fd();
    void render_frame();

    /// The size the editor has (or will open with), in pixels.
    Editor_Size size() const noexcept;
    /// The host's new size, constrained; resizes the window and gives the UI
    /// its scale from it. Returns the size taken.
    Editor_Size set_size(int64_t width, int64_t height);
    /// The host's content scale (screen pixels per point). The UI takes it as
    /// its display scale and asks the host for its new size.
    void set_content_scale(double scale);
    double content_scale() const noexcept { return content_scale_; }

    /// Figures of the last frame, for tests and benchmarks.
    struct Frame_Times {
        double ui_ms = 0.0;        ///< the UI's drawing (render_ui, with its intermediate flushes)
        double composite_ms = 0.0; ///< the last flush of the vector image onto the frame
        double swap_ms = 0.0;      ///< the buffer swap (the frame reaching the window)
        bool whole = true;         ///< the whole window was drawn, not a changed part
    };
    Frame_Times last_frame() const noexcept { return last_frame_; }
    /// Makes each frame wait for the GL to finish the UI's drawing and then
    /// the composite before taking their times (benchmarks: a software GL
    /// otherwise does all the work inside the swap).
    void set_timing_sync(bool on) noexcept { timing_sync_ = on; }
    int64_t frames() const noexcept { return frames_; }
    bool gl_ready() const noexcept { return gl_ready_; }
    bool has_keyboard_focus() const noexcept { return focus_taken_; }
    /// The UI window object (null while closed). [main-thread]
    UI::App_UI_Wnd* ui() noexcept { return ui_.get(); }

    // ---- UI_Wnd_I -------------------------------------------------------
    /// Queued; sent to the host on the main thread by the next `on_timer`.
    /// [any-thread]
    void send_param_value_to_host(int32_t index, double plain_value) override;
    void set_cursor(int32_t cursor) override;
    /// The UI's new size: queued as a resize request for the next `on_timer`.
    void notify_resize(int32_t width, int32_t height) override;
    CORE::Core* core() override;
    sz::string get_clipboard_text() override;
    void set_clipboard_text(std::string_view text) override;
    int32_t width() const override { return size().width; }
    int32_t height() const override { return size().height; }
    void on_edit_box_open(bool open) override;

private:
    struct X_State;

    /// The display, the child window and its GL context (sets `x_` and
    /// `window_`); false, with nothing left open, when one cannot be made.
    bool open_window(unsigned long parent);
    void build_ui();
    void process_events();
    void handle_event(void* event);
    /// An X button press or release (`state` the X modifier state).
    void handle_button(unsigned button, bool press, float x, float y, unsigned state);
    void handle_motion(float x, float y, unsigned state);
    void run_queued_requests();
    void apply_resize_request(Editor_Size want);
    bool try_init_gl();
    void draw_resizer();
    void take_focus();
    void give_focus_back();
    uint64_t now_ms() const;
    bool in_resizer(float x, float y) const;
    void drag_resizer(float x, float y);

    Plugin_Instance& instance_;
    Host host_;
    std::unique_ptr<X_State> x_;
    unsigned long window_ = 0;
    std::unique_ptr<UI::App_UI_Wnd> ui_;
    NVGcontext* vg_ = nullptr;
    /// The window's picture between frames, in the editor's GL context.
    std::unique_ptr<vg::Kept_Frame> kept_;
    bool gl_ready_ = false;
    bool ui_opened_ = false;
    /// Set by what the UI cannot see (opening, Expose, a map, a resize, a
    /// button on the resizer, the host showing the editor): the next tick
    /// draws a frame whether the UI changed or not.
    bool frame_forced_ = true;
    Editor_Size size_{};
    double content_scale_ = 1.0;
    bool focus_wanted_ = false; ///< an edit box is open
    bool focus_taken_ = false;
    unsigned long focus_before_ = 0;
    int32_t cursor_ = -1;
    bool dragging_ = false;
    float drag_x_ = 0.0f, drag_y_ = 0.0f;
    Editor_Size drag_start_{};
    Frame_Times last_frame_{};
    bool timing_sync_ = false;
    int64_t frames_ = 0;
    std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();
    sz::string own_clipboard_;

    // Requests the UI made, run by the next `on_timer`.
    std::mutex queue_mutex_;
    std::vector<std::pair<int32_t, double>> param_queue_;
    bool resize_pending_ = false;
    Editor_Size resize_want_{};
};

} // namespace QEV::PLUG
