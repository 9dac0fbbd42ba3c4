#pragma once
// Recording fakes for the UI window tests: a view that counts its hooks and
// can consume mouse records, a host window, and helpers to place views.

#include "render/RV_Prop.h"
#include "render/RenderView.h"
#include "ui/UI_Wnd.h"
#include "views/UI_View.h"

#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace uitest {

using namespace QEV::UI;

class Fake_Host : public UI_Wnd_I {
public:
    void send_param_value_to_host(int32_t, double) override {}
    void set_cursor(int32_t id) override { cursors.push_back(id); }
    void notify_resize(int32_t w, int32_t h) override { resizes.push_back({w, h}); }
    std::vector<int32_t> cursors;
    std::vector<std::pair<int32_t, int32_t>> resizes;
};

/// Counts its hooks; `deleted` (when set) is raised by the destructor.
class Rec_View : public UI_View {
public:
    explicit Rec_View(View_Host* w) : UI_View(w) { enable_all_mouse_events(); }
    ~Rec_View() override {
        if (deleted) ++*deleted;
    }
    bool process_mouse() override {
        ++mouse_seen;
        return UI_View::process_mouse();
    }
    void on_tracking_changed() override { ++tracking_changes; }
    void on_wheel_gesture() override { gestures.push_back(wheel_active ? 1 : 0); }
    void on_hover_changed() override { ++hover_changes; }
    void onMouseClickedDown(int32_t n) override { clicks.push_back(n); }
    void onMouseClickedUp() override { ++releases; }
    void onMouseEnter() override { ++enters; }
    void onMouseExit() override { ++exits; }
    bool on_key_event() override {
        ++keys;
        return edit_open;
    }
    void close_edit_box(int32_t mode) override {
        edit_open = false;
        closes.push_back(mode);
    }
    bool on_rendered() override {
        ++rendered;
        return true;
    }
    void update_render_view(RenderView*, Render_Ctx& ctx) override { drawn.push_back({ctx.col, ctx.row}); }

    int* deleted = nullptr;
    int mouse_seen = 0, tracking_changes = 0, hover_changes = 0, releases = 0, enters = 0, exits = 0, keys = 0;
    int rendered = 0;
    bool edit_open = false;
    std::vector<int32_t> gestures, clicks, closes;
    std::vector<std::pair<int32_t, int32_t>> drawn;
};

/// A view of `size` at `pos` (layout units) on `level`, laid out.
inline std::unique_ptr<Rec_View> make_view(UI_Wnd* w, const char* id, int32_t level, std::array<float, 2> pos,
                                           std::array<float, 2> size) {
    auto v = std::make_unique<Rec_View>(w);
    v->name = id;
    v->str_id = id;
    v->level = level;
    v->layout_pos = pos;
    v->layout_size = size;
    v->update_layout(0);
    return v;
}

/// Adds a render entry drawn while the view state matches `cond` ("" any).
inline void add_entry(UI_View& v, const char* rv_name, const char* cond = "", int32_t embed = 0) {
    Render_Entry e;
    e.rv = std::make_unique<RV_Box>();
    e.rv->name = rv_name;
    e.rv->set_owner(&v);
    e.rv->set_owner_wnd(v.window());
    Render_Prop_Entry p;
    p.name = "p";
    p.embed = embed;
    p.prop = std::make_unique<RV_Prop_Box>();
    p.prop->values[0] = 0.8f;
    // A light grey, so that the box's vector fallback shows.
    p.prop->colors.count = 2;
    p.prop->colors.adj[0] = p.prop->colors.adj[1] = {0.0f, 0.0f, 0.8f, 1.0f};
    p.rv = e.rv.get();
    UI_State c;
    c.set_any();
    c.name = "view";
    c.parse_condition(cond);
    p.conditions.emplace("view", c);
    e.props.push_back(std::move(p));
    v.render_list.push_back(std::move(e));
}

inline UI_Mouse_Event move(float x, float y, uint64_t t = 0) {
    UI_Mouse_Event e;
    e.type = Mouse_Type::move;
    e.x = x;
    e.y = y;
    e.time_ms = t;
    return e;
}

inline UI_Mouse_Event button(float x, float y, bool pressed, int32_t b = 0, uint64_t t = 0) {
    UI_Mouse_Event e = move(x, y, t);
    e.type = Mouse_Type::button;
    e.button = b;
    e.pressed = pressed ? 1 : 0;
    return e;
}

inline UI_Mouse_Event wheel(float x, float y, uint64_t t) {
    UI_Mouse_Event e = move(x, y, t);
    e.type = Mouse_Type::wheel;
    e.wheel = e.wheel_y = 1.0f;
    return e;
}

/// A window whose views are given directly (no UI definition).
class Test_Wnd : public UI_Wnd {
public:
    Rec_View* add(std::unique_ptr<Rec_View> v) {
        Rec_View* raw = v.get();
        pending.emplace_back(raw->name, std::move(v));
        return raw;
    }
    void build() {
        register_views(std::move(pending));
        pending.clear();
        link_layout_refs();
        on_wnd_resized(false);
    }
    void update_param_view(UI_View* v, int32_t index) override {
        v->view_value += 1.0f;  // touches the view as a real refresh would
        refreshed.push_back(index);
    }
    void on_product_param_changed(int32_t index) override { changed.push_back(index); }
    std::vector<std::pair<sz::string, std::unique_ptr<UI_View>>> pending;
    std::vector<int32_t> refreshed, changed;
};

} // namespace uitest
