// One frame, one mouse record, one key record, and the font handles.

#include "ui/UI_Wnd.h"

#include "core/Core.h"
#include "foundation/Files.h"
#include "vg/VG_Extras.h"
#include "vg/nanovg.h"
#include "views/UI_View.h"

#include <algorithm>
#include <chrono>
#include <cmath>

namespace QEV::UI {

namespace {

double steady_seconds() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// The size the window draws at: its own, unless the host's differs by more
// than one pixel and more than one per cent.
float host_or_own(float own, float host) noexcept {
    const float d = std::fabs(own - host);
    const float rel = host != 0.0f ? d / host : d;
    return d > 1.0f && rel > 0.01f ? host : own;
}

} // namespace

bool UI_Wnd::needs_render() {
    update_meter_texts();
    if (animating_ || sync.changed.load(std::memory_order_acquire)) return true;
    if (damage_whole_ || !damage_.empty()) return true;
    if (queued_any_.load(std::memory_order_acquire) || queued_all_.load(std::memory_order_acquire)) return true;
    return change_due_s_ != std::numeric_limits<double>::infinity() && steady_seconds() >= change_due_s_;
}

double UI_Wnd::idle_wait_s() const {
    if (animating_ || sync.changed.load(std::memory_order_acquire)) return 0.0;
    if (damage_whole_ || !damage_.empty()) return 0.0;
    if (queued_any_.load(std::memory_order_acquire) || queued_all_.load(std::memory_order_acquire)) return 0.0;
    const double due = std::min(meter_due_s_, change_due_s_);
    if (due == std::numeric_limits<double>::infinity()) return due;
    return std::max(0.0, due - steady_seconds());
}

void UI_Wnd::note_change_in(double seconds) noexcept {
    change_due_s_ = std::min(change_due_s_, steady_seconds() + std::max(seconds, 0.0));
    if (drawing_view_) drawing_timed_ = true;
    else timed_whole_ = true;
}

void UI_Wnd::note_animation() noexcept {
    animating_ = true;
    if (drawing_view_) drawing_animates_ = true;
    else damage_whole_ = true;
}

void UI_Wnd::mark_region_changed(const Pixel_Rect& area) {
    if (area.empty()) damage_whole_ = true;  // where is not known
    else damage_ = damage_.united(area);
}

Pixel_Rect UI_Wnd::window_rect() {
    const View_Frame& f = frame();
    return {0, 0, static_cast<int32_t>(std::ceil(f.width_px)), static_cast<int32_t>(std::ceil(f.height_px))};
}

Frame_Plan UI_Wnd::plan_frame(bool picture_kept) {
    drain_queued_changes();
    update_meter_texts(true);
    const Pixel_Rect window = window_rect();
    const bool timed_due = change_due_s_ != std::numeric_limits<double>::infinity() && steady_seconds() >= change_due_s_;
    Pixel_Rect area = damage_;
    bool whole = !picture_kept || views.empty() || !modal_stack.empty() || damage_whole_ ||
                 sync.changed.load(std::memory_order_acquire);
    if (timed_due) {
        area = area.united(timed_damage_);
        whole = whole || timed_whole_;
    }
    area = area.intersected(window);
    // Most of the window costs a whole draw anyway.
    if (2 * area.area() > window.area()) whole = true;
    plan_.whole = whole;
    plan_.area = whole ? window : area;
    plan_takes_timed_ = timed_due;
    planned_ = true;
    return plan_;
}

View_Frame UI_Wnd::current_frame() {
    View_Frame f;
    f.vg = vg;
    f.shader_lib = shader_lib_ready() ? shader_library() : nullptr;
    f.time_s = frame_time;
    f.count = frame_count;
    f.px_per_unit = get_ui_scale(0);
    f.window_scale = get_ui_scale(1);
    const auto w = static_cast<float>(get_width(0)), h = static_cast<float>(get_height(0));
    UI_Wnd_I* h_wnd = host();
    f.width_px = h_wnd ? host_or_own(w, static_cast<float>(h_wnd->width())) : w;
    f.height_px = h_wnd ? host_or_own(h, static_cast<float>(h_wnd->height())) : h;
    f.screen_width_px = core ? static_cast<float>(core->screen_width) : 0.0f;
    f.screen_height_px = core ? static_cast<float>(core->screen_height) : 0.0f;
    f.color_fade_adjust = get_color_fx_time_adjust();
    f.font_size_adjust = get_font_size_adjust();
    f.font_spacing = get_font_spacing();
    return f;
}

const View_Frame& UI_Wnd::frame() {
    if (!in_frame_) frame_ = current_frame();
    return frame_;
}

void UI_Wnd::on_update_tick() {
    if (!host_) return;
    if (sync.changed.load(std::memory_order_acquire) || queued_any_.load(std::memory_order_acquire) ||
        (core && core->meter_news()))
        host_->wake_loop();
}

void UI_Wnd::render_ui() {
    if (!planned_) {
        // What the audio thread queued runs here, on the UI thread, before
        // the frame takes the render side; a frame nobody planned draws
        // everything.
        drain_queued_changes();
        update_meter_texts(true);
        plan_ = Frame_Plan{};
        plan_takes_timed_ = true;
    }
    planned_ = false;
    const Frame_Plan plan = plan_;
    // Cleared before drawing: what changed so far is drawn now; a change
    // made while the frame draws marks it again for the next frame. A view
    // the frame does not draw keeps what it announced for later.
    sync.changed.store(false, std::memory_order_release);
    animating_ = false;
    damage_ = {};
    damage_whole_ = false;
    if (plan.whole || plan_takes_timed_) {
        change_due_s_ = std::numeric_limits<double>::infinity();
        timed_damage_ = {};
        timed_whole_ = false;
    }
    if (views.empty()) return;
    UI_Sync_Guard guard(sync, UI_Sync_Guard::k_render, "UI_Wnd::render_ui()");
    frame_time = core ? core->get_run_time() : frame_time;
    // Every draw of the frame shares the values taken now.
    frame_ = current_frame();
    in_frame_ = true;
    if (!plan.whole) {
        // Both layers keep what lies outside the area: the vector image and
        // the shape programs draw inside it only.
        const Pixel_Rect& a = plan.area;
        vg::set_frame_clip(vg, a.x0, a.y0, a.x1, a.y1);
        clip_gl_draws(&a);
        ++partial_frames_;
    }
    int32_t x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    vg::take_drawn_area(vg, x0, y0, x1, y1);  // what the host drew before is not the views'
    for (int32_t level = 0; level <= max_level; ++level) {
        for (UI_View* v : level_views[static_cast<std::size_t>(level)]) draw_view(v, level, plan.whole, plan.area);
        // While a modal view is open every level is flushed on its own, so
        // what the next level draws with the shape shaders lies over it.
        if (!modal_stack.empty() && vg) nvgEndFrame(vg);
    }
    if (!plan.whole) clip_gl_draws(nullptr);
    in_frame_ = false;
    ++frame_count;
}

void UI_Wnd::draw_view(UI_View* v, int32_t level, bool whole, const Pixel_Rect& area) {
    if (!v->visible || v->level != level) return;
    Pixel_Rect before;
    if (!whole) {
        // Only the views whose picture reaches into the area draw.
        before = v->picture_bounds();
        if (!before.intersects(area)) return;
    }
    drawing_view_ = v;
    drawing_animates_ = drawing_timed_ = false;
    v->render(level);
    drawing_view_ = nullptr;
    int32_t x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    vg::take_drawn_area(vg, x0, y0, x1, y1);
    const Pixel_Rect drawn{x0, y0, x1, y1};
    // The view's vector drawing, measured whole (also under a frame clip).
    v->drawn_px = drawn;
    if (!drawing_animates_ && !drawing_timed_ && whole) return;
    const Pixel_Rect after = v->picture_bounds();
    if (drawing_animates_) damage_ = damage_.united(after);
    if (drawing_timed_) timed_damage_ = timed_damage_.united(after);
    // A picture that grew past what the frame redraws is drawn whole next.
    if (!whole && !before.united(area).contains(after)) damage_ = damage_.united(after);
}

bool UI_Wnd::on_mouse_event(const UI_Mouse_Event& e) {
    if (views.empty()) return false;
    mark_changed();
    mouse_prev = mouse;
    mouse = e;
    update_mouse_state();
    for (int32_t level = max_level; level >= 0; --level) {
        const auto& list = level_views[static_cast<std::size_t>(level)];
        if (list.empty()) continue;
        bool consumed = false;
        for (UI_View* v : list) consumed = v->process_mouse() || consumed;
        if (consumed) {
            // Lower levels do not take the record, but the pointer has left
            // their views: a hover look ends there. The view that holds the
            // pointer (a drag under way) still follows it and hears the
            // release, wherever the pointer is.
            for (int32_t below = level - 1; below >= 0; --below)
                for (UI_View* v : level_views[static_cast<std::size_t>(below)]) {
                    if (v == tracking_view) v->process_mouse();
                    else v->process_mouse_covered();
                }
            return true;
        }
    }
    return false;
}

void UI_Wnd::on_pointer_left() {
    if (views.empty() || tracking_view) return;
    mark_changed();
    // A move that lies over no view: the last position stays the current one.
    mouse_prev = mouse;
    mouse.type = Mouse_Type::move;
    mouse.pressed = 0;
    for (int32_t level = max_level; level >= 0; --level)
        for (UI_View* v : level_views[static_cast<std::size_t>(level)]) v->process_mouse_covered();
}

void UI_Wnd::update_mouse_state() {
    if (views.empty()) return;
    if (mouse.is_left_press()) {
        press_prev = press;
        press = mouse;
    }
    const bool inside = mouse.x >= 0.0f && mouse.x <= static_cast<float>(get_width(0)) && mouse.y >= 0.0f &&
                        mouse.y <= static_cast<float>(get_height(0));
    if (!mouse.is_left_button()) return;
    if (mouse.pressed == 1) {
        if (!modal_stack.empty() && (!inside || !modal_stack.back()->hit_test(mouse.x, mouse.y))) close_top_modal();
        if (focus_view && !focus_view->hit_test(mouse.x, mouse.y)) {
            // The edit box closes and the focus goes with it, so keys reach
            // the modal stack (Escape) again.
            UI_View* v = focus_view;
            focus_view = nullptr;
            v->close_edit_box(0);
            v->on_focus_lost();
        }
    } else if (!inside) {
        if (tracking_view) {
            // A release outside the window ends the drag like one inside:
            // the view hears of it (a knob puts the cursor back).
            UI_View* t = tracking_view;
            t->set_view_state(UI_State::tracking, 0);
            tracking_view = nullptr;
            t->on_tracking_changed();
        }
        close_top_modal();
    }
}

bool UI_Wnd::on_key_event(const UI_Key_Event& e) {
    if (views.empty()) return true;
    mark_changed();
    key_prev = key;
    key = e;
    if (focus_view) return focus_view->on_key_event();
    // Without an edit box the page, Home, End and arrow keys go to the view
    // under the pointer, top level first (a list scrolls).
    if (e.kind == Key_Kind::key && e.pressed == 1 && e.code >= UI_Key_Event::k_page_up &&
        e.code <= UI_Key_Event::k_down)
        for (int32_t level = max_level; level >= 0; --level)
            for (UI_View* v : level_views[static_cast<std::size_t>(level)])
                if (v->mouse_live && v->hit_test(mouse.x, mouse.y) && v->on_key_event()) return true;
    if (e.kind == Key_Kind::key && e.pressed == 1 && e.code == UI_Key_Event::k_escape) {
        close_top_modal();
        return true;
    }
    return false;
}

void UI_Wnd::sync_edit_box_state() {
    const bool open = edit_box_open();
    if (open == edit_box_told_) return;
    edit_box_told_ = open;
    if (host_) host_->on_edit_box_open(open);
}

int32_t UI_Wnd::get_font_id(std::string_view name) {
    if (name.empty()) return -1;
    if (const auto it = fonts.find(name); it != fonts.end()) return it->second;
    const sz::string& dir = core ? core->folder(CORE::font_dir) : font_dir;
    sz::string path = dir;
    path += "/";
    path += name;
    if (!vg || !path_exists(path)) return -1;
    const sz::string key(name);
    const int32_t id = nvgCreateFont(vg, key.c_str(), path.c_str());
    if (id != -1) fonts.emplace(key, id);
    return id;
}

} // namespace QEV::UI
