// Linked into the test programs of the AddressSanitizer builds only (see
// orva_test in cmake/Orva.cmake, which also exports the symbol so that the
// GL libraries' calls reach it).
//
// Mesa loads its GL driver (a "*_dri.so") for the first context on a display
// and unloads it when the display closes. What the driver allocated for
// itself then has no reference left, and LeakSanitizer's check at exit
// reports it with the driver's frames as "<unknown module>", which no
// suppression can name. Here the driver is never unloaded: its memory stays
// reachable from its own data, and anything it does leak is reported with
// its file name, which tests/lsan.supp names. Every other library unloads
// as usual.

#include <dlfcn.h>
#include <link.h>

#include <string_view>

// AddressSanitizer's own dlclose (weak: a build without it calls the C library's).
extern "C" int __interceptor_dlclose(void* handle) __attribute__((weak));

extern "C" int dlclose(void* handle) {
    link_map* map = nullptr;
    if (dlinfo(handle, RTLD_DI_LINKMAP, &map) == 0 && map && map->l_name &&
        std::string_view(map->l_name).ends_with("_dri.so"))
        return 0;
    if (__interceptor_dlclose) return __interceptor_dlclose(handle);
    static const auto next = reinterpret_cast<int (*)(void*)>(dlsym(RTLD_NEXT, "dlclose"));
    return next ? next(handle) : -1;
}
