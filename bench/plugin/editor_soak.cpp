// Resident memory over many plug-in editor open/close rounds (audio running
// on its own thread, the host's timer driving frames), and over many
// load/unload rounds of the VST3 module, printed every `step` rounds so
// growth per round shows (run by hand, under Xvfb; not a test):
//
//   bench_editor_soak editor [ROUNDS [STEP]]
//   bench_editor_soak module [ROUNDS [STEP]]
//   bench_editor_soak glx [ROUNDS [STEP]]   (the editor's X and GL part alone)
//   bench_editor_soak ui [ROUNDS [STEP]]    (the UI built and deleted, no GL)

#include "vg/GL_Api.h"

#include "bench/support/Bench_Env.h"
#include "core/Product_Info.h"
#include "plugin/Plugin_Instance.h"
#include "plugin/VST3_Host.h"
#include "plugin/X11_Editor.h"
#include "support/GL_Test_Context.h"
#include "support/X_Host_Window.h"
#include "platform/Platform.h"
#include "product/ORVA.h"
#include "vg/nanovg.h"
#include "vg/nanovg_gl.h"
#include "render/App_UI_Wnd.h"

#include <epoxy/glx.h>
#include <X11/Xlib.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <malloc.h>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

const std::string k_so = ORVA_VST3_BUNDLE "/Contents/x86_64-linux/QK_Orva.so";
constexpr Steinberg::TUID k_cid = {'\xE4', '\x91', '\x3C', '\x7A', '\x0B', '\x5D', '\xF8', '\x62',
                                   'V',    'n',    't',    'V',    'O',    'r',    'v',    'O'};

long rss_kib() {
    std::ifstream f("/proc/self/status");
    std::string line;
    while (std::getline(f, line))
        if (line.rfind("VmRSS:", 0) == 0) return std::strtol(line.c_str() + 6, nullptr, 10);
    return 0;
}

int mapping_count() {
    std::ifstream f("/proc/self/maps");
    std::string line;
    int n = 0;
    while (std::getline(f, line)) ++n;
    return n;
}

// ORVA_SOAK_SMAPS=PREFIX copies /proc/self/smaps to PREFIX.ROUND at each
// report, so the mappings that grow can be compared.
void dump_smaps(int round) {
    const char* prefix = std::getenv("ORVA_SOAK_SMAPS");
    if (!prefix || !*prefix) return;
    std::ifstream in("/proc/self/smaps");
    std::ofstream out(std::string(prefix) + "." + std::to_string(round));
    out << in.rdbuf();
}

void report(int round, long first) {
    dump_smaps(round);
    const long now = rss_kib();
    const struct mallinfo2 mi = ::mallinfo2();
    std::printf("round %5d  rss %8ld KiB  (+%ld KiB since round 1)  heap in use %zu KiB  mappings %d\n", round, now,
                now - first, (mi.uordblks + mi.hblkhd) / 1024, mapping_count());
    std::fflush(stdout);
}

// ORVA_SOAK_TRIM=1 returns freed heap memory to the system after each round
// (tells fragmentation of the C library's heap from memory still held).
void trim_if_asked() {
    if (const char* t = std::getenv("ORVA_SOAK_TRIM"); t && *t == '1') ::malloc_trim(0);
}

int editor_rounds(int rounds, int step) {
    orva_bench::Bench_Env env("editor_soak");
    // ORVA_SOAK_DATA: another copy of the product data (one without its
    // shaders shows what the driver's shader compiles cost).
    const char* data = std::getenv("ORVA_SOAK_DATA");
    QEV::PLUG::set_module_skin_data(data && *data ? data : ORVA_DATA_COMMON_DIR);
    std::string why;
    if (!testsupport::ensure_display(why)) {
        std::fprintf(stderr, "no display: %s\n", why.c_str());
        return 1;
    }
    auto instance = QEV::PLUG::Plugin_Instance::create(QEV::CORE::k_host_vst3);
    if (!instance) return 1;
    instance->setup_processing(48000.0, 512);
    std::atomic<bool> stop{false};
    std::thread audio([&] {
        std::vector<float> l(512), r(512), ol(512), orr(512);
        const float* in[2] = {l.data(), r.data()};
        float* out[2] = {ol.data(), orr.data()};
        while (!stop.load()) {
            instance->process(in, 2, out, 2, 512, 120.0);
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    });
    long first = 0;
    for (int round = 1; round <= rounds; ++round) {
        {
            QEV::PLUG::X11_Editor editor(*instance, QEV::PLUG::X11_Editor::Host{});
            const QEV::PLUG::Editor_Size s = editor.size();
            testsupport::X_Host_Window host(s.width, s.height);
            if (!host.ok() || !editor.open(host.window())) {
                std::fprintf(stderr, "the editor did not open\n");
                break;
            }
            for (int f = 0; f < 10; ++f) {
                instance->run_main_thread_tasks();
                editor.on_timer();
            }
            editor.close();
        }
        trim_if_asked();
        if (round == 1) first = rss_kib();
        if (round == 1 || round % step == 0) report(round, first);
    }
    stop.store(true);
    audio.join();
    // ORVA_SOAK_EXIT=1 ends here, so a heap profiler lists what the rounds
    // left allocated (before the instance and the process's caches go).
    if (const char* e = std::getenv("ORVA_SOAK_EXIT"); e && *e == '1') std::_Exit(0);
    return 0;
}

// The editor's UI alone, without a window or GL: built from the skin and
// deleted, as each editor open and close does. Tells our share of the growth.
int ui_rounds(int rounds, int step) {
    orva_bench::Bench_Env env("ui_soak");
    QEV::PLUG::set_module_skin_data(ORVA_DATA_COMMON_DIR);
    auto instance = QEV::PLUG::Plugin_Instance::create(QEV::CORE::k_host_vst3);
    if (!instance) return 1;
    long first = 0;
    for (int round = 1; round <= rounds; ++round) {
        {
            QEV::UI::App_UI_Wnd ui(instance->core());
            if (!ui.build()) {
                std::fprintf(stderr, "the UI did not build\n");
                return 1;
            }
        }
        trim_if_asked();
        if (round == 1) first = rss_kib();
        if (round == 1 || round % step == 0) report(round, first);
    }
    return 0;
}

// The editor's GL part alone, as `X11_Editor::open`/`close` do it: an X
// connection, a child window, a GLX 3.3 context, ten cleared and swapped
// frames, then everything released. Tells the driver's share of the growth.
int glx_rounds(int rounds, int step) {
    std::string why;
    if (!testsupport::ensure_display(why)) return 1;
    testsupport::X_Host_Window host(1000, 621);
    long first = 0;
    for (int round = 1; round <= rounds; ++round) {
        Display* dpy = XOpenDisplay(nullptr);
        const int screen = DefaultScreen(dpy);
        static const int fb[] = {GLX_X_RENDERABLE, True, GLX_DRAWABLE_TYPE, GLX_WINDOW_BIT, GLX_RENDER_TYPE,
                                 GLX_RGBA_BIT, GLX_DOUBLEBUFFER, True, GLX_STENCIL_SIZE, 8, None};
        int count = 0;
        GLXFBConfig* configs = glXChooseFBConfig(dpy, screen, fb, &count);
        const GLXFBConfig config = configs[0];
        XFree(configs);
        XVisualInfo* vi = glXGetVisualFromFBConfig(dpy, config);
        XSetWindowAttributes wa{};
        wa.colormap = XCreateColormap(dpy, RootWindow(dpy, screen), vi->visual, AllocNone);
        const Window win = XCreateWindow(dpy, host.window(), 0, 0, 1000, 621, 0, vi->depth, InputOutput, vi->visual,
                                         CWColormap, &wa);
        XFree(vi);
        static const int attribs[] = {GLX_CONTEXT_MAJOR_VERSION_ARB, 3, GLX_CONTEXT_MINOR_VERSION_ARB, 3,
                                      GLX_CONTEXT_PROFILE_MASK_ARB, GLX_CONTEXT_CORE_PROFILE_BIT_ARB, None};
        GLXContext ctx = glXCreateContextAttribsARB(dpy, config, nullptr, True, attribs);
        XMapWindow(dpy, win);
        glXMakeCurrent(dpy, win, ctx);
        // ORVA_SOAK_VG=1 adds our vector-graphics context: a font, a rect
        // and a text per frame, deleted before the GL context.
        const char* with_vg = std::getenv("ORVA_SOAK_VG");
        NVGcontext* vg = with_vg && *with_vg == '1' ? nvgCreateGL3(NVG_ANTIALIAS | NVG_STENCIL_STROKES) : nullptr;
        const int font = vg ? nvgCreateFont(vg, "sans", platform::system_sans_font().c_str()) : -1;
        for (int f = 0; f < 10; ++f) {
            glClearColor(0.1f, 0.2f, 0.3f, 1.0f);
            glClear(GL_COLOR_BUFFER_BIT);
            if (vg) {
                nvgBeginFrame(vg, 1000, 621, 1.0f);
                nvgBeginPath(vg);
                nvgRect(vg, 10, 10, 500, 300);
                nvgFillColor(vg, nvgRGBAf(0.8f, 0.3f, 0.2f, 1.0f));
                nvgFill(vg);
                if (font >= 0) {
                    nvgFontFaceId(vg, font);
                    nvgFontSize(vg, 24.0f);
                    nvgText(vg, 50, 50, "Orva Studio", nullptr);
                }
                nvgEndFrame(vg);
            }
            glXSwapBuffers(dpy, win);
        }
        // ORVA_SOAK_SHADER=1 adds one GLSL program compiled, drawn with and
        // deleted (the driver's compiler alone, none of our code).
        if (const char* sh = std::getenv("ORVA_SOAK_SHADER"); sh && *sh == '1') {
            static const char* vs = "#version 330\nvoid main() { gl_Position = vec4(float(gl_VertexID % 2), "
                                    "float(gl_VertexID / 2), 0.0, 1.0); }\n";
            static const char* fs = "#version 330\nout vec4 c; uniform float k;\n"
                                    "void main() { c = vec4(sin(gl_FragCoord.x * k), 0.5, 0.2, 1.0); }\n";
            const GLuint v = glCreateShader(GL_VERTEX_SHADER), f = glCreateShader(GL_FRAGMENT_SHADER);
            glShaderSource(v, 1, &vs, nullptr);
            glShaderSource(f, 1, &fs, nullptr);
            glCompileShader(v);
            glCompileShader(f);
            const GLuint prog = glCreateProgram();
            glAttachShader(prog, v);
            glAttachShader(prog, f);
            glLinkProgram(prog);
            GLuint vao = 0;
            glGenVertexArrays(1, &vao);
            glBindVertexArray(vao);
            glUseProgram(prog);
            glUniform1f(glGetUniformLocation(prog, "k"), 0.01f);
            glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
            glFinish();
            glUseProgram(0);
            glDeleteVertexArrays(1, &vao);
            glDeleteProgram(prog);
            glDeleteShader(v);
            glDeleteShader(f);
        }
        if (vg) nvgDeleteGL3(vg);
        glXMakeCurrent(dpy, None, nullptr);
        glXDestroyContext(dpy, ctx);
        XDestroyWindow(dpy, win);
        XFreeColormap(dpy, wa.colormap);
        XSync(dpy, False);
        XCloseDisplay(dpy);
        trim_if_asked();
        if (round == 1) first = rss_kib();
        if (round == 1 || round % step == 0) report(round, first);
    }
    return 0;
}

int module_rounds(int rounds, int step) {
    orva_bench::Bench_Env env("module_soak");
    long first = 0;
    for (int round = 1; round <= rounds; ++round) {
        {
            vst3host::Module m(k_so);
            if (!m.ok()) {
                std::fprintf(stderr, "the module did not load\n");
                return 1;
            }
            vst3host::Instance inst(m.factory(), k_cid);
        }
        trim_if_asked();
        if (round == 1) first = rss_kib();
        if (round == 1 || round % step == 0) report(round, first);
    }
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    const std::string what = argc > 1 ? argv[1] : "editor";
    const int rounds = argc > 2 ? std::atoi(argv[2]) : 200;
    const int step = argc > 3 ? std::atoi(argv[3]) : 25;
    if (rounds <= 0 || step <= 0) return 2;
    if (what == "editor") return editor_rounds(rounds, step);
    if (what == "module") return module_rounds(rounds, step);
    if (what == "glx") return glx_rounds(rounds, step);
    if (what == "ui") return ui_rounds(rounds, step);
    std::fprintf(stderr, "usage: %s editor|module [ROUNDS [STEP]]\n", argv[0]);
    return 2;
}
