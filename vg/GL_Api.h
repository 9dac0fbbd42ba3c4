#pragma once
// The OpenGL entry points for every GL user of the program. They are linked
// from the system's libGL (Mesa through GLVND exports every core function up
// to 4.6), so no loader runs: a caller only needs a current context.

#ifndef GL_GLEXT_PROTOTYPES
#define GL_GLEXT_PROTOTYPES 1
#endif
#include <GL/gl.h>
#include <GL/glext.h>

#include <cstdint>

namespace vg {

/// Version of the current GL context as major × 10000 + minor, 0 when no
/// context is current or the version text cannot be read. [ui-thread]
int32_t gl_version() noexcept;

} // namespace vg
