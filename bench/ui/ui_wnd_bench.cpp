// The window's own work per frame and per mouse record, for a window of 300
// views over ten levels: level walk, condition matching, cell passes and
// the render views' layout. "NoTarget" runs without a vector-graphics context
// (the drawing cost of vg excluded); "ImageTarget" draws into vg's image.

#include "render/RV_Prop.h"
#include "render/RenderView.h"
#include "ui/UI_Wnd.h"
#include "vg/VG_Extras.h"
#include "vg/nanovg_gl.h"
#include "views/UI_View.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <string>

namespace {

using namespace QEV::UI;

// `render` opens the modal view by the literal name "v299", which is this count minus one, so the
// two have to change together.
constexpr int32_t k_views = 300;

// Builds one box entry with `props` properties and moves it into the view's render list. Property
// i holds 0.3 + 0.2 * i, so with two properties the values are 0.3 and 0.5, and the second one's
// condition under `key` also sets the mouseover flag.
void add_entry(UI_View& v, const char* name, const char* key, int32_t props) {
    Render_Entry e;
    e.rv = std::make_unique<RV_Box>();
    e.rv->name = name;
    e.rv->set_owner(&v);
    e.rv->set_owner_wnd(v.window());
    for (int32_t i = 0; i < props; ++i) {
        Render_Prop_Entry p;
        p.name = "p";
        p.embed = i;
        p.prop = std::make_unique<RV_Prop_Box>();
        p.prop->values[0] = 0.3f + 0.2f * static_cast<float>(i);
        UI_State c;
        c.set_any();
        c.name = key;
        if (i == 1) c.flags[UI_State::mouseover] = 1;
        p.conditions.emplace(key, c);
        // An entry keyed to a container gets a second condition per property, under "view". The
        // key is wrapped in a string because comparing two `const char*` would compare addresses.
        if (std::string(key) != "view") {
            UI_State any;
            any.set_any();
            any.name = "view";
            p.conditions.emplace("view", any);
        }
        e.props.push_back(std::move(p));
    }
    if (std::string(key) != "view") e.item_keys.emplace(key, 1);
    v.render_list.push_back(std::move(e));
}

/// 300 views: 30 per level in a grid, each with a two-property box and a
/// label entry; every tenth with a 4-cell container; one modal view on top.
std::unique_ptr<UI_Wnd> make_window() {
    // The window lives on the heap because each view is built with its address, which stays the
    // same when the pointer is returned.
    auto wnd = std::make_unique<UI_Wnd>();
    std::vector<std::pair<sz::string, std::unique_ptr<UI_View>>> built;
    for (int32_t i = 0; i < k_views; ++i) {
        auto v = std::make_unique<UI_View>(wnd.get());
        v->enable_all_mouse_events();
        v->name = v->str_id = sz::string(("v" + std::to_string(i)).c_str());
        v->level = i % 10;
        // Twenty columns of 50 by rows of 40: v299 lands in column 19, row 14, at (950, 560), and
        // ends at (995, 595), inside the 1000 by 625 frame.
        v->layout_pos = {static_cast<float>((i % 20) * 50), static_cast<float>((i / 20) * 40)};
        v->layout_size = {45, 35};
        v->mouse_areas["hit"].rect = {0, 0, 20, 20};
        add_entry(*v, "box", "view", 2);
        add_entry(*v, "label", "view", 1);
        // The level is also i % 10, so all 30 container views sit on level 3.
        if (i % 10 == 3) {
            v->add_container("cells", 4, 1);
            add_entry(*v, "cell", "cells", 2);
        }
        if (i == k_views - 1) v->modal = 1;
        // The name is read through a reference into the view on the heap, which moving the owning
        // pointer leaves in place.
        built.emplace_back(v->name, std::move(v));
    }
    wnd->register_views(std::move(built));
    wnd->link_layout_refs();
    wnd->on_wnd_resized(false);
    return wnd;
}

struct Vg_Deleter {
    void operator()(NVGcontext* c) const { nvgDeleteGL3(c); }
};

void render(benchmark::State& state, bool target, bool modal) {
    auto wnd = make_window();
    std::unique_ptr<NVGcontext, Vg_Deleter> ctx;
    if (target) {
        ctx.reset(vg::create_image_context(0));
        wnd->vg = ctx.get();
    }
    if (modal) wnd->open_modal("v299");
    for (auto _ : state) {
        if (ctx) nvgBeginFrame(ctx.get(), 1000, 625, 1.0f);
        wnd->render_ui();
        if (ctx) nvgEndFrame(ctx.get());
    }
    // `ctx` is declared after `wnd` and so is destroyed first; clearing the pointer keeps the
    // window from holding a deleted context during its own destruction.
    wnd->vg = nullptr;
}

void BM_RenderUi_NoTarget(benchmark::State& s) { render(s, false, false); }
void BM_RenderUi_NoTarget_Modal(benchmark::State& s) { render(s, false, true); }
void BM_RenderUi_ImageTarget(benchmark::State& s) { render(s, true, false); }
void BM_RenderUi_ImageTarget_Modal(benchmark::State& s) { render(s, true, true); }

void BM_MouseMove(benchmark::State& state) {
    auto wnd = make_window();
    UI_Mouse_Event e;
    uint64_t t = 0;
    for (auto _ : state) {
        e.type = Mouse_Type::move;
        // 37 shares no factor with 1000, nor 53 with 600, so the path jumps across the whole grid
        // and repeats after 3000 records.
        e.x = static_cast<float>((t * 37) % 1000);
        e.y = static_cast<float>((t * 53) % 600);
        e.time_ms = t++;
        benchmark::DoNotOptimize(wnd->on_mouse_event(e));
    }
}

void BM_MouseClick(benchmark::State& state) {
    auto wnd = make_window();
    UI_Mouse_Event e;
    uint64_t t = 0;
    for (auto _ : state) {
        e.type = Mouse_Type::button;
        e.button = 0;
        // Even t is a release and odd t a press, each at a new position: the press at (37, 53) is
        // followed by a release at (74, 106).
        e.pressed = static_cast<uint8_t>(t & 1);
        e.x = static_cast<float>((t * 37) % 1000);
        e.y = static_cast<float>((t * 53) % 600);
        // Records are a second apart, so two presses are two seconds apart. `t` advances here,
        // after its last other use in the pass.
        e.time_ms = 1000 * t++;
        benchmark::DoNotOptimize(wnd->on_mouse_event(e));
    }
}

BENCHMARK(BM_RenderUi_NoTarget)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RenderUi_NoTarget_Modal)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RenderUi_ImageTarget)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RenderUi_ImageTarget_Modal)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_MouseMove)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_MouseClick)->Unit(benchmark::kMicrosecond);

} // namespace
