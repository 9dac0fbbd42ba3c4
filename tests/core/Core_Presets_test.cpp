#include "core/Core_Fixture.h"
#include "support/File_Size_Limit.h"
#include "foundation/Debug_Log.h"
#include "foundation/Files.h"

#include <cmath>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <set>
#include <string>
#include <sys/resource.h>

namespace coretest {
namespace {

namespace fs = std::filesystem;

struct Presets : ::testing::Test {
    Started_Core s;
    Test_Core& c = *s.core;
    Param& gain = c.params().at(static_cast<uint32_t>(c.module(1)));
    Param& hc = c.params().at(static_cast<uint32_t>(c.module(0)));
    std::string out;

    void SetUp() override {
        c.flush_param_changes(-1, k_src_core);
        c.marks.clear();
    }
    bool parse(std::string_view scope, std::string_view type, std::string_view id, const std::string& doc) {
        PRESET_HDR file;
        testing::internal::CaptureStdout();
        bool ok = c.parse_preset_yaml(scope, type, id, c.preset_hdr, file, doc);
        out = testing::internal::GetCapturedStdout();
        return ok;
    }
    std::string emit(std::string_view scope, std::string_view type, std::string_view id) {
        sz::string text;
        c.emit_preset_yaml(scope, type, id, c.preset_hdr, text);
        return std::string(text);
    }
};

TEST_F(Presets, RoundTripKeepsSixDecimals) {
    gain.set_value(0.1234567f);
    hc.set_value(0.0000004f);
    const std::string doc = emit("shared", "preset", "full");
    EXPECT_NE(doc.find("general:\n  scope: shared\n  type: preset\n  id: full\n  version: 1.0.0\n  brand: Vantrel\n"),
              std::string::npos)
        << doc;
    EXPECT_NE(doc.find("data:\n  hc_on: 0.000000\n  in_gain: 0.123457\n"), std::string::npos) << doc;
    EXPECT_NE(doc.find("author:\n  name: me\n"), std::string::npos);
    EXPECT_EQ(doc.find("buffer:"), std::string::npos);
    gain.set_value(0.9f);
    hc.set_value(0.9f);
    ASSERT_TRUE(parse("shared", "preset", "full", doc)) << out;
    EXPECT_FLOAT_EQ(gain.cur.value, 0.123457f);
    EXPECT_FLOAT_EQ(hc.cur.value, 0.0f);
    EXPECT_EQ(c.marks.size(), 2u); // each parameter the load changed runs its change processing
}

TEST_F(Presets, RefusedDocumentsChangeNothing) {
    const std::string good = emit("shared", "preset", "full");
    gain.set_value(0.8f);
    struct Case {
        std::string_view type, id;
        std::string doc;
        const char* message;
    } cases[] = {
        {"preset", "full", "", "error: invalid preset file format. no [general] section"},
        {"preset", "full", "general: {scope: app, type: preset}\ndata: {in_gain: 0.1}\n",
         "error: invalid preset file format. scope mismatch"},
        {"preset", "full", "general: {scope: shared, type: state}\ndata: {in_gain: 0.1}\n",
         "error: invalid preset file format. type mismatch"},
        {"preset", "full", "general: {scope: shared, type: preset, id: limiter}\ndata: {in_gain: 0.1}\n",
         "error: invalid preset file format. id mismatch"},
        {"preset", "full", "general: {scope: shared, type: preset, id: full}\n",
         "error: invalid preset file format. no [data] section"},
        {"preset", "full", "general: {scope: shared, type: preset, id: full}\ndata: {in_gain: 0.1, hc_on: {x: 1}}\n",
         "error: param has no value entry\n\t[hc_on]"},
        {"preset", "full", "general: [broken\n", "error: invalid preset file format"},
    };
    for (const auto& k : cases) {
        EXPECT_FALSE(parse("shared", k.type, k.id, k.doc)) << k.message;
        EXPECT_NE(out.find(k.message), std::string::npos) << out;
        EXPECT_FLOAT_EQ(gain.cur.value, 0.8f) << k.message;
    }
    EXPECT_TRUE(c.marks.empty());
    (void)good;
}

TEST_F(Presets, EntryLevelProblemsSkipOnlyTheEntry) {
    const std::string doc = "general: {scope: shared, type: preset, id: full, brand: Other, product: X}\n"
                            "data:\n  nope: 1\n  in_gain: 0.25\n  preset_author_name: x\n  out_gain: abc\n"
                            "  hc_on: 0.75\n";
    ASSERT_TRUE(parse("shared", "preset", "full", doc));
    for (const char* m : {"info: invalid preset file format. brand name mismatch",
                          "info: invalid preset file format. product name mismatch", "info: no [author] section",
                          "error: unknown preset key:\n\t[nope]", "error: invalid file preset type\n\t[preset_author_name]"})
        EXPECT_NE(out.find(m), std::string::npos) << m << "\n" << out;
    EXPECT_FLOAT_EQ(gain.cur.value, 0.25f);
    EXPECT_FLOAT_EQ(hc.cur.value, 0.75f);
    EXPECT_FLOAT_EQ(c.params().at(static_cast<uint32_t>(c.module(2))).cur.value, 0.5f);
}

TEST_F(Presets, LockedParametersStayInPresetsNotInState) {
    c.edit_locked_param_list({c.module(1)}, 1);
    const std::string preset = "general: {scope: shared, type: preset, id: full}\ndata: {in_gain: 0.1, hc_on: 0.2}\n";
    ASSERT_TRUE(parse("shared", "preset", "full", preset));
    EXPECT_NE(out.find("locked param[in_gain]"), std::string::npos);
    EXPECT_FLOAT_EQ(gain.cur.value, 0.5f);
    EXPECT_FLOAT_EQ(hc.cur.value, 0.2f);
    const std::string state = "general: {scope: shared, type: state}\ndata: {in_gain: 0.1}\n";
    ASSERT_TRUE(parse("shared", "state", "", state));
    EXPECT_FLOAT_EQ(gain.cur.value, 0.1f);
    EXPECT_NE(out.find("info: no [buffer] section"), std::string::npos);
}

TEST_F(Presets, ListValuesAndAliases) {
    Param& ab = c.ui_sh(state_ab);
    Param& on = c.ui_sh(locked_param_list_on);
    const std::string doc = "general: {scope: shared, type: state}\n"
                            "data: {state_ab: C, preset_last_loc: 'Full | a | b | c'}\n";
    ASSERT_TRUE(parse("shared", "state", "", doc));
    EXPECT_EQ(ab.cur.list_index, 2);
    ASSERT_TRUE(parse("shared", "state", "", "general: {scope: shared, type: state}\ndata: {state_ab: Z}\n"));
    EXPECT_EQ(ab.cur.list_index, -1); // a label that no longer exists: no selection
    (void)on;
    // A key that is a parameter's alias loads into it.
    Param& type = *c.core_param_ptr(grp_ui_sh_fs, 0, fs_type);
    EXPECT_EQ(std::string(as_view(type.alias)), "fs_type[preset]");
}

TEST_F(Presets, StateBuffersRoundTrip) {
    gain.set_value(0.3f);
    ASSERT_TRUE(c.params().copy_slot(-1, 2)); // slot C holds 0.3
    ASSERT_TRUE(c.params().copy_slot(-1, -2));
    const std::string doc = emit("shared", "state", "");
    EXPECT_NE(doc.find("buffer:\n  A:\n    hc_on:\n      f32: 0.500000\n"), std::string::npos) << doc;
    EXPECT_NE(doc.find("  CB:\n"), std::string::npos);
    ASSERT_TRUE(c.params().copy_slot(1, 2)); // spoil slot C
    ASSERT_TRUE(parse("shared", "state", "", doc)) << out;
    ASSERT_TRUE(c.params().select_ab_slot(2));
    EXPECT_FLOAT_EQ(gain.cur.value, 0.3f);
    // A buffer that lacks an entry warns and keeps that slot entry.
    const std::string partial = "general: {scope: shared, type: state}\ndata: {}\nbuffer:\n  A: {hc_on: {f32: 0.1}}\n";
    ASSERT_TRUE(parse("shared", "state", "", partial));
    EXPECT_NE(out.find("warning: param has no value entry\n\t[in_gain]"), std::string::npos);
}

TEST_F(Presets, PreferenceFilesAndBrokenFiles) {
    const std::string state_dir = s.dir / "data/Vantrel/product/ORVA/state";
    testing::internal::CaptureStdout();
    EXPECT_TRUE(c.save_pref_files());
    testing::internal::GetCapturedStdout();
    for (const char* f : {"/pref.yaml", "/pref_preset.yaml", "/pref_color.yaml", "/pref_app.yaml"})
        EXPECT_TRUE(fs::exists(state_dir + f)) << f;
    EXPECT_FALSE(fs::exists(state_dir + "/pref_plg.yaml"));
    // A state file that does not load is kept aside before it is replaced.
    // The start marked every kind as coming from the state; the kind is put
    // back to its declared state to see the failed load leave it alone.
    c.get_fs_type(0, 0).source_state = FS_TYPE::k_initial;
    s.dir.write("data/Vantrel/product/ORVA/state/state.yaml", "general: {scope: shared, type: preset}\n");
    testing::internal::CaptureStdout();
    c.load_state_files();
    c.save_state_files();
    out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("type mismatch"), std::string::npos);
    EXPECT_EQ(testsupport::read_all(state_dir + "/state.yaml.broken"), "general: {scope: shared, type: preset}\n");
    EXPECT_NE(testsupport::read_all(state_dir + "/state.yaml").find("type: state"), std::string::npos);
    EXPECT_EQ(c.get_fs_type(0, 0).source_state, FS_TYPE::k_initial); // a failed state load changes no kind
    c.load_state_files();
    EXPECT_EQ(c.get_fs_type(0, 0).source_state, FS_TYPE::k_from_state);
}

TEST_F(Presets, StateChunk) {
    gain.set_value(0.42f);
    sz::string chunk;
    ASSERT_TRUE(c.get_state_string(chunk));
    gain.set_value(0.1f);
    testing::internal::CaptureStdout();
    EXPECT_TRUE(c.set_state_string(as_view(chunk)));
    EXPECT_FALSE(c.set_state_string("\x01\x02 not yaml"));
    testing::internal::GetCapturedStdout();
    EXPECT_FLOAT_EQ(gain.cur.value, 0.42f);
}


const std::string k_state_rel = "data/Vantrel/product/ORVA/state";

/// The core's tagged lines on the console, as the product has them.
struct Core_Lines_Echoed {
    Core_Lines_Echoed() { dlog().set_echo("core", true); }
    ~Core_Lines_Echoed() { dlog().set_echo("core", false); }
};

// A state folder that cannot be written (a file where it should be: folder
// permissions do not stop root) is told at the start, on the UI's message
// line with the message page shown; every failed save names its file and
// the reason, and the close-time save's failures stay for the exit message.
TEST(Save_Failures, UnwritableStateFolderIsToldAtStartAndEachFailedSaveNamed) {
    Core_Lines_Echoed echoed;
    testsupport::Temp_Dir dir;
    Xdg_Env env(dir);
    write_skin(dir);
    dir.write(k_state_rel, "a file where the state folder should be\n");
    Test_Core c;
    testing::internal::CaptureStdout();
    c.init_path();
    c.init();
    c.post_init();
    c.timers().stop_timer(Core::k_timer_update);
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("error: preferences and state cannot be saved: the state folder [" + dir / k_state_rel +
                       "] is not writable: Not a directory"),
              std::string::npos)
        << out;
    EXPECT_NE(std::string(c.ui_sh(file_save_info).get_text_value()).find("will not be saved: Not a directory"),
              std::string::npos);

    Fake_UI_Wnd wnd;
    c.set_ui_wnd(&wnd);
    testing::internal::CaptureStdout();
    c.on_ui_created();
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(std::string(c.core_param_ptr(grp_ui_sh_page, 1)->get_display_text()), "msg");

    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    EXPECT_FALSE(c.save_file_preset(sz::string(dir / k_state_rel + "/mine.yaml")));
    c.on_ui_closed();
    c.close();
    out = testing::internal::GetCapturedStdout();
    testing::internal::GetCapturedStderr();
    const std::string browser_line(c.core_param_ptr(grp_ui_sh_fs, 0, fs_info)->get_text_value());
    EXPECT_NE(browser_line.find("error: preset not saved: Not a directory ["), std::string::npos) << browser_line;
    EXPECT_NE(out.find("error: preset not saved [" + dir / k_state_rel + "/mine.yaml]: Not a directory"),
              std::string::npos)
        << out;

    const std::vector<Core::Save_Failure> all = c.save_failures();
    const std::vector<Core::Save_Failure> last = c.close_save_failures();
    // The preset, the preferences when the UI closed, then the close-time
    // save: four preference files (unchanged since the UI closed: counted
    // again, not written again) and the state.
    ASSERT_EQ(last.size(), 5u);
    EXPECT_EQ(all.size(), 1u + 4u + last.size());
    const char* files[] = {"/pref.yaml", "/pref_preset.yaml", "/pref_color.yaml", "/pref_app.yaml", "/state.yaml"};
    for (std::size_t i = 0; i < last.size(); ++i) {
        EXPECT_EQ(std::string(last[i].path), dir / k_state_rel + files[i]);
        EXPECT_EQ(std::string(last[i].what), i < 4 ? "preferences" : "state");
        EXPECT_EQ(std::string(last[i].reason), "Not a directory");
        // Each file is tried, and its failure told, once.
        const std::string line = std::string("not saved [") + dir / k_state_rel + files[i] + "]";
        const std::size_t first = out.find(line);
        EXPECT_NE(first, std::string::npos) << files[i];
        EXPECT_EQ(out.find(line, first + 1), std::string::npos) << files[i] << "\n" << out;
    }
}

// Starts a core on the test's folders as the standalone does (state files
// read after `init`), with the core's lines on the captured console.
std::unique_ptr<Test_Core> start_core_reading_state(std::string& out) {
    auto c = std::make_unique<Test_Core>();
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    c->init_path();
    c->init();
    c->post_init();
    c->timers().stop_timer(Core::k_timer_update);
    c->load_state_files();
    out = testing::internal::GetCapturedStdout();
    testing::internal::GetCapturedStderr();
    return c;
}

void close_quietly(Test_Core& c) {
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    c.close();
    testing::internal::GetCapturedStdout();
    testing::internal::GetCapturedStderr();
}

// A preference or state file found damaged, or read only in part, is named
// at start with the reason and kept beside itself (the bytes read, or the
// file itself when it cannot be read) before the close-time save replaces
// it; an earlier kept copy is never replaced.
TEST(Damaged_Files, AreNamedAtStartAndKeptBeforeTheyAreReplaced) {
    Core_Lines_Echoed echoed;
    // A complete state of this product, to cut short.
    std::string whole;
    {
        Started_Core s;
        sz::string text;
        ASSERT_TRUE(s.core->emit_preset_yaml("shared", "state", "", s.core->state_hdr, text));
        whole = std::string(text);
    }
    const std::size_t in_c = whole.find("  C:\n");
    ASSERT_NE(in_c, std::string::npos) << whole;
    // Preferences of this product, cut at the end of their first value's line.
    std::string prefs;
    {
        Started_Core s;
        sz::string text;
        ASSERT_TRUE(s.core->emit_preset_yaml("shared", "pref", "", s.core->pref_hdr, text));
        prefs = std::string(text);
    }
    const std::size_t first_value = prefs.find('\n', prefs.find("data:\n") + 6);
    ASSERT_NE(first_value, std::string::npos) << prefs;
    struct Case {
        const char* name;
        const char* file;  // below the state folder
        std::string bytes;  // empty: a sparse file too large to read
        const char* reason;
        const char* kept_as;
        const char* earlier_copy;  // a kept copy from before, which must stay
    };
    const Case cases[] = {
        {"not YAML", "/state.yaml", "general: [broken\n", "not a YAML document", "/state.yaml.broken", nullptr},
        {"wrong type", "/pref.yaml", "general: {scope: shared, type: state}\ndata: {}\n", "type mismatch",
         "/pref.yaml.broken", nullptr},
        {"cut short", "/state.yaml", whole.substr(0, in_c + 12), "values missing, the first [C.", "/state.yaml.partial",
         nullptr},
        {"too large to read", "/pref_app.yaml", "", "cannot be read: File too large", "/pref_app.yaml.broken", nullptr},
        {"preferences cut at a line end", "/pref.yaml", prefs.substr(0, first_value + 1), "values missing, the first [",
         "/pref.yaml.partial", nullptr},
        {"an earlier copy exists", "/state.yaml", "general: {scope: shared, type: preset}\n", "type mismatch",
         "/state.yaml.broken-2", "the user's copy of last week\n"},
    };
    for (const Case& k : cases) {
        testsupport::Temp_Dir dir;
        Xdg_Env env(dir);
        write_skin(dir);
        const std::string state_dir = dir / k_state_rel;
        const std::string path = state_dir + k.file;
        if (k.bytes.empty()) fs::resize_file(dir.write(k_state_rel + k.file, ""), k_max_file_read + 1);
        else dir.write(k_state_rel + k.file, k.bytes);
        if (k.earlier_copy) dir.write(k_state_rel + k.file + ".broken", k.earlier_copy);

        std::string out;
        auto c = start_core_reading_state(out);
        const std::string info(c->ui_sh(file_save_info).get_text_value());
        EXPECT_NE(out.find("file [" + path + "] "), std::string::npos) << k.name << "\n" << out;
        EXPECT_NE(out.find(k.reason), std::string::npos) << k.name << "\n" << out;
        EXPECT_NE(out.find("kept as [" + state_dir + k.kept_as + "]"), std::string::npos) << k.name << "\n" << out;
        EXPECT_NE(info.find(std::string(k.file + 1) + " "), std::string::npos) << k.name << ": " << info;
        EXPECT_NE(info.find(k.reason), std::string::npos) << k.name << ": " << info;
        EXPECT_NE(info.find(std::string("kept as ") + (k.kept_as + 1)), std::string::npos) << k.name << ": " << info;

        close_quietly(*c);
        if (k.bytes.empty()) {
            EXPECT_EQ(fs::file_size(state_dir + k.kept_as), k_max_file_read + 1) << k.name;
        } else {
            EXPECT_EQ(testsupport::read_all(state_dir + k.kept_as), k.bytes) << k.name;
        }
        if (k.earlier_copy) {
            EXPECT_EQ(testsupport::read_all(path + ".broken"), k.earlier_copy) << k.name;
        }
        // The save wrote a whole document in the file's place.
        EXPECT_NE(testsupport::read_all(path).find("general:\n  scope:"), std::string::npos) << k.name;
    }
}

// A loop of links in a state file's place cannot be read: it is named at the
// start like any unreadable file and moved aside, and the save writes a
// file in its place.
TEST(Damaged_Files, ALoopOfLinksInAFilesPlaceIsNamedAtStart) {
    Core_Lines_Echoed echoed;
    testsupport::Temp_Dir dir;
    Xdg_Env env(dir);
    write_skin(dir);
    const std::string state_dir = dir / k_state_rel;
    fs::create_directories(state_dir);
    const std::string path = state_dir + "/state.yaml";
    fs::create_symlink("state.yaml", path);
    std::string out;
    auto c = start_core_reading_state(out);
    EXPECT_NE(out.find("error: the state file [" + path + "] was not loaded (cannot be read: " +
                       std::strerror(ELOOP)),
              std::string::npos)
        << out;
    EXPECT_NE(out.find("kept as [" + path + ".broken]"), std::string::npos) << out;
    const std::string info(c->ui_sh(file_save_info).get_text_value());
    EXPECT_NE(info.find("state.yaml not loaded"), std::string::npos) << info;
    close_quietly(*c);
    EXPECT_TRUE(fs::is_symlink(path + ".broken"));
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(path)));
}

// A file too large to read is kept aside once: put back with the same bytes
// before each start (a user restoring it), it is not copied again.
TEST(Damaged_Files, AFileTooLargeToReadIsKeptOnce) {
    Core_Lines_Echoed echoed;
    testsupport::Temp_Dir dir;
    Xdg_Env env(dir);
    write_skin(dir);
    const std::string state_dir = dir / k_state_rel;
    const std::string path = state_dir + "/pref_app.yaml";
    for (int start = 0; start < 3; ++start) {
        fs::resize_file(dir.write(k_state_rel + "/pref_app.yaml", ""), k_max_file_read + 1);
        std::string out;
        auto c = start_core_reading_state(out);
        EXPECT_NE(out.find("kept as [" + path + ".broken]"), std::string::npos) << start << "\n" << out;
        close_quietly(*c);
    }
    EXPECT_EQ(fs::file_size(path + ".broken"), k_max_file_read + 1);
    EXPECT_FALSE(fs::exists(path + ".broken-2"));
}

// Two programs that start on the same damaged file keep one copy of it: the
// second does not take the file the first one saved for the damaged one.
TEST(Damaged_Files, TwoProgramsStartingOnOneKeepTheDamagedBytes) {
    Core_Lines_Echoed echoed;
    testsupport::Temp_Dir dir;
    Xdg_Env env(dir);
    write_skin(dir);
    const std::string state = dir.write(k_state_rel + "/state.yaml", "general: {scope: shared, type: preset}\n");
    std::string out;
    auto a = start_core_reading_state(out);
    auto b = start_core_reading_state(out);
    close_quietly(*a);
    const std::string saved_by_a = testsupport::read_all(state);
    close_quietly(*b);
    EXPECT_EQ(testsupport::read_all(state + ".broken"), "general: {scope: shared, type: preset}\n");
    EXPECT_NE(saved_by_a.find("type: state"), std::string::npos);
    for (const auto& e : fs::directory_iterator(dir / k_state_rel))
        EXPECT_EQ(e.path().filename().string().find("state.yaml.broken-"), std::string::npos) << e.path();
}

// A damaged file whose copy cannot be made (here a file-size limit while
// the program starts) is never replaced: the save refuses and says why.
TEST(Damaged_Files, OneThatCouldNotBeKeptIsNotReplaced) {
    Core_Lines_Echoed echoed;
    testsupport::Temp_Dir dir;
    Xdg_Env env(dir);
    No_Factory_Data no_data(dir);
    write_skin(dir);
    const std::string damaged = "general: [" + std::string(256 * 1024, 'x') + "\n";
    const std::string state = dir.write(k_state_rel + "/state.yaml", damaged);
    std::string out;
    std::unique_ptr<Test_Core> c;
    {
        // (Large enough for the captured console, which is a file too.)
        testsupport::File_Size_Limit limit(128 * 1024);
        c = start_core_reading_state(out);
    }
    EXPECT_NE(out.find("it could not be copied aside (File too large), so it will not be replaced"), std::string::npos)
        << out;
    close_quietly(*c);
    EXPECT_EQ(testsupport::read_all(state), damaged);
    const std::vector<Core::Save_Failure> failed = c->close_save_failures();
    ASSERT_EQ(failed.size(), 1u);
    EXPECT_EQ(std::string(failed[0].path), state);
    EXPECT_NE(std::string(failed[0].reason).find("could not be copied aside"), std::string::npos);
}

// Saves that start to fail while the program runs (the folder replaced, the
// disk full) are each named with the reason; saves that work leave nothing
// to report.
TEST(Save_Failures, CloseTimeSaveFailuresNameFileAndReason) {
    struct Case {
        const char* name;
        bool replace_folder;
        rlim_t size_limit;
        const char* reason;
    };
    const Case cases[] = {{"all saved", false, RLIM_INFINITY, nullptr},
                          {"folder replaced by a file", true, RLIM_INFINITY, "Not a directory"},
                          {"disk full", false, 64, "File too large"}};
    Core_Lines_Echoed echoed;
    for (const Case& k : cases) {
        auto s = std::make_unique<Started_Core>();
        Test_Core& c = *s->core;
        EXPECT_TRUE(c.save_failures().empty()) << k.name;
        EXPECT_TRUE(std::string(c.ui_sh(file_save_info).get_text_value()).empty()) << k.name;
        testing::internal::CaptureStdout();
        EXPECT_TRUE(c.save_pref_files()) << k.name;
        testing::internal::GetCapturedStdout();
        // Changes the close must save: the preferences and the state.
        c.ui_sh(pref_ui_wnd_scale).set_value(1.5f);
        c.params().at(static_cast<uint32_t>(c.module(1))).set_value(0.75f);
        if (k.replace_folder) {
            fs::remove_all(s->dir / k_state_rel);
            s->dir.write(k_state_rel, "x");
        }
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        {
            testsupport::File_Size_Limit limit(k.size_limit);
            c.close();
        }
        const std::string out = testing::internal::GetCapturedStdout();
        testing::internal::GetCapturedStderr();
        const std::vector<Core::Save_Failure> failed = c.close_save_failures();
        if (!k.reason) {
            EXPECT_TRUE(failed.empty()) << k.name << ": " << out;
            continue;
        }
        // The files whose parameters changed since they were written.
        ASSERT_EQ(failed.size(), 2u) << k.name << ": " << out;
        EXPECT_EQ(std::string(failed[0].path), s->dir / k_state_rel + "/pref.yaml") << k.name;
        EXPECT_EQ(std::string(failed[1].path), s->dir / k_state_rel + "/state.yaml") << k.name;
        for (const Core::Save_Failure& f : failed) {
            EXPECT_EQ(std::string(f.reason), k.reason) << k.name << " " << f.path.c_str();
            // (The captured console is a file under the size limit too.)
            if (k.size_limit == RLIM_INFINITY) {
                EXPECT_NE(out.find(std::string("error: ") + f.what.c_str() + " not saved [" + f.path.c_str() + "]: " +
                                   k.reason),
                          std::string::npos)
                    << k.name << ": " << out;
            }
        }
        EXPECT_NE(std::string(c.ui_sh(file_save_info).get_text_value()).find(k.reason), std::string::npos) << k.name;
        if (k.size_limit != RLIM_INFINITY) {
            // The old files stay whole.
            EXPECT_NE(testsupport::read_all(s->dir / k_state_rel + "/pref.yaml").find("type: pref"), std::string::npos);
        }
    }
}

// A close writes only the files whose parameters give another text than
// the file was read with: an instance that changed nothing writes nothing.
// (A file that is rewritten loses the comment the test adds to it.)
TEST(Save_Changes, CloseWritesOnlyTheFilesThatChanged) {
    const char* files[] = {"/pref.yaml", "/pref_preset.yaml", "/pref_color.yaml", "/pref_app.yaml", "/state.yaml"};
    struct Case {
        const char* name;
        void (*change)(Test_Core&);
        std::set<std::string> rewritten;
    };
    const Case cases[] = {
        {"nothing changed", [](Test_Core&) {}, {}},
        {"window scale", [](Test_Core& c) { c.ui_sh(pref_ui_wnd_scale).set_value(1.5f); }, {"/pref.yaml"}},
        {"a state value",
         [](Test_Core& c) { c.params().at(static_cast<uint32_t>(c.module(1))).set_value(0.75f); },
         {"/state.yaml"}},
        {"display texts formatted after the read",
         [](Test_Core& c) {
             c.ui_sh(pref_ui_wnd_scale).cur.display_text = sz::string("150.0");
             c.params().at(static_cast<uint32_t>(c.module(1))).cur.display_text = sz::string("-3.1 dB");
         },
         {}},
        {"a value moved below the written digits",
         [](Test_Core& c) {
             Param& p = c.params().at(static_cast<uint32_t>(c.module(1)));
             p.cur.value = std::nextafter(p.cur.value, 2.0f);
         },
         {}},
        {"changed and changed back",
         [](Test_Core& c) {
             c.ui_sh(pref_ui_wnd_scale).set_value(2.0f);
             c.ui_sh(pref_ui_wnd_scale).set_value(1.5f);
         },
         {}},
    };
    testsupport::Temp_Dir dir;
    Xdg_Env env(dir);
    write_skin(dir);
    auto run = [&](void (*change)(Test_Core&)) {
        testing::internal::CaptureStdout();
        {
            Test_Core c;
            c.init_path();
            c.init();
            c.post_init();
            c.timers().stop_timer(Core::k_timer_update);
            c.load_state_files();
            change(c);
        }
        return testing::internal::GetCapturedStdout();
    };
    run([](Test_Core&) {}); // the first close writes every file
    for (const Case& k : cases) {
        for (const char* f : files) {
            std::ofstream(dir / k_state_rel + f, std::ios::app) << "# kept\n";
        }
        const std::string out = run(k.change);
        for (const char* f : files) {
            const bool kept = testsupport::read_all(dir / k_state_rel + f).find("# kept") != std::string::npos;
            EXPECT_EQ(kept, k.rewritten.count(f) == 0) << k.name << " " << f << "\n" << out;
        }
    }
}

} // namespace
} // namespace coretest
