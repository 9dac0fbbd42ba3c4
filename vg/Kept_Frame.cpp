/*
 * Redirects a frame's drawing into an off-screen framebuffer and copies the result to the
 * framebuffer found at `begin`. `bound_` ties each `present` to a successful `begin`, while
 * `valid_` is set by `present` and tells the next `begin` that a picture is there to build on.
 */
#include "vg/Kept_Frame.h"

#include "foundation/Debug_Log.h"

#include <algorithm>

namespace vg {

bool Kept_Frame::begin(int32_t width, int32_t height) {
    bound_ = false;
    if (failed_ || width <= 0 || height <= 0) return false;
    GLint target = 0;
    // Read before anything is bound, so a failed setup can return to it too.
    glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &target);
    if (fbo_ == 0 || width != width_ || height != height_) {
        release();
        glGenFramebuffers(1, &fbo_);
        glGenRenderbuffers(1, &color_);
        glBindRenderbuffer(GL_RENDERBUFFER, color_);
        glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, width, height);
        glBindRenderbuffer(GL_RENDERBUFFER, 0);
        glBindFramebuffer(GL_FRAMEBUFFER, fbo_);
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, color_);
        const GLenum status = glCheckFramebufferStatus(GL_FRAMEBUFFER);
        glBindFramebuffer(GL_FRAMEBUFFER, static_cast<GLuint>(target));
        if (status != GL_FRAMEBUFFER_COMPLETE) {
            dlog().print_tag("vg", 0, "warning: no off-screen framebuffer (status 0x%04x): every frame draws the whole window",
                             static_cast<unsigned>(status));
            release();
            // Not reset by `release`, so the attempt and its warning are not repeated.
            failed_ = true;
            return false;
        }
        width_ = width;
        height_ = height;
    }
    target_fbo_ = target;
    glBindFramebuffer(GL_FRAMEBUFFER, fbo_);
    glViewport(0, 0, width, height);
    bound_ = true;
    return valid_;
}

void Kept_Frame::clear(const Rect_I* part) {
    glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
    if (part) {
        GLint vp[4] = {};
        glGetIntegerv(GL_VIEWPORT, vp);
        const int32_t h = vp[3];
        glEnable(GL_SCISSOR_TEST);
        // GL counts rows from the bottom: at height 600, rows 10 to 29 start at 600 - 30 = 570.
        // Negative sizes are a GL error, hence the max.
        glScissor(part->x0, h - part->y1, std::max(0, part->x1 - part->x0), std::max(0, part->y1 - part->y0));
    }
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
    glDisable(GL_SCISSOR_TEST);
}

void Kept_Frame::present() {
    if (!bound_) return;
    bound_ = false;
    glBindFramebuffer(GL_READ_FRAMEBUFFER, fbo_);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, static_cast<GLuint>(target_fbo_));
    // A scissor left on would clip the blit.
    glDisable(GL_SCISSOR_TEST);
    glBlitFramebuffer(0, 0, width_, height_, 0, 0, width_, height_, GL_COLOR_BUFFER_BIT, GL_NEAREST);
    glBindFramebuffer(GL_FRAMEBUFFER, static_cast<GLuint>(target_fbo_));
    valid_ = true;
}

// Zeroed names make a second call harmless and force the next `begin` to build anew.
void Kept_Frame::release() {
    if (fbo_) glDeleteFramebuffers(1, &fbo_);
    if (color_) glDeleteRenderbuffers(1, &color_);
    fbo_ = color_ = 0;
    width_ = height_ = 0;
    valid_ = false;
    bound_ = false;
}

} // namespace vg
