#pragma once
// A GL context for tests and benchmarks: a hidden GLFW window whose context
// draws into an off-screen framebuffer of a given size, read back as
// 0xAARRGGBB words. When no X display is set, an Xvfb server is started on a
// free display number for the life of the process.

#include "vg/GL_Api.h"

#include <cstdint>
#include <string>
#include <vector>

struct GLFWwindow;

namespace testsupport {

/// Makes sure an X display can be reached: DISPLAY when it is set, else an
/// Xvfb started here (once per process, stopped at exit). False with the
/// reason in `error` when none can be had.
bool ensure_display(std::string& error);

class GL_Test_Context {
public:
    enum class Profile { default_context, core_3_2 };

    GL_Test_Context(int32_t width, int32_t height, Profile profile = Profile::default_context);
    ~GL_Test_Context();
    GL_Test_Context(const GL_Test_Context&) = delete;
    GL_Test_Context& operator=(const GL_Test_Context&) = delete;

    bool ok() const { return error_.empty(); }
    const std::string& error() const { return error_; }
    int32_t width() const { return width_; }
    int32_t height() const { return height_; }

    /// Binds the off-screen framebuffer and sets the viewport to all of it.
    void bind() const;
    void clear(float r, float g, float b, float a) const;
    /// Fills a rectangle (top-left origin, pixels) through the GL clear path:
    /// a plain GL draw that involves no vector graphics.
    void fill_rect(int32_t x, int32_t y, int32_t w, int32_t h, float r, float g, float b, float a) const;
    /// The framebuffer as 0xAARRGGBB words, top row first.
    std::vector<uint32_t> read_pixels() const;

private:
    GLFWwindow* window_ = nullptr;
    GLuint framebuffer_ = 0;
    GLuint color_ = 0;
    GLuint depth_stencil_ = 0;
    int32_t width_ = 0, height_ = 0;
    std::string error_;
};

} // namespace testsupport
