#pragma once
// Every file-system access of the program goes through these helpers:
// existence and access tests, folder creation and removal, whole-file
// reading and writing, sorted folder listings and the folder-tree scan of the
// preset and file browser. Paths are UTF-8 texts joined with "/".
//
// None of them throws: failures are results, with a line on standard error
// (or standard output where noted) that names the path.

#include "foundation/Str.h"

#include <cstdint>
#include <vector>

/// Largest file `read_file_text` reads: 64 MiB.
inline constexpr std::uintmax_t k_max_file_read = 0x4000000;

/// One node of a scanned folder tree: level 0 the root, 1 banks, 2 folders,
/// 3 files. Children are sorted by name; the root owns the whole tree.
struct FS_NODE {
    int32_t level = 0;
    sz::string root;     ///< root folder of the tree (same in every node)
    sz::string key;      ///< key of the preset kind or file slot
    sz::string ext;      ///< file extension with its dot (".yaml")
    std::vector<FS_NODE> children;
    sz::string name;     ///< stem of the entry (empty for the root)
    sz::string rel_path; ///< path below root without extension (empty for the root)
    bool is_folder = false; ///< a folder of that name exists (always for the root)
    bool is_file = false;   ///< a file of that name exists (a file and a folder may share one)
    sz::string file_name;   ///< that file's name in its folder ("take.wav"), when `is_file`
};

/// What `stat` tells of a regular file, enough to see that it changed.
struct File_Identity {
    uint64_t device = 0;
    uint64_t inode = 0;
    int64_t size = 0;
    int64_t mtime_ns = 0;
    int64_t ctime_ns = 0; ///< set by the system at every change; no program can set it

    bool operator==(const File_Identity&) const = default;
};
/// The identity of the regular file at `path` (links followed); false for
/// anything else or when it cannot be told. [any-thread]
bool file_identity(const sz::string& path, File_Identity& out) noexcept;
/// True when the file's last change lay `margin_ns` or more before now (the
/// wall clock change times come from): any later write gives it a later
/// change time, so an equal identity later means the same content.
/// [any-thread]
bool identity_settled(const File_Identity& id, int64_t margin_ns) noexcept;

/// True when a file or folder exists (links followed). Never fails loudly.
bool path_exists(const sz::string& path) noexcept;
/// True when anything is at the path itself, a link included (one whose
/// target is missing, or a loop of links, which `path_exists` denies).
bool path_taken(const sz::string& path) noexcept;
/// True when the path is a folder that can be listed.
bool dir_exists(const sz::string& path) noexcept;
/// True when a test file can be created (and removed) in the folder.
bool is_dir_writable(const sz::string& path) noexcept;
/// 0 when a test file can be created, written and removed in the folder;
/// else the system's error number (ENOTDIR for a file, ENOENT when missing,
/// EROFS, EACCES, ENOSPC ...).
int folder_write_error(const sz::string& path) noexcept;
/// Creates the folder and its missing parents. True only when at least one
/// folder was created; "Failed to create directory: <path>" when it existed.
bool create_dirs(const sz::string& path) noexcept;
/// Removes a file, or a folder with everything in it (links are removed, not
/// followed). True when something was removed and no error occurred.
bool remove_file(const sz::string& path) noexcept;

/// Replaces `out` with the file's bytes, unchanged. False (and `out` empty)
/// when the file cannot be opened, is a folder (EISDIR), is larger than
/// 64 MiB (EFBIG) or a read fails; `error`, when given, then receives the
/// system's error number.
bool read_file_text(const sz::string& path, sz::string& out, int* error = nullptr) noexcept;
/// The error number `write_file_text` gives when the path, or the file a
/// link there leads to, is a device, a pipe or a socket: only regular files
/// are replaced. Outside the system's error numbers.
inline constexpr int k_error_not_regular_file = 0x10000;
/// The words for an error number these helpers give: `std::strerror`'s, and
/// what `k_error_not_regular_file` means.
std::string file_error_text(int error);

/// Replaces the file with the text: written to a temporary file in the same
/// folder (".NAME.tmp-XXXXXX", locked while it is written), flushed to disk
/// and renamed over the old one. A path that is a symbolic link is written
/// through it: the temporary file goes beside the file the link leads to and
/// replaces that file, so the link stays. The new file keeps the permission
/// bits of the file it replaces (a new file gets 0666 less the umask). Only a
/// regular file is replaced: a folder gives EISDIR, a device, pipe or socket
/// (also through a link) `k_error_not_regular_file`, and nothing is written.
/// A write past the process's file-size limit fails with EFBIG, as on a full
/// disk (SIGXFSZ never ends the process). False, with the old file
/// untouched, when any step fails; `error`, when given, then receives the
/// error number of the step that failed (for `file_error_text`).
bool write_file_text(const sz::string& path, std::string_view text, int* error = nullptr) noexcept;

/// Keeps `bytes` (what was read from the file at `path`) in a new file
/// beside it, "<path><suffix>", or "<path><suffix>-2", "-3" ... when that name
/// is taken: an existing file is never replaced. When one of those files
/// already holds exactly `bytes`, nothing is written and its name is
/// returned. The copy gets the permission bits of the file at `path`.
/// `kept_as` receives the name; false (with `error`) when no copy could be
/// made.
bool keep_file_copy(const sz::string& path, std::string_view bytes, std::string_view suffix, sz::string& kept_as,
                    int* error = nullptr) noexcept;
/// Renames the file at `path` (a file that cannot be read, so not copied)
/// to the first free name of the same series as `keep_file_copy`, never
/// replacing an existing file. When a file of the series already holds the
/// same bytes (compared in blocks, so a file too large to read whole counts
/// too), nothing moves and its name is returned: the same bytes are kept
/// once. False (with `error`) when it was not moved.
bool move_file_aside(const sz::string& path, std::string_view suffix, sz::string& kept_as,
                     int* error = nullptr) noexcept;

/// Whether a folder walk descends into sub-folders.
enum class Folder_Depth { this_folder, with_sub_folders };
/// Removes the temporary files `write_file_text` left in the folder (and its
/// sub-folders; links are not followed) when no running writer holds them:
/// a save killed halfway leaves one. Only files of that name pattern, owned
/// by this user, whose writer's lock is free, are removed. Returns how many.
int32_t remove_stale_temp_files(const sz::string& folder, Folder_Depth depth) noexcept;

/// Replaces `out` with the concatenated ".yaml" files of the folder (sorted
/// by name, a leading byte-order mark dropped per file), each followed by
/// "\n". False when the folder is missing or a file cannot be read.
bool aggregate_yaml_folder(const sz::string& folder, sz::string& out) noexcept;

/// Replaces `out` with the sorted stems of the folder's entries whose names
/// do not start with "." and contain `filter`. False when the folder cannot
/// be listed (`out` is then empty).
bool list_folder_entries(Str_List& out, const sz::string& folder, std::string_view filter) noexcept;
/// Appends the files of the folder and its sub-folders whose names pass the
/// filter: relative paths ("sub/stem") and stems, sorted per folder. Does not
/// follow links into folders it has already visited. False when a folder
/// cannot be listed (what was found stays appended).
bool list_files_by_ext(Str_List& rel_paths, Str_List& stems, const sz::string& folder,
                       std::string_view filter) noexcept;

/// What `install_factory_files` did.
struct Factory_Install {
    bool listed = false;  ///< false when `source` cannot be listed (nothing done)
    int32_t copied = 0;   ///< files the target did not have
    int32_t updated = 0;  ///< files installed before, unchanged since, replaced by a newer version
    int32_t kept = 0;     ///< files that differ from the source and were left alone
    /// The system's error number when a file or folder of `target` could not
    /// be written (the install stopped there; what was installed before
    /// stays); 0 when every needed write worked.
    int error = 0;
    sz::string error_path; ///< the folder or file that could not be written
};

/// Installs the files below `source` into `target` (same relative paths,
/// folders made as needed). A missing file is copied. A file that differs
/// from its source is replaced only when this function installed it before
/// and nobody changed it since (its content hash is the one `manifest`
/// recorded); a file the user changed, or one not installed here, is kept.
/// So a newer program brings its newer data files without ever overwriting
/// a user's edit. Each copy is written atomically. `manifest` holds one line
/// per installed file: its content hash, the sizes and modification times of
/// the source and the copy when last checked (files neither side touched
/// since are not read again) and its relative path, tab-separated; it is
/// rewritten (also atomically) when it changes, and lines it cannot read are
/// ignored. The first folder or file that cannot be written (a read-only or
/// full disk) stops the install with one line on standard error and the
/// reason in `error`.
Factory_Install install_factory_files(const sz::string& source, const sz::string& target,
                                      const sz::string& manifest) noexcept;
/// The content hash `install_factory_files` records of a file in `manifest`
/// (and the uninstall compares): 64-bit FNV-1a of the bytes, as 16 hex digits.
std::string factory_file_hash(std::string_view bytes);

/// Swaps the first entry equal to `text` with the first entry.
void move_string_to_front(Str_List& list, std::string_view text);
/// Ascending byte order.
void sort_strings(Str_List& list);

/// Fills the node's children from its folder and descends into sub-folders
/// (listed by their stems). A file counts when its extension is
/// `node.ext` (listed by its stem, "take") or, in any letter case, `node.ext`
/// or one of `more_exts` (given without the dot; listed by its whole name,
/// "take.flac", "Test.CSV", which `listed_file_path` turns back into the
/// file). Hidden names and resource forks are skipped; link cycles are not
/// followed. False when a folder could not be listed (the rest of the tree
/// is still scanned).
bool scan_fs_tree(FS_NODE& node, const Str_List& more_exts = {}) noexcept;
/// The file a listed entry names: `base` is the folder and the entry's name
/// joined ("root/bank/folder/take"). `base` + "." + `ext` when that file
/// exists, or when the name carries none of the extensions `ext` and
/// `more_exts` (any letter case) or no such file exists; otherwise `base`
/// itself (an entry listed with its own extension). [any-thread]
sz::string listed_file_path(std::string_view base, std::string_view ext, const Str_List& more_exts);
/// True when `dot_ext` (".FLAC", as `split_file_name` gives it) is "." + `ext`
/// or "." + one of `more_exts`, ASCII letters compared without case.
bool ext_is_listed(std::string_view dot_ext, std::string_view ext, const Str_List& more_exts) noexcept;
/// Number of banks (row -1, col -1), folders of bank row (col -1) or files of
/// folder col of bank row; 0 for positions that do not exist. Banks and
/// folders are folders: a file lying beside the banks or beside a bank's
/// folders is no bank or folder and is not counted (`fs_tree_misplaced`
/// names it).
int32_t fs_tree_count(const FS_NODE& root, int32_t row, int32_t col) noexcept;
/// Name of bank row (col -1), folder col of bank row (item -1) or file item
/// of that folder, counted as `fs_tree_count` counts; empty for positions
/// that do not exist.
sz::string fs_tree_node(const FS_NODE& root, int32_t row, int32_t col, int32_t item);
/// The files lying one or two levels too high (beside the banks, or in a
/// bank beside its folders), by their paths below the root with their
/// extensions ("Mine/my_audiogram.csv"), in listing order.
Str_List fs_tree_misplaced(const FS_NODE& root);

/// Stem and extension of a file name: the extension runs from the last "."
/// ("a.b.yaml" -> "a.b", ".yaml"); ".name", "." and ".." have none.
void split_file_name(std::string_view name, std::string_view& stem, std::string_view& ext) noexcept;
