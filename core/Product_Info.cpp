/*
 * Turns a product's identity into its folder table and version texts. The system folders are asked
 * for first, then compose_folders replaces the empty ones with fixed paths and builds the other
 * entries by joining text. Entries build on earlier ones, so the order of the assignments matters.
 */
#include "core/Product_Info.h"

#include "foundation/Format.h"
#include "platform/Platform.h"

#include <cctype>

namespace QEV::CORE {
namespace {

// Where the program keeps its files when the system cannot name a folder
// (no home folder): a fixed place that every start finds again.
constexpr const char* k_fallback_common_data = "/tmp/orva-data";
constexpr const char* k_fallback_program_files = "/tmp/orva-data";
constexpr const char* k_fallback_local_data = "/tmp/orva-state";

// Only emptiness is tested, so a path that is set but does not exist passes through unchanged.
// `what` appears in the message alone.
sz::string or_fallback(const sz::string& value, const char* what, const char* fallback) {
    if (!value.empty()) return value;
    print_line(0, "failed to retrieve %s path", what);
    print_line(0, "using default location:");
    print_line(1, "[%s]", fallback);
    return sz::string(fallback);
}

// Adds no separator of its own: callers pass "/" as a piece, so join(join(a, "/"), b) gives "a/b".
sz::string join(const sz::string& a, std::string_view b) {
    sz::string s = a;
    s.append(b);
    return s;
}

} // namespace

System_Folders query_system_folders() {
    System_Folders f;
    f.common_data = sz::string(platform::system_folder(platform::System_Folder::common_app_data));
    f.program_files = sz::string(platform::system_folder(platform::System_Folder::program_files));
    f.local_data = sz::string(platform::system_folder(platform::System_Folder::local_app_data));
    return f;
}

// The company, product folder and product name texts must be filled in before this call. With
// common data "/c", company "Acme" and product folder "Eq", product_dir becomes
// "/c/Acme/product/Eq".
void compose_folders(PRODUCT_INFO& info, const System_Folders& system, const sz::string& skin_name) {
    auto& d = info.folders;
    sz::string lower = info.product_folder;
    // The cast matters because std::tolower is undefined for negative values, which bytes above
    // 127 can be in a signed char. Only the log and conf folders use the lower-case word.
    for (auto& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));

    const sz::string common = or_fallback(system.common_data, "ProgramData", k_fallback_common_data);
    d[program_files_dir] = or_fallback(system.program_files, "ProgramFiles", k_fallback_program_files);
    d[local_app_dir] = or_fallback(system.local_data, "AppDataLocal", k_fallback_local_data);

    const sz::string& company = info.company_folder;
    d[root_dir] = common;
    d[company_dir] = join(join(d[root_dir], "/"), company);
    d[product_root_dir] = join(d[company_dir], "/product");
    d[product_dir] = join(join(d[product_root_dir], "/"), info.product_folder);
    d[shared_dir] = join(d[company_dir], "/shared");
    d[app_dir] = join(join(join(join(d[program_files_dir], "/"), company), "/product/"), info.product_folder);
    // Presets of a named product go below the shared folder, as in "/c/Acme/shared/preset/Eq";
    // without a name they stay in the product's own folder.
    d[preset_dir] = info.product_name.empty() ? join(d[product_dir], "/preset")
                                              : format_str("%s/preset/%s", d[shared_dir].c_str(), info.product_name.c_str());
    d[state_dir] = join(d[product_dir], "/state");
    d[res_dir] = join(d[product_dir], "/res");
    d[log_dir] = join(join(join(join(d[local_app_dir], "/"), company), "/logs/"), lower);
    d[conf_dir] = join(join(join(join(d[local_app_dir], "/"), company), "/conf/"), lower);
    d[product_debug_dir] = join(d[product_dir], "/debug");
    d[dsp_dir] = join(d[product_dir], "/dsp");
    d[dsp_lib_path] = join(d[dsp_dir], "/dsp.lib");
    d[skin_dir] = join(d[product_dir], "/skin");
    // The res, font and shader folders hang from this entry, so a change of skin needs the table
    // composed again.
    d[current_skin_dir] = join(join(d[skin_dir], "/"), skin_name);
    d[skin_res_dir] = join(d[current_skin_dir], "/res");
    d[font_dir] = join(d[skin_res_dir], "/font");
    d[shader_dir] = join(d[skin_res_dir], "/shader");
    // Gives the same text as shared_dir, because company_dir is itself root_dir plus the company
    // word.
    d[shared_base_dir] = join(join(join(d[root_dir], "/"), company), "/shared");
    d[shared_shader_dir] = join(d[shared_base_dir], "/shader");
    d[hrtf_dir] = join(d[shared_base_dir], "/hrtf");
}

// Numbers 2, 1, 0 and 57 with the tag "beta" start the line as "2.1.0.b57 [beta]"; an empty tag
// leaves "[]".
sz::string version_line(const PRODUCT_INFO& info) {
    return format_str("%d.%d.%d.b%d [%s] %s", info.version_major, info.version_minor, info.version_patch,
                      info.version_build, info.release_tag.c_str(), info.build_date.c_str());
}

// Leaves out tag and date, so builds that differ only in those get the same text.
sz::string product_version(const PRODUCT_INFO& info) {
    return format_str("%d.%d.%d.b%d", info.version_major, info.version_minor, info.version_patch, info.version_build);
}

} // namespace QEV::CORE
