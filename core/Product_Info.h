#pragma once
// The product's identity and the data-folder table every part of the
// program takes its folders from.

#include "foundation/Str.h"

#include <array>
#include <cstdint>

namespace QEV::CORE {

/// Entries of the folder table; each is a folder path without a trailing
/// separator. Entries 3 and 4 stay empty.
enum Folder : int32_t {
    root_dir = 0,
    local_app_dir = 1,
    program_files_dir = 2,
    company_dir = 5,
    shared_dir = 6,
    product_root_dir = 7,
    product_dir = 8,
    app_dir = 9,
    preset_dir = 10,
    state_dir = 11,
    res_dir = 12,
    log_dir = 13,
    conf_dir = 14,
    product_debug_dir = 15,
    dsp_dir = 16,
    dsp_lib_path = 17,
    skin_dir = 18,
    current_skin_dir = 19,
    skin_res_dir = 20,
    font_dir = 21,
    shader_dir = 22,
    shared_base_dir = 23,
    shared_shader_dir = 24,
    hrtf_dir = 25,
    k_folder_count = 26,
};

/// Host kinds: the standalone program and the plug-in formats.
enum Host_Kind : int32_t { k_host_app = -1, k_host_vst3 = 0, k_host_clap = 1, k_host_auv2 = 2 };

struct PRODUCT_INFO {
    sz::string company_name;
    sz::string company_folder;
    sz::string product_code;
    sz::string product_name;
    sz::string product_folder;
    sz::string web_address;
    std::array<sz::string, 5> package_ids; ///< standalone, VST2, VST3, AUv2, CLAP
    sz::string title;
    sz::string description;
    sz::string property_word;
    int32_t version_major = 0;
    int32_t version_minor = 0;
    int32_t version_patch = 0;
    int32_t version_build = 0;
    sz::string release_tag;
    sz::string build_date;
    int32_t host_kind = k_host_app;
    std::array<sz::string, k_folder_count> folders;

    const sz::string& folder(Folder f) const noexcept { return folders[static_cast<std::size_t>(f)]; }
};

/// The three system folders the data folders are built on; an empty text
/// means the system could not tell and the fallback is used.
struct System_Folders {
    sz::string common_data;
    sz::string program_files;
    sz::string local_data;
};

/// The system folders of this machine (XDG data home, XDG state home and the
/// install prefix).
System_Folders query_system_folders();

/// Fills entries 0-2 and 5-25 of `info.folders` from the system folders, the
/// company and product folder words, the product name and the skin name.
/// Missing system folders fall back to fixed locations below /tmp with lines
/// on standard output. Composes texts only: tests and creates nothing.
void compose_folders(PRODUCT_INFO& info, const System_Folders& system, const sz::string& skin_name);

/// "%d.%d.%d.b%d [%s] %s": version numbers, release tag, build date.
sz::string version_line(const PRODUCT_INFO& info);
/// "%d.%d.%d.b%d": the product version written into file headers.
sz::string product_version(const PRODUCT_INFO& info);

} // namespace QEV::CORE
