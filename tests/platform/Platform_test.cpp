/*
 * Checks the platform layer's clock, its folder lookup and its search for the product data. The
 * folder tests put known values in the XDG variables and HOME through Env_Guard, which restores
 * them when the test ends. The two search tests pass their inputs in a Data_Search instead: one
 * runs on real folders in a Temp_Dir and compares the winner, the other uses made-up paths and
 * compares the list of candidates. The last test asks for the data folder of the running test
 * binary itself.
 */
#include "platform/Platform.h"
#include "support/Temp_Dir.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace {

// Changes one environment variable for the life of the object. A null value unsets the variable
// while an empty string sets it to empty, and the fallback test needs both.
struct Env_Guard {
    std::string name;
    std::string old;
    bool had;
    Env_Guard(const char* n, const char* value) : name(n) {
        const char* o = std::getenv(n);
        had = o != nullptr;
        // Copied before setenv runs, because changing the environment may invalidate the text
        // getenv returned.
        if (had) old = o;
        if (value) setenv(n, value, 1);
        else unsetenv(n);
    }
    ~Env_Guard() {
        // A variable that did not exist before is removed again, not left empty.
        if (had) setenv(name.c_str(), old.c_str(), 1);
        else unsetenv(name.c_str());
    }
};

TEST(Platform, MonotonicClockAdvances) {
    int64_t a = platform::monotonic_ns();
    int64_t b = platform::monotonic_ns();
    EXPECT_GT(a, 0);
    // Two calls may fall in the same clock tick, so equal readings pass; just a step backwards
    // fails.
    EXPECT_GE(b, a);
}

TEST(Platform, SystemFoldersFollowXdgVariables) {
    // The trailing slash must be gone from the answer.
    Env_Guard data("XDG_DATA_HOME", "/tmp/xdg-data/");
    Env_Guard state("XDG_STATE_HOME", "/tmp/xdg-state");
    Env_Guard cache("XDG_CACHE_HOME", "/tmp/xdg-cache");
    EXPECT_EQ(platform::system_folder(platform::System_Folder::common_app_data), "/tmp/xdg-data");
    EXPECT_EQ(platform::system_folder(platform::System_Folder::local_app_data), "/tmp/xdg-state");
    EXPECT_EQ(platform::system_folder(platform::System_Folder::user_cache), "/tmp/xdg-cache");
    // No guard sets a folder for this one, so the test asks just for a non-empty path.
    EXPECT_FALSE(platform::system_folder(platform::System_Folder::program_files).empty());
}

TEST(Platform, RelativeOrMissingXdgFallsBackToHome) {
    Env_Guard home("HOME", "/home/listener");
    // Three unusable forms, one per variable: a relative path, no variable and an empty value.
    // Each must give the default below HOME.
    Env_Guard data("XDG_DATA_HOME", "relative/path");
    Env_Guard state("XDG_STATE_HOME", nullptr);
    Env_Guard cache("XDG_CACHE_HOME", "");
    EXPECT_EQ(platform::system_folder(platform::System_Folder::common_app_data), "/home/listener/.local/share");
    EXPECT_EQ(platform::system_folder(platform::System_Folder::local_app_data), "/home/listener/.local/state");
    EXPECT_EQ(platform::system_folder(platform::System_Folder::user_cache), "/home/listener/.cache");
}

// Where the program finds its data: an installed tree beside the binary
// wins, a build tree serves only its own binaries, then the XDG folders.
TEST(Platform, ProductDataSearchOrder) {
    testsupport::Temp_Dir t;
    // sys1/orva exists but has no common folder inside, which makes it the folder without data;
    // sys2/orva has one.
    for (const char* d : {"prefix/bin", "prefix/share/orva/common", "build/app", "build/data/common",
                          "home/orva/common", "sys1/orva", "sys2/orva/common", "elsewhere"})
        t.mkdir(d);
    const std::string root = t.path();
    struct Case {
        const char* name;
        std::string binary, home, dirs, want;
    };
    // The build tree exists in each case, so the foreign binary shows that the place of the binary
    // decides its use. In the fourth case relative/x gives nothing, sys1/orva holds no data and
    // sys2/ wins, its slash not doubled.
    const Case cases[] = {
        {"installed binary", root + "/prefix/bin", root + "/home", "", root + "/prefix/share/orva"},
        {"build binary", root + "/build/app", root + "/home", "", root + "/build/data"},
        {"foreign binary skips build tree", root + "/elsewhere", root + "/home", "", root + "/home/orva"},
        {"data dirs in order, folder without data skipped", root + "/elsewhere", root + "/none",
         "relative/x:" + root + "/sys1:" + root + "/sys2/", root + "/sys2/orva"},
        {"nothing found", root + "/elsewhere", "", root + "/sys1", ""},
    };
    for (const Case& c : cases) {
        platform::Data_Search s;
        s.binary_folder = c.binary;
        s.build_folder = root + "/build";
        s.build_data = root + "/build/data";
        s.xdg_data_home = c.home;
        s.xdg_data_dirs = c.dirs;
        EXPECT_EQ(platform::find_product_data(s), c.want) << c.name;
    }
}

// Every folder looked at is listed, in order, found or not (the message of
// a program without data names them).
TEST(Platform, ProductDataCandidatesListEveryFolderLookedAt) {
    platform::Data_Search s;
    s.binary_folder = "/opt/x/bin";
    s.build_folder = "/src/build";
    s.build_data = "/src/build/data";
    s.xdg_data_home = "/home/u/.local/share";
    s.xdg_data_dirs = "/usr/local/share:relative:/usr/share/";
    // Candidates keep the ".." as joined, whereas find_product_data returns the resolved path. The
    // relative entry is dropped, and the build data is absent because /opt/x/bin lies outside
    // /src/build.
    const std::vector<std::string> want = {"/opt/x/bin/../share/orva", "/home/u/.local/share/orva",
                                           "/usr/local/share/orva", "/usr/share/orva"};
    EXPECT_EQ(platform::product_data_candidates(s), want);
    // A binary below the build folder adds the build data at index 1, after the installed tree and
    // before the XDG folders.
    s.binary_folder = "/src/build/app";
    EXPECT_EQ(platform::product_data_candidates(s).at(1), "/src/build/data");
}

TEST(Platform, TestBinaryFindsTheBuildTreeData) {
    // The tests run from the build tree, like a program that is not installed.
    const std::string data = platform::product_data_folder();
    ASSERT_FALSE(data.empty());
    EXPECT_EQ(platform::factory_data_folder(), data + "/common");
}

} // namespace
