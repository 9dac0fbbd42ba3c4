#include "platform/Platform.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace {

struct Env_Guard {
    std::string name;
    std::string old;
    bool had;
    Env_Guard(const char* n, const char* value) : name(n) {
        const char* o = std::getenv(n);
        had = o != nullptr;
        if (had) old = o;
        if (value) setenv(n, value, 1);
        else unsetenv(n);
    }
    ~Env_Guard() {
        if (had) setenv(name.c_str(), old.c_str(), 1);
        else unsetenv(name.c_str());
    }
};

TEST(Platform, MonotonicClockAdvances) {
    int64_t a = platform::monotonic_ns();
    int64_t b = platform::monotonic_ns();
    EXPECT_GT(a, 0);
    EXPECT_GE(b, a);
}

TEST(Platform, SystemFoldersFollowXdgVariables) {
    Env_Guard data("XDG_DATA_HOME", "/tmp/xdg-data/");
    Env_Guard state("XDG_STATE_HOME", "/tmp/xdg-state");
    EXPECT_EQ(platform::system_folder(platform::System_Folder::common_app_data), "/tmp/xdg-data");
    EXPECT_EQ(platform::system_folder(platform::System_Folder::local_app_data), "/tmp/xdg-state");
    EXPECT_FALSE(platform::system_folder(platform::System_Folder::program_files).empty());
}

TEST(Platform, RelativeOrMissingXdgFallsBackToHome) {
    Env_Guard home("HOME", "/home/listener");
    Env_Guard data("XDG_DATA_HOME", "relative/path");
    Env_Guard state("XDG_STATE_HOME", nullptr);
    EXPECT_EQ(platform::system_folder(platform::System_Folder::common_app_data), "/home/listener/.local/share");
    EXPECT_EQ(platform::system_folder(platform::System_Folder::local_app_data), "/home/listener/.local/state");
}

} // namespace
