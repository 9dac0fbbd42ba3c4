// Readying the data folders: the sweep of temporary files that interrupted
// saves left, the install of the product's factory data and the check of the
// state folder; and what is read while a plug-in has not readied them yet.
//
// The sweep and the install walk whole folder trees. Every instance of a
// plug-in module runs in its host's process, so each runs once per process
// for a folder: the records below remember what this process did. The
// install runs again when its list of installed files no longer looks as
// this process left it (another program installed, the folder was removed).

#include "core/Core.h"

#include "foundation/Debug_Log.h"
#include "foundation/Files.h"
#include "foundation/Format.h"
#include "platform/Platform.h"

#include <sys/stat.h>

#include <chrono>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

namespace QEV::CORE {
namespace {

/// The file's identity, all zero when it is missing (so a missing file
/// equals a missing file).
File_Identity stamp_of(const sz::string& path) {
    File_Identity id;
    if (!file_identity(path, id)) id = {};
    return id;
}

/// What `stat` tells of a folder, enough to see that its permissions, owner
/// or entries changed or that another folder took its place.
struct Folder_Stamp {
    dev_t device = 0;
    ino_t inode = 0;
    mode_t mode = 0;
    uid_t owner = 0;
    gid_t group = 0;
    int64_t ctime_ns = 0;
    int64_t mtime_ns = 0;

    bool operator==(const Folder_Stamp&) const = default;
};

bool folder_stamp(const std::string& path, Folder_Stamp& out) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return false;
    out.device = st.st_dev;
    out.inode = st.st_ino;
    out.mode = st.st_mode;
    out.owner = st.st_uid;
    out.group = st.st_gid;
    out.ctime_ns = static_cast<int64_t>(st.st_ctim.tv_sec) * 1000000000 + st.st_ctim.tv_nsec;
    out.mtime_ns = static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    return true;
}

bool folder_stamp(const sz::string& path, Folder_Stamp& out) { return folder_stamp(std::string(as_view(path)), out); }

/// The wall clock the file system's change times are taken from.
int64_t wall_clock_ns() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

constexpr std::size_t k_max_start_listings = 16;

/// How long before a listing a folder's last change must lie for its stamp
/// alone to tell later that its entries are the same.
constexpr int64_t k_listing_settled_ns = 1'000'000'000;

/// A root folder's listing at a start-up, with every folder it walked as it
/// was: a further core's start-up takes it while each still is so.
struct Start_Listing {
    sz::string root, ext;
    Str_List more_exts;
    FS_NODE tree;
    std::vector<std::pair<std::string, Folder_Stamp>> folders;
};

/// The folders of a listed tree (the root and each folder node).
void listed_folders(const FS_NODE& node, std::vector<std::pair<std::string, Folder_Stamp>>& out) {
    if (node.level == 0 || node.is_folder) {
        std::string path(as_view(node.root));
        if (!node.rel_path.empty()) path.append("/").append(as_view(node.rel_path));
        out.emplace_back(std::move(path), Folder_Stamp{});
    }
    for (const FS_NODE& c : node.children) listed_folders(c, out);
}

/// The installs and sweeps this process made. Held while an install runs,
/// so two instances starting at once install once.
struct Process_Records {
    struct Install {
        std::string source;
        std::string target;
        std::string manifest;
        File_Identity manifest_after;
        sz::string error; ///< why the data folder could not be written, if so
    };
    std::mutex mutex;
    std::vector<Install> installs;
    std::vector<std::string> swept;
    /// State folders already named as not writable.
    std::vector<std::string> unwritable_reported;
    /// State folders a write probe found writable: the folder as the probe
    /// left it, and when.
    struct Writable_Folder {
        std::string path;
        Folder_Stamp after;
        int64_t probed_ns = 0;
    };
    std::vector<Writable_Folder> writable;
    /// Start-up listings of folders that had not changed for a while.
    std::vector<Start_Listing> listings;
    std::atomic<uint64_t> changes{0};
};

Process_Records& records() {
    static Process_Records r;
    return r;
}

} // namespace

bool Core::first_report_of_unwritable_folder(const sz::string& folder) {
    Process_Records& r = records();
    std::lock_guard lock(r.mutex);
    for (const std::string& done : r.unwritable_reported)
        if (as_view(folder) == done) return false;
    r.unwritable_reported.emplace_back(as_view(folder));
    return true;
}

int Core::state_folder_write_error(const sz::string& folder) {
    // A host opening a project creates its instances one after the other;
    // each would otherwise create, lock, write and remove a file here.
    Process_Records& r = records();
    Folder_Stamp now;
    const int64_t now_ns = platform::monotonic_ns();
    if (folder_stamp(folder, now)) {
        std::lock_guard lock(r.mutex);
        for (const Process_Records::Writable_Folder& w : r.writable)
            if (as_view(folder) == w.path && w.after == now && now_ns - w.probed_ns < k_write_probe_reuse_ns) return 0;
    }
    const int error = folder_write_error(folder);
    Folder_Stamp after;
    const bool stamped = error == 0 && folder_stamp(folder, after);
    std::lock_guard lock(r.mutex);
    auto it = r.writable.begin();
    while (it != r.writable.end() && as_view(folder) != it->path) ++it;
    if (!stamped) {
        if (it != r.writable.end()) r.writable.erase(it);
        return error;
    }
    if (it == r.writable.end()) it = r.writable.insert(r.writable.end(), {std::string(as_view(folder)), {}, 0});
    it->after = after;
    it->probed_ns = now_ns;
    return 0;
}

void Core::scan_browser_trees() {
    // Kinds and slots that list one folder alike (the two profile slots, the
    // four convolution slots) share one walk of it; a folder tree that this
    // process listed at an earlier start-up, and whose folders are all as
    // they were then (and had been for a while), is not walked again. The
    // browser lists again whenever it shows a list.
    Process_Records& r = records();
    std::vector<const FS_TYPE*> scanned;
    auto scan = [&](FS_TYPE& t) {
        for (const FS_TYPE* done : scanned)
            if (t.lists_like(*done)) {
                t.take_tree(*done);
                return;
            }
        scanned.push_back(&t);
        {
            std::lock_guard lock(r.mutex);
            for (const Start_Listing& l : r.listings) {
                if (l.root != t.root || l.ext != t.ext || l.more_exts != t.more_exts) continue;
                bool same = true;
                for (const auto& [path, stamp] : l.folders) {
                    Folder_Stamp now;
                    if (!folder_stamp(path, now) || !(now == stamp)) {
                        same = false;
                        break;
                    }
                }
                if (!same) break;
                FS_TYPE listed;
                listed.tree = l.tree;
                t.take_tree(listed);
                return;
            }
        }
        t.scan();
        Start_Listing l{t.root, t.ext, t.more_exts, t.tree, {}};
        listed_folders(t.tree, l.folders);
        const int64_t settled_before = wall_clock_ns() - k_listing_settled_ns;
        for (auto& [path, stamp] : l.folders)
            if (!folder_stamp(path, stamp) || stamp.ctime_ns > settled_before) return; // missing or changed just now
        std::lock_guard lock(r.mutex);
        std::erase_if(r.listings, [&](const Start_Listing& o) {
            return o.root == l.root && o.ext == l.ext && o.more_exts == l.more_exts;
        });
        if (r.listings.size() >= k_max_start_listings) r.listings.erase(r.listings.begin());
        r.listings.push_back(std::move(l));
    };
    for (int32_t k = 0; k < preset_kind_count_; ++k) scan(preset_kinds_[static_cast<std::size_t>(k)]);
    for (int32_t s = 0; s < file_slot_count_; ++s) scan(file_slots_[static_cast<std::size_t>(s)]);
}

uint64_t Core::factory_data_changes() noexcept { return records().changes.load(std::memory_order_acquire); }

bool Core::prepare_data_folders() {
    if (data_ready_.load(std::memory_order_acquire)) return false;
    (void)dlog().open_held_files();
    remove_stale_saves();
    install_factory_data();
    data_ready_.store(true, std::memory_order_release);
    if (!initialised_) return true; // the standalone: `init` follows
    check_state_folder();
    if (factory_data_changes() != factory_changes_seen_) {
        // What this core read before the install may be older or missing.
        const std::lock_guard params_lock(param_mutex_);
        factory_changes_seen_ = factory_data_changes();
        scan_browser_trees();
        on_factory_data_changed();
    }
    return true;
}

sz::string Core::readable_data_file(const sz::string& path) const {
    if (data_folders_ready() || path_exists(path)) return path;
    const sz::string& root = folder(root_dir);
    if (root.empty() || path.size() <= root.size() || path[root.size()] != '/' ||
        as_view(path).substr(0, root.size()) != as_view(root))
        return path;
    const std::string factory = platform::factory_data_folder();
    if (factory.empty()) return path;
    sz::string own(factory);
    own.append(as_view(path).substr(root.size()));
    return path_exists(own) ? own : path;
}

void Core::remove_stale_saves() {
    // A save killed halfway leaves its temporary file beside the file it
    // was to replace; every file the program writes lies below the company
    // folder (product data, presets, state). Files a running save holds
    // (another instance, another program) stay. Temporary files are left
    // by processes that ended, so one sweep per process finds them all.
    const sz::string& company = folder(company_dir);
    if (company.empty()) return;
    {
        Process_Records& r = records();
        std::lock_guard lock(r.mutex);
        for (const std::string& done : r.swept)
            if (as_view(company) == done) return;
        r.swept.emplace_back(as_view(company));
    }
    const int32_t removed = remove_stale_temp_files(company, Folder_Depth::with_sub_folders);
    if (removed > 0)
        dlog().print_tag("path", 0, "removed %d temporary files that interrupted saves left below [%s]", removed,
                         company.c_str());
}

void Core::install_factory_data() {
    // The product's own data (skin, curves, profiles) is copied into the data
    // folder where the user does not have those files yet, and a newer
    // program's version replaces a file it installed before only while the
    // user has not changed it: a user's edit is never replaced. The list of
    // installed files and their content lives in the state folder.
    const std::string factory = platform::factory_data_folder();
    if (factory.empty() || folder(root_dir).empty()) return;
    sz::string manifest = folder(state_dir);
    manifest += "/factory_files.txt";
    const std::string target(as_view(folder(root_dir)));
    const std::string manifest_path(as_view(manifest));

    Process_Records& rec = records();
    std::lock_guard lock(rec.mutex);
    Process_Records::Install* done = nullptr;
    for (Process_Records::Install& i : rec.installs)
        if (i.source == factory && i.target == target && i.manifest == manifest_path) done = &i;
    if (done && done->manifest_after == stamp_of(manifest)) {
        data_folder_error_ = done->error;
        return;
    }

    const Factory_Install r = install_factory_files(sz::string(factory), folder(root_dir), manifest);
    auto& log = dlog();
    if (!r.listed) {
        log.print_tag("path", 0, "warning: cannot read the product data at [%s]", factory.c_str());
        return;
    }
    if (!done) done = &rec.installs.emplace_back(Process_Records::Install{factory, target, manifest_path, {}, {}});
    done->manifest_after = stamp_of(manifest);
    done->error.clear();
    if (r.error != 0) {
        // Nothing can be written there: no data, no preferences, no state.
        data_folder_error_ = format_str("the data folder [%s] cannot be written: %s (at [%s])", folder(root_dir).c_str(),
                                        file_error_text(r.error).c_str(), r.error_path.c_str());
        done->error = data_folder_error_;
        log.print_tag("core", 0, "error: %s; the product's data (skin, curves, profiles) could not be installed",
                      data_folder_error_.c_str());
    }
    if (r.copied > 0 || r.updated > 0) rec.changes.fetch_add(1, std::memory_order_acq_rel);
    if (r.copied > 0) log.print_tag("path", 0, "installed %d data files from [%s]", r.copied, factory.c_str());
    if (r.updated > 0) log.print_tag("path", 0, "updated %d data files from [%s]", r.updated, factory.c_str());
    if (r.kept > 0) log.print_tag("path", 0, "kept %d data files that differ from the product's version", r.kept);
}

} // namespace QEV::CORE
