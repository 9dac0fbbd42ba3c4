#pragma once
// The OpenGL target of the vector-graphics context: what is drawn between
// flushes is uploaded as a texture (only the part that changed) and blended
// over the framebuffer bound at nvgEndFrame with one textured quad.

#include "vg/nanovg.h"

enum NVGcreateFlags {
    /// Antialiased shapes (text is always antialiased).
    NVG_ANTIALIAS = 1 << 0,
    /// Strokes cover each pixel once where they overlap themselves; always
    /// true here, accepted for source compatibility.
    NVG_STENCIL_STROKES = 1 << 1,
    /// Checks and logs GL errors after each flush.
    NVG_DEBUG = 1 << 2,
};

/// Creates a context drawing over the GL context current on this thread
/// (OpenGL 3.0 or later). Returns null, with a log line, when there is no
/// current context or the compositing program cannot be built. The GL
/// context must be current at every nvgBeginFrame, nvgEndFrame and at
/// nvgDeleteGL3.
NVGcontext* nvgCreateGL3(int flags);
/// Frees the context, its fonts and its GL objects. Null is accepted.
void nvgDeleteGL3(NVGcontext* ctx);
