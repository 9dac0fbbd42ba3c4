/*
 * Turns the current context's version text into one comparable number, trying the desktop form
 * before the OpenGL ES form; 4.5 gives 40005.
 */
#include "vg/GL_Api.h"

#include <cstdio>

namespace vg {

int32_t gl_version() noexcept {
    const auto* text = reinterpret_cast<const char*>(glGetString(GL_VERSION));
    if (!text) return 0;
    int major = 0, minor = 0;
    // "4.5 (Compatibility Profile) Mesa ..." or "OpenGL ES 3.2 ...".
    if (std::sscanf(text, "%d.%d", &major, &minor) != 2 &&
        std::sscanf(text, "OpenGL ES %d.%d", &major, &minor) != 2)
        return 0;
    return major * 10000 + minor;
}

} // namespace vg
