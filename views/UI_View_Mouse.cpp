// Mouse processing of the view base: hit test and mouse areas, enter/exit,
// capture and tracking, hover, wheel gestures, clicks and double clicks.

#include "views/UI_View.h"

#include "views/View_Host.h"

namespace QEV::UI {

namespace {

/// Inclusive rectangle test of a view at `s` pixels per layout unit.
bool inside_at(const UI_View& v, float x, float y, float s) {
    // Both edges count as inside, so two views that share an edge both report a hit on it.
    const float x0 = v.pos[0] * s, y0 = v.pos[1] * s;
    return x0 <= x && x <= x0 + v.size[0] * s && y0 <= y && y <= y0 + v.size[1] * s;
}

} // namespace

bool UI_View::hit_test(float x, float y) const { return inside_at(*this, x, y, wnd ? wnd->get_ui_scale(0) : 1.0f); }

// Fires on a change of side alone. The callback runs before `hovered` is updated, so inside
// onMouseEnter the flag still reads false.
void UI_View::update_hover(bool inside) {
    if (inside && !hovered) {
        onMouseEnter();
        hovered = true;
    } else if (!inside && hovered) {
        onMouseExit();
        hovered = false;
    }
}

// Works on move events alone, and stands still while a view holds the pointer or a modal is open;
// the first move after that brings the state up to date.
void UI_View::update_mouseover(const UI_Mouse_Event& m, bool inside) {
    if (m.type != Mouse_Type::move || !hover_on || wnd->pointer_holder() || wnd->modal_open() ||
        get_view_state(UI_State::mouseover) == (inside ? 1 : 0))
        return;
    set_view_state(UI_State::mouseover, inside ? 1 : 0);
    if (!tooltip_text.empty()) {
        if (inside) wnd->show_tooltip(this, tooltip_text);
        else wnd->hide_tooltip(this);
    }
    on_hover_changed();
}

// A covered view is treated as if the pointer were outside it, wherever the pointer really is, so
// hover and tooltip go away.
void UI_View::process_mouse_covered() {
    if (!mouse_live || !wnd) return;
    update_hover(false);
    update_mouseover(wnd->mouse_event(), false);
}

bool UI_View::process_mouse() {
    if (!mouse_live || !wnd) return false;
    const UI_Mouse_Event& m = wnd->mouse_event();
    const bool button = m.type == Mouse_Type::button;
    if (button) {
        wheel_active = false;
        on_wheel_gesture();
    }
    const float s = wnd->get_ui_scale(0);
    const bool inside = inside_at(*this, m.x, m.y, s);
    const float ux = m.x - pos[0] * s, uy = m.y - pos[1] * s;

    for (auto& [area_name, a] : mouse_areas) {
        if (a.shape != 0 || a.rect.size() < 4) {
            a.inside = false;  // fewer than four numbers: never inside
            continue;
        }
        a.area_pos_px = {a.rect[0] * s, a.rect[1] * s};
        a.area_size_px = {a.rect[2] * s, a.rect[3] * s};
        // Not clamped: in an area 200 px wide, a pointer 50 px in gives a local_norm of 0.25, and
        // one 20 px left of it gives -0.1. Drags that leave the area rely on this.
        a.local_px = {ux - a.area_pos_px[0], uy - a.area_pos_px[1]};
        a.local_norm = {a.local_px[0] / a.area_size_px[0], a.local_px[1] / a.area_size_px[1]};
        a.inside = a.area_pos_px[0] <= ux && ux <= a.area_pos_px[0] + a.area_size_px[0] && a.area_pos_px[1] <= uy &&
                   uy <= a.area_pos_px[1] + a.area_size_px[1];
    }

    update_hover(inside);

    const bool tracking_me = wnd->pointer_holder() == this;
    // Tracking starts with the first real movement after the press, not with the press. drag_delta
    // is press minus current position, so 3 px to the right gives -3.
    if (tracking_me && m.type == Mouse_Type::move && get_view_state(UI_State::tracking) == 0 &&
        (ux != press_offset[0] || uy != press_offset[1])) {
        drag_delta = {press_offset[0] - ux, press_offset[1] - uy};
        set_view_state(UI_State::tracking, 1);
        on_tracking_changed();
    }

    update_mouseover(m, inside);

    // The pointer holder goes on receiving events outside its rectangle; other views stop here.
    if (!tracking_me && !inside) {
        wheel_active = false;
        return false;
    }
    if (!mouse_on) return false;

    if (m.type == Mouse_Type::move) {
        if (!motion_on) return false;
        onMouseMotion();
    } else if (m.type == Mouse_Type::wheel) {
        if (!wheel_on) return false;
        const int32_t t = static_cast<int32_t>(m.time_ms);
        if (wheel_active) {
            // A pause of 301 ms or more ends the gesture and opens a new one. The unsigned 32-bit
            // difference stays right when the millisecond counter wraps.
            if (static_cast<int32_t>(static_cast<uint32_t>(t) - static_cast<uint32_t>(last_wheel_ms)) >= 301) {
                wheel_active = false;
                on_wheel_gesture();
                if (!wheel_active) {
                    wheel_active = true;
                    on_wheel_gesture();
                }
            }
        } else {
            wheel_active = true;
            on_wheel_gesture();
        }
        last_wheel_ms = static_cast<int64_t>(m.time_ms);
        onMouseWheel();
    }

    if (button) {
        if (!click_on) return false;
        if (m.pressed == 0) {
            onMouseClickedUp();
        } else if (m.alt) {
            toggle_param_lock();
        } else {
            const int64_t dt = static_cast<int64_t>(m.time_ms) - static_cast<int64_t>(wnd->previous_press().time_ms);
            // Double click means 51 to 299 ms since the previous press: 120 gives 69, below 249;
            // 50 gives -1, which wraps to a huge number and counts as single.
            const int32_t count = static_cast<uint64_t>(dt - 51) < 249u ? 2 : 1;
            onMouseClickedDown(count);
        }
        if (capture_on && m.button == UI_Mouse_Event::k_left_button) {
            if (m.pressed == 1) {
                wnd->set_pointer_holder(this);
                press_offset = {ux, uy};
                drag_delta = {0.0f, 0.0f};
            } else {
                // The holder may be another view, so its tracking is ended too, while it is still
                // registered as holder.
                if (UI_View* t = wnd->pointer_holder()) {
                    t->set_view_state(UI_State::tracking, 0);
                    t->on_tracking_changed();
                }
                set_view_state(UI_State::tracking, 0);
                wnd->set_pointer_holder(nullptr);
                on_tracking_changed();
            }
        }
    }
    // Captured events outside the view are handled above, yet still return false.
    return inside;
}

} // namespace QEV::UI
