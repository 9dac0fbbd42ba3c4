#pragma once
// What the desktop window needs of the window system: one window with a GL
// context, its events, cursors, clipboard and clock. `GLFW_Port` provides it
// over GLFW; tests put a fake in its place to drive the window's logic.

#include "app/Desktop_Input.h"
#include "foundation/Str.h"
#include "views/Render_Ctx.h"

#include <cstdint>
#include <string>
#include <string_view>

struct NVGcontext;

namespace QEV::UI {

/// The primary monitor as the window system reports it; only logged and
/// used to keep the first window on the screen.
struct Monitor_Report {
    bool has_monitor = false;
    float scale_x = 1.0f, scale_y = 1.0f;
    bool has_mode = false;
    int32_t width = 0, height = 0;
    int32_t red_bits = 0, green_bits = 0, blue_bits = 0;
    int32_t refresh_rate = 0;
};

/// Receives the window's events (inside `Window_Port::poll_events`).
class Window_Events {
public:
    virtual ~Window_Events() = default;
    virtual void on_key(int32_t key, int32_t scancode, int32_t action, int32_t mods) = 0;
    virtual void on_char(uint32_t code_point) = 0;
    virtual void on_button(int32_t button, int32_t action, int32_t mods) = 0;
    virtual void on_cursor(double x, double y) = 0;
    virtual void on_scroll(double x_offset, double y_offset) = 0;
    /// The window size (not the framebuffer size) changed.
    virtual void on_size(int32_t width, int32_t height) = 0;
    /// The window's contents were lost (uncovered, restored) and must be
    /// drawn again, even when nothing in the UI changed.
    virtual void on_refresh() = 0;
    /// The pointer left the window.
    virtual void on_cursor_left() = 0;
};

class Window_Port {
public:
    virtual ~Window_Port() = default;

    /// Starts the window system (again: a no-op). False when it cannot.
    virtual bool init_library() = 0;
    virtual Monitor_Report primary_monitor() = 0;
    /// Creates the hidden window with a current OpenGL 3.3 (or later)
    /// context; events go to `events`. False with the reason in `error`
    /// (no window, or no context of 3.3 or later).
    virtual bool create_window(int32_t width, int32_t height, const char* title, Window_Events* events,
                               std::string& error) = 0;
    /// Version of the window's context as major × 10000 + minor.
    virtual int32_t gl_version() = 0;
    virtual void set_aspect_ratio(int32_t width, int32_t height) = 0;
    virtual NVGcontext* create_vg() = 0;
    virtual void delete_vg(NVGcontext* vg) = 0;
    virtual void set_swap_interval(int32_t interval) = 0;
    virtual void show() = 0;
    /// Makes the eight cursors of `Cursor_Slot`; returns how many exist.
    virtual int32_t create_cursors() = 0;
    virtual void set_cursor(Cursor_Slot slot) = 0;
    virtual void destroy_cursors() = 0;

    virtual void poll_events() = 0;
    /// Waits until an event arrives or `timeout_s` passed (infinite: until
    /// an event arrives), then handles the events like `poll_events`.
    virtual void wait_events(double timeout_s) = 0;
    /// Ends a `wait_events` under way (or the next one) at once, as an event
    /// would; needs the library started. [main-thread, timer-thread]
    virtual void post_empty_event() = 0;
    virtual bool should_close() = 0;
    /// The largest size the window (its drawn area, as `set_window_size`
    /// takes it) can have on the screen: the work area of the monitor the
    /// window is on (the primary one before the window exists), which leaves
    /// out panels and docks, less the window's frame. False when the window
    /// system reports no monitor.
    virtual bool usable_area(int32_t& /*width*/, int32_t& /*height*/) { return false; }
    virtual void set_window_size(int32_t width, int32_t height) = 0;
    virtual void window_size(int32_t& width, int32_t& height) = 0;
    virtual void framebuffer_size(int32_t& width, int32_t& height) = 0;
    /// Makes the frame draw into the window's kept picture, an off-screen
    /// framebuffer of the framebuffer's size that `swap_buffers` copies to
    /// the window (vg/Kept_Frame.h); true when it still holds what the last
    /// frame drew, so a frame may redraw only a part. Default: nothing is
    /// kept and every frame draws the whole window.
    virtual bool keep_frame(int32_t /*fb_width*/, int32_t /*fb_height*/) { return false; }
    /// Viewport over the framebuffer, cleared to opaque black (colour and depth).
    virtual void begin_gl_frame(int32_t fb_width, int32_t fb_height) = 0;
    /// `begin_gl_frame` for a frame that redraws `part` (window pixels) of
    /// the kept picture: only that is cleared. Default: all of it.
    virtual void begin_gl_part(int32_t fb_width, int32_t fb_height, const Pixel_Rect& /*part*/) {
        begin_gl_frame(fb_width, fb_height);
    }
    virtual void swap_buffers() = 0;
    /// Seconds since the window system started.
    virtual double time() = 0;
    /// Modifier bits (`wl::mod_*`) of the keys held down now.
    virtual int32_t held_mods() = 0;
    virtual void cursor_pos(double& x, double& y) = 0;
    /// The system clipboard's text; empty when it holds none.
    virtual sz::string clipboard_text() = 0;
    virtual void set_clipboard_text(std::string_view text) = 0;
    /// Destroys the window and its GL context (nothing when there is none).
    virtual void destroy_window() = 0;

    /// A hidden 1 x 1 window whose GL context is of the window's kind (or,
    /// before the window exists, of the kind it is first asked for), for a
    /// helper thread's GL work; it shares no objects, and what is current
    /// here stays current. Null when the port makes none. [main-thread]
    virtual void* create_helper_context() { return nullptr; }
    /// Makes `context` (null: none) current on the calling thread; true
    /// when it is. [any-thread]
    virtual bool make_helper_current(void* /*context*/) { return false; }
    /// Destroys a helper context no thread has current any more. [main-thread]
    virtual void destroy_helper_context(void* /*context*/) {}
};

} // namespace QEV::UI
