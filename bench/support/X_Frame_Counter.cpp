/*
 * Counts window redraws by speaking the DAMAGE protocol directly through Xlib's internal request
 * macros. The constructor negotiates the extension and hooks in an event converter; `watch` then
 * makes one damage object per window, and `pump` turns the resulting reports into the frame counts
 * kept in `windows_`. Counts advance only inside `pump`, so it must run before `frames` is read.
 * The window lookups at the end need just the connection.
 */
#include "bench/support/X_Frame_Counter.h"

#include <X11/Xlib.h>
#include <X11/Xlibint.h>
#include <X11/Xutil.h>
#include <X11/extensions/damageproto.h>

#include <cstring>

namespace orva_bench {

namespace {

/// Reports closer together than this (server milliseconds) are one frame.
constexpr long k_burst_ms = 3;

/// Xlib knows no DAMAGE events: the drawable, the server time and the
/// level byte go into a client-message record.
Bool damage_to_event(Display* dpy, XEvent* out, xEvent* wire) {
    const auto* ev = reinterpret_cast<const xDamageNotifyEvent*>(wire);
    out->xclient.type = ev->type & 0x7F;
    // The wire carries only the low 16 bits of the sequence number; this call widens them to
    // Xlib's full serial.
    out->xclient.serial = _XSetLastRequestRead(dpy, reinterpret_cast<xGenericReply*>(wire));
    out->xclient.send_event = (ev->type & 0x80) != 0;
    out->xclient.display = dpy;
    out->xclient.window = ev->drawable;
    out->xclient.data.l[0] = static_cast<long>(ev->timestamp);
    out->xclient.data.l[1] = ev->level;
    return True;
}

int ignore_errors(Display*, XErrorEvent*) { return 0; }

} // namespace

X_Frame_Counter::X_Frame_Counter(const std::string& display) {
    dpy_ = XOpenDisplay(display.empty() ? nullptr : display.c_str());
    if (!dpy_) return;
    int event_base = 0, error_base = 0;
    if (!XQueryExtension(dpy_, "DAMAGE", &major_, &event_base, &error_base)) return;
    XESetWireToEvent(dpy_, event_base + XDamageNotify, &damage_to_event);
    // The version must be asked for before the extension serves requests
    // (Xlib's request macros name the connection `dpy`).
    Display* dpy = dpy_;
    LockDisplay(dpy);
    xDamageQueryVersionReq* req = nullptr;
    GetReq(DamageQueryVersion, req);
    req->reqType = static_cast<CARD8>(major_);
    req->damageReqType = X_DamageQueryVersion;
    req->majorVersion = 1;
    req->minorVersion = 1;
    xDamageQueryVersionReply reply{};
    const Status got = _XReply(dpy, reinterpret_cast<xReply*>(&reply), 0, xTrue);
    UnlockDisplay(dpy);
    SyncHandle();
    // Set last, after the version reply, because `ok()` tests it: an earlier exit leaves -1, and
    // `watch` and `pump` then do nothing.
    if (got) event_base_ = event_base;
}

X_Frame_Counter::~X_Frame_Counter() {
    if (dpy_) XCloseDisplay(dpy_);
}

bool X_Frame_Counter::watch(unsigned long window) {
    if (!ok() || window == 0) return false;
    Window_Count& w = windows_[window];
    if (w.damage != 0) return true;
    // Xlib's default handler ends the process on a protocol error, such as a window that has just
    // closed. Handlers are process-wide and errors arrive late, so the XSync below must finish
    // before the old one is restored.
    int (*old)(Display*, XErrorEvent*) = XSetErrorHandler(&ignore_errors);
    Display* dpy = dpy_;
    LockDisplay(dpy);
    xDamageCreateReq* req = nullptr;
    GetReq(DamageCreate, req);
    req->reqType = static_cast<CARD8>(major_);
    req->damageReqType = X_DamageCreate;
    w.damage = XAllocID(dpy);
    req->damage = static_cast<CARD32>(w.damage);
    req->drawable = static_cast<CARD32>(window);
    // At this level the server reports each drawing operation without the damage region having to
    // be subtracted first, so `pump` never sends a request back.
    req->level = XDamageReportRawRectangles;
    UnlockDisplay(dpy);
    SyncHandle();
    XSync(dpy_, False);
    XSetErrorHandler(old);
    // The server reports the whole window once as the object is made.
    pump();
    w.frames = 0;
    return true;
}

void X_Frame_Counter::pump() {
    if (!ok()) return;
    while (XPending(dpy_) > 0) {
        XEvent e;
        XNextEvent(dpy_, &e);
        if (e.type != event_base_ + XDamageNotify) continue;
        const auto it = windows_.find(e.xclient.window);
        if (it == windows_.end()) continue;
        const long t = e.xclient.data.l[0];
        // The gap is measured from the previous report, not from the burst's start. Reports at
        // 100, 102, 104 and 110 ms make two frames: 100 opens one, 102 and 104 extend it, and 110
        // comes 6 ms later.
        if (t - it->second.last_ms > k_burst_ms) ++it->second.frames;
        it->second.last_ms = t;
    }
}

int64_t X_Frame_Counter::frames(unsigned long window) const {
    const auto it = windows_.find(window);
    return it == windows_.end() ? 0 : it->second.frames;
}

unsigned long X_Frame_Counter::first_child(unsigned long parent) const {
    if (!dpy_) return 0;
    Window root = 0, up = 0, *children = nullptr;
    unsigned int count = 0;
    unsigned long found = 0;
    // XQueryTree lists children from bottom to top, so this is the lowest in the stacking order.
    if (XQueryTree(dpy_, parent, &root, &up, &children, &count) && count > 0) found = children[0];
    if (children) XFree(children);
    return found;
}

unsigned long X_Frame_Counter::find_named(const std::string& title) const {
    if (!dpy_) return 0;
    Window root = 0, up = 0, *children = nullptr;
    unsigned int count = 0;
    unsigned long found = 0;
    if (XQueryTree(dpy_, DefaultRootWindow(dpy_), &root, &up, &children, &count))
        for (unsigned int i = 0; i < count && !found; ++i) {
            char* name = nullptr;
            if (XFetchName(dpy_, children[i], &name) && name && title == name) found = children[i];
            if (name) XFree(name);
        }
    if (children) XFree(children);
    return found;
}

} // namespace orva_bench
