// Debug_Log::configure: the log folder, the main log file and, in debug modes
// other than 1, the debug configuration file with channel outputs and tag
// levels.

#include "foundation/Debug_Log.h"
#include "foundation/Files.h"
#include "foundation/YAML_Document.h"

namespace {

// A missing level of the nested lookup leaves the lookup on the enclosing
// map, so a configuration-level "console" applies to every channel.
const YAML_Node& lookup_or_parent(const YAML_Node& parent, std::string_view key) {
    // A scalar counts as missing too. If the configuration has "console: on" and no "std" map, the
    // std channel looks up "console" in the configuration itself and finds it on.
    const YAML_Node& n = parent[key];
    return n.is_map() ? n : parent;
}

} // namespace

// Works in stages that each leave their result in place when a later one stops: the main log, then
// the channel outputs, then the tag levels. Files are opened outside `mutex_`, which is taken only
// to store the handles, so other threads can go on logging while a file is opened.
int32_t Debug_Log::configure(int32_t debug_mode, const sz::string& debug_folder, const sz::string& log_folder,
                             Log_Files files) {
    static constexpr const char* k_channel_names[k_channel_count] = {"std", "error", "assert"};

    // Holding applies to mode 1 alone; any other mode opens its files now even when asked to hold
    // them.
    if (files == Log_Files::held && debug_mode == 1) {
        std::lock_guard lock(mutex_);
        debug_mode_.store(debug_mode, std::memory_order_relaxed);
        // A log open on this folder stays as it is; another folder waits.
        if (log_folder_usable_.load(std::memory_order_relaxed) && log_folder_ == log_folder) return k_ok;
        log_folder_ = log_folder;
        log_folder_usable_.store(false, std::memory_order_release);
        files_held_ = true;
        return k_ok;
    }
    {
        std::lock_guard lock(mutex_);
        // Has to be cleared before the files are used: while it is set, `hold_line` takes every
        // tagged line into memory.
        files_held_ = false;
    }
    debug_mode_.store(debug_mode, std::memory_order_relaxed);
    bool usable = path_exists(log_folder) || create_dirs(log_folder);
    std::shared_ptr<std::FILE> main_file;
    if (usable) {
        sz::string path = log_folder;
        path.append("/sys.log");
        main_file = open_log_file(path);
    }
    {
        std::lock_guard lock(mutex_);
        log_folder_ = log_folder;
        for (int i = 0; i < k_channel_count; ++i)
            if (channels_[i].name.empty()) channels_[i].name = k_channel_names[i];
        // The replaced main log closes when the last line being written to it
        // on another thread lets go of its handle.
        if (usable) files_[sz::string("sys")] = main_file;
    }
    // Comes after the folder is stored. A held configuration left this false, so until now
    // `tag_files` could not open a tag's file.
    log_folder_usable_.store(usable, std::memory_order_release);

    // Mode 1 needs both the folder and an open main log, and ends here without looking at
    // `debug_folder`. In the other modes an unusable log folder does not stop the configuration.
    if (debug_mode == 1) return usable && main_file ? k_ok : k_no_log_folder;

    sz::string conf_path = debug_folder;
    conf_path.append("/debug.yaml");
    YAML_Document conf(conf_path);
    if (conf.status != YAML_Text::k_loaded) return k_no_config_file;

    const YAML_Node& load = conf.root["load"];
    // A file that names no configuration to load is valid and leaves channels and levels as they
    // were.
    if (!load.is_scalar()) return k_ok;
    const YAML_Node& configs = lookup_or_parent(conf.root, "config");
    const YAML_Node& config = lookup_or_parent(configs, load.view());

    sz::string tag_folder = debug_folder;
    // The two folder keys work differently: "folder" is appended to the debug folder, so "tags"
    // means the debug folder's tags subfolder, while "log_folder" replaces the log folder
    // entirely.
    if (const YAML_Node& f = config["folder"]; f.is_scalar() && !f.val().empty()) tag_folder.append("/").append(f.view());
    sz::string channel_folder = log_folder;
    if (const YAML_Node& f = config["log_folder"]; f.is_scalar() && !f.val().empty()) channel_folder = f.val();

    for (int i = 0; i < k_channel_count; ++i) {
        const YAML_Node& ch = lookup_or_parent(config, k_channel_names[i]);
        std::FILE* console = nullptr;
        if (read_yaml_bool(ch["console"].view())) {
            console = i == k_error ? stderr : stdout;
            std::setvbuf(console, nullptr, _IONBF, 0);
        }
        const YAML_Node& file = ch["file"];
        sz::string file_path;
        std::shared_ptr<std::FILE> handle;
        // A key that is present but empty is distinct from a missing one: it updates the recorded
        // name and path, opens nothing and leaves the current handle alone. A missing key changes
        // none of them.
        bool has_file = file.is_scalar();
        if (has_file) {
            file_path = channel_folder;
            file_path.append("/").append(file.view());
            if (!file.val().empty()) handle = open_log_file(file_path);
        }
        std::lock_guard lock(mutex_);
        if (console) channels_[i].console = console;
        if (has_file) {
            channels_[i].file_name = file.val();
            channels_[i].file_path = file_path;
            if (!file.val().empty()) channels_[i].file = handle;
        }
    }

    Str_List rel_paths, stems;
    if (!list_files_by_ext(rel_paths, stems, tag_folder, ".yaml")) {
        print_tag("sys", 0, "error: cannot list the debug tag folder %s", tag_folder.c_str());
        return k_tag_file_failed;
    }
    // Starts from a copy of the current levels, so tags that no file mentions keep theirs. When
    // two files name the same tag, the one read later wins.
    Level_Map levels = *levels_.load(std::memory_order_acquire);
    int32_t result = k_configured;
    for (const auto& name : rel_paths) {
        sz::string path = tag_folder;
        path.append("/").append(name).append(".yaml");
        YAML_Document tags(path);
        if (tags.status != YAML_Text::k_loaded) {
            // Stops at the first file that cannot be loaded, but the levels gathered up to then
            // are still put in force below.
            result = k_tag_file_failed;
            break;
        }
        for (const auto& [tag, value] : tags.root.children()) {
            int32_t level = 0;
            if (!tags.root.is_map() || !value.read(level)) {
                print_tag("sys", 0, "warning: debug tag file %s: the level of '%s' is not an integer", path.c_str(),
                          tag.c_str());
                continue;
            }
            levels[tag] = level;
        }
    }
    // Published as one whole map, so a thread asking `is_enabled` meanwhile sees either the old
    // levels or the new ones, never a mixture.
    set_levels(levels);
    if (result != k_configured) return result;
    for (const auto& [tag, level] : levels)
        if (level == 1) print_line(0, "%s = %d", tag.c_str(), level);
    return k_configured;
}
