// The window's shader library: built once the GL context exists, released
// before it goes.

#include "vg/GL_Api.h"

#include "render/Render_Wnd.h"

#include "core/Core.h"
#include "foundation/Debug_Log.h"
#include "platform/Platform.h"
#include "vg/VG_Extras.h"

#include <algorithm>
#include <utility>

namespace QEV::UI {

sz::string Render_Wnd::shader_folder() const {
    return !shader_dir.empty() ? shader_dir : core ? core->folder(CORE::shader_dir) : sz::string();
}

sz::string Render_Wnd::program_cache_folder() const {
    // Linked programs are kept per user in the cache folder (a file there
    // can always be made again); `shader_cache_dir` set by a test wins.
    if (!shader_cache_dir.empty()) return shader_cache_dir;
    const std::string cache = platform::system_folder(platform::System_Folder::user_cache);
    return cache.empty() ? sz::string() : sz::string(cache + "/orva/shader");
}

bool Render_Wnd::load_shader_lib() {
    SHADER_LIB& lib = shader_lib;
    lib.shader_folder = shader_folder();
    lib.cache_folder = program_cache_folder();
    // The vector layer's compositing program is kept beside them (it is
    // built at the window's first frame, after this).
    vg::set_program_cache(vg, ::as_view(lib.cache_folder));
    // The plug-ins look the GL entry points up themselves (there is no
    // window library inside a host); the standalone's window library did.
    if (core && core->deliverable().app_flag == 0) lib.init_table_plg();
    else lib.init_table();
    for (int32_t i = 0; i < SHADER_LIB::k_entries; ++i) lib.set_enabled(i, true);
    shader_lib_ok_ = lib.load() && lib.setup_buffers();
    dlog().print_tag("shader", 0, shader_lib_ok_ ? "shader library ready" : "shader library failed: shapes drawn with vector graphics");
    return shader_lib_ok_;
}

Render_Wnd::~Render_Wnd() { join_ahead(); }

void Render_Wnd::compile_programs_ahead(std::function<bool()> bind, std::function<void()> unbind) {
    if (ahead_thread_.joinable() || ahead_done_.valid()) return;
    // Before the library is loaded (no window yet) the helper reads the
    // texts itself, in its own context.
    SHADER_LIB::Ahead_Texts texts;
    if (shader_lib_ok_) {
        texts = shader_lib.ahead_texts();
        if (texts.fragments.empty()) return;
    }
    std::promise<void> done;
    ahead_done_ = done.get_future().share();
    shader_lib.ahead = ahead_done_;
    ahead_thread_ = std::thread([texts = std::move(texts), folder = shader_folder(), cache = program_cache_folder(),
                                 bind = std::move(bind), unbind = std::move(unbind), done = std::move(done)]() mutable {
        if (bind()) {
            if (texts.fragments.empty()) texts = SHADER_LIB::read_ahead_texts(folder, cache);
            for (std::size_t i = 0; i < texts.fragments.size(); ++i) SHADER_LIB::compile_ahead(texts, i);
            unbind();
        }
        done.set_value();
    });
}

bool Render_Wnd::programs_ahead_done() {
    if (!ahead_thread_.joinable()) return true;
    if (ahead_done_.wait_for(std::chrono::seconds(0)) != std::future_status::ready) return false;
    ahead_thread_.join();
    // The helper's compiler memory was freed into an allocator arena of its
    // own, which keeps it: the next frame gives it back.
    release_due_ = true;
    return true;
}

void Render_Wnd::join_ahead() {
    if (ahead_thread_.joinable()) ahead_thread_.join();
}

void Render_Wnd::release_compiler_heap() {
    if (std::exchange(release_due_, false)) platform::release_free_heap();
    const int32_t compiled = shader_lib.build_stats.compiled;
    if (compiled > compiled_seen_ && core && core->deliverable().app_flag != 0) release_due_ = true;
    compiled_seen_ = compiled;
}

void Render_Wnd::clip_gl_draws(const Pixel_Rect* area) {
    shader_lib.frame_clip_on = area != nullptr && shader_lib_ok_;
    if (!shader_lib.frame_clip_on) return;
    GLint vp[4] = {};
    glGetIntegerv(GL_VIEWPORT, vp);
    const int32_t bottom = vp[1] + vp[3];
    shader_lib.frame_clip = {area->x0, bottom - area->y1, std::max(0, area->x1 - area->x0),
                             std::max(0, area->y1 - area->y0)};
}

void Render_Wnd::release_gl() {
    join_ahead();
    shader_lib.ahead = {};
    shader_lib.release();
    shader_lib_ok_ = false;
}

} // namespace QEV::UI
