#pragma once
// The standalone program's desktop window: hosts the UI (`UI_Wnd_I`), makes
// the window with its OpenGL context and the vector-graphics context the UI
// draws with, turns window events into the UI's input records and runs the
// main loop, one UI frame per pass when the UI has changed. Everything runs
// on the main thread except `wake_loop`.
//
// Idle loop: an unchanged UI lets the loop wait on events until a change it
// announced is due, or without end (`I_App_UI::idle_wait_s`); an unchanged
// picture is not drawn again unless the window system lost it (a refresh
// event, a new framebuffer size). Input ends the wait as an event;
// what other threads publish for the UI (a parameter refresh, a change the
// audio thread queued, a meter report) ends it through timer 0, whose tick
// asks the UI (`I_UI_Wnd::on_update_tick`), which calls `wake_loop`: one
// empty event is posted per loop pass at most, and the pass that follows
// asks the UI whether to draw. A periodic task (`set_periodic_task`) bounds
// the wait: it runs on the main thread at the start of a pass once its
// period has passed.

#include "ui/App_UI.h"
#include "app/Window_Port.h"
#include "core/UI_Wnd_I.h"

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <string>

namespace QEV::UI {

/// Keeps a loop at most at `rate` passes per second when the buffer swap
/// does not wait for the display (a virtual display, vsync off): it sleeps
/// until the next pass is due, and never catches up on missed passes.
class Frame_Pacer {
public:
    using Clock = std::chrono::steady_clock;
    explicit Frame_Pacer(int32_t rate);
    /// The time to sleep before the next pass, given the time now.
    Clock::duration next_wait(Clock::time_point now);
    void wait();
    Clock::duration period() const { return period_; }

private:
    Clock::duration period_;
    Clock::time_point due_{};
};

class GLFW_App_Wnd final : public UI_Wnd_I, public Window_Events {
public:
    explicit GLFW_App_Wnd(std::unique_ptr<Window_Port> port);
    /// Closes the window if the loop has not, destroys the cursors, then
    /// deletes the UI.
    ~GLFW_App_Wnd() override;
    GLFW_App_Wnd(const GLFW_App_Wnd&) = delete;
    GLFW_App_Wnd& operator=(const GLFW_App_Wnd&) = delete;

    /// Takes the UI; it hosts itself in this window.
    void set_ui(std::unique_ptr<I_App_UI> ui);
    /// A task the loop runs on the main thread at least every `period_s`
    /// seconds (and no more often), before the pass's events; empty: none.
    /// What it changes in the UI is drawn by that pass.
    void set_periodic_task(std::function<void()> task, double period_s);
    I_App_UI* ui() { return ui_.get(); }

    /// Starts `ui`'s helper thread compiling the costliest shader programs
    /// in a GL context of its own, before the window exists: the driver
    /// compiles them while the views are built and the window is made. The
    /// window library must be started. Once; `init` starts it otherwise.
    void compile_programs_ahead(I_App_UI& ui);

    /// Everything from starting the window system to a shown window with a
    /// GL 3.3 context, the vector-graphics context and the cursors. False
    /// with the reason in `error()`.
    bool init();
    const std::string& error() const { return error_; }

    /// Handles events and renders until the window is asked to close (paced
    /// at the display's rate while frames are drawn, waiting on events and
    /// wakes while the UI is unchanged); then releases the UI's GL objects
    /// and the vector-graphics context while the context exists, and
    /// destroys the window.
    void run_main_loop();
    /// One pass of the loop: events, a pending resize, a frame when one is
    /// needed; true when it drew.
    bool run_pass();
    /// One frame: the part of the window the UI changed over the picture
    /// the window kept, or all of it (`whole`: the window's content was
    /// lost or resized, or nothing was kept).
    void render_frame(bool whole);
    /// Releases the GL side (UI objects, vector graphics) and the window.
    void close_window();

    // UI_Wnd_I
    void send_param_value_to_host(int32_t, double) override {}
    void set_cursor(int32_t cursor) override;
    /// The UI changed its own size: the loop applies it before the next frame.
    void notify_resize(int32_t width, int32_t height) override;
    CORE::Core* core() override;
    sz::string get_clipboard_text() override;
    void set_clipboard_text(std::string_view text) override;
    int32_t width() const override;
    int32_t height() const override;
    /// Posts one empty event to end the loop's wait, unless one is posted
    /// and no pass has run since, or the window is closed. [timer-thread]
    void wake_loop() override;

    // Window_Events
    void on_key(int32_t key, int32_t scancode, int32_t action, int32_t mods) override;
    void on_char(uint32_t code_point) override;
    void on_button(int32_t button, int32_t action, int32_t mods) override;
    void on_cursor(double x, double y) override;
    void on_scroll(double x_offset, double y_offset) override;
    void on_size(int32_t width, int32_t height) override;
    void on_refresh() override;
    void on_cursor_left() override;

    bool resize_requested() const { return resize_requested_; }
    int32_t frames() const { return frames_; }
    /// Frames per second the loop keeps to at most.
    int32_t frame_rate() const { return frame_rate_; }
    /// The longest wait on events while the helper thread's context exists.
    static constexpr double k_helper_wait_s = 0.05;

private:
    uint64_t now_ms();
    /// Sets the window to the UI's size, or, when that is larger than the
    /// screen's usable area, the UI to the largest scale that fits and the
    /// window to its size.
    void apply_ui_size();
    /// Frees the helper context once the UI's helper thread is done with it
    /// (or unconditionally while closing, after the UI waited for it).
    void release_helper_context(bool closing);
    /// Runs the periodic task when it is due; the seconds until it is due
    /// next (a large number without a task).
    double run_periodic_task();

    std::unique_ptr<Window_Port> port_;
    std::unique_ptr<I_App_UI> ui_;
    /// The framebuffer size of the last frame drawn (a change forces one).
    int32_t drawn_fw_ = -1;
    int32_t drawn_fh_ = -1;
    NVGcontext* vg_ = nullptr;
    /// Read by `wake_loop` on timer 0's thread.
    std::atomic<bool> window_open_{false};
    /// An empty event is posted and no pass has run since.
    std::atomic<bool> wake_posted_{false};
    bool cursors_made_ = false;
    bool resize_requested_ = false;
    bool refresh_requested_ = false;
    int32_t frames_ = 0;
    int32_t frame_rate_ = 60;
    /// The port's helper context while programs are compiled ahead.
    void* helper_context_ = nullptr;
    std::function<void()> periodic_task_;
    std::chrono::duration<double> task_period_{0.0};
    std::chrono::steady_clock::time_point task_due_{};
    std::string error_;
};

} // namespace QEV::UI
