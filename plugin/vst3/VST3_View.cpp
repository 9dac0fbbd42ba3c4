/*
 * Connects the host's view calls to an X11 editor and drives that editor from the host's run loop.
 * The host sets a frame, then attaches a parent window; attaching opens the editor, asks the frame
 * for its run loop and registers a timer and a descriptor handler, which call back into the
 * editor. Both handlers forward their reference counting to the view, so the three objects live
 * and die together. Removal and destruction share one teardown path. Exceptions from opening,
 * closing, sizing, frames and events are caught and logged before they can reach the host.
 */
#include "plugin/vst3/VST3_View.h"

#include "foundation/Debug_Log.h"
#include "plugin/vst3/VST3_Plugin.h"

#include <cstring>

namespace QEV::PLUG::VST3 {

namespace {

constexpr const char* k_log = "iplug2";

bool iid_is(const TUID iid, const FUID& want) noexcept { return FUnknownPrivate::iidEqual(iid, want); }

// Runs an editor call and turns an exception into kInternalError. The callables return tresult
// values, which pass through unchanged.
template <class F>
tresult guarded(F&& fn) noexcept {
    try {
        return fn();
    } catch (...) {
        dlog().print_tag(k_log, 0, "error: an editor call failed");
        return kInternalError;
    }
}

} // namespace

/// The drawing timer; shares the view's identity and count.
class VST3_View::Timer final : public Linux::ITimerHandler {
public:
    explicit Timer(VST3_View& v) : view_(v) {}
    tresult PLUGIN_API queryInterface(const TUID iid, void** obj) override {
        if (iid_is(iid, FUnknown::iid) || iid_is(iid, Linux::ITimerHandler::iid)) {
            // Counts on the view, so a host that keeps only this handler still keeps the view
            // alive.
            addRef();
            *obj = this;
            return kResultOk;
        }
        *obj = nullptr;
        return kNoInterface;
    }
    // The handler has no count of its own because the view owns it through a unique_ptr. When the
    // shared count reaches zero the view is deleted and takes the handler with it.
    uint32 PLUGIN_API addRef() override { return view_.addRef(); }
    uint32 PLUGIN_API release() override { return view_.release(); }
    void PLUGIN_API onTimer() override {
        // onTimer returns nothing, so a failure can only be logged. It is caught here rather than
        // around the whole body so that the main-thread tasks below still run after a failed
        // frame.
        try {
            view_.editor_->on_timer();
        } catch (...) {
            dlog().print_tag(k_log, 0, "error: an editor frame failed");
        }
        // The frame's run loop may be the only main-thread tick the host
        // gives: edits made in the editor reach the host's latency here.
        view_.owner_.run_main_thread_tasks();
    }

private:
    VST3_View& view_;
};

/// The X connection's event handler; shares the view's identity and count.
class VST3_View::Events final : public Linux::IEventHandler {
public:
    explicit Events(VST3_View& v) : view_(v) {}
    tresult PLUGIN_API queryInterface(const TUID iid, void** obj) override {
        if (iid_is(iid, FUnknown::iid) || iid_is(iid, Linux::IEventHandler::iid)) {
            addRef();
            *obj = this;
            return kResultOk;
        }
        *obj = nullptr;
        return kNoInterface;
    }
    uint32 PLUGIN_API addRef() override { return view_.addRef(); }
    uint32 PLUGIN_API release() override { return view_.release(); }
    void PLUGIN_API onFDIsSet(Linux::FileDescriptor) override {
        try {
            view_.editor_->on_fd();
        } catch (...) {
            dlog().print_tag(k_log, 0, "error: editor events failed");
        }
    }

private:
    VST3_View& view_;
};

VST3_View* VST3_View::create(VST3_Plugin& owner) noexcept {
    try {
        // A failed allocation or a throwing constructor becomes a null pointer, since this
        // function is noexcept.
        return new VST3_View(owner);
    } catch (...) {
        return nullptr;
    }
}

// The handlers only store a reference to the view here, so they can be built before it is
// complete.
VST3_View::VST3_View(VST3_Plugin& owner)
    : owner_(owner), timer_(std::make_unique<Timer>(*this)), events_(std::make_unique<Events>(*this)) {
    editor_ = std::make_unique<X11_Editor>(
        owner_.instance(), X11_Editor::Host{[this](int32_t w, int32_t h) { return request_resize(w, h); }});
    // Taken last: if an earlier step throws, the destructor does not run and nothing would give
    // this reference back.
    owner_.addRef();
}

// The order matters: handlers are unregistered and the window closed first, then the editor goes
// while the plug-in whose instance it was given is still referenced. The plug-in is released last,
// as that may be its final reference.
VST3_View::~VST3_View() {
    detach();
    editor_.reset();
    if (frame_) frame_->release();
    owner_.release();
}

tresult PLUGIN_API VST3_View::queryInterface(const TUID iid, void** obj) {
    if (!obj) return kInvalidArgument;
    void* p = nullptr;
    // The two interfaces are separate base subobjects, so the cast must pick the right one before
    // the pointer becomes void*. FUnknown is answered with the IPlugView base, the same pointer
    // each time.
    if (iid_is(iid, FUnknown::iid) || iid_is(iid, IPlugView::iid)) p = static_cast<IPlugView*>(this);
    else if (iid_is(iid, IPlugViewContentScaleSupport::iid)) p = static_cast<IPlugViewContentScaleSupport*>(this);
    if (!p) {
        *obj = nullptr;
        return kNoInterface;
    }
    addRef();
    *obj = p;
    return kResultOk;
}

uint32 PLUGIN_API VST3_View::addRef() { return refs_.fetch_add(1, std::memory_order_relaxed) + 1; }

uint32 PLUGIN_API VST3_View::release() {
    // fetch_sub returns the old count, so an old value of 1 means this was the last reference.
    // Acquire-release order makes writes done under other references visible before the delete;
    // the increment needs no such order.
    const uint32 left = refs_.fetch_sub(1, std::memory_order_acq_rel) - 1;
    if (left == 0) delete this;
    return left;
}

tresult PLUGIN_API VST3_View::isPlatformTypeSupported(FIDString type) {
    return type && std::strcmp(type, kPlatformTypeX11EmbedWindowID) == 0 ? kResultTrue : kResultFalse;
}

tresult PLUGIN_API VST3_View::attached(void* parent, FIDString type) {
    return guarded([&] {
        if (!parent || isPlatformTypeSupported(type) != kResultTrue) return kResultFalse;
        // A second attach without a removal in between is refused, which also keeps the handlers
        // from being registered twice.
        if (editor_->is_open()) return kResultFalse;
        if (!editor_->open(reinterpret_cast<unsigned long>(parent))) return kResultFalse;
        // The host's run loop comes with its frame.
        if (frame_ && !run_loop_) {
            void* loop = nullptr;
            // A successful query hands over a reference; it is kept in run_loop_ until detach()
            // releases it.
            if (frame_->queryInterface(Linux::IRunLoop::iid, &loop) == kResultOk && loop)
                run_loop_ = static_cast<Linux::IRunLoop*>(loop);
        }
        // A missing run loop or a refused timer is logged but does not fail the attach, because
        // the window is already open.
        if (run_loop_) {
            if (run_loop_->registerTimer(timer_.get(), k_frame_ms) != kResultOk)
                dlog().print_tag(k_log, 0, "error: the host's run loop refused the editor's timer");
            if (editor_->fd() >= 0) run_loop_->registerEventHandler(events_.get(), editor_->fd());
        } else {
            dlog().print_tag(k_log, 0, "error: the host offers no run loop; the editor is not redrawn");
        }
        return kResultOk;
    });
}

// May run repeatedly: removed() and the destructor both call it, and the null run_loop_ skips the
// unregistering the second time. The handlers are withdrawn before the editor closes, so the run
// loop is no longer asked to call into it.
void VST3_View::detach() {
    if (run_loop_) {
        run_loop_->unregisterTimer(timer_.get());
        run_loop_->unregisterEventHandler(events_.get());
        run_loop_->release();
        run_loop_ = nullptr;
    }
    if (editor_) editor_->close();
}

tresult PLUGIN_API VST3_View::removed() {
    return guarded([&] {
        detach();
        return kResultOk;
    });
}

tresult PLUGIN_API VST3_View::getSize(ViewRect* size) {
    if (!size) return kInvalidArgument;
    const Editor_Size s = editor_->size();
    *size = ViewRect(0, 0, s.width, s.height);
    return kResultOk;
}

tresult PLUGIN_API VST3_View::onSize(ViewRect* size) {
    if (!size) return kInvalidArgument;
    return guarded([&] {
        // Widened before subtracting, since extreme coordinates would overflow 32 bits: 2000000000
        // - (-2000000000) is 4000000000.
        editor_->set_size(int64_t{size->right} - size->left, int64_t{size->bottom} - size->top);
        return kResultOk;
    });
}

tresult PLUGIN_API VST3_View::setFrame(IPlugFrame* frame) {
    if (frame == frame_) return kResultOk;
    // The new frame is referenced before the old one is let go. A null frame just drops the old
    // one, after which resize requests are refused.
    if (frame) frame->addRef();
    if (frame_) frame_->release();
    frame_ = frame;
    return kResultOk;
}

tresult PLUGIN_API VST3_View::checkSizeConstraint(ViewRect* rect) {
    if (!rect) return kInvalidArgument;
    // The top left corner stays where the host put it; only the right and bottom edges move to
    // reach the permitted size.
    const Editor_Size s = constrain_editor_size(int64_t{rect->right} - rect->left, int64_t{rect->bottom} - rect->top,
                                                editor_->content_scale());
    rect->right = rect->left + s.width;
    rect->bottom = rect->top + s.height;
    return kResultTrue;
}

tresult PLUGIN_API VST3_View::setContentScaleFactor(ScaleFactor factor) {
    return guarded([&] {
        editor_->set_content_scale(static_cast<double>(factor));
        return kResultTrue;
    });
}

bool VST3_View::request_resize(int32_t width, int32_t height) {
    // resizeView may call back into this view, for example through onSize. The flag refuses a
    // request raised during that call instead of nesting a second one.
    if (!frame_ || in_resize_) return false;
    in_resize_ = true;
    ViewRect r(0, 0, width, height);
    const bool ok = frame_->resizeView(this, &r) == kResultTrue;
    in_resize_ = false;
    return ok;
}

} // namespace QEV::PLUG::VST3
