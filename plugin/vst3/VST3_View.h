#pragma once
// The VST3 editor view ("editor"): an `IPlugView` for X11 hosts
// ("X11EmbedWindowID") over the format-neutral `X11_Editor`. While attached
// it runs on the run loop the host's `IPlugFrame` offers: a timer of about
// 60 ticks per second draws the UI and sends the UI's queued requests, an
// event handler on the X connection takes the window's events at once.
// Parameter edits reach the host through the component handler as
// begin/perform/end (see VST3_Plugin), resize requests of the UI through
// `IPlugFrame::resizeView`.
//
// Lifetime: reference counted; holds a reference to its plug-in object, so
// the plug-in outlives every view it made. [main-thread]

#include "plugin/X11_Editor.h"

#include "pluginterfaces/gui/iplugview.h"
#include "pluginterfaces/gui/iplugviewcontentscalesupport.h"

#include <atomic>
#include <memory>

namespace QEV::PLUG::VST3 {

using namespace Steinberg;

class VST3_Plugin;

class VST3_View final : public IPlugView, public IPlugViewContentScaleSupport {
public:
    /// Period of the drawing timer on the host's run loop.
    static constexpr Linux::TimerInterval k_frame_ms = 16;

    /// A new view with one reference. [main-thread]
    static VST3_View* create(VST3_Plugin& owner) noexcept;

    tresult PLUGIN_API queryInterface(const TUID iid, void** obj) override;
    uint32 PLUGIN_API addRef() override;
    uint32 PLUGIN_API release() override;

    tresult PLUGIN_API isPlatformTypeSupported(FIDString type) override;
    tresult PLUGIN_API attached(void* parent, FIDString type) override;
    tresult PLUGIN_API removed() override;
    /// Wheel and keys come to the editor's own window from the X server.
    tresult PLUGIN_API onWheel(float) override { return kResultFalse; }
    tresult PLUGIN_API onKeyDown(char16, int16, int16) override { return kResultFalse; }
    tresult PLUGIN_API onKeyUp(char16, int16, int16) override { return kResultFalse; }
    tresult PLUGIN_API getSize(ViewRect* size) override;
    tresult PLUGIN_API onSize(ViewRect* size) override;
    tresult PLUGIN_API onFocus(TBool) override { return kResultOk; }
    tresult PLUGIN_API setFrame(IPlugFrame* frame) override;
    tresult PLUGIN_API canResize() override { return kResultTrue; }
    tresult PLUGIN_API checkSizeConstraint(ViewRect* rect) override;

    tresult PLUGIN_API setContentScaleFactor(ScaleFactor factor) override;

    X11_Editor& editor() noexcept { return *editor_; }

private:
    class Timer;
    class Events;

    explicit VST3_View(VST3_Plugin& owner);
    ~VST3_View();
    bool request_resize(int32_t width, int32_t height);
    void detach();

    std::atomic<uint32> refs_{1};
    VST3_Plugin& owner_;
    std::unique_ptr<X11_Editor> editor_;
    std::unique_ptr<Timer> timer_;
    std::unique_ptr<Events> events_;
    IPlugFrame* frame_ = nullptr;       ///< held with a reference
    Linux::IRunLoop* run_loop_ = nullptr; ///< held with a reference while attached
    bool in_resize_ = false;
};

} // namespace QEV::PLUG::VST3
