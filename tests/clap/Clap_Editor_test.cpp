// The "clap.gui" editor under Xvfb: the test's X window is the host's
// window, its timers and descriptor watch are the host's loop. The module
// is loaded as a host loads it; the parameter-gesture test makes its
// instance in process to reach the UI.

#include "Clap_Test_Host.h"

#include "clap/Clap_Plugin.h"
#include "plugin/Plugin_Instance.h"
#include "plugin/X11_Editor.h"
#include "support/GL_Test_Context.h"
#include "support/Stdout_Capture.h"
#include "support/X_Host_Window.h"
#include "render/App_UI_Wnd.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstring>
#include <string>
#include <thread>

#include <sys/socket.h>

// After the test framework: the X headers it brings define names (None,
// Bool) that the framework's own headers use.
#include "plugin/Editor_Display_Pool.h"

namespace claptest {
namespace {

using testsupport::X_Host_Window;

struct Clap_Editor : ::testing::Test {
    void SetUp() override {
        std::string why;
        if (!testsupport::ensure_display(why)) GTEST_SKIP() << why;
        errors_before = X_Host_Window::errors();
    }
    void TearDown() override { EXPECT_EQ(X_Host_Window::errors(), errors_before) << "X errors during the session"; }
    int errors_before = 0;
};

const clap_plugin_gui_t* gui_of(const clap_plugin_t* p) {
    return static_cast<const clap_plugin_gui_t*>(p->get_extension(p, CLAP_EXT_GUI));
}

/// Creates the gui and embeds it in a new host window of its size.
std::unique_ptr<X_Host_Window> embed(const clap_plugin_t* p) {
    const clap_plugin_gui_t* gui = gui_of(p);
    if (!gui || !gui->create(p, CLAP_WINDOW_API_X11, false)) return nullptr;
    uint32_t w = 0, h = 0;
    if (!gui->get_size(p, &w, &h)) return nullptr;
    auto host = std::make_unique<X_Host_Window>(static_cast<int32_t>(w), static_cast<int32_t>(h));
    clap_window_t win{};
    win.api = CLAP_WINDOW_API_X11;
    win.x11 = host->window();
    if (!host->ok() || !gui->set_parent(p, &win)) return nullptr;
    gui->show(p);
    return host;
}

TEST_F(Clap_Editor, EmbeddedEditorDrawsAndFollowsTheHostsSizes) {
    Session s;
    const clap_plugin_t* p = s.plugin();
    ASSERT_NE(p, nullptr);
    const clap_plugin_gui_t* gui = gui_of(p);
    ASSERT_NE(gui, nullptr);
    EXPECT_TRUE(gui->is_api_supported(p, CLAP_WINDOW_API_X11, false));
    EXPECT_FALSE(gui->is_api_supported(p, CLAP_WINDOW_API_X11, true)) << "embedded only";
    EXPECT_FALSE(gui->is_api_supported(p, "win32", false));
    EXPECT_FALSE(gui->create(p, CLAP_WINDOW_API_X11, true));
    clap_gui_resize_hints_t hints{};
    ASSERT_TRUE(gui->get_resize_hints(p, &hints));
    EXPECT_TRUE(hints.preserve_aspect_ratio);
    EXPECT_EQ(hints.aspect_ratio_width, 1000u);
    EXPECT_EQ(hints.aspect_ratio_height, 621u);

    auto host = embed(p);
    ASSERT_NE(host, nullptr);
    EXPECT_EQ(s.host.timers.size(), 1u);
    EXPECT_EQ(s.host.fds.size(), 1u);
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(1);
    while (std::chrono::steady_clock::now() < until) {
        s.host.run_gui(p);
        std::this_thread::sleep_for(std::chrono::milliseconds(16));
    }
    int32_t w = 0, h = 0;
    const std::vector<uint32_t> pixels = host->capture(host->child(), w, h);
    X_Host_Window::write_png(std::string(ORVA_TEST_OUTPUT_DIR) + "/clap_editor.png", pixels, w, h);
    EXPECT_GT(X_Host_Window::distinct_colours(pixels), 16u);

    // Host sizes: adjusted into the limits at the aspect, then set.
    const struct {
        uint32_t w, h, want_w, want_h;
    } cases[] = {{0, 0, 333, 207}, {UINT32_MAX, UINT32_MAX, 3000, 1863}, {1200, 5000, 1200, 745}};
    for (const auto& c : cases) {
        uint32_t aw = c.w, ah = c.h;
        ASSERT_TRUE(gui->adjust_size(p, &aw, &ah));
        EXPECT_EQ(aw, c.want_w);
        EXPECT_EQ(ah, c.want_h);
        EXPECT_TRUE(gui->set_size(p, aw, ah));
        s.host.run_gui(p);
        uint32_t gw = 0, gh = 0;
        ASSERT_TRUE(gui->get_size(p, &gw, &gh));
        EXPECT_EQ(gw, c.want_w);
        EXPECT_EQ(gh, c.want_h);
    }
    EXPECT_TRUE(s.host.resize_requests.empty());

    // A content scale: the editor asks the host for its new size.
    ASSERT_TRUE(gui->set_size(p, 1000, 621));
    ASSERT_TRUE(gui->set_scale(p, 2.0));
    s.host.run_gui(p);
    ASSERT_EQ(s.host.resize_requests.size(), 1u);
    EXPECT_EQ(s.host.resize_requests[0], std::make_pair(2000u, 1242u));
    s.host.run_gui(p);
    uint32_t gw = 0, gh = 0;
    gui->get_size(p, &gw, &gh);
    EXPECT_EQ(gw, 2000u);

    gui->destroy(p);
    EXPECT_TRUE(s.host.timers.empty());
    EXPECT_TRUE(s.host.fds.empty());
    EXPECT_EQ(s.host.off_main_thread_calls.load(), 0);
}

TEST_F(Clap_Editor, OpenAndCloseTwiceWhileAudioRuns) {
    Session s;
    const clap_plugin_t* p = s.plugin();
    ASSERT_NE(p, nullptr);
    ASSERT_TRUE(s.host.activate(p, 48000.0, 32, 256));
    ASSERT_TRUE(p->start_processing(p));
    std::atomic<bool> stop{false};
    std::thread audio([&] {
        Stereo_Block block(256);
        block.fill_sine(0.3f);
        while (!stop.load()) p->process(p, &block.process());
    });
    for (int round = 0; round < 2; ++round) {
        auto host = embed(p);
        ASSERT_NE(host, nullptr);
        for (int i = 0; i < 10; ++i) s.host.run_gui(p);
        gui_of(p)->destroy(p);
    }
    stop = true;
    audio.join();
    p->stop_processing(p);
    p->deactivate(p);
}

TEST_F(Clap_Editor, NothingReachesStandardOutputFromLoadToUnload) {
    // Load, process, open and draw the editor, save and load the state,
    // close and unload, all with file descriptor 1 caught as a host's
    // plug-in scanner reads it. Results are checked once it is back.
    bool made = false, activated = false, embedded = false, saved = false, loaded = false;
    std::string out;
    {
        testsupport::Stdout_Capture capture;
        ASSERT_TRUE(capture.ok());
        {
            Session s;
            const clap_plugin_t* p = s.plugin();
            made = p != nullptr;
            if (made) {
                activated = s.host.activate(p, 48000.0, 32, 256) && p->start_processing(p);
                Stereo_Block block(256);
                block.fill_sine(0.3f);
                for (int i = 0; i < 20; ++i) {
                    p->process(p, &block.process());
                    s.host.run_main_loop(p, 48000.0, 256);
                }
                auto host = embed(p);
                embedded = host != nullptr;
                for (int i = 0; embedded && i < 10; ++i) s.host.run_gui(p);
                const std::vector<uint8_t> state = s.save();
                saved = !state.empty();
                loaded = s.load(state);
                if (embedded) gui_of(p)->destroy(p);
                p->stop_processing(p);
                p->deactivate(p);
            }
        }
        out = capture.finish();
    }
    EXPECT_TRUE(made && activated && embedded && saved && loaded);
    EXPECT_EQ(out.size(), 0u) << "standard output:\n" << out;
}

/// An in-process instance (its UI reachable) on a host of the tests.
struct Local_Plugin {
    Local_Plugin() {
        use_temporary_xdg_folders();
        QEV::PLUG::set_module_skin_data(ORVA_DATA_COMMON_DIR);
        desc.clap_version = {CLAP_VERSION_MAJOR, CLAP_VERSION_MINOR, CLAP_VERSION_REVISION};
        desc.id = "com.vantrel.orva";
        desc.name = "ORVA";
        plugin = QEV::CLAP::create_plugin_instance(&desc, host.clap());
        if (plugin && !plugin->init(plugin)) plugin = nullptr;
    }
    ~Local_Plugin() {
        if (plugin) plugin->destroy(plugin);
        QEV::PLUG::set_module_skin_data({});
    }
    clap_plugin_descriptor_t desc{};
    Host host;
    const clap_plugin_t* plugin = nullptr;
};

TEST_F(Clap_Editor, UIEditArrivesAsGestureAndValueEvents) {
    Local_Plugin lp;
    const clap_plugin_t* p = lp.plugin;
    ASSERT_NE(p, nullptr);
    auto host = embed(p);
    ASSERT_NE(host, nullptr);
    lp.host.run_gui(p);
    QEV::PLUG::X11_Editor* editor = QEV::CLAP::Clap_Plugin::from(p)->editor();
    ASSERT_NE(editor, nullptr);
    ASSERT_NE(editor->ui(), nullptr);

    const auto* params = static_cast<const clap_plugin_params_t*>(p->get_extension(p, CLAP_EXT_PARAMS));
    clap_id id = CLAP_INVALID_ID;
    for (uint32_t i = 0; i < params->count(p) && id == CLAP_INVALID_ID; ++i) {
        clap_param_info_t info{};
        if (params->get_info(p, i, &info) && (info.flags & CLAP_PARAM_IS_STEPPED) == 0 &&
            info.max_value > info.min_value)
            id = info.id;
    }
    ASSERT_NE(id, CLAP_INVALID_ID);
    const int flushes = lp.host.flush_requests.load();
    editor->ui()->wnd().set_param_value(static_cast<int32_t>(id), 0.5f, true);
    lp.host.run_gui(p); // the edit goes out from the main thread's tick
    EXPECT_EQ(lp.host.flush_requests.load(), flushes + 1) << "the host is asked to flush";

    // Not processing: the host flushes.
    Event_List events;
    params->flush(p, events.in(), events.out());
    ASSERT_EQ(events.pushed.size(), 3u);
    const auto header = [&](std::size_t i) {
        clap_event_header_t h{};
        std::memcpy(&h, events.pushed[i].data(), sizeof h);
        return h;
    };
    EXPECT_EQ(header(0).type, CLAP_EVENT_PARAM_GESTURE_BEGIN);
    EXPECT_EQ(header(1).type, CLAP_EVENT_PARAM_VALUE);
    EXPECT_EQ(header(2).type, CLAP_EVENT_PARAM_GESTURE_END);
    clap_event_param_value_t value{};
    std::memcpy(&value, events.pushed[1].data(), sizeof value);
    EXPECT_EQ(value.param_id, id);
    double mirrored = 0.0;
    ASSERT_TRUE(params->get_value(p, id, &mirrored));
    EXPECT_DOUBLE_EQ(value.value, mirrored) << "a plain value, as the host's mirror holds it";
    clap_event_param_gesture_t end{};
    std::memcpy(&end, events.pushed[2].data(), sizeof end);
    EXPECT_EQ(end.param_id, id);

    // Processing: the next block carries the next edit.
    editor->ui()->wnd().set_param_value(static_cast<int32_t>(id), 0.25f, true);
    lp.host.run_gui(p);
    ASSERT_TRUE(lp.host.activate(p, 48000.0, 32, 64));
    ASSERT_TRUE(p->start_processing(p));
    Stereo_Block block(64);
    Event_List out;
    block.set_events(out);
    p->process(p, &block.process());
    EXPECT_EQ(out.pushed.size(), 3u);
    p->stop_processing(p);
    p->deactivate(p);
    gui_of(p)->destroy(p);
}

/// Serves the editor's timers until the picture its window shows holds
/// still (two captures a quarter second apart alike; 10 s at most: a
/// display fills in after its first refreshes), and gives that picture.
std::vector<uint32_t> shown_picture(Host& host, const clap_plugin_t* p, const X_Host_Window& window) {
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    std::vector<uint32_t> last;
    for (;;) {
        const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(250);
        while (std::chrono::steady_clock::now() < until) {
            host.run_gui(p);
            std::this_thread::sleep_for(std::chrono::milliseconds(16));
        }
        int32_t w = 0, h = 0;
        std::vector<uint32_t> now = window.capture(window.child(), w, h);
        if ((!now.empty() && now == last) || std::chrono::steady_clock::now() > limit) return now;
        last = std::move(now);
    }
}

// A closed editor leaves its X connection and GL context for the next one
// (at most two kept); an editor opened on a kept one shows the same picture
// as one on a new connection, and editors open side by side each have
// their own.
TEST_F(Clap_Editor, AClosedEditorsConnectionServesTheNextOne) {
    QEV::PLUG::close_kept_editor_displays();
    ASSERT_EQ(QEV::PLUG::kept_editor_displays(), 0u);
    Local_Plugin a, b, c;
    ASSERT_NE(a.plugin, nullptr);
    ASSERT_NE(b.plugin, nullptr);
    ASSERT_NE(c.plugin, nullptr);

    auto window_a = embed(a.plugin);
    ASSERT_NE(window_a, nullptr);
    const std::vector<uint32_t> fresh = shown_picture(a.host, a.plugin, *window_a);
    EXPECT_GT(X_Host_Window::distinct_colours(fresh), 16u);
    auto window_b = embed(b.plugin);
    ASSERT_NE(window_b, nullptr);
    EXPECT_EQ(shown_picture(b.host, b.plugin, *window_b), fresh) << "a second editor beside the first";
    EXPECT_EQ(QEV::PLUG::kept_editor_displays(), 0u);

    gui_of(a.plugin)->destroy(a.plugin);
    EXPECT_EQ(QEV::PLUG::kept_editor_displays(), 1u);
    gui_of(b.plugin)->destroy(b.plugin);
    EXPECT_EQ(QEV::PLUG::kept_editor_displays(), 2u);
    auto window_c = embed(c.plugin);
    ASSERT_NE(window_c, nullptr);
    EXPECT_EQ(QEV::PLUG::kept_editor_displays(), 1u) << "the new editor took a kept connection";
    EXPECT_EQ(shown_picture(c.host, c.plugin, *window_c), fresh) << "an editor on a kept connection";
    window_a.reset();
    window_b.reset();

    // Reopened on the same instance, closed again, and opened after the
    // module let its kept connections go.
    for (int round = 0; round < 2; ++round) {
        window_a = embed(a.plugin);
        ASSERT_NE(window_a, nullptr);
        EXPECT_EQ(shown_picture(a.host, a.plugin, *window_a), fresh) << "round " << round;
        gui_of(a.plugin)->destroy(a.plugin);
        window_a.reset();
        QEV::PLUG::close_kept_editor_displays();
        EXPECT_EQ(QEV::PLUG::kept_editor_displays(), 0u);
    }
    gui_of(c.plugin)->destroy(c.plugin);
    EXPECT_EQ(QEV::PLUG::kept_editor_displays(), 1u);
    QEV::PLUG::close_kept_editor_displays();
}

TEST_F(Clap_Editor, AKeptConnectionThatCannotServeIsNotTaken) {
    QEV::PLUG::close_kept_editor_displays();
    Local_Plugin a, b;
    ASSERT_NE(a.plugin, nullptr);
    ASSERT_NE(b.plugin, nullptr);
    auto window = embed(a.plugin);
    ASSERT_NE(window, nullptr);
    const std::vector<uint32_t> fresh = shown_picture(a.host, a.plugin, *window);
    gui_of(a.plugin)->destroy(a.plugin);
    window.reset();
    ASSERT_EQ(QEV::PLUG::kept_editor_displays(), 1u);

    // The host now names the display otherwise (the same server here): the
    // kept connection is closed and a new one opened.
    const char* display = std::getenv("DISPLAY");
    ASSERT_NE(display, nullptr);
    const std::string named(display);
    ::setenv("DISPLAY", (named + ".0").c_str(), 1);
    window = embed(b.plugin);
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(shown_picture(b.host, b.plugin, *window), fresh);
    gui_of(b.plugin)->destroy(b.plugin);
    window.reset();
    QEV::PLUG::Editor_Display now = QEV::PLUG::take_kept_editor_display();
    ASSERT_NE(now.dpy, nullptr);
    EXPECT_STREQ(DisplayString(now.dpy), (named + ".0").c_str()) << "the editor used the connection named before";
    QEV::PLUG::close_editor_display(now);
    EXPECT_EQ(QEV::PLUG::kept_editor_displays(), 0u);
    ::setenv("DISPLAY", named.c_str(), 1);

    // A kept connection whose server hung up: no request is made on it (the
    // process would end in Xlib's I/O-error handler) and the editor opens on
    // a new one.
    window = embed(a.plugin);
    ASSERT_NE(window, nullptr);
    gui_of(a.plugin)->destroy(a.plugin);
    window.reset();
    QEV::PLUG::Editor_Display kept = QEV::PLUG::take_kept_editor_display();
    ASSERT_NE(kept.dpy, nullptr);
    EXPECT_FALSE(QEV::PLUG::kept_editor_display_ended(kept));
    const int fd = ConnectionNumber(kept.dpy);
    QEV::PLUG::keep_editor_display(kept);
    ASSERT_EQ(::shutdown(fd, SHUT_RDWR), 0);
    window = embed(b.plugin);
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(QEV::PLUG::kept_editor_displays(), 0u);
    EXPECT_EQ(shown_picture(b.host, b.plugin, *window), fresh) << "an editor after a kept connection ended";
    gui_of(b.plugin)->destroy(b.plugin);
    QEV::PLUG::close_kept_editor_displays();
}

} // namespace
} // namespace claptest
