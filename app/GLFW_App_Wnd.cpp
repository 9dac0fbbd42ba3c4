#include "app/GLFW_App_Wnd.h"

#include "core/Core.h"
#include "foundation/Debug_Log.h"
#include "vg/nanovg.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <thread>
#include <utility>

namespace QEV::UI {

Frame_Pacer::Frame_Pacer(int32_t rate)
    : period_(std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(1.0 / std::clamp(rate, 1, 1000)))) {}

Frame_Pacer::Clock::duration Frame_Pacer::next_wait(Clock::time_point now) {
    if (due_ == Clock::time_point{} || now - due_ > period_) {
        // First pass, or more than a whole pass late: start again from now
        // rather than running the missed passes back to back.
        due_ = now + period_;
        return Clock::duration::zero();
    }
    const Clock::duration wait = due_ > now ? due_ - now : Clock::duration::zero();
    due_ += period_;
    return wait;
}

void Frame_Pacer::wait() {
    const Clock::duration d = next_wait(Clock::now());
    if (d > Clock::duration::zero()) std::this_thread::sleep_for(d);
}

GLFW_App_Wnd::GLFW_App_Wnd(std::unique_ptr<Window_Port> port) : port_(std::move(port)) {}

GLFW_App_Wnd::~GLFW_App_Wnd() {
    close_window();
    if (cursors_made_) port_->destroy_cursors();
    cursors_made_ = false;
    ui_.reset();  // waits for its helper thread
    release_helper_context(true);
}

void GLFW_App_Wnd::set_ui(std::unique_ptr<I_App_UI> ui) {
    ui_ = std::move(ui);
    if (ui_) ui_->set_host(this);
}

void GLFW_App_Wnd::compile_programs_ahead(I_App_UI& ui) {
    // The costliest shader programs compile on a helper thread while the
    // views are built and the first frame drawn (a software rasteriser
    // spends most of a first start compiling them).
    if (helper_context_) return;
    helper_context_ = port_->create_helper_context();
    if (!helper_context_) return;
    void* const context = helper_context_;
    ui.compile_programs_ahead([this, context] { return port_->make_helper_current(context); },
                              [this] { port_->make_helper_current(nullptr); });
}

bool GLFW_App_Wnd::init() {
    auto& log = dlog();
    if (!ui_) {
        error_ = "no UI to show";
        return false;
    }
    if (!port_->init_library()) {
        log.print_tag("glfw", 0, "glfwInit() failed");
        error_ = "the window system did not start (no display?)";
        return false;
    }
    if (log.is_enabled("GLFW.INIT", 1)) log.print(0, "GLFW_App_Wnd::init()");

    ui_->create_window();
    const Monitor_Report mon = port_->primary_monitor();
    Size_Inputs in;
    in.ui_width = ui_->get_width(0);
    in.ui_height = ui_->get_height(0);
    in.scale_param = ui_->get_ui_scale_param();
    in.height_ratio = ui_->height_ratio();
    // The screen's work area (without panels and docks), else the whole screen.
    if (!port_->usable_area(in.screen_width, in.screen_height) && mon.has_mode) {
        in.screen_width = mon.width;
        in.screen_height = mon.height;
    }
    const Window_Size size = initial_window_size(in);

    log.print_tag("glfw", 0, "[GLFW]");
    CORE::Core* c = ui_->core();
    log.print_tag("glfw", 1, "screen_scale: %g", c ? static_cast<double>(c->display_scale) : 1.0);
    log.print_tag("glfw", 1, "window size (px): [%d, %d]", size.width, size.height);
    if (!mon.has_monitor) {
        log.print_tag("glfw", 1, "no primary monitor reported");
    } else {
        log.print_tag("glfw", 1, "monitor content scale: [%g, %g]", static_cast<double>(mon.scale_x),
                      static_cast<double>(mon.scale_y));
        if (mon.has_mode) {
            log.print_tag("glfw", 1, "resolution: [%d, %d]", mon.width, mon.height);
            log.print_tag("glfw", 1, "color num bits: R = %d, G = %d, B = %d", mon.red_bits, mon.green_bits,
                          mon.blue_bits);
            log.print_tag("glfw", 1, "refresh rate: %d", mon.refresh_rate);
        }
    }
    frame_rate_ = mon.has_mode && mon.refresh_rate >= 30 ? std::min(mon.refresh_rate, 240) : 60;

    const char* title = c && !c->info.title.empty() ? c->info.title.c_str() : "ORVA STUDIO";
    std::string why;
    if (!port_->create_window(size.width, size.height, title, this, why)) {
        log.print_tag("glfw", 0, "glfwCreateWindow() failed\n");
        error_ = why;
        return false;
    }
    window_open_ = true;
    if (size.shrunk) ui_->set_ui_scale_by_size(size.width, size.height, true);
    // The window's frame is known now: it must fit as well.
    if (int32_t area_w = 0, area_h = 0;
        port_->usable_area(area_w, area_h) && (ui_->get_width(0) > area_w || ui_->get_height(0) > area_h))
        apply_ui_size();
    const int32_t aw = ui_->get_width(0), ah = ui_->get_height(0);
    if (aw > 0 && ah > 0) port_->set_aspect_ratio(aw, ah);

    vg_ = port_->create_vg();
    if (!vg_) {
        log.print_tag("glfw", 0, "nvgCreateGL3() failed");
        error_ = "the vector-graphics context could not be made";
        return false;
    }
    ui_->set_vg(vg_);
    port_->set_swap_interval(1);
    ui_->load_shader_lib();
    compile_programs_ahead(*ui_);  // unless started before the window
    ui_->on_wnd_opened();
    port_->show();
    cursors_made_ = true;
    const int32_t made = port_->create_cursors();
    if (made < k_cursor_count) log.print_tag("glfw", 1, "%d of %d cursors made", made, int32_t(k_cursor_count));
    return true;
}

bool GLFW_App_Wnd::run_pass() {
    // Cleared before the UI is asked: a wake that comes later posts again.
    wake_posted_.store(false, std::memory_order_seq_cst);
    port_->poll_events();
    // A resize (asked or made by the user) and lost window contents always
    // draw a frame.
    bool force = std::exchange(refresh_requested_, false);
    if (int32_t fw = 0, fh = 0; (port_->framebuffer_size(fw, fh), fw != drawn_fw_ || fh != drawn_fh_)) force = true;
    if (resize_requested_) {
        force = true;
        resize_requested_ = false;
        auto& log = dlog();
        log.print_tag("glfw", 0, "loop: wnd re-size request");
        log.print_tag("glfw", 1, "pxl = [%d, %d]", ui_->get_width(0), ui_->get_height(0));
        apply_ui_size();
    }
    // An unchanged UI keeps the last frame on screen.
    if (force || !ui_ || ui_->needs_render()) {
        render_frame(force);
        return true;
    }
    release_helper_context(false);
    return false;
}

void GLFW_App_Wnd::run_main_loop() {
    if (!window_open_ || !vg_) return;
    Frame_Pacer pacer(frame_rate_);
    while (!port_->should_close()) {
        // While frames are drawn the loop keeps the display's rate; an
        // unchanged window sleeps until input or a window-system event
        // arrives, timer 0 wakes it (`wake_loop`), a change the UI
        // announced (a cursor's blink, a held meter report) or the periodic
        // task is due.
        const double task_s = run_periodic_task();
        const bool drew = run_pass();
        // A close the pass's own events brought is not waited on: the
        // wait below may last until the next event.
        if (port_->should_close()) break;
        double wait_s = drew || !ui_ ? 0.0 : std::min(ui_->idle_wait_s(), task_s);
        // The helper thread's context talks to the window system on the
        // loop's connection, and GLFW waits in poll() on its socket: an
        // event the helper's requests read off the socket would wait for
        // the next one. While the helper lives the loop looks again soon.
        if (helper_context_) wait_s = std::min(wait_s, k_helper_wait_s);
        if (wait_s > 0.0) port_->wait_events(wait_s);
        else pacer.wait();
    }
    close_window();
}

void GLFW_App_Wnd::set_periodic_task(std::function<void()> task, double period_s) {
    periodic_task_ = std::move(task);
    task_period_ = std::chrono::duration<double>(std::max(period_s, 0.001));
    task_due_ = std::chrono::steady_clock::now();
}

double GLFW_App_Wnd::run_periodic_task() {
    constexpr double k_no_task_s = std::numeric_limits<double>::infinity();
    if (!periodic_task_) return k_no_task_s;
    const auto now = std::chrono::steady_clock::now();
    if (now >= task_due_) {
        periodic_task_();
        task_due_ = now + std::chrono::duration_cast<std::chrono::steady_clock::duration>(task_period_);
    }
    // At least a millisecond: a wait of 0 means "pace frames".
    return std::max(std::chrono::duration<double>(task_due_ - std::chrono::steady_clock::now()).count(), 0.001);
}

void GLFW_App_Wnd::render_frame(bool whole) {
    int32_t ww = 0, wh = 0, fw = 0, fh = 0;
    port_->window_size(ww, wh);
    port_->framebuffer_size(fw, fh);
    const float ratio = ww > 0 ? static_cast<float>(fw) / static_cast<float>(ww) : 1.0f;
    drawn_fw_ = fw;
    drawn_fh_ = fh;
    const bool kept = port_->keep_frame(fw, fh) && !whole;
    const Frame_Plan plan = ui_ && vg_ ? ui_->plan_frame(kept) : Frame_Plan{};
    if (plan.whole) port_->begin_gl_frame(fw, fh);
    else port_->begin_gl_part(fw, fh, plan.area);
    if (vg_ && fw > 0 && fh > 0) {
        nvgBeginFrame(vg_, static_cast<float>(fw), static_cast<float>(fh), ratio);
        ui_->render_ui();
        nvgEndFrame(vg_);
    }
    port_->swap_buffers();
    ++frames_;
    release_helper_context(false);
}

void GLFW_App_Wnd::apply_ui_size() {
    int32_t w = ui_->get_width(0), h = ui_->get_height(0);
    if (w <= 0 || h <= 0) return;
    // A window scale that asks for more than the screen shows gives the
    // largest scale that fits; the UI takes it (its own echo of that change
    // asks for nothing more).
    if (int32_t area_w = 0, area_h = 0; port_->usable_area(area_w, area_h) && (w > area_w || h > area_h)) {
        const double scale = ui_->get_ui_scale_param();
        const double fit = scale_to_fit(w, h, scale, area_w, area_h);
        ui_->set_ui_scale_by_size(static_cast<int32_t>(std::lround(w * fit / scale)),
                                  static_cast<int32_t>(std::lround(h * fit / scale)), true);
        resize_requested_ = false;
        w = std::min(ui_->get_width(0), area_w);
        h = std::min(ui_->get_height(0), area_h);
        dlog().print_tag("glfw", 1, "window scale %g is larger than the screen: %g", scale, fit);
    }
    dlog().print_tag("glfw", 1, "wnd = [%d, %d]", w, h);
    port_->set_window_size(w, h);
}

void GLFW_App_Wnd::release_helper_context(bool closing) {
    if (!helper_context_ || !(closing || !ui_ || ui_->programs_ahead_done())) return;
    port_->destroy_helper_context(helper_context_);
    helper_context_ = nullptr;
}

void GLFW_App_Wnd::close_window() {
    if (!window_open_) return;
    // The UI's GL objects and the vector-graphics context go while their
    // context is still current; the UI object itself is deleted later.
    if (ui_) ui_->release_gl();  // waits for the helper thread
    release_helper_context(true);
    if (vg_) {
        if (ui_) ui_->set_vg(nullptr);
        port_->delete_vg(vg_);
        vg_ = nullptr;
    }
    port_->destroy_window();
    window_open_ = false;
}

void GLFW_App_Wnd::set_cursor(int32_t cursor) {
    if (window_open_) port_->set_cursor(cursor_slot(cursor));
}

void GLFW_App_Wnd::notify_resize(int32_t, int32_t) { resize_requested_ = true; }

void GLFW_App_Wnd::wake_loop() {
    if (!window_open_.load(std::memory_order_acquire)) return;
    if (!wake_posted_.exchange(true, std::memory_order_seq_cst)) port_->post_empty_event();
}

CORE::Core* GLFW_App_Wnd::core() { return ui_ ? ui_->core() : nullptr; }

sz::string GLFW_App_Wnd::get_clipboard_text() { return port_->clipboard_text(); }

void GLFW_App_Wnd::set_clipboard_text(std::string_view text) { port_->set_clipboard_text(text); }

int32_t GLFW_App_Wnd::width() const { return ui_ ? ui_->get_width(0) : 0; }

int32_t GLFW_App_Wnd::height() const { return ui_ ? ui_->get_height(0) : 0; }

uint64_t GLFW_App_Wnd::now_ms() { return input_time_ms(port_->time()); }

void GLFW_App_Wnd::on_key(int32_t key, int32_t scancode, int32_t action, int32_t mods) {
    const UI_Key_Event r = key_record(key, scancode, action, mods, now_ms());
    auto& log = dlog();
    if (action == wl::press && log.is_enabled("GLFW.KEY.INPUT.EVENT", 1)) {
        log.print(0, "GLFW_App_Wnd::key_callback()");
        log.print(1, "key = %d, 0x%X", key, static_cast<unsigned>(key));
        log.print(1, "keycode = %d, 0x%X | scancode", scancode, static_cast<unsigned>(scancode));
        log.print(1, "codepoint = %d, 0x%X | key", r.code, static_cast<unsigned>(r.code));
        log.print(1, "timestamp = %d ms", static_cast<int>(r.time_ms));
    }
    if (ui_) ui_->on_key_event(r);
}

void GLFW_App_Wnd::on_char(uint32_t code_point) {
    const UI_Key_Event r = char_record(code_point, now_ms());
    auto& log = dlog();
    if (log.is_enabled("GLFW.CHAR.INPUT.EVENT", 1)) {
        log.print(0, "GLFW_App_Wnd::character_callback()");
        log.print(1, "codepoint = %d, 0x%X", r.code, static_cast<unsigned>(r.code));
        log.print(1, "timestamp = %d ms", static_cast<int>(r.time_ms));
    }
    if (ui_) ui_->on_key_event(r);
}

void GLFW_App_Wnd::on_button(int32_t button, int32_t action, int32_t mods) {
    double x = 0, y = 0;
    port_->cursor_pos(x, y);
    if (ui_) ui_->on_mouse_event(button_record(button, action, mods, x, y, now_ms()));
}

void GLFW_App_Wnd::on_cursor(double x, double y) {
    if (ui_) ui_->on_mouse_event(move_record(x, y, port_->held_mods(), now_ms()));
}

void GLFW_App_Wnd::on_scroll(double x_offset, double y_offset) {
    double x = 0, y = 0;
    port_->cursor_pos(x, y);
    if (ui_) ui_->on_mouse_event(scroll_record(x_offset, y_offset, x, y, port_->held_mods(), now_ms()));
}

void GLFW_App_Wnd::on_refresh() { refresh_requested_ = true; }

void GLFW_App_Wnd::on_cursor_left() {
    if (ui_) ui_->on_pointer_left();
}

void GLFW_App_Wnd::on_size(int32_t width, int32_t height) {
    if (ui_ && width > 0 && height > 0) ui_->set_ui_scale_by_size(width, height, true);
}

} // namespace QEV::UI
