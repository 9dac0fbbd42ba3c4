// The UI parameter setters, the refresh of bound views, locked states,
// parameter-driven events with their commands, viewsets, and the meter
// texts with their hand-over from the audio thread.

#include "../core/Core_Fixture.h"
#include "Skin_Fixture.h"
#include "UI_Fakes.h"
#include "foundation/Thread_Role.h"
#include "render/RV_Prop.h"
#include "views/UI_View_TextBox.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <cmath>
#include <limits>
#include <chrono>
#include <thread>
#include <tuple>

namespace {

using namespace uitest;
using QEV::PRM::Param;

/// A text-box-family view that records what the refresh hands it.
class Rec_Text : public UI_View_TextBox {
public:
    Rec_Text(UI_Wnd* w, int32_t type) : UI_View_TextBox(w) { type_id = type; }
    void set_value(float norm, float number) override { values.push_back({norm, number}); }
    void apply_value(int32_t, float v) override { applied.push_back(v); }
    void update_items() override { ++item_updates; }
    void set_sel(int32_t i) override { sels.push_back(i); }
    std::vector<std::pair<float, float>> values;
    std::vector<float> applied;
    std::vector<int32_t> sels;
    int item_updates = 0;
};

class Bound_Wnd : public UI_Wnd {
public:
    std::vector<std::pair<sz::string, std::unique_ptr<UI_View>>> pending;
    template <class V>
    V* add(std::unique_ptr<V> v, const char* id, Str_List params = {}, Str_List tags = {}) {
        V* raw = v.get();
        raw->name = raw->str_id = id;
        raw->param_names = std::move(params);
        raw->tags = std::move(tags);
        pending.emplace_back(id, std::move(v));
        return raw;
    }
    ~Bound_Wnd() override { close(); }
    void build() { register_views(std::move(pending)); }
    bool meter_view_settings(int32_t, float& release_ms, float& hold_ms) override {
        release_ms = 300;
        hold_ms = 1000;
        return true;
    }
};

class Binding : public testing::Test {
protected:
    coretest::Started_Core sc;
    Bound_Wnd wnd;
    coretest::Test_Core& core = *sc.core;

    void SetUp() override { wnd.set_core(&core); }
    void TearDown() override {
        core.set_ui_wnd(nullptr);
        wnd.set_core(nullptr);
    }
    Param& p(int32_t i) { return core.params().at(static_cast<uint32_t>(i)); }
    int32_t list_param() {  // "OFF", "ON"
        return core.ui_sh_index(QEV::CORE::ui_audio_stream_on);
    }
    /// Builds the window with the meter views added so far and hands it to
    /// the core at 48 kHz, which links the meters and sets them up.
    void link_meters() {
        wnd.build();
        core.audio.sample_rate = 48000;
        core.set_ui_wnd(&wnd);
        core.on_ui_created();
    }
};

TEST_F(Binding, SetterTable) {
    const int32_t g = core.module(1);
    struct Case {
        const char* label;
        float start, x;
        bool norm;
        float want;
    };
    for (const Case& c : {Case{"norm_outside", 3, 1.5f, true, 3}, Case{"norm_half", 3, 0.5f, true, 0},
                          Case{"norm_nan", 3, std::nanf(""), true, 3}, Case{"plain_clamped", 3, 20, false, 10},
                          Case{"plain_nan_gives_min", 3, std::nanf(""), false, -10},
                          Case{"plain_inside", 3, -2.5f, false, -2.5f}}) {
        p(g).min = -10;
        p(g).max = 10;
        p(g).cur.value = c.start;
        wnd.set_param_value(g, c.x, c.norm);
        EXPECT_FLOAT_EQ(p(g).cur.value, c.want) << c.label;
    }
    // Setting the current value again clears a pending change mark.
    p(g).changed = 1;
    wnd.set_param_value(g, p(g).cur.value, false);
    EXPECT_EQ(p(g).changed, 0);

    const float before = p(g).cur.value;
    wnd.set_param_index(g, 1);  // not a list: nothing
    EXPECT_FLOAT_EQ(p(g).cur.value, before);
    const int32_t l = list_param();
    wnd.set_param_index(l, 1);
    EXPECT_EQ(p(l).cur.list_index, 1);
    wnd.set_param_value(l, 0.0f, true);  // not continuous: nothing
    EXPECT_EQ(p(l).cur.list_index, 1);
    wnd.reset_param(g);
    EXPECT_FLOAT_EQ(p(g).cur.value, p(g).def_val);
}

// An unchanged window asks for no frame and lets its host wait without end;
// every kind of change asks for the next one.
TEST_F(Binding, FramesAreAskedForOnlyAfterAChange) {
    const int32_t g = core.module(1);
    wnd.add(std::make_unique<Rec_Text>(&wnd, 4), "t", {core.params().at(static_cast<uint32_t>(g)).name});
    wnd.build();
    wnd.render_ui();
    EXPECT_FALSE(wnd.needs_render());
    EXPECT_EQ(wnd.idle_wait_s(), std::numeric_limits<double>::infinity());

    struct Source {
        const char* label;
        std::function<void()> change;
    };
    const Source sources[] = {
        {"mouse_record", [&] { wnd.on_mouse_event(move(5, 5)); }},
        {"key_record", [&] { wnd.on_key_event(UI_Key_Event{}); }},
        {"param_setter", [&] { wnd.set_param_value(g, p(g).cur.value == 1.0f ? 2.0f : 1.0f, false); }},
        {"update_guard_on_another_thread",
         [&] { std::thread([&] { UI_Sync_Guard guard(wnd.sync, UI_Sync_Guard::k_update, "test"); }).join(); }},
        {"update_guard_not_taken", [&] {
             UI_Sync_Guard frame(wnd.sync, UI_Sync_Guard::k_render, "test");
             UI_Sync_Guard nested(wnd.sync, UI_Sync_Guard::k_update, "test");  // fails at once, same thread
             EXPECT_FALSE(nested.acquired());
         }},
        {"audio_thread_queue", [&] {
             const util::Audio_Thread_Scope is_audio;
             wnd.update_param_views(g);
         }},
        {"resize", [&] { wnd.set_ui_scale_by_size(wnd.get_width(0) + 50, wnd.get_height(0) + 50, true); }},
        {"theme", [&] { wnd.apply_theme(); }},
    };
    for (const Source& s : sources) {
        wnd.render_ui();
        ASSERT_FALSE(wnd.needs_render()) << s.label;
        s.change();
        EXPECT_TRUE(wnd.needs_render()) << s.label;
        wnd.render_ui();
        EXPECT_FALSE(wnd.needs_render()) << s.label << " (drawn)";
    }
    // A change a view announced for a time (a cursor's next blink) is
    // waited for, then drawn; a frame forgets it (the views announce again).
    wnd.render_ui();
    wnd.note_change_in(0.05);
    EXPECT_FALSE(wnd.needs_render());
    EXPECT_GT(wnd.idle_wait_s(), 0.0);
    EXPECT_LE(wnd.idle_wait_s(), 0.05);
    std::this_thread::sleep_for(std::chrono::milliseconds(60));
    EXPECT_TRUE(wnd.needs_render());
    EXPECT_EQ(wnd.idle_wait_s(), 0.0);
    wnd.render_ui();
    EXPECT_FALSE(wnd.needs_render());
    EXPECT_EQ(wnd.idle_wait_s(), std::numeric_limits<double>::infinity());
}

// Timer 0's tick wakes the host for what other threads published and the
// UI has not drawn (or, for a meter report, taken) yet, and for nothing else;
// between, an unchanged window lets its host wait without end.
TEST_F(Binding, TimerTickWakesTheHostOnlyForWhatIsNotShownYet) {
    struct Wake_Host : UI_Wnd_I {
        void send_param_value_to_host(int32_t, double) override {}
        void wake_loop() override { ++wakes; }
        int wakes = 0;
    } host;
    const int32_t g = core.module(1);
    wnd.add(std::make_unique<Rec_Text>(&wnd, 4), "t", {core.params().at(static_cast<uint32_t>(g)).name});
    wnd.add(std::make_unique<Rec_View>(&wnd), "CPU(VUM)")->type_id = k_view_vum;
    wnd.add(std::make_unique<Rec_Text>(&wnd, k_view_text_box), "CPU(VALUE)");
    wnd.set_host(&host);
    link_meters();
    const int32_t block = core.audio_work.capacity();
    ASSERT_GT(block, 0);

    struct Source {
        const char* label;
        std::function<void()> publish;
    };
    const Source sources[] = {
        {"update_guard_on_another_thread",
         [&] { std::thread([&] { UI_Sync_Guard guard(wnd.sync, UI_Sync_Guard::k_update, "test"); }).join(); }},
        {"audio_thread_queue", [&] {
             std::thread([&] {
                 const util::Audio_Thread_Scope is_audio;
                 wnd.update_param_views(g);
             }).join();
         }},
        {"meter_report", [&] {
             std::thread([&] {
                 // Blocks until a report is ready (the meters report every few ms).
                 for (int n = 0; n < 100000 && !core.meter_news(); ++n) {
                     std::lock_guard lock(core.audio_mutex);
                     core.dsp_load = 0.25;
                     core.update_audio_meters(block);
                 }
             }).join();
         }},
    };
    for (const Source& s : sources) {
        SCOPED_TRACE(s.label);
        wnd.render_ui();
        wnd.on_update_tick();
        EXPECT_EQ(host.wakes, 0) << "nothing new";
        EXPECT_EQ(wnd.idle_wait_s(), std::numeric_limits<double>::infinity()) << "the host may wait without end";
        s.publish();
        wnd.on_update_tick();
        EXPECT_EQ(host.wakes, 1);
        // The woken host asks, which takes a meter report, and draws if told.
        if (wnd.needs_render()) wnd.render_ui();
        host.wakes = 0;
        wnd.on_update_tick();
        EXPECT_EQ(host.wakes, 0) << "shown";
    }
    wnd.set_host(nullptr);
}

TEST_F(Binding, RefreshByViewTypeAndSlot) {
    const int32_t a = core.module(1), b = core.module(2), l = list_param();
    auto* knob = wnd.add(std::make_unique<Rec_Text>(&wnd, k_view_knob), "knob", {"in_gain", "out_gain"});
    auto* radio = wnd.add(std::make_unique<Rec_Text>(&wnd, k_view_button), "radio", {"ui_audio_stream_on"});
    radio->mode = 2;
    radio->rb_id = 1;
    auto* list = wnd.add(std::make_unique<Rec_Text>(&wnd, k_view_button), "list", {"ui_audio_stream_on"});
    list->mode = 3;
    auto* text = wnd.add(std::make_unique<Rec_Text>(&wnd, k_view_text_box), "text", {"ui_audio_stream_on"});
    auto* menu = wnd.add(std::make_unique<Rec_Text>(&wnd, k_view_menu), "menu", {"ui_audio_stream_on"});
    wnd.build();
    knob->set_param_slot(1);
    p(b).set_value(0.25f);
    wnd.update_param_views(a);  // either parameter refreshes from the selected slot
    ASSERT_EQ(knob->values.size(), 1u);
    EXPECT_FLOAT_EQ(knob->values[0].second, 0.25f);

    p(l).set_index(1);
    wnd.update_param_views(l);
    EXPECT_EQ(radio->applied, std::vector<float>{1.0f});
    EXPECT_EQ(radio->text, "ON");
    EXPECT_EQ(list->applied, std::vector<float>{1.0f});
    EXPECT_EQ(text->text, "ON");
    EXPECT_EQ(menu->sels, std::vector<int32_t>{1});
    EXPECT_EQ(menu->item_updates, 1);
    p(l).set_index(0);
    text->edit_open = true;
    wnd.update_param_views(l);
    EXPECT_EQ(radio->applied.back(), 0.0f);
    EXPECT_EQ(radio->text, "ON");  // still the text of its own item
    EXPECT_EQ(text->text, "ON");   // an open edit box takes the text instead
    EXPECT_EQ(text->edit_text, "OFF");

    std::vector<UI_View*> out;
    wnd.get_param_views(l, out, 2);
    EXPECT_EQ(out, (std::vector<UI_View*>{radio, list}));
    EXPECT_EQ(wnd.get_param_view(b), knob);
    EXPECT_EQ(wnd.get_param_view(-5), nullptr);
}

TEST_F(Binding, LockedStatesFollowTheList) {
    auto* a = wnd.add(std::make_unique<Rec_Text>(&wnd, k_view_knob), "a", {"in_gain"});
    auto* b = wnd.add(std::make_unique<Rec_Text>(&wnd, k_view_knob), "b", {"out_gain"});
    wnd.build();
    Param& locked = *core.core_param_ptr(QEV::CORE::grp_ui_sh, QEV::CORE::locked_param_list_ui);
    locked.add_item(0, "out_gain");
    locked.add_item(1, "no_such_param");
    wnd.update_param_locked_states();
    EXPECT_EQ(a->get_view_state(UI_State::param_locked), 0);
    EXPECT_EQ(b->get_view_state(UI_State::param_locked), 1);
    locked.items.clear();
    wnd.update_param_locked_states();
    EXPECT_EQ(b->get_view_state(UI_State::param_locked), 0);
}

class Events : public Binding {
protected:
    Rec_View* t1 = nullptr;
    Rec_View* both = nullptr;
    Rec_View* page_a = nullptr;
    Rec_View* page_c = nullptr;

    void SetUp() override {
        Binding::SetUp();
        t1 = wnd.add(std::make_unique<Rec_View>(&wnd), "t1", {}, {"t"});
        both = wnd.add(std::make_unique<Rec_View>(&wnd), "both", {}, {"t", "u"});
        page_a = wnd.add(std::make_unique<Rec_View>(&wnd), "page_a");
        page_c = wnd.add(std::make_unique<Rec_View>(&wnd), "page_c");
        Viewset_Record& vs = wnd.tables.viewsets["pages"];
        vs.entries["a|b"].push_back(page_a);
        vs.entries["c"].push_back(page_c);
        wnd.build();
    }
    UI_Event_Branch& branch(const char* key, const char* value) {
        UI_Event& ev = wnd.tables.event_map["e"];
        ev.trigger = "param_value";
        UI_Event_Branch& br = ev.branches.emplace_back();
        br.conditions[key] = value;
        br.param_index[key] = core.params().find_index(key, false);
        return br;
    }
    static std::vector<UI_Event_Cmd> cmds(const char* text) {
        std::vector<UI_Event_Cmd> out;
        parse_event_cmds(out, text);
        return out;
    }
};

TEST_F(Events, BranchConditions) {
    const int32_t l = list_param();
    struct Case {
        const char* label;
        const char* key;
        const char* value;
        bool has_else;
        int32_t index;
        bool visible;  // t1 after the run (match shows, else hides)
    };
    for (const Case& c : {Case{"index_match", "ui_audio_stream_on", "1", true, 1, true},
                          Case{"index_else", "ui_audio_stream_on", "1", true, 0, false},
                          Case{"no_else", "ui_audio_stream_on", "1", false, 0, true},
                          Case{"text_match", "ui_audio_stream_on", "ON", true, 1, true},
                          Case{"text_case", "ui_audio_stream_on", "on", true, 1, false},
                          Case{"continuous_index_is_0", "in_gain", "0", true, 0, true},
                          Case{"continuous_other_number", "in_gain", "2", true, 0, false},
                          Case{"lone_sign", "ui_audio_stream_on", "+", true, 1, false}}) {
        wnd.tables.event_map.clear();
        t1->set_visible(1, "tag", "");
        UI_Event_Branch& br = branch(c.key, c.value);
        br.match_cmds = cmds("show_view_by_tag(t, 1)");
        if (c.has_else) br.else_cmds = cmds("show_view_by_tag(t, 0)");
        p(l).set_index(c.index);
        wnd.process_param_change_event(core.params().find_index(c.key, false));
        EXPECT_EQ(t1->visible, c.visible) << c.label;
    }
}

TEST_F(Events, StarSelectsTheViewsetItemOfTheDisplayText) {
    const int32_t l = list_param();
    wnd.tables.viewsets["ui_audio_stream_on"].entries["ON"].push_back(t1);
    wnd.tables.viewsets["ui_audio_stream_on"].entries["OFF"].push_back(both);
    branch("ui_audio_stream_on", "*").match_cmds = cmds("set_viewset_item(*, *)");
    p(l).set_index(1);
    wnd.process_param_change_event(l);
    EXPECT_TRUE(t1->visible);
    EXPECT_FALSE(both->visible);
    EXPECT_EQ(wnd.tables.viewsets.at("ui_audio_stream_on").item, "ON");
}

TEST_F(Events, CommandWords) {
    auto run = [&](const char* text) { wnd.run_event_cmds(cmds(text), "", ""); };
    // One shared "tag" visibility vote; one enable vote per tag.
    run("show_view_by_tag(t, 1); show_view_by_tag(u, 0)");
    EXPECT_FALSE(both->visible);
    EXPECT_TRUE(t1->visible);
    run("enable_view_by_tag(t, 1); enable_view_by_tag(u, 0)");
    EXPECT_FALSE(both->enabled);
    EXPECT_TRUE(t1->enabled);
    run("show_view(t1, true)");  // only "1" means on
    EXPECT_EQ(t1->visibility.at("base"), 0);
    run("show_view(t1, 1); show_view(nobody, 1); enable_view(t1)");
    EXPECT_EQ(t1->visibility.at("base"), 1);
    EXPECT_FALSE(t1->enabled);  // a missing argument counts as off
    run("set_view_lang_index_by_tag(t, 3); set_view_lang_index_by_tag(t, x)");
    EXPECT_EQ(both->lang_index, 3);
    run("set_viewset_item(pages, b)");
    EXPECT_TRUE(page_a->visible);
    EXPECT_FALSE(page_c->visible);
    run("set_viewset_item(pages, c); set_viewset_item(no_such_set, a)");
    EXPECT_FALSE(page_a->visible);
    EXPECT_TRUE(page_c->visible);
    EXPECT_EQ(wnd.tables.viewsets.at("pages").item, "c");
}

TEST_F(Events, AssignRunsOnlyTheBindingsOfItsName) {
    Var_Binding mode{"mode", "1", {"set_visible", {"1"}}, {"set_visible", {"0"}}};
    Var_Binding other{"other", "1", {"set_visible", {"1"}}, {"set_visible", {"0"}}};
    t1->var_bindings["mode"] = mode;
    both->var_bindings["other"] = other;
    wnd.tables.ui_values["other"] = "0";
    wnd.run_event_cmds(cmds("assign(mode, 0); =x"), "", "");
    EXPECT_FALSE(t1->visible);
    EXPECT_TRUE(both->visible);  // its variable has a value, but it was not assigned now
    EXPECT_EQ(wnd.tables.ui_values.at("mode"), "0");
    wnd.run_event_cmds(cmds("mode = 1"), "", "");
    EXPECT_TRUE(t1->visible);
}

struct Meter_Case {
    const char* label;
    double level;
    bool db;
    const char* text;
};

class MeterText : public testing::TestWithParam<Meter_Case> {};

TEST_P(MeterText, Formats) {
    const Meter_Case& c = GetParam();
    EXPECT_EQ(UI_Wnd::format_meter_text(c.level, c.db), c.text);
}

INSTANTIATE_TEST_SUITE_P(Cases, MeterText,
                         testing::Values(Meter_Case{"linear_half", 0.5, false, "50.0"},
                                         Meter_Case{"db_half", 0.5, true, "-6.0"},
                                         Meter_Case{"db_minus_40", 0.01, true, "-40"},
                                         Meter_Case{"db_zero_level", 0.0, true, "-Inf"},
                                         Meter_Case{"db_unity", 1.0, true, "0.0"},
                                         // Just below full scale, and just below
                                         // zero on the CPU meter: no "-0.0".
                                         Meter_Case{"db_just_below_unity", 0.9999, true, "0.0"},
                                         Meter_Case{"linear_just_below_zero", -0.0001, false, "0.0"}),
                         [](const auto& info) { return std::string(info.param.label); });

TEST_F(Binding, MeterLinksAndTexts) {
    auto* vum = wnd.add(std::make_unique<Rec_View>(&wnd), "CPU(VUM)");
    vum->type_id = k_view_vum;
    auto* value = wnd.add(std::make_unique<Rec_Text>(&wnd, k_view_text_box), "CPU(VALUE)");
    auto* peak = wnd.add(std::make_unique<Rec_Text>(&wnd, k_view_text_box), "CPU(PEAK)");
    wnd.add(std::make_unique<Rec_View>(&wnd), "CPU(RMS)");  // not a text box: not linked
    wnd.build();
    const int32_t k = core.find_vum("CPU");
    ASSERT_GE(k, 0);
    wnd.link_meter_views(static_cast<int32_t>(core.meter_names.size()));
    const UI_Wnd::Meter_Link& link = wnd.meter_links[static_cast<std::size_t>(k)];
    EXPECT_EQ(link.vum, vum);
    EXPECT_EQ(link.value_text, value);
    EXPECT_EQ(link.rms_text, nullptr);
    QEV::CORE::Vum_Report r;
    r.value = 0.5;
    r.peak = 0.01;
    r.clipped = true;
    EXPECT_TRUE(wnd.update_meter_text(k, r));
    EXPECT_EQ(value->text, "-6.0");
    EXPECT_EQ(peak->text, "-40");
    EXPECT_EQ(value->get_view_state(UI_State::clipped), 1);
    EXPECT_FALSE(wnd.update_meter_text(k, r)) << "the same texts again are no change";
    r.clipped = false;
    EXPECT_TRUE(wnd.update_meter_text(k, r)) << "the clip colour goes";
    wnd.link_meter_views(0);
    EXPECT_TRUE(wnd.meter_links.empty());
}

// The audio thread publishes meter reports while the UI thread draws frames
// that take them and write the texts (run under ThreadSanitizer).
TEST_F(Binding, MeterReportsArriveWhileTheUiDraws) {
    auto* vum = wnd.add(std::make_unique<Rec_View>(&wnd), "CPU(VUM)");
    vum->type_id = k_view_vum;
    auto* value = wnd.add(std::make_unique<Rec_Text>(&wnd, k_view_text_box), "CPU(VALUE)");
    link_meters();
    // One block of the work buffers' size, as the audio entry splits longer
    // host blocks into (the meters read the taps of that block).
    const int32_t block = core.audio_work.capacity();
    ASSERT_GT(block, 0);
    std::atomic<bool> stop{false};
    std::thread audio([&] {
        int n = 0;
        while (!stop.load(std::memory_order_acquire)) {
            std::lock_guard lock(core.audio_mutex);
            core.dsp_load = 0.25 + 0.001 * (n++ % 100);
            core.update_audio_meters(block);
        }
    });
    // Frames until the first text report arrives (the audio thread needs a
    // few blocks for one), bounded so a broken hand-over fails instead of hanging.
    for (int frame = 0; frame < 20000 && value->text.empty(); ++frame) {
        wnd.render_ui();
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    for (int frame = 0; frame < 50; ++frame) wnd.render_ui();
    stop.store(true, std::memory_order_release);
    audio.join();
    EXPECT_FALSE(value->text.empty());
}

// A level meter whose bar takes a report at most every 0.4 s (texts every
// second); it records the levels it is handed.
class Timed_Vum : public Rec_View {
public:
    explicit Timed_Vum(UI_Wnd* w) : Rec_View(w) { type_id = k_view_vum; }
    bool meter_settings(Meter_View_Settings& m) const override {
        m.bar_refresh_s = 0.4f;
        m.text_refresh_s = 1.0f;
        return true;
    }
    bool on_meter_report(const QEV::CORE::Vum_Report& r) override {
        bars.push_back(r.value);
        return true;
    }
    std::vector<double> bars;
};

// A meter resting at silence publishes its first report and then no news
// (nothing wakes the UI); a bar report that comes before the bar may take
// it is held, and the host's wait ends when it is due, with no further
// report needed.
TEST_F(Binding, MeterNewsOnlyForChangedReportsAndHeldBarsAreShownWhenDue) {
    auto* vum = wnd.add(std::make_unique<Timed_Vum>(&wnd), "IN0(VUM)");
    link_meters();
    const int32_t block = core.audio_work.capacity();
    ASSERT_GT(block, 0);
    float* tap = core.audio_work.tap(0);
    ASSERT_NE(tap, nullptr);
    // Blocks of a level for one bar interval and a block: a bar report comes.
    auto publish = [&](float level) {
        std::fill(tap, tap + block, level);
        for (int n = 0; n < 0.4 * 48000 / block + 1; ++n) {
            std::lock_guard lock(core.audio_mutex);
            core.update_audio_meters(block);
        }
        return core.meter_news();
    };
    auto silence = [&] {
        for (int n = 0; n < 2000; ++n) {  // seconds of it
            std::lock_guard lock(core.audio_mutex);
            core.update_audio_meters(block);
        }
    };
    ASSERT_TRUE(publish(0.0f)) << "the first report at silence";
    silence();  // the first text report comes too
    wnd.render_ui();
    ASSERT_EQ(vum->bars, std::vector<double>{0.0});
    silence();
    EXPECT_FALSE(core.meter_news()) << "silence again";

    std::this_thread::sleep_for(std::chrono::milliseconds(450));  // the bar may take one again
    ASSERT_TRUE(publish(0.5f));
    wnd.render_ui();
    ASSERT_EQ(vum->bars.size(), 2u);
    ASSERT_TRUE(publish(0.25f));
    EXPECT_FALSE(wnd.needs_render()) << "taken and held: the bar took one under 0.4 s ago";
    EXPECT_EQ(vum->bars.size(), 2u);
    EXPECT_LE(wnd.idle_wait_s(), 0.4) << "the wait ends when the held report is due";
    std::this_thread::sleep_for(std::chrono::milliseconds(450));
    EXPECT_FALSE(core.meter_news());
    EXPECT_TRUE(wnd.needs_render()) << "the held report moved the bar";
    ASSERT_EQ(vum->bars.size(), 3u);
    EXPECT_NE(vum->bars[2], vum->bars[1]);
}

} // namespace

namespace {

TEST_F(Binding, ColourEditLists) {
    auto* editor = wnd.add(std::make_unique<Rec_Text>(&wnd, k_view_knob), "editor",
                           {"clr(0.0)", "clr(0.1)", "clr(0.2)"}, {"color_edit_param"});
    wnd.build();
    core.color_group_names = {"base", "accent"};
    core.color_names.clear();
    core.color_map.clear();
    struct C {
        const char* name;
        int32_t group, in_group, slot;
        const char* text;
    };
    for (const C& c : {C{"bg", 0, 0, 0, "Background"}, C{"fg", 0, 1, 1, "Foreground"}, C{"hi", 1, 0, 2, "Highlight"}}) {
        QEV::CORE::COLOR_ENTRY& e = core.color_map[c.name];
        e.name = c.name;
        e.group_index = c.group;
        e.index_in_group = c.in_group;
        e.index = c.slot;
        e.value0 = c.text;
        e.value1 = std::string(c.text) + "2";
        core.color_names.push_back(c.name);
    }
    Param& groups = p(wnd.ui_pref_index(color_edit_group_list));
    Param& subs = p(wnd.ui_pref_index(color_edit_sub_list));
    groups.type = subs.type = Param::k_list;
    groups.min = subs.min = -1;
    groups.max = subs.max = 100;
    wnd.fill_color_edit_group_list();
    ASSERT_EQ(groups.get_item_count(), 2);
    EXPECT_EQ(groups.items[1].label, "accent");
    groups.set_index(0);
    wnd.fill_color_edit_sub_list();
    ASSERT_EQ(subs.get_item_count(), 2);
    EXPECT_EQ(subs.items[1].label, "Foreground");
    EXPECT_EQ(subs.items[1].text2, "Foreground2");
    subs.set_index(1);
    wnd.select_color_edit_param();
    EXPECT_EQ(editor->param_slot, 1);

    groups.set_index(1);  // "Foreground" is not in this group: item 0
    wnd.on_param_changed(wnd.ui_pref_index(color_edit_group_list));
    ASSERT_EQ(subs.get_item_count(), 1);
    EXPECT_EQ(subs.cur.list_index, 0);
    EXPECT_EQ(editor->param_slot, 2);
    EXPECT_EQ(wnd.find_color_slot(1, 5), -1);
}

TEST_F(Binding, ColourPreferenceChangesRecolourTiedProperties) {
    // A colour tied to slot 1 follows that slot's hue (plus its offset); the
    // global hue shift turns every colour. Other parameters leave it alone.
    auto* v = wnd.add(std::make_unique<UI_View>(&wnd), "tinted");
    wnd.build();
    Render_Entry& e = v->render_list.emplace_back();
    auto prop = std::make_unique<RV_Prop_Box>();
    prop->colors.count = 1;
    prop->colors.src[0] = {0.1f, 0.5f, 0.5f, 1.0f};
    prop->colors.adj[0] = prop->colors.src[0];
    prop->colors.group[0] = 1;
    prop->colors.hue_offset[0] = 0.25f;
    RV_Prop* colour = prop.get();
    e.props.emplace_back().prop = std::move(prop);

    const int32_t slot_hue = core.core_param(QEV::CORE::grp_ui_sh_clr, 1, 0);
    const int32_t shift = wnd.ui_pref_index(8);
    ASSERT_GE(slot_hue, 0);
    for (const auto& [i, lo, hi] : {std::tuple{slot_hue, 0.0f, 360.0f}, std::tuple{shift, -1.0f, 1.0f}}) {
        p(i).type = Param::k_float;  // as the product declares them
        p(i).min = lo;
        p(i).max = hi;
    }
    p(slot_hue).set_value(90.0f);
    wnd.on_param_changed(list_param());  // not a colour preference
    EXPECT_FLOAT_EQ(colour->colors.adj[0][0], 0.1f);
    wnd.on_param_changed(slot_hue);
    EXPECT_FLOAT_EQ(colour->colors.adj[0][0], 0.5f);  // 90 / 360 + 0.25
    p(slot_hue).set_value(0.0f);
    p(shift).set_value(0.125f);
    wnd.on_param_changed(shift);
    EXPECT_FLOAT_EQ(colour->colors.adj[0][0], 0.375f);
}

} // namespace

namespace {

class Clip_Wnd : public Bound_Wnd {
public:
    void on_clipboard_changed() override { ++changes; }
    int changes = 0;
};

TEST_F(Binding, BrowserPanelClipboardAndEnableByParameter) {
    const int32_t page = core.core_param(QEV::CORE::grp_ui_sh_page, 0);  // "content"
    const int32_t preset_type = core.core_param(QEV::CORE::grp_ui_sh_fs, 0, QEV::CORE::fs_type);
    wnd.open_browser_panel("preset", "base");
    EXPECT_EQ(p(page).get_display_text(0), "preset");
    EXPECT_EQ(p(preset_type).cur.list_index, 1);
    wnd.open_browser_panel("settings", "no_such_kind");  // only the page changes
    EXPECT_EQ(p(page).get_display_text(0), "settings");
    EXPECT_EQ(p(preset_type).cur.list_index, 1);

    auto* a = wnd.add(std::make_unique<Rec_Text>(&wnd, k_view_knob), "a", {"in_gain"});
    auto* b = wnd.add(std::make_unique<Rec_Text>(&wnd, k_view_knob), "b", {"out_gain"});
    wnd.build();
    wnd.enable_view_by_param(core.module(1), false, "audio");
    EXPECT_FALSE(a->enabled);
    EXPECT_EQ(a->enables.at("audio"), 0);
    EXPECT_TRUE(b->enabled);

    Clip_Wnd clip;
    clip.on_clipboard_text("abc");
    clip.on_clipboard_text("abc");
    clip.on_clipboard_text(nullptr);
    clip.on_clipboard_text("abd");
    EXPECT_EQ(clip.changes, 2);
    EXPECT_EQ(clip.clipboard_text, "abd");
}

} // namespace
