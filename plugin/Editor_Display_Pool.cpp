#include "plugin/Editor_Display_Pool.h"

#include "plugin/X11_Editor.h"

#include "foundation/Debug_Log.h"

#include <poll.h>
#include <unistd.h>

#include <array>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <utility>

namespace QEV::PLUG {

namespace {

// Plain records and a mutex: nothing runs at process exit (the GL driver
// may be gone by then); the module's unload closes what is kept.
struct Kept_List {
    std::mutex mutex;
    std::array<Editor_Display, k_kept_editor_displays> kept{};
    std::size_t count = 0;
};

Kept_List& kept_list() {
    static Kept_List list;
    return list;
}

} // namespace

bool kept_editor_display_ended(const Editor_Display& d) noexcept {
    if (!d.dpy) return true;
    pollfd p{ConnectionNumber(d.dpy), POLLIN | POLLRDHUP, 0};
    return ::poll(&p, 1, 0) > 0 && (p.revents & (POLLHUP | POLLERR | POLLRDHUP | POLLNVAL)) != 0;
}

bool kept_editor_display_is_current(const Editor_Display& d) noexcept {
    // A new editor opens the display DISPLAY names (XOpenDisplay(nullptr)),
    // which the host may have changed since the kept one was opened.
    const char* now = std::getenv("DISPLAY");
    const char* kept = d.dpy ? DisplayString(d.dpy) : nullptr;
    return now && kept && std::strcmp(now, kept) == 0;
}

Editor_Display take_kept_editor_display() noexcept {
    Kept_List& l = kept_list();
    for (;;) {
        Editor_Display d;
        {
            std::lock_guard lock(l.mutex);
            if (l.count == 0) return {};
            d = std::exchange(l.kept[--l.count], Editor_Display{});
        }
        if (kept_editor_display_ended(d)) {
            // Any request on it would reach the host's X I/O-error handler
            // (Xlib's own ends the process): the socket is closed and the
            // connection's memory left behind.
            dlog().print_tag("iplug2", 0, "warning: a kept editor connection ended with its X server; a new one is opened");
            ::close(ConnectionNumber(d.dpy));
            continue;
        }
        if (kept_editor_display_is_current(d)) return d;
        close_editor_display(d);
    }
}

void keep_editor_display(Editor_Display& d) noexcept {
    if (!d.dpy) return;
    if (!d.ctx) {
        close_editor_display(d);
        return;
    }
    // Events of the editor's window still queued would reach the next
    // editor on this connection.
    XSync(d.dpy, True);
    Kept_List& l = kept_list();
    {
        std::lock_guard lock(l.mutex);
        if (l.count < l.kept.size()) {
            l.kept[l.count++] = std::exchange(d, Editor_Display{});
            return;
        }
    }
    close_editor_display(d);
}

void close_editor_display(Editor_Display& d) noexcept {
    if (!d.dpy) return;
    if (d.ctx) glXDestroyContext(d.dpy, d.ctx);
    if (d.colormap) XFreeColormap(d.dpy, d.colormap);
    XCloseDisplay(d.dpy);
    d = {};
}

void close_kept_editor_displays() noexcept {
    Kept_List& l = kept_list();
    std::array<Editor_Display, k_kept_editor_displays> closing{};
    std::size_t n = 0;
    {
        std::lock_guard lock(l.mutex);
        n = std::exchange(l.count, 0);
        for (std::size_t i = 0; i < n; ++i) closing[i] = std::exchange(l.kept[i], Editor_Display{});
    }
    for (std::size_t i = 0; i < n; ++i) close_editor_display(closing[i]);
}

std::size_t kept_editor_displays() noexcept {
    Kept_List& l = kept_list();
    std::lock_guard lock(l.mutex);
    return l.count;
}

} // namespace QEV::PLUG
