/*
 * Views queue in the window's pending list through add and reach the window only when build
 * registers them, so a test adds and configures its views first and then builds. The fixture joins
 * a started core, the window and a fake host before each test and cuts the links between core and
 * window afterwards. Its input helpers make records from plain coordinates, all with the shared
 * time `now`, which stands still unless a test changes it.
 */
#pragma once
// A window on a started test core for the widget tests: views are added
// directly, mouse and key records are fed as a user would.

#include "../core/Core_Fixture.h"
#include "../ui/UI_Fakes.h"
#include "Pointer_Records.h"

#include <gtest/gtest.h>

#include <memory>

namespace widgettest {

using namespace QEV::UI;
using QEV::PRM::Param;

class Widget_Wnd : public UI_Wnd {
public:
    // Closing here, not in the base destructor, means the override and the members below still
    // exist while the window shuts down.
    ~Widget_Wnd() override { close(); }
    template <class V>
    V* add(std::unique_ptr<V> v, const char* id, Str_List params = {}, std::array<float, 2> pos = {0, 0},
           std::array<float, 2> size = {100, 100}) {
        // Taken before the move below empties `v`. The caller gets a non-owning pointer; the list
        // owns the view until build hands it on.
        V* raw = v.get();
        raw->name = raw->str_id = id;
        raw->param_names = std::move(params);
        raw->layout_pos = pos;
        raw->layout_size = size;
        pending.emplace_back(id, std::move(v));
        return raw;
    }
    void build() {
        register_views(std::move(pending));
        // A moved-from vector has no promised content, so it is emptied for a later add and build.
        pending.clear();
        link_layout_refs();
        on_wnd_resized(false);
    }
    void set_param_text(int32_t i, const sz::string& text) override {
        texts_sent.emplace_back(i, text);
        UI_Wnd::set_param_text(i, text);
    }
    std::vector<std::pair<sz::string, std::unique_ptr<UI_View>>> pending;
    std::vector<std::pair<int32_t, sz::string>> texts_sent;
};

class Widget_Test : public testing::Test {
protected:
    // Declared before `wnd` and `core`: the reference binds to what this holds, and members die in
    // reverse order, so the core outlives the window.
    coretest::Started_Core sc;
    Widget_Wnd wnd;
    uitest::Fake_Host host;
    coretest::Test_Core& core = *sc.core;
    uint64_t now = 1000;

    void SetUp() override {
        wnd.set_core(&core);
        wnd.set_host(&host);
        core.set_ui_wnd(&wnd);  // parameter changes come back as view refreshes
    }
    void TearDown() override {
        // The core forgets the window first, then the window its core; the close in the window's
        // destructor therefore runs with no core set.
        core.set_ui_wnd(nullptr);
        wnd.set_core(nullptr);
    }
    Param& p(int32_t i) { return core.params().at(static_cast<uint32_t>(i)); }
    UI_Mouse_Event ev(Mouse_Type type, float x, float y, bool shift = false, bool ctrl = false) {
        return viewtest::mouse_record(type, x, y, now, shift, ctrl);
    }
    void move(float x, float y, bool shift = false) { wnd.on_mouse_event(ev(Mouse_Type::move, x, y, shift)); }
    void press(float x, float y, bool down, bool ctrl = false) {
        wnd.on_mouse_event(viewtest::button_record(x, y, down, now, ctrl));
    }
    /// A character or key press.
    void key(Key_Kind kind, int32_t code) {
        UI_Key_Event e;
        e.kind = kind;
        e.code = code;
        e.pressed = 1;
        wnd.on_key_event(e);
    }
    void wheel(float x, float y, float delta, bool shift = false) {
        wnd.on_mouse_event(viewtest::wheel_record(x, y, delta, now, shift));
    }
};

} // namespace widgettest
