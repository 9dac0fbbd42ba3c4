#include "vg/GL_Api.h" // libepoxy's GL header comes before GLFW's

#define GLFW_INCLUDE_NONE
#include <GLFW/glfw3.h>

#include "app/GLFW_Port.h"
#include "foundation/Format.h"
#include "platform/Platform.h"
#include "vg/Kept_Frame.h"
#include "vg/nanovg_gl.h"

#include <X11/Xlib.h>
#include <fcntl.h>
#include <poll.h>
#include <setjmp.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cerrno>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <limits>
#include <mutex>
#include <thread>
#include <unordered_map>

namespace QEV::UI {
namespace {

// Window handle → the window's event receiver; an event of a handle not in
// the map is dropped.
std::unordered_map<GLFWwindow*, Window_Events*>& window_map() {
    static std::unordered_map<GLFWwindow*, Window_Events*> map;
    return map;
}

Window_Events* events_of(GLFWwindow* w) {
    auto& map = window_map();
    const auto it = map.find(w);
    return it == map.end() ? nullptr : it->second;
}

void glfw_error_callback(int code, const char* description) {
    // A clipboard without text reports "format unavailable": not an error.
    if (code == GLFW_FORMAT_UNAVAILABLE) return;
    print_line(0, "GLFW error = %d", code);
    print_line(1, "[%s]", description ? description : "");
}

void key_callback(GLFWwindow* w, int key, int scancode, int action, int mods) {
    if (Window_Events* e = events_of(w)) e->on_key(key, scancode, action, mods);
}
void character_callback(GLFWwindow* w, unsigned int code_point) {
    if (Window_Events* e = events_of(w)) e->on_char(code_point);
}
void mouse_button_callback(GLFWwindow* w, int button, int action, int mods) {
    if (Window_Events* e = events_of(w)) e->on_button(button, action, mods);
}
void cursor_position_callback(GLFWwindow* w, double x, double y) {
    if (Window_Events* e = events_of(w)) e->on_cursor(x, y);
}
void scroll_callback(GLFWwindow* w, double x, double y) {
    if (Window_Events* e = events_of(w)) e->on_scroll(x, y);
}
void window_size_callback(GLFWwindow* w, int width, int height) {
    if (auto* port = static_cast<GLFW_Port*>(glfwGetWindowUserPointer(w))) port->note_window_size(width, height);
    if (Window_Events* e = events_of(w)) e->on_size(width, height);
}
void framebuffer_size_callback(GLFWwindow* w, int width, int height) {
    if (auto* port = static_cast<GLFW_Port*>(glfwGetWindowUserPointer(w))) port->note_framebuffer_size(width, height);
}
void cursor_enter_callback(GLFWwindow* w, int entered) {
    if (Window_Events* e = events_of(w); e && !entered) e->on_cursor_left();
}
void window_refresh_callback(GLFWwindow* w) {
    if (Window_Events* e = events_of(w)) e->on_refresh();
}

// Set from a signal handler: a lock-free atomic store is safe there.
std::atomic<bool> g_close_signal{false};
static_assert(std::atomic<bool>::is_always_lock_free);
// The handler may not call GLFW: a byte down this pipe (a write is safe in a
// handler) lets the watcher thread post the empty event that ends the main
// loop's wait, which may otherwise last until the next input.
int g_close_pipe[2] = {-1, -1};

void on_close_signal(int sig) {
    g_close_signal.store(true, std::memory_order_relaxed);
    if (g_close_pipe[1] < 0) return;
    const int saved = errno;
    const char byte = static_cast<char>(sig);
    [[maybe_unused]] const ssize_t n = ::write(g_close_pipe[1], &byte, 1);  // full: a wake is pending anyway
    errno = saved;
}

// The main loop's own wake-up: a byte down this pipe ends `wait_events`.
// The loop waits in poll() on the display connection and this pipe itself
// rather than in GLFW's wait, which spins without end when the connection
// has ended (Xlib then reports no events, and the socket is always ready).
int g_wake_pipe[2] = {-1, -1};
std::once_flag g_wake_pipe_made;

void make_wake_pipe() {
    std::call_once(g_wake_pipe_made, [] {
        if (::pipe2(g_wake_pipe, O_CLOEXEC | O_NONBLOCK) != 0) g_wake_pipe[0] = g_wake_pipe[1] = -1;
    });
}

// [any-thread]
void wake_waiting_loop() {
    if (g_wake_pipe[1] < 0) {
        glfwPostEmptyEvent();
        return;
    }
    const char byte = 1;
    [[maybe_unused]] const ssize_t n = ::write(g_wake_pipe[1], &byte, 1);  // full: a wake is pending anyway
}

void drain_wake_pipe() {
    char bytes[64];
    while (g_wake_pipe[0] >= 0 && ::read(g_wake_pipe[0], bytes, sizeof bytes) > 0) {
    }
}

// Seconds a close signal leaves the program to shut down before it is ended
// without more (its files are written first, and each audio step is bounded,
// so only a fault elsewhere lets it run out).
constexpr int k_close_signal_limit_s = 10;

// Sleeps until a close signal's byte comes, then wakes the loop; once one
// came, ends the process when it is still there after the limit. Lives as
// long as the process. [any-thread]
void watch_close_signals(int fd) {
    char byte = 0;
    int first_signal = 0;
    std::chrono::steady_clock::time_point deadline{};
    for (;;) {
        int timeout_ms = -1;
        if (first_signal != 0) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0) {
                std::fprintf(stderr, "OrvaStudio: error: the shutdown did not end within %d s; ending now\n",
                             k_close_signal_limit_s);
                std::_Exit(128 + first_signal);
            }
            timeout_ms = static_cast<int>(left.count());
        }
        pollfd ready{fd, POLLIN, 0};
        const int r = ::poll(&ready, 1, timeout_ms);
        if (r < 0 && errno == EINTR) continue;
        if (r <= 0) continue;  // the deadline passed: ended above
        const ssize_t n = ::read(fd, &byte, 1);
        if (n > 0) {
            if (first_signal == 0) {
                first_signal = byte > 0 ? byte : SIGTERM;
                deadline = std::chrono::steady_clock::now() + std::chrono::seconds(k_close_signal_limit_s);
            }
            wake_waiting_loop();
        } else if (n < 0 && errno == EINTR) {
            continue;
        } else {
            return;
        }
    }
}

// The native handles of GLFW's X11 back end (GLFW 3.3 exports them; its
// header for them needs the XRandR headers, which nothing else here does).
extern "C" Display* glfwGetX11Display(void);
extern "C" ::Window glfwGetX11Window(GLFWwindow* window);
extern "C" unsigned long glfwGetGLXWindow(GLFWwindow* window);

// Set by the X error handlers, which run inside Xlib on whichever thread
// made the failing call; the main loop reads them.
std::atomic<bool> g_display_lost{false};
std::atomic<bool> g_window_destroyed{false};
// The window's X resources: an error naming one means the window is gone.
std::atomic<unsigned long> g_x_window{0};
std::atomic<unsigned long> g_glx_window{0};
std::atomic<int32_t> g_x_errors_logged{0};
constexpr int32_t k_max_x_errors_logged = 20;

// The program's end for a loss found while it starts (see
// `GLFW_Port::set_start_loss_exit`); empty once the window's loop runs.
std::function<int()> g_start_loss_exit;
std::thread::id g_main_thread;

// Whether a loss found on this thread ends the program at once.
bool start_loss_exit_armed() { return g_start_loss_exit && std::this_thread::get_id() == g_main_thread; }

// The start-loss action's end: it saves and says so, its answer is the exit
// status. [main-thread]
[[noreturn]] void end_at_start_loss() {
    g_display_lost.store(true, std::memory_order_relaxed);
    const int status = g_start_loss_exit();
    std::fflush(nullptr);
    std::_Exit(status);
}

// The display connection ended. Xlib calls this, then the exit handler
// below; both return, so Xlib leaves the connection in its error state
// (every later call fails at once) instead of ending the process. While
// the program starts, the main thread is inside GLFW or the GL driver when
// this comes, and they go on making requests on the ended connection
// (Xlib hands them none, they follow the null): there the program ends
// from here instead, after its start-loss action saved what it could.
// Another thread (the helper context's) returns: ending the process there
// would race the main thread's own saving.
int on_x_io_error(Display*) {
    g_display_lost.store(true, std::memory_order_relaxed);
    if (start_loss_exit_armed()) end_at_start_loss();
    return 0;
}

void on_x_io_error_exit(Display*, void*) {
    g_display_lost.store(true, std::memory_order_relaxed);
}

// A protocol error. One naming the window (destroyed by another client)
// means the window is lost; any other is logged (only the first few) and
// the program goes on. Xlib may not be called from here.
int on_x_error(Display*, XErrorEvent* e) {
    const unsigned long id = e->resourceid;
    if (id != 0 && (id == g_x_window.load(std::memory_order_relaxed) ||
                    id == g_glx_window.load(std::memory_order_relaxed))) {
        g_window_destroyed.store(true, std::memory_order_relaxed);
        return 0;
    }
    if (g_x_errors_logged.fetch_add(1, std::memory_order_relaxed) < k_max_x_errors_logged)
        print_line(0, "X error = %d, request %d.%d, resource 0x%lx", static_cast<int>(e->error_code),
                   static_cast<int>(e->request_code), static_cast<int>(e->minor_code), id);
    return 0;
}

bool display_lost() noexcept { return g_display_lost.load(std::memory_order_relaxed); }

// One round trip to the X server: a connection that ended is found here
// (the I/O error handler marks it) rather than in the middle of the calls
// that follow. GLX and XRandR read the replies of a connection that ended
// without looking (the library then follows null pointers), so each such
// step of the start asks first and is skipped once the display is lost.
// [main-thread]
bool display_alive() {
    if (display_lost()) return false;
    Display* const d = glfwGetX11Display();
    if (!d) return false;
    XSync(d, False);
    return !display_lost();
}

platform::Display_Metrics query_primary_display() {
    platform::Display_Metrics m;
    // A connection that ended answers nothing (GLFW would read the null
    // replies): the defaults stand.
    if (!display_alive()) return m;
    GLFWmonitor* mon = glfwGetPrimaryMonitor();
    if (!mon) return m;
    float sx = 1.0f, sy = 1.0f;
    glfwGetMonitorContentScale(mon, &sx, &sy);
    if (sx > 0.0f && std::isfinite(sx)) m.scale = sx;
    if (const GLFWvidmode* mode = glfwGetVideoMode(mon)) {
        m.width = mode->width;
        m.height = mode->height;
    }
    int x = 0, y = 0, w = 0, h = 0;
    glfwGetMonitorWorkarea(mon, &x, &y, &w, &h);
    if (w > 0 && h > 0) {
        m.work_width = w;
        m.work_height = h;
    }
    return m;
}

// ---- A display lost inside the GL driver --------------------------------
//
// The GL driver makes the first context in one call that loads it and asks
// the server for its configurations and extensions, and some of those
// questions go straight through XCB, whose answer on an ended connection is
// a null reply that the driver follows (SIGSEGV; the one seen: whether the
// server shares memory) before Xlib ever calls the I/O error handler. While the program starts,
// the window and context creation therefore run under `Driver_Fault_Exit`:
// 1. the guard notes the thread (the main one), the connection's socket and
//    where to land (a sigsetjmp in the creating function's frame) and puts
//    its handler on SIGSEGV and SIGBUS;
// 2. a fault on that thread while the socket shows the server gone (hang-up,
//    error or the peer's end, read by a poll that does not wait, or the I/O
//    error handler's mark) leaves the driver by siglongjmp, signal mask
//    restored;
// 3. the landing puts the earlier actions back and ends the program as a
//    loss found in Xlib does (`end_at_start_loss`): it saves files and says
//    so, touching neither GL nor X again, then _Exit. Locks the driver held
//    stay held: nothing on that path takes them.
// Any other fault (another thread, a display still there, a signal sent by
// a process) is the program's own: the handler puts the earlier actions
// back and the fault recurs (or the signal is raised again) under them.

// Where the creating thread lands; static TLS of the program itself, so the
// handler reads it without a call.
thread_local sigjmp_buf* t_driver_fault_landing = nullptr;
int g_guarded_connection = -1;
struct sigaction g_segv_before {}, g_bus_before {};

void restore_fault_actions() noexcept {
    ::sigaction(SIGSEGV, &g_segv_before, nullptr);
    ::sigaction(SIGBUS, &g_bus_before, nullptr);
}

// Whether the display's server has gone, without a request (safe in a
// signal handler: an atomic load and a poll that does not wait).
bool connection_ended(int fd) noexcept {
    if (display_lost()) return true;
    if (fd < 0) return false;
    pollfd p{fd, POLLIN | POLLRDHUP, 0};
    return ::poll(&p, 1, 0) > 0 && (p.revents & (POLLHUP | POLLERR | POLLRDHUP | POLLNVAL)) != 0;
}

void on_driver_fault(int sig, siginfo_t* info, void*) {
    sigjmp_buf* const landing = t_driver_fault_landing;
    const bool fault = info && info->si_code > 0;  // raised by the processor, not sent
    if (landing && fault && connection_ended(g_guarded_connection)) siglongjmp(*landing, 1);
    restore_fault_actions();
    if (!fault) ::raise(sig);
}

// Installed for the life of one window or context creation on the main
// thread while the start-loss end is set; the landing is the caller's
// sigsetjmp buffer. [main-thread]
class Driver_Fault_Exit {
public:
    explicit Driver_Fault_Exit(sigjmp_buf& landing) noexcept {
        Display* const d = glfwGetX11Display();
        g_guarded_connection = d ? ConnectionNumber(d) : -1;
        struct sigaction sa {};
        sa.sa_sigaction = on_driver_fault;
        sa.sa_flags = SA_SIGINFO;
        sigemptyset(&sa.sa_mask);
        ::sigaction(SIGSEGV, &sa, &g_segv_before);
        ::sigaction(SIGBUS, &sa, &g_bus_before);
        t_driver_fault_landing = &landing;
    }
    ~Driver_Fault_Exit() { leave(); }
    Driver_Fault_Exit(const Driver_Fault_Exit&) = delete;
    Driver_Fault_Exit& operator=(const Driver_Fault_Exit&) = delete;
    /// Puts the earlier actions back; also what the landing does first, as
    /// a siglongjmp runs no destructor.
    static void leave() noexcept {
        if (!t_driver_fault_landing) return;
        t_driver_fault_landing = nullptr;
        restore_fault_actions();
    }
};

GLFWwindow* create_window_and_context(int32_t width, int32_t height, const char* title, bool make_current) {
    GLFWwindow* w = glfwCreateWindow(width, height, title, nullptr, nullptr);
    if (w && make_current) glfwMakeContextCurrent(w);
    return w;
}

// A window and its context; made current unless `make_current` is false.
// While the program starts, a display lost inside the driver ends the
// program here (see above). [main-thread]
GLFWwindow* make_window(int32_t width, int32_t height, const char* title, bool core_3_3, bool make_current = true) {
    glfwDefaultWindowHints();
    glfwWindowHint(GLFW_VISIBLE, GLFW_FALSE);
    glfwWindowHint(GLFW_SAMPLES, 0);
    glfwWindowHint(GLFW_REFRESH_RATE, GLFW_DONT_CARE);
    glfwWindowHint(GLFW_RESIZABLE, GLFW_TRUE);
    if (core_3_3) {
        glfwWindowHint(GLFW_CONTEXT_VERSION_MAJOR, 3);
        glfwWindowHint(GLFW_CONTEXT_VERSION_MINOR, 3);
        glfwWindowHint(GLFW_OPENGL_PROFILE, GLFW_OPENGL_CORE_PROFILE);
        glfwWindowHint(GLFW_OPENGL_FORWARD_COMPAT, GLFW_TRUE);
    }
    if (!start_loss_exit_armed()) return create_window_and_context(width, height, title, make_current);
    sigjmp_buf landing;
    if (sigsetjmp(landing, 1) != 0) {
        Driver_Fault_Exit::leave();
        end_at_start_loss();
    }
    const Driver_Fault_Exit guard(landing);
    return create_window_and_context(width, height, title, make_current);
}

} // namespace

GLFW_Port::GLFW_Port() = default;

GLFW_Port::~GLFW_Port() {
    destroy_cursors();
    destroy_window();
}

bool GLFW_Port::init_library() {
    glfwSetErrorCallback(glfw_error_callback);
    make_wake_pipe();
    // Xlib's handler for an ended connection is one for the process, and
    // GLFW's start (atoms, monitors, its helper window) already talks to the
    // display it opens: a loss there ends as any other, not with Xlib's
    // status 1.
    XSetIOErrorHandler(on_x_io_error);
    return glfwInit() == GLFW_TRUE;
}

namespace {
// The primary display as asked when the provider was installed: written on
// the main thread before the core's threads start, only read after.
platform::Display_Metrics g_primary_display;
platform::Display_Metrics primary_display_at_start() { return g_primary_display; }
} // namespace

void GLFW_Port::install_display_provider() {
    // Asked once, right after the display opened: a display lost while the
    // core starts never has the core's question read the null replies of a
    // connection that ended (GLFW would follow them).
    g_primary_display = query_primary_display();
    platform::set_primary_display_provider(&primary_display_at_start);
}

void GLFW_Port::install_close_signals() {
    if (g_close_pipe[0] < 0 && ::pipe2(g_close_pipe, O_CLOEXEC) == 0) {
        ::fcntl(g_close_pipe[1], F_SETFL, O_NONBLOCK);
        std::thread(watch_close_signals, g_close_pipe[0]).detach();
    }
    struct sigaction sa {};
    sa.sa_handler = on_close_signal;
    sigemptyset(&sa.sa_mask);
    sigaction(SIGINT, &sa, nullptr);
    sigaction(SIGTERM, &sa, nullptr);
}

void GLFW_Port::set_start_loss_exit(std::function<int()> action) {
    g_main_thread = std::this_thread::get_id();
    g_start_loss_exit = std::move(action);
}

void GLFW_Port::install_display_loss_handlers() {
    if (window_) {
        g_x_window.store(glfwGetX11Window(window_), std::memory_order_relaxed);
        g_glx_window.store(glfwGetGLXWindow(window_), std::memory_order_relaxed);
    }
    XSetErrorHandler(on_x_error);
    XSetIOErrorHandler(on_x_io_error);
    if (Display* d = glfwGetX11Display()) XSetIOErrorExitHandler(d, on_x_io_error_exit, nullptr);
}

GLFW_Port::Window_Loss GLFW_Port::window_loss() noexcept {
    if (g_display_lost.load(std::memory_order_relaxed)) return Window_Loss::display_lost;
    if (g_window_destroyed.load(std::memory_order_relaxed)) return Window_Loss::window_destroyed;
    return Window_Loss::none;
}

Monitor_Report GLFW_Port::primary_monitor() {
    Monitor_Report r;
    if (!display_alive()) return r;
    GLFWmonitor* mon = glfwGetPrimaryMonitor();
    if (!mon) return r;
    r.has_monitor = true;
    glfwGetMonitorContentScale(mon, &r.scale_x, &r.scale_y);
    if (const GLFWvidmode* mode = glfwGetVideoMode(mon)) {
        r.has_mode = true;
        r.width = mode->width;
        r.height = mode->height;
        r.red_bits = mode->redBits;
        r.green_bits = mode->greenBits;
        r.blue_bits = mode->blueBits;
        r.refresh_rate = mode->refreshRate;
    }
    return r;
}

bool GLFW_Port::create_window(int32_t width, int32_t height, const char* title, Window_Events* events,
                              std::string& error) {
    destroy_window();
    const char* const lost = "the connection to the display was lost";
    if (!display_alive()) {
        error = lost;
        return false;
    }
    // The library's default context first (the newest the driver offers);
    // when that is older than 3.3, a 3.3 core context is asked for.
    window_ = make_window(width, height, title, false);
    core_3_3_ = false;
    if (!window_ || !display_alive()) {
        // A window of a display that is gone is left alone: its context's
        // release would read replies that never come.
        window_ = nullptr;
        error = display_lost() ? lost : "no window could be made";
        return false;
    }
    gl_version_ = vg::gl_version();
    if (gl_version_ < 30003) {
        const int32_t first = gl_version_;
        glfwDestroyWindow(window_);
        window_ = nullptr;
        if (!display_alive()) {
            error = lost;
            return false;
        }
        window_ = make_window(width, height, title, true);
        core_3_3_ = true;
        gl_version_ = window_ ? vg::gl_version() : 0;
        if (!window_ || gl_version_ < 30003) {
            const int32_t v = window_ ? gl_version_ : first;
            if (window_) glfwDestroyWindow(window_);
            window_ = nullptr;
            print_line(0, "GL %d.%d", v / 10000, v % 10000);
            error = format_str("OpenGL 3.3 or later is needed; the display offers %d.%d", v / 10000, v % 10000).c_str();
            return false;
        }
    }
    // From here on a window destroyed by another program or a lost display
    // ends the main loop instead of the process; installed before the
    // version line, the first sign of the window on the console.
    install_display_loss_handlers();
    print_line(0, "GL %d.%d", gl_version_ / 10000, gl_version_ % 10000);
    glGetError(); // clears what context creation may have left

    window_map()[window_] = events;
    glfwSetWindowAttrib(window_, GLFW_DECORATED, GLFW_TRUE);
    glfwSetKeyCallback(window_, key_callback);
    glfwSetCharCallback(window_, character_callback);
    glfwSetMouseButtonCallback(window_, mouse_button_callback);
    glfwSetCursorPosCallback(window_, cursor_position_callback);
    glfwSetScrollCallback(window_, scroll_callback);
    // The sizes are kept from GLFW's size events: asking GLFW each pass is
    // a round trip to the X server, which an idle window's every wake-up
    // would pay.
    glfwSetWindowUserPointer(window_, this);
    glfwGetWindowSize(window_, &window_w_, &window_h_);
    glfwGetFramebufferSize(window_, &framebuffer_w_, &framebuffer_h_);
    glfwSetWindowSizeCallback(window_, window_size_callback);
    glfwSetFramebufferSizeCallback(window_, framebuffer_size_callback);
    glfwSetWindowRefreshCallback(window_, window_refresh_callback);
    glfwSetCursorEnterCallback(window_, cursor_enter_callback);
    return true;
}

void GLFW_Port::set_aspect_ratio(int32_t width, int32_t height) {
    if (window_) glfwSetWindowAspectRatio(window_, width, height);
}

NVGcontext* GLFW_Port::create_vg() { return window_ ? nvgCreateGL3(NVG_ANTIALIAS | NVG_STENCIL_STROKES) : nullptr; }

void GLFW_Port::delete_vg(NVGcontext* vg) {
    if (window_) glfwMakeContextCurrent(window_);
    nvgDeleteGL3(vg);
}

void GLFW_Port::set_swap_interval(int32_t interval) {
    if (window_) glfwSwapInterval(interval);
}

void GLFW_Port::show() {
    if (window_) glfwShowWindow(window_);
}

std::array<unsigned char, 16 * 16 * 4> GLFW_Port::diagonal_cursor_image(bool nesw) {
    // A double arrow from the top-left to the bottom-right corner, black with
    // a white outline.
    auto inside = [](int x, int y) {
        const bool shaft = std::abs(x - y) <= 1 && x >= 2 && x <= 13;
        const bool head_a = x >= 1 && y >= 1 && x + y <= 8;
        const bool head_b = x <= 14 && y <= 14 && x + y >= 22;
        return shaft || head_a || head_b;
    };
    std::array<unsigned char, 16 * 16 * 4> px{};
    for (int y = 0; y < 16; ++y) {
        for (int x = 0; x < 16; ++x) {
            const int sx = nesw ? 15 - x : x;
            bool near = false;
            for (int dy = -1; dy <= 1; ++dy)
                for (int dx = -1; dx <= 1; ++dx)
                    if (inside(sx + dx, y + dy)) near = true;
            unsigned char* p = &px[static_cast<std::size_t>((y * 16 + x) * 4)];
            if (inside(sx, y)) {
                p[0] = p[1] = p[2] = 0;
                p[3] = 255;
            } else if (near) {
                p[0] = p[1] = p[2] = 255;
                p[3] = 255;
            }
        }
    }
    return px;
}

int32_t GLFW_Port::create_cursors() {
    destroy_cursors();
    static constexpr int k_shapes[] = {GLFW_ARROW_CURSOR,   GLFW_IBEAM_CURSOR,   GLFW_CROSSHAIR_CURSOR,
                                       GLFW_HAND_CURSOR,    GLFW_HRESIZE_CURSOR, GLFW_VRESIZE_CURSOR};
    int32_t made = 0;
    for (int i = 0; i < 6; ++i)
        if ((cursors_[static_cast<std::size_t>(i)] = glfwCreateStandardCursor(k_shapes[i]))) ++made;
    for (int i = 0; i < 2; ++i) {
        GLFWcursor* c = nullptr;
#ifdef GLFW_RESIZE_NWSE_CURSOR
        c = glfwCreateStandardCursor(i == 0 ? GLFW_RESIZE_NWSE_CURSOR : GLFW_RESIZE_NESW_CURSOR);
#endif
        if (!c) {
            // GLFW 3.3 has no diagonal resize cursors: drawn here instead.
            auto image = diagonal_cursor_image(i == 1);
            GLFWimage img{16, 16, image.data()};
            c = glfwCreateCursor(&img, 7, 7);
        }
        if ((cursors_[static_cast<std::size_t>(cursor_resize_nwse + i)] = c)) ++made;
    }
    return made;
}

void GLFW_Port::set_cursor(Cursor_Slot slot) {
    if (!window_) return;
    glfwSetInputMode(window_, GLFW_CURSOR, GLFW_CURSOR_NORMAL);
    // A cursor that could not be made shows the default arrow.
    glfwSetCursor(window_, slot >= 0 && slot < k_cursor_count ? cursors_[static_cast<std::size_t>(slot)] : nullptr);
}

void GLFW_Port::destroy_cursors() {
    for (GLFWcursor*& c : cursors_) {
        if (c) glfwDestroyCursor(c);
        c = nullptr;
    }
}

void GLFW_Port::poll_events() { glfwPollEvents(); }

void GLFW_Port::wait_events(double timeout_s) {
    Display* connection = glfwGetX11Display();
    if (!connection || g_wake_pipe[0] < 0) {
        if (timeout_s == std::numeric_limits<double>::infinity()) glfwWaitEvents();
        else if (timeout_s > 0.0) glfwWaitEventsTimeout(std::min(timeout_s, 3600.0));
        else glfwPollEvents();
    } else {
        // XPending sends what is queued and reads what has come: with
        // events at hand, or the connection already lost, there is nothing
        // to wait for.
        if (timeout_s > 0.0 && window_loss() == Window_Loss::none && XPending(connection) == 0) {
            pollfd ready[2] = {{ConnectionNumber(connection), POLLIN, 0}, {g_wake_pipe[0], POLLIN, 0}};
            timespec span{};
            const bool endless = timeout_s >= 3600.0 * 24.0;
            if (!endless) {
                span.tv_sec = static_cast<time_t>(timeout_s);
                span.tv_nsec = static_cast<long>((timeout_s - static_cast<double>(span.tv_sec)) * 1e9);
            }
            ::ppoll(ready, 2, endless ? nullptr : &span, nullptr);  // EINTR: the loop comes back
        }
        drain_wake_pipe();
        glfwPollEvents();  // a connection that ended is found here (the IO error handler)
    }
    // A window destroyed by another program wakes the wait (its destroy
    // notice) but GLFW reports nothing, and a resting window makes no
    // request that would fail: one query on the window after each wait lets
    // the error handler see that it is gone.
    const unsigned long x_window = g_x_window.load(std::memory_order_relaxed);
    Display* display = x_window != 0 ? glfwGetX11Display() : nullptr;
    if (display && window_loss() == Window_Loss::none) {
        XWindowAttributes attributes;
        XGetWindowAttributes(display, x_window, &attributes);
    }
}

void GLFW_Port::post_empty_event() { wake_waiting_loop(); }

bool GLFW_Port::should_close() {
    return !window_ || glfwWindowShouldClose(window_) || g_close_signal.load(std::memory_order_relaxed) ||
           window_loss() != Window_Loss::none;
}

bool GLFW_Port::usable_area(int32_t& width, int32_t& height) {
    if (!display_alive()) return false;
    // The monitor that holds the window's centre, else the primary one.
    GLFWmonitor* mon = glfwGetPrimaryMonitor();
    int32_t wx = 0, wy = 0;
    if (window_) {
        glfwGetWindowPos(window_, &wx, &wy);
        const int32_t cx = wx + window_w_ / 2, cy = wy + window_h_ / 2;
        int count = 0;
        GLFWmonitor** all = glfwGetMonitors(&count);
        for (int i = 0; all && i < count; ++i) {
            int x = 0, y = 0, w = 0, h = 0;
            glfwGetMonitorWorkarea(all[i], &x, &y, &w, &h);
            if (cx >= x && cx < x + w && cy >= y && cy < y + h) {
                mon = all[i];
                break;
            }
        }
    }
    if (!mon) return false;
    int x = 0, y = 0, w = 0, h = 0;
    glfwGetMonitorWorkarea(mon, &x, &y, &w, &h);
    if (w <= 0 || h <= 0) return false;
    // The frame (title bar, borders) a window manager adds around the window.
    int left = 0, top = 0, right = 0, bottom = 0;
    if (window_) glfwGetWindowFrameSize(window_, &left, &top, &right, &bottom);
    width = std::max(1, w - std::max(0, left) - std::max(0, right));
    height = std::max(1, h - std::max(0, top) - std::max(0, bottom));
    return true;
}

void GLFW_Port::set_window_size(int32_t width, int32_t height) {
    if (window_) glfwSetWindowSize(window_, width, height);
}

void GLFW_Port::window_size(int32_t& width, int32_t& height) {
    width = window_ ? window_w_ : 0;
    height = window_ ? window_h_ : 0;
}

void GLFW_Port::framebuffer_size(int32_t& width, int32_t& height) {
    width = window_ ? framebuffer_w_ : 0;
    height = window_ ? framebuffer_h_ : 0;
}

bool GLFW_Port::keep_frame(int32_t fb_width, int32_t fb_height) {
    if (!window_) return false;
    if (!kept_) kept_ = std::make_unique<vg::Kept_Frame>();
    return kept_->begin(fb_width, fb_height);
}

void GLFW_Port::begin_gl_frame(int32_t fb_width, int32_t fb_height) {
    glViewport(0, 0, fb_width, fb_height);
    glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
}

void GLFW_Port::begin_gl_part(int32_t fb_width, int32_t fb_height, const Pixel_Rect& part) {
    glViewport(0, 0, fb_width, fb_height);
    const vg::Rect_I r{part.x0, part.y0, part.x1, part.y1};
    if (kept_ && kept_->in_use()) kept_->clear(&r);
    else begin_gl_frame(fb_width, fb_height);
}

void GLFW_Port::swap_buffers() {
    if (!window_) return;
    if (kept_) kept_->present();
    glfwSwapBuffers(window_);
}

double GLFW_Port::time() { return glfwGetTime(); }

int32_t GLFW_Port::held_mods() {
    if (!window_) return 0;
    auto down = [this](int a, int b) { return glfwGetKey(window_, a) == GLFW_PRESS || glfwGetKey(window_, b) == GLFW_PRESS; };
    int32_t m = 0;
    if (down(GLFW_KEY_LEFT_SHIFT, GLFW_KEY_RIGHT_SHIFT)) m |= wl::mod_shift;
    if (down(GLFW_KEY_LEFT_CONTROL, GLFW_KEY_RIGHT_CONTROL)) m |= wl::mod_ctrl;
    if (down(GLFW_KEY_LEFT_ALT, GLFW_KEY_RIGHT_ALT)) m |= wl::mod_alt;
    if (down(GLFW_KEY_LEFT_SUPER, GLFW_KEY_RIGHT_SUPER)) m |= wl::mod_super;
    return m;
}

void GLFW_Port::cursor_pos(double& x, double& y) {
    x = y = 0.0;
    if (window_) glfwGetCursorPos(window_, &x, &y);
}

sz::string GLFW_Port::clipboard_text() {
    const char* text = glfwGetClipboardString(nullptr);
    return text ? sz::string(text) : sz::string();
}

void GLFW_Port::set_clipboard_text(std::string_view text) { glfwSetClipboardString(nullptr, std::string(text).c_str()); }

void* GLFW_Port::create_helper_context() {
    // The same hints as the window: a driver keys compiled programs by the
    // framebuffer they draw to, among others. The helper's programs are
    // throwaways that fill the driver's shader cache, so nothing is shared.
    if (!display_alive()) return nullptr;
    GLFWwindow* const context = make_window(1, 1, "", core_3_3_, false);
    install_display_loss_handlers();  // GLFW reset the error handler
    if (context && !display_alive()) return nullptr; // left alone, as a lost window is
    return context;
}

bool GLFW_Port::make_helper_current(void* context) {
    auto* w = static_cast<GLFWwindow*>(context);
    glfwMakeContextCurrent(w);
    return glfwGetCurrentContext() == w;
}

void GLFW_Port::destroy_helper_context(void* context) {
    // A context of a display that is gone is left alone, as a lost window
    // is: the helper thread may have met the loss inside Xlib, and the
    // release would then wait for a reply that never comes.
    if (context && !display_lost()) glfwDestroyWindow(static_cast<GLFWwindow*>(context));
}

void GLFW_Port::destroy_window() {
    if (!window_) return;
    if (kept_) {
        // Its framebuffer belongs to the window's context.
        glfwMakeContextCurrent(window_);
        kept_->release();
        kept_.reset();
    }
    window_map().erase(window_);
    glfwSetWindowUserPointer(window_, nullptr);
    glfwDestroyWindow(window_);
    window_ = nullptr;
}

} // namespace QEV::UI
