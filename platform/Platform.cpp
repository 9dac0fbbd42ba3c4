#include "platform/Platform.h"

#include <cstdlib>
#include <mutex>
#include <ctime>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#ifndef ORVA_INSTALL_PREFIX
#define ORVA_INSTALL_PREFIX "/usr/local"
#endif

namespace platform {
namespace {

std::string home_folder() {
    if (const char* home = std::getenv("HOME"); home && *home) return home;
    if (const passwd* pw = getpwuid(getuid()); pw && pw->pw_dir) return pw->pw_dir;
    return {};
}

std::string strip_trailing_slash(std::string s) {
    while (s.size() > 1 && s.back() == '/') s.pop_back();
    return s;
}

// An XDG variable counts only when it holds an absolute path.
std::string xdg_folder(const char* variable, const char* fallback_below_home) {
    if (const char* v = std::getenv(variable); v && v[0] == '/') return strip_trailing_slash(v);
    std::string home = home_folder();
    if (home.empty()) return {};
    return strip_trailing_slash(home) + "/" + fallback_below_home;
}

} // namespace

int64_t monotonic_ns() noexcept {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<int64_t>(ts.tv_sec) * 1'000'000'000LL + ts.tv_nsec;
}

std::string install_prefix() { return strip_trailing_slash(ORVA_INSTALL_PREFIX); }

namespace {
std::mutex g_factory_override_mutex;
std::string g_factory_override;
} // namespace

void set_factory_data_folder(std::string path) {
    std::lock_guard lock(g_factory_override_mutex);
    g_factory_override = strip_trailing_slash(std::move(path));
}

std::string factory_data_folder() {
    struct stat st {};
    {
        std::lock_guard lock(g_factory_override_mutex);
        if (!g_factory_override.empty() && ::stat(g_factory_override.c_str(), &st) == 0 && S_ISDIR(st.st_mode))
            return g_factory_override;
    }
#ifdef ORVA_BUILD_DATA_DIR
    if (::stat(ORVA_BUILD_DATA_DIR, &st) == 0 && S_ISDIR(st.st_mode)) return ORVA_BUILD_DATA_DIR;
#endif
    const std::string installed = install_prefix() + "/share/orva/common";
    if (::stat(installed.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return installed;
    return {};
}

namespace {
std::atomic<Display_Metrics (*)()> g_display_provider{nullptr};
}

Display_Metrics primary_display() {
    auto provider = g_display_provider.load(std::memory_order_acquire);
    return provider ? provider() : Display_Metrics{};
}

void set_primary_display_provider(Display_Metrics (*provider)()) {
    g_display_provider.store(provider, std::memory_order_release);
}

std::string system_folder(System_Folder which) {
    switch (which) {
    case System_Folder::common_app_data: return xdg_folder("XDG_DATA_HOME", ".local/share");
    case System_Folder::local_app_data: return xdg_folder("XDG_STATE_HOME", ".local/state");
    case System_Folder::program_files: return install_prefix();
    }
    return {};
}

} // namespace platform
