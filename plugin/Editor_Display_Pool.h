#pragma once
// X connections, each with the editors' GLX context, kept after an editor
// closes for the next one to open on. A new connection makes the GL driver
// set up its screen again (the driver loaded and probed: tens of
// milliseconds on a software GL), and a new context compiles the driver's
// own programs again at its first frames (the copy that presents the kept
// picture); an editor that takes a kept connection and context skips both.
// A kept context holds none of an editor's GL objects (the editor deletes
// them before it gives the context back) and is current nowhere.
//
// At most `k_kept_editor_displays` are kept, process-wide (the module's
// editors share them); a further one given back is closed. The module's
// unload closes the kept ones (`close_kept_editor_displays`, declared in
// `plugin/X11_Editor.h` for the entry points, which include no GL header). Everything
// runs on the host's main thread; a lock keeps the list whole should two
// threads of a host ever call in. [main-thread]

#include "vg/GL_Api.h"

#include <epoxy/glx.h>

#include <cstddef>

namespace QEV::PLUG {

/// One X connection with the editors' frame buffer configuration, a GL
/// context made for it and the colormap of its visual. All null: none.
struct Editor_Display {
    Display* dpy = nullptr;
    GLXFBConfig config = nullptr;
    GLXContext ctx = nullptr;
    Colormap colormap = 0;
};

constexpr std::size_t k_kept_editor_displays = 2;

/// The connection kept last that can still serve, now the caller's; all null
/// when none is kept. A kept connection whose server hung up is dropped
/// without a request; one to another display than DISPLAY now names is
/// closed.
Editor_Display take_kept_editor_display() noexcept;
/// True when the connection's server hung up (its socket says so; no
/// request is made).
bool kept_editor_display_ended(const Editor_Display& d) noexcept;
/// True when the connection is to the display DISPLAY names now.
bool kept_editor_display_is_current(const Editor_Display& d) noexcept;
/// Keeps `d` (its context current nowhere, no window of the editor left on
/// it) for a later editor; closes it when the list is full. The events still
/// queued on the connection are dropped. `d` is left all null.
void keep_editor_display(Editor_Display& d) noexcept;
/// Destroys the context and the colormap and closes the connection; `d` is
/// left all null.
void close_editor_display(Editor_Display& d) noexcept;
} // namespace QEV::PLUG
