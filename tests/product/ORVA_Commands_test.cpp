// The product's commands (file pages, companion program check) and the
// refresh of its data displays through the product UI.

#include "product/Product_Fixture.h"

#include "product/I_ORVA_UI.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace producttest {
namespace {

/// A UI window with the product's displays; records what it is asked.
class Fake_ORVA_UI : public coretest::Fake_UI_Wnd, public QEV::UI::I_ORVA_UI {
public:
    // Records the page and key joined by single spaces, so page "file" with key "cnv[4]" becomes
    // "panel file cnv[4]", the form the case table compares with.
    void open_browser_panel(std::string_view page, std::string_view key) override {
        calls.push_back("panel " + std::string(page) + " " + std::string(key));
    }
    void update_HC_display() override { calls.push_back("HC"); }
    void update_DT_display() override { calls.push_back("DT"); }
    void update_MBE(int32_t set) override { calls.push_back("MBE " + std::to_string(set)); }
    void update_CNV(int32_t slot) override { calls.push_back("CNV " + std::to_string(slot)); }
    // Kept in order of arrival, so comparing the whole vector checks order and count as well as
    // content.
    std::vector<std::string> calls;
};

// Sends a list of one word, so a command gets no arguments; the core's result code comes back
// unchanged.
int32_t run(ORVA& core, const char* word) { return core.process_cmd(Str_List{sz::string(word)}); }

TEST(Commands, FilePagesOpenOnTheSlotInView) {
    Started_ORVA s;
    Fake_ORVA_UI ui;
    s.core->set_ui_wnd(&ui);
    struct Case {
        // Both are zero-based, while the keys in the recorded calls count from 1: slot_view 3 is
        // expected to open cnv[4].
        int32_t profile_view, slot_view;
        const char* word;
        int32_t result;
        const char* call; // "" for none
    } cases[] = {
        {1, 0, "USER_PROFILE", 1, "panel file profile[2]"},
        {0, 0, "USER_PROFILE", 1, "panel file profile[1]"},
        {0, 3, "IR_WAV_FILE", 1, "panel file cnv[4]"},
        {0, 1, "IR_WAV_FILE", 1, "panel file cnv[2]"},
        // Selections stored out of range (a hand-edited state) stay on a slot.
        {7, 0, "USER_PROFILE", 1, "panel file profile[2]"},
        {0, -4, "IR_WAV_FILE", 1, "panel file cnv[1]"},
        {0, 0, "user_profile", 0, ""},
        {0, 0, "USER_PROFILE ", 0, ""},
        {0, 0, "IR_WAV", 0, ""},
    };
    // All cases share one core and window, so each sets both selections and clears the record. The
    // index is written straight into the parameter, which is how 7 and -4 get stored; they must
    // end on the nearest slot, profile[2] and cnv[1].
    for (const Case& c : cases) {
        s.p(grp_ui, ht_profile_view).cur.list_index = c.profile_view;
        s.p(grp_ui, conv_view_slot).cur.list_index = c.slot_view;
        ui.calls.clear();
        EXPECT_EQ(run(*s.core, c.word), c.result) << c.word;
        // An empty call string has a null first character, which selects the empty vector: a
        // refused word must record nothing at all.
        EXPECT_EQ(ui.calls, *c.call ? std::vector<std::string>{c.call} : std::vector<std::string>{}) << c.word;
    }
    // Without a UI window no word does anything.
    s.core->set_ui_wnd(nullptr);
    ui.calls.clear();
    EXPECT_EQ(run(*s.core, "USER_PROFILE"), 0);
    EXPECT_EQ(run(*s.core, "SYNC_ACCOUNT_DATA"), 0);
    EXPECT_TRUE(ui.calls.empty());
}

TEST(Commands, CompanionProgramIsLookedForAndNeverStarted) {
    Started_ORVA s;
    Fake_ORVA_UI ui;
    s.core->set_ui_wnd(&ui);
    const std::string app = s.dir / "app";
    // Points the application folder into the test's own directory, so the lookup cannot depend on
    // what the machine has installed.
    s.core->info.folders[QEV::CORE::app_dir] = sz::string(app);
    const std::string program = app + "/Orva Studio Sync.exe";

    // Both streams are captured and joined, so the message is found whichever one it is written
    // to.
    testing::internal::CaptureStderr();
    testing::internal::CaptureStdout();
    EXPECT_EQ(run(*s.core, "SYNC_ACCOUNT_DATA"), 0);
    const std::string said = testing::internal::GetCapturedStderr() + testing::internal::GetCapturedStdout();
    EXPECT_NE(said.find("failed to find sync app at [" + program + "]"), std::string::npos) << said;

    // A script that would leave a mark if it were run.
    testsupport::Temp_Dir::write_abs(program, "#!/bin/sh\ntouch \"" + app + "/ran\"\n");
    // The same command as before; only the file's presence has changed, and that turns the result
    // from 0 to 1.
    EXPECT_EQ(run(*s.core, "SYNC_ACCOUNT_DATA"), 1);
    EXPECT_FALSE(std::filesystem::exists(app + "/ran"));
    EXPECT_TRUE(ui.calls.empty());
    // `ui` is declared after `s` and so destroyed first; detaching it keeps the core from holding
    // a pointer to a dead window.
    s.core->set_ui_wnd(nullptr);
}

TEST(Commands, DisplaysAreRefreshedOnlyThroughTheProductUI) {
    Started_ORVA s;
    ORVA& c = *s.core;
    // No UI window, then a window without the product displays: nothing.
    c.update_ui_data_display(0);
    // Has no product displays, so there is nothing to record: the check is that these calls return
    // normally.
    coretest::Fake_UI_Wnd plain;
    c.set_ui_wnd(&plain);
    c.update_ui_data_display(0);
    c.update_ui_mbe_display(2);

    Fake_ORVA_UI ui;
    c.set_ui_wnd(&ui);
    struct Case {
        std::function<void(ORVA&)> call;
        std::vector<std::string> want;
    } cases[] = {
        {[](ORVA& o) { o.update_ui_data_display(0); }, {"HC"}},
        {[](ORVA& o) { o.update_ui_data_display(1); }, {"DT"}},
        {[](ORVA& o) { o.update_ui_data_display(2); }, {}},
        {[](ORVA& o) { o.update_ui_mbe_display(7); }, {"MBE 7"}},
        {[](ORVA& o) { o.update_ui_mbe_display(8); }, {}},
        {[](ORVA& o) { o.update_ui_cnv_display(3); }, {"CNV 3"}},
        {[](ORVA& o) { o.update_ui_cnv_display(-1); }, {}},
    };
    // The table probes the edges: set 7 and slot 3 are the last that reach a display, while kind
    // 2, set 8 and slot -1 must record nothing.
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        ui.calls.clear();
        cases[i].call(c);
        EXPECT_EQ(ui.calls, cases[i].want) << "case " << i;
    }

    // Through the "UI" procedure: a full refresh reaches every display once.
    testing::internal::CaptureStdout();
    // Opening the window may record calls of its own, so the list is cleared afterwards and holds
    // just the refresh marked below.
    c.on_ui_created();
    testing::internal::GetCapturedStdout();
    ui.calls.clear();
    // This only marks the work; the displays are called when run_update_procs runs.
    c.upd_proc(proc_ui).set_all(-1, 1);
    c.run_update_procs();
    // One HC, one DT, eight sets and four slots make 14 calls, in exactly this order.
    EXPECT_EQ(ui.calls, (std::vector<std::string>{"HC", "DT", "MBE 0", "MBE 1", "MBE 2", "MBE 3", "MBE 4", "MBE 5",
                                                  "MBE 6", "MBE 7", "CNV 0", "CNV 1", "CNV 2", "CNV 3"}));
    c.on_ui_closed();
    c.set_ui_wnd(nullptr);
}

} // namespace
} // namespace producttest
