#pragma once
// The desktop window's window system: GLFW, with the GL entry points through
// libepoxy and the vector-graphics context over the window's GL context.

#include "app/Window_Port.h"

#include <array>
#include <functional>
#include <memory>

struct GLFWwindow;
struct GLFWcursor;

namespace vg {
class Kept_Frame;
}

namespace QEV::UI {

class GLFW_Port final : public Window_Port {
public:
    GLFW_Port();
    ~GLFW_Port() override;

    bool init_library() override;
    Monitor_Report primary_monitor() override;
    bool create_window(int32_t width, int32_t height, const char* title, Window_Events* events,
                       std::string& error) override;
    int32_t gl_version() override { return gl_version_; }
    void set_aspect_ratio(int32_t width, int32_t height) override;
    NVGcontext* create_vg() override;
    void delete_vg(NVGcontext* vg) override;
    void set_swap_interval(int32_t interval) override;
    void show() override;
    int32_t create_cursors() override;
    void set_cursor(Cursor_Slot slot) override;
    void destroy_cursors() override;
    void poll_events() override;
    void wait_events(double timeout_s) override;
    void post_empty_event() override;
    bool should_close() override;
    bool usable_area(int32_t& width, int32_t& height) override;
    void set_window_size(int32_t width, int32_t height) override;
    void window_size(int32_t& width, int32_t& height) override;
    void framebuffer_size(int32_t& width, int32_t& height) override;
    bool keep_frame(int32_t fb_width, int32_t fb_height) override;
    void begin_gl_frame(int32_t fb_width, int32_t fb_height) override;
    void begin_gl_part(int32_t fb_width, int32_t fb_height, const Pixel_Rect& part) override;
    /// Copies the kept picture to the window's back buffer, then swaps.
    void swap_buffers() override;
    double time() override;
    int32_t held_mods() override;
    void cursor_pos(double& x, double& y) override;
    sz::string clipboard_text() override;
    void set_clipboard_text(std::string_view text) override;
    void destroy_window() override;
    void* create_helper_context() override;
    bool make_helper_current(void* context) override;
    void destroy_helper_context(void* context) override;

    /// The cursor GLFW 3.3 lacks (diagonal resize) drawn as a 16 × 16 RGBA
    /// image, north-west/south-east or (mirrored) north-east/south-west.
    static std::array<unsigned char, 16 * 16 * 4> diagonal_cursor_image(bool nesw);

    /// The primary display for the core (size and content scale), 0 × 0 at
    /// scale 1 without a monitor, as it is when this is called (once, on the
    /// main thread before other threads start). Needs the window system
    /// started.
    static void install_display_provider();
    /// SIGINT and SIGTERM ask the window to close, as the close button
    /// does, so the program shuts down in order and keeps its settings. A
    /// thread that sleeps until such a signal comes wakes the waiting loop
    /// at once. Needs the window system started.
    static void install_close_signals();
    /// A window destroyed by another program (a window manager's kill) or a
    /// display connection that ends (the X server gone) ends the main loop
    /// like a close request, instead of Xlib's default of ending the
    /// process at once (status 1, nothing saved): the program then shuts
    /// down in order and saves, while the calls that still reach the
    /// display fail quietly. Other X errors are logged, not fatal. The
    /// program installs them right after the window system starts (before
    /// any thread of its own), so a display lost while it starts ends the
    /// same way; `create_window` installs them again once the window exists
    /// (GLFW resets the error handler while it makes windows and contexts),
    /// as does the program after the window's set-up. [main-thread]
    void install_display_loss_handlers();
    /// While the program starts (from before the window system opens the
    /// display until the window's loop runs), a display connection found
    /// ended on the main thread ends the program from inside the call that
    /// found it: `action` runs (it saves what can be saved and says so) and
    /// its answer is the exit status, at once, without returning into GLFW
    /// or the GL driver, which would go on with requests on the ended
    /// connection and crash. The same holds for a fault of the driver while
    /// it makes a window or context for a display that is gone (it follows
    /// null replies before Xlib reports the loss). An empty `action` ends
    /// this: a loss in the loop ends the loop. Called on the main thread,
    /// which it notes as such. [main-thread]
    static void set_start_loss_exit(std::function<int()> action);
    /// How the window was lost, if it was (see
    /// `install_display_loss_handlers`). [any-thread]
    enum class Window_Loss { none, window_destroyed, display_lost };
    static Window_Loss window_loss() noexcept;

    /// The window's size and its framebuffer's, from GLFW's size events
    /// (what `window_size` and `framebuffer_size` answer).
    void note_window_size(int32_t width, int32_t height) noexcept {
        window_w_ = width;
        window_h_ = height;
    }
    void note_framebuffer_size(int32_t width, int32_t height) noexcept {
        framebuffer_w_ = width;
        framebuffer_h_ = height;
    }

private:
    GLFWwindow* window_ = nullptr;
    std::array<GLFWcursor*, k_cursor_count> cursors_{};
    int32_t gl_version_ = 0;
    bool core_3_3_ = false;  ///< the window's context was asked for as 3.3 core
    int32_t window_w_ = 0, window_h_ = 0, framebuffer_w_ = 0, framebuffer_h_ = 0;
    /// The window's picture between frames; released with the window.
    std::unique_ptr<vg::Kept_Frame> kept_;
};

} // namespace QEV::UI
