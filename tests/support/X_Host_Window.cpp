/*
 * Plays the embedding host over an X connection of its own: it creates and maps a window, finds
 * the editor's child window in it, sends that child synthetic events and reads its pixels back.
 * Window changes and sent events end with XSync, so the server has handled them, and reported
 * their errors, when the method returns. Errors go to one process-wide counter instead of ending
 * the process. A failed constructor leaves window_ at 0, so check ok() before using the window
 * methods.
 */
#include "support/X_Host_Window.h"

#include "support/GL_Test_Context.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <cairo.h>

#include <atomic>
#include <cstring>
#include <unordered_set>

namespace testsupport {

namespace {

// Atomic because Xlib has one error handler for the whole process, and it runs on whichever thread
// is reading its connection at that moment.
std::atomic<int> g_errors{0};

int count_error(Display*, XErrorEvent*) {
    g_errors.fetch_add(1);
    return 0;
}

} // namespace

int X_Host_Window::errors() { return g_errors.load(); }

X_Host_Window::X_Host_Window(int32_t width, int32_t height) {
    if (!ensure_display(error_)) return;
    // Installed before the connection is opened, so errors from the first request on are counted.
    XSetErrorHandler(&count_error);
    dpy_ = XOpenDisplay(nullptr);
    if (!dpy_) {
        error_ = "XOpenDisplay failed";
        return;
    }
    const int screen = DefaultScreen(dpy_);
    window_ = XCreateSimpleWindow(dpy_, RootWindow(dpy_, screen), 0, 0, static_cast<unsigned>(width),
                                  static_cast<unsigned>(height), 0, BlackPixel(dpy_, screen),
                                  BlackPixel(dpy_, screen));
    XMapWindow(dpy_, window_);
    // Waits until the server has created and mapped the window; another connection can then use
    // its id as a parent.
    XSync(dpy_, False);
}

X_Host_Window::~X_Host_Window() {
    if (!dpy_) return;
    // The server destroys child windows along with their parent, so an editor still embedded here
    // loses its window too. The XSync that follows lets errors from this arrive before the
    // connection closes.
    if (window_) XDestroyWindow(dpy_, window_);
    XSync(dpy_, False);
    XCloseDisplay(dpy_);
}

void X_Host_Window::resize(int32_t width, int32_t height) {
    XResizeWindow(dpy_, window_, static_cast<unsigned>(width), static_cast<unsigned>(height));
    XSync(dpy_, False);
}

void X_Host_Window::set_shown(bool shown) {
    if (shown)
        XMapWindow(dpy_, window_);
    else
        XUnmapWindow(dpy_, window_);
    XSync(dpy_, False);
}

void X_Host_Window::move(int32_t x, int32_t y) {
    XMoveWindow(dpy_, window_, x, y);
    XSync(dpy_, False);
}

unsigned long X_Host_Window::child() const {
    Window root = 0, parent = 0, *children = nullptr;
    unsigned n = 0;
    // The server lists children in stacking order from the bottom, so with several children the
    // lowest one is returned. The list is allocated by Xlib and has to be freed here.
    if (!XQueryTree(dpy_, window_, &root, &parent, &children, &n)) return 0;
    const unsigned long c = n > 0 ? children[0] : 0;
    if (children) XFree(children);
    return c;
}

bool X_Host_Window::window_size(unsigned long w, int32_t& width, int32_t& height) const {
    XWindowAttributes a{};
    // On failure width and height keep their old values, and a bad window id also raises the error
    // counter.
    if (!XGetWindowAttributes(dpy_, w, &a)) return false;
    width = a.width;
    height = a.height;
    return true;
}

std::vector<uint32_t> X_Host_Window::capture(unsigned long w, int32_t& width, int32_t& height) const {
    std::vector<uint32_t> out;
    if (!window_size(w, width, height) || width <= 0 || height <= 0) return out;
    // XGetImage fails for a window that is unmapped or reaches beyond the screen. The result is
    // then empty, although width and height are already set.
    XImage* img = XGetImage(dpy_, w, 0, 0, static_cast<unsigned>(width), static_cast<unsigned>(height), AllPlanes,
                            ZPixmap);
    if (!img) return out;
    out.resize(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
    // Rows are packed without padding: at width 4, pixel (1, 2) lands at index 2 * 4 + 1 = 9. The
    // server's unused top byte is replaced by full alpha, so 0x00336699 becomes 0xFF336699.
    for (int32_t y = 0; y < height; ++y)
        for (int32_t x = 0; x < width; ++x)
            out[static_cast<std::size_t>(y) * width + x] = 0xFF000000u | (XGetPixel(img, x, y) & 0xFFFFFFu);
    XDestroyImage(img);
    return out;
}

std::size_t X_Host_Window::distinct_colours(const std::vector<uint32_t>& pixels) {
    std::unordered_set<uint32_t> set(pixels.begin(), pixels.end());
    return set.size();
}

bool X_Host_Window::write_png(const std::string& path, const std::vector<uint32_t>& pixels, int32_t width,
                              int32_t height) {
    // The row copies below read width * height words, so a vector of another size is refused.
    if (pixels.size() != static_cast<std::size_t>(width) * static_cast<std::size_t>(height)) return false;
    // Cairo decides the row length in bytes, which may exceed width * 4; hence the copy row by
    // row.
    const int stride = cairo_format_stride_for_width(CAIRO_FORMAT_ARGB32, width);
    std::vector<unsigned char> buf(static_cast<std::size_t>(stride) * height);
    for (int32_t y = 0; y < height; ++y)
        std::memcpy(buf.data() + static_cast<std::size_t>(y) * stride, pixels.data() + static_cast<std::size_t>(y) * width,
                    static_cast<std::size_t>(width) * 4);
    // The surface borrows `buf` without copying it, so the buffer has to outlive the surface.
    cairo_surface_t* s = cairo_image_surface_create_for_data(buf.data(), CAIRO_FORMAT_ARGB32, width, height, stride);
    const bool ok = cairo_surface_write_to_png(s, path.c_str()) == CAIRO_STATUS_SUCCESS;
    cairo_surface_destroy(s);
    return ok;
}

void X_Host_Window::send_key(unsigned long w, unsigned long keysym, bool press, unsigned state) const {
    XEvent e{};
    e.xkey.type = press ? KeyPress : KeyRelease;
    e.xkey.display = dpy_;
    e.xkey.window = w;
    e.xkey.root = DefaultRootWindow(dpy_);
    e.xkey.state = state;
    // Key events carry a keycode, which the receiver translates back using `state`. A keysym
    // absent from the server's keyboard map gives keycode 0.
    e.xkey.keycode = XKeysymToKeycode(dpy_, keysym);
    e.xkey.same_screen = True;
    // With propagation on, an event that no client selected on `w` moves up to its ancestors, so
    // it can end at the host window.
    XSendEvent(dpy_, w, True, press ? KeyPressMask : KeyReleaseMask, &e);
    XSync(dpy_, False);
}

void X_Host_Window::send_button(unsigned long w, int32_t x, int32_t y, unsigned button, bool press) const {
    XEvent e{};
    e.xbutton.type = press ? ButtonPress : ButtonRelease;
    e.xbutton.display = dpy_;
    e.xbutton.window = w;
    e.xbutton.root = DefaultRootWindow(dpy_);
    // Relative to the top-left corner of `w`; the root coordinates and the modifier state stay 0.
    e.xbutton.x = x;
    e.xbutton.y = y;
    e.xbutton.button = button;
    e.xbutton.same_screen = True;
    XSendEvent(dpy_, w, True, press ? ButtonPressMask : ButtonReleaseMask, &e);
    XSync(dpy_, False);
}

void X_Host_Window::send_expose(unsigned long w) const {
    XEvent e{};
    e.xexpose.type = Expose;
    e.xexpose.display = dpy_;
    e.xexpose.window = w;
    // The zeroed `count` field tells the receiver that no further Expose follows, so it can
    // repaint at once.
    e.xexpose.width = 1;
    e.xexpose.height = 1;
    XSendEvent(dpy_, w, True, ExposureMask, &e);
    XSync(dpy_, False);
}

void X_Host_Window::send_leave(unsigned long w) const {
    XEvent e{};
    e.xcrossing.type = LeaveNotify;
    e.xcrossing.display = dpy_;
    e.xcrossing.window = w;
    e.xcrossing.root = DefaultRootWindow(dpy_);
    // One pixel above and left of the window's origin, so the position itself also lies outside.
    e.xcrossing.x = -1;
    e.xcrossing.y = -1;
    e.xcrossing.mode = NotifyNormal;
    e.xcrossing.detail = NotifyAncestor;
    e.xcrossing.same_screen = True;
    XSendEvent(dpy_, w, True, LeaveWindowMask, &e);
    XSync(dpy_, False);
}

void X_Host_Window::send_motion(unsigned long w, int32_t x, int32_t y, unsigned state) const {
    XEvent e{};
    e.xmotion.type = MotionNotify;
    e.xmotion.display = dpy_;
    e.xmotion.window = w;
    e.xmotion.root = DefaultRootWindow(dpy_);
    e.xmotion.x = x;
    e.xmotion.y = y;
    e.xmotion.state = state;
    e.xmotion.same_screen = True;
    XSendEvent(dpy_, w, True, PointerMotionMask, &e);
    XSync(dpy_, False);
}

unsigned long X_Host_Window::focus() const {
    Window f = 0;
    int revert = 0;
    // The answer may be 0 (no focus) or 1 (focus follows the pointer) instead of a real window id.
    XGetInputFocus(dpy_, &f, &revert);
    return f;
}

void X_Host_Window::sync() const { XSync(dpy_, False); }

} // namespace testsupport
