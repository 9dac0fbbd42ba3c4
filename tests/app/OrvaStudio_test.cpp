// The built program under an X server of its own: it starts on temporary
// XDG folders, opens its window, draws, takes a click and a key through the
// X server, quits on a close request with exit code 0 after shutting down
// in order, and finds its preferences and state again at the next start.
// Also: the failures that stop it with a message and a non-zero exit code,
// the installed program finding its data below the prefix, and a program
// streaming through a JACK server that goes away still ending on SIGTERM
// with the session saved.

#include "app/Jack_Server.h"
#include "app/X_Session.h"
#include "core/Core_Fixture.h"
#include "support/Temp_Dir.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <thread>

namespace apptest {
namespace {

namespace fs = std::filesystem;
const std::string k_title = "ORVA STUDIO";
const std::string k_state_dir = "data/Vantrel/product/ORVA/state";

struct Program_Session : testing::Test {
    testsupport::Temp_Dir dir;
    Xvfb_Server xvfb;
    int runs = 0;

    void SetUp() override {
        ASSERT_FALSE(xvfb.display().empty()) << "Xvfb did not start (package xvfb, installed by scripts/setup)";
        coretest::write_skin(dir); // the core's skin files; the UI definition is not needed yet
    }
    std::vector<std::string> env(const std::vector<std::string>& more = {}) const {
        std::vector<std::string> e = {"DISPLAY=" + xvfb.display(),   "XDG_DATA_HOME=" + dir / "data",
                                      "XDG_STATE_HOME=" + dir / "state", "XDG_DATA_DIRS=" + dir / "no-data",
                                      "HOME=" + dir / "home",          "JACK_NO_START_SERVER=1"};
        e.insert(e.end(), more.begin(), more.end());
        return e;
    }
    std::unique_ptr<Child_Process> start(const std::string& program = ORVA_PROGRAM,
                                         const std::vector<std::string>& more = {}) {
        return std::make_unique<Child_Process>(std::vector<std::string>{program}, env(more),
                                               dir / ("run" + std::to_string(++runs) + ".txt"));
    }
    void xdotool(const std::vector<std::string>& args) {
        std::vector<std::string> argv = {"xdotool"};
        argv.insert(argv.end(), args.begin(), args.end());
        ASSERT_EQ(run_command(argv, {"DISPLAY=" + xvfb.display()}, 10s), 0) << "xdotool " << args[0];
    }
    /// Closes the window as a window manager would and waits for the exit.
    int close(X_Client& x, unsigned long window, Child_Process& p) {
        x.request_close(window);
        return p.wait_exit(30s);
    }
};

TEST_F(Program_Session, OpensDrawsTakesInputAndQuitsInOrderOnClose) {
    auto p = start();
    X_Client x(xvfb.display());
    ASSERT_TRUE(x.ok());
    const unsigned long w = x.wait_window(k_title);
    ASSERT_NE(w, 0u) << p->output();

    // A drawn frame: the background and the antialiased name give many colours.
    int32_t width = 0, height = 0;
    std::vector<uint32_t> pixels;
    for (int i = 0; i < 100 && colour_count(pixels) < 3; ++i) {
        pixels = x.read_back(w, width, height);
        std::this_thread::sleep_for(50ms);
    }
    EXPECT_GE(colour_count(pixels), 3) << "the window shows no drawn frame";
    EXPECT_TRUE(p->wait_output("GL "));

    const std::string id = std::to_string(w);
    xdotool({"mousemove", "--window", id, "120", "70", "click", "1"});
    EXPECT_TRUE(p->wait_output("ui: button 0 press at [120, 70]")) << p->output();
    xdotool({"key", "--window", id, "a"});
    EXPECT_TRUE(p->wait_output("ui: character [97]")) << p->output();
    EXPECT_TRUE(p->wait_output("ui: key press")) << p->output();

    ASSERT_EQ(close(x, w, *p), 0) << p->output();
    const std::string out = p->output();
    const std::string steps[] = {"shutdown: audio closed", "shutdown: UI deleted",
                                 "shutdown: preferences and state saved", "shutdown: core closed"};
    size_t at = 0;
    for (const std::string& s : steps) {
        const size_t next = out.find(s);
        ASSERT_NE(next, std::string::npos) << s << "\n" << out;
        EXPECT_GE(next, at) << s << " out of order\n" << out;
        at = next;
    }
    for (const char* f : {"/pref.yaml", "/state.yaml"}) EXPECT_TRUE(fs::exists(dir / k_state_dir + f)) << f;
}

TEST_F(Program_Session, TerminateSignalShutsDownInOrder) {
    auto p = start();
    X_Client x(xvfb.display());
    ASSERT_NE(x.wait_window(k_title), 0u) << p->output();
    ::kill(p->pid(), SIGTERM);
    ASSERT_EQ(p->wait_exit(30s), 0) << p->output();
    EXPECT_TRUE(p->wait_output("shutdown: core closed", 1s));
    EXPECT_TRUE(fs::exists(dir / k_state_dir + "/pref.yaml"));
}

// The sound libraries' own messages while the devices are probed (ALSA's
// configuration errors for every device it names, JACK's failed connection)
// stay off the console; they go to the audio log.
TEST_F(Program_Session, StartAndCloseKeepTheDeviceProbeOffTheConsole) {
    auto p = start();
    X_Client x(xvfb.display());
    ASSERT_NE(x.wait_window(k_title), 0u) << p->output();
    ::kill(p->pid(), SIGTERM);
    ASSERT_EQ(p->wait_exit(30s), 0) << p->output();
    ASSERT_TRUE(p->wait_output("shutdown: core closed", 1s));
    const std::string out = p->output();
    for (const char* noise : {"ALSA lib", "Unknown PCM", "Cannot connect to server", "jack server is not running",
                              "JackShmReadWritePtr"})
        EXPECT_EQ(out.find(noise), std::string::npos) << noise << "\n" << out;
}

TEST_F(Program_Session, PreferencesAndStateWrittenAtExitLoadAtTheNextStart) {
    {
        auto p = start();
        X_Client x(xvfb.display());
        const unsigned long w = x.wait_window(k_title);
        ASSERT_NE(w, 0u) << p->output();
        // The user makes the window 800 wide: the UI takes its scale from it.
        xdotool({"windowsize", std::to_string(w), "800", "500"});
        int32_t width = 0, height = 0;
        for (int i = 0; i < 1000 && !(x.size(w, width, height) && width == 800); ++i) std::this_thread::sleep_for(20ms);
        ASSERT_EQ(width, 800);
        ASSERT_EQ(close(x, w, *p), 0) << p->output();
    }
    auto p = start();
    X_Client x(xvfb.display());
    const unsigned long w = x.wait_window(k_title);
    ASSERT_NE(w, 0u) << p->output();
    int32_t width = 0, height = 0;
    ASSERT_TRUE(x.size(w, width, height));
    EXPECT_EQ(width, 800) << "the window scale did not come back from the preferences";
    EXPECT_EQ(height, 500);
    ASSERT_EQ(close(x, w, *p), 0) << p->output();
    // Files that failed to load would have been kept aside as "*.broken".
    for (const auto& e : fs::directory_iterator(dir / k_state_dir))
        EXPECT_NE(e.path().extension(), ".broken") << e.path();
}

TEST_F(Program_Session, StopsWithAMessageWhenNoWindowCanBeMade) {
    struct Case {
        const char* name;
        std::vector<std::string> env;
        const char* message;
    };
    const Case cases[] = {
        {"no display", {"DISPLAY=:65000"}, "the window system did not start"},
        {"OpenGL below 3.3", {"MESA_GL_VERSION_OVERRIDE=3.0", "MESA_GLSL_VERSION_OVERRIDE=130"},
         "OpenGL 3.3 or later is needed"},
    };
    for (const Case& c : cases) {
        auto p = start(ORVA_PROGRAM, c.env);
        EXPECT_EQ(p->wait_exit(30s), 1) << c.name << "\n" << p->output();
        EXPECT_NE(p->output().find(c.message), std::string::npos) << c.name << "\n" << p->output();
    }
}

TEST_F(Program_Session, InstalledProgramFindsItsDataBelowThePrefix) {
    const std::string prefix = dir / "prefix";
    ASSERT_EQ(run_command({ORVA_CMAKE, "--install", ORVA_BUILD_TREE, "--prefix", prefix}, {}, 120s), 0);
    for (const char* f : {"/bin/OrvaStudio", "/share/orva/common/Vantrel/product/ORVA/res/h_ref.csv",
                          "/share/orva/font/DejaVuSans.ttf"})
        ASSERT_TRUE(fs::exists(prefix + f)) << f;

    // A user without data: the factory data comes from the prefix (the
    // build tree serves only binaries inside it).
    auto p = start(prefix + "/bin/OrvaStudio");
    X_Client x(xvfb.display());
    const unsigned long w = x.wait_window(k_title);
    ASSERT_NE(w, 0u) << p->output();
    EXPECT_TRUE(fs::exists(dir / "data/Vantrel/product/ORVA/res/h_ref.csv"));
    EXPECT_EQ(close(x, w, *p), 0) << p->output();
}

// A state folder that cannot be written (a file where it should be: folder
// permissions do not stop root) is said at the start; at the end every file
// not saved is named with the reason and the exit status is not 0.
TEST_F(Program_Session, UnsavedFilesAreNamedAndTheExitStatusSaysSo) {
    dir.write(k_state_dir, "a file where the state folder should be\n");
    auto p = start();
    X_Client x(xvfb.display());
    const unsigned long w = x.wait_window(k_title);
    ASSERT_NE(w, 0u) << p->output();
    EXPECT_TRUE(p->wait_output("the state folder [" + dir / k_state_dir + "] is not writable: Not a directory"))
        << p->output();
    EXPECT_EQ(close(x, w, *p), 2) << p->output();
    const std::string out = p->output();
    for (const char* f : {"/pref.yaml", "/pref_app.yaml", "/state.yaml"})
        EXPECT_NE(out.find(" not saved [" + dir / k_state_dir + f + "]: Not a directory"), std::string::npos)
            << f << "\n"
            << out;
    EXPECT_NE(out.find("shutdown: error: "), std::string::npos) << out;
    EXPECT_EQ(out.find("preferences and state saved"), std::string::npos) << out;
}

// A data folder that cannot be written (a file where it should be: folder
// permissions do not stop root) is named once at the start, the stand-in
// frame says so instead of blaming the skin, and the exit status is not 0.
TEST_F(Program_Session, AnUnwritableDataFolderIsNamedAndTheExitStatusSaysSo) {
    const std::string data = dir.write("ro-data", "a file where the data folder should be\n");
    auto p = start(ORVA_PROGRAM, {"XDG_DATA_HOME=" + data});
    X_Client x(xvfb.display());
    const unsigned long w = x.wait_window(k_title);
    ASSERT_NE(w, 0u) << p->output();
    EXPECT_TRUE(p->wait_output("the data folder [" + data + "] cannot be written: Not a directory")) << p->output();
    EXPECT_EQ(close(x, w, *p), 2) << p->output();
    const std::string out = p->output();
    EXPECT_NE(out.find("OrvaStudio: The product's data could not be installed"), std::string::npos) << out;
    for (const char* blame : {"No such file or directory", "could not be built from the skin"})
        EXPECT_EQ(out.find(blame), std::string::npos) << blame << "\n" << out;
}

// Under a file-size limit a save that passes it fails like one on a full
// disk: named with the reason, exit status 2, the old file whole and no
// temporary file left (the limit's signal does not end the program).
TEST_F(Program_Session, AFileSizeLimitFailsTheSaveLikeAFullDisk) {
    {
        auto p = start(); // installs the data and saves a state larger than the limit
        X_Client x(xvfb.display());
        const unsigned long w = x.wait_window(k_title);
        ASSERT_NE(w, 0u) << p->output();
        ASSERT_EQ(close(x, w, *p), 0) << p->output();
    }
    const std::string state = dir / k_state_dir + "/state.yaml";
    ASSERT_GT(testsupport::read_all(state).size(), 100u * 512u);
    // A state file the next start refuses (kept aside as it is small), so
    // that start saves a whole state, larger than the limit: a session
    // that changed nothing would not write it.
    const std::string before = dir.write(k_state_dir + "/state.yaml", "general: {scope: shared, type: preset}\n"),
                      before_text = testsupport::read_all(before);
    Child_Process p({"/bin/sh", "-c", "ulimit -f 100 && exec \"$0\"", ORVA_PROGRAM}, env(), dir / "limited.txt");
    X_Client x(xvfb.display());
    const unsigned long w = x.wait_window(k_title);
    ASSERT_NE(w, 0u) << p.output();
    EXPECT_EQ(close(x, w, p), 2) << p.output();
    EXPECT_NE(p.output().find("state not saved [" + state + "]: File too large"), std::string::npos) << p.output();
    EXPECT_EQ(testsupport::read_all(state), before_text);
    for (const auto& e : fs::directory_iterator(dir / k_state_dir))
        EXPECT_EQ(e.path().filename().string().find(".tmp-"), std::string::npos) << e.path();
}

// A window that another program destroys, a window manager's kill (the
// server drops the program's connection) and a display that goes away end
// the program like a close: the preferences and state are saved, and the
// exit status says the window was lost. A close request still exits with 0
// (the tests above).
TEST_F(Program_Session, ALostWindowOrDisplayStillSavesAndSaysSo) {
    struct Case {
        const char* name;
        const char* xdotool;  // null: the X server ends
        const char* message;
    };
    const Case cases[] = {
        {"window destroyed", "windowclose", "the window was destroyed by another program"},
        {"client killed", "windowkill", "the connection to the display was lost"},
        {"server gone", nullptr, "the connection to the display was lost"},
    };
    for (const Case& c : cases) {
        fs::remove_all(dir / k_state_dir);
        Xvfb_Server server;
        ASSERT_FALSE(server.display().empty());
        auto p = start(ORVA_PROGRAM, {"DISPLAY=" + server.display()});
        unsigned long w = 0;
        {
            // Disconnected before the server ends: this process lives on.
            X_Client x(server.display());
            w = x.wait_window(k_title);
        }
        ASSERT_NE(w, 0u) << c.name << "\n" << p->output();
        ASSERT_TRUE(p->wait_output("GL ")) << c.name << "\n" << p->output();
        // The loss comes while the loop rests in its endless wait, as it
        // does for an idle window.
        std::this_thread::sleep_for(300ms);
        if (c.xdotool)
            ASSERT_EQ(run_command({"xdotool", c.xdotool, std::to_string(w)}, {"DISPLAY=" + server.display()}, 10s), 0)
                << c.name;
        else
            server.stop();
        EXPECT_EQ(p->wait_exit(30s), 3) << c.name << "\n" << p->output();
        const std::string out = p->output();
        EXPECT_NE(out.find(std::string("OrvaStudio: error: ") + c.message), std::string::npos) << c.name << "\n" << out;
        EXPECT_NE(out.find("shutdown: preferences and state saved"), std::string::npos) << c.name << "\n" << out;
        for (const char* f : {"/pref.yaml", "/state.yaml"})
            EXPECT_TRUE(fs::exists(dir / k_state_dir + f)) << c.name << " " << f;
    }
}

// A display lost at any moment of the start (the data being installed, the
// core starting, the skin being built, the window being made: delays after
// the program's first window, made as its window system starts) never
// hangs the program, and an end that is not a crash is the end of a loss
// after the window: what can be saved is saved, the loss is said, exit
// status 3 (never Xlib's exit status 1, never a crash inside GLFW or the
// GL driver). The moments are those of a real server's end; the cases
// below (`Display_Cut_While_Starting`) end the display at set requests.
struct Display_Lost_While_Starting : Program_Session, testing::WithParamInterface<int32_t> {};

TEST_P(Display_Lost_While_Starting, StillSavesAndSaysSo) {
    const auto delay = std::chrono::milliseconds(GetParam());
    Xvfb_Server server;
    ASSERT_FALSE(server.display().empty());
    std::size_t before = 0;
    {
        X_Client x(server.display());
        before = x.top_level_windows();
    }
    auto p = start(ORVA_PROGRAM, {"DISPLAY=" + server.display()});
    {
        // Disconnected before the server ends: this process lives on.
        X_Client x(server.display());
        ASSERT_TRUE(x.wait_top_level_windows_above(before)) << p->output();
    }
    std::this_thread::sleep_for(delay);
    server.stop();
    const int status = p->wait_exit(60s);
    ASSERT_NE(status, -2) << "still running 60 s after the display was lost\n" << p->output();
    ASSERT_NE(status, -1) << "ended by a signal\n" << p->output();
    ASSERT_EQ(status, 3) << p->output();
    const std::string out = p->output();
    EXPECT_NE(out.find("OrvaStudio: error: the connection to the display was lost"), std::string::npos) << out;
    // A loss before the core started (the window system still starting)
    // has nothing to save.
    if (out.find("the connection to the display was lost; ending") != std::string::npos) return;
    EXPECT_NE(out.find("shutdown: preferences and state saved"), std::string::npos) << out;
    for (const char* f : {"/pref.yaml", "/state.yaml"}) EXPECT_TRUE(fs::exists(dir / k_state_dir + f)) << f;
}

INSTANTIATE_TEST_SUITE_P(Delays, Display_Lost_While_Starting, testing::Values(0, 100, 300, 700, 1500),
                         [](const testing::TestParamInfo<int32_t>& i) { return std::to_string(i.param) + "ms"; });

// The display ends at a set moment of the start, the same in every run: the
// program's display is a proxy that ends every connection when the program
// sends a given request, counted from the display's opening or from its
// first GLX request (the GL driver's first question, as the helper context
// for the shader programs, the first context, is made). The cut points
// fall where a loss once ended the program with Xlib's status 1 (GLFW's own
// start), in SIGSEGV (GLFW reading the monitors' null replies as the
// display's metrics are taken; the driver asking whether the server shares
// memory as it starts) or in a hang (the helper thread meeting the loss
// inside Xlib), and around them: the driver's start, each context and its
// GLX window. Every end is a loss: status 3, the loss said, the core's files
// saved once it has started; never a signal, never a hang.
struct Cut_Point {
    const char* name;
    bool from_glx;  // counted from the first GLX request, else from the display's opening
    int32_t at;     // the request that is not passed on (0: the first counted)
    bool core_started;
};

void PrintTo(const Cut_Point& c, std::ostream* os) {
    *os << c.name << " (request " << c.at << " from " << (c.from_glx ? "the first GLX request" : "the opening") << ")";
}

struct Display_Cut_While_Starting : Program_Session, testing::WithParamInterface<Cut_Point> {};

TEST_P(Display_Cut_While_Starting, EndsAsALossWithoutACrash) {
    const Cut_Point& c = GetParam();
    Xvfb_Server server;
    ASSERT_FALSE(server.display().empty());
    int32_t glx = 0;
    {
        X_Client x(server.display());
        glx = x.extension_opcode("GLX");
    }
    ASSERT_NE(glx, 0) << "the X server offers no GLX";
    X_Cut_Proxy proxy(server.display(), c.from_glx ? glx : X_Cut_Proxy::k_any_request, c.at);
    ASSERT_FALSE(proxy.display().empty()) << "no display socket could be made";
    auto p = start(ORVA_PROGRAM, {"DISPLAY=" + proxy.display()});
    ASSERT_TRUE(proxy.wait_cut()) << "requests: " << proxy.requests_seen() << "\n" << p->output();
    const int status = p->wait_exit(60s);
    ASSERT_NE(status, -2) << "still running 60 s after the display was lost\n" << p->output();
    ASSERT_NE(status, -1) << "ended by a signal; requests: " << proxy.requests_seen() << "\n" << p->output();
    ASSERT_EQ(status, 3) << "requests: " << proxy.requests_seen() << "\n" << p->output();
    const std::string out = p->output();
    EXPECT_NE(out.find("OrvaStudio: error: the connection to the display was lost"), std::string::npos) << out;
    if (!c.core_started) return;
    EXPECT_NE(out.find("shutdown: preferences and state saved"), std::string::npos) << out;
    for (const char* f : {"/pref.yaml", "/state.yaml"}) EXPECT_TRUE(fs::exists(dir / k_state_dir + f)) << f;
}

const Cut_Point k_cut_points[] = {
    {"glfw_start", false, 10, false},
    {"glfw_atoms", false, 40, false},
    {"glfw_hidden_window", false, 66, false},
    {"glfw_after_hidden_window", false, 70, false},
    {"metrics_sync", false, 80, false},
    {"metrics_screen", false, 81, false},
    {"metrics_crtc", false, 82, false},
    {"metrics_screen_again", false, 83, false},
    {"metrics_crtc_again", false, 84, false},
    {"glx_first", true, 0, true},
    {"glx_version", true, 1, true},
    {"glx_visuals", true, 9, true},
    {"glx_fbconfigs", true, 11, true},
    {"driver_shm_query", true, 12, true},
    {"driver_shm_query_next", true, 13, true},
    {"driver_shm_check", true, 14, true},
    {"driver_client_info", true, 16, true},
    {"helper_context", true, 41, true},
    {"helper_glx_window", true, 44, true},
    {"helper_thread_drawable", true, 54, true},
    {"window_context", true, 85, true},
    {"window_glx_window", true, 88, true},
};

INSTANTIATE_TEST_SUITE_P(Requests, Display_Cut_While_Starting, testing::ValuesIn(k_cut_points),
                         [](const testing::TestParamInfo<Cut_Point>& i) { return std::string(i.param.name); });

// A session that changed nothing writes no file: values formatted or filled
// in after the files were read (display texts, list items) change nothing
// the files hold. Each file keeps a comment added between the sessions.
TEST_F(Program_Session, ASessionThatChangesNothingWritesNothing) {
    {
        auto p = start();
        X_Client x(xvfb.display());
        const unsigned long w = x.wait_window(k_title);
        ASSERT_NE(w, 0u) << p->output();
        ASSERT_EQ(close(x, w, *p), 0) << p->output();
    }
    const char* files[] = {"/pref.yaml", "/pref_preset.yaml", "/pref_color.yaml", "/pref_app.yaml", "/state.yaml"};
    for (const char* f : files) {
        ASSERT_TRUE(fs::exists(dir / k_state_dir + f)) << f;
        std::ofstream(dir / k_state_dir + f, std::ios::app) << "# kept\n";
    }
    auto p = start();
    X_Client x(xvfb.display());
    const unsigned long w = x.wait_window(k_title);
    ASSERT_NE(w, 0u) << p->output();
    ASSERT_TRUE(p->wait_output("GL ")) << p->output();
    ASSERT_EQ(close(x, w, *p), 0) << p->output();
    for (const char* f : files)
        EXPECT_NE(testsupport::read_all(dir / k_state_dir + f).find("# kept"), std::string::npos) << f << " was written";
}

// A preference file that does not load is named with the reason at the
// start, on the console, and kept beside itself before the exit replaces it.
TEST_F(Program_Session, ADamagedPreferenceFileIsNamedAtStartAndKept) {
    const std::string pref = dir.write(k_state_dir + "/pref.yaml", "general: [broken\n");
    auto p = start();
    X_Client x(xvfb.display());
    const unsigned long w = x.wait_window(k_title);
    ASSERT_NE(w, 0u) << p->output();
    EXPECT_TRUE(p->wait_output("error: the preferences file [" + pref + "] was not loaded (not a YAML document"))
        << p->output();
    EXPECT_TRUE(p->wait_output("kept as [" + pref + ".broken]")) << p->output();
    EXPECT_EQ(close(x, w, *p), 0) << p->output();
    EXPECT_EQ(testsupport::read_all(pref + ".broken"), "general: [broken\n");
}

// A save killed halfway leaves its temporary file; the next start removes it
// (and only such files).
TEST_F(Program_Session, TemporaryFilesOfKilledSavesGoAtTheNextStart) {
    const std::string stale = dir.write(k_state_dir + "/.state.yaml.tmp-Xy12Ab", "half a state");
    const std::string kept = dir.write(k_state_dir + "/.state.yaml.tmp-notes", "not ours");
    auto p = start();
    X_Client x(xvfb.display());
    const unsigned long w = x.wait_window(k_title);
    ASSERT_NE(w, 0u) << p->output();
    EXPECT_FALSE(fs::exists(stale));
    EXPECT_TRUE(fs::exists(kept));
    EXPECT_EQ(close(x, w, *p), 0) << p->output();
}

// The user's skin is theirs to edit: a view file copied over another one
// defines its views twice. The program starts, drops the later nodes with a
// log line naming both files, and closes normally.
TEST_F(Program_Session, ViewNamesDefinedTwiceInTheUsersSkinAreDroppedAndItRuns) {
    const std::string skin = dir / "data/Vantrel/product/ORVA/skin/default";
    const std::string shipped = std::string(ORVA_BUILD_TREE) + "/data/common/Vantrel/product/ORVA/skin/default";
    fs::remove_all(skin);
    fs::create_directories(skin);
    fs::copy(shipped, skin, fs::copy_options::recursive);
    fs::copy_file(shipped + "/views/bottom/b_help.yaml", skin + "/views/bottom/b_file.yaml",
                  fs::copy_options::overwrite_existing);
    auto p = start();
    X_Client x(xvfb.display());
    const unsigned long w = x.wait_window(k_title);
    ASSERT_NE(w, 0u) << p->output();
    ASSERT_EQ(close(x, w, *p), 0) << p->output();
    std::string log;
    for (const auto& e : fs::recursive_directory_iterator(dir / "state"))
        if (e.path().filename() == "skin.log") log = testsupport::read_all(e.path().string());
    EXPECT_NE(log.find("view name defined twice, the later view dropped"), std::string::npos) << log;
    EXPECT_NE(log.find("kept: [" + skin + "/views/bottom/b_file.yaml]"), std::string::npos) << log;
    EXPECT_NE(log.find("dropped: [" + skin + "/views/bottom/b_help.yaml]"), std::string::npos) << log;
}

// An installed program without its data (no share/orva beside it, none in
// the XDG folders) says on the console and in its stand-in frame what is
// missing and every folder it looked in.
TEST_F(Program_Session, WithoutItsDataItSaysWhatIsMissingAndWhereItLooked) {
    fs::remove_all(dir / "data");
    const std::string program = dir / "opt/bin/OrvaStudio";
    fs::create_directories(dir / "opt/bin");
    fs::copy_file(ORVA_PROGRAM, program);
    fs::permissions(program, fs::perms::owner_all);
    auto p = start(program, {"XDG_DATA_DIRS=" + dir / "sys1" + ":" + dir / "sys2"});
    X_Client x(xvfb.display());
    const unsigned long w = x.wait_window(k_title);
    ASSERT_NE(w, 0u) << p->output();
    EXPECT_TRUE(p->wait_output("was not found")) << p->output();
    const std::string out = p->output();
    for (const std::string& folder : {dir / "opt/bin/../share/orva", dir / "data/orva", dir / "sys1/orva",
                                      dir / "sys2/orva", dir / "data/Vantrel/product/ORVA/skin/default"})
        EXPECT_NE(out.find("OrvaStudio:     " + folder + "\n"), std::string::npos) << folder << "\n" << out;
    // The stand-in frame draws those lines: far more text than the name.
    int32_t width = 0, height = 0;
    std::vector<uint32_t> pixels;
    for (int i = 0; i < 100 && colour_count(pixels) < 3; ++i) {
        pixels = x.read_back(w, width, height);
        std::this_thread::sleep_for(50ms);
    }
    EXPECT_GE(colour_count(pixels), 3) << "the window shows no drawn frame";
    EXPECT_EQ(close(x, w, *p), 0) << p->output();
}

// The program streams through a JACK server of its own (the driver and
// devices chosen in the stored preferences, Audio switched on and the B
// slot chosen by clicks in the shipped skin); the server is stopped (as a
// session manager would), then the program gets SIGTERM, after it said the
// server stopped or at once. It ends by itself in order, with exit status 0
// (not the close signal's last-resort exit), and the state written after
// the server went away holds the B slot.
TEST_F(Program_Session, SigtermAfterTheAudioServerWentAwayEndsInOrderAndSaves) {
    // The server is stopped with SIGTERM only: a JACK server killed outright
    // keeps its entry in the machine's server table (a few entries only),
    // and later servers of other names could no longer start.
    struct Case {
        const char* name;
        bool wait_for_notice;  // the program says the server stopped before it gets SIGTERM
    };
    const Case cases[] = {
        {"noticed first", true},
        {"SIGTERM at once", false},
    };
    const std::string skin = dir / "data/Vantrel/product/ORVA/skin/default";
    fs::remove_all(skin);
    fs::create_directories(skin);
    fs::copy(std::string(ORVA_BUILD_TREE) + "/data/common/Vantrel/product/ORVA/skin/default", skin,
             fs::copy_options::recursive);
    // A first session writes the files; the stored audio choice then names
    // the JACK server's duplex device at the server's rate.
    {
        auto p = start();
        X_Client x(xvfb.display());
        const unsigned long w = x.wait_window(k_title);
        ASSERT_NE(w, 0u) << p->output();
        ASSERT_EQ(close(x, w, *p), 0) << p->output();
    }
    const std::string state_dir = dir / k_state_dir;
    std::string pref_app = testsupport::read_all(state_dir + "/pref_app.yaml");
    const std::string first_state = testsupport::read_all(state_dir + "/state.yaml");
    ASSERT_NE(first_state.find("state_ab: A\n"), std::string::npos) << first_state;
    using Entry = std::pair<std::string, std::string>;
    for (const auto& [key, value] : {Entry{"ui_audio_driver_type", "JACK Audio Connection Kit"},
                                     Entry{"ui_input_audio_device", "system"}, Entry{"ui_output_audio_device", "system"},
                                     Entry{"ui_audio_sample_rate", "48000"}}) {
        const size_t at = pref_app.find("  " + key + ": ");
        ASSERT_NE(at, std::string::npos) << key << "\n" << pref_app;
        const size_t value_at = at + key.size() + 4;
        pref_app.replace(value_at, pref_app.find('\n', value_at) - value_at, value);
    }

    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        dir.write(k_state_dir + "/pref_app.yaml", pref_app);
        dir.write(k_state_dir + "/state.yaml", first_state);
        auto server = std::make_unique<Jack_Server>(48000, 256);
        ASSERT_TRUE(server->error().empty()) << server->error();
        auto p = start(ORVA_PROGRAM, {"JACK_DEFAULT_SERVER=" + server->name()});
        X_Client x(xvfb.display());
        const unsigned long w = x.wait_window(k_title);
        ASSERT_NE(w, 0u) << p->output();
        ASSERT_TRUE(p->wait_output("GL ")) << p->output();
        // The places clicked below are those of the skin at this width.
        xdotool({"windowsize", std::to_string(w), "800", "500"});
        int32_t width = 0, height = 0;
        for (int i = 0; i < 1000 && !(x.size(w, width, height) && width == 800); ++i)
            std::this_thread::sleep_for(20ms);
        ASSERT_EQ(width, 800);
        std::this_thread::sleep_for(300ms);  // the new size drawn once
        const std::string id = std::to_string(w);
        // The pointer rests on the place before the press, as a hand's would:
        // the view under it is known when the button goes down.
        auto click = [&](int px, int py) {
            xdotool({"mousemove", "--window", id, std::to_string(px), std::to_string(py)});
            std::this_thread::sleep_for(300ms);
            xdotool({"click", "1"});
            std::this_thread::sleep_for(300ms);
        };
        // Streaming: the program's ports are on the server. A click that a
        // busy machine let slip is given again: the B slot and the I/O tab
        // stay chosen, and the switch is off while no stream runs.
        jack_status_t status{};
        jack_client_t* look = jack_client_open("look", static_cast<jack_options_t>(JackNoStartServer | JackServerName),
                                               &status, server->name().c_str());
        ASSERT_NE(look, nullptr) << "no client on the test server";
        auto streaming = [look] {
            const char** ports = jack_get_ports(look, "^OrvaStudio:", nullptr, 0);
            const bool found = ports && ports[0];
            if (ports) jack_free(ports);
            return found;
        };
        bool started = false;
        for (int attempt = 0; attempt < 3 && !started; ++attempt) {
            click(655, 18);   // the B slot (top bar)
            click(770, 377);  // the I/O tab of the bottom panel
            click(408, 410);  // its Audio switch
            started = wait_until(streaming, 15s);
        }
        jack_client_close(look);
        ASSERT_TRUE(started) << "the Audio switch did not start the stream\n" << p->output();
        const std::string before = testsupport::read_all(state_dir + "/state.yaml");
        ASSERT_EQ(before.find("state_ab: B\n"), std::string::npos)
            << "the state was written before the server went away";

        // Later than any write before the server goes away.
        const std::string mark = dir.write("mark.txt", c.name);
        server->signal(SIGTERM);
        if (c.wait_for_notice) {
            EXPECT_TRUE(p->wait_output("error: the audio server stopped: ", 30s)) << p->output();
        }
        ::kill(p->pid(), SIGTERM);
        EXPECT_EQ(p->wait_exit(30s), 0) << p->output();
        EXPECT_TRUE(p->wait_output("shutdown: core closed", 1s)) << p->output();
        const std::string out = p->output();
        EXPECT_EQ(out.find("did not end within"), std::string::npos) << out;
        EXPECT_NE(out.find("shutdown: preferences and state written before audio stops"), std::string::npos) << out;
        EXPECT_GE(fs::last_write_time(state_dir + "/state.yaml"), fs::last_write_time(mark));
        EXPECT_NE(testsupport::read_all(state_dir + "/state.yaml").find("state_ab: B\n"), std::string::npos)
            << "the B slot (clicked before the server went away) is not in the state written at the end";
        server.reset();
    }
}

} // namespace
} // namespace apptest
