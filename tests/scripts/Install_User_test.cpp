// The per-user install as a user runs it, in a temporary home: after
// `scripts/install-user` a CLAP host searching ~/.clap and a VST3 host
// searching ~/.vst3 load working plug-ins (their data found, the editor
// built from the shipped skin), `OrvaStudio` starts by name from the
// user's PATH, and `--uninstall` leaves nothing of what the install put.

#include "Clap_Test_Host.h"
#include "app/X_Session.h"
#include "foundation/Files.h"
#include "plugin/VST3_Host.h"
#include "support/GL_Test_Context.h"
#include "support/Temp_Dir.h"
#include "support/X_Host_Window.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <set>
#include <string>
#include <thread>

namespace {

namespace fs = std::filesystem;
using testsupport::X_Host_Window;

/// Every path below `root` (files and folders), relative to it.
std::set<std::string> tree(const std::string& root) {
    std::set<std::string> paths;
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(root, ec); !ec && it != fs::recursive_directory_iterator();
         it.increment(ec))
        paths.insert(fs::relative(it->path(), root).string());
    return paths;
}

/// Distinct colours of a host window's first child after `frames` rounds
/// of `tick` (the host's loop driving the editor).
template <class Tick>
std::size_t drawn_colours(X_Host_Window& host, Tick tick, int frames = 40) {
    for (int i = 0; i < frames; ++i) {
        tick();
        std::this_thread::sleep_for(std::chrono::milliseconds(16));
    }
    int32_t w = 0, h = 0;
    return X_Host_Window::distinct_colours(host.capture(host.child(), w, h));
}

struct Install_User : ::testing::Test {
    void SetUp() override {
        std::string why;
        if (!testsupport::ensure_display(why)) GTEST_SKIP() << why;
        // The plug-ins loaded here read the same variables as the script and
        // the program: a home of the test's own, no other data folders.
        setenv("HOME", home.c_str(), 1);
        unsetenv("XDG_DATA_HOME");
        unsetenv("XDG_STATE_HOME");
        setenv("XDG_DATA_DIRS", (dir / "no-data").c_str(), 1);
        fs::create_directories(home);
    }
    int script(const std::vector<std::string>& args) {
        std::vector<std::string> argv = {"bash", ORVA_INSTALL_USER};
        argv.insert(argv.end(), args.begin(), args.end());
        return apptest::run_command(argv, {"HOME=" + home}, std::chrono::seconds(300));
    }
    // A host's first real use of the installed CLAP plug-in: one instance
    // activated and closed, which copies the product's data into the
    // user's data folder.
    void use_the_installed_clap() {
        claptest::Module module(home + "/.clap/QK_Orva.clap");
        ASSERT_TRUE(module.init());
        claptest::Host host;
        const clap_plugin_factory_t* factory = module.factory();
        ASSERT_NE(factory, nullptr);
        claptest::Instance inst(factory->create_plugin(factory, host.clap(), "com.vantrel.orva"));
        ASSERT_NE(inst.plugin, nullptr);
        ASSERT_TRUE(inst.plugin->init(inst.plugin));
        ASSERT_TRUE(host.activate(inst.plugin, 48000.0, 1, 512));
        inst.plugin->deactivate(inst.plugin);
        inst.reset();
        module.entry()->deinit();
    }
    testsupport::Temp_Dir dir;
    const std::string home = dir / "home";
};

TEST_F(Install_User, PluginsAndProgramWorkFromTheUsersFoldersAndUninstallRemovesThem) {
    const std::set<std::string> before = tree(home);
    ASSERT_EQ(script({"--build-dir", ORVA_BUILD_TREE}), 0);
    for (const char* f : {"/.local/bin/OrvaStudio", "/.local/share/orva/common/Vantrel/product/ORVA/res/h_ref.csv",
                          "/.clap/QK_Orva.clap", "/.vst3/QK_Orva.vst3/Contents/x86_64-linux/QK_Orva.so",
                          "/.vst3/QK_Orva.vst3/Contents/Resources/common"})
        ASSERT_TRUE(fs::exists(home + f)) << f;
    std::set<std::string> installed;
    for (const std::string& p : tree(home))
        if (!before.count(p)) installed.insert(p);
    // A second run updates in place.
    ASSERT_EQ(script({"--build-dir", ORVA_BUILD_TREE}), 0);

    {
        // CLAP from ~/.clap: its data from ~/.local/share/orva (nothing lies
        // beside it); the latency shows the core has its parameters.
        claptest::Module module(home + "/.clap/QK_Orva.clap");
        ASSERT_NE(module.entry(), nullptr);
        ASSERT_TRUE(module.init());
        claptest::Host host;
        const clap_plugin_factory_t* factory = module.factory();
        ASSERT_NE(factory, nullptr);
        claptest::Instance inst(factory->create_plugin(factory, host.clap(), "com.vantrel.orva"));
        ASSERT_NE(inst.plugin, nullptr);
        const clap_plugin_t* p = inst.plugin;
        ASSERT_TRUE(p->init(p));
        ASSERT_TRUE(host.activate(p, 48000.0, 1, 512));
        EXPECT_GT(inst.ext<clap_plugin_latency_t>(CLAP_EXT_LATENCY)->get(p), 0u) << "the module found no data";
        const auto* gui = inst.ext<clap_plugin_gui_t>(CLAP_EXT_GUI);
        ASSERT_TRUE(gui->create(p, CLAP_WINDOW_API_X11, false));
        uint32_t w = 0, h = 0;
        ASSERT_TRUE(gui->get_size(p, &w, &h));
        X_Host_Window window(static_cast<int32_t>(w), static_cast<int32_t>(h));
        clap_window_t parent{};
        parent.api = CLAP_WINDOW_API_X11;
        parent.x11 = window.window();
        ASSERT_TRUE(gui->set_parent(p, &parent));
        gui->show(p);
        EXPECT_GT(drawn_colours(window, [&] { host.run_gui(p); }), 16u) << "the CLAP editor drew no product UI";
        gui->destroy(p);
        p->deactivate(p);
        inst.reset();
        module.entry()->deinit();
    }
    {
        // VST3 from ~/.vst3: the bundle carries its data.
        vst3host::Module module(home + "/.vst3/QK_Orva.vst3/Contents/x86_64-linux/QK_Orva.so");
        ASSERT_TRUE(module.ok());
        Steinberg::PClassInfo info{};
        ASSERT_EQ(module.factory()->getClassInfo(0, &info), Steinberg::kResultOk);
        vst3host::Run_Loop loop;
        vst3host::Host_Context context(&loop);
        vst3host::Instance inst(module.factory(), info.cid, &context);
        ASSERT_TRUE(inst.ok());
        ASSERT_EQ(inst.start(48000.0, 512), Steinberg::kResultOk);
        EXPECT_GT(inst.processor->getLatencySamples(), 0u) << "the bundle found no data";
        vst3host::Plug_Frame frame(&loop);
        Steinberg::IPlugView* view = inst.controller->createView(Steinberg::Vst::ViewType::kEditor);
        ASSERT_NE(view, nullptr);
        view->setFrame(&frame);
        Steinberg::ViewRect rect;
        view->getSize(&rect);
        {
            X_Host_Window window(rect.getWidth(), rect.getHeight());
            void* parent = reinterpret_cast<void*>(window.window());
            ASSERT_EQ(view->attached(parent, Steinberg::kPlatformTypeX11EmbedWindowID), Steinberg::kResultOk);
            EXPECT_GT(drawn_colours(window,
                                    [&] {
                                        loop.fire_fds();
                                        loop.fire();
                                    }),
                      16u)
                << "the VST3 editor drew no product UI";
            view->removed();
        }
        view->setFrame(nullptr);
        view->release();
    }
    {
        // The program by name from the user's PATH, on an X server of its own.
        apptest::Xvfb_Server xvfb;
        ASSERT_FALSE(xvfb.display().empty());
        apptest::Child_Process program(
            {"/bin/sh", "-c", "exec OrvaStudio"},
            {"DISPLAY=" + xvfb.display(), "HOME=" + home, "PATH=" + home + "/.local/bin:/usr/bin:/bin",
             "XDG_DATA_DIRS=" + (dir / "no-data"), "JACK_NO_START_SERVER=1"},
            dir / "program.txt");
        apptest::X_Client x(xvfb.display());
        ASSERT_NE(x.wait_window("ORVA STUDIO"), 0u) << program.output();
        ::kill(program.pid(), SIGTERM);
        EXPECT_EQ(program.wait_exit(std::chrono::seconds(30)), 0) << program.output();
        const std::string out = program.output();
        EXPECT_EQ(out.find("could not be built"), std::string::npos) << out;
        // Its diagnostic lines went to its log, not the console.
        for (const char* line : {"dbg level", "instance id", "Stopping all timers"})
            EXPECT_EQ(out.find(line), std::string::npos) << line << "\n" << out;
        EXPECT_NE(out.find("shutdown: core closed"), std::string::npos) << out;
    }

    ASSERT_EQ(script({"--uninstall"}), 0);
    const std::set<std::string> after = tree(home);
    // What the install put is gone; a folder it made stays only while it
    // holds the user's own files (the plug-ins and the program wrote their
    // data and logs below ~/.local).
    for (const std::string& p : installed) {
        if (!after.count(p)) continue;
        const auto user_file_inside = [&](const std::string& q) {
            return q.size() > p.size() && q.compare(0, p.size() + 1, p + "/") == 0 && !installed.count(q);
        };
        const bool holds_user_files =
            fs::is_directory(home + "/" + p) && std::any_of(after.begin(), after.end(), user_file_inside);
        EXPECT_TRUE(holds_user_files) << p << " was left behind";
    }
    EXPECT_FALSE(fs::exists(home + "/.local/share/orva"));
    EXPECT_FALSE(fs::exists(home + "/.clap"));
    EXPECT_FALSE(fs::exists(home + "/.vst3"));
    EXPECT_FALSE(fs::exists(home + "/.local/bin"));
}

// A host's first use of an instance (its activation; a scan alone writes
// nothing) copies the product's data into the user's data folder. The uninstall takes those copies while they
// are unchanged, with the folders they leave empty; a copy the user changed,
// a file the user made and anything the list names outside the data folder
// stay.
TEST_F(Install_User, UninstallRemovesUnchangedDataCopiesAndKeepsTheUsersFiles) {
    ASSERT_EQ(script({"--build-dir", ORVA_BUILD_TREE}), 0);
    ASSERT_NO_FATAL_FAILURE(use_the_installed_clap());
    const std::string data = home + "/.local/share";
    const std::string product = data + "/Vantrel/product/ORVA";
    const std::string list = product + "/state/factory_files.txt";
    std::vector<std::string> copied;
    std::istringstream lines(testsupport::read_all(list));
    for (std::string line; std::getline(lines, line);)
        copied.push_back(line.substr(line.rfind('\t') + 1));
    ASSERT_GT(copied.size(), 10u) << "the instance copied no data";
    const std::string changed_rel = "Vantrel/product/ORVA/skin/default/ui.yaml";
    ASSERT_NE(std::find(copied.begin(), copied.end(), changed_rel), copied.end());
    const std::string changed = data + "/" + changed_rel;
    testsupport::Temp_Dir::write_abs(changed, testsupport::read_all(changed) + "\n# mine\n");
    const std::string own = product + "/skin/default/views/mine.yaml";
    testsupport::Temp_Dir::write_abs(own, "mine: {}\n");
    const std::string outside = home + "/outside.txt";
    testsupport::Temp_Dir::write_abs(outside, "not the product's");
    {
        std::ofstream more(list, std::ios::app);
        more << factory_file_hash("not the product's") << "\t1\t1\t1\t1\t../../outside.txt\n";
    }

    ASSERT_EQ(script({"--uninstall"}), 0);
    for (const std::string& rel : copied) {
        if (rel != changed_rel) {
            EXPECT_FALSE(fs::exists(data + "/" + rel)) << rel;
        }
    }
    EXPECT_TRUE(fs::exists(changed));
    EXPECT_TRUE(fs::exists(own));
    EXPECT_TRUE(fs::exists(outside));
    // The list keeps the copy that stayed.
    const std::string left = testsupport::read_all(list);
    EXPECT_NE(left.find("\t" + changed_rel + "\n"), std::string::npos) << left;
    EXPECT_EQ(left.find("outside"), std::string::npos) << left;
    // Folders that held only copies went; those with a file of the user's stay.
    EXPECT_FALSE(fs::exists(product + "/skin/default/tpl"));
    EXPECT_FALSE(fs::exists(product + "/skin/default/views/pages"));
    EXPECT_TRUE(fs::is_directory(product + "/skin/default/views"));
}

// The uninstall removes only what the program copied: never a file reached
// through a link in the data folder (here the skin's pages folder, made a
// link to the user's own copy of it), and never a file the product's data
// does not ship, though a line of the list names it with its true hash
// (the user's state, preset, profile, that copy itself).
TEST_F(Install_User, UninstallRemovesOnlyWhatTheProgramCopied) {
    ASSERT_EQ(script({"--build-dir", ORVA_BUILD_TREE}), 0);
    ASSERT_NO_FATAL_FAILURE(use_the_installed_clap());
    const std::string data = home + "/.local/share";
    const std::string product = data + "/Vantrel/product/ORVA";
    const std::string list = product + "/state/factory_files.txt";
    const std::string pages = product + "/skin/default/views/pages";
    ASSERT_TRUE(fs::is_directory(pages));
    // The user keeps the pages elsewhere in their data and links to them.
    const std::string own_pages = data + "/Vantrel/mine/pages";
    fs::create_directories(fs::path(own_pages).parent_path());
    fs::rename(pages, own_pages);
    fs::create_symlink(own_pages, pages);
    std::vector<std::string> own_files;
    for (const auto& e : fs::directory_iterator(own_pages)) own_files.push_back(e.path().string());
    ASSERT_FALSE(own_files.empty());
    // Lines added to the list with each file's true hash.
    const char* not_shipped[] = {"Vantrel/product/ORVA/state/state.yaml", "Vantrel/product/ORVA/presets/Mine/x/mine.yaml",
                                 "Vantrel/shared/lib/profile/Mine/h_mine.csv"};
    {
        std::ofstream more(list, std::ios::app);
        for (const char* rel : not_shipped) {
            const std::string text = std::string("the user's own ") + rel + "\n";
            testsupport::Temp_Dir::write_abs(data + "/" + rel, text);
            more << factory_file_hash(text) << "\t1\t1\t1\t1\t" << rel << "\n";
        }
        const std::string copy_rel = fs::relative(own_files[0], data).string();
        more << factory_file_hash(testsupport::read_all(own_files[0])) << "\t1\t1\t1\t1\t" << copy_rel << "\n";
    }

    ASSERT_EQ(script({"--uninstall"}), 0);
    for (const std::string& f : own_files) EXPECT_TRUE(fs::exists(f)) << f << " (behind the link) was removed";
    EXPECT_TRUE(fs::is_symlink(pages));
    for (const char* rel : not_shipped) EXPECT_TRUE(fs::exists(data + "/" + rel)) << rel << " was removed";
    // The copies reached without a link went.
    EXPECT_FALSE(fs::exists(product + "/skin/default/ui.yaml"));
}

TEST_F(Install_User, RefusesAnIncompleteBuildTreeAndChangesNothing) {
    ASSERT_NE(script({"--build-dir", dir / "no-build"}), 0);
    EXPECT_TRUE(tree(home).empty());
}

} // namespace
