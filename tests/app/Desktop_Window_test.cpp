// The desktop window's logic without a window system: first window sizes,
// input records, cursor ids, the resize hand-shake with the UI, the order
// of the GL release at close, the frame pacing and the idle loop's waits and
// wakes, against a fake window system.

#include "app/App_Startup.h"
#include "app/Desktop_Input.h"
#include "app/GLFW_App_Wnd.h"
#include "app/GLFW_Port.h"
#include "app/Standin_UI.h"
#include "core/Core_Fixture.h"
#include "support/GL_Test_Context.h"
#include "vg/VG_Extras.h"
#include "vg/nanovg_gl.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <deque>
#include <filesystem>
#include <functional>
#include <limits>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace apptest {
namespace {

using namespace QEV::UI;

// ---- first window size ------------------------------------------------------

struct Size_Case {
    const char* name;
    Size_Inputs in;
    int32_t w, h;
    bool shrunk;
};

TEST(DesktopWindow, FirstWindowSize) {
    const Size_Case cases[] = {
        {"the UI's own size", {1000, 625, 1.0f, 0.625f, 0, 0}, 1000, 625, false},
        {"below 100 px wide: 1000 x scale", {60, 625, 0.9f, 0.625f, 0, 0}, 900, 563, false},
        {"below 100 px high", {800, 40, 0.8f, 0.5f, 0, 0}, 800, 400, false},
        {"non-positive scale gives 750", {0, 0, 0.0f, 0.625f, 0, 0}, 750, 469, false},
        {"NaN scale gives 750", {0, 0, std::numeric_limits<float>::quiet_NaN(), 0.625f, 0, 0}, 750, 469, false},
        {"raised to 320 x 240", {200, 120, 0.2f, 0.6f, 0, 0}, 320, 240, false},
        {"raised to 240 high only", {1000, 150, 1.0f, 0.15f, 0, 0}, 1000, 240, false},
        {"too large for the screen: shrunk, ratio kept", {4000, 2500, 4.0f, 0.625f, 1920, 1080}, 1728, 1080, true},
        {"too wide for the screen", {3000, 600, 3.0f, 0.2f, 1280, 1024}, 1280, 256, true},
        {"fits the screen", {1920, 1080, 1.92f, 0.5625f, 1920, 1080}, 1920, 1080, false},
        {"fallback also kept on the screen", {50, 50, 5.0f, 0.625f, 1280, 800}, 1280, 800, true},
    };
    for (const Size_Case& c : cases) {
        const Window_Size s = initial_window_size(c.in);
        EXPECT_EQ(s.width, c.w) << c.name;
        EXPECT_EQ(s.height, c.h) << c.name;
        EXPECT_EQ(s.shrunk, c.shrunk) << c.name;
    }
}

// ---- input records ------------------------------------------------------------

TEST(DesktopWindow, ScaleToFitTheScreen) {
    const struct {
        const char* what;
        int32_t width, height;
        double scale;
        int32_t area_w, area_h;
        double fit;
    } cases[] = {
        {"fits: kept", 1000, 625, 1.0, 1366, 741, 1.0},
        {"no area known: kept", 1500, 938, 1.5, 0, 0, 1.5},
        {"too high: whole hundredths that fit", 1500, 938, 1.5, 1366, 741, 1.18},
        {"too wide", 2000, 500, 2.0, 1280, 1024, 1.28},
        {"with a screen scale", 1600, 994, 1.5, 1366, 741, 1.11},
        {"tiny area: at least 0.01", 1000, 625, 1.0, 5, 3, 0.01},
    };
    for (const auto& c : cases) {
        const double s = scale_to_fit(c.width, c.height, c.scale, c.area_w, c.area_h);
        EXPECT_NEAR(s, c.fit, 1e-9) << c.what;
        if (c.area_w > 0 && s > 0.01) {
            EXPECT_LE(std::lround(c.width * s / c.scale), c.area_w) << c.what;
            EXPECT_LE(std::lround(c.height * s / c.scale), c.area_h) << c.what;
        }
    }
}

TEST(DesktopWindow, KeyRecords) {
    struct Case {
        const char* name;
        int32_t key, scancode, action, mods;
        int32_t code_point;
        bool pressed, shift, ctrl, alt, super;
    };
    const Case cases[] = {
        {"escape press", wl::key_escape, 9, wl::press, 0, 27, true, false, false, false, false},
        {"escape repeat", wl::key_escape, 9, wl::repeat, 0, 27, false, false, false, false, false},
        {"escape release", wl::key_escape, 9, wl::release, 0, 27, false, false, false, false, false},
        {"enter", wl::key_enter, 36, wl::press, 0, 13, true, false, false, false, false},
        {"tab with shift", wl::key_tab, 23, wl::press, wl::mod_shift, 9, true, true, false, false, false},
        {"backspace", wl::key_backspace, 22, wl::press, 0, 8, true, false, false, false, false},
        {"delete", wl::key_delete, 119, wl::press, 0, 127, true, false, false, false, false},
        {"insert has no code point", wl::key_insert, 118, wl::press, 0, 0, true, false, false, false, false},
        {"up", wl::key_up, 111, wl::press, 0, UI_Key_Event::k_up, true, false, false, false, false},
        {"down", wl::key_down, 116, wl::press, 0, UI_Key_Event::k_down, true, false, false, false, false},
        {"page up", wl::key_page_up, 112, wl::press, 0, UI_Key_Event::k_page_up, true, false, false, false, false},
        {"page down", wl::key_page_down, 117, wl::press, 0, UI_Key_Event::k_page_down, true, false, false, false,
         false},
        {"home", wl::key_home, 110, wl::press, 0, UI_Key_Event::k_home, true, false, false, false, false},
        {"end", wl::key_end, 115, wl::press, 0, UI_Key_Event::k_end, true, false, false, false, false},
        {"letter a with ctrl+alt+super", 65, 38, wl::press, wl::mod_ctrl | wl::mod_alt | wl::mod_super, 0, true,
         false, true, true, true},
    };
    for (const Case& c : cases) {
        const UI_Key_Event r = key_record(c.key, c.scancode, c.action, c.mods, 1234);
        EXPECT_EQ(r.kind, Key_Kind::key) << c.name;
        EXPECT_EQ(r.scancode, c.scancode) << c.name;
        EXPECT_EQ(r.code, c.code_point) << c.name;
        EXPECT_EQ(r.pressed, c.pressed) << c.name;
        EXPECT_EQ(r.shift, c.shift) << c.name;
        EXPECT_EQ(r.ctrl, c.ctrl) << c.name;
        EXPECT_EQ(r.alt, c.alt) << c.name;
        EXPECT_EQ(r.super, c.super) << c.name;
        EXPECT_EQ(r.time_ms, 1234u) << c.name;
    }
    // A typed letter also gives a character record with its code point.
    const UI_Key_Event ch = char_record(U'é', 5);
    EXPECT_EQ(ch.kind, Key_Kind::character);
    EXPECT_EQ(ch.scancode, 0);
    EXPECT_EQ(ch.code, 0xE9);
    EXPECT_TRUE(ch.pressed);
    EXPECT_FALSE(ch.shift || ch.ctrl || ch.alt || ch.super);
    // Time: seconds since start, truncated to milliseconds.
    EXPECT_EQ(input_time_ms(1.2349), 1234u);
    EXPECT_EQ(input_time_ms(-1.0), 0u);
}

TEST(DesktopWindow, MouseRecords) {
    struct Case {
        const char* name;
        UI_Mouse_Event r;
        Mouse_Type type;
        float x, y, wheel, sx, sy;
        int32_t button;
        bool pressed, shift, ctrl;
    };
    const Case cases[] = {
        {"left press with shift+ctrl", button_record(0, wl::press, wl::mod_shift | wl::mod_ctrl, 10.5, 20.25, 7),
         Mouse_Type::button, 10.5f, 20.25f, 0, 0, 0, 0, true, true, true},
        {"right release", button_record(1, wl::release, 0, 3, 4, 7), Mouse_Type::button, 3, 4, 0, 0, 0, 1, false, false,
         false},
        {"move with held shift", move_record(100, 50, wl::mod_shift, 7), Mouse_Type::move, 100, 50, 0, 0, 0, 0, false,
         true, false},
        {"vertical wheel: delta is y", scroll_record(0, -2, 5, 6, 0, 7), Mouse_Type::wheel, 5, 6, -2, 0, -2, 0, false,
         false, false},
        {"horizontal wheel: delta is x", scroll_record(1.5, -2, 5, 6, wl::mod_ctrl, 7), Mouse_Type::wheel, 5, 6, 1.5f,
         1.5f, -2, 0, false, false, true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.r.type, c.type) << c.name;
        EXPECT_FLOAT_EQ(c.r.x, c.x) << c.name;
        EXPECT_FLOAT_EQ(c.r.y, c.y) << c.name;
        EXPECT_FLOAT_EQ(c.r.wheel, c.wheel) << c.name;
        EXPECT_FLOAT_EQ(c.r.wheel_x, c.sx) << c.name;
        EXPECT_FLOAT_EQ(c.r.wheel_y, c.sy) << c.name;
        EXPECT_EQ(c.r.button, c.button) << c.name;
        EXPECT_EQ(c.r.pressed, c.pressed) << c.name;
        EXPECT_EQ(c.r.shift, c.shift) << c.name;
        EXPECT_EQ(c.r.ctrl, c.ctrl) << c.name;
        EXPECT_EQ(c.r.time_ms, 7u) << c.name;
    }
}

TEST(DesktopWindow, CursorIds) {
    const std::pair<int32_t, Cursor_Slot> cases[] = {
        {0, cursor_arrow},       {1, cursor_ibeam},       {2, cursor_crosshair},   {3, cursor_hand},
        {4, cursor_arrow},       {5, cursor_resize_ew},   {6, cursor_resize_ns},   {7, cursor_resize_nwse},
        {8, cursor_resize_nesw}, {9, cursor_arrow},       {-1, cursor_arrow},      {1 << 30, cursor_arrow},
    };
    for (const auto& [id, slot] : cases) EXPECT_EQ(cursor_slot(id), slot) << "id " << id;
}

TEST(DesktopWindow, DrawnDiagonalCursorsMirrorEachOther) {
    // GLFW 3.3 has no diagonal resize cursors; the drawn ones are mirror
    // images with an opaque centre at the hot spot.
    const auto nwse = GLFW_Port::diagonal_cursor_image(false);
    const auto nesw = GLFW_Port::diagonal_cursor_image(true);
    auto alpha = [](const auto& img, int x, int y) { return img[static_cast<std::size_t>((y * 16 + x) * 4 + 3)]; };
    EXPECT_EQ(alpha(nwse, 7, 7), 255);
    EXPECT_EQ(alpha(nwse, 1, 1), 255);
    EXPECT_EQ(alpha(nwse, 14, 1), 0);
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x) ASSERT_EQ(alpha(nwse, x, y), alpha(nesw, 15 - x, y)) << x << "," << y;
}

// ---- frame pacing ---------------------------------------------------------------

TEST(DesktopWindow, FramePacerSleepsToTheNextPassAndNeverCatchesUp) {
    using namespace std::chrono;
    Frame_Pacer p(50); // 20 ms per pass
    const auto t0 = Frame_Pacer::Clock::time_point{} + seconds(10);
    EXPECT_EQ(p.next_wait(t0), Frame_Pacer::Clock::duration::zero());
    // A pass that took 5 ms waits the remaining 15 ms.
    EXPECT_EQ(duration_cast<milliseconds>(p.next_wait(t0 + milliseconds(5))), milliseconds(15));
    // The next one is due 20 ms later again (t0 + 40 ms).
    EXPECT_EQ(duration_cast<milliseconds>(p.next_wait(t0 + milliseconds(30))), milliseconds(10));
    // Far behind (a slow frame): no burst of passes, the count restarts.
    EXPECT_EQ(p.next_wait(t0 + milliseconds(200)), Frame_Pacer::Clock::duration::zero());
    EXPECT_EQ(duration_cast<milliseconds>(p.next_wait(t0 + milliseconds(201))), milliseconds(19));
}

// An endless wait (an unchanged window with nothing due) blocks until an
// event arrives, here the empty event another thread posts; it neither
// returns at once nor needs a time-out.
TEST(DesktopWindow, AnEndlessWaitLastsUntilAnEventArrives) {
    std::string why;
    if (!testsupport::ensure_display(why)) GTEST_SKIP() << why;
    GLFW_Port port;
    ASSERT_TRUE(port.init_library());
    std::atomic<bool> posted{false};
    std::thread other([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        posted.store(true);
        port.post_empty_event();
    });
    port.wait_events(std::numeric_limits<double>::infinity());
    EXPECT_TRUE(posted.load()) << "the wait ended before the event";
    other.join();
}

// ---- the window against a fake window system --------------------------------------

using Log = std::vector<std::string>;

class Fake_Port : public Window_Port {
public:
    explicit Fake_Port(Log& log) : log_(log) {}
    bool init_library() override { return init_ok; }
    Monitor_Report primary_monitor() override { return monitor; }
    bool create_window(int32_t w, int32_t h, const char*, Window_Events* e, std::string& error) override {
        if (!window_ok) {
            error = "no window";
            return false;
        }
        events = e;
        width = w;
        height = h;
        log_.push_back("window " + std::to_string(w) + "x" + std::to_string(h));
        return true;
    }
    int32_t gl_version() override { return 40005; }
    void set_aspect_ratio(int32_t, int32_t) override {}
    // An image context: real vector graphics without GL.
    NVGcontext* create_vg() override { return vg_ok ? vg::create_image_context(0) : nullptr; }
    void delete_vg(NVGcontext* vg) override {
        nvgDeleteGL3(vg);
        log_.push_back("vg deleted");
    }
    void set_swap_interval(int32_t) override {}
    void show() override { log_.push_back("shown"); }
    int32_t create_cursors() override { return k_cursor_count; }
    void set_cursor(Cursor_Slot s) override { cursors.push_back(s); }
    void destroy_cursors() override { log_.push_back("cursors destroyed"); }
    void poll_events() override {
        auto pending = std::move(queued);
        queued.clear();
        for (auto& f : pending) f();
        ++polls;
    }
    // Events that came while waiting are handled; the pass's own poll counts.
    // With `block_waits` a wait lasts, as the window system's does, until an
    // empty event is posted or the time-out passes, and records which.
    void wait_events(double timeout_s) override {
        waits.push_back(timeout_s);
        if (block_waits) {
            std::unique_lock lock(wake_mutex);
            ++waits_begun;
            wake_cv.notify_all();
            const bool woken = wake_cv.wait_for(lock, std::chrono::duration<double>(timeout_s),
                                                [this] { return unread_posts > 0; });
            unread_posts = 0;
            wait_ends.push_back(woken ? "woken" : "timed out");
        }
        auto pending = std::move(queued);
        queued.clear();
        for (auto& f : pending) f();
    }
    void post_empty_event() override {
        std::lock_guard lock(wake_mutex);
        ++posted;
        ++unread_posts;
        wake_cv.notify_all();
    }
    bool should_close() override { return polls >= close_after || close_now.load(); }
    bool usable_area(int32_t& w, int32_t& h) override {
        if (area.first <= 0) return false;
        w = area.first;
        h = area.second;
        return true;
    }
    void set_window_size(int32_t w, int32_t h) override {
        resizes.push_back({w, h});
        width = w;
        height = h;
        // The window system reports the new size at the next poll.
        queued.push_back([this, w, h] { events->on_size(w, h); });
    }
    void window_size(int32_t& w, int32_t& h) override { w = width, h = height; }
    void framebuffer_size(int32_t& w, int32_t& h) override { w = width, h = height; }
    void begin_gl_frame(int32_t, int32_t) override {}
    void swap_buffers() override {}
    double time() override { return 2.5; }
    int32_t held_mods() override { return 0; }
    void cursor_pos(double& x, double& y) override { x = 1, y = 2; }
    sz::string clipboard_text() override { return {}; }
    void set_clipboard_text(std::string_view) override {}
    void destroy_window() override { log_.push_back("window destroyed"); }
    void* create_helper_context() override {
        if (!helper_ok) return nullptr;
        log_.push_back("helper made");
        return &helper;
    }
    bool make_helper_current(void* context) override {
        helper_current_on.push_back({context, std::this_thread::get_id()});
        return context == &helper;
    }
    void destroy_helper_context(void* context) override {
        log_.push_back(context == &helper ? "helper destroyed" : "unknown helper destroyed");
    }

    bool init_ok = true, window_ok = true, vg_ok = true, helper_ok = true;
    int helper = 0;  ///< its address is the helper context
    std::vector<std::pair<void*, std::thread::id>> helper_current_on;
    Monitor_Report monitor;
    std::pair<int32_t, int32_t> area{0, 0};  ///< the screen's usable area; 0: none reported
    Window_Events* events = nullptr;
    int32_t width = 0, height = 0;
    int polls = 0, close_after = 1 << 30;
    std::mutex wake_mutex;
    std::condition_variable wake_cv;
    bool block_waits = false;
    int posted = 0;        ///< empty events posted (any thread; under wake_mutex)
    int unread_posts = 0;  ///< posted since the last wait ended
    int waits_begun = 0;
    std::vector<std::string> wait_ends;  ///< how each blocking wait ended
    std::atomic<bool> close_now{false};
    int posts() {
        std::lock_guard lock(wake_mutex);
        return posted;
    }
    std::vector<std::pair<int32_t, int32_t>> resizes;
    std::vector<Cursor_Slot> cursors;
    std::deque<std::function<void()>> queued;
    std::vector<double> waits;  ///< the timeouts of `wait_events`

private:
    Log& log_;
};

// The stand-in's face for the core, whose timer-0 tick wakes the host while
// `published` (a change another thread made) is set, as the UI window's does.
class Ticked_Face : public I_UI_Wnd {
public:
    Ticked_Face(I_UI_Wnd& inner, std::atomic<bool>& published) : inner_(inner), published_(published) {}
    UI_Wnd_I* host() override { return inner_.host(); }
    bool is_open() const override { return inner_.is_open(); }
    void update_param_views(int32_t i) override { inner_.update_param_views(i); }
    void on_param_changed(int32_t i) override { inner_.on_param_changed(i); }
    void process_param_change_event(int32_t i) override { inner_.process_param_change_event(i); }
    void set_ui_scale_and_resize(float scale, int32_t flag) override { inner_.set_ui_scale_and_resize(scale, flag); }
    void update_param_locked_states() override { inner_.update_param_locked_states(); }
    void link_meter_views(int32_t n) override { inner_.link_meter_views(n); }
    void on_update_tick() override {
        if (published_.load() && host()) host()->wake_loop();
    }

private:
    I_UI_Wnd& inner_;
    std::atomic<bool>& published_;
};

// The stand-in UI with its GL release and deletion recorded; draws nothing
// (the fake has no GL).
class Recording_UI : public I_App_UI {
public:
    Recording_UI(QEV::CORE::Core& core, Log& log) : inner_(core), face_(*inner_.core_face(), published), log_(log) {}
    ~Recording_UI() override {
        if (ahead.joinable()) ahead.join();
        // As the product UI's close: the core forgets the window it calls.
        if (core()->ui_wnd() == &face_) core()->on_ui_closed();
        log_.push_back(core()->timers().is_running(QEV::CORE::Core::k_timer_update) ? "UI deleted, timer 0 running"
                                                                                     : "UI deleted");
    }
    I_UI_Wnd* core_face() override { return &face_; }
    QEV::CORE::Core* core() override { return inner_.core(); }
    void set_host(UI_Wnd_I* h) override { inner_.set_host(h); }
    void create_window() override { log_.push_back("UI built"); }
    int32_t get_width(int32_t f) override { return inner_.get_width(f); }
    int32_t get_height(int32_t f) override { return inner_.get_height(f); }
    float get_ui_scale_param() override { return inner_.get_ui_scale_param(); }
    float height_ratio() override { return inner_.height_ratio(); }
    void set_vg(NVGcontext* vg) override { log_.push_back(vg ? "vg set" : "vg cleared"); }
    bool load_shader_lib() override {
        log_.push_back("shaders loaded");
        return true;
    }
    void release_gl() override {
        if (ahead.joinable()) ahead.join();
        log_.push_back("UI GL released");
    }
    // Runs the helper's binding on a thread of its own, as the product UI does.
    void compile_programs_ahead(std::function<bool()> bind, std::function<void()> unbind) override {
        log_.push_back("programs ahead");
        ahead = std::thread([bind, unbind] {
            if (bind()) unbind();
        });
    }
    bool programs_ahead_done() override {
        if (!ahead_finished) return false;
        if (ahead.joinable()) ahead.join();
        return true;
    }
    void on_wnd_opened() override {
        inner_.on_wnd_opened();
        log_.push_back("opened");
    }
    void render_ui() override {
        published.store(false);
        ++renders;
    }
    bool needs_render() override { return want_frame || published.load(); }
    double idle_wait_s() override { return idle_wait; }
    bool on_key_event(const UI_Key_Event& e) override {
        keys.push_back(e);
        return false;
    }
    bool on_mouse_event(const UI_Mouse_Event& e) override {
        mice.push_back(e);
        return false;
    }
    void on_pointer_left() override { ++pointer_left; }
    void set_ui_scale_by_size(int32_t w, int32_t h, bool host) override { inner_.set_ui_scale_by_size(w, h, host); }

    Standin_UI inner_;
    std::thread ahead;
    bool ahead_finished = false;
    Ticked_Face face_;
    std::atomic<bool> published{false};
    std::atomic<int> renders{0};
    bool want_frame = true;
    double idle_wait = 0.0;
    std::vector<UI_Key_Event> keys;
    std::vector<UI_Mouse_Event> mice;
    int pointer_left = 0;

private:
    Log& log_;
};

struct Window_Fixture : testing::Test {
    coretest::Started_Core started;
    Log log;
    Fake_Port* port = nullptr;
    Recording_UI* ui = nullptr;
    std::unique_ptr<GLFW_App_Wnd> wnd;

    Window_Fixture() {
        auto p = std::make_unique<Fake_Port>(log);
        port = p.get();
        wnd = std::make_unique<GLFW_App_Wnd>(std::move(p));
        auto u = std::make_unique<Recording_UI>(*started.core, log);
        ui = u.get();
        started.core->set_ui_wnd(ui->core_face());
        wnd->set_ui(std::move(u));
    }
    ~Window_Fixture() override {
        testing::internal::CaptureStdout();
        wnd.reset();
        testing::internal::GetCapturedStdout();
    }
    bool init() {
        testing::internal::CaptureStdout();
        const bool ok = wnd->init();
        testing::internal::GetCapturedStdout();
        return ok;
    }
    void passes(int n) {
        testing::internal::CaptureStdout();
        for (int i = 0; i < n; ++i) wnd->run_pass();
        testing::internal::GetCapturedStdout();
    }
    void pick_scale_item(int32_t item) {
        auto& core = *started.core;
        testing::internal::CaptureStdout();
        core.ui_sh(QEV::CORE::pref_ui_wnd_scale_list).select_item(item);
        core.flush_param_changes(core.ui_sh_index(QEV::CORE::pref_ui_wnd_scale_list), QEV::CORE::k_src_ui);
        testing::internal::GetCapturedStdout();
    }
};

TEST_F(Window_Fixture, OpensAtTheUISizeInOrder) {
    ASSERT_TRUE(init());
    // Scale 1.0 of the test core, aspect 1.6.
    EXPECT_EQ(log, (Log{"UI built", "window 1000x625", "vg set", "shaders loaded", "helper made", "programs ahead",
                        "opened", "shown"}));
}

TEST_F(Window_Fixture, WindowTooLargeForTheScreenIsShrunkAndTheUIFollows) {
    port->monitor = {true, 1.0f, 1.0f, true, 800, 600, 8, 8, 8, 60};
    ASSERT_TRUE(init());
    EXPECT_EQ(port->width, 800);
    EXPECT_EQ(port->height, 500);
    EXPECT_EQ(ui->get_width(0), 800);
    EXPECT_NEAR(started.core->ui_sh(QEV::CORE::pref_ui_wnd_scale).get_plain_value(), 0.8, 1e-6);
}

TEST_F(Window_Fixture, ResizeRequestIsAppliedOnceAndNotEchoed) {
    ASSERT_TRUE(init());
    passes(2);
    EXPECT_TRUE(port->resizes.empty());
    // The user picks 150 % in the UI: the UI asks its host to follow.
    pick_scale_item(4);
    EXPECT_TRUE(wnd->resize_requested());
    passes(1); // applies the request
    passes(3); // the size comes back from the window system: same size
    ASSERT_EQ(port->resizes.size(), 1u);
    EXPECT_EQ(port->resizes[0], (std::pair<int32_t, int32_t>{1500, 938}));
    EXPECT_FALSE(wnd->resize_requested());
    EXPECT_EQ(ui->inner_.same_size_reports(), 1);
    EXPECT_NEAR(started.core->ui_sh(QEV::CORE::pref_ui_wnd_scale).get_plain_value(), 1.5, 1e-6);
}

// A 1366 x 768 screen less a panel: a window scale the screen cannot show
// (150 % at start or picked later) gives the largest scale whose window
// fits, the window at the UI's size, and no resize after that.
TEST_F(Window_Fixture, WindowScaleLargerThanTheScreenGivesTheLargestThatFits) {
    port->area = {1366, 741};
    auto& scale = started.core->ui_sh(QEV::CORE::pref_ui_wnd_scale);
    ASSERT_TRUE(init());
    passes(2);
    EXPECT_TRUE(port->resizes.empty());
    pick_scale_item(4);  // 150 %: 1500 x 938
    passes(4);
    ASSERT_EQ(port->resizes.size(), 1u);
    EXPECT_EQ(port->resizes[0], (std::pair<int32_t, int32_t>{1180, 737}));
    EXPECT_EQ(ui->get_width(0), 1180);
    EXPECT_EQ(ui->get_height(0), 737);
    EXPECT_NEAR(scale.get_plain_value(), 1.18, 1e-6);
    EXPECT_FALSE(wnd->resize_requested());
}

TEST_F(Window_Fixture, WindowScaleLargerThanTheScreenAtStartGivesTheLargestThatFits) {
    port->area = {1366, 741};
    auto& scale = started.core->ui_sh(QEV::CORE::pref_ui_wnd_scale);
    scale.set_value(1.5f);
    ASSERT_TRUE(init());
    passes(4);
    EXPECT_LE(port->width, 1366);
    EXPECT_LE(port->height, 741);
    EXPECT_EQ(port->width, ui->get_width(0));
    EXPECT_EQ(port->height, ui->get_height(0));
    EXPECT_NEAR(scale.get_plain_value(), 1.185, 1e-6);
    EXPECT_FALSE(wnd->resize_requested());
}

TEST_F(Window_Fixture, UserResizeSetsTheScale) {
    ASSERT_TRUE(init());
    port->queued.push_back([this] { port->events->on_size(800, 500); });
    passes(1);
    EXPECT_NEAR(started.core->ui_sh(QEV::CORE::pref_ui_wnd_scale).get_plain_value(), 0.8, 1e-6);
    EXPECT_TRUE(port->resizes.empty());
    EXPECT_FALSE(wnd->resize_requested());
    // A minimised window (0 x 0) leaves the scale alone.
    port->queued.push_back([this] { port->events->on_size(0, 0); });
    passes(1);
    EXPECT_NEAR(started.core->ui_sh(QEV::CORE::pref_ui_wnd_scale).get_plain_value(), 0.8, 1e-6);
}

TEST_F(Window_Fixture, UnchangedUIKeepsTheLastFrameButResizesDrawOne) {
    ASSERT_TRUE(init());
    passes(1);
    const int32_t drawn = wnd->frames();
    ui->want_frame = false;
    passes(3);
    EXPECT_EQ(wnd->frames(), drawn);
    // The window system changed the size: a frame whatever the UI says.
    port->queued.push_back([this] {
        port->width = 800, port->height = 500;
        port->events->on_size(800, 500);
    });
    passes(2);
    EXPECT_EQ(wnd->frames(), drawn + 1);
    // The UI asks for a new size: the pass that applies it draws.
    pick_scale_item(4);
    passes(1);
    EXPECT_EQ(wnd->frames(), drawn + 2);
    // The window was uncovered: its contents are drawn again.
    port->queued.push_back([this] { port->events->on_refresh(); });
    passes(2);
    EXPECT_EQ(wnd->frames(), drawn + 3);
    ui->want_frame = true;
    passes(1);
    EXPECT_EQ(wnd->frames(), drawn + 4);
}

TEST_F(Window_Fixture, EventsReachTheUIAsRecords) {
    ASSERT_TRUE(init());
    port->queued.push_back([this] {
        port->events->on_key(wl::key_escape, 9, wl::press, 0);
        port->events->on_char('a');
        port->events->on_button(0, wl::press, wl::mod_shift);
        port->events->on_scroll(0, 1);
        port->events->on_cursor_left();
    });
    passes(1);
    EXPECT_EQ(ui->pointer_left, 1);
    ASSERT_EQ(ui->keys.size(), 2u);
    EXPECT_EQ(ui->keys[0].code, 27);
    EXPECT_EQ(ui->keys[0].time_ms, 2500u);
    EXPECT_EQ(ui->keys[1].code, 'a');
    ASSERT_EQ(ui->mice.size(), 2u);
    EXPECT_EQ(ui->mice[0].type, Mouse_Type::button);
    EXPECT_TRUE(ui->mice[0].shift);
    EXPECT_FLOAT_EQ(ui->mice[0].x, 1.0f); // the cursor position at the press
    EXPECT_EQ(ui->mice[1].type, Mouse_Type::wheel);
    EXPECT_FLOAT_EQ(ui->mice[1].wheel, 1.0f);
    wnd->set_cursor(7);
    wnd->set_cursor(42);
    EXPECT_EQ(port->cursors, (std::vector<Cursor_Slot>{cursor_resize_nwse, cursor_arrow}));
}

TEST_F(Window_Fixture, CloseReleasesGLBeforeTheWindowAndDeletesTheUILast) {
    ASSERT_TRUE(init());
    port->close_after = port->polls + 3;
    testing::internal::CaptureStdout();
    wnd->run_main_loop();
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(wnd->frames(), 3);
    log.clear();
    testing::internal::CaptureStdout();
    wnd.reset();
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(log, (Log{"cursors destroyed", "UI deleted"}));
}

TEST_F(Window_Fixture, TheHelperContextServesTheUIsThreadAndIsFreedOnceItIsDone) {
    ASSERT_TRUE(init());
    if (ui->ahead.joinable()) ui->ahead.join();
    // Made current on the UI's thread, then given back there.
    ASSERT_EQ(port->helper_current_on.size(), 2u);
    EXPECT_EQ(port->helper_current_on[0].first, &port->helper);
    EXPECT_EQ(port->helper_current_on[1].first, nullptr);
    EXPECT_NE(port->helper_current_on[0].second, std::this_thread::get_id());
    // Kept while the UI still works with it; freed after the first frame
    // that finds it done, once.
    log.clear();
    passes(2);
    EXPECT_EQ(log, Log{});
    ui->ahead_finished = true;
    passes(3);
    EXPECT_EQ(log, (Log{"helper destroyed"}));
}

TEST_F(Window_Fixture, WithoutAHelperContextNothingIsCompiledAhead) {
    port->helper_ok = false;
    ASSERT_TRUE(init());
    EXPECT_EQ(std::count(log.begin(), log.end(), "programs ahead"), 0);
}

TEST_F(Window_Fixture, AnUnchangedWindowWaitsOnEventsInsteadOfPacing) {
    constexpr double forever = std::numeric_limits<double>::infinity();
    constexpr double helper = GLFW_App_Wnd::k_helper_wait_s;
    struct Case {
        const char* name;
        bool want_frame;
        double idle_wait;
        bool helper_alive;
        std::vector<double> waits;
    };
    // The first pass draws (a new window); then a changed UI is paced, an
    // unchanged one waits as long as it allows (without end when nothing is
    // due, shortly while the helper thread's context lives), and one that
    // wants to be asked at once is paced. The pass that sees the close
    // does not wait.
    const Case cases[] = {
        {"changed", true, 0.25, false, {}},
        {"unchanged", false, 0.25, false, {0.25, 0.25}},
        {"unchanged_nothing_due", false, forever, false, {forever, forever}},
        {"unchanged_helper_alive", false, forever, true, {helper, helper}},
        {"unchanged_ask_at_once", false, 0.0, false, {}},
    };
    struct Fresh : Window_Fixture {
        void TestBody() override {}
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Fresh f;
        ASSERT_TRUE(f.init());
        f.ui->want_frame = c.want_frame;
        f.ui->idle_wait = c.idle_wait;
        f.ui->ahead_finished = !c.helper_alive;
        f.port->close_after = f.port->polls + 4;
        testing::internal::CaptureStdout();
        f.wnd->run_main_loop();
        testing::internal::GetCapturedStdout();
        EXPECT_EQ(f.wnd->frames(), c.want_frame ? 4 : 1);
        EXPECT_EQ(f.port->waits, c.waits);
    }
}

TEST_F(Window_Fixture, ACloseHandledInAPassEndsTheLoopWithoutAWait) {
    // The close request comes with the events of a pass that draws nothing;
    // an unchanged UI would let the loop wait without end.
    ASSERT_TRUE(init());
    testing::internal::CaptureStdout();
    wnd->run_pass();  // the first frame
    ui->want_frame = false;
    ui->idle_wait = std::numeric_limits<double>::infinity();
    port->queued.push_back([&] { port->close_now.store(true); });
    wnd->run_main_loop();
    testing::internal::GetCapturedStdout();
    EXPECT_TRUE(port->waits.empty()) << "the loop waited after the close";
}

TEST_F(Window_Fixture, AWakePostsOneEmptyEventPerLoopPassWhileTheWindowIsOpen) {
    wnd->wake_loop();
    EXPECT_EQ(port->posts(), 0) << "no window yet";
    ASSERT_TRUE(init());
    wnd->wake_loop();
    wnd->wake_loop();
    EXPECT_EQ(port->posts(), 1) << "the first one has not been seen yet";
    ui->want_frame = false;
    ui->idle_wait = 0.25;
    port->close_after = port->polls + 1;
    testing::internal::CaptureStdout();
    wnd->run_main_loop();  // one pass, then the window closes
    testing::internal::GetCapturedStdout();
    wnd->wake_loop();
    EXPECT_EQ(port->posts(), 1) << "the window is closed";
}

TEST_F(Window_Fixture, TimerZeroWakesTheWaitingLoopForAChangeAnotherThreadMade) {
    // The UI is unchanged and lets the loop wait a minute; another thread
    // publishes a change while it waits. Timer 0's tick wakes the loop,
    // which draws the change: the wait ends by the wake, not its time-out.
    ASSERT_TRUE(init());
    auto& core = *started.core;
    core.on_ui_created();
    ui->want_frame = false;
    ui->idle_wait = 60.0;
    port->block_waits = true;
    core.timers().start_timer(QEV::CORE::Core::k_timer_update);
    std::thread other([&] {
        auto wait_for = [&](auto done) {
            std::unique_lock lock(port->wake_mutex);
            port->wake_cv.wait(lock, done);
        };
        wait_for([&] { return port->waits_begun >= 1; });
        ui->published.store(true);
        // The second frame shows the change; the loop is then told to end.
        while (ui->renders.load() < 2 && !port->close_now.load()) std::this_thread::sleep_for(std::chrono::milliseconds(5));
        port->close_now.store(true);
        port->post_empty_event();
    });
    testing::internal::CaptureStdout();
    wnd->run_main_loop();
    testing::internal::GetCapturedStdout();
    other.join();
    core.timers().stop_timer(QEV::CORE::Core::k_timer_update);
    EXPECT_EQ(ui->renders.load(), 2);
    ASSERT_FALSE(port->wait_ends.empty());
    EXPECT_EQ(port->wait_ends.front(), "woken");
}

TEST(DesktopWindow, StandinFrameIsDrawnOnceThenTheLoopWaits) {
    // The stand-in's picture does not change by itself: after its first
    // frame the loop waits on input without end, never paces; a new message
    // is drawn once.
    coretest::Started_Core started;
    Log log;
    auto p = std::make_unique<Fake_Port>(log);
    Fake_Port* port = p.get();
    GLFW_App_Wnd wnd(std::move(p));
    auto standin = std::make_unique<Standin_UI>(*started.core);
    started.core->set_ui_wnd(standin->core_face());
    wnd.set_ui(std::move(standin));
    testing::internal::CaptureStdout();
    ASSERT_TRUE(wnd.init());
    port->close_after = port->polls + 4;
    wnd.run_main_loop();
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(wnd.frames(), 1);
    const double forever = std::numeric_limits<double>::infinity();
    EXPECT_EQ(port->waits, (std::vector<double>{forever, forever}));
    auto& ui = static_cast<Standin_UI&>(*wnd.ui());
    ui.set_message({"no skin"});
    EXPECT_TRUE(ui.needs_render());
    EXPECT_EQ(ui.idle_wait_s(), 0.0);
}

// The stand-in frame's lines (why there is no UI, where the program looked)
// wrap inside the frame instead of running past its edge: a reason at its
// spaces, a path after its slashes, a name with neither between characters.
TEST(DesktopWindow, StandinLinesWrapInsideTheFrame) {
    const auto width = [](std::string_view t) { return static_cast<float>(t.size()); };
    struct Case {
        const char* name;
        std::vector<std::string> in;
        float max;
        std::vector<std::string> want;
    };
    const Case cases[] = {
        {"words", {"no UI: the skin file is missing"}, 12, {"no UI: the", "skin file", "is missing"}},
        {"a path", {"/home/u/.local/share/orva/ui.yaml"}, 12, {"/home/u/", ".local/", "share/orva/", "ui.yaml"}},
        {"one long name", {"abcdefghijklmnopqrstuvwxyz"}, 10, {"abcdefghij", "klmnopqrst", "uvwxyz"}},
        {"UTF-8 kept whole", {"\xC3\xA4\xC3\xA4\xC3\xA4"}, 4, {"\xC3\xA4\xC3\xA4", "\xC3\xA4"}},
        {"short and empty lines stay", {"", "ok", "looked in: /a"}, 40, {"", "ok", "looked in: /a"}},
    };
    for (const Case& c : cases) {
        const std::vector<std::string> got = wrap_lines(c.in, c.max, width);
        EXPECT_EQ(got, c.want) << c.name;
        for (const std::string& line : got) EXPECT_LE(width(line), c.max) << c.name << ": " << line;
    }
}

// The helper context (its thread not done yet) goes after the UI waited for
// the thread and before the vector context and the window.
TEST_F(Window_Fixture, LoopEndReleasesInOrder) {
    ASSERT_TRUE(init());
    port->close_after = port->polls + 1;
    log.clear();
    testing::internal::CaptureStdout();
    wnd->run_main_loop();
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(log, (Log{"UI GL released", "helper destroyed", "vg cleared", "vg deleted", "window destroyed"}));
}

TEST_F(Window_Fixture, FailuresStopTheInitialisationWithAReason) {
    struct Case {
        const char* name;
        bool init_ok, window_ok, vg_ok;
        Log want;
    };
    const Case cases[] = {
        {"no window system", false, true, true, {}},
        {"no window or no GL 3.3 context", true, false, true, {"UI built"}},
        {"no vector graphics", true, true, false, {"UI built", "window 1000x625"}},
    };
    for (const Case& c : cases) {
        Log l;
        auto p = std::make_unique<Fake_Port>(l);
        p->init_ok = c.init_ok;
        p->window_ok = c.window_ok;
        p->vg_ok = c.vg_ok;
        GLFW_App_Wnd w(std::move(p));
        w.set_ui(std::make_unique<Recording_UI>(*started.core, l));
        testing::internal::CaptureStdout();
        EXPECT_FALSE(w.init()) << c.name;
        w.run_main_loop(); // returns at once: no frame without a window and vg
        testing::internal::GetCapturedStdout();
        EXPECT_FALSE(w.error().empty()) << c.name;
        EXPECT_EQ(w.frames(), 0) << c.name;
        EXPECT_EQ(l, c.want) << c.name;
    }
}

TEST_F(Window_Fixture, ShutdownStopsTimerZeroBeforeTheUIGoesAndSavesThePreferences) {
    ASSERT_TRUE(init());
    auto& core = *started.core;
    core.timers().start_timer(QEV::CORE::Core::k_timer_update); // as after start-up
    const std::string pref = core.folder(QEV::CORE::state_dir).c_str() + std::string("/pref.yaml");
    std::filesystem::remove(pref);
    log.clear();
    std::unique_ptr<UI_Wnd_I> window = std::move(wnd);
    testing::internal::CaptureStdout();
    QEV::CORE::close_app_window(core, window);
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(window, nullptr);
    EXPECT_EQ(log, (Log{"UI GL released", "helper destroyed", "vg cleared", "vg deleted", "window destroyed", "cursors destroyed",
                        "UI deleted"}));
    EXPECT_EQ(core.ui_wnd(), nullptr);
    EXPECT_FALSE(core.ui_ready());
    EXPECT_TRUE(std::filesystem::exists(pref));
}

} // namespace
} // namespace apptest
