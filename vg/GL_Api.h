#pragma once
// The OpenGL entry points for every GL user of the program, through
// libepoxy: one loader per process, resolving each function for the context
// current when it is first called. A caller only needs a current context.
// Include this header before any other GL header (GLFW's included).

#include <epoxy/gl.h>

#include <cstdint>

namespace vg {

/// Version of the current GL context as major × 10000 + minor, 0 when no
/// context is current or the version text cannot be read. [main-thread]
int32_t gl_version() noexcept;

} // namespace vg
