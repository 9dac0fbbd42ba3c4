#pragma once
// The seam between a host window (the desktop window, a plug-in editor)
// and the UI object it hosts: exactly the calls the window makes on the UI
// window (`UI_Wnd`), so the product UI is put behind it by a thin adapter
// (`App_UI_Wnd`, the one place the product UI window is made). `Standin_UI` (an empty
// frame) stands in when no UI can be built from the skin.
//
// Life cycle as the window drives it, all on the main thread:
//   set_host → create_window → get_width/get_height → (GL context made)
//   set_vg → load_shader_lib → on_wnd_opened → { input…, [plan_frame],
//   render_ui }…
//   release_gl → set_vg(nullptr) → (GL context destroyed) → delete.
// Deleting the UI tells the core (`Core::on_ui_closed`, which saves the
// preference files); the owner stops the core's timers before that.

#include "ui/UI_Events.h"
#include "core/UI_Wnd_I.h"
#include "views/Render_Ctx.h"

#include <cstdint>
#include <functional>

struct NVGcontext;

namespace QEV::CORE {
class Core;
}

namespace QEV::UI {

class I_App_UI {
public:
    virtual ~I_App_UI() = default;

    /// The UI's face for the core (`Core::set_ui_wnd`).
    virtual I_UI_Wnd* core_face() = 0;
    virtual CORE::Core* core() = 0;
    /// The window that hosts the UI (`UI_Wnd`'s host-window field).
    virtual void set_host(UI_Wnd_I* host) = 0;

    /// Loads the UI definition, language and theme and builds the views;
    /// before it the size is not known (`UI_Wnd::create_window`).
    virtual void create_window() = 0;
    /// Flag 0 pixels (including the screen scale), flag 1 points.
    virtual int32_t get_width(int32_t flag) = 0;
    virtual int32_t get_height(int32_t flag) = 0;
    /// The raw window-scale preference value.
    virtual float get_ui_scale_param() = 0;
    /// The UI's height over its width (the core's UI sizes).
    virtual float height_ratio() = 0;

    /// The vector-graphics context the UI draws with; null clears it.
    virtual void set_vg(NVGcontext* vg) = 0;
    /// Builds the shader programs in the current GL context.
    virtual bool load_shader_lib() = 0;
    /// Compiles the costliest shader programs ahead of their first draw on a
    /// helper thread, in a GL context of the window's kind that `bind`
    /// makes current there and `unbind` gives back; `programs_ahead_done`
    /// tells when the host may free that context. A UI without shader
    /// programs does nothing.
    virtual void compile_programs_ahead(std::function<bool()> /*bind*/, std::function<void()> /*unbind*/) {}
    virtual bool programs_ahead_done() { return true; }
    /// Releases every GL object of the UI (shader programs, buffers) while
    /// the GL context still exists and is current.
    virtual void release_gl() = 0;
    virtual void on_wnd_opened() = 0;
    /// Draws the views inside the vector-graphics frame the window began:
    /// everything, or what `plan_frame` planned for it.
    virtual void render_ui() = 0;
    /// For a host that keeps its picture between frames: what the next
    /// `render_ui` draws (`UI_Wnd::plan_frame`); the host clears that and
    /// keeps the rest. `picture_kept`: the host still holds what the last
    /// frame drew. A UI that cannot tell plans the whole window.
    virtual Frame_Plan plan_frame(bool /*picture_kept*/) { return {}; }
    /// Whether a frame must be drawn now; false lets the host keep the last
    /// frame on screen (no draw, no swap). A UI that cannot tell says true.
    virtual bool needs_render() { return true; }
    /// How long the window may wait for input before asking `needs_render`
    /// again (seconds); 0: ask at the next pass; infinite: nothing is due
    /// (what other threads change wakes the host through `wake_loop`).
    virtual double idle_wait_s() { return 0.0; }

    virtual bool on_key_event(const UI_Key_Event& e) = 0;
    virtual bool on_mouse_event(const UI_Mouse_Event& e) = 0;
    /// The pointer left the host window.
    virtual void on_pointer_left() {}
    /// The window now has this size in pixels: the UI takes its scale from
    /// it, unless it already has that size ("[SAME SIZE]").
    virtual void set_ui_scale_by_size(int32_t width, int32_t height, bool from_host) = 0;
};

} // namespace QEV::UI
