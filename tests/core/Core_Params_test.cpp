#include "core/Core_Fixture.h"

#include "core/Startup_Report.h"

#include <string>

namespace coretest {
namespace {

struct With_UI {
    Started_Core s;
    Test_Core& c = *s.core;
    Fake_UI_Wnd wnd;
    With_UI() {
        c.set_ui_wnd(&wnd);
        c.on_ui_created();
        c.flush_param_changes(-1, k_src_core); // every parameter seen once
        c.marks.clear();
        wnd.refreshed.clear();
    }
    ~With_UI() {
        testing::internal::CaptureStdout();
        c.on_ui_closed();
        testing::internal::GetCapturedStdout();
    }
    Param& module(int i) { return c.params().at(static_cast<uint32_t>(c.module(i))); }
};

TEST(ChangeProcessing, EchoToHostByKindAndSource) {
    With_UI u;
    const int32_t gain = u.c.module(1);
    struct Case {
        int32_t index;
        int32_t source;
        bool echoed;
    } cases[] = {{gain, k_src_ui, true}, {gain, k_src_core, true}, {gain, k_src_host, false},
                 {u.c.ui_sh_index(preset_author_name), k_src_ui, false}};
    float v = 0.1f;
    for (const auto& k : cases) {
        u.wnd.host_wnd.sent.clear();
        Param& p = u.c.params().at(static_cast<uint32_t>(k.index));
        if (p.type == Param::k_float) p.set_value(v += 0.1f);
        else p.set_str_val("someone");
        u.c.flush_param_changes(k.index, k.source);
        EXPECT_EQ(u.wnd.host_wnd.sent.size(), k.echoed ? 1u : 0u) << k.index << "/" << k.source;
        EXPECT_EQ(u.wnd.refreshed.back(), k.index);
    }
    // Host-exported parameters with the update mark reach the product.
    EXPECT_EQ(u.c.marks.back(), (std::pair<int32_t, int32_t>{gain, k_src_host}));
    // Nothing pending: a second flush processes nothing.
    u.wnd.refreshed.clear();
    u.c.flush_param_changes(-1, k_src_ui);
    EXPECT_TRUE(u.wnd.refreshed.empty());
}

TEST(ChangeProcessing, WithoutWindowOnlyMarks) {
    Started_Core s;
    Param& p = s.core->params().at(static_cast<uint32_t>(s.core->module(0)));
    p.set_value(0.25f);
    s.core->flush_param_changes(s.core->module(0), k_src_ui);
    EXPECT_EQ(s.core->marks.size(), 1u);
}

TEST(ChangeProcessing, AbSwitchAppliesSlotAndProcessesChanges) {
    With_UI u;
    Param& gain = u.module(1);
    // Slot A holds 0.5; edit A to 0.7, then switch to B (still 0.5).
    gain.set_value(0.7f);
    u.c.flush_param_changes(u.c.module(1), k_src_ui);
    u.c.marks.clear();
    u.c.ui_sh(state_ab).select_item(1);
    u.c.flush_param_changes(u.c.ui_sh_index(state_ab), k_src_ui);
    EXPECT_FLOAT_EQ(gain.cur.value, 0.5f);
    EXPECT_EQ(u.c.params().get_active_ab_slot(), 1);
    ASSERT_EQ(u.c.marks.size(), 1u);
    EXPECT_EQ(u.c.marks[0], (std::pair<int32_t, int32_t>{u.c.module(1), k_src_ui}));
    // Back to A: the edit comes back.
    u.c.ui_sh(state_ab).select_item(0);
    u.c.flush_param_changes(u.c.ui_sh_index(state_ab), k_src_ui);
    EXPECT_FLOAT_EQ(gain.cur.value, 0.7f);
    // A slot number from a file that is out of range is refused.
    for (int32_t bad : {7, -1, -2}) {
        u.c.ui_sh(state_ab).set_index(bad);
        u.c.flush_param_changes(u.c.ui_sh_index(state_ab), k_src_core);
        EXPECT_EQ(u.c.params().get_active_ab_slot(), 0) << bad;
    }
}

TEST(ChangeProcessing, WindowScaleAndScaleList) {
    With_UI u;
    u.c.ui_sh(pref_ui_wnd_scale).set_value(1.3f);
    u.c.flush_param_changes(u.c.ui_sh_index(pref_ui_wnd_scale), k_src_ui);
    EXPECT_EQ(u.c.ui_sh(pref_ui_wnd_scale_list).cur.list_index, -1); // no item is 1.3
    EXPECT_FLOAT_EQ(UI_Scale::window.load(), 1.3f);
    u.c.ui_sh(pref_ui_wnd_scale).set_value(1.5f);
    u.c.flush_param_changes(u.c.ui_sh_index(pref_ui_wnd_scale), k_src_ui);
    EXPECT_EQ(u.c.ui_sh(pref_ui_wnd_scale_list).cur.list_index, 4);
    u.c.ui_sh(pref_ui_wnd_scale_list).select_item(1);
    u.c.flush_param_changes(u.c.ui_sh_index(pref_ui_wnd_scale_list), k_src_ui);
    EXPECT_FLOAT_EQ(u.wnd.resized_to, 0.75f);
}

TEST(ChangeProcessing, ActionListsResetAfterUse) {
    With_UI u;
    Param& file_actions = u.c.ui_sh(preset_browser_file_action_list);
    file_actions.select_item(0); // "create": starts the save command
    u.c.flush_param_changes(u.c.ui_sh_index(preset_browser_file_action_list), k_src_ui);
    EXPECT_EQ(file_actions.cur.list_index, -1);
    EXPECT_EQ(u.c.ui_sh(preset_browser_cmd).cur.list_index, 1);
    EXPECT_EQ(std::string(u.c.get_browser_cmd_entry()), "untitled");
}

TEST(ViewPages, Resolution) {
    With_UI u;
    auto page = [&] { return std::string(u.c.params().at(static_cast<uint32_t>(u.c.core_param(grp_ui_sh_page, 0))).get_display_text()); };
    struct Step {
        const char* set;
        const char* ret;
        const char* want;
    } steps[] = {
        {"settings", "", "settings"}, // plain switch
        {"<prev>", "", "main"},       // back to the page before
        {"", "", "main"},             // empty: the default
        {"file", "", "file"},
        {"preset", "", "main"},       // file <-> preset goes to the default instead
        {"settings", "", "settings"},
        {"settings", "<prev>", "main"}, // the page shown: go to the return page
    };
    for (const auto& s : steps) {
        u.c.show_view_page("content", s.set, s.ret);
        EXPECT_EQ(page(), s.want) << s.set << " / " << s.ret;
    }
    EXPECT_GT(u.wnd.edit_boxes_closed, 0);
    testing::internal::CaptureStdout();
    u.c.show_view_page("nowhere", "main", "");
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(page(), "main");
}

TEST(Undo, PushEditUndoRedo) {
    With_UI u;
    Param& gain = u.module(1);
    u.c.step_undo(-1);
    u.c.step_undo(1);
    EXPECT_FLOAT_EQ(gain.cur.value, 0.5f); // nothing pushed yet: both refuse
    u.c.push_undo(u.c.module(1));          // state before edit A
    gain.set_value(0.6f);
    u.c.push_undo(u.c.module(1));          // state before edit B
    gain.set_value(0.7f);
    u.c.marks.clear();
    u.c.step_undo(-1);
    EXPECT_FLOAT_EQ(gain.cur.value, 0.6f);
    EXPECT_EQ(u.c.marks.size(), 1u);
    u.c.step_undo(-1);
    EXPECT_FLOAT_EQ(gain.cur.value, 0.5f);
    u.c.step_undo(-1); // nothing older
    EXPECT_FLOAT_EQ(gain.cur.value, 0.5f);
    u.c.step_undo(1);
    EXPECT_FLOAT_EQ(gain.cur.value, 0.6f);
    u.c.step_undo(1); // the newest edit, kept by the first undo
    EXPECT_FLOAT_EQ(gain.cur.value, 0.7f);
    u.c.step_undo(1); // nothing newer
    EXPECT_FLOAT_EQ(gain.cur.value, 0.7f);
    // Parameters outside the undo set do not push.
    u.c.push_undo(u.c.ui_sh_index(preset_author_name));
    u.c.step_undo(1);
    EXPECT_FLOAT_EQ(gain.cur.value, 0.7f);
}

// Undo and redo move between the states before and after each edit, the
// latest edit included, however often they alternate; an edit after an
// undo is the newest state from then on.
TEST(Undo, RedoReturnsToTheLatestEdit) {
    With_UI u;
    Param& gain = u.module(1);
    auto edit = [&](float v) {
        u.c.push_undo(u.c.module(1));
        gain.set_value(v);
    };
    edit(0.2f);
    const struct {
        int32_t step;
        float want;
    } steps[] = {{-1, 0.5f}, {1, 0.2f}, {-1, 0.5f}, {1, 0.2f}, {1, 0.2f}, {-1, 0.5f}, {-1, 0.5f}};
    for (const auto& s : steps) {
        u.c.step_undo(s.step);
        EXPECT_FLOAT_EQ(gain.cur.value, s.want) << s.step;
    }
    u.c.step_undo(1);
    edit(0.9f); // after 0.2
    u.c.step_undo(-1);
    EXPECT_FLOAT_EQ(gain.cur.value, 0.2f);
    u.c.step_undo(1);
    EXPECT_FLOAT_EQ(gain.cur.value, 0.9f);
    u.c.step_undo(-1);
    u.c.step_undo(-1);
    EXPECT_FLOAT_EQ(gain.cur.value, 0.5f);
}

TEST(Undo, RingWrapsAfter32Pushes) {
    With_UI u;
    Param& gain = u.module(1);
    for (int i = 0; i < 33; ++i) {
        gain.set_value(static_cast<float>(i) / 100.0f);
        u.c.push_undo(-1);
    }
    // Slot 0 now holds push 33 (0.32); every slot is valid, undo cycles.
    u.c.step_undo(-1);
    EXPECT_FLOAT_EQ(gain.cur.value, 0.32f);
    u.c.step_undo(-1);
    EXPECT_FLOAT_EQ(gain.cur.value, 0.31f);
}

TEST(LockedParams, EditListAndSummary) {
    With_UI u;
    const int32_t hc = u.c.module(0), gain = u.c.module(1), out = u.c.module(2);
    auto list = [&] { return std::string(u.c.ui_sh(locked_param_list).get_text_value()); };
    auto info = [&] { return std::string(u.c.ui_sh(locked_param_list_info).get_text_value()); };
    u.c.edit_locked_param_list({hc}, -1);
    EXPECT_EQ(list(), "hc_on");
    EXPECT_EQ(u.c.ui_sh(locked_param_list_ui).get_item_count(), 1);
    u.c.edit_locked_param_list({hc}, -1);
    EXPECT_EQ(list(), "");
    EXPECT_EQ(info(), "[no params are locked]");
    u.c.set_param_str(u.c.ui_sh_index(locked_param_list), " hc_on , ,in_gain,,nothing ", true);
    EXPECT_EQ(u.c.ui_sh(locked_param_list_ui).get_item_count(), 3);
    EXPECT_EQ(info(), "hc_on | in_gain | nothing");
    u.c.edit_locked_param_list({gain}, 1); // already listed: unchanged
    u.c.edit_locked_param_list({out}, 1);
    EXPECT_EQ(list(), "hc_on,in_gain,nothing,out_gain");
    EXPECT_EQ(info(), "hc_on | in_gain | nothing | ...");
    EXPECT_GT(u.wnd.lock_updates, 0);
    u.c.reset_locked_param_list();
    EXPECT_EQ(list(), "");
}

TEST(RunTime, CountsFromConstruction) {
    Test_Core c;
    const double t = c.get_run_time();
    EXPECT_GE(t, 0.0);
    EXPECT_LT(t, 60.0);
    testing::internal::CaptureStdout();
    c.close();
    testing::internal::GetCapturedStdout();
}

} // namespace
} // namespace coretest
