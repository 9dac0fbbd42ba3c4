#pragma once
// Linux stand-ins for the desktop system calls the program relies on: the
// monotonic clock and the three system folders.

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

namespace platform {

/// Nanoseconds of CLOCK_MONOTONIC. [any-thread]
int64_t monotonic_ns() noexcept;

/// Gives the free pages of the process's heap back to the system (glibc's
/// malloc_trim): for after a burst of temporary allocations a long-running
/// process will not make again, such as a shader compiler's. Holds the
/// allocator's locks while it walks the heap (a few milliseconds): never
/// from the audio thread, and not inside a host's process. [main-thread]
void release_free_heap() noexcept;

enum class System_Folder {
    common_app_data, ///< shared data of all users: $XDG_DATA_HOME, default ~/.local/share
    local_app_data,  ///< per-user local data: $XDG_STATE_HOME, default ~/.local/state
    program_files,   ///< where the program is installed: the install prefix
    user_cache,      ///< per-user files that can be made again: $XDG_CACHE_HOME, default ~/.cache
};

/// The folder's path without a trailing separator, or an empty text when it
/// cannot be found (no variable and no home folder).
std::string system_folder(System_Folder which);

/// The install prefix the build was configured with.
std::string install_prefix();

/// Where the product's own data (the share/orva layout: "common" with the
/// factory data, "font", the skin and shaders) may be, in the order looked at.
struct Data_Search {
    std::string binary_folder;  ///< folder of the running binary
    std::string build_folder;   ///< the build tree the binary was built in
    std::string build_data;     ///< that build tree's copy of the data
    std::string xdg_data_home;  ///< $XDG_DATA_HOME, or ~/.local/share
    std::string xdg_data_dirs;  ///< $XDG_DATA_DIRS, or /usr/local/share:/usr/share
};

/// The folders looked at for the product's data, in order: binary folder +
/// "/../share/orva" (an installed program); the build tree's data when the
/// binary lies inside that build tree; xdg data home + "/orva"; each
/// absolute entry of the xdg data dirs + "/orva".
std::vector<std::string> product_data_candidates(const Data_Search& search);
/// The first of `product_data_candidates` holding a "common" folder (links
/// resolved). Empty when none does.
std::string find_product_data(const Data_Search& search);
/// The search for this process: its binary (/proc/self/exe), the build tree
/// it was configured in, the XDG variables.
Data_Search product_data_search();
/// `find_product_data(product_data_search())`.
std::string product_data_folder();

/// A sans-serif font file of the system (DejaVu, Liberation, Noto, in the
/// usual Debian folders), for text when the product's own fonts are
/// missing; empty when none is there.
std::string system_sans_font();

/// The product's factory data, laid out as the common data folder: the
/// "common" folder of `product_data_folder`. Empty when there is none.
std::string factory_data_folder();
/// Makes `factory_data_folder` answer `path` first while it exists (a
/// plug-in bundle that carries its own copy of the data); empty clears it.
/// [any-thread]
void set_factory_data_folder(std::string path);

/// Size (pixels) and content scale (1.0 = 96 dpi) of the primary display,
/// and its work area: the part a window may take, without panels and docks
/// (0 x 0 when the window system does not say).
struct Display_Metrics {
    int32_t width = 0;
    int32_t height = 0;
    float scale = 1.0f;
    int32_t work_width = 0;
    int32_t work_height = 0;
};

/// The primary display as the installed provider reports it; without a
/// provider (no window system yet) 0 x 0 at scale 1.0.
Display_Metrics primary_display();
/// Installs the query a windowing layer offers (the standalone program's
/// window layer does so before the core starts); nullptr removes it.
void set_primary_display_provider(Display_Metrics (*provider)());

} // namespace platform
