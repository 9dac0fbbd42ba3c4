/*
 * Runs the product UI without a desktop: it starts a core session, builds the window on it, opens
 * a GL context of the window's size and draws through NanoVG. Each start-up step needs the one
 * before; the first failure sets error_ and leaves the later parts null, so drawing requires an
 * empty error(). Input methods stamp their events from one artificial clock, time_ms_, which makes
 * event spacing independent of the test's real speed. Teardown runs in the opposite direction,
 * with the GL context going after whatever holds GL objects.
 */
#include "ui/Shipped_UI.h"

#include "foundation/Debug_Log.h"
#include "vg/nanovg_gl.h"
#include "views/UI_View.h"

#define STB_IMAGE_WRITE_IMPLEMENTATION
#define STB_IMAGE_WRITE_STATIC
#include <stb/stb_image_write.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <limits>
#include <thread>

namespace uitest {

using namespace QEV;

Shipped_UI::Shipped_UI(int32_t width, bool shaders) {
    if (!session_.ok()) {
        error_ = session_.error;
        return;
    }
    ui_ = std::make_unique<UI::App_UI_Wnd>(session_.core());
    if (!ui_->build()) {
        error_ = "no view was built from the shipped skin";
        return;
    }
    session_.core().set_ui_wnd(ui_->core_face());
    if (width > 0) ui_->set_ui_scale_by_size(width, static_cast<int32_t>(std::lround(width * ui_->height_ratio())), true);
    // The size is read back, since the framebuffer and NanoVG's frame must match what the window
    // took, not what was asked for.
    width_ = ui_->get_width(0);
    height_ = ui_->get_height(0);
    gl_ = std::make_unique<testsupport::GL_Test_Context>(width_, height_, testsupport::GL_Test_Context::Profile::core_3_2);
    if (!gl_->ok()) {
        error_ = "no GL context: " + gl_->error();
        return;
    }
    // NanoVG compiles its shaders here and so needs the GL context created above.
    vg_ = nvgCreateGL3(NVG_ANTIALIAS | NVG_STENCIL_STROKES);
    if (!vg_) {
        error_ = "nvgCreateGL3() failed";
        return;
    }
    ui_->set_vg(vg_);
    if (shaders) ui_->load_shader_lib();
    ui_->on_wnd_opened();
    session_.core().on_ui_created();
    session_.settle();
}

Shipped_UI::~Shipped_UI() {
    // kept_ is a member and would outlive the context reset below, so its GL objects are given up
    // while the context still exists.
    if (gl_ && gl_->ok()) kept_.release();
    if (ui_ && vg_) {
        // The window drops its GL resources while the NanoVG context they belong to is still
        // alive.
        ui_->release_gl();
        ui_->set_vg(nullptr);
    }
    if (vg_) nvgDeleteGL3(vg_);
    // The core must forget the window before the window is destroyed.
    if (session_.ok()) session_.core().set_ui_wnd(nullptr);
    ui_.reset();
    gl_.reset();
}

void Shipped_UI::frame() {
    session_.settle();
    draw();
}

bool Shipped_UI::rest(const std::function<void()>& draw_one) {
    QEV::UI::UI_Wnd& w = wnd();
    // Bounds the whole wait: drawn frames and idle sleeps both use up one of the 400 rounds.
    for (int n = 0; n < 400; ++n) {
        session_.settle();
        if (w.needs_render()) {
            draw_one();
            if (w.animating()) std::this_thread::sleep_for(std::chrono::milliseconds(20));
            continue;
        }
        // A finite wait means a change is due later. The sleep is capped at 0.5 s and gets 2 ms
        // extra to wake just past the due time: 0.1 s sleeps 0.102 s, while 3 s sleeps 0.502 s and
        // asks again.
        const double wait = w.idle_wait_s();
        if (wait == std::numeric_limits<double>::infinity()) return true;
        std::this_thread::sleep_for(std::chrono::duration<double>(std::min(wait, 0.5) + 0.002));
    }
    return false;
}

void Shipped_UI::draw() {
    gl_->bind();
    gl_->clear(0.0f, 0.0f, 0.0f, 1.0f);
    nvgBeginFrame(vg_, static_cast<float>(width_), static_cast<float>(height_), 1.0f);
    ui_->render_ui();
    nvgEndFrame(vg_);
}

UI::Frame_Plan Shipped_UI::draw_kept(bool whole) {
    gl_->bind();
    // begin stands left of && so that it runs even when `whole` is set; the kept framebuffer has
    // to be ready in both cases.
    const bool kept = kept_.begin(width_, height_) && !whole;
    const UI::Frame_Plan plan = ui_->plan_frame(kept);
    const vg::Rect_I part{plan.area.x0, plan.area.y0, plan.area.x1, plan.area.y1};
    // Clears just the planned area, because the rest of the kept picture is not redrawn; null
    // clears all of it.
    kept_.clear(plan.whole ? nullptr : &part);
    nvgBeginFrame(vg_, static_cast<float>(width_), static_cast<float>(height_), 1.0f);
    ui_->render_ui();
    nvgEndFrame(vg_);
    kept_.present();
    return plan;
}

std::vector<uint32_t> Shipped_UI::frame_pixels() {
    frame();
    return gl_->read_pixels();
}

std::vector<uint32_t> Shipped_UI::read_pixels() { return gl_->read_pixels(); }

std::vector<uint32_t> Shipped_UI::settled_frame_pixels() {
    frame();
    // The limit counts 100 sleeps of 20 ms; drawing time comes on top.
    for (int i = 0; i < 100 && ui_->wnd().animating(); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        frame();
    }
    return gl_->read_pixels();
}

void Shipped_UI::move(float x, float y) {
    UI::UI_Mouse_Event m;
    // The clock advances before the stamp is taken: starting at 1000, the first event carries
    // 1020.
    m.type = UI::Mouse_Type::move, m.x = x, m.y = y, m.time_ms = time_ms_ += 20;
    ui_->on_mouse_event(m);
}

void Shipped_UI::press(float x, float y, bool down) {
    UI::UI_Mouse_Event m;
    m.type = UI::Mouse_Type::button, m.x = x, m.y = y, m.button = 0, m.pressed = down, m.time_ms = time_ms_ += 20;
    ui_->on_mouse_event(m);
}

void Shipped_UI::click(float x, float y) {
    // On a fresh clock the move, press and release carry 1020, 1040 and 1060, and the clock is
    // left at 3060.
    move(x, y);
    press(x, y, true);
    press(x, y, false);
    // Far from the last click: the next one is no double click.
    time_ms_ += 2000;
}

void Shipped_UI::wheel(float x, float y, float amount) {
    UI::UI_Mouse_Event m;
    m.type = UI::Mouse_Type::wheel, m.x = x, m.y = y, m.wheel = m.wheel_y = amount, m.time_ms = time_ms_ += 400;
    ui_->on_mouse_event(m);
}

void Shipped_UI::key(int32_t code) {
    UI::UI_Key_Event k;
    // Sends the press alone; no release follows.
    k.kind = UI::Key_Kind::key, k.code = code, k.pressed = 1, k.time_ms = time_ms_ += 20;
    ui_->on_key_event(k);
}

bool Shipped_UI::click_view(const UI::UI_View& v) {
    const float s = ui_->wnd().get_ui_scale(0);
    if (v.size[0] <= 0.0f || v.size[1] <= 0.0f) return false;
    // View positions are unscaled while mouse input is in window pixels: position 100, size 40 and
    // scale 1.5 give (100 + 20) * 1.5 = 180. Visibility is not checked here; shown() answers that.
    click((v.pos[0] + v.size[0] * 0.5f) * s, (v.pos[1] + v.size[1] * 0.5f) * s);
    return true;
}

bool shown(const UI::UI_View& v) {
    int32_t depth = 0;
    // The depth limit ends the walk even if the parent links form a loop; 64 visible levels count
    // as shown.
    for (const UI::UI_View* p = &v; p && depth < 64; p = p->parent, ++depth)
        if (!p->visible) return false;
    return true;
}

bool write_png(const std::string& path, const std::vector<uint32_t>& pixels, int32_t width, int32_t height) {
    std::vector<uint8_t> rgb(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 3);
    // Both bounds matter when the sizes disagree: surplus pixels are ignored and missing ones stay
    // black. Alpha is dropped, so 0xFF336699 becomes the bytes 33 66 99.
    for (std::size_t i = 0; i < pixels.size() && i * 3 + 2 < rgb.size(); ++i) {
        rgb[i * 3] = static_cast<uint8_t>(pixels[i] >> 16);
        rgb[i * 3 + 1] = static_cast<uint8_t>(pixels[i] >> 8);
        rgb[i * 3 + 2] = static_cast<uint8_t>(pixels[i]);
    }
    return stbi_write_png(path.c_str(), width, height, 3, rgb.data(), width * 3) != 0;
}

} // namespace uitest
