#include "plugin/Editor_Display_Pool.h"

#include "plugin/X11_Editor.h"

#include <array>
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

Editor_Display take_kept_editor_display() noexcept {
    Kept_List& l = kept_list();
    std::lock_guard lock(l.mutex);
    if (l.count == 0) return {};
    return std::exchange(l.kept[--l.count], Editor_Display{});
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
