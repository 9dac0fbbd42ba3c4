/*
 * Works out where the program's folders and data lie, from environment variables, the running
 * binary's location and build-time paths, and passes on the primary display's size. The product
 * data search runs in stages: the process's inputs are gathered into a Data_Search, turned into an
 * ordered candidate list, and the first candidate that passes a disk check wins. Factory data puts
 * a mutex-guarded override in front of that search. Folder answers are not cached, so a later call
 * sees changes in the environment or on disk. The display query is an atomic function pointer.
 */
#include "platform/Platform.h"

#include <climits>
#include <cstdlib>
#include <mutex>
#include <ctime>
#include <malloc.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#ifndef ORVA_INSTALL_PREFIX
#define ORVA_INSTALL_PREFIX "/usr/local"
#endif

namespace platform {
namespace {

// An empty HOME counts as unset, and the user database is asked next. Its record lies in storage
// that a later lookup may overwrite, so the path is copied into the returned string.
std::string home_folder() {
    if (const char* home = std::getenv("HOME"); home && *home) return home;
    if (const passwd* pw = getpwuid(getuid()); pw && pw->pw_dir) return pw->pw_dir;
    return {};
}

// "/usr//" becomes "/usr", while a lone "/" stays, since stripping it would leave no path at all.
std::string strip_trailing_slash(std::string s) {
    while (s.size() > 1 && s.back() == '/') s.pop_back();
    return s;
}

// An XDG variable counts only when it holds an absolute path.
std::string xdg_folder(const char* variable, const char* fallback_below_home) {
    if (const char* v = std::getenv(variable); v && v[0] == '/') return strip_trailing_slash(v);
    std::string home = home_folder();
    // Without this return a missing home would yield a folder directly below the root, such as
    // "/.cache".
    if (home.empty()) return {};
    return strip_trailing_slash(home) + "/" + fallback_below_home;
}

} // namespace

void release_free_heap() noexcept { (void)::malloc_trim(0); }

int64_t monotonic_ns() noexcept {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    // Widened before multiplying so the product is computed in 64 bits: 2 s and 5 ns give
    // 2000000005.
    return static_cast<int64_t>(ts.tv_sec) * 1'000'000'000LL + ts.tv_nsec;
}

std::string install_prefix() { return strip_trailing_slash(ORVA_INSTALL_PREFIX); }

namespace {

bool is_dir(const std::string& path) {
    struct stat st {};
    return !path.empty() && ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool holds_product_data(const std::string& folder) { return is_dir(folder + "/common"); }

// Folder `inner` is `outer` or lies below it (both absolute, no trailing "/").
bool is_inside(const std::string& inner, const std::string& outer) {
    if (outer.empty() || inner.size() < outer.size() || inner.compare(0, outer.size(), outer) != 0) return false;
    // The prefix must end at a folder boundary: "/a/build/bin" is inside "/a/build", "/a/build2"
    // is not.
    return inner.size() == outer.size() || inner[outer.size()] == '/';
}

// A path that cannot be resolved, for instance because it does not exist, comes back unchanged.
std::string resolved(const std::string& path) {
    char buf[PATH_MAX];
    return ::realpath(path.c_str(), buf) ? std::string(buf) : path;
}

} // namespace

std::vector<std::string> product_data_candidates(const Data_Search& s) {
    std::vector<std::string> out;
    if (!s.binary_folder.empty()) out.push_back(s.binary_folder + "/../share/orva");
    // Both sides are resolved first, because the same folder reached through a link would fail the
    // text comparison.
    if (!s.build_data.empty() && is_inside(resolved(s.binary_folder), resolved(s.build_folder)))
        out.push_back(s.build_data);
    if (!s.xdg_data_home.empty() && s.xdg_data_home[0] == '/') out.push_back(s.xdg_data_home + "/orva");
    std::size_t start = 0;
    // An empty entry adds nothing: "/a::/b" yields "/a/orva" and "/b/orva". The last entry has no
    // colon, so its end is the text's length, and the step past it ends the loop.
    while (start <= s.xdg_data_dirs.size()) {
        std::size_t end = s.xdg_data_dirs.find(':', start);
        if (end == std::string::npos) end = s.xdg_data_dirs.size();
        // Relative entries are not valid XDG entries and are skipped.
        const std::string dir = strip_trailing_slash(s.xdg_data_dirs.substr(start, end - start));
        if (!dir.empty() && dir[0] == '/') out.push_back(dir + "/orva");
        start = end + 1;
    }
    return out;
}

std::string find_product_data(const Data_Search& s) {
    // Candidate order is priority order. Resolving the winner also removes the "..":
    // "/opt/x/bin/../share/orva" becomes "/opt/x/share/orva".
    for (const std::string& folder : product_data_candidates(s))
        if (holds_product_data(folder)) return resolved(folder);
    return {};
}

Data_Search product_data_search() {
    Data_Search s;
    char buf[PATH_MAX];
    // readlink writes no terminating zero, so the text is built from the returned length. On
    // failure the binary folder stays empty, which drops both the installed and the build tree
    // candidate.
    const ssize_t n = ::readlink("/proc/self/exe", buf, sizeof(buf) - 1);
    if (n > 0) {
        std::string exe(buf, static_cast<std::size_t>(n));
        s.binary_folder = exe.substr(0, exe.rfind('/'));
    }
#ifdef ORVA_BUILD_DIR
    s.build_folder = ORVA_BUILD_DIR;
    s.build_data = ORVA_BUILD_DIR "/data";
#endif
    s.xdg_data_home = system_folder(System_Folder::common_app_data);
    const char* dirs = std::getenv("XDG_DATA_DIRS");
    s.xdg_data_dirs = dirs && *dirs ? dirs : "/usr/local/share:/usr/share";
    return s;
}

std::string product_data_folder() { return find_product_data(product_data_search()); }

std::string system_sans_font() {
    static constexpr const char* k_fonts[] = {
        "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf",
        "/usr/share/fonts/truetype/liberation/LiberationSans-Regular.ttf",
        "/usr/share/fonts/truetype/noto/NotoSans-Regular.ttf",
        "/usr/share/fonts/TTF/DejaVuSans.ttf",
    };
    for (const char* f : k_fonts) {
        struct stat st {};
        if (::stat(f, &st) == 0 && S_ISREG(st.st_mode)) return f;
    }
    return {};
}

namespace {
std::mutex g_factory_override_mutex;
std::string g_factory_override;
} // namespace

void set_factory_data_folder(std::string path) {
    std::lock_guard lock(g_factory_override_mutex);
    // An empty path stays empty and fails the folder check in factory_data_folder, which is how
    // the override is cleared.
    g_factory_override = strip_trailing_slash(std::move(path));
}

std::string factory_data_folder() {
    {
        std::lock_guard lock(g_factory_override_mutex);
        // Checked on each call, so an override whose folder is missing is passed over until it
        // appears. The copy is made under the lock, which is released before the slower disk
        // search.
        if (is_dir(g_factory_override)) return g_factory_override;
    }
    const std::string root = product_data_folder();
    return root.empty() ? std::string() : root + "/common";
}

namespace {
std::atomic<Display_Metrics (*)()> g_display_provider{nullptr};
}

Display_Metrics primary_display() {
    // Loaded once, so the null test and the call use the same pointer even if another thread
    // replaces it in between. Acquire pairs with the release in the setter: what was written
    // before installing is visible to the provider.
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
    case System_Folder::user_cache: return xdg_folder("XDG_CACHE_HOME", ".cache");
    }
    return {};
}

} // namespace platform
