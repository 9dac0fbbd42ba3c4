#pragma once
// A host's side of an embedded editor for tests: a mapped top-level X window
// the editor is made a child of, the X events a user would cause sent to the
// editor's window, and what the screen shows there read back. X errors of
// the whole process are counted while one exists (the default handler would
// end the process instead).

#include <cstdint>
#include <string>
#include <vector>

typedef struct _XDisplay Display;

namespace testsupport {

class X_Host_Window {
public:
    /// Needs a display (`ensure_display`, which starts an Xvfb when none is set).
    X_Host_Window(int32_t width, int32_t height);
    ~X_Host_Window();
    X_Host_Window(const X_Host_Window&) = delete;
    X_Host_Window& operator=(const X_Host_Window&) = delete;

    bool ok() const { return window_ != 0; }
    const std::string& error() const { return error_; }
    unsigned long window() const { return window_; }
    Display* display() const { return dpy_; }
    void resize(int32_t width, int32_t height);
    void move(int32_t x, int32_t y);
    /// Maps or unmaps the host window (a host hiding its plug-in window).
    void set_shown(bool shown);

    /// The first child window (the editor's); 0 when there is none.
    unsigned long child() const;
    /// Size of a window as the server has it.
    bool window_size(unsigned long w, int32_t& width, int32_t& height) const;
    /// The window's pixels as 0xAARRGGBB words (alpha set), top row first.
    std::vector<uint32_t> capture(unsigned long w, int32_t& width, int32_t& height) const;
    /// Distinct colours among the pixels (a blank image has one).
    static std::size_t distinct_colours(const std::vector<uint32_t>& pixels);
    /// Writes 0xAARRGGBB pixels as a PNG file.
    static bool write_png(const std::string& path, const std::vector<uint32_t>& pixels, int32_t width, int32_t height);

    /// Synthetic input to window `w` (what the server would deliver).
    void send_key(unsigned long w, unsigned long keysym, bool press, unsigned state = 0) const;
    void send_button(unsigned long w, int32_t x, int32_t y, unsigned button, bool press) const;
    void send_motion(unsigned long w, int32_t x, int32_t y, unsigned state = 0) const;
    /// The pointer leaves `w` (a normal leave, not a grab).
    void send_leave(unsigned long w) const;
    /// An Expose event for the whole of window `w` (as after being uncovered).
    void send_expose(unsigned long w) const;
    /// The window that has the keyboard focus.
    unsigned long focus() const;
    void sync() const;

    /// X errors counted since the process made its first host window.
    static int errors();

private:
    Display* dpy_ = nullptr;
    unsigned long window_ = 0;
    std::string error_;
};

} // namespace testsupport
