// A minimal CLAP effect with an X11 editor, the peer the editor's idle load
// is measured against: a stereo pass-through whose editor is an X child
// window of the host's with a GLX context, as ours has, that draws (clears
// and swaps) only when the window system asks (an expose, a map, a resize).
// Like ours it asks the host for a 16 ms timer and watches its X
// connection; each tick only reads the X events that arrived.

#include "clap/clap_abi.h"

#include <epoxy/glx.h>
#include <X11/Xlib.h>

#include <cstring>
#include <new>

namespace {

// A host reaches this plug-in through clap_entry and its factory, which allocates one Peer per
// instance; callbacks that need state find it again through plugin_data. Giving the editor a
// parent opens a private X connection with a window and a GLX context, then registers a timer and
// the connection's descriptor with the host. Both callbacks end in read_events, which empties the
// X queue and draws at most once. close_editor undoes all of this and runs from gui_destroy as
// well as from destroy, so it must accept an editor that is already closed. The audio side keeps
// no state.
constexpr uint32_t k_width = 1000, k_height = 621;

// The clap_plugin_t handed to the host lives inside this object, so its pointer dies with the
// Peer. The defaults (null, 0, CLAP_INVALID_ID, -1) mean "not held", and close_editor relies on
// them to know what to release.
struct Peer {
    clap_plugin_t plugin{};
    const clap_host_t* host = nullptr;
    const clap_host_timer_support_t* host_timer = nullptr;
    const clap_host_posix_fd_support_t* host_fd = nullptr;
    Display* dpy = nullptr;
    Window window = 0;
    Colormap colormap = 0;
    GLXContext ctx = nullptr;
    clap_id timer = CLAP_INVALID_ID;
    int fd = -1;
    uint32_t width = k_width, height = k_height;
    // Merges several reasons to redraw into one draw; it is set by X events and by gui_show, and
    // cleared by draw.
    bool draw_due = false;
};

Peer& self(const clap_plugin_t* p) { return *static_cast<Peer*>(p->plugin_data); }

const char* const k_features[] = {"audio-effect", nullptr};
const clap_plugin_descriptor_t k_desc{
    {CLAP_VERSION_MAJOR, CLAP_VERSION_MINOR, CLAP_VERSION_REVISION},
    "com.example.bench-peer-editor", "Bench Peer Editor", "bench", "", "", "", "1.0.0", "", k_features};

// ---- editor ------------------------------------------------------------------

void draw(Peer& p) {
    // Cleared before the context check, so a failed draw is not repeated on every tick but waits
    // for the next event or show.
    p.draw_due = false;
    if (!p.ctx || !glXMakeCurrent(p.dpy, p.window, p.ctx)) return;
    glViewport(0, 0, static_cast<GLsizei>(p.width), static_cast<GLsizei>(p.height));
    glClearColor(0.15f, 0.2f, 0.25f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    glXSwapBuffers(p.dpy, p.window);
    // Leaves no context current on the host's thread between draws, where other editors may use
    // their own.
    glXMakeCurrent(p.dpy, None, nullptr);
}

void read_events(Peer& p) {
    // XNextEvent blocks on an empty queue, so XPending is asked first; it also flushes buffered
    // requests. The null check covers a callback that arrives with no editor open.
    while (p.dpy && XPending(p.dpy) > 0) {
        XEvent e;
        XNextEvent(p.dpy, &e);
        if (e.type == Expose || e.type == MapNotify || e.type == ConfigureNotify) p.draw_due = true;
    }
    // Drawing waits until the queue is empty: a map, a configure and an expose arriving together
    // cost one clear and swap, not three.
    if (p.draw_due) draw(p);
}

// The host is told to forget the timer and the descriptor first, because the descriptor belongs to
// the connection closed further down. Resetting every field makes a second call do nothing.
void close_editor(Peer& p) {
    if (p.timer != CLAP_INVALID_ID && p.host_timer) p.host_timer->unregister_timer(p.host, p.timer);
    if (p.fd >= 0 && p.host_fd) p.host_fd->unregister_fd(p.host, p.fd);
    p.timer = CLAP_INVALID_ID;
    p.fd = -1;
    if (!p.dpy) return;
    // The context, window and colormap are released through the connection, so XCloseDisplay has
    // to come last.
    if (p.ctx) glXDestroyContext(p.dpy, p.ctx);
    if (p.window) XDestroyWindow(p.dpy, p.window);
    if (p.colormap) XFreeColormap(p.dpy, p.colormap);
    XCloseDisplay(p.dpy);
    p.dpy = nullptr;
    p.window = 0;
    p.colormap = 0;
    p.ctx = nullptr;
}

bool open_editor(Peer& p, Window parent) {
    p.dpy = XOpenDisplay(nullptr);
    if (!p.dpy) return false;
    static const int attribs[] = {GLX_X_RENDERABLE, True, GLX_DRAWABLE_TYPE, GLX_WINDOW_BIT, GLX_RENDER_TYPE,
                                  GLX_RGBA_BIT, GLX_DOUBLEBUFFER, True, GLX_RED_SIZE, 8, GLX_GREEN_SIZE, 8,
                                  GLX_BLUE_SIZE, 8, GLX_STENCIL_SIZE, 8, None};
    const int screen = DefaultScreen(p.dpy);
    int count = 0;
    // Configs come back sorted with the best match first, so configs[0] is used for both the
    // visual and the context.
    GLXFBConfig* configs = glXChooseFBConfig(p.dpy, screen, attribs, &count);
    XVisualInfo* vi = configs && count > 0 ? glXGetVisualFromFBConfig(p.dpy, configs[0]) : nullptr;
    // Nothing but the connection exists at this point, so close_editor only has to close that.
    if (!vi) {
        if (configs) XFree(configs);
        close_editor(p);
        return false;
    }
    XSetWindowAttributes wa{};
    // The chosen visual can differ from the parent's, and a window needs a colormap made for its
    // own visual.
    p.colormap = wa.colormap = XCreateColormap(p.dpy, RootWindow(p.dpy, screen), vi->visual, AllocNone);
    // These two masks deliver exactly the Expose, MapNotify and ConfigureNotify events that
    // read_events looks for.
    wa.event_mask = ExposureMask | StructureNotifyMask;
    p.window = XCreateWindow(p.dpy, parent, 0, 0, p.width, p.height, 0, vi->depth, InputOutput, vi->visual,
                             CWColormap | CWEventMask, &wa);
    p.ctx = glXCreateNewContext(p.dpy, configs[0], GLX_RGBA_TYPE, nullptr, True);
    XFree(vi);
    // Kept until here because the context is created from configs[0].
    XFree(configs);
    XMapWindow(p.dpy, p.window);
    // Xlib buffers requests, so without the flush the map could sit unsent until the first
    // callback.
    XFlush(p.dpy);
    if (p.host_timer) p.host_timer->register_timer(p.host, 16, &p.timer);
    // The descriptor is stored only when the host accepted it, so close_editor never unregisters
    // one that was refused.
    if (p.host_fd && p.host_fd->register_fd(p.host, ConnectionNumber(p.dpy), CLAP_POSIX_FD_READ))
        p.fd = ConnectionNumber(p.dpy);
    return p.ctx != nullptr;
}

bool gui_is_api_supported(const clap_plugin_t*, const char* api, bool floating) {
    return api && std::strcmp(api, CLAP_WINDOW_API_X11) == 0 && !floating;
}
bool gui_get_preferred_api(const clap_plugin_t*, const char** api, bool* floating) {
    *api = CLAP_WINDOW_API_X11;
    *floating = false;
    return true;
}
// Creates no X objects yet: the window needs its parent, so the work waits for gui_set_parent.
bool gui_create(const clap_plugin_t* p, const char* api, bool floating) {
    return gui_is_api_supported(p, api, floating);
}
void gui_destroy(const clap_plugin_t* p) { close_editor(self(p)); }
bool gui_set_scale(const clap_plugin_t*, double) { return true; }
bool gui_get_size(const clap_plugin_t* p, uint32_t* w, uint32_t* h) {
    *w = self(p).width;
    *h = self(p).height;
    return true;
}
bool gui_can_resize(const clap_plugin_t*) { return true; }
bool gui_get_resize_hints(const clap_plugin_t*, clap_gui_resize_hints_t* hints) {
    *hints = {true, true, false, 0, 0};
    return true;
}
bool gui_adjust_size(const clap_plugin_t*, uint32_t*, uint32_t*) { return true; }
// The size is kept even with no editor open, and open_editor then creates the window with it. With
// one open, the server's ConfigureNotify brings the redraw through read_events.
bool gui_set_size(const clap_plugin_t* p, uint32_t w, uint32_t h) {
    Peer& me = self(p);
    me.width = w;
    me.height = h;
    if (me.dpy) XResizeWindow(me.dpy, me.window, w, h);
    return true;
}
bool gui_set_parent(const clap_plugin_t* p, const clap_window_t* w) {
    return w && w->api && std::strcmp(w->api, CLAP_WINDOW_API_X11) == 0 && open_editor(self(p), w->x11);
}
bool gui_set_transient(const clap_plugin_t*, const clap_window_t*) { return false; }
void gui_suggest_title(const clap_plugin_t*, const char*) {}
// Only requests a draw, which the next timer or descriptor callback performs; the window was
// already mapped by open_editor.
bool gui_show(const clap_plugin_t* p) {
    self(p).draw_due = true;
    return true;
}
bool gui_hide(const clap_plugin_t*) { return true; }

const clap_plugin_gui_t k_gui{&gui_is_api_supported, &gui_get_preferred_api, &gui_create,     &gui_destroy,
                              &gui_set_scale,        &gui_get_size,          &gui_can_resize, &gui_get_resize_hints,
                              &gui_adjust_size,      &gui_set_size,          &gui_set_parent, &gui_set_transient,
                              &gui_suggest_title,    &gui_show,              &gui_hide};

// The timer and the descriptor may both fire for the same events; whichever comes second finds the
// queue empty and draws nothing.
void on_timer(const clap_plugin_t* p, clap_id) { read_events(self(p)); }
void on_fd(const clap_plugin_t* p, int, clap_posix_fd_flags_t) { read_events(self(p)); }
const clap_plugin_timer_support_t k_timer{&on_timer};
const clap_plugin_posix_fd_support_t k_fd{&on_fd};

// ---- audio -------------------------------------------------------------------

uint32_t port_count(const clap_plugin_t*, bool) { return 1; }
bool port_get(const clap_plugin_t*, uint32_t index, bool is_input, clap_audio_port_info_t* info) {
    if (index != 0) return false;
    *info = {};
    info->id = is_input ? 0 : 1;
    std::strcpy(info->name, is_input ? "in" : "out");
    info->flags = CLAP_AUDIO_PORT_IS_MAIN;
    info->channel_count = 2;
    info->port_type = CLAP_PORT_STEREO;
    // No in-place pair is announced, yet process still copes with a host that passes the same
    // buffer for both sides.
    info->in_place_pair = CLAP_INVALID_ID;
    return true;
}
const clap_plugin_audio_ports_t k_ports{&port_count, &port_get};

clap_process_status process(const clap_plugin_t*, const clap_process_t* pr) {
    if (pr->audio_inputs_count < 1 || pr->audio_outputs_count < 1) return CLAP_PROCESS_CONTINUE;
    const clap_audio_buffer_t& in = pr->audio_inputs[0];
    clap_audio_buffer_t& out = pr->audio_outputs[0];
    // Stops at the smaller channel count, two at most. Equal pointers are skipped because memcpy
    // must not be given overlapping memory.
    for (uint32_t c = 0; c < 2 && c < in.channel_count && c < out.channel_count; ++c)
        if (in.data32[c] != out.data32[c]) std::memcpy(out.data32[c], in.data32[c], pr->frames_count * sizeof(float));
    return CLAP_PROCESS_CONTINUE;
}

const void* get_extension(const clap_plugin_t*, const char* id) {
    if (std::strcmp(id, CLAP_EXT_GUI) == 0) return &k_gui;
    if (std::strcmp(id, CLAP_EXT_TIMER_SUPPORT) == 0) return &k_timer;
    if (std::strcmp(id, CLAP_EXT_POSIX_FD_SUPPORT) == 0) return &k_fd;
    if (std::strcmp(id, CLAP_EXT_AUDIO_PORTS) == 0) return &k_ports;
    return nullptr;
}

bool init(const clap_plugin_t* p) {
    Peer& me = self(p);
    // Asked for here and not in create, since CLAP allows host extensions to be queried only from
    // init on. A null result means the host lacks the extension, and the editor code tests for it.
    me.host_timer = static_cast<const clap_host_timer_support_t*>(me.host->get_extension(me.host, CLAP_EXT_TIMER_SUPPORT));
    me.host_fd = static_cast<const clap_host_posix_fd_support_t*>(me.host->get_extension(me.host, CLAP_EXT_POSIX_FD_SUPPORT));
    return true;
}
void destroy(const clap_plugin_t* p) {
    Peer* me = &self(p);
    // Covers a host that destroys the plug-in with its editor open; otherwise the timer would call
    // into freed memory.
    close_editor(*me);
    delete me;
}
bool activate(const clap_plugin_t*, double, uint32_t, uint32_t) { return true; }
void deactivate(const clap_plugin_t*) {}
bool start_processing(const clap_plugin_t*) { return true; }
void stop_processing(const clap_plugin_t*) {}
void reset(const clap_plugin_t*) {}
void on_main_thread(const clap_plugin_t*) {}

// ---- factory and entry ---------------------------------------------------------------

uint32_t count(const clap_plugin_factory_t*) { return 1; }
const clap_plugin_descriptor_t* descriptor(const clap_plugin_factory_t*, uint32_t i) {
    return i == 0 ? &k_desc : nullptr;
}
const clap_plugin_t* create(const clap_plugin_factory_t*, const clap_host_t* host, const char* id) {
    if (!host || !id || std::strcmp(id, k_desc.id) != 0) return nullptr;
    // The nothrow form turns a failed allocation into a null result, so no exception crosses the C
    // interface.
    Peer* me = new (std::nothrow) Peer;
    if (!me) return nullptr;
    me->host = host;
    // The initialiser is positional and must follow clap_plugin_t's field order; the second entry
    // is the plugin_data that self() reads.
    me->plugin = {&k_desc,     me,     &init,    &destroy,       &activate, &deactivate, &start_processing,
                  &stop_processing, &reset, &process, &get_extension, &on_main_thread};
    return &me->plugin;
}
const clap_plugin_factory_t k_factory{&count, &descriptor, &create};

bool entry_init(const char*) { return true; }
void entry_deinit() {}
const void* factory(const char* id) { return std::strcmp(id, CLAP_PLUGIN_FACTORY_ID) == 0 ? &k_factory : nullptr; }

} // namespace

// Hosts look this symbol up by its plain name, so it needs default visibility and C linkage, which
// also gives the const object external linkage.
extern "C" __attribute__((visibility("default"))) const clap_plugin_entry_t clap_entry{
    {CLAP_VERSION_MAJOR, CLAP_VERSION_MINOR, CLAP_VERSION_REVISION}, &entry_init, &entry_deinit, &factory};
