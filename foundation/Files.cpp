#include "foundation/Files.h"

#include "platform/File_Size_Signal.h"
#include "foundation/Format.h"
#include "foundation/Text.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cctype>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// Deep enough for any real preset tree, shallow enough for the stack.
constexpr int k_max_scan_depth = 64;

fs::path to_path(const sz::string& s) { return fs::path(std::string_view(s.data(), s.size())); }

// Errors that mean "nothing is at the path" rather than a failed query.
bool is_absent(const std::error_code& ec) {
    return ec == std::errc::no_such_file_or_directory || ec == std::errc::not_a_directory ||
           ec == std::errc::filename_too_long;
}

void report(const char* what, const std::string& detail) {
    const File_Size_Signal_Block file_size_guard;  // standard error may be a file
    std::fprintf(stderr, "%s%s\n", what, detail.c_str());
    std::fflush(stderr);
}

// Identity of a folder, to stop a descent that a link leads back into.
struct Dir_Id {
    dev_t dev;
    ino_t ino;
    auto operator<=>(const Dir_Id&) const = default;
};

bool dir_id(const fs::path& p, Dir_Id& id) {
    struct stat st {};
    if (::stat(p.c_str(), &st) != 0) return false;
    id = {st.st_dev, st.st_ino};
    return true;
}

struct Entry {
    std::string name;
    bool is_dir = false;
    bool is_file = false;
};

// The folder's entries sorted by name (links followed for the type).
bool sorted_entries(const fs::path& folder, std::vector<Entry>& out) {
    std::error_code ec;
    fs::directory_iterator it(folder, ec), end;
    if (ec) {
        report("Error listing directory: ", folder.string() + ": " + ec.message());
        return false;
    }
    bool ok = true;
    for (; it != end; it.increment(ec)) {
        if (ec) break;
        Entry e;
        e.name = it->path().filename().string();
        std::error_code sec;
        fs::file_status st = it->status(sec);
        if (sec && !is_absent(sec)) {
            report("Error reading directory entry: ", it->path().string() + ": " + sec.message());
            ok = false;
            continue;
        }
        e.is_dir = fs::is_directory(st);
        e.is_file = fs::is_regular_file(st);
        out.push_back(std::move(e));
    }
    if (ec) {
        report("Error listing directory: ", folder.string() + ": " + ec.message());
        ok = false;
    }
    std::sort(out.begin(), out.end(), [](const Entry& a, const Entry& b) { return a.name < b.name; });
    return ok;
}

bool list_files_recursive(Str_List& rel_paths, Str_List& stems, const fs::path& folder, const std::string& prefix,
                          std::string_view filter, std::set<Dir_Id>& visited, int depth) {
    Dir_Id id{};
    if (depth > k_max_scan_depth || !dir_id(folder, id) || !visited.insert(id).second) return true;
    std::vector<Entry> entries;
    bool ok = sorted_entries(folder, entries);
    for (const auto& e : entries) {
        std::string_view stem, ext;
        split_file_name(e.name, stem, ext);
        if (e.is_dir) {
            std::string sub = prefix.empty() ? std::string(stem) : prefix + "/" + std::string(stem);
            ok = list_files_recursive(rel_paths, stems, folder / e.name, sub, filter, visited, depth + 1) && ok;
            continue;
        }
        if (e.name.starts_with('.')) continue;
        if (!filter.empty() && e.name.find(filter) == std::string::npos) continue;
        rel_paths.emplace_back(prefix.empty() ? std::string(stem) : prefix + "/" + std::string(stem));
        stems.emplace_back(stem);
    }
    return ok;
}

bool scan_node(FS_NODE& node, const Str_List& more_exts, std::set<Dir_Id>& visited, int depth) {
    fs::path folder = to_path(node.root) / to_path(node.rel_path);
    node.children.clear();
    Dir_Id id{};
    if (depth > k_max_scan_depth || !dir_id(folder, id) || !visited.insert(id).second) return true;
    std::vector<Entry> entries;
    bool ok = sorted_entries(folder, entries);
    // Each name with what it names: a folder, a file, or both ("x" and "x.yaml").
    struct Kinds {
        bool folder = false, file = false;
        std::string file_name;
    };
    std::map<std::string, Kinds> names;
    for (const auto& e : entries) {
        std::string_view stem, ext;
        split_file_name(e.name, stem, ext);
        if (stem.empty() || stem == ".DS_Store" || stem == "." || stem == ".." || stem.starts_with('.') ||
            stem.find(".__") != std::string_view::npos)
            continue;
        if (e.is_dir) {
            names[std::string(stem)].folder = true;
        } else if (e.is_file && ext == as_view(node.ext)) {
            Kinds& k = names[std::string(stem)];
            k.file = true;
            k.file_name = e.name;
        } else if (e.is_file && node.ext.size() > 1 &&
                   ext_is_listed(ext, as_view(node.ext).substr(1), more_exts)) {
            // Another case or another extension the reader takes: the whole
            // name, so the entry still names its file.
            Kinds& k = names[e.name];
            k.file = true;
            k.file_name = e.name;
        }
    }
    node.children.resize(names.size());
    std::size_t j = 0;
    for (const auto& [name, kinds] : names) {
        FS_NODE& c = node.children[j++];
        c.level = node.level + 1;
        c.root = node.root;
        c.key = node.key;
        c.ext = node.ext;
        c.name = sz::string(name);
        c.rel_path = node.rel_path.empty() ? c.name : node.rel_path + "/" + c.name;
        c.is_folder = kinds.folder;
        c.is_file = kinds.file;
        c.file_name = sz::string(kinds.file_name);
    }
    for (auto& c : node.children) {
        std::error_code ec;
        if (fs::is_directory(to_path(c.root) / to_path(c.rel_path), ec))
            ok = scan_node(c, more_exts, visited, depth + 1) && ok;
    }
    return ok;
}

// Creates and locks a temporary file of the writer's pattern beside `target`
// (defined with the writer below).
int open_locked_temp_file(const fs::path& target, std::string& temp_path);

const FS_NODE* child_at(const FS_NODE& n, int32_t i) {
    if (i < 0 || static_cast<std::size_t>(i) >= n.children.size()) return nullptr;
    return &n.children[static_cast<std::size_t>(i)];
}

/// The i-th child of `n` that is a folder (a bank or a folder of a bank).
const FS_NODE* folder_at(const FS_NODE& n, int32_t i) {
    if (i < 0) return nullptr;
    for (const FS_NODE& c : n.children)
        if (c.is_folder && i-- == 0) return &c;
    return nullptr;
}

int32_t folder_count(const FS_NODE& n) noexcept {
    int32_t k = 0;
    for (const FS_NODE& c : n.children) k += c.is_folder ? 1 : 0;
    return k;
}

/// A file child's path below the root, with the name the folder holds it by.
sz::string file_rel_path(const FS_NODE& c) {
    const std::string_view rel = as_view(c.rel_path);
    const std::size_t slash = rel.rfind('/');
    sz::string p(slash == std::string_view::npos ? std::string_view() : rel.substr(0, slash + 1));
    p.append(as_view(c.file_name));
    return p;
}

} // namespace

void split_file_name(std::string_view name, std::string_view& stem, std::string_view& ext) noexcept {
    std::size_t dot = name.rfind('.');
    if (name == "." || name == ".." || dot == std::string_view::npos || dot == 0) {
        stem = name;
        ext = {};
        return;
    }
    stem = name.substr(0, dot);
    ext = name.substr(dot);
}

std::string file_error_text(int error) {
    if (error == k_error_not_regular_file)
        return "not a regular file (a device, pipe or socket is never replaced by a save)";
    return std::strerror(error);
}

bool path_taken(const sz::string& path) noexcept {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0;
}

bool path_exists(const sz::string& path) noexcept {
    try {
        std::error_code ec;
        return fs::exists(to_path(path), ec) && !ec;
    } catch (...) {
        return false;
    }
}

bool file_identity(const sz::string& path, File_Identity& out) noexcept {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
    auto ns = [](const timespec& t) { return static_cast<int64_t>(t.tv_sec) * 1000000000 + t.tv_nsec; };
    out = File_Identity{static_cast<uint64_t>(st.st_dev), static_cast<uint64_t>(st.st_ino),
                        static_cast<int64_t>(st.st_size), ns(st.st_mtim), ns(st.st_ctim)};
    return true;
}

bool identity_settled(const File_Identity& id, int64_t margin_ns) noexcept {
    const int64_t now = std::chrono::duration_cast<std::chrono::nanoseconds>(
                            std::chrono::system_clock::now().time_since_epoch())
                            .count();
    return id.ctime_ns <= now - margin_ns;
}

bool dir_exists(const sz::string& path) noexcept {
    try {
        fs::path p = to_path(path);
        std::error_code ec;
        fs::file_status st = fs::status(p, ec);
        if (ec) {
            if (!is_absent(ec)) report("Error accessing directory: ", p.string() + ": " + ec.message());
            return false;
        }
        if (!fs::is_directory(st)) return false;
        // Opening it for listing tells whether it can be listed; its entries
        // are not read.
        const int fd = ::open(p.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd < 0) {
            report("Error accessing directory: ", p.string() + ": " + std::generic_category().message(errno));
            return false;
        }
        ::close(fd);
        return true;
    } catch (const std::exception& e) {
        report("Error accessing directory: ", e.what());
        return false;
    }
}

bool is_dir_writable(const sz::string& path) noexcept { return folder_write_error(path) == 0; }

int folder_write_error(const sz::string& path) noexcept {
    try {
        const fs::path p = to_path(path);
        struct stat st {};
        if (::stat(p.c_str(), &st) != 0) return errno;
        if (!S_ISDIR(st.st_mode)) return ENOTDIR;
        // A name of its own per probe (a temporary file of the writer's
        // pattern, locked while it exists): probes of other processes in the
        // same folder never remove this one, and a probe killed halfway is
        // swept like any interrupted save.
        std::string probe;
        const File_Size_Signal_Block file_size_guard;
        const int fd = open_locked_temp_file(p / "write_test", probe);
        if (fd < 0) return errno;
        int error = ::write(fd, "test", 4) == 4 ? 0 : (errno != 0 ? errno : EIO);
        if (::unlink(probe.c_str()) != 0 && error == 0) {
            error = errno;
            report("Error checking write access: ", probe + ": " + std::strerror(error));
        }
        if (::close(fd) != 0 && error == 0) error = errno;
        return error;
    } catch (...) {
        return ENOMEM;
    }
}

bool create_dirs(const sz::string& path) noexcept {
    try {
        std::error_code ec;
        bool created = fs::create_directories(to_path(path), ec);
        if (ec) {
            print_line(0, "Filesystem error creating directory %s: %s", path.c_str(), ec.message().c_str());
            return false;
        }
        if (!created) {
            print_line(0, "Failed to create directory: %s", path.c_str());
            return false;
        }
        return true;
    } catch (const std::exception& e) {
        print_line(0, "Error creating directory %s: %s", path.c_str(), e.what());
        return false;
    } catch (...) {
        print_line(0, "Unknown error creating directory: %s", path.c_str());
        return false;
    }
}

bool remove_file(const sz::string& path) noexcept {
    try {
        std::error_code ec;
        std::uintmax_t n = fs::remove_all(to_path(path), ec);
        return !ec && n != static_cast<std::uintmax_t>(-1) && n > 0;
    } catch (...) {
        return false;
    }
}

bool read_file_text(const sz::string& path, sz::string& out, int* error) noexcept {
    auto fail = [&](std::FILE* f, int e) {
        if (f) std::fclose(f);
        out.clear();
        if (error) *error = e != 0 ? e : EIO;
        return false;
    };
    try {
        out.clear();
        std::FILE* f = std::fopen(path.c_str(), "rb");
        if (!f) return fail(nullptr, errno);
        struct stat st {};
        if (::fstat(fileno(f), &st) == 0) {
            if (S_ISDIR(st.st_mode)) return fail(f, EISDIR);
            if (static_cast<std::uintmax_t>(st.st_size) > k_max_file_read) return fail(f, EFBIG);
            if (S_ISREG(st.st_mode)) {
                sz::string buffer;
                buffer.resize(static_cast<std::size_t>(st.st_size));
                std::size_t n = buffer.empty() ? 0 : std::fread(buffer.data(), 1, buffer.size(), f);
                if (std::ferror(f) != 0) return fail(f, errno);
                std::fclose(f);
                buffer.resize(n);
                out = std::move(buffer);
                return true;
            }
        }
        // Size unknown (a pipe or device): read in blocks up to the cap.
        sz::string buffer;
        char block[8192];
        while (true) {
            std::size_t n = std::fread(block, 1, sizeof block, f);
            buffer.append(block, n);
            if (buffer.size() > k_max_file_read) return fail(f, EFBIG);
            if (n < sizeof block) {
                if (!std::feof(f) && std::ferror(f)) return fail(f, errno);
                std::fclose(f);
                out = std::move(buffer);
                return true;
            }
        }
    } catch (...) {
        out.clear();
        if (error) *error = ENOMEM;
        return false;
    }
}

namespace {

// Temporary files of `write_file_text`: "." + the file's name + ".tmp-" +
// mkstemp's six characters, in the file's folder. The writer holds an
// exclusive flock on its temporary file from creation until it is renamed
// or removed, and the system drops the lock when the writer dies. So a
// temporary file whose lock can be taken belongs to no running writer (a
// kill during a save) and `remove_stale_temp_files` may remove it. A sweep
// that removes a file between the writer's mkstemp and its flock is seen
// by the writer (its file has no link left), which starts again.
constexpr std::string_view k_temp_infix = ".tmp-";
constexpr std::size_t k_temp_random = 6;

bool is_temp_file_name(std::string_view name) noexcept {
    // "." + at least one character + ".tmp-" + 6 characters.
    if (name.size() < 2 + k_temp_infix.size() + k_temp_random || name.front() != '.') return false;
    const std::string_view tail = name.substr(name.size() - k_temp_random);
    if (!std::all_of(tail.begin(), tail.end(), [](char c) { return std::isalnum(static_cast<unsigned char>(c)); }))
        return false;
    return name.substr(name.size() - k_temp_random - k_temp_infix.size(), k_temp_infix.size()) == k_temp_infix;
}

// Creates and locks the temporary file for `target`; -1 (errno set) when it
// cannot be made.
int open_locked_temp_file(const fs::path& target, std::string& temp_path) {
    fs::path folder = target.parent_path();
    if (folder.empty()) folder = ".";
    const std::string tmpl =
        (folder / ("." + target.filename().string() + std::string(k_temp_infix) + "XXXXXX")).string();
    for (int attempt = 0; attempt < 8; ++attempt) {
        temp_path = tmpl;
        const int fd = ::mkostemp(temp_path.data(), O_CLOEXEC);
        if (fd < 0) return -1;
        struct stat st {};
        if (::flock(fd, LOCK_EX) == 0 && ::fstat(fd, &st) == 0 && st.st_nlink > 0) return fd;
        // Removed by a sweep before the lock was taken: a new name.
        ::close(fd);
    }
    errno = EAGAIN;
    return -1;
}

// Removes `path` when it is a regular temporary file of ours (same owner)
// whose writer is gone (its lock is free). True when removed.
bool remove_if_stale(const fs::path& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return false;
    bool removed = false;
    struct stat held {}, now {};
    if (::fstat(fd, &held) == 0 && S_ISREG(held.st_mode) && held.st_uid == ::geteuid() &&
        ::flock(fd, LOCK_EX | LOCK_NB) == 0 && ::lstat(path.c_str(), &now) == 0 && now.st_dev == held.st_dev &&
        now.st_ino == held.st_ino)
        removed = ::unlink(path.c_str()) == 0;
    ::close(fd); // drops the lock
    return removed;
}

} // namespace

namespace {

// The file a path names, symbolic links followed to their end (a link to a
// missing file names the file it would create). ELOOP when links lead on
// past the system's own limit.
int resolve_links(fs::path& p) {
    for (int hop = 0; hop < 40; ++hop) {
        struct stat st {};
        if (::lstat(p.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return 0;
        std::error_code ec;
        const fs::path to = fs::read_symlink(p, ec);
        if (ec) return ec.value();
        p = to.is_absolute() ? to : p.parent_path() / to;
    }
    return ELOOP;
}

// 0 when a save may replace what is at `p` (a regular file, or nothing);
// EISDIR for a folder; k_error_not_regular_file for a device, a pipe or a
// socket: renaming a file onto one would put a file in its place (a link
// to /dev/null would replace /dev/null itself).
int replaceable_file_error(const fs::path& p) {
    struct stat st {};
    if (::lstat(p.c_str(), &st) != 0) return errno == ENOENT ? 0 : errno;
    if (S_ISREG(st.st_mode)) return 0;
    return S_ISDIR(st.st_mode) ? EISDIR : k_error_not_regular_file;
}

// Permission bits for a file that replaces (or is kept beside) `existing`:
// its own, or 0666 less the umask when there is none.
mode_t mode_for(const fs::path& existing) {
    struct stat st {};
    if (::stat(existing.c_str(), &st) == 0 && S_ISREG(st.st_mode)) return st.st_mode & 07777;
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return 0666 & ~mask;
}

// Writes all of `text` to `fd`; 0 or the system's error number.
int write_all(int fd, std::string_view text) {
    const char* p = text.data();
    std::size_t left = text.size();
    while (left > 0) {
        const ssize_t n = ::write(fd, p, left);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return errno;
        if (n == 0) return EIO;
        p += n;
        left -= static_cast<std::size_t>(n);
    }
    return 0;
}

// Renames `from` to `to` unless `to` exists: 0, EEXIST, or another error.
int rename_no_replace(const std::string& from, const std::string& to) {
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return 0;
    if (errno != EINVAL && errno != ENOSYS) return errno;
    // A file system without the flag: a hard link fails on an existing name.
    if (::link(from.c_str(), to.c_str()) != 0) return errno;
    ::unlink(from.c_str());
    return 0;
}

// "<path><suffix>", then "<path><suffix>-2", "-3" ...
std::string aside_name(const fs::path& path, std::string_view suffix, int n) {
    std::string name = path.string();
    name.append(suffix);
    if (n > 1) name += "-" + std::to_string(n);
    return name;
}

constexpr int k_max_aside_names = 1000;

// True when both paths are regular files (links not followed) of the same
// size and bytes, read side by side in blocks (neither is held whole).
bool same_regular_file_bytes(const std::string& a, const std::string& b) {
    const int fa = ::open(a.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fa < 0) return false;
    const int fb = ::open(b.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    bool same = false;
    struct stat sa {}, sb {};
    if (fb >= 0 && ::fstat(fa, &sa) == 0 && ::fstat(fb, &sb) == 0 && S_ISREG(sa.st_mode) && S_ISREG(sb.st_mode) &&
        sa.st_size == sb.st_size && !(sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino)) {
        std::vector<char> ba(1 << 16), bb(1 << 16);
        same = true;
        for (off_t left = sa.st_size; same && left > 0;) {
            const std::size_t want = static_cast<std::size_t>(std::min<off_t>(left, static_cast<off_t>(ba.size())));
            const ssize_t na = ::read(fa, ba.data(), want);
            const ssize_t nb = na > 0 ? ::read(fb, bb.data(), static_cast<std::size_t>(na)) : -1;
            same = na > 0 && nb == na && std::memcmp(ba.data(), bb.data(), static_cast<std::size_t>(na)) == 0;
            left -= na > 0 ? na : 0;
        }
    }
    if (fb >= 0) ::close(fb);
    ::close(fa);
    return same;
}

} // namespace

bool write_file_text(const sz::string& path, std::string_view text, int* error) noexcept {
    int failed_errno = 0;
    try {
        fs::path target = to_path(path);
        // Through a link to the file it names: replacing the link itself
        // would leave the file it leads to with the old content.
        if ((failed_errno = resolve_links(target)) == 0) failed_errno = replaceable_file_error(target);
        if (failed_errno != 0) {
            report("Error: Failed to write file: ", file_error_text(failed_errno) + ": " + target.string());
            if (error) *error = failed_errno;
            return false;
        }
        const File_Size_Signal_Block file_size_guard;
        std::string temp;
        const int fd = open_locked_temp_file(target, temp);
        if (fd < 0) {
            failed_errno = errno;
            report("Error: Failed to open file: ", file_error_text(failed_errno) + ": " + target.string());
            if (error) *error = failed_errno;
            return false;
        }
        failed_errno = write_all(fd, text);
        // The replaced file's permissions stay (a private file stays
        // private); mkstemp creates the temporary file 0600.
        if (failed_errno == 0 && ::fchmod(fd, mode_for(target)) != 0) failed_errno = errno;
        if (failed_errno == 0 && ::fsync(fd) != 0) failed_errno = errno;
        // Renamed (or removed) while still open and locked: a sweep never
        // sees the finished file under its temporary name without its lock.
        if (failed_errno == 0 && ::rename(temp.c_str(), target.c_str()) != 0) failed_errno = errno;
        if (failed_errno != 0) ::unlink(temp.c_str());
        ::close(fd);
        if (failed_errno != 0) {
            report("Error: Failed to write file: ", file_error_text(failed_errno) + ": " + target.string());
            if (error) *error = failed_errno;
            return false;
        }
        return true;
    } catch (...) {
        if (error) *error = failed_errno != 0 ? failed_errno : ENOMEM;
        return false;
    }
}

bool keep_file_copy(const sz::string& path, std::string_view bytes, std::string_view suffix, sz::string& kept_as,
                    int* error) noexcept {
    kept_as.clear();
    int failed_errno = 0;
    std::string temp;
    int fd = -1;
    const File_Size_Signal_Block file_size_guard;
    try {
        const fs::path source = to_path(path);
        for (int n = 1; n <= k_max_aside_names && failed_errno == 0; ++n) {
            const std::string name = aside_name(source, suffix, n);
            sz::string held;
            if (read_file_text(sz::string(name), held)) {
                if (as_view(held) == bytes) {  // kept before: once is enough
                    kept_as = sz::string(name);
                    break;
                }
                continue;
            }
            struct stat st {};
            if (::lstat(name.c_str(), &st) == 0) continue;  // taken by something unreadable
            if (fd < 0) {
                // The copy is written whole under a temporary name first.
                if ((fd = open_locked_temp_file(fs::path(name), temp)) < 0) {
                    failed_errno = errno;
                    break;
                }
                failed_errno = write_all(fd, bytes);
                if (failed_errno == 0 && ::fchmod(fd, mode_for(source)) != 0) failed_errno = errno;
                if (failed_errno == 0 && ::fsync(fd) != 0) failed_errno = errno;
                if (failed_errno != 0) break;
            }
            const int placed = rename_no_replace(temp, name);
            if (placed == EEXIST) continue;  // taken meanwhile
            if (placed != 0) failed_errno = placed;
            else {
                temp.clear();
                kept_as = sz::string(name);
            }
            break;
        }
        if (kept_as.empty() && failed_errno == 0) failed_errno = EEXIST;
    } catch (...) {
        if (failed_errno == 0) failed_errno = ENOMEM;
    }
    if (!temp.empty()) ::unlink(temp.c_str());
    if (fd >= 0) ::close(fd);
    if (failed_errno == 0) return true;
    kept_as.clear();
    if (error) *error = failed_errno;
    return false;
}

bool move_file_aside(const sz::string& path, std::string_view suffix, sz::string& kept_as, int* error) noexcept {
    kept_as.clear();
    int failed_errno = EEXIST;
    try {
        const fs::path source = to_path(path);
        for (int n = 1; n <= k_max_aside_names; ++n) {
            const std::string name = aside_name(source, suffix, n);
            if (same_regular_file_bytes(source.string(), name)) {  // kept before: once is enough
                kept_as = sz::string(name);
                return true;
            }
            failed_errno = rename_no_replace(source.string(), name);
            if (failed_errno == EEXIST) continue;
            if (failed_errno == 0) kept_as = sz::string(name);
            break;
        }
    } catch (...) {
        failed_errno = ENOMEM;
    }
    if (failed_errno == 0) return true;
    if (error) *error = failed_errno;
    return false;
}

int32_t remove_stale_temp_files(const sz::string& folder, Folder_Depth depth) noexcept {
    int32_t removed = 0;
    try {
        std::error_code ec;
        const fs::path root = to_path(folder);
        if (!fs::is_directory(root, ec)) return 0;
        auto visit = [&](const fs::directory_entry& e) {
            std::error_code sec;
            if (!e.is_symlink(sec) && is_temp_file_name(e.path().filename().string()) && remove_if_stale(e.path()))
                ++removed;
        };
        if (depth == Folder_Depth::with_sub_folders) {
            // Links into folders are not followed (the default).
            fs::recursive_directory_iterator it(root, fs::directory_options::skip_permission_denied, ec), end;
            for (; !ec && it != end; it.increment(ec)) {
                if (it.depth() >= k_max_scan_depth) it.disable_recursion_pending();
                visit(*it);
            }
        } else {
            fs::directory_iterator it(root, fs::directory_options::skip_permission_denied, ec), end;
            for (; !ec && it != end; it.increment(ec)) visit(*it);
        }
    } catch (...) {
    }
    return removed;
}

bool aggregate_yaml_folder(const sz::string& folder, sz::string& out) noexcept {
    try {
        out.clear();
        fs::path p = to_path(folder);
        std::error_code ec;
        if (!fs::is_directory(p, ec)) return false;
        std::vector<Entry> entries;
        if (!sorted_entries(p, entries)) return false;
        for (const auto& e : entries) {
            std::string_view stem, ext;
            split_file_name(e.name, stem, ext);
            if (!e.is_file || ext != ".yaml") continue;
            sz::string text;
            if (!read_file_text(sz::string((p / e.name).string()), text)) return false;
            std::string_view body = as_view(text);
            if (body.starts_with("\xEF\xBB\xBF")) body.remove_prefix(3);
            out.append(body);
            out.append("\n");
        }
        return true;
    } catch (...) {
        return false;
    }
}

bool list_folder_entries(Str_List& out, const sz::string& folder, std::string_view filter) noexcept {
    try {
        out.clear();
        std::vector<Entry> entries;
        bool ok = sorted_entries(to_path(folder), entries);
        for (const auto& e : entries) {
            if (e.name.starts_with('.')) continue;
            if (!filter.empty() && e.name.find(filter) == std::string::npos) continue;
            std::string_view stem, ext;
            split_file_name(e.name, stem, ext);
            out.emplace_back(stem);
        }
        return ok;
    } catch (...) {
        out.clear();
        return false;
    }
}

bool list_files_by_ext(Str_List& rel_paths, Str_List& stems, const sz::string& folder,
                       std::string_view filter) noexcept {
    try {
        std::set<Dir_Id> visited;
        fs::path p = to_path(folder);
        std::error_code ec;
        if (!fs::is_directory(p, ec)) {
            report("Error listing directory: ", p.string() + ": not a folder");
            return false;
        }
        return list_files_recursive(rel_paths, stems, p, {}, filter, visited, 0);
    } catch (...) {
        return false;
    }
}

std::string factory_file_hash(std::string_view bytes) {
    uint64_t h = 0xcbf29ce484222325ull;
    for (const char c : bytes) {
        h ^= static_cast<uint8_t>(c);
        h *= 0x100000001b3ull;
    }
    char text[17];
    std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(h));
    return text;
}

namespace {

/// What the manifest records of one installed file: its content hash and,
/// to skip reading files nobody touched, the size and modification time of
/// the source and of the installed copy when it was last checked.
struct Installed_File {
    std::string hash;
    std::uintmax_t source_size = 0, target_size = 0;
    int64_t source_time = 0, target_time = 0;
    bool has_stats = false;

    bool operator==(const Installed_File&) const = default;
};

struct File_Stat {
    bool exists = false;
    std::uintmax_t size = 0;
    int64_t time = 0;
};

File_Stat stat_file(const fs::path& p) {
    File_Stat st;
    std::error_code ec;
    st.size = fs::file_size(p, ec);
    if (ec) return st;
    st.time = static_cast<int64_t>(fs::last_write_time(p, ec).time_since_epoch().count());
    st.exists = !ec;
    return st;
}

/// Lines "<hash>\t<source size>\t<source time>\t<target size>\t<target time>\t<path>";
/// others are ignored.
std::map<std::string, Installed_File> read_manifest(const sz::string& path) {
    std::map<std::string, Installed_File> out;
    sz::string text;
    if (!read_file_text(path, text)) return out;
    Str_List lines, fields;
    split_trim(lines, as_view(text), sz::byteset{'\n'}, sz::byteset{});
    auto number = [](const sz::string& t, auto& v) {
        const auto r = std::from_chars(t.data(), t.data() + t.size(), v);
        return r.ec == std::errc() && r.ptr == t.data() + t.size();
    };
    for (const sz::string& line : lines) {
        fields.clear();
        split_trim(fields, as_view(line), sz::byteset{'\t'}, sz::byteset{});
        if (fields.size() != 6 || fields[0].size() != 16) continue;
        Installed_File f;
        f.hash = std::string(as_view(fields[0]));
        f.has_stats = number(fields[1], f.source_size) && number(fields[2], f.source_time) &&
                      number(fields[3], f.target_size) && number(fields[4], f.target_time);
        out[std::string(as_view(fields[5]))] = f;
    }
    return out;
}

} // namespace

Factory_Install install_factory_files(const sz::string& source, const sz::string& target,
                                      const sz::string& manifest) noexcept {
    Factory_Install r;
    try {
        const fs::path src = to_path(source), dst = to_path(target);
        std::error_code ec;
        if (!fs::is_directory(src, ec)) return r;
        std::vector<fs::path> files;
        for (fs::recursive_directory_iterator it(src, ec), end; !ec && it != end; it.increment(ec)) {
            std::error_code fec;
            if (it->is_regular_file(fec)) files.push_back(it->path().lexically_relative(src));
        }
        if (ec) {
            report("Error listing directory: ", src.string() + ": " + ec.message());
            return r;
        }
        r.listed = true;
        const std::map<std::string, Installed_File> before = read_manifest(manifest);
        std::map<std::string, Installed_File> after = before;
        for (const fs::path& rel : files) {
            const std::string key = rel.generic_string();
            const fs::path from = src / rel, to = dst / rel;
            const File_Stat from_stat = stat_file(from), to_stat = stat_file(to);
            const auto known = before.find(key);
            // Neither side touched since the last check: nothing to read.
            if (known != before.end() && known->second.has_stats && to_stat.exists &&
                known->second.source_size == from_stat.size && known->second.source_time == from_stat.time &&
                known->second.target_size == to_stat.size && known->second.target_time == to_stat.time)
                continue;
            sz::string from_text, to_text;
            if (!read_file_text(sz::string(from.string()), from_text)) continue;  // reported there
            const std::string from_hash = factory_file_hash(as_view(from_text));
            const sz::string to_name(to.string());
            auto record = [&] {
                const File_Stat now = stat_file(to);
                after[key] = {from_hash, from_stat.size, now.size, from_stat.time, now.time, now.exists};
            };
            // The first folder or file that cannot be written ends the
            // install: on a read-only or full disk every further one would
            // fail the same way.
            auto stop = [&](const fs::path& where, int e) {
                r.error = e != 0 ? e : EIO;
                r.error_path = sz::string(where.string());
            };
            // Writes the source's content over the copy and counts it; false
            // when that ended the install.
            auto install = [&](int32_t& count) {
                int werr = 0;
                if (!write_file_text(to_name, as_view(from_text), &werr)) {
                    stop(to, werr);
                    return false;
                }
                ++count;
                record();
                return true;
            };
            if (!to_stat.exists) {
                std::error_code fec;
                fs::create_directories(to.parent_path(), fec);
                if (fec) {
                    report("Error creating directory: ", to.parent_path().string() + ": " + fec.message());
                    stop(to.parent_path(), fec.value());
                    break;
                }
                if (!install(r.copied)) break;
                continue;
            }
            if (!read_file_text(to_name, to_text)) {
                ++r.kept;
                continue;
            }
            const std::string to_hash = factory_file_hash(as_view(to_text));
            if (to_hash == from_hash) {
                record();  // up to date (also a copy older than the manifest)
                continue;
            }
            if (known == before.end() || known->second.hash != to_hash) {
                ++r.kept;
                continue;
            }
            if (!install(r.updated)) break;
        }
        if (after != before) {
            sz::string text;
            for (const auto& [path, f] : after)
                text += format_str("%s\t%llu\t%lld\t%llu\t%lld\t%s\n", f.hash.c_str(),
                                   static_cast<unsigned long long>(f.source_size), static_cast<long long>(f.source_time),
                                   static_cast<unsigned long long>(f.target_size), static_cast<long long>(f.target_time),
                                   path.c_str());
            std::error_code dec;
            fs::create_directories(to_path(manifest).parent_path(), dec);
            write_file_text(manifest, as_view(text));
        }
        return r;
    } catch (...) {
        return r;
    }
}

void move_string_to_front(Str_List& list, std::string_view text) {
    for (auto& s : list) {
        if (as_view(s) == text) {
            std::swap(s, list.front());
            return;
        }
    }
}

void sort_strings(Str_List& list) {
    std::sort(list.begin(), list.end(), [](const sz::string& a, const sz::string& b) { return as_view(a) < as_view(b); });
}

bool scan_fs_tree(FS_NODE& node, const Str_List& more_exts) noexcept {
    try {
        std::set<Dir_Id> visited;
        return scan_node(node, more_exts, visited, 0);
    } catch (...) {
        return false;
    }
}

bool ext_is_listed(std::string_view dot_ext, std::string_view ext, const Str_List& more_exts) noexcept {
    if (dot_ext.size() < 2 || dot_ext[0] != '.') return false;
    const std::string_view e = dot_ext.substr(1);
    auto same = [&](std::string_view want) {
        return want.size() == e.size() && std::equal(e.begin(), e.end(), want.begin(), [](char a, char b) {
                   return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
               });
    };
    if (same(ext)) return true;
    return std::any_of(more_exts.begin(), more_exts.end(), [&](const sz::string& m) { return same(as_view(m)); });
}

sz::string listed_file_path(std::string_view base, std::string_view ext, const Str_List& more_exts) {
    sz::string with_ext(base);
    with_ext.append(".").append(ext);
    std::string_view name = base;
    if (const auto slash = name.rfind('/'); slash != std::string_view::npos) name.remove_prefix(slash + 1);
    std::string_view stem, own_ext;
    split_file_name(name, stem, own_ext);
    if (own_ext.empty() || !ext_is_listed(own_ext, ext, more_exts)) return with_ext;
    try {
        std::error_code ec;
        if (fs::is_regular_file(to_path(with_ext), ec)) return with_ext;
        if (fs::is_regular_file(fs::path(base), ec)) return sz::string(base);
    } catch (...) {
    }
    return with_ext;
}

int32_t fs_tree_count(const FS_NODE& root, int32_t row, int32_t col) noexcept {
    if (row == -1 && col == -1) return folder_count(root);
    const FS_NODE* bank = folder_at(root, row);
    if (!bank) return 0;
    if (col == -1) return folder_count(*bank);
    const FS_NODE* folder = folder_at(*bank, col);
    return folder ? static_cast<int32_t>(folder->children.size()) : 0;
}

sz::string fs_tree_node(const FS_NODE& root, int32_t row, int32_t col, int32_t item) {
    const FS_NODE* bank = folder_at(root, row);
    if (!bank) return {};
    if (col == -1) return bank->name;
    const FS_NODE* folder = folder_at(*bank, col);
    if (!folder) return {};
    if (item == -1) return folder->name;
    const FS_NODE* file = child_at(*folder, item);
    return file ? file->name : sz::string();
}

Str_List fs_tree_misplaced(const FS_NODE& root) {
    Str_List out;
    for (const FS_NODE& bank : root.children) {
        if (bank.is_file) out.push_back(file_rel_path(bank));
        if (!bank.is_folder) continue;
        for (const FS_NODE& folder : bank.children)
            if (folder.is_file) out.push_back(file_rel_path(folder));
    }
    return out;
}
