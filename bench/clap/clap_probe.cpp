// A host process of its own for the measures a longer-lived process would
// blur (its libraries already loaded, its heap already grown):
//   clap_probe scan <module>              one scan as a host's scanner does
//                                         it: dlopen, entry init, factory,
//                                         first descriptor, deinit, dlclose;
//                                         prints ms;
//   clap_probe rss <module> <n> [<side>]  one activated instance, then n
//                                         more; prints the resident memory
//                                         each of the n added, in MiB;
//   clap_probe open <module> <n> [<side>] opens n instances (create, init,
//                                         activate) one after the other;
//                                         prints the ms it took and the MiB
//                                         they added.
// With <side>, that module is loaded too and one instance of it activated
// first, as a host runs plug-ins side by side.
// The result goes to file descriptor 3 (what the modules print on their own
// standard streams stays apart); exits non-zero when any step fails.

#include "clap/clap_abi.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <thread>
#include <vector>

namespace {

constexpr int k_result_fd = 3;

long rss_kib() {
    FILE* f = std::fopen("/proc/self/status", "r");
    if (!f) return 0;
    char line[256];
    long kib = 0;
    while (std::fgets(line, sizeof line, f))
        if (std::strncmp(line, "VmRSS:", 6) == 0) kib = std::strtol(line + 6, nullptr, 10);
    std::fclose(f);
    return kib;
}

int scan(const char* path) {
    const auto t0 = std::chrono::steady_clock::now();
    void* handle = dlopen(path, RTLD_NOW | RTLD_LOCAL);
    if (!handle) return 1;
    const auto* entry = static_cast<const clap_plugin_entry_t*>(dlsym(handle, "clap_entry"));
    if (!entry || !entry->init(path)) return 1;
    const auto* factory = static_cast<const clap_plugin_factory_t*>(entry->get_factory(CLAP_PLUGIN_FACTORY_ID));
    const bool ok = factory && factory->get_plugin_descriptor(factory, 0);
    entry->deinit();
    dlclose(handle);
    const std::chrono::duration<double, std::milli> ms = std::chrono::steady_clock::now() - t0;
    dprintf(k_result_fd, "%.3f\n", ms.count());
    return ok ? 0 : 1;
}

clap_host_t make_host() {
    clap_host_t host{};
    host.clap_version = {CLAP_VERSION_MAJOR, CLAP_VERSION_MINOR, CLAP_VERSION_REVISION};
    host.name = host.vendor = host.url = host.version = "probe";
    host.get_extension = [](const clap_host_t*, const char*) -> const void* { return nullptr; };
    host.request_restart = host.request_process = host.request_callback = [](const clap_host_t*) {};
    return host;
}

const clap_host_t g_host = make_host();

/// One loaded module and the instances made of it (destroyed with it).
struct Loaded {
    /// Null: nothing loaded.
    explicit Loaded(const char* path) {
        if (!path) return;
        void* handle = dlopen(path, RTLD_NOW | RTLD_LOCAL);
        entry = handle ? static_cast<const clap_plugin_entry_t*>(dlsym(handle, "clap_entry")) : nullptr;
        if (entry && entry->init(path))
            factory = static_cast<const clap_plugin_factory_t*>(entry->get_factory(CLAP_PLUGIN_FACTORY_ID));
        else
            entry = nullptr;
    }
    ~Loaded() {
        for (const clap_plugin_t* p : made) {
            p->deactivate(p);
            p->destroy(p);
        }
        if (entry) entry->deinit();
    }
    /// A new instance, created, initialised and activated.
    bool make() {
        if (!factory) return false;
        const clap_plugin_t* p = factory->create_plugin(factory, &g_host, factory->get_plugin_descriptor(factory, 0)->id);
        if (!p) return false;
        made.push_back(p);
        return p->init(p) && p->activate(p, 48000.0, 32, 1024);
    }
    const clap_plugin_entry_t* entry = nullptr;
    const clap_plugin_factory_t* factory = nullptr;
    std::vector<const clap_plugin_t*> made;
};

int rss(const char* path, int n, const char* side_path) {
    Loaded side(side_path);
    if (side_path && !side.make()) return 1;
    Loaded mod(path);
    bool ok = mod.make();
    // Its timer's first updates (filter designs) done before the count starts.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    const long before = rss_kib();
    for (int i = 0; i < n && ok; ++i) ok = mod.make();
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    const long after = rss_kib();
    if (!ok) return 1;
    dprintf(k_result_fd, "%.3f\n", static_cast<double>(after - before) / 1024.0 / n);
    return 0;
}

int open(const char* path, int n, const char* side_path) {
    Loaded side(side_path);
    if (side_path && !side.make()) return 1;
    Loaded mod(path);
    if (!mod.entry) return 1;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    const long before = rss_kib();
    const auto t0 = std::chrono::steady_clock::now();
    bool ok = true;
    for (int i = 0; i < n && ok; ++i) ok = mod.make();
    const std::chrono::duration<double, std::milli> ms = std::chrono::steady_clock::now() - t0;
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    const long after = rss_kib();
    if (!ok) return 1;
    dprintf(k_result_fd, "%.3f %.3f\n", ms.count(), static_cast<double>(after - before) / 1024.0);
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    if (argc == 3 && std::strcmp(argv[1], "scan") == 0) return scan(argv[2]);
    if ((argc == 4 || argc == 5) && std::strcmp(argv[1], "rss") == 0)
        return rss(argv[2], std::atoi(argv[3]), argc == 5 ? argv[4] : nullptr);
    if ((argc == 4 || argc == 5) && std::strcmp(argv[1], "open") == 0)
        return open(argv[2], std::atoi(argv[3]), argc == 5 ? argv[4] : nullptr);
    return 2;
}
