// The reference the standalone's start-up, idle load and memory are measured
// against: a bare GLFW window with the standalone's kind of GL context (3.3
// core, epoxy entry points, the same size), drawing one frame of three
// coloured bands (a measurable first frame) and then waiting on events,
// redrawing only when the server asks. Run by the measuring program.
//
//   bench_app_bare_window [width height]

#include <epoxy/gl.h>
#include <GLFW/glfw3.h>

#include <cstdio>
#include <cstdlib>

namespace {

void draw(GLFWwindow* w) {
    int fw = 0, fh = 0;
    glfwGetFramebufferSize(w, &fw, &fh);
    glViewport(0, 0, fw, fh);
    glClearColor(0.1f, 0.1f, 0.1f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    glEnable(GL_SCISSOR_TEST);
    const float colours[2][3] = {{0.8f, 0.3f, 0.2f}, {0.2f, 0.5f, 0.8f}};
    for (int i = 0; i < 2; ++i) {
        glScissor(0, fh * (i + 1) / 3, fw, fh / 3);
        glClearColor(colours[i][0], colours[i][1], colours[i][2], 1.0f);
        glClear(GL_COLOR_BUFFER_BIT);
    }
    glDisable(GL_SCISSOR_TEST);
    glfwSwapBuffers(w);
}

} // namespace

int main(int argc, char** argv) {
    const int width = argc > 2 ? std::atoi(argv[1]) : 1000;
    const int height = argc > 2 ? std::atoi(argv[2]) : 621;
    if (!glfwInit()) {
        std::fprintf(stderr, "glfwInit failed\n");
        return 1;
    }
    glfwWindowHint(GLFW_CONTEXT_VERSION_MAJOR, 3);
    glfwWindowHint(GLFW_CONTEXT_VERSION_MINOR, 3);
    glfwWindowHint(GLFW_OPENGL_PROFILE, GLFW_OPENGL_CORE_PROFILE);
    glfwWindowHint(GLFW_OPENGL_FORWARD_COMPAT, GLFW_TRUE);
    GLFWwindow* w = glfwCreateWindow(width, height, "BARE GLFW", nullptr, nullptr);
    if (!w) {
        std::fprintf(stderr, "glfwCreateWindow failed\n");
        glfwTerminate();
        return 1;
    }
    glfwMakeContextCurrent(w);
    glfwSwapInterval(1);
    glfwSetWindowRefreshCallback(w, draw);
    draw(w);
    while (!glfwWindowShouldClose(w)) glfwWaitEvents();
    glfwDestroyWindow(w);
    glfwTerminate();
    return 0;
}
