// The VST3 editor view in a host of our own, under Xvfb: the test's X
// window is the host's window and its run loop (timers, the X connection's
// event handler) drives the editor. The plug-in object is made in process
// (the same code the bundle runs), so the tests can reach its UI.

#include "plugin/Plugin_Fixture.h"
#include "plugin/VST3_Host.h"
#include "support/GL_Test_Context.h"
#include "support/Stdout_Capture.h"
#include "support/Temp_Dir.h"
#include "support/X_Host_Window.h"

#include "core/Core.h"
#include "plugin/X11_Editor.h"
#include "plugin/vst3/VST3_Plugin.h"
#include "plugin/vst3/VST3_View.h"
#include "render/RV_Prop.h"
#include "render/RenderView.h"
#include "render/Shader_Lib.h"
#include "render/App_UI_Wnd.h"
#include "views/UI_View.h"
#include "views/UI_View_TextBox.h"

#include <X11/keysym.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <cmath>
#include <filesystem>
#include <functional>
#include <thread>

#include <X11/Xlib.h>

namespace plugintest {
namespace {

using namespace vst3host;
using QEV::PLUG::VST3::VST3_Plugin;
using QEV::PLUG::VST3::VST3_View;
using testsupport::X_Host_Window;

/// The product skin as the build ships it.
const std::string k_data = ORVA_DATA_COMMON_DIR;

/// A plug-in object with a component handler, on the fixture's folders,
/// reading the shipped skin as the bundle does.
struct Plugin {
    explicit Plugin(const std::string& skin_data = k_data) {
        QEV::PLUG::set_module_skin_data(skin_data);
        testing::internal::CaptureStdout();
        object = VST3_Plugin::create();
        testing::internal::GetCapturedStdout();
        QEV::PLUG::set_module_skin_data({});
        if (!object) return;
        void* obj = nullptr;
        object->queryInterface(Vst::IEditController::iid, &obj);
        controller = static_cast<Vst::IEditController*>(obj);
        controller->setComponentHandler(&handler);
    }
    ~Plugin() {
        testing::internal::CaptureStdout();
        if (controller) {
            controller->setComponentHandler(nullptr);
            controller->release();
        }
        if (object) object->release();
        testing::internal::GetCapturedStdout();
    }
    QEV::CORE::Core& core() { return object->instance().core(); }

    Handler handler;
    VST3_Plugin* object = nullptr;
    Vst::IEditController* controller = nullptr;
};

/// An editor view of `plugin` attached to a host window of its size.
struct Open_View {
    explicit Open_View(Plugin& plugin) : frame(&loop) {
        IPlugView* v = plugin.controller->createView(Vst::ViewType::kEditor);
        view = static_cast<VST3_View*>(v);
        if (!view) return;
        view->setFrame(&frame);
        ViewRect r;
        view->getSize(&r);
        host = std::make_unique<X_Host_Window>(r.getWidth(), r.getHeight());
        if (!host->ok()) return;
        attached = view->attached(reinterpret_cast<void*>(host->window()), kPlatformTypeX11EmbedWindowID) == kResultOk;
    }
    ~Open_View() { close(); }
    void close() {
        if (!view) return;
        testing::internal::CaptureStdout();
        if (attached) view->removed();
        view->setFrame(nullptr);
        view->release();
        testing::internal::GetCapturedStdout();
        view = nullptr;
    }
    /// The host's run loop for `frames` timer ticks (one frame each) with the
    /// X connection's handler in between.
    void run(int frames, bool paced = false) {
        for (int i = 0; i < frames; ++i) {
            loop.fire_fds();
            loop.fire();
            if (paced) std::this_thread::sleep_for(std::chrono::milliseconds(VST3_View::k_frame_ms));
        }
    }
    QEV::PLUG::X11_Editor& editor() { return view->editor(); }
    QEV::UI::UI_Wnd& wnd() { return editor().ui()->wnd(); }

    Run_Loop loop;
    Plug_Frame frame;
    VST3_View* view = nullptr;
    std::unique_ptr<X_Host_Window> host;
    bool attached = false;
};

struct VST3_Editor : ::testing::Test {
    void SetUp() override {
        std::string why;
        if (!testsupport::ensure_display(why)) GTEST_SKIP() << why;
        errors_before = X_Host_Window::errors();
    }
    void TearDown() override { EXPECT_EQ(X_Host_Window::errors(), errors_before) << "X errors during the session"; }
    Plugin_Env env;
    int errors_before = 0;
};

std::size_t image_colours(Open_View& v, const std::string& png) {
    int32_t w = 0, h = 0;
    const std::vector<uint32_t> pixels = v.host->capture(v.host->child(), w, h);
    if (!png.empty()) X_Host_Window::write_png(std::string(ORVA_TEST_OUTPUT_DIR) + "/" + png, pixels, w, h);
    return X_Host_Window::distinct_colours(pixels);
}

TEST_F(VST3_Editor, NothingReachesStandardOutputFromTheBundlesLoadToItsUnload) {
    // The bundle as a host loads it: load, process, open and draw the
    // editor, save and load the state, close and unload, all with file
    // descriptor 1 caught as a host's plug-in scanner reads it. Results are
    // checked once it is back.
    bool made = false, started = false, attached = false, saved = false, loaded = false;
    std::string out;
    {
        testsupport::Stdout_Capture capture;
        ASSERT_TRUE(capture.ok());
        {
            Module module(std::string(ORVA_VST3_BUNDLE) + "/Contents/x86_64-linux/QK_Orva.so");
            if (module.ok()) {
                Run_Loop loop;
                Host_Context context(&loop);
                Handler handler;
                TUID cid{};
                PClassInfo info{};
                if (module.factory()->getClassInfo(0, &info) == kResultOk) std::memcpy(cid, info.cid, sizeof cid);
                Instance inst(module.factory(), cid, &context, &handler);
                made = inst.ok();
                if (made) {
                    started = inst.start(48000.0, 256) == kResultOk;
                    std::vector<float> l(256, 0.25f), r(256, -0.25f), ol(256), orr(256);
                    float* in[2] = {l.data(), r.data()};
                    float* o[2] = {ol.data(), orr.data()};
                    for (int i = 0; i < 20; ++i) {
                        inst.process(in, o, 256);
                        loop.fire();
                    }
                    Plug_Frame frame(&loop);
                    IPlugView* view = inst.controller->createView(Vst::ViewType::kEditor);
                    if (view) {
                        view->setFrame(&frame);
                        ViewRect rect;
                        view->getSize(&rect);
                        X_Host_Window host(rect.getWidth(), rect.getHeight());
                        attached = host.ok() && view->attached(reinterpret_cast<void*>(host.window()),
                                                               kPlatformTypeX11EmbedWindowID) == kResultOk;
                        for (int i = 0; attached && i < 10; ++i) {
                            loop.fire_fds();
                            loop.fire();
                        }
                        const std::vector<uint8_t> state = inst.state();
                        saved = state.size() > 4;
                        loaded = inst.set_state(state) == kResultOk;
                        if (attached) view->removed();
                        view->setFrame(nullptr);
                        view->release();
                    }
                }
            }
        }
        out = capture.finish();
    }
    EXPECT_TRUE(made && started && attached && saved && loaded);
    EXPECT_EQ(out.size(), 0u) << "standard output:\n" << out;
}

TEST_F(VST3_Editor, AttachedEditorDrawsTheProductUI) {
    Plugin p;
    ASSERT_NE(p.object, nullptr);
    Open_View v(p);
    ASSERT_NE(v.view, nullptr);
    EXPECT_EQ(v.view->isPlatformTypeSupported(kPlatformTypeX11EmbedWindowID), kResultTrue);
    EXPECT_EQ(v.view->isPlatformTypeSupported("HWND"), kResultFalse);
    ASSERT_TRUE(v.attached);
    EXPECT_EQ(v.loop.timers(), 1u) << "the editor's frame timer";
    EXPECT_EQ(v.loop.event_handlers(), 1u);
    EXPECT_NE(v.host->child(), 0u);
    EXPECT_EQ(p.core().ui_wnd(), v.editor().ui()->core_face());

    // One second of the host's timer.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(1);
    while (std::chrono::steady_clock::now() < until) v.run(1, true);
    EXPECT_TRUE(v.editor().gl_ready());
    EXPECT_GT(v.editor().frames(), 0);
    EXPECT_GT(image_colours(v, "vst3_editor.png"), 16u) << "the editor shows the skin, not a blank window";

    v.close();
    EXPECT_EQ(p.core().ui_wnd(), nullptr);
    EXPECT_EQ(v.loop.timers(), 0u);
    EXPECT_EQ(v.loop.event_handlers(), 0u);
}

TEST_F(VST3_Editor, HostSizesKeepLimitsAndAspect) {
    Plugin p;
    Open_View v(p);
    ASSERT_TRUE(v.attached);
    const struct {
        int32 w, h, want_w, want_h;
    } cases[] = {{0, 0, 333, 207}, {100000, 100000, 3000, 1863}, {1500, 2000, 1500, 932}, {1000, 621, 1000, 621}};
    for (const auto& c : cases) {
        ViewRect asked(0, 0, c.w, c.h);
        EXPECT_EQ(v.view->checkSizeConstraint(&asked), kResultTrue);
        EXPECT_EQ(asked.getWidth(), c.want_w) << c.w << " x " << c.h;
        EXPECT_EQ(asked.getHeight(), c.want_h) << c.w << " x " << c.h;
        ViewRect set(0, 0, c.w, c.h);
        ASSERT_EQ(v.view->onSize(&set), kResultOk);
        v.run(2);
        ViewRect got;
        v.view->getSize(&got);
        EXPECT_EQ(got.getWidth(), c.want_w);
        EXPECT_EQ(got.getHeight(), c.want_h);
        int32_t xw = 0, xh = 0;
        ASSERT_TRUE(v.host->window_size(v.host->child(), xw, xh));
        EXPECT_EQ(xw, c.want_w);
        EXPECT_EQ(xh, c.want_h);
        // The UI's scale moves in hundredths (10 pixels of width).
        EXPECT_NEAR(v.wnd().get_width(0), c.want_w, 10) << "the UI takes its scale from the host's size";
    }
    EXPECT_TRUE(v.frame.requests.empty()) << "a host resize is not echoed back to the host";
}

// An idle editor draws nothing, also over more than a second of ticks;
// what the window system or the host asks for (an Expose, a resize, the
// window shown again) draws a frame, and the editor rests again after it.
TEST_F(VST3_Editor, IdleEditorDrawsOnlyWhatTheWindowSystemOrHostAsksFor) {
    Plugin p;
    Open_View v(p);
    ASSERT_TRUE(v.attached);
    auto idle = [&] {
        // Quiet once a few ticks in a row draw nothing (start-up fades and
        // the first display refreshes settle first).
        for (int tick = 0, quiet = 0; tick < 2000; ++tick) {
            const int64_t before = v.editor().frames();
            v.run(1, true);
            quiet = v.editor().frames() == before ? quiet + 1 : 0;
            if (quiet == 5) return true;
        }
        return false;
    };
    ASSERT_TRUE(idle()) << "an unchanged editor keeps drawing";
    int64_t before = v.editor().frames();
    v.run(80, true);
    EXPECT_EQ(v.editor().frames(), before) << "an unchanged editor drew again";

    const unsigned long child = v.host->child();
    struct Ask {
        const char* label;
        std::function<void()> make;
    };
    const Ask asks[] = {
        {"expose", [&] { v.host->send_expose(child); }},
        {"host_resize", [&] {
             ViewRect r(0, 0, 1100, 683);
             v.view->onSize(&r);
         }},
        {"shown_again", [&] {
             v.host->set_shown(false);
             v.host->sync();
             v.run(2);
             v.host->set_shown(true);
             v.host->sync();
         }},
        {"shown_by_the_host", [&] { v.editor().on_shown(); }},
    };
    for (const Ask& a : asks) {
        SCOPED_TRACE(a.label);
        ASSERT_TRUE(idle());
        before = v.editor().frames();
        a.make();
        v.run(3, true);
        EXPECT_GT(v.editor().frames(), before);
    }
}

TEST_F(VST3_Editor, ScaleChangesReachTheHostAsResizeRequests) {
    Plugin p;
    Open_View v(p);
    ASSERT_TRUE(v.attached);
    ViewRect r(0, 0, 1000, 621);
    v.view->onSize(&r);
    v.run(1);
    v.frame.requests.clear();

    // The UI's own scale (what its scale menu sets).
    v.wnd().set_ui_scale_and_resize(1.2f, 0);
    EXPECT_TRUE(v.frame.requests.empty()) << "asked from the next timer tick, not from inside the UI";
    v.run(1);
    ASSERT_EQ(v.frame.requests.size(), 1u);
    EXPECT_EQ(v.frame.requests[0], std::make_pair(int32{1200}, int32{745}));
    ViewRect got;
    v.view->getSize(&got);
    EXPECT_EQ(got.getWidth(), 1200);

    // The host's content scale: the same UI scale on a denser screen.
    v.frame.requests.clear();
    EXPECT_EQ(v.view->setContentScaleFactor(1.5f), kResultTrue);
    v.run(1);
    ASSERT_EQ(v.frame.requests.size(), 1u);
    EXPECT_EQ(v.frame.requests[0], std::make_pair(int32{1800}, int32{1118}));

    // A host that refuses keeps the window's size.
    v.frame.requests.clear();
    v.frame.grant = false;
    v.wnd().set_ui_scale_and_resize(1.0f, 0);
    v.run(1);
    EXPECT_EQ(v.frame.requests.size(), 1u);
    v.view->getSize(&got);
    EXPECT_EQ(got.getWidth(), 1800);
}

TEST_F(VST3_Editor, CornerResizerAsksTheHost) {
    Plugin p;
    Open_View v(p);
    ASSERT_TRUE(v.attached);
    ViewRect r(0, 0, 1000, 621);
    v.view->onSize(&r);
    v.run(1);
    v.frame.requests.clear();
    const unsigned long child = v.host->child();
    v.host->send_button(child, 995, 616, 1, true);
    v.host->send_motion(child, 1095, 616, 1u << 8);
    v.host->send_button(child, 1095, 616, 1, false);
    v.run(2);
    ASSERT_FALSE(v.frame.requests.empty());
    EXPECT_EQ(v.frame.requests.back(), std::make_pair(int32{1100}, int32{683}));
}

TEST_F(VST3_Editor, OpenAndCloseTwiceWhileAudioRuns) {
    Plugin p;
    QEV::PLUG::Plugin_Instance& in = p.object->instance();
    ASSERT_TRUE(in.setup_processing(48000.0, 256));
    ASSERT_TRUE(p.core().timers().is_running(QEV::CORE::Core::k_timer_update)) << "timer 0 runs meanwhile";
    std::atomic<bool> stop{false};
    std::atomic<int64_t> blocks{0};
    std::thread audio([&] {
        std::vector<float> l(256), r(256);
        while (!stop.load()) {
            for (std::size_t i = 0; i < l.size(); ++i) l[i] = r[i] = 0.3f * std::sin(0.01f * static_cast<float>(i));
            const float* ins[2] = {l.data(), r.data()};
            float* outs[2] = {l.data(), r.data()};
            in.process(ins, 2, outs, 2, 256, 120.0);
            ++blocks;
        }
    });
    for (int round = 0; round < 2; ++round) {
        Open_View v(p);
        ASSERT_TRUE(v.attached);
        v.run(10);
        EXPECT_NE(p.core().ui_wnd(), nullptr);
        v.close();
        EXPECT_EQ(p.core().ui_wnd(), nullptr) << "round " << round;
    }
    stop = true;
    audio.join();
    EXPECT_GT(blocks.load(), 0);
    EXPECT_DOUBLE_EQ(in.sample_rate(), 48000.0) << "the editor leaves the host's rate alone";
}

TEST_F(VST3_Editor, HostWindowDestroyedBeforeTheViewIsRemoved) {
    Plugin p;
    Open_View v(p);
    ASSERT_TRUE(v.attached);
    v.run(2);
    v.host.reset(); // the host's window goes first, taking the editor's with it
    v.close();
    EXPECT_EQ(p.core().ui_wnd(), nullptr);
}

TEST_F(VST3_Editor, TwoEditorsAtOnce) {
    Plugin a, b;
    Open_View va(a), vb(b);
    ASSERT_TRUE(va.attached);
    ASSERT_TRUE(vb.attached);
    vb.host->move(1100, 0); // side by side, so each can be read back
    for (int i = 0; i < 5; ++i) {
        va.run(1);
        vb.run(1);
    }
    EXPECT_GT(image_colours(va, ""), 16u);
    EXPECT_GT(image_colours(vb, ""), 16u);
    EXPECT_EQ(QEV::UI::SHADER_LIB::gl_entry_point_resolutions(), 1) << "GL entry points resolved once per process";
    EXPECT_EQ(QEV::UI::SHADER_LIB::gl_entry_points_missing(), 0);
    // Both ask for a new size in the same tick: each is carried out.
    va.wnd().set_ui_scale_and_resize(0.8f, 0);
    vb.wnd().set_ui_scale_and_resize(0.9f, 0);
    va.run(1);
    vb.run(1);
    EXPECT_EQ(va.frame.requests.size(), 1u);
    EXPECT_EQ(vb.frame.requests.size(), 1u);
}

/// A copy of the shipped data in `dir` (as a common data folder).
std::string data_copy(const testsupport::Temp_Dir& dir) {
    namespace fs = std::filesystem;
    const fs::path copy = fs::path(dir.path()) / "common";
    fs::copy(k_data, copy, fs::copy_options::recursive);
    return copy.string();
}
const std::string k_skin = "/Vantrel/product/ORVA/skin/default";

/// The focus window once it is (or is not) `child`, or after 2 s: the
/// editor's focus request travels on its own connection, so the host's
/// query can reach the server first.
unsigned long settled_focus(const X_Host_Window& host, unsigned long child, bool on_child) {
    unsigned long f = host.focus();
    for (int i = 0; i < 400 && (f == child) != on_child; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        f = host.focus();
    }
    return f;
}

TEST_F(VST3_Editor, KeysReachTheUIOnlyWhileAnEditBoxIsOpen) {
    // The shipped skin with one text box added.
    testsupport::Temp_Dir dir;
    const std::string data = data_copy(dir);
    {
        std::FILE* f = std::fopen((data + k_skin + "/views/zz_edit_box.yaml").c_str(), "w");
        ASSERT_NE(f, nullptr);
        std::fputs("edit_box_test:\n  template: label\n  type: text_box\n  level: 3\n  layout:\n"
                   "    pos: [100, 100]\n    size: [200, 40]\n  editbox:\n    open:\n      content: reset\n",
                   f);
        std::fclose(f);
    }
    Plugin p(data);
    Open_View v(p);
    ASSERT_TRUE(v.attached);
    v.run(2);
    auto* box = dynamic_cast<QEV::UI::UI_View_TextBox*>(v.wnd().find_view("edit_box_test"));
    ASSERT_NE(box, nullptr);
    const unsigned long child = v.host->child();

    // No edit box: the key is the host's; the editor does not take focus.
    v.host->send_key(child, XK_a, true);
    v.run(1);
    EXPECT_FALSE(box->edit_open);
    EXPECT_FALSE(v.editor().has_keyboard_focus());

    box->open_edit_box();
    v.run(1);
    EXPECT_TRUE(v.editor().has_keyboard_focus());
    EXPECT_EQ(settled_focus(*v.host, child, true), child) << "the editor holds the keyboard while the box is open";
    box->edit_text.clear();
    v.host->send_key(child, XK_x, true);
    v.host->send_key(child, XK_x, false);
    v.run(1);
    EXPECT_EQ(std::string(box->edit_text.c_str()), "x");

    v.host->send_key(child, XK_Escape, true);
    v.run(2);
    EXPECT_FALSE(box->edit_open);
    EXPECT_FALSE(v.editor().has_keyboard_focus());
    EXPECT_NE(settled_focus(*v.host, child, false), child) << "focus given back when the box closed";

    // A box opened while the host hides the window, with no frame drawn
    // in between: the keyboard is taken once the window shows again.
    v.host->set_shown(false);
    box->open_edit_box();
    v.run(1);
    EXPECT_FALSE(v.editor().has_keyboard_focus());
    v.host->set_shown(true);
    v.run(1);
    EXPECT_TRUE(v.editor().has_keyboard_focus());
    EXPECT_EQ(settled_focus(*v.host, child, true), child);
}

TEST_F(VST3_Editor, PointerMovesWheelsAndLeavesReachTheUI) {
    Plugin p;
    Open_View v(p);
    ASSERT_TRUE(v.attached);
    v.run(2);
    QEV::UI::UI_Wnd& w = v.wnd();
    QEV::UI::UI_View* knob = w.find_view("knob_glob_corr_up");
    ASSERT_NE(knob, nullptr);
    ASSERT_FALSE(knob->param_ids.empty());
    const int32_t param = knob->param_ids[0];
    const float s = w.get_ui_scale(0);
    const auto x = static_cast<int32_t>((knob->pos[0] + knob->size[0] * 0.5f) * s);
    const auto y = static_cast<int32_t>((knob->pos[1] + knob->size[1] * 0.5f) * s);
    const unsigned long child = v.host->child();

    v.host->send_motion(child, x, y);
    v.run(1);
    EXPECT_EQ(knob->get_view_state(QEV::UI::UI_State::mouseover), 1) << "the move did not reach the knob";
    EXPECT_EQ(w.tooltip_source, knob);

    // Wheel up and down are buttons 4 and 5 in X: one step each way.
    const float before = w.param_number(param);
    v.host->send_button(child, x, y, 4, true);
    v.host->send_button(child, x, y, 4, false);
    v.run(1);
    const float up = w.param_number(param);
    EXPECT_GT(up, before);
    v.host->send_button(child, x, y, 5, true);
    v.run(1);
    EXPECT_LT(w.param_number(param), up);

    // The pointer goes to the host: the knob's hover look and tooltip end.
    v.host->send_leave(child);
    v.run(1);
    EXPECT_EQ(knob->get_view_state(QEV::UI::UI_State::mouseover), 0);
    EXPECT_EQ(w.tooltip_source, nullptr);
}

TEST_F(VST3_Editor, UIEditArrivesAsBeginPerformEndOnTheMainThread) {
    Plugin p;
    Open_View v(p);
    ASSERT_TRUE(v.attached);
    v.run(1);
    // The first continuous host-exported parameter.
    QEV::PLUG::Plugin_Instance& in = p.object->instance();
    int32_t index = -1;
    for (int32_t i = 0; i < in.param_count() && index < 0; ++i)
        if (in.param(i).shape == QEV::PLUG::Host_Param::Shape::continuous && in.param(i).max > in.param(i).min)
            index = i;
    ASSERT_GE(index, 0);
    const std::size_t before = p.handler.edits().size();
    std::thread other([&] { v.wnd().set_param_value(index, 0.25f, true); });
    other.join();
    EXPECT_EQ(p.handler.edits().size(), before) << "nothing reaches the host off the main thread";
    v.run(1);
    const auto edits = p.handler.edits();
    ASSERT_EQ(edits.size(), before + 3);
    EXPECT_EQ(edits[before].kind, 'b');
    EXPECT_EQ(edits[before + 1].kind, 'p');
    EXPECT_EQ(edits[before + 2].kind, 'e');
    for (std::size_t i = before; i < edits.size(); ++i) {
        EXPECT_EQ(edits[i].id, static_cast<Vst::ParamID>(index));
        EXPECT_EQ(edits[i].thread, std::this_thread::get_id());
    }
    EXPECT_NEAR(edits[before + 1].value, 0.25, 0.01);
}

/// Another X client that owns the clipboard and answers requests for it
/// from a thread of its own, until stopped.
struct Clipboard_Owner {
    explicit Clipboard_Owner(std::string text) : text_(std::move(text)) {
        dpy_ = XOpenDisplay(nullptr);
        win_ = XCreateSimpleWindow(dpy_, DefaultRootWindow(dpy_), 0, 0, 1, 1, 0, 0, 0);
        clipboard_ = XInternAtom(dpy_, "CLIPBOARD", False);
        utf8_ = XInternAtom(dpy_, "UTF8_STRING", False);
        XSetSelectionOwner(dpy_, clipboard_, win_, CurrentTime);
        XSync(dpy_, False);
        thread_ = std::thread([this] { serve(); });
    }
    ~Clipboard_Owner() {
        stop_ = true;
        thread_.join();
        XDestroyWindow(dpy_, win_);
        XCloseDisplay(dpy_);
    }
    void serve() {
        while (!stop_) {
            while (XPending(dpy_) > 0) {
                XEvent e;
                XNextEvent(dpy_, &e);
                if (e.type != SelectionRequest) continue;
                const XSelectionRequestEvent& r = e.xselectionrequest;
                XEvent reply{};
                reply.xselection.type = SelectionNotify;
                reply.xselection.requestor = r.requestor;
                reply.xselection.selection = r.selection;
                reply.xselection.target = r.target;
                reply.xselection.time = r.time;
                reply.xselection.property = None;
                if (r.target == utf8_) {
                    XChangeProperty(dpy_, r.requestor, r.property, utf8_, 8, PropModeReplace,
                                    reinterpret_cast<const unsigned char*>(text_.data()), static_cast<int>(text_.size()));
                    reply.xselection.property = r.property;
                }
                XSendEvent(dpy_, r.requestor, False, 0, &reply);
                XFlush(dpy_);
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    }
    Display* dpy_ = nullptr;
    Window win_ = 0;
    Atom clipboard_ = 0, utf8_ = 0;
    std::string text_;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

TEST_F(VST3_Editor, ClipboardGoesThroughTheXSelection) {
    Plugin p;
    Open_View v(p);
    ASSERT_TRUE(v.attached);
    {
        Clipboard_Owner other("h\xC3\xA9llo");
        EXPECT_EQ(std::string(v.editor().get_clipboard_text().c_str()), "h\xC3\xA9llo");
    }
    // The editor's own text, once it owns the clipboard.
    v.editor().set_clipboard_text("gain 3 dB");
    EXPECT_EQ(std::string(v.editor().get_clipboard_text().c_str()), "gain 3 dB");
    // Cursors of every id are made without X errors (checked at tear-down).
    for (int32_t id = -1; id <= 9; ++id) v.editor().set_cursor(id);
    v.run(1);
}

// The editor draws every text of its first page inside the text's own view
// (tabs, knob names, labels, values), as the standalone does: text drawn
// larger than the skin was laid out for ran into its neighbours.
TEST_F(VST3_Editor, EveryDrawnTextStaysInsideItsView) {
    Plugin p;
    Open_View v(p);
    ASSERT_TRUE(v.attached);
    v.run(2);
    QEV::UI::UI_Wnd& w = v.wnd();
    const float s = w.get_ui_scale(0);
    constexpr float k_slack = 2.0f; // glyph boxes are a pixel wider on each side
    int32_t checked = 0;
    for (QEV::UI::UI_View* view : w.get_views()) {
        bool shown = true;
        for (const QEV::UI::UI_View* up = view; up; up = up->parent) shown = shown && up->visible;
        if (!shown || view->size[0] <= 0.0f || view->size[1] <= 0.0f) continue;
        for (QEV::UI::Render_Entry& e : view->render_list)
            for (QEV::UI::Render_Prop_Entry& prop : e.props) {
                auto* t = dynamic_cast<QEV::UI::RV_Prop_Text*>(prop.prop.get());
                // The band editor's split labels sit above it by design.
                if (!t || !t->drawn_any || t->text.empty() || (e.rv && e.rv->name == "split_value_text")) continue;
                ++checked;
                const float x0 = view->pos[0] * s, y0 = view->pos[1] * s;
                const float x1 = (view->pos[0] + view->size[0]) * s, y1 = (view->pos[1] + view->size[1]) * s;
                EXPECT_TRUE(t->drawn[0] >= x0 - k_slack && t->drawn[1] >= y0 - k_slack && t->drawn[2] <= x1 + k_slack &&
                            t->drawn[3] <= y1 + k_slack)
                    << "[" << view->name.c_str() << "] draws \"" << t->text.c_str() << "\" outside its view: "
                    << t->drawn[0] << "," << t->drawn[1] << " .. " << t->drawn[2] << "," << t->drawn[3] << " vs " << x0
                    << "," << y0 << " .. " << x1 << "," << y1;
            }
    }
    EXPECT_GT(checked, 20);
}

TEST_F(VST3_Editor, ShaderFailureStillOpensTheUIWithTheVectorFallback) {
    // The shipped data with the skin's shader folder left out.
    testsupport::Temp_Dir dir;
    const std::string data = data_copy(dir);
    std::filesystem::remove_all(data + k_skin + "/res/shader");
    Plugin p(data);
    Open_View v(p);
    ASSERT_TRUE(v.attached);
    v.run(5);
    EXPECT_TRUE(v.editor().gl_ready());
    EXPECT_FALSE(v.wnd().shader_lib_ready());
    EXPECT_EQ(v.wnd().opened.load(), 1) << "the UI is opened all the same";
    EXPECT_TRUE(p.core().ui_ready());
    EXPECT_GT(image_colours(v, "vst3_editor_fallback.png"), 16u);
}

} // namespace
} // namespace plugintest
