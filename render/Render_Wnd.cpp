// The window's shader library: built once the GL context exists, released
// before it goes.

#include "render/Render_Wnd.h"

#include "core/Core.h"
#include "foundation/Debug_Log.h"
#include "platform/Platform.h"
#include "vg/VG_Extras.h"

#include <utility>

namespace QEV::UI {

bool Render_Wnd::load_shader_lib() {
    SHADER_LIB& lib = shader_lib;
    lib.shader_folder = !shader_dir.empty() ? shader_dir
                        : core              ? core->folder(CORE::shader_dir)
                                            : sz::string();
    // Linked programs are kept per user in the cache folder (a file there
    // can always be made again); `cache_dir` set by a test wins.
    if (!shader_cache_dir.empty()) {
        lib.cache_folder = shader_cache_dir;
    } else {
        const std::string cache = platform::system_folder(platform::System_Folder::user_cache);
        lib.cache_folder = cache.empty() ? sz::string() : sz::string(cache + "/orva/shader");
    }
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

void Render_Wnd::release_compiler_heap() {
    if (std::exchange(release_due_, false)) platform::release_free_heap();
    const int32_t compiled = shader_lib.build_stats.compiled;
    if (compiled > compiled_seen_ && core && core->deliverable().app_flag != 0) release_due_ = true;
    compiled_seen_ = compiled;
}

void Render_Wnd::release_gl() {
    shader_lib.release();
    shader_lib_ok_ = false;
}

} // namespace QEV::UI
