#include "vg/GL_Api.h"

#include "plugin/X11_Editor.h"

#include "core/Core.h"
#include "foundation/Debug_Log.h"
#include "plugin/Editor_Display_Pool.h"
#include "plugin/Plugin_Instance.h"
#include "product/ORVA.h"
#include "render/Shader_Lib.h"
#include "render/App_UI_Wnd.h"
#include "vg/Kept_Frame.h"
#include "vg/nanovg.h"
#include "vg/nanovg_gl.h"

#include <epoxy/glx.h>
#include <X11/Xatom.h>
#include <X11/Xutil.h>

#include <poll.h>

#include <atomic>
#include <cmath>
#include <cstring>

namespace QEV::PLUG {

namespace {

constexpr const char* k_log = "iplug2";
/// Side of the corner resizer in points.
constexpr float k_resizer_points = 20.0f;
/// How long a clipboard read waits for the selection owner.
constexpr int k_clipboard_wait_ms = 300;

/// The editor carrying out a resize request of its UI, process-wide: a
/// request that arrives while one is carried out (the host's resize leading
/// back into the UI, or another instance's editor) is skipped.
std::atomic<const X11_Editor*> g_resizing{nullptr};

class Resize_Guard {
public:
    explicit Resize_Guard(const X11_Editor* e) noexcept {
        const X11_Editor* none = nullptr;
        held_ = g_resizing.compare_exchange_strong(none, e, std::memory_order_acq_rel);
    }
    ~Resize_Guard() {
        if (held_) g_resizing.store(nullptr, std::memory_order_release);
    }
    Resize_Guard(const Resize_Guard&) = delete;
    Resize_Guard& operator=(const Resize_Guard&) = delete;
    explicit operator bool() const noexcept { return held_; }

private:
    bool held_ = false;
};

/// Counts X errors while a GLX context is being made (a refused version is
/// an X error, which must not end the host) and while the editor's window
/// goes (the host may have destroyed it with its own).
std::atomic<int> g_context_errors{0};
int count_context_error(Display*, XErrorEvent*) {
    g_context_errors.fetch_add(1, std::memory_order_relaxed);
    return 0;
}

void* glx_lookup(const char* name) {
    return reinterpret_cast<void*>(glXGetProcAddressARB(reinterpret_cast<const GLubyte*>(name)));
}

/// Keeps the GL context that was current on this thread (the host's) and
/// makes it current again on leaving.
class GL_Current {
public:
    GL_Current(Display* dpy, Window win, GLXContext ctx) {
        prev_dpy_ = glXGetCurrentDisplay();
        prev_draw_ = glXGetCurrentDrawable();
        prev_read_ = glXGetCurrentReadDrawable();
        prev_ctx_ = glXGetCurrentContext();
        ok_ = glXMakeCurrent(dpy, win, ctx) == True;
        dpy_ = dpy;
    }
    ~GL_Current() {
        if (prev_ctx_ && prev_dpy_) glXMakeContextCurrent(prev_dpy_, prev_draw_, prev_read_, prev_ctx_);
        else glXMakeCurrent(dpy_, None, nullptr);
    }
    GL_Current(const GL_Current&) = delete;
    GL_Current& operator=(const GL_Current&) = delete;
    bool ok() const noexcept { return ok_; }

private:
    Display* dpy_ = nullptr;
    Display* prev_dpy_ = nullptr;
    GLXDrawable prev_draw_ = 0, prev_read_ = 0;
    GLXContext prev_ctx_ = nullptr;
    bool ok_ = false;
};

double ms_between(std::chrono::steady_clock::time_point a, std::chrono::steady_clock::time_point b) {
    return std::chrono::duration<double, std::milli>(b - a).count();
}

/// The first double-buffered RGBA configuration with a stencil buffer; null
/// (logged) when the server offers none.
GLXFBConfig choose_fb_config(Display* dpy, int screen) {
    static const int fb_attribs[] = {GLX_X_RENDERABLE, True, GLX_DRAWABLE_TYPE, GLX_WINDOW_BIT, GLX_RENDER_TYPE,
                                     GLX_RGBA_BIT, GLX_DOUBLEBUFFER, True, GLX_RED_SIZE, 8, GLX_GREEN_SIZE, 8,
                                     GLX_BLUE_SIZE, 8, GLX_STENCIL_SIZE, 8, None};
    int count = 0;
    GLXFBConfig* configs = glXChooseFBConfig(dpy, screen, fb_attribs, &count);
    if (!configs || count <= 0) {
        if (configs) XFree(configs);
        dlog().print_tag(k_log, 0, "error: no GLX frame buffer configuration for the editor");
        return nullptr;
    }
    const GLXFBConfig config = configs[0];
    XFree(configs);
    return config;
}

/// The editor's child window of `parent` at `size`, taking the input the
/// editor handles.
Window create_child_window(Display* dpy, Window parent, const XVisualInfo& vi, Colormap colormap, Editor_Size size) {
    XSetWindowAttributes wa{};
    wa.colormap = colormap;
    wa.background_pixel = 0;
    wa.border_pixel = 0;
    wa.event_mask = ExposureMask | ButtonPressMask | ButtonReleaseMask | PointerMotionMask | LeaveWindowMask |
                    KeyPressMask | KeyReleaseMask | StructureNotifyMask | FocusChangeMask;
    return XCreateWindow(dpy, parent, 0, 0, static_cast<unsigned>(size.width), static_cast<unsigned>(size.height), 0,
                         vi.depth, InputOutput, vi.visual, CWColormap | CWBackPixel | CWBorderPixel | CWEventMask, &wa);
}

/// A 3.3 core context where the server offers one, else what it gives; null
/// when neither can be made.
GLXContext create_gl_context(Display* dpy, int screen, GLXFBConfig config) {
    g_context_errors.store(0, std::memory_order_relaxed);
    int (*old_handler)(Display*, XErrorEvent*) = XSetErrorHandler(&count_context_error);
    GLXContext ctx = nullptr;
    if (epoxy_has_glx_extension(dpy, screen, "GLX_ARB_create_context")) {
        static const int attribs[] = {GLX_CONTEXT_MAJOR_VERSION_ARB, 3, GLX_CONTEXT_MINOR_VERSION_ARB, 3,
                                      GLX_CONTEXT_PROFILE_MASK_ARB, GLX_CONTEXT_CORE_PROFILE_BIT_ARB, None};
        ctx = glXCreateContextAttribsARB(dpy, config, nullptr, True, attribs);
        XSync(dpy, False);
        if (g_context_errors.load(std::memory_order_relaxed) > 0) ctx = nullptr;
    }
    if (!ctx) {
        g_context_errors.store(0, std::memory_order_relaxed);
        ctx = glXCreateNewContext(dpy, config, GLX_RGBA_TYPE, nullptr, True);
        XSync(dpy, False);
        if (g_context_errors.load(std::memory_order_relaxed) > 0) ctx = nullptr;
    }
    XSetErrorHandler(old_handler);
    return ctx;
}

/// X reports the wheel as buttons 4 (up), 5 (down), 6 (left) and 7 (right).
bool is_wheel_button(unsigned b) { return b >= 4 && b <= 7; }

/// The UI's number of an X button (3 right, 2 middle); any other is the left.
int32_t ui_button(unsigned b) {
    if (b == Button3) return UI::UI_Mouse_Event::k_right_button;
    if (b == Button2) return UI::UI_Mouse_Event::k_middle_button;
    return UI::UI_Mouse_Event::k_left_button;
}

/// A mouse record at a window position, with the modifiers of an X event's
/// `state`.
UI::UI_Mouse_Event mouse_record(UI::Mouse_Type type, float x, float y, unsigned state, uint64_t time_ms) {
    UI::UI_Mouse_Event m;
    m.shift = (state & ShiftMask) != 0;
    m.ctrl = (state & ControlMask) != 0;
    m.alt = (state & Mod1Mask) != 0;
    m.time_ms = time_ms;
    m.type = type;
    m.x = x, m.y = y;
    return m;
}

/// The wheel record of a press of wheel button `b`: one step, up and left
/// positive.
UI::UI_Mouse_Event wheel_record(unsigned b, float x, float y, unsigned state, uint64_t time_ms) {
    UI::UI_Mouse_Event m = mouse_record(UI::Mouse_Type::wheel, x, y, state, time_ms);
    const float d = (b == 4 || b == 6) ? 1.0f : -1.0f;
    m.wheel = d;
    if (b <= 5) m.wheel_y = d;
    else m.wheel_x = d;
    return m;
}

/// The key record of an X key press or release.
UI::UI_Key_Event x_key_record(XKeyEvent& e) {
    char text[16] = {};
    KeySym sym = NoSymbol;
    const int n = XLookupString(&e, text, sizeof text - 1, &sym, nullptr);
    // X gives Latin-1 text; other keys carry their Unicode keysym.
    uint32_t c = n > 0 ? static_cast<uint8_t>(text[0]) : 0;
    if (n <= 0 && (sym & 0xff000000ul) == 0x01000000ul) c = static_cast<uint32_t>(sym & 0x00fffffful);
    if (sym == XK_EuroSign) c = 0x20AC;
    const unsigned st = e.state;
    return key_input(sym, c, e.type == KeyPress, (st & ShiftMask) != 0, (st & ControlMask) != 0,
                     (st & Mod1Mask) != 0);
}

/// Answers another client's request for the clipboard the editor owns: the
/// targets it offers, or `text` as UTF-8 or Latin-1 string; any other target
/// is refused.
void answer_selection_request(Display* dpy, const XSelectionRequestEvent& r, Atom targets, Atom utf8,
                              const sz::string& text) {
    XEvent reply{};
    reply.xselection.type = SelectionNotify;
    reply.xselection.display = dpy;
    reply.xselection.requestor = r.requestor;
    reply.xselection.selection = r.selection;
    reply.xselection.target = r.target;
    reply.xselection.time = r.time;
    reply.xselection.property = None;
    const Atom prop = r.property != None ? r.property : r.target;
    if (r.target == targets) {
        const Atom offered[] = {targets, utf8, XA_STRING};
        XChangeProperty(dpy, r.requestor, prop, XA_ATOM, 32, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(offered), 3);
        reply.xselection.property = prop;
    } else if (r.target == utf8 || r.target == XA_STRING) {
        XChangeProperty(dpy, r.requestor, prop, r.target, 8, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(text.data()), static_cast<int>(text.size()));
        reply.xselection.property = prop;
    }
    XSendEvent(dpy, r.requestor, False, 0, &reply);
    XFlush(dpy);
}

} // namespace

struct X11_Editor::X_State {
    /// The connection, context and colormap, kept for the next editor when
    /// this one closes; `dpy` and `ctx` are copies of its fields.
    Editor_Display display;
    Display* dpy = nullptr;
    GLXContext ctx = nullptr;
    Window parent = 0;
    Atom clipboard = 0, utf8 = 0, targets = 0, property = 0;
    Cursor cursor = 0;
};

X11_Editor::X11_Editor(Plugin_Instance& instance, Host host) : instance_(instance), host_(std::move(host)) {
    // Before the window exists the editor has the UI's preferred size.
    CORE::Core& c = instance_.core();
    double scale = 1.0;
    if (const PRM::Param* p = c.core_param_ptr(CORE::grp_ui_sh, CORE::pref_ui_wnd_scale))
        scale = p->get_plain_value();
    content_scale_ = clamp_content_scale(c.display_scale);
    const double w = std::isfinite(scale) && scale > 0.0 ? 1000.0 * scale * content_scale_ : 1000.0;
    size_ = constrain_editor_size(static_cast<int64_t>(w), 0, content_scale_);
}

X11_Editor::~X11_Editor() { close(); }

int X11_Editor::fd() const noexcept { return x_ && x_->dpy ? ConnectionNumber(x_->dpy) : -1; }

Editor_Size X11_Editor::size() const noexcept { return size_; }

CORE::Core* X11_Editor::core() { return &instance_.core(); }

uint64_t X11_Editor::now_ms() const {
    return static_cast<uint64_t>(
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
            .count());
}

bool X11_Editor::open(unsigned long parent) {
    if (is_open()) return true;
    if (parent == 0) return false;
    instance_.prepare_data(); // the browser lists the data folders
    if (!open_window(parent)) return false;
    frame_forced_ = true;
    build_ui();
    {
        GL_Current current(x_->dpy, window_, x_->ctx);
        if (current.ok()) try_init_gl();
    }
    start_ = std::chrono::steady_clock::now();
    return true;
}

namespace {

/// A new X connection with the editors' frame buffer configuration, a GL
/// context and a colormap for its visual; all null (logged, nothing left
/// open) when one of them cannot be made.
Editor_Display open_editor_display() {
    auto& log = dlog();
    Editor_Display d;
    d.dpy = XOpenDisplay(nullptr);
    if (!d.dpy) {
        log.print_tag(k_log, 0, "error: the editor cannot reach the X display");
        return {};
    }
    const int screen = DefaultScreen(d.dpy);
    d.config = choose_fb_config(d.dpy, screen);
    XVisualInfo* vi = d.config ? glXGetVisualFromFBConfig(d.dpy, d.config) : nullptr;
    if (!vi) {
        if (d.config) log.print_tag(k_log, 0, "error: no X visual for the editor's GL configuration");
        close_editor_display(d);
        return {};
    }
    d.colormap = XCreateColormap(d.dpy, RootWindow(d.dpy, screen), vi->visual, AllocNone);
    XFree(vi);
    d.ctx = create_gl_context(d.dpy, screen, d.config);
    if (!d.ctx) {
        log.print_tag(k_log, 0, "error: the editor's GL context could not be made");
        close_editor_display(d);
        return {};
    }
    return d;
}

} // namespace

bool X11_Editor::open_window(unsigned long parent) {
    // A connection and context an editor closed before are taken first.
    Editor_Display d = take_kept_editor_display();
    if (!d.dpy) d = open_editor_display();
    if (!d.dpy) return false;
    XVisualInfo* vi = glXGetVisualFromFBConfig(d.dpy, d.config);
    if (!vi) {
        dlog().print_tag(k_log, 0, "error: no X visual for the editor's GL configuration");
        close_editor_display(d);
        return false;
    }
    Display* dpy = d.dpy;
    auto x = std::make_unique<X_State>();
    x->display = d;
    x->dpy = dpy;
    x->ctx = d.ctx;
    x->parent = parent;
    const Window win = create_child_window(dpy, parent, *vi, d.colormap, size_);
    XFree(vi);
    x->clipboard = XInternAtom(dpy, "CLIPBOARD", False);
    x->utf8 = XInternAtom(dpy, "UTF8_STRING", False);
    x->targets = XInternAtom(dpy, "TARGETS", False);
    x->property = XInternAtom(dpy, "ORVA_CLIPBOARD", False);
    XMapWindow(dpy, win);
    XFlush(dpy);
    x_ = std::move(x);
    window_ = win;
    return true;
}

void X11_Editor::build_ui() {
    // Built from the skin, linked to the core, sized to the window.
    auto& log = dlog();
    CORE::Core& c = instance_.core();
    c.display_scale = static_cast<float>(content_scale_);
    auto ui = std::make_unique<UI::App_UI_Wnd>(c);
    ui->set_host(this);
    const bool built = ui->build();
    ui_ = std::move(ui);
    if (built) {
        c.set_ui_wnd(ui_->core_face());
        c.on_ui_created();
    } else {
        // A UI that did not build never becomes the core's UI.
        log.print_tag(k_log, 0, "error: the UI could not be built from the skin [%s]; the editor stays empty",
                      c.folder(CORE::current_skin_dir).c_str());
    }
    ui_->set_ui_scale_by_size(size_.width, size_.height, true);
}

bool X11_Editor::try_init_gl() {
    auto& log = dlog();
    if (gl_ready_ || !ui_) return gl_ready_;
    // A context without its version strings is not usable yet: later
    // frames try again.
    if (!glGetString(GL_VERSION) || !glGetString(GL_VENDOR) || !glGetString(GL_RENDERER)) {
        log.print_tag(k_log, 1, "[OPEN GL CONTEXT NOT READY]");
        return false;
    }
    if (vg::gl_version() < 30000) {
        log.print_tag(k_log, 0, "error: the editor needs OpenGL 3.0 or later (%s)",
                      reinterpret_cast<const char*>(glGetString(GL_VERSION)));
        gl_ready_ = true; // not tried again; the UI stays undrawn
        return false;
    }
    vg_ = nvgCreateGL3(NVG_ANTIALIAS | NVG_STENCIL_STROKES);
    if (!vg_) {
        log.print_tag(k_log, 0, "error: the editor's vector-graphics context could not be made");
        gl_ready_ = true;
        return false;
    }
    ui_->set_vg(vg_);
    UI::SHADER_LIB::set_gl_proc_lookup(&glx_lookup);
    // A shader failure leaves the box views on their vector fallback; the
    // UI opens all the same, so its displays refresh.
    if (!ui_->load_shader_lib()) log.print_tag(k_log, 1, "[SHADER INIT FAILED BUT GL INIT COMPLETE]");
    else log.print_tag(k_log, 1, "[COMPLETED OK]");
    gl_ready_ = true;
    ui_->on_wnd_opened();
    ui_->wnd().on_wnd_resized(true);
    ui_opened_ = true;
    return true;
}

void X11_Editor::close() {
    if (!x_) return;
    Display* dpy = x_->dpy;
    // A host may have destroyed its window, and ours with it, already: the
    // errors that gives while the editor goes are expected and must not end
    // the host.
    XSync(dpy, False);
    int (*old_handler)(Display*, XErrorEvent*) = XSetErrorHandler(&count_context_error);
    focus_wanted_ = false;
    give_focus_back();
    bool released = false;
    {
        GL_Current current(dpy, window_, x_->ctx);
        // GL objects first, while their context is current; then the UI,
        // whose close makes the core forget it and wait for its threads.
        if (ui_) {
            if (current.ok()) ui_->release_gl();
            ui_->set_vg(nullptr);
        }
        if (vg_ && current.ok()) nvgDeleteGL3(vg_);
        vg_ = nullptr;
        if (kept_ && current.ok()) kept_->release();
        kept_.reset();
        ui_.reset();
        released = current.ok();
    }
    if (x_->cursor) XFreeCursor(dpy, x_->cursor);
    XDestroyWindow(dpy, window_);
    XSync(dpy, False);
    XSetErrorHandler(old_handler);
    // A context whose objects were all deleted is kept for the next editor,
    // with its connection; one that could not be made current is not.
    if (released) keep_editor_display(x_->display);
    else close_editor_display(x_->display);
    x_.reset();
    window_ = 0;
    gl_ready_ = false;
    ui_opened_ = false;
    dragging_ = false;
    cursor_ = -1;
    std::lock_guard lock(queue_mutex_);
    param_queue_.clear();
    resize_pending_ = false;
}

// ---- host run loop ------------------------------------------------------------

void X11_Editor::on_fd() {
    if (is_open()) process_events();
}

void X11_Editor::on_timer() {
    if (!is_open()) return;
    process_events();
    run_queued_requests();
    if (!is_open()) return;
    // An unchanged picture stays on screen (no draw, no swap): a frame is
    // drawn when the window system or the host lost or resized it, while
    // the GL is not ready yet, and when the UI changed. A UI that could not
    // open draws only the frames asked for.
    if (frame_forced_ || !gl_ready_ || (ui_ && ui_opened_ && ui_->needs_render())) render_frame();
    // A box opened without a frame or input record (from a timer or a
    // command) still takes the keyboard; focus not taken while the window
    // was unmapped is taken once it shows.
    if (ui_) ui_->wnd().sync_edit_box_state();
    if (focus_wanted_ && !focus_taken_) take_focus();
}

void X11_Editor::run_queued_requests() {
    std::vector<std::pair<int32_t, double>> params;
    bool resize = false;
    Editor_Size want;
    {
        std::lock_guard lock(queue_mutex_);
        params.swap(param_queue_);
        resize = resize_pending_;
        want = resize_want_;
        resize_pending_ = false;
    }
    // Each edit is one begin / value / end gesture on the host's side.
    for (const auto& [index, plain] : params) instance_.send_param_to_host(index, plain);
    if (resize) apply_resize_request(want);
}

void X11_Editor::render_frame() {
    if (!is_open() || !ui_) return;
    GL_Current current(x_->dpy, window_, x_->ctx);
    if (!current.ok()) return;
    if (!gl_ready_) try_init_gl();
    const auto t0 = std::chrono::steady_clock::now();
    // The frame draws into the kept picture: what the window system lost
    // or resized, and a UI that changed everywhere, draw all of it; else
    // only the part the UI changed is drawn again.
    if (!kept_) kept_ = std::make_unique<vg::Kept_Frame>();
    const bool kept = kept_->begin(size_.width, size_.height) && !frame_forced_;
    const UI::Frame_Plan plan = vg_ && ui_opened_ ? ui_->plan_frame(kept) : UI::Frame_Plan{};
    glViewport(0, 0, size_.width, size_.height);
    if (plan.whole) {
        glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
    } else {
        const vg::Rect_I part{plan.area.x0, plan.area.y0, plan.area.x1, plan.area.y1};
        kept_->clear(&part);
    }
    auto t1 = t0, t2 = t0;
    if (vg_ && ui_opened_) {
        nvgBeginFrame(vg_, static_cast<float>(size_.width), static_cast<float>(size_.height), 1.0f);
        ui_->render_ui();
        draw_resizer();
        if (timing_sync_) glFinish();
        t1 = std::chrono::steady_clock::now();
        nvgEndFrame(vg_);
        if (timing_sync_) glFinish();
        t2 = std::chrono::steady_clock::now();
    }
    kept_->present();
    glXSwapBuffers(x_->dpy, window_);
    frame_forced_ = false;
    last_frame_.whole = plan.whole;
    const auto t3 = std::chrono::steady_clock::now();
    last_frame_.ui_ms = ms_between(t0, t1);
    last_frame_.composite_ms = ms_between(t1, t2);
    last_frame_.swap_ms = ms_between(t2, t3);
    ++frames_;
}

void X11_Editor::draw_resizer() {
    // The corner resizer: a translucent triangle in the bottom-right corner.
    const float s = k_resizer_points * static_cast<float>(content_scale_);
    const float w = static_cast<float>(size_.width), h = static_cast<float>(size_.height);
    nvgBeginPath(vg_);
    nvgMoveTo(vg_, w, h - s);
    nvgLineTo(vg_, w, h);
    nvgLineTo(vg_, w - s, h);
    nvgClosePath(vg_);
    nvgFillColor(vg_, nvgRGBAf(0.0f, 0.0f, 0.0f, dragging_ ? 1.0f : 0.5f));
    nvgFill(vg_);
}

// ---- sizes -----------------------------------------------------------------------

Editor_Size X11_Editor::set_size(int64_t width, int64_t height) {
    const Editor_Size s = constrain_editor_size(width, height, content_scale_);
    const bool changed = !(s == size_);
    size_ = s;
    frame_forced_ = true;
    if (is_open()) {
        if (changed) {
            XResizeWindow(x_->dpy, window_, static_cast<unsigned>(s.width), static_cast<unsigned>(s.height));
            XFlush(x_->dpy);
        }
        if (ui_) ui_->set_ui_scale_by_size(s.width, s.height, true);
    }
    return s;
}

void X11_Editor::set_content_scale(double scale) {
    const double s = clamp_content_scale(scale);
    if (s == content_scale_) return;
    const double before = content_scale_;
    content_scale_ = s;
    instance_.core().display_scale = static_cast<float>(s);
    // The UI keeps its scale preference; its pixel size follows the new
    // display scale, which the host is asked for.
    if (ui_) ui_->wnd().on_wnd_resized(false);
    else size_ = constrain_editor_size(std::llround(size_.width * s / before), 0, s);
}

void X11_Editor::notify_resize(int32_t width, int32_t height) {
    std::lock_guard lock(queue_mutex_);
    resize_pending_ = true;
    resize_want_ = {width, height};
}

void X11_Editor::apply_resize_request(Editor_Size asked) {
    auto& log = dlog();
    // The UI's width decides (its height may be a pixel off the aspect).
    const Editor_Size want = constrain_editor_size(asked.width, 0, content_scale_);
    // The UI's scale moves in steps of a hundredth, so its size may differ
    // from the window's by a few pixels: that is the same size.
    if (want == size_) {
        log.print_tag(k_log, 1, "[SAME SIZE]");
        return;
    }
    Resize_Guard guard(this);
    if (!guard) {
        log.print_tag(k_log, 1, "Skipping recursive resize call");
        return;
    }
    const bool ok = host_.request_resize && host_.request_resize(want.width, want.height);
    if (log.is_enabled("IPL.UI.NOTIFY.HOST.WND.RESIZE", 1))
        log.print_tag(k_log, 0, "EditorResizeFromUI(%d,%d) -> [%s]", want.width, want.height, ok ? "OK" : "FAIL");
    // Granted: the window takes the size (the host may have set it already).
    // Refused: the window keeps its size and the UI its new scale.
    if (ok && is_open()) set_size(want.width, want.height);
}

// ---- input -------------------------------------------------------------------------

void X11_Editor::process_events() {
    Display* dpy = x_->dpy;
    while (x_ && XPending(dpy) > 0) {
        XEvent e;
        XNextEvent(dpy, &e);
        handle_event(&e);
    }
}

bool X11_Editor::in_resizer(float x, float y) const {
    const float s = k_resizer_points * static_cast<float>(content_scale_);
    return x >= static_cast<float>(size_.width) - s && y >= static_cast<float>(size_.height) - s &&
           x <= static_cast<float>(size_.width) && y <= static_cast<float>(size_.height);
}

void X11_Editor::drag_resizer(float x, float y) {
    const double aspect = static_cast<double>(k_orva_config.editor_width) / k_orva_config.editor_height;
    const double dx = x - drag_x_, dy = (y - drag_y_) * aspect;
    const double w = drag_start_.width + std::max(dx, dy);
    const Editor_Size want = constrain_editor_size(static_cast<int64_t>(w), 0, content_scale_);
    if (ui_ && !(want == size_)) ui_->set_ui_scale_by_size(want.width, want.height, false);
}

void X11_Editor::handle_event(void* event) {
    auto& e = *static_cast<XEvent*>(event);
    if (e.xany.window != window_ && e.type != SelectionRequest && e.type != SelectionClear) return;
    switch (e.type) {
    case Expose:
    case ConfigureNotify:
    case MapNotify: frame_forced_ = true; return;
    case ButtonPress:
    case ButtonRelease:
        handle_button(e.xbutton.button, e.type == ButtonPress, static_cast<float>(e.xbutton.x),
                      static_cast<float>(e.xbutton.y), e.xbutton.state);
        return;
    case MotionNotify:
        handle_motion(static_cast<float>(e.xmotion.x), static_cast<float>(e.xmotion.y), e.xmotion.state);
        return;
    case LeaveNotify:
        // The pointer went to the host: hover looks end (a drag keeps its
        // view, and a grab by another client is not a leave).
        if (e.xcrossing.mode == NotifyNormal && e.xcrossing.detail != NotifyInferior && ui_) ui_->on_pointer_left();
        return;
    case KeyPress:
    case KeyRelease: {
        const UI::UI_Key_Event k = x_key_record(e.xkey);
        // Keys reach the UI only while one of its edit boxes is open.
        if (ui_ && ui_->wnd().edit_box_open()) ui_->on_key_event(k);
        return;
    }
    case SelectionRequest:
        answer_selection_request(x_->dpy, e.xselectionrequest, x_->targets, x_->utf8, own_clipboard_);
        return;
    case SelectionClear: own_clipboard_.clear(); return;
    default: return;
    }
}

void X11_Editor::handle_button(unsigned button, bool press, float x, float y, unsigned state) {
    frame_forced_ = true;  // the resizer's look follows the drag
    if (is_wheel_button(button)) {
        if (press && ui_) ui_->on_mouse_event(wheel_record(button, x, y, state, now_ms()));
        return;
    }
    if (button == Button1 && press && in_resizer(x, y)) {
        dragging_ = true;
        drag_x_ = x, drag_y_ = y;
        drag_start_ = size_;
        return;
    }
    if (button == Button1 && !press && dragging_) {
        dragging_ = false;
        return;
    }
    UI::UI_Mouse_Event m = mouse_record(UI::Mouse_Type::button, x, y, state, now_ms());
    m.button = ui_button(button);
    m.pressed = press;
    if (ui_) ui_->on_mouse_event(m);
}

void X11_Editor::handle_motion(float x, float y, unsigned state) {
    if (dragging_) {
        drag_resizer(x, y);
        return;
    }
    if (ui_) ui_->on_mouse_event(mouse_record(UI::Mouse_Type::move, x, y, state, now_ms()));
}

// ---- host-window services -------------------------------------------------------------

void X11_Editor::send_param_value_to_host(int32_t index, double plain_value) {
    if (index < 0 || index >= instance_.param_count() || !std::isfinite(plain_value)) return;
    std::lock_guard lock(queue_mutex_);
    param_queue_.emplace_back(index, plain_value);
}

void X11_Editor::set_cursor(int32_t id) {
    if (!is_open() || id == cursor_) return;
    cursor_ = id;
    Display* dpy = x_->dpy;
    const Cursor c = XCreateFontCursor(dpy, x_cursor_shape(id));
    XDefineCursor(dpy, window_, c);
    if (x_->cursor) XFreeCursor(dpy, x_->cursor);
    x_->cursor = c;
    XFlush(dpy);
}

void X11_Editor::on_edit_box_open(bool open) {
    focus_wanted_ = open;
    if (!is_open()) return;
    if (open)
        take_focus();
    else
        give_focus_back();
}

void X11_Editor::take_focus() {
    if (focus_taken_ || !is_open()) return;
    Display* dpy = x_->dpy;
    XWindowAttributes a{};
    if (!XGetWindowAttributes(dpy, window_, &a) || a.map_state != IsViewable) return;
    Window before = 0;
    int revert = 0;
    XGetInputFocus(dpy, &before, &revert);
    focus_before_ = before;
    XSetInputFocus(dpy, window_, RevertToParent, CurrentTime);
    XFlush(dpy);
    focus_taken_ = true;
}

void X11_Editor::give_focus_back() {
    if (!focus_taken_ || !x_) return;
    focus_taken_ = false;
    Display* dpy = x_->dpy;
    Window now = 0;
    int revert = 0;
    XGetInputFocus(dpy, &now, &revert);
    if (now != window_) return; // the user moved on already
    // Back to the window that had it, when it is still there, else the host's.
    Window target = x_->parent;
    if (focus_before_ > PointerRoot) {
        XWindowAttributes a{};
        int (*old_handler)(Display*, XErrorEvent*) = XSetErrorHandler(&count_context_error);
        if (XGetWindowAttributes(dpy, focus_before_, &a) && a.map_state == IsViewable) target = focus_before_;
        XSync(dpy, False);
        XSetErrorHandler(old_handler);
    }
    XSetInputFocus(dpy, target, RevertToParent, CurrentTime);
    XFlush(dpy);
}

void X11_Editor::set_clipboard_text(std::string_view text) {
    if (!is_open()) return;
    own_clipboard_ = sz::string(text);
    XSetSelectionOwner(x_->dpy, x_->clipboard, window_, CurrentTime);
    XFlush(x_->dpy);
}

sz::string X11_Editor::get_clipboard_text() {
    if (!is_open()) return {};
    Display* dpy = x_->dpy;
    const Window owner = XGetSelectionOwner(dpy, x_->clipboard);
    if (owner == None) return {};
    if (owner == window_) return own_clipboard_;
    XDeleteProperty(dpy, window_, x_->property);
    XConvertSelection(dpy, x_->clipboard, x_->utf8, x_->property, window_, CurrentTime);
    XFlush(dpy);
    // Wait for the owner's answer, answering nothing else meanwhile.
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(k_clipboard_wait_ms);
    XEvent e;
    bool answered = false;
    while (!answered) {
        if (XCheckTypedWindowEvent(dpy, window_, SelectionNotify, &e)) {
            answered = true;
            break;
        }
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
        if (left.count() <= 0) break;
        pollfd p{ConnectionNumber(dpy), POLLIN, 0};
        ::poll(&p, 1, static_cast<int>(left.count()));
        XEventsQueued(dpy, QueuedAfterReading);
    }
    if (!answered || e.xselection.property == None) return {};
    Atom type = None;
    int format = 0;
    unsigned long items = 0, after = 0;
    unsigned char* data = nullptr;
    sz::string out;
    if (XGetWindowProperty(dpy, window_, x_->property, 0, 1 << 20, True, AnyPropertyType, &type, &format, &items,
                           &after, &data) == Success &&
        data && format == 8)
        out.assign(reinterpret_cast<const char*>(data), items);
    if (data) XFree(data);
    return out;
}

} // namespace QEV::PLUG
