#pragma once
// A window's picture kept between frames: an off-screen framebuffer of the
// window's size that every frame draws into and that is copied to the
// window's back buffer before the swap. What a frame does not draw stays as
// the frame before left it, so a frame may redraw only the part of the
// window that changed (the window's own back buffer holds nothing usable
// after a swap).
//
// Life cycle, in the window's GL context: per frame `begin` (binds it; says
// whether it still holds the last picture) -> `clear` (all of it, or the
// part the frame redraws) -> drawing -> `present` (copies it to the
// framebuffer that was bound at `begin`, and binds that again); `release`
// before the context goes. The kept framebuffer holds colour only: the
// views' programs and the vector layer use no depth or stencil. A driver that cannot make the framebuffer gets
// today's frames: drawn whole into the window's own buffer. [main-thread]

#include "vg/GL_Api.h"
#include "vg/Composite_Target.h"

#include <cstdint>

namespace vg {

class Kept_Frame {
public:
    Kept_Frame() = default;
    /// Frees nothing: GL objects need their context (`release`).
    ~Kept_Frame() = default;
    Kept_Frame(const Kept_Frame&) = delete;
    Kept_Frame& operator=(const Kept_Frame&) = delete;

    /// Binds the kept framebuffer at `width` x `height` pixels (made, or
    /// made again at another size) and sets the viewport to all of it.
    /// True when it holds the picture the last `present` copied; false when
    /// it is new (a first frame, a new size, after `forget`), or when no
    /// framebuffer could be made: then the framebuffer bound before stays
    /// bound and the frame must draw everything.
    bool begin(int32_t width, int32_t height);
    /// Clears to opaque black (and depth and stencil where the bound
    /// framebuffer has them) all of the frame, or only `part` (window
    /// pixels, top row 0) when given; the scissor is left off.
    void clear(const Rect_I* part = nullptr);
    /// Copies the kept picture to the framebuffer bound at `begin` (the
    /// window's back buffer) and binds that again. Nothing without a kept
    /// framebuffer.
    void present();
    /// The next `begin` starts a new picture (the window's content was lost).
    void forget() noexcept { valid_ = false; }
    /// Deletes the framebuffer; needs the context it was made in.
    void release();
    /// True while frames draw into a kept framebuffer.
    bool in_use() const noexcept { return fbo_ != 0 && !failed_; }

private:
    GLuint fbo_ = 0;
    GLuint color_ = 0;
    GLint target_fbo_ = 0;
    int32_t width_ = 0, height_ = 0;
    bool valid_ = false;
    bool failed_ = false;
    bool bound_ = false;
};

} // namespace vg
