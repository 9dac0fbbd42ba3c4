#include "core/Core_Fixture.h"

#include "core/Core_Startup.h"

#include "foundation/Debug_Log.h"
#include "platform/Save_Dialog.h"

#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>

namespace coretest {
namespace {

namespace fs = std::filesystem;

// A preset tree for the full kind, written before the core starts.
struct Browser : ::testing::Test {
    testsupport::Temp_Dir pre;
    std::unique_ptr<Started_Core> s;
    Test_Core* c = nullptr;
    Fake_UI_Wnd wnd;
    std::string full;
    std::string out;

    void SetUp() override {
        full = pre.path(); // replaced below by the core's preset root
        s = std::make_unique<Started_Core>(true, 2);
        c = s->core.get();
        full = std::string(c->get_fs_type(0, 0).root);
        for (const char* f : {"Factory/Default/a.yaml", "Factory/Default/b.yaml", "Factory/Default/c.yaml",
                              "Factory/Other/d.yaml", "User/Mine/e.yaml"})
            write_preset(f, 0.1f);
        for (int k = 0; k < c->fs_type_count(0); ++k) c->get_fs_type(0, k).scan();
        c->set_ui_wnd(&wnd);
        c->on_ui_created();
        c->flush_param_changes(-1, k_src_core);
    }
    // Chooses item `item` of the preset list as a click does (again when it
    // is the chosen one); what the core said goes to `out`.
    void choose_preset(int32_t item) {
        fs(0, fs_file).select_item(item);
        fs(0, fs_file).changed = 1;
        dlog().set_echo("core", true);
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        c->flush_param_changes(c->core_param(grp_ui_sh_fs, 0, fs_file), k_src_ui);
        out = testing::internal::GetCapturedStdout() + testing::internal::GetCapturedStderr();
        dlog().set_echo("core", false);
    }
    void TearDown() override {
        testing::internal::CaptureStdout();
        c->on_ui_closed();
        testing::internal::GetCapturedStdout();
        s.reset();
    }
    void write_preset(const std::string& rel, float gain) {
        fs::create_directories(fs::path(full + "/" + rel).parent_path());
        testsupport::Temp_Dir::write_abs(full + "/" + rel,
                                         "general: {scope: shared, type: preset, id: full}\ndata: {in_gain: " +
                                             std::to_string(gain) + "}\n");
    }
    int32_t cmd(const char* text) {
        testing::internal::CaptureStdout();
        int32_t r = c->process_cmd({text});
        out = testing::internal::GetCapturedStdout();
        return r;
    }
    FS_TYPE& full_kind() { return c->get_fs_type(0, 0); }
    Param& fs(int b, UI_SH_FS col) { return *c->core_param_ptr(grp_ui_sh_fs, b, col); }
    float gain() { return c->params().at(static_cast<uint32_t>(c->module(1))).cur.value; }
};

/// Every field of two trees, node by node.
void expect_same_tree(const FS_NODE& a, const FS_NODE& b, const std::string& where) {
    EXPECT_EQ(a.level, b.level) << where;
    EXPECT_EQ(std::string(a.root), std::string(b.root)) << where;
    EXPECT_EQ(std::string(a.key), std::string(b.key)) << where;
    EXPECT_EQ(std::string(a.ext), std::string(b.ext)) << where;
    EXPECT_EQ(std::string(a.name), std::string(b.name)) << where;
    EXPECT_EQ(std::string(a.rel_path), std::string(b.rel_path)) << where;
    EXPECT_EQ(a.is_folder, b.is_folder) << where;
    EXPECT_EQ(a.is_file, b.is_file) << where;
    EXPECT_EQ(std::string(a.file_name), std::string(b.file_name)) << where;
    ASSERT_EQ(a.children.size(), b.children.size()) << where;
    for (std::size_t i = 0; i < a.children.size(); ++i)
        expect_same_tree(a.children[i], b.children[i], where + "/" + std::string(a.children[i].name));
}

// Slots that list one folder alike (the two profile slots) share one walk
// of it: the tree one takes from the other is the tree its own scan gives,
// with its own key; a slot listing another folder or other extensions does
// not count as alike.
TEST(BrowserTrees, SlotsListingOneFolderAlikeShareItsTree) {
    testsupport::Temp_Dir dir;
    for (const char* f : {"Factory/Default/h_default.csv", "Factory/Examples/sloping.csv", "Factory/Examples/x.CSV",
                          "Mine/Tests/a.csv", "Mine/Tests/notes.txt", "Mine/take.flac", "loose.csv"})
        dir.write(std::string("profiles/") + f, "x\n");
    FS_TYPE first;
    first.root = sz::string(dir / "profiles");
    first.key = "profile[1]";
    first.ext = "csv";
    FS_TYPE second = first;
    second.key = "profile[2]";
    first.scan();
    ASSERT_TRUE(second.lists_like(first));
    second.take_tree(first);
    FS_TYPE own = second;
    own.scan();
    expect_same_tree(second.tree, own.tree, "profile[2]");
    EXPECT_EQ(std::string(second.tree.children.at(0).children.at(0).key), "profile[2]");
    EXPECT_EQ(std::string(first.tree.children.at(0).children.at(0).key), "profile[1]");

    FS_TYPE other_ext = first, other_root = first, more = first;
    other_ext.ext = "yaml";
    other_root.root = sz::string(dir / "elsewhere");
    more.more_exts = {sz::string("flac")};
    for (const FS_TYPE* t : {&other_ext, &other_root, &more}) EXPECT_FALSE(t->lists_like(first));
}

TEST_F(Browser, ListsFollowTheTree) {
    EXPECT_EQ(fs(0, fs_bank).get_item_count(), 2);   // Factory, User
    EXPECT_EQ(fs(0, fs_folder).get_item_count(), 2); // Default, Other
    EXPECT_EQ(fs(0, fs_file).get_item_count(), 3);
    EXPECT_EQ(fs(0, fs_file).cur.list_index, -1);
    // Started as the standalone starts: its values count as the saved
    // session's even when there was none (see Browser_Start below).
    EXPECT_EQ(std::string(fs(0, fs_info).get_text_value()), "Full | (project)");
}

// The preset browser's line before any choice says where the values came
// from: the standalone's saved session (also a first start, whose closing
// writes that session), the location of the preset last chosen when the
// session holds one, the declared start values in a plug-in (its state comes
// from the host's chunk) or after a state file that did not load.
struct Start_Line_Case {
    const char* name;
    int32_t app_flag;
    const char* state_file; ///< null: none
    const char* line;
};

void PrintTo(const Start_Line_Case& c, std::ostream* os) { *os << c.name; }

class Fixed_Host : public I_AudioPlugin {
public:
    int32_t get_latency() const override { return 0; }
    void set_latency(int32_t) override {}
    double get_host_sample_rate() const override { return 48000.0; }
    int32_t get_host_block_size() const override { return 512; }
};

class Browser_Start : public ::testing::TestWithParam<Start_Line_Case> {};

TEST_P(Browser_Start, TheLineBeforeAnyChoiceSaysWhereTheValuesCameFrom) {
    const Start_Line_Case& sc = GetParam();
    testsupport::Temp_Dir dir;
    Xdg_Env env(dir);
    write_skin(dir);
    if (sc.state_file) dir.write("data/Vantrel/product/ORVA/state/state.yaml", sc.state_file);
    Fixed_Host host;
    Start_Hooks hooks;
    if (sc.app_flag == 0) hooks.plugin_host = &host;
    Test_Core c(Deliverable{sc.app_flag, sc.app_flag == 0 ? k_host_vst3 : k_host_app});
    Fake_UI_Wnd wnd;
    testing::internal::CaptureStdout();
    ASSERT_TRUE(start_core(c, hooks));
    c.timers().stop_timer(Core::k_timer_update);
    c.set_ui_wnd(&wnd);
    c.on_ui_created();
    EXPECT_EQ(std::string(c.core_param_ptr(grp_ui_sh_fs, 0, fs_info)->get_text_value()), sc.line);
    c.on_ui_closed();
    c.close();
    testing::internal::GetCapturedStdout();
}

INSTANTIATE_TEST_SUITE_P(
    Deliverables, Browser_Start,
    ::testing::Values(Start_Line_Case{"standalone_first_start", 1, nullptr, "Full | (project)"},
                      Start_Line_Case{"standalone_session_with_a_chosen_preset", 1,
                                      "general: {scope: shared, type: state}\n"
                                      "data: {preset_last_loc: 'Full | Factory | Default | b'}\n",
                                      "Full | Factory | Default | b"},
                      Start_Line_Case{"standalone_state_file_not_loaded", 1,
                                      "general: {scope: shared, type: preset}\n", "Full | (init)"},
                      Start_Line_Case{"plugin", 0, nullptr, "Full | (init)"}),
    [](const testing::TestParamInfo<Start_Line_Case>& i) { return std::string(i.param.name); });

TEST_F(Browser, ChoosingAFileLoadsItAndPushesUndo) {
    write_preset("Factory/Default/b.yaml", 0.75f);
    fs(0, fs_file).select_item(1);
    testing::internal::CaptureStdout();
    c->flush_param_changes(c->core_param(grp_ui_sh_fs, 0, fs_file), k_src_ui);
    testing::internal::GetCapturedStdout();
    EXPECT_FLOAT_EQ(gain(), 0.75f);
    EXPECT_EQ(full_kind().source_state, FS_TYPE::k_from_browser);
    EXPECT_EQ(std::string(c->ui_sh(preset_last_loc).get_text_value()), "Full | Factory | Default | b");
    EXPECT_EQ(std::string(fs(0, fs_info).get_text_value()), "Full | Factory | Default | b");
    c->step_undo(-1);
    EXPECT_FLOAT_EQ(gain(), 0.5f);
}

// A preset that cannot be read changes nothing, leaves no undo step, and the
// line and the log say what was wrong with which file; once mended, choosing
// it again loads it.
TEST_F(Browser, RefusedPresetSaysWhyAndChangesNothing) {
    write_preset("Factory/Default/b.yaml", 0.75f);
    auto choose = [&](int32_t item) { choose_preset(item); };
    choose(1); // b: gain 0.75, the undo step holds 0.5
    ASSERT_FLOAT_EQ(gain(), 0.75f);
    const std::string loaded(c->ui_sh(preset_last_loc).get_text_value());

    const std::string bad = full + "/Factory/Default/c.yaml";
    const struct {
        const char* name;
        std::function<void()> make;
        const char* why;
    } cases[] = {
        {"empty", [&] { testsupport::Temp_Dir::write_abs(bad, ""); }, "the file is empty"},
        {"binary", [&] { testsupport::Temp_Dir::write_abs(bad, std::string("\x00\x01\xff\xfe{[\x07", 8)); },
         "not a preset"},
        {"70 MB", [&] { fs::resize_file((testsupport::Temp_Dir::write_abs(bad, ""), bad), 70u << 20); },
         "the file is too large (70 MiB"},
        {"another kind's", [&] {
             testsupport::Temp_Dir::write_abs(bad, "general: {scope: shared, type: preset, id: base}\ndata: {in_gain: 0.1}\n");
         }, "a preset of the kind \"base\""},
        {"no data", [&] { testsupport::Temp_Dir::write_abs(bad, "general: {scope: shared, type: preset, id: full}\n"); },
         "no \"data\" section"},
        {"gone", [&] { fs::remove(bad); }, "the file does not exist"},
        {"a folder", [&] { fs::create_directories(bad); }, "a folder, not a file"},
    };
    for (const auto& bc : cases) {
        fs::remove_all(bad);
        bc.make();
        choose(2);
        EXPECT_FLOAT_EQ(gain(), 0.75f) << bc.name;
        const std::string info(fs(0, fs_info).get_text_value());
        EXPECT_EQ(info.rfind("Not loaded: \"Factory/Default/c\": ", 0), 0u) << bc.name << ": " << info;
        EXPECT_NE(info.find(bc.why), std::string::npos) << bc.name << ": " << info;
        EXPECT_NE(out.find("error: preset [" + bad + "] not loaded: " + bc.why), std::string::npos) << bc.name << "\n" << out;
        EXPECT_EQ(std::string(c->ui_sh(preset_last_loc).get_text_value()), loaded) << bc.name;
        EXPECT_EQ(fs(0, fs_file).cur.list_index, 2) << bc.name; // the file stays chosen
    }
    // The line keeps saying so when the page is read again.
    c->reread_fs_lists(0);
    EXPECT_EQ(std::string(fs(0, fs_info).get_text_value()).rfind("Not loaded: ", 0), 0u);
    // No step was stored for the refused loads: one undo goes back to before b.
    c->step_undo(-1);
    EXPECT_FLOAT_EQ(gain(), 0.5f);
    c->step_undo(1);

    // Mended and chosen again: loaded, and the line names the preset.
    fs::remove_all(bad);
    write_preset("Factory/Default/c.yaml", 0.25f);
    choose(2);
    EXPECT_FLOAT_EQ(gain(), 0.25f);
    EXPECT_EQ(std::string(fs(0, fs_info).get_text_value()), "Full | Factory | Default | c");
}

// A preset the program wrote, cut short inside a value, loads what its whole
// lines hold; the cut value is not applied (it keeps what it held), and the
// information line and the log say that the file was read only in part and
// which values it lacked. Choosing a whole preset clears the note.
TEST_F(Browser, APresetCutShortSaysItWasReadInPart) {
    c->params().at(static_cast<uint32_t>(c->module(1))).set_value(0.75f);
    sz::string whole;
    ASSERT_TRUE(c->emit_preset_yaml("shared", "preset", "full", c->preset_hdr, whole));
    const std::string text(whole);
    const std::size_t value = text.find("in_gain: 0.75");
    ASSERT_NE(value, std::string::npos) << text;
    const std::string bad = full + "/Factory/Default/c.yaml";
    testsupport::Temp_Dir::write_abs(bad, text.substr(0, value + std::string("in_gain: 0").size()));
    c->params().at(static_cast<uint32_t>(c->module(1))).set_value(0.5f);
    auto choose = [&](int32_t item) { choose_preset(item); };
    choose(2);
    EXPECT_FLOAT_EQ(gain(), 0.5f) << "the cut value was applied";
    const std::string info(fs(0, fs_info).get_text_value());
    EXPECT_EQ(info.rfind("Read in part: \"Factory/Default/c\": ", 0), 0u) << info;
    for (const char* says : {"values missing, the first [in_gain]", "its last line is cut short"}) {
        EXPECT_NE(info.find(says), std::string::npos) << says << ": " << info;
        EXPECT_NE(out.find("warning: preset [" + bad + "] was read only in part"), std::string::npos) << out;
        EXPECT_NE(out.find(says), std::string::npos) << says << "\n" << out;
    }
    // Read again, the page still says so; a whole preset clears it.
    c->reread_fs_lists(0);
    EXPECT_EQ(std::string(fs(0, fs_info).get_text_value()).rfind("Read in part: ", 0), 0u);
    choose(1);
    EXPECT_EQ(std::string(fs(0, fs_info).get_text_value()), "Full | Factory | Default | b");
}

// Files named with the kind's extension in another case are listed and load.
TEST_F(Browser, UpperCaseExtensionsAreListedAndLoad) {
    write_preset("Factory/Default/LOUD.YAML", 0.9f);
    full_kind().scan();
    c->refill_panel_lists(0, 0);
    ASSERT_EQ(fs(0, fs_file).get_item_count(), 4);
    EXPECT_EQ(std::string(fs(0, fs_file).get_item_text(0, -1)), "LOUD.YAML");
    fs(0, fs_file).select_item(0);
    testing::internal::CaptureStdout();
    c->flush_param_changes(c->core_param(grp_ui_sh_fs, 0, fs_file), k_src_ui);
    testing::internal::GetCapturedStdout();
    EXPECT_FLOAT_EQ(gain(), 0.9f);
    EXPECT_EQ(std::string(full_kind().get_path()), full + "/Factory/Default/LOUD.YAML");
    // Renamed through the browser: the file listed, to the kind's extension.
    c->ui_sh(preset_browser_file_action_list).select_item(6);
    testing::internal::CaptureStdout();
    c->flush_param_changes(c->ui_sh_index(preset_browser_file_action_list), k_src_ui);
    testing::internal::GetCapturedStdout();
    c->set_browser_cmd_entry("quiet");
    cmd("PRESET.BROWSER.ACTION.CONFIRM");
    EXPECT_TRUE(fs::is_regular_file(full + "/Factory/Default/quiet.yaml")) << out;
    EXPECT_FALSE(fs::exists(full + "/Factory/Default/LOUD.YAML"));
}

// A slot whose folder holds nothing shows no bank or folder of the slot shown
// before, and says where its files go.
TEST_F(Browser, EmptySlotShowsNoNamesOfAnotherSlot) {
    const std::string profiles(c->get_fs_type(1, 0).root);
    fs::create_directories(profiles + "/Mine/Tests");
    testsupport::Temp_Dir::write_abs(profiles + "/Mine/Tests/a.csv", "x\n");
    c->get_fs_type(1, 1).root = sz::string(full + "/no such folder");
    c->set_fs_type(1, 0);
    c->reread_fs_lists(1);
    ASSERT_EQ(std::string(fs(1, fs_bank).get_display_text(0)), "Mine");
    c->set_fs_type(1, 1);
    for (UI_SH_FS col : {fs_bank, fs_folder, fs_file}) {
        EXPECT_EQ(fs(1, col).get_item_count(), 0) << col;
        EXPECT_EQ(std::string(fs(1, col).get_display_text(0)), "") << col;
    }
    EXPECT_EQ(std::string(fs(1, fs_info).get_text_value()),
              "Hearing Test Profile 2: no files yet; put them in " + full + "/no such folder/<bank>/<folder>/");
}

TEST_F(Browser, StepCommands) {
    struct Step {
        const char* cmd;
        const char* bank;
        const char* folder;
        const char* file;
    } steps[] = {
        {"PRESET.BROWSER.NEXT.TABLE.ITEM", "Factory", "Default", "a"}, // no file yet: the first
        {"PRESET.BROWSER.PREV.TABLE.ITEM", "Factory", "Default", "c"}, // wraps to the last
        {"PRESET.BROWSER.NEXT.TABLE.ITEM", "Factory", "Default", "a"}, // and back to the first
        {"PRESET.BROWSER.NEXT.FOLDER.ITEM", "Factory", "Other", ""},
        {"PRESET.BROWSER.NEXT.FOLDER.ITEM", "Factory", "Other", ""},   // clamped
        {"PRESET.BROWSER.NEXT.BANK.ITEM", "User", "Mine", ""},
        {"PRESET.BROWSER.NEXT.BANK.ITEM", "User", "Mine", ""},
        {"PRESET.BROWSER.PREV.BANK.ITEM", "Factory", "Default", ""},
    };
    for (const auto& st : steps) {
        EXPECT_EQ(cmd(st.cmd), 1);
        EXPECT_EQ(std::string(full_kind().bank), st.bank) << st.cmd;
        EXPECT_EQ(std::string(full_kind().folder), st.folder) << st.cmd;
        EXPECT_EQ(std::string(full_kind().file), st.file) << st.cmd;
    }
    // Kind steps clamp and flush only when the kind moves.
    EXPECT_EQ(cmd("PRESET.BROWSER.PREV.TYPE.ITEM"), 1);
    EXPECT_EQ(c->get_fs_type_sel(0), 0);
    EXPECT_EQ(cmd("PRESET.BROWSER.NEXT.TYPE.ITEM"), 1);
    EXPECT_EQ(c->get_fs_type_sel(0), 1);
    EXPECT_EQ(cmd("PRESET.BROWSER.NEXT.TYPE.ITEM"), 1);
    EXPECT_EQ(c->get_fs_type_sel(0), 1);
}

TEST_F(Browser, CommandRouting) {
    EXPECT_EQ(c->process_cmd({""}), 0);
    EXPECT_EQ(c->process_cmd({}), 0);
    EXPECT_EQ(c->process_cmd({"USER_PROFILE"}), 7);
    EXPECT_EQ(c->process_cmd({"preset.bar.copy"}), 7);
    EXPECT_EQ(c->product_cmds, (std::vector<std::string>{"USER_PROFILE", "preset.bar.copy"}));
    Param& g = c->params().at(static_cast<uint32_t>(c->module(1)));
    g.set_value(0.3f);
    EXPECT_EQ(cmd("PRESET.BAR.COPY"), 1);
    g.set_value(0.9f);
    c->marks.clear();
    EXPECT_EQ(cmd("PRESET.BAR.PASTE"), 1);
    EXPECT_FLOAT_EQ(g.cur.value, 0.3f);
    EXPECT_EQ(c->marks.size(), 1u);
}

TEST_F(Browser, SaveNewThenReplace) {
    cmd("PRESET.BROWSER.SAVE.PRESET");
    EXPECT_EQ(c->ui_sh(preset_browser_cmd).cur.list_index, 1);
    EXPECT_EQ(std::string(c->get_browser_cmd_entry()), "untitled");
    c->set_browser_cmd_entry("a"); // exists already
    cmd("PRESET.BROWSER.ACTION.CONFIRM");
    EXPECT_EQ(c->ui_sh(preset_browser_cmd).cur.list_index, 2); // asks to replace
    const std::string before = testsupport::read_all(full + "/Factory/Default/a.yaml");
    cmd("PRESET.BROWSER.ACTION.CONFIRM");
    EXPECT_EQ(c->ui_sh(preset_browser_cmd).cur.list_index, 0);
    EXPECT_NE(testsupport::read_all(full + "/Factory/Default/a.yaml"), before);
    cmd("PRESET.BROWSER.SAVE.PRESET");
    c->set_browser_cmd_entry("new one");
    cmd("PRESET.BROWSER.ACTION.CONFIRM");
    EXPECT_TRUE(fs::exists(full + "/Factory/Default/new one.yaml"));
    EXPECT_EQ(fs(0, fs_file).get_item_count(), 4);
    EXPECT_EQ(full_kind().source_state, FS_TYPE::k_from_browser);
}

// After a save the saved preset is the one chosen in the list, the line says
// it was saved, and the name field is emptied; choosing another preset ends
// the "saved" note.
TEST_F(Browser, ASavedPresetIsChosenAndSaidSaved) {
    struct Case {
        const char* name;
        bool replace; ///< the name exists: the save asks first
    };
    for (const Case& k : {Case{"new one", false}, Case{"b", true}}) {
        SCOPED_TRACE(k.name);
        cmd("PRESET.BROWSER.SAVE.PRESET");
        c->set_browser_cmd_entry(k.name);
        cmd("PRESET.BROWSER.ACTION.CONFIRM");
        if (k.replace) {
            ASSERT_EQ(c->ui_sh(preset_browser_cmd).cur.list_index, 2);
            cmd("PRESET.BROWSER.ACTION.CONFIRM");
        }
        ASSERT_EQ(c->ui_sh(preset_browser_cmd).cur.list_index, 0) << out;
        const Param& files = fs(0, fs_file);
        ASSERT_GE(files.cur.list_index, 0);
        EXPECT_EQ(std::string(files.get_item_text(files.cur.list_index, -1)), k.name);
        EXPECT_EQ(std::string(full_kind().file), k.name);
        EXPECT_EQ(std::string(fs(0, fs_info).get_text_value()),
                  std::string("Saved: Full | Factory | Default | ") + k.name);
        EXPECT_EQ(std::string(c->get_browser_cmd_entry()), "");
    }
    // Another preset chosen: the line names it as loaded, without "Saved".
    Param& files = fs(0, fs_file);
    files.set_index(files.find_item("a"));
    files.changed = 1;
    c->flush_param_changes(files.flat_index, k_src_ui);
    EXPECT_EQ(std::string(fs(0, fs_info).get_text_value()).find("Saved"), std::string::npos)
        << std::string(fs(0, fs_info).get_text_value());
}

// A fresh install has no bank or folder: the first save makes "User/User"
// and lists the new preset; nothing else is written.
TEST_F(Browser, FirstSaveIntoAnEmptyTreeMakesItsFolder) {
    fs::remove_all(full);
    full_kind().scan();
    c->refill_panel_lists(0, 0);
    ASSERT_EQ(std::string(full_kind().bank), "");
    cmd("PRESET.BROWSER.SAVE.PRESET");
    cmd("PRESET.BROWSER.ACTION.CONFIRM");
    EXPECT_TRUE(fs::is_regular_file(full + "/User/User/untitled.yaml")) << out;
    EXPECT_EQ(c->ui_sh(preset_browser_cmd).cur.list_index, 0);
    EXPECT_EQ(std::string(full_kind().bank), "User");
    EXPECT_EQ(std::string(full_kind().folder), "User");
    EXPECT_EQ(fs(0, fs_file).get_item_count(), 1);
    EXPECT_EQ(std::distance(fs::recursive_directory_iterator(full), fs::recursive_directory_iterator()), 3);
}

// A preset that cannot be written is never shown as saved: the command stays
// open and the information line says which file and why.
TEST_F(Browser, FailedSaveSaysWhyAndKeepsTheCommand) {
    fs::create_directories(full + "/Factory/Default/blocked.yaml"); // a folder where the file would go
    cmd("PRESET.BROWSER.SAVE.PRESET");
    c->set_browser_cmd_entry("blocked");
    cmd("PRESET.BROWSER.ACTION.CONFIRM"); // the name is taken: asks to replace
    ASSERT_EQ(c->ui_sh(preset_browser_cmd).cur.list_index, 2);
    cmd("PRESET.BROWSER.ACTION.CONFIRM");
    EXPECT_EQ(c->ui_sh(preset_browser_cmd).cur.list_index, 2);
    const std::string info(fs(0, fs_info).get_text_value());
    EXPECT_EQ(info.rfind("Not saved: \"Factory/Default/blocked.yaml\" could not be written (", 0), 0u) << info;
    EXPECT_NE(out.find("error: Not saved"), std::string::npos) << out;
    // Another name then saves and ends the command.
    c->set_browser_cmd_entry("free");
    cmd("PRESET.BROWSER.ACTION.CONFIRM");
    EXPECT_TRUE(fs::is_regular_file(full + "/Factory/Default/free.yaml"));
    EXPECT_EQ(c->ui_sh(preset_browser_cmd).cur.list_index, 0);
    EXPECT_EQ(std::string(fs(0, fs_info).get_text_value()).find("Not saved"), std::string::npos);
}

TEST_F(Browser, NamesNeverLeaveThePresetRoot) {
    for (const char* bad : {"../escape", "/tmp/abs", "..", ".", "a/b"}) {
        cmd("PRESET.BROWSER.SAVE.PRESET");
        c->set_browser_cmd_entry(bad);
        cmd("PRESET.BROWSER.ACTION.CONFIRM");
        EXPECT_NE(out.find("error: invalid name"), std::string::npos) << bad;
        EXPECT_EQ(c->ui_sh(preset_browser_cmd).cur.list_index, 1) << bad; // still open for a new name
        EXPECT_NE(std::string(fs(0, fs_info).get_text_value()).find("is not a usable name"), std::string::npos) << bad;
    }
    EXPECT_FALSE(fs::exists(fs::path(full).parent_path() / "escape.yaml"));
    cmd("PRESET.BROWSER.ACTION.CANCEL");
    EXPECT_EQ(c->ui_sh(preset_browser_cmd).cur.list_index, 0);
    EXPECT_EQ(std::string(c->get_browser_cmd_entry()), "");
}

TEST_F(Browser, BankAndFolderCommands) {
    auto action = [&](UI_SH list, int item) {
        c->ui_sh(list).select_item(item);
        testing::internal::CaptureStdout();
        c->flush_param_changes(c->ui_sh_index(list), k_src_ui);
        out = testing::internal::GetCapturedStdout();
    };
    action(preset_browser_bank_action_list, 0); // create
    c->set_browser_cmd_entry("Fresh");
    cmd("PRESET.BROWSER.ACTION.CONFIRM");
    EXPECT_TRUE(fs::is_directory(full + "/Fresh/Fresh"));
    action(preset_browser_bank_action_list, 0);
    c->set_browser_cmd_entry("Fresh"); // exists: refused, the command stays
    cmd("PRESET.BROWSER.ACTION.CONFIRM");
    EXPECT_EQ(c->ui_sh(preset_browser_cmd).cur.list_index, 5);
    EXPECT_EQ(std::string(fs(0, fs_info).get_text_value()), "Not created: \"Fresh\" exists already");
    cmd("PRESET.BROWSER.ACTION.CANCEL");
    // Rename a file onto an existing name: refused, nothing replaced.
    c->process_cmd({"PRESET.BROWSER.NEXT.TABLE.ITEM"}); // choose a
    action(preset_browser_file_action_list, 6);
    c->set_browser_cmd_entry("b");
    cmd("PRESET.BROWSER.ACTION.CONFIRM");
    EXPECT_TRUE(fs::exists(full + "/Factory/Default/a.yaml"));
    EXPECT_EQ(c->ui_sh(preset_browser_cmd).cur.list_index, 4);
    c->set_browser_cmd_entry("z");
    cmd("PRESET.BROWSER.ACTION.CONFIRM");
    EXPECT_TRUE(fs::exists(full + "/Factory/Default/z.yaml"));
    EXPECT_FALSE(fs::exists(full + "/Factory/Default/a.yaml"));
    // Remove the bank "User" with everything in it.
    c->process_cmd({"PRESET.BROWSER.NEXT.BANK.ITEM"});
    c->process_cmd({"PRESET.BROWSER.NEXT.BANK.ITEM"});
    action(preset_browser_bank_action_list, 5);
    EXPECT_EQ(std::string(c->get_browser_cmd_entry()), "User");
    cmd("PRESET.BROWSER.ACTION.CONFIRM");
    EXPECT_FALSE(fs::exists(full + "/User"));
    // Items without an action reset the list and do nothing.
    action(preset_browser_bank_action_list, 1);
    EXPECT_EQ(c->ui_sh(preset_browser_bank_action_list).cur.list_index, -1);
    EXPECT_EQ(c->ui_sh(preset_browser_cmd).cur.list_index, 0);
}

// Files and folders made while the program runs are listed as soon as the
// user chooses a kind, bank or folder or opens the browser's page; the
// chosen names stay chosen.
TEST_F(Browser, ListsAreReadAgainOnEveryChoiceAndPageOpen) {
    auto flush = [&](int32_t index) {
        testing::internal::CaptureStdout();
        c->flush_param_changes(index, k_src_ui);
        out = testing::internal::GetCapturedStdout();
    };
    auto choose = [&](UI_SH_FS col, int32_t item) {
        fs(0, col).select_item(item);
        flush(c->core_param(grp_ui_sh_fs, 0, col));
    };
    auto names = [&](UI_SH_FS col) {
        std::string all;
        const Param& p = fs(0, col);
        for (int32_t i = 0; i < p.get_item_count(); ++i) all += std::string(p.get_item_text(i, -1)) + " ";
        return all;
    };
    struct Step {
        const char* write;              // file made before the choice
        std::function<void()> choose;   // what the user does
        UI_SH_FS col;                   // list that must show it
        const char* want;
    } steps[] = {
        {"Factory/New/f.yaml", [&] { cmd("PRESET.BROWSER.NEXT.FOLDER.ITEM"); }, fs_folder, "Default New Other "},
        {"Factory/Default/f1.yaml", [&] { choose(fs_folder, 0); }, fs_file, "a b c f1 "},
        {"Added/Here/x.yaml", [&] { cmd("PRESET.BROWSER.NEXT.BANK.ITEM"); }, fs_bank, "Added Factory User "},
        {"Factory/Default/f2.yaml", [&] { choose(fs_bank, 1); }, fs_file, "a b c f1 f2 "},
        {"Factory/Default/f3.yaml", [&] { c->set_fs_type(0, 1); c->set_fs_type(0, 0); }, fs_file, "a b c f1 f2 f3 "},
        {"Factory/Default/f4.yaml",
         [&] {
             c->show_view_page("content", "main", "");
             c->show_view_page("content", "preset", "");
         },
         fs_file, "a b c f1 f2 f3 f4 "},
        // Opening the bank, folder or kind drop-down reads again, too.
        {"Factory/Default/f5.yaml",
         [&] { EXPECT_TRUE(c->reread_fs_lists_of(c->core_param(grp_ui_sh_fs, 0, fs_folder))); }, fs_file,
         "a b c f1 f2 f3 f4 f5 "},
    };
    for (const auto& st : steps) {
        write_preset(st.write, 0.2f);
        st.choose();
        EXPECT_EQ(names(st.col), st.want) << st.write;
    }
    EXPECT_EQ(std::string(full_kind().bank), "Factory");
    EXPECT_EQ(std::string(full_kind().folder), "Default");
    EXPECT_FALSE(c->reread_fs_lists_of(c->core_param(grp_ui_sh_fs, 0, fs_file)));
    // The file browser's page reads the profile folder again.
    const std::string profiles = std::string(c->get_fs_type(1, 0).root);
    fs::create_directories(profiles + "/Mine/Tests");
    testsupport::Temp_Dir::write_abs(profiles + "/Mine/Tests/audiogram.csv", "frequency_hz,left_db_hl,right_db_hl\n");
    c->show_view_page("content", "main", "");
    c->show_view_page("content", "file", "");
    const Param& banks = fs(1, fs_bank);
    bool listed = false;
    for (int32_t i = 0; i < banks.get_item_count(); ++i) listed = listed || std::string(banks.get_item_text(i, -1)) == "Mine";
    EXPECT_TRUE(listed);
}

// The action menus show only the items the core carries out.
TEST_F(Browser, ActionMenusShowOnlyItemsThatAct) {
    for (int32_t id = preset_browser_bank_action_list; id <= file_browser_file_action_list; ++id) {
        const Param& list = c->ui_sh(static_cast<UI_SH>(id));
        ASSERT_EQ(list.get_item_count(), 11) << id;
        for (int32_t i = 0; i < list.get_item_count(); ++i) {
            const bool preset = id <= preset_browser_file_action_list;
            const bool acts = preset && (i == 0 || i == 5 || i == 6);
            EXPECT_EQ(list.items[static_cast<std::size_t>(i)].flags[1], acts ? 1 : 0) << id << " item " << i;
        }
    }
}

TEST_F(Browser, FileSlotsTakeTheirLocation) {
    c->slot_param = c->ui_sh_index(preset_last_loc); // any text parameter stands in
    c->set_param_str(c->slot_param, " Factory / Default //default ", true);
    EXPECT_EQ(std::string(c->get_fs_type(1, 0).get_loc(2)), "Factory/Default/default");
    EXPECT_EQ(c->slot_loads, (std::vector<int32_t>{0}));
    EXPECT_EQ(std::string(c->get_fs_type(1, 0).get_path()), std::string(c->get_fs_type(1, 0).root) + "/Factory/Default/default.csv");
    c->get_fs_type(1, 0).set_loc("two/pieces");
    EXPECT_EQ(std::string(c->get_fs_type(1, 0).get_loc(2)), "Factory/Default/default");
    EXPECT_EQ(std::string(c->get_fs_type(1, 0).get_loc(3)), "");
    EXPECT_EQ(c->find_fs_type(1, "profile[2]"), 1);
    EXPECT_EQ(c->find_fs_type(0, "Full"), -1);
    testsupport::Temp_Dir::write_abs(std::string(c->get_fs_type(1, 1).root) + "/Mine/Tests/a.csv", "x\n");
    c->set_fs_type(1, 1);
    EXPECT_EQ(std::string(fs(1, fs_info).get_text_value()), "Hearing Test Profile 2");
}

// The file browser's line says where files go while the chosen place holds
// none (no bank, a bank without folders, an empty folder), and names a file
// put one level too high, which is never offered as a bank or folder.
TEST_F(Browser, FileBrowserLineSaysWhereFilesGo) {
    const std::string root(c->get_fs_type(1, 1).root);
    const std::string desc = "Hearing Test Profile 2";
    const std::string not_listed = " not listed: a file goes in a folder below a bank";
    struct Case {
        const char* name;
        std::vector<std::string> files; ///< below the slot's root
        std::vector<std::string> dirs;
        std::string line;
        std::vector<std::string> banks, folders; ///< as listed
    };
    const Case cases[] = {
        {"no_bank", {}, {}, desc + ": no files yet; put them in " + root + "/<bank>/<folder>/", {}, {}},
        {"bank_without_folders", {}, {"Mine"},
         desc + ": no folder in Mine yet; put files in " + root + "/Mine/<folder>/", {"Mine"}, {}},
        {"empty_folder", {}, {"Mine/Tests"}, desc + ": no files in Mine/Tests yet; put them in " + root + "/Mine/Tests/",
         {"Mine"}, {"Tests"}},
        {"file_in_the_bank", {"Mine/my_audiogram.csv"}, {},
         desc + ": Mine/my_audiogram.csv is" + not_listed + "; no folder in Mine yet; put files in " + root +
             "/Mine/<folder>/",
         {"Mine"}, {}},
        {"file_beside_the_banks", {"my.csv", "Mine/Tests/a.csv"}, {}, desc + ": my.csv is" + not_listed, {"Mine"},
         {"Tests"}},
        {"several_misplaced", {"Mine/a.csv", "Mine/b.CSV", "Mine/Tests/x.csv"}, {},
         desc + ": Mine/a.csv and 1 more are" + not_listed, {"Mine"}, {"Tests"}},
        {"file_and_folder_of_one_name", {"Mine/Tests.csv", "Mine/Tests/x.csv"}, {},
         desc + ": Mine/Tests.csv is" + not_listed, {"Mine"}, {"Tests"}},
    };
    c->set_fs_type(1, 1);
    auto names = [](const Param& list) {
        std::vector<std::string> v;
        for (int32_t i = 0; i < list.get_item_count(); ++i) v.emplace_back(as_view(list.get_item_text(i, -1)));
        return v;
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        fs::remove_all(root);
        fs::create_directories(root);
        for (const std::string& d : k.dirs) fs::create_directories(root + "/" + d);
        for (const std::string& f : k.files) testsupport::Temp_Dir::write_abs(root + "/" + f, "f,l,r\n");
        c->reread_fs_lists(1);
        EXPECT_EQ(std::string(fs(1, fs_info).get_text_value()), k.line);
        EXPECT_EQ(names(fs(1, fs_bank)), k.banks);
        EXPECT_EQ(names(fs(1, fs_folder)), k.folders);
    }
}

class Fake_Dialog : public platform::Save_Dialog {
public:
    explicit Fake_Dialog(std::string answer) : answer_(std::move(answer)) {}
    bool open(const std::string&, const std::string& path, const std::string&, const std::string& pattern,
              bool force) override {
        opened_path = path;
        opened_pattern = pattern;
        forced = force;
        return true;
    }
    bool ready(int) override { return ++polls >= 2; }
    std::string result() override { return answer_; }
    void kill() override {}
    std::string opened_path, opened_pattern;
    bool forced = false;
    int polls = 0;

private:
    std::string answer_;
};

TEST_F(Browser, NativeSaveDialog) {
    std::string answer = full + "/Factory/Default/typed";
    Fake_Dialog* last = nullptr;
    c->set_save_dialog_factory([&] {
        auto d = std::make_unique<Fake_Dialog>(answer);
        last = d.get();
        return d;
    });
    wnd.shift = true;
    cmd("PRESET.BROWSER.SAVE.PRESET");
    ASSERT_NE(last, nullptr);
    EXPECT_EQ(last->opened_pattern, "*.yaml");
    EXPECT_TRUE(last->forced);
    EXPECT_EQ(c->ui_sh(preset_browser_cmd).cur.list_index, 0); // the command mode is not touched
    c->timers().stop_timer(Core::k_timer_dialog);              // the test polls by hand
    c->poll_file_dialog();
    EXPECT_FALSE(fs::exists(full + "/Factory/Default/typed.yaml"));
    c->poll_file_dialog();
    EXPECT_TRUE(fs::exists(full + "/Factory/Default/typed.yaml"));
    EXPECT_EQ(std::string(full_kind().file), "typed");
    EXPECT_EQ(fs(0, fs_file).get_item_count(), 4);
    // Cancelled: nothing saved.
    answer.clear();
    cmd("PRESET.BROWSER.SAVE.PRESET");
    c->timers().stop_timer(Core::k_timer_dialog);
    c->poll_file_dialog();
    c->poll_file_dialog();
    EXPECT_EQ(fs(0, fs_file).get_item_count(), 4);
}

// The dialog's result edits parameters, so it waits while another thread
// holds the parameter lock; the dialog stays open and a later tick applies it.
TEST_F(Browser, SaveDialogResultWaitsForTheParameterLock) {
    const std::string saved = full + "/Factory/Default/held.yaml";
    c->set_save_dialog_factory([&] { return std::make_unique<Fake_Dialog>(full + "/Factory/Default/held"); });
    wnd.shift = true;
    cmd("PRESET.BROWSER.SAVE.PRESET");
    c->timers().stop_timer(Core::k_timer_dialog);  // the test polls by hand
    c->poll_file_dialog();                          // not ready yet

    std::atomic<bool> held{false}, release{false};
    std::thread editor([&] {
        const std::lock_guard lock(c->param_mutex());
        held = true;
        while (!release) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    });
    while (!held) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    c->poll_file_dialog();
    c->poll_file_dialog();
    EXPECT_FALSE(fs::exists(saved)) << "applied while another thread held the parameter lock";
    release = true;
    editor.join();
    c->poll_file_dialog();
    EXPECT_TRUE(fs::exists(saved));
}

} // namespace
} // namespace coretest
