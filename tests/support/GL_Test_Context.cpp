/*
 * Gives tests an off-screen GL framebuffer on whatever X display can be had. The constructor first
 * calls ensure_display, which settles the display once for the process, then creates a hidden
 * window and attaches colour and depth-stencil buffers to a framebuffer. Drawing and read-back act
 * on the current context and bound framebuffer, so bind is needed again after other code binds its
 * own. Failures end up in the error text, not in exceptions.
 */
#include "support/GL_Test_Context.h"
#include "support/Xvfb_Display.h"

#include <GLFW/glfw3.h>

#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <mutex>

extern char** environ;

namespace testsupport {

namespace {

// The Xvfb this process started, stopped when the process ends.
struct Own_Xvfb {
    pid_t pid = -1;
    // GLFW closes its connection to the display before the server behind it is stopped.
    ~Own_Xvfb() {
        if (pid > 0) {
            glfwTerminate();
            stop_xvfb(pid);
        }
    }
};

Own_Xvfb& own_xvfb() {
    static Own_Xvfb x;
    return x;
}

bool start_own_xvfb(std::string& error) {
    // The screen holds the largest plug-in editor, so an editor window can
    // be read back whole.
    pid_t pid = -1;
    const std::string display = testsupport::start_xvfb("3840x2160x24", pid);
    // Recorded before the checks, so a server that started but reported no display is still
    // stopped at exit.
    own_xvfb().pid = pid;
    if (pid <= 0) {
        error = "cannot start Xvfb (package xvfb, installed by scripts/setup)";
        return false;
    }
    if (display.empty()) {
        error = "Xvfb did not report a display number";
        return false;
    }
    ::setenv("DISPLAY", display.c_str(), 1);
    return true;
}

} // namespace

bool ensure_display(std::string& error) {
    static std::mutex m;
    static bool ready = false;
    static std::string failure;
    std::lock_guard<std::mutex> lock(m);
    // The first outcome is final: later calls find either ready or a failure text and skip the
    // attempt, returning the same answer.
    if (!ready && failure.empty()) {
        // A display that is set but cannot be reached is replaced by Xvfb.
        const char* d = std::getenv("DISPLAY");
        // glfwInit runs here only for a non-empty DISPLAY. If it fails, start_own_xvfb replaces
        // the variable before the second try.
        ready = d && *d && glfwInit();
        if (!ready && start_own_xvfb(failure)) {
            ready = glfwInit();
            if (!ready) failure = "glfwInit failed on the Xvfb display";
        }
    }
    error = failure;
    return ready;
}

GL_Test_Context::GL_Test_Context(int32_t width, int32_t height, Profile profile) : width_(width), height_(height) {
    if (!ensure_display(error_)) return;
    // GLFW keeps hints between windows, so without this reset a core_3_2 context would pass its
    // version and profile on to a later default_context.
    glfwDefaultWindowHints();
    glfwWindowHint(GLFW_VISIBLE, GLFW_FALSE);
    if (profile == Profile::core_3_2) {
        glfwWindowHint(GLFW_CONTEXT_VERSION_MAJOR, 3);
        glfwWindowHint(GLFW_CONTEXT_VERSION_MINOR, 2);
        glfwWindowHint(GLFW_OPENGL_PROFILE, GLFW_OPENGL_CORE_PROFILE);
        glfwWindowHint(GLFW_OPENGL_FORWARD_COMPAT, GLFW_TRUE);
    }
    // The window's size is independent of width and height, since drawing goes to the framebuffer.
    window_ = glfwCreateWindow(64, 64, "test", nullptr, nullptr);
    if (!window_) {
        error_ = "glfwCreateWindow failed";
        return;
    }
    glfwMakeContextCurrent(window_);
    glGenFramebuffers(1, &framebuffer_);
    glGenRenderbuffers(1, &color_);
    glGenRenderbuffers(1, &depth_stencil_);
    glBindRenderbuffer(GL_RENDERBUFFER, color_);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, width, height);
    glBindRenderbuffer(GL_RENDERBUFFER, depth_stencil_);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH24_STENCIL8, width, height);
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer_);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, color_);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, depth_stencil_);
    // The window stays set in this case, so the destructor still releases everything.
    if (glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) error_ = "framebuffer incomplete";
    bind();
}

GL_Test_Context::~GL_Test_Context() {
    // Without a window no GL objects were made, and there is no context to delete them in.
    if (!window_) return;
    // The delete calls act on the current context, which may by now be that of another instance.
    glfwMakeContextCurrent(window_);
    glDeleteFramebuffers(1, &framebuffer_);
    glDeleteRenderbuffers(1, &color_);
    glDeleteRenderbuffers(1, &depth_stencil_);
    glfwMakeContextCurrent(nullptr);
    glfwDestroyWindow(window_);
}

void GL_Test_Context::bind() const {
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer_);
    glViewport(0, 0, width_, height_);
}

void GL_Test_Context::clear(float r, float g, float b, float a) const {
    glClearColor(r, g, b, a);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
}

void GL_Test_Context::fill_rect(int32_t x, int32_t y, int32_t w, int32_t h, float r, float g, float b, float a) const {
    GLboolean was_on = glIsEnabled(GL_SCISSOR_TEST);
    glEnable(GL_SCISSOR_TEST);
    // GL counts rows from the bottom: with a height of 100, y 10 and h 20 give a lower edge of 70.
    // The scissor box and clear colour stay changed afterwards; only the enable flag is put back.
    glScissor(x, height_ - y - h, w, h);
    glClearColor(r, g, b, a);
    glClear(GL_COLOR_BUFFER_BIT);
    if (!was_on) glDisable(GL_SCISSOR_TEST);
}

std::vector<uint32_t> GL_Test_Context::read_pixels() const {
    std::vector<uint32_t> rows(size_t(width_) * height_);
    glFinish();
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    // BGRA with the reversed packed type puts blue in the lowest byte and alpha in the highest,
    // giving 0xAARRGGBB on either byte order.
    glReadPixels(0, 0, width_, height_, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV, rows.data());
    std::vector<uint32_t> out(rows.size());
    // GL returns the bottom row first, so rows are copied in reverse: with a height of 4, output
    // row 0 comes from row 3.
    for (int32_t y = 0; y < height_; ++y)
        std::memcpy(out.data() + size_t(y) * width_, rows.data() + size_t(height_ - 1 - y) * width_, size_t(width_) * 4);
    return out;
}

} // namespace testsupport
