#pragma once
// The UI window with the shader library its box render views draw with. The
// host window readies the library once its GL context exists and releases
// it before the context goes (`load_shader_lib` ... `release_gl`); a window
// that never loads it draws every box with vector graphics. The product
// window is one; tests and tools make one to draw with shaders.
//
// Threads: everything here runs on the UI thread with the window's GL
// context current, except the helper thread `compile_programs_ahead`
// starts: it only compiles throwaway programs in a context of its own and
// never touches the library; `release_gl` and the destructor wait for it.
// [main-thread]

#include "foundation/Str.h"
#include "render/Shader_Lib.h"
#include "ui/UI_Wnd.h"

#include <functional>
#include <thread>

namespace QEV::UI {

class Render_Wnd : public UI_Wnd {
public:
    Render_Wnd() = default;
    ~Render_Wnd() override;

    /// Readies the shader library from the shader folder (`shader_dir`, else
    /// the core's shader folder): its vertex objects and one program, the
    /// others built on first use, linked programs cached per user
    /// (`shader_cache_dir`, else $XDG_CACHE_HOME/orva/shader; the vector
    /// context `vg` keeps its compositing program there too); logs the
    /// outcome. False leaves the box views on their fallback.
    bool load_shader_lib() override;
    /// Deletes the library's GL objects; call while the context still exists.
    void release_gl() override;
    /// Compiles the library's costliest programs ahead of their first draw
    /// on a helper thread, while this thread goes on building and drawing:
    /// the helper makes a GL context of the window's kind current with
    /// `bind` (false: nothing is compiled), calls `SHADER_LIB::compile_ahead`
    /// and gives the context back with `unbind`. Once only; called before
    /// `load_shader_lib` (while the views are built, before the window
    /// exists) the helper reads the shader texts itself. [main-thread]
    void compile_programs_ahead(std::function<bool()> bind, std::function<void()> unbind);
    /// True once the helper thread (if one was started) has finished; it is
    /// joined then, so the host may free the helper's context.
    bool programs_ahead_done();
    /// Call after each frame. In the standalone, the frame after one that
    /// compiled programs from source (a first start, a new driver or shader
    /// text) or after the helper thread was joined gives the heap the shader
    /// compiler freed back to the system (several MB on llvmpipe); one frame
    /// later, so the vector layer's program, built when that frame ended,
    /// counts too. A plug-in leaves its host's heap alone (it starts no
    /// helper thread).
    void release_compiler_heap();
    SHADER_LIB* shader_library() noexcept override { return &shader_lib; }
    bool shader_lib_ready() const noexcept override { return shader_lib_ok_; }
    /// Limits the shader library's draws to `area` (the frame's viewport
    /// turns its rows upside down); null lifts the limit.
    void clip_gl_draws(const Pixel_Rect* area) override;

    /// The shader folder used in place of the core's (tests, tools).
    sz::string shader_dir;
    /// The program cache folder used in place of the user's (tests, tools).
    sz::string shader_cache_dir;
    SHADER_LIB shader_lib;

private:
    void join_ahead();
    /// The shader folder and the program cache folder the library uses.
    sz::string shader_folder() const;
    sz::string program_cache_folder() const;

    bool shader_lib_ok_ = false;
    std::thread ahead_thread_;
    std::shared_future<void> ahead_done_;
    /// Programs compiled when the heap was last given back, and whether a
    /// frame since compiled more.
    int32_t compiled_seen_ = 0;
    bool release_due_ = false;
};

} // namespace QEV::UI
