#include "core/Core_Fixture.h"

#include "foundation/Debug_Log.h"
#include "platform/Platform.h"

#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

namespace coretest {
namespace {

using testsupport::thread_count;
using testsupport::thread_count_settled;

namespace fs = std::filesystem;

TEST(CoreObject, FreshCore) {
    testing::internal::CaptureStdout(); // the cores' destructors print
    Test_Core a, b;
    EXPECT_EQ(b.instance_id(), a.instance_id() + 1);
    EXPECT_EQ(a.dsp(), nullptr);
    EXPECT_EQ(a.ui_wnd(), nullptr);
    EXPECT_TRUE(a.folder(root_dir).empty());
    EXPECT_EQ(a.fs_type_count(0), 0);
    EXPECT_EQ(a.fs_type_count(1), 0);
    EXPECT_EQ(a.app_flag(), 1);
    EXPECT_EQ(a.info.host_kind, k_host_app);
    // Base behaviours of the product hooks.
    EXPECT_EQ(a.Core::get_dsp_buf_size_for_mode(3, 256), 256);
    EXPECT_TRUE(a.Core::set_file_slot(1));
    EXPECT_EQ(a.Core::get_file_slot_param(1), 0);
    EXPECT_EQ(a.Core::impl_process_cmd({"X"}), 0);
    // Same seed: every instance draws the same noise, inside [-1, 1).
    for (int i = 0; i < 100; ++i) {
        const float x = a.noise.next();
        EXPECT_EQ(x, b.noise.next());
        EXPECT_GE(x, -1.0f);
        EXPECT_LT(x, 1.0f);
    }
    a.close();
    b.close();
    testing::internal::GetCapturedStdout();
}

TEST(CoreObject, NeverStartedCoreWritesNothing) {
    testsupport::Temp_Dir dir;
    Xdg_Env env(dir);
    testing::internal::CaptureStdout();
    { Test_Core core; }
    testing::internal::GetCapturedStdout();
    EXPECT_FALSE(fs::exists(dir / "data"));
}

TEST(CoreStartup, PhasesReportAndSeed) {
    testsupport::Temp_Dir dir;
    Xdg_Env env(dir);
    write_skin(dir);
    // What a save killed halfway left: the start removes it and logs that.
    dir.write("data/Vantrel/product/ORVA/state/.state.yaml.tmp-Ab12Cd", "half a state");
    auto core = std::make_unique<Test_Core>();
    core->debug_mode = 1;
    testing::internal::CaptureStdout();
    core->init_path();
    ASSERT_TRUE(core->init());
    core->post_init();
    testing::internal::GetCapturedStdout();
    const std::string sys = testsupport::read_all(dir / "state/Vantrel/logs/orva/sys.log");
    EXPECT_NE(sys.find("1.0.0.b632 [R] 12JAN26\n"), std::string::npos);
    EXPECT_NE(sys.find("[APP]\n"), std::string::npos);
    EXPECT_NE(sys.find("debug conf read res = 0\n"), std::string::npos);
    EXPECT_NE(sys.find("root path:\n\t[" + dir / "data" + "]"), std::string::npos);
    EXPECT_NE(sys.find("plug-in num param = 4\n"), std::string::npos);
    EXPECT_NE(sys.find("DSP VEC SIZE = 4\n"), std::string::npos);
    EXPECT_NE(sys.find("removed 1 temporary files that interrupted saves left below [" + dir / "data/Vantrel]"),
              std::string::npos)
        << sys;
    EXPECT_EQ(core->fake_dsp->inits, 1);
    EXPECT_FLOAT_EQ(core->ui_aspect, 1.6f);
    EXPECT_EQ(core->min_window_width, 480);
    EXPECT_EQ(std::string(core->preset_hdr[PRESET_HDR::product_version]), "1.0.0.b632");
    EXPECT_EQ(std::string(core->preset_hdr[PRESET_HDR::author_name]), "me");
    EXPECT_EQ(core->meter_names.size(), 3u);
    // The first run of the update procedures rebuilt the whole "HC" chain.
    EXPECT_EQ(core->hc_calls, (std::vector<int32_t>{0, 1, 2}));
    // Undo has nothing to go back to; the A/B slots hold the start values.
    Param& gain = core->params().at(static_cast<uint32_t>(core->module(1)));
    gain.set_value(0.9f);
    core->step_undo(-1);
    EXPECT_FLOAT_EQ(gain.cur.value, 0.9f);
    ASSERT_TRUE(core->params().select_ab_slot(1));
    EXPECT_FLOAT_EQ(gain.cur.value, 0.5f);

    testing::internal::CaptureStdout();
    core.reset();
    testing::internal::GetCapturedStdout();
    const std::string state = dir / "data/Vantrel/product/ORVA/state";
    for (const char* f : {"/pref.yaml", "/pref_preset.yaml", "/pref_color.yaml", "/pref_app.yaml", "/state.yaml"})
        EXPECT_TRUE(fs::exists(state + f)) << f;
}

// The start-up report says whether the root and state folders exist without
// writing into them: a host that opens many instances would pay a file's
// creation and removal in each folder per instance.
TEST(CoreStartup, PathReportWritesNothingIntoTheFolders) {
    testsupport::Temp_Dir dir;
    Xdg_Env env(dir);
    write_skin(dir);
    const std::string root = dir / "data";
    const std::string state = root + "/Vantrel/product/ORVA/state";
    fs::create_directories(state);
    const int watch = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    ASSERT_GE(watch, 0);
    for (const std::string& folder : {root, state})
        ASSERT_GE(::inotify_add_watch(watch, folder.c_str(), IN_CREATE | IN_DELETE | IN_MOVED_TO), 0) << folder;
    auto core = std::make_unique<Test_Core>(Deliverable{0, k_host_clap});
    core->debug_mode = 1;
    testing::internal::CaptureStdout();
    core->init_path();
    testing::internal::GetCapturedStdout();
    alignas(inotify_event) char events[4096];
    const ssize_t got = ::read(watch, events, sizeof events);
    std::string names;
    for (ssize_t at = 0; at < got;) {
        const auto* e = reinterpret_cast<const inotify_event*>(events + at);
        names += std::string(e->len ? e->name : "?") + " ";
        at += static_cast<ssize_t>(sizeof(inotify_event) + e->len);
    }
    EXPECT_LE(got, 0) << names;
    ::close(watch);
    EXPECT_EQ(std::string(core->folder(root_dir).c_str()), root);
    testing::internal::CaptureStdout();
    core.reset();
    testing::internal::GetCapturedStdout();
}

TEST(CoreStartup, MissingColourMapEndsInitAndKeepsFiles) {
    testsupport::Temp_Dir dir;
    Xdg_Env env(dir);
    No_Factory_Data no_data(dir);
    const std::string pref = dir.write("data/Vantrel/product/ORVA/state/pref.yaml", "user: file\n");
    auto core = std::make_unique<Test_Core>();
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    core->init_path();
    EXPECT_FALSE(core->init());
    core->post_init(); // must survive without parameters
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(core->dsp(), nullptr);
    EXPECT_EQ(core->params().size(), 0);
    core->on_ui_created();
    core.reset();
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(testsupport::read_all(pref), "user: file\n");
}

// The product's data is installed once per process for a data folder: a
// further core finds it done and walks nothing (a file removed since stays
// away) until the list of installed files changes. A plug-in core installs
// and writes only when readied (its first real use) and reads the product's
// own copy of what is not installed yet.
TEST(FactoryData, InstalledOncePerProcessAndByPluginsOnlyWhenReadied) {
    testsupport::Temp_Dir dir;
    Xdg_Env env(dir);
    write_skin(dir);
    const std::string res = "Vantrel/product/ORVA/res/h_ref.csv";
    const std::string own = dir.write("factory/" + res, "frequency_hz,level\n1000,0\n");
    platform::set_factory_data_folder(dir / "factory");
    const std::string installed = dir / ("data/" + res);
    const std::string state = dir / "data/Vantrel/product/ORVA/state";
    auto start = [](Deliverable d) {
        auto c = std::make_unique<Test_Core>(d);
        testing::internal::CaptureStdout();
        c->init_path();
        EXPECT_TRUE(c->init());
        c->post_init();
        c->timers().stop_timer(Core::k_timer_update);
        testing::internal::GetCapturedStdout();
        return c;
    };
    auto close = [](std::unique_ptr<Test_Core>& c) {
        testing::internal::CaptureStdout();
        c.reset();
        testing::internal::GetCapturedStdout();
    };
    const Deliverable plugin{0, k_host_clap}, app{1, k_host_app};

    auto c = start(plugin); // looked at only, as a host's scan does
    EXPECT_FALSE(fs::exists(installed));
    EXPECT_EQ(std::string(c->readable_data_file(sz::string(installed))), own);
    close(c);
    EXPECT_FALSE(fs::exists(installed));
    EXPECT_FALSE(fs::exists(state));

    c = start(plugin);
    testing::internal::CaptureStdout();
    EXPECT_TRUE(c->prepare_data_folders());
    EXPECT_FALSE(c->prepare_data_folders());
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(testsupport::read_all(installed), testsupport::read_all(own));
    EXPECT_EQ(std::string(c->readable_data_file(sz::string(installed))), installed);
    close(c);
    EXPECT_TRUE(fs::exists(state + "/pref.yaml"));

    fs::remove(installed);
    c = start(app);
    close(c);
    EXPECT_FALSE(fs::exists(installed)); // done in this process: not walked again
    fs::remove(state + "/factory_files.txt");
    c = start(app);
    close(c);
    EXPECT_TRUE(fs::exists(installed)); // its list changed: installed again
    platform::set_factory_data_folder("");
}

/// The folder's change time (a file made or removed in it moves it).
int64_t change_time_ns(const std::string& folder) {
    struct stat st {};
    if (::stat(folder.c_str(), &st) != 0) return -1;
    return static_cast<int64_t>(st.st_ctim.tv_sec) * 1000000000 + st.st_ctim.tv_nsec;
}

// The instances a host opens one after the other probe their state folder
// once: a folder found writable and unchanged since is not probed again (a
// probe makes and removes a file, which would move the folder's change
// time), while a change in the folder, or a file in its place, makes the
// next check probe again and tell what it finds.
TEST(StateFolder, WritableFolderIsProbedOnceWhileItStaysAsItWas) {
    testsupport::Temp_Dir dir;
    dir.mkdir("state");
    const std::string state = dir / "state";
    const auto pause = [] { std::this_thread::sleep_for(std::chrono::milliseconds(50)); };  // past a time stamp step
    ASSERT_EQ(Core::state_folder_write_error(sz::string(state)), 0);
    const int64_t probed = change_time_ns(state);
    pause();
    EXPECT_EQ(Core::state_folder_write_error(sz::string(state)), 0);
    EXPECT_EQ(change_time_ns(state), probed);  // not probed again

    dir.write("state/pref.yaml", "a: 1\n");  // a save in it
    const int64_t saved = change_time_ns(state);
    pause();
    EXPECT_EQ(Core::state_folder_write_error(sz::string(state)), 0);
    EXPECT_GT(change_time_ns(state), saved);  // probed again

    fs::remove_all(state);
    dir.write("state", "a file where the state folder should be\n");
    EXPECT_EQ(Core::state_folder_write_error(sz::string(state)), ENOTDIR);
    fs::remove(state);
    EXPECT_EQ(Core::state_folder_write_error(sz::string(state)), ENOENT);
    dir.mkdir("state");
    EXPECT_EQ(Core::state_folder_write_error(sz::string(state)), 0);
}

/// Names of the folders opened (for listing) among the watched ones.
std::string opened_folders(int watch) {
    alignas(inotify_event) char events[4096];
    std::string names;
    for (ssize_t got; (got = ::read(watch, events, sizeof events)) > 0;)
        for (ssize_t at = 0; at < got;) {
            const auto* e = reinterpret_cast<const inotify_event*>(events + at);
            names += std::to_string(e->wd) + " ";
            at += static_cast<ssize_t>(sizeof(inotify_event) + e->len);
        }
    return names;
}

// A further core's start-up takes the listing of a folder tree an earlier
// start-up of the process made, without opening its folders, while each of
// them is as it was and had been for a while; a change anywhere in the tree
// (a file in a sub-folder) is listed at the next start-up.
TEST(StartListing, AFurtherStartUpListsAnUnchangedTreeWithoutWalkingIt) {
    testsupport::Temp_Dir dir;
    Xdg_Env env(dir);
    write_skin(dir);
    const std::string profiles = dir / "data/Vantrel/product/ORVA/profiles";
    dir.write("data/Vantrel/product/ORVA/profiles/Mine/Tests/a.csv", "x\n");
    dir.write("data/Vantrel/product/ORVA/profiles/Factory/Default/h_default.csv", "x\n");
    std::this_thread::sleep_for(std::chrono::milliseconds(1100));  // settled
    auto start = [] {
        auto c = std::make_unique<Test_Core>(Deliverable{0, k_host_clap});
        c->file_slots = 2;
        testing::internal::CaptureStdout();
        c->init_path();
        EXPECT_TRUE(c->init());
        testing::internal::GetCapturedStdout();
        return c;
    };
    auto names = [](Test_Core& c, int32_t slot) {
        std::string all;
        const FS_NODE& root = c.get_fs_type(1, slot).tree;
        for (const FS_NODE& bank : root.children)
            for (const FS_NODE& folder : bank.children)
                for (const FS_NODE& file : folder.children)
                    all += std::string(bank.name) + "/" + std::string(folder.name) + "/" + std::string(file.name) + " ";
        return all;
    };
    auto first = start();
    EXPECT_EQ(names(*first, 0), "Factory/Default/h_default Mine/Tests/a ");

    const int watch = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    ASSERT_GE(watch, 0);
    for (const std::string& f : {profiles, profiles + "/Mine", profiles + "/Mine/Tests", profiles + "/Factory/Default"})
        ASSERT_GE(::inotify_add_watch(watch, f.c_str(), IN_OPEN), 0) << f;
    auto second = start();
    EXPECT_EQ(opened_folders(watch), "");
    for (int32_t slot : {0, 1}) EXPECT_EQ(names(*second, slot), names(*first, 0)) << slot;
    EXPECT_EQ(std::string(second->get_fs_type(1, 1).tree.children.at(0).key), "profile[2]");
    ::close(watch);

    dir.write("data/Vantrel/product/ORVA/profiles/Mine/Tests/b.csv", "x\n");
    auto third = start();
    EXPECT_EQ(names(*third, 1), "Factory/Default/h_default Mine/Tests/a Mine/Tests/b ");
    testing::internal::CaptureStdout();
    first.reset();
    second.reset();
    third.reset();
    testing::internal::GetCapturedStdout();
}

TEST(CoreUpdate, ProceduresAreGated) {
    Started_Core s;
    Test_Core& c = *s.core;
    c.hc_calls.clear();
    c.upd_proc(k_proc_hc).set_flag(0, 1, 0);
    c.upd_proc(k_proc_ui).set_all(-1, 1);
    c.fake_dsp->set_busy();
    c.run_update_procs();
    EXPECT_TRUE(c.hc_calls.empty()); // engine busy: "HC" waits
    EXPECT_EQ(c.ui_calls, 0);        // no UI window: "UI" waits
    c.fake_dsp->clear_busy();
    Fake_UI_Wnd wnd;
    c.set_ui_wnd(&wnd);
    c.run_update_procs();
    EXPECT_EQ(c.hc_calls, (std::vector<int32_t>{1}));
    EXPECT_EQ(c.ui_calls, 0); // window present but the UI is not ready yet
    c.on_ui_created();
    c.run_update_procs();
    EXPECT_EQ(c.ui_calls, 1);
    testing::internal::CaptureStdout();
    c.on_ui_closed();
    testing::internal::GetCapturedStdout();
}

TEST(CoreUpdate, ThrowingUpdateFunctionIsLoggedOnce) {
    Started_Core s;
    Test_Core& c = *s.core;
    c.upd_proc(k_proc_hc).fn(0).f1 = [&](int i) {
        if (i == 0) throw std::runtime_error("boom");
        c.hc_calls.push_back(i);
    };
    c.hc_calls.clear();
    dlog().set_echo("core", true);
    testing::internal::CaptureStdout();
    for (int i = 0; i < 3; ++i) {
        c.upd_proc(k_proc_hc).set_all(0, 1);
        c.run_update_procs();
    }
    const std::string out = testing::internal::GetCapturedStdout();
    dlog().set_echo("core", false);
    // Reported once; the other elements still ran and the procedure is idle.
    EXPECT_EQ(out, "error: update function [HC][module] failed: boom\n");
    EXPECT_EQ(c.hc_calls, (std::vector<int32_t>{1, 2, 1, 2, 1, 2}));
    EXPECT_FALSE(c.upd_proc(k_proc_hc).running());
}

TEST(CoreLifecycle, HundredCoresLeaveNoThread) {
    testsupport::Temp_Dir dir;
    Xdg_Env env(dir);
    write_skin(dir);
    const int before = thread_count();
    testing::internal::CaptureStdout();
    for (int i = 0; i < 100; ++i) {
        Test_Core core;
        core.init_path();
        core.init();
        core.post_init(); // timer 0 runs from here
        core.params().at(static_cast<uint32_t>(core.module(0))).set_value(0.1f * static_cast<float>(i % 10));
        core.flush_param_changes(-1, k_src_ui);
    }
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(thread_count_settled(before), before);
}

} // namespace
} // namespace coretest
