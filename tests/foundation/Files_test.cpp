#include "foundation/Files.h"
#include "platform/File_Size_Signal.h"

#include "foundation/Debug_Log.h"

#include "support/File_Size_Limit.h"
#include "support/Temp_Dir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;
using testing::internal::CaptureStderr;
using testing::internal::CaptureStdout;
using testing::internal::GetCapturedStderr;
using testing::internal::GetCapturedStdout;
using testsupport::read_all;
using testsupport::Temp_Dir;

sz::string S(const std::string& s) { return sz::string(s); }
std::vector<std::string> to_std(const Str_List& l) { return {l.begin(), l.end()}; }

TEST(Files, ExistenceAndFolders) {
    Temp_Dir tmp;
    tmp.write("file.txt", "x");
    EXPECT_TRUE(path_exists(S(tmp / "file.txt")));
    EXPECT_FALSE(path_exists(S(tmp / "missing")));
    EXPECT_FALSE(path_exists(S(tmp / std::string(5000, 'n')))); // name too long: absent, not an error
    fs::create_symlink(tmp / "nowhere", tmp / "dangling");
    EXPECT_FALSE(path_exists(S(tmp / "dangling")));

    EXPECT_TRUE(dir_exists(S(tmp.path())));
    EXPECT_FALSE(dir_exists(S(tmp / "file.txt")));
    EXPECT_TRUE(is_dir_writable(S(tmp.path())));
    EXPECT_FALSE(path_exists(S(tmp / ".write_test_temp_file")));
    EXPECT_FALSE(is_dir_writable(S(tmp / "file.txt")));

    EXPECT_TRUE(create_dirs(S(tmp / "a/b/c")));
    CaptureStdout();
    EXPECT_FALSE(create_dirs(S(tmp / "a/b/c")));
    EXPECT_EQ(GetCapturedStdout(), "Failed to create directory: " + (tmp / "a/b/c") + "\n");
}

TEST(Files, PermissionChecksWhenNotRoot) {
    if (testsupport::running_as_root()) GTEST_SKIP() << "root ignores folder permissions";
    Temp_Dir tmp;
    tmp.mkdir("locked");
    fs::permissions(tmp / "locked", fs::perms::owner_read | fs::perms::owner_exec);
    EXPECT_FALSE(is_dir_writable(S(tmp / "locked")));
    fs::permissions(tmp / "locked", fs::perms::none);
    CaptureStderr();
    EXPECT_FALSE(dir_exists(S(tmp / "locked")));
    EXPECT_NE(GetCapturedStderr().find("Error accessing directory: "), std::string::npos);
    fs::permissions(tmp / "locked", fs::perms::owner_all);
}

TEST(Files, RemoveFileAndFolders) {
    Temp_Dir tmp;
    tmp.write("tree/a/b/c.txt", "1");
    tmp.write("tree/d.txt", "2");
    tmp.write("outside/keep.txt", "3");
    fs::create_directory_symlink(tmp / "outside", tmp / "tree/link");
    EXPECT_TRUE(remove_file(S(tmp / "tree")));
    EXPECT_FALSE(fs::exists(tmp / "tree"));
    EXPECT_TRUE(fs::exists(tmp / "outside/keep.txt")); // links are removed, not followed
    EXPECT_FALSE(remove_file(S(tmp / "tree")));
}

TEST(Files, ReadWholeFiles) {
    Temp_Dir tmp;
    sz::string out = "previous";
    tmp.write("crlf.txt", "a\r\nb");
    EXPECT_TRUE(read_file_text(S(tmp / "crlf.txt"), out));
    EXPECT_EQ(std::string(out), "a\r\nb");
    tmp.write("empty.txt", "");
    EXPECT_TRUE(read_file_text(S(tmp / "empty.txt"), out));
    EXPECT_TRUE(out.empty());
    tmp.write("bin", std::string("\0\x01\xff", 3));
    EXPECT_TRUE(read_file_text(S(tmp / "bin"), out));
    EXPECT_EQ(out.size(), 3u);

    out = "x";
    int error = 0;
    EXPECT_FALSE(read_file_text(S(tmp / "missing"), out, &error));
    EXPECT_TRUE(out.empty());
    EXPECT_EQ(error, ENOENT);
    EXPECT_FALSE(read_file_text(S(tmp.path()), out, &error)); // a folder is not a file
    EXPECT_EQ(error, EISDIR);

    // The cap: exactly 64 MiB reads, one byte more does not (sparse files).
    for (auto [size, ok] : {std::pair{k_max_file_read, true}, std::pair{k_max_file_read + 1, false}}) {
        std::string p = tmp / "big";
        fs::resize_file(tmp.write("big", ""), size);
        error = 0;
        EXPECT_EQ(read_file_text(S(p), out, &error), ok) << size;
        EXPECT_EQ(out.size(), ok ? size : 0u);
        EXPECT_EQ(error, ok ? 0 : EFBIG);
    }
}

TEST(Files, WriteReplacesFilesAtomically) {
    Temp_Dir tmp;
    std::string p = tmp.write("pref.yaml", "old content that is longer\n");
    EXPECT_TRUE(write_file_text(S(p), "a\nb"));
    EXPECT_EQ(read_all(p), "a\nb");
    EXPECT_EQ(fs::directory_iterator(tmp.path())->path().filename(), "pref.yaml"); // no temporary left

    // A folder that does not exist: false, nothing created.
    CaptureStderr();
    EXPECT_FALSE(write_file_text(S(tmp / "nofolder/x.yaml"), "x"));
    EXPECT_NE(GetCapturedStderr().find("Failed to open file"), std::string::npos);
    EXPECT_FALSE(fs::exists(tmp / "nofolder"));
}

// A save through a symbolic link replaces the file the link leads to (a
// relative link, a chain of links, a link to a file yet to be made) and the
// link stays; the replaced file keeps its permission bits.
TEST(Files, WriteGoesThroughLinksAndKeepsPermissions) {
    Temp_Dir tmp;
    struct Case {
        const char* name;
        std::string path;    // the name written to
        std::string target;  // the file that must hold the text
        fs::perms mode;      // the target's bits before (none: it does not exist)
    };
    tmp.write("real/pref.yaml", "old\n");
    fs::create_symlink(tmp / "real/pref.yaml", tmp / "abs-link.yaml");
    tmp.mkdir("state");
    fs::create_symlink("../real/pref.yaml", tmp / "state/rel-link.yaml");
    fs::create_symlink(tmp / "state/rel-link.yaml", tmp / "chain.yaml");
    fs::create_symlink(tmp / "real/new.yaml", tmp / "to-new.yaml");
    tmp.write("private.yaml", "secret\n");
    tmp.write("group.yaml", "shared\n");
    const fs::perms rw = fs::perms::owner_read | fs::perms::owner_write;
    const Case cases[] = {
        {"absolute link", tmp / "abs-link.yaml", tmp / "real/pref.yaml", rw | fs::perms::group_read},
        {"relative link", tmp / "state/rel-link.yaml", tmp / "real/pref.yaml", rw},
        {"chain of links", tmp / "chain.yaml", tmp / "real/pref.yaml", rw},
        {"link to a new file", tmp / "to-new.yaml", tmp / "real/new.yaml", fs::perms::none},
        {"private file", tmp / "private.yaml", tmp / "private.yaml", rw},
        {"group-writable file", tmp / "group.yaml", tmp / "group.yaml", rw | fs::perms::group_read | fs::perms::group_write},
    };
    for (const Case& c : cases) {
        if (c.mode != fs::perms::none) fs::permissions(c.target, c.mode);
        const bool was_link = fs::is_symlink(c.path);
        ASSERT_TRUE(write_file_text(S(c.path), c.name)) << c.name;
        EXPECT_EQ(read_all(c.target), c.name) << c.name;
        EXPECT_EQ(fs::is_symlink(c.path), was_link) << c.name << ": the link was replaced";
        const fs::perms now = fs::status(c.target).permissions() & fs::perms::mask;
        if (c.mode != fs::perms::none) {
            EXPECT_EQ(now, c.mode) << c.name;
        } else {
            const mode_t mask = ::umask(0);
            ::umask(mask);
            EXPECT_EQ(static_cast<mode_t>(now), 0666 & ~mask) << c.name;
        }
    }
    for (const char* folder : {"", "real", "state"})
        for (const auto& e : fs::directory_iterator(tmp / folder))
            EXPECT_EQ(e.path().filename().string().find(".tmp-"), std::string::npos) << e.path();
}

// Processes that test the same folder at the same time never disturb each
// other's test file (threads here, with the same system calls).
TEST(Files, WriteTestsOfOneFolderRunSideBySide) {
    Temp_Dir tmp;
    std::atomic<int> failures{0};
    std::atomic<int> first_error{0};
    std::vector<std::thread> probes;
    for (int t = 0; t < 4; ++t)
        probes.emplace_back([&] {
            for (int i = 0; i < 300; ++i) {
                if (const int e = folder_write_error(S(tmp.path())); e != 0) {
                    ++failures;
                    first_error.store(e);
                }
            }
        });
    CaptureStderr();
    for (auto& t : probes) t.join();
    const std::string err = GetCapturedStderr();
    EXPECT_EQ(failures.load(), 0) << std::strerror(first_error.load()) << "\n" << err;
    EXPECT_TRUE(fs::is_empty(tmp.path()));
}

// Copies kept beside a damaged file never replace an earlier copy: the next
// free number is used, and a copy of the same bytes is not made twice. A
// file that cannot be read moves aside under the same rule.
TEST(Files, KeptCopiesNeverReplaceEarlierOnes) {
    Temp_Dir tmp;
    const std::string state = tmp.write("state.yaml", "damaged 1");
    fs::permissions(state, fs::perms::owner_read | fs::perms::owner_write);
    tmp.write("state.yaml.broken", "the user's earlier copy");
    struct Case {
        const char* bytes;
        const char* kept_as;
    };
    const Case cases[] = {{"damaged 1", "state.yaml.broken-2"},
                          {"damaged 2", "state.yaml.broken-3"},
                          {"damaged 1", "state.yaml.broken-2"},  // kept before: not again
                          {"the user's earlier copy", "state.yaml.broken"}};
    for (const Case& c : cases) {
        sz::string kept;
        ASSERT_TRUE(keep_file_copy(S(state), c.bytes, ".broken", kept)) << c.bytes;
        EXPECT_EQ(std::string(kept), tmp / c.kept_as) << c.bytes;
        EXPECT_EQ(read_all(tmp / c.kept_as), c.bytes);
    }
    EXPECT_EQ(read_all(tmp / "state.yaml.broken"), "the user's earlier copy");
    EXPECT_EQ(fs::status(tmp / "state.yaml.broken-2").permissions() & fs::perms::mask,
              fs::perms::owner_read | fs::perms::owner_write);

    // A file moved aside: its bytes kept before, it stays where it is and
    // the earlier copy is named; other bytes take the next free name.
    sz::string moved;
    ASSERT_TRUE(move_file_aside(S(state), ".broken", moved));
    EXPECT_EQ(std::string(moved), tmp / "state.yaml.broken-2");
    EXPECT_EQ(read_all(state), "damaged 1");
    tmp.write("state.yaml", "damaged 3");
    ASSERT_TRUE(move_file_aside(S(state), ".broken", moved));
    EXPECT_EQ(std::string(moved), tmp / "state.yaml.broken-4");
    EXPECT_EQ(read_all(tmp / "state.yaml.broken-4"), "damaged 3");
    EXPECT_FALSE(fs::exists(state));
    int error = 0;
    EXPECT_FALSE(move_file_aside(S(state), ".broken", moved, &error));
    EXPECT_EQ(error, ENOENT);
    for (const auto& e : fs::directory_iterator(tmp.path()))
        EXPECT_EQ(e.path().filename().string().find(".tmp-"), std::string::npos) << e.path();
}

// Writes that fail (a file where a folder should be, a full disk as a file
// size limit, a read-only folder) keep the old file, leave no temporary
// file and say why.
TEST(Files, WriteFailureKeepsOldFileAndSaysWhy) {
    Temp_Dir tmp;
    const std::string kept = tmp.write("full/state.yaml", "precious\n");
    tmp.write("not-a-folder", "a file where a folder is expected\n");
    struct Case {
        const char* name;
        std::string path;
        int error;
    };
    std::vector<Case> cases = {{"file as folder", tmp / "not-a-folder/state.yaml", ENOTDIR},
                               {"disk full", kept, EFBIG}};
    if (!testsupport::running_as_root()) {
        tmp.write("ro/state.yaml", "precious\n");
        fs::permissions(tmp / "ro", fs::perms::owner_read | fs::perms::owner_exec);
        cases.push_back({"read-only folder", tmp / "ro/state.yaml", EACCES});
    }
    const std::string big(64 * 1024, 'x');
    for (const Case& c : cases) {
        int error = 0;
        CaptureStderr();
        bool ok = true;
        {
            testsupport::File_Size_Limit limit(16 * 1024);
            ok = write_file_text(S(c.path), big, &error);
        }
        const std::string err = GetCapturedStderr();
        EXPECT_FALSE(ok) << c.name;
        EXPECT_EQ(error, c.error) << c.name << ": " << std::strerror(error);
        EXPECT_NE(err.find(std::strerror(c.error)), std::string::npos) << c.name << ": " << err;
        if (fs::exists(c.path)) {
            EXPECT_EQ(read_all(c.path), "precious\n") << c.name;
        }
        const fs::path folder = fs::path(c.path).parent_path();
        if (fs::is_directory(folder)) {
            for (const auto& e : fs::directory_iterator(folder))
                EXPECT_EQ(e.path().filename(), "state.yaml") << c.name << ": left " << e.path();
        }
    }
    if (fs::exists(tmp / "ro")) fs::permissions(tmp / "ro", fs::perms::owner_all);
}

// A write past the file-size limit fails with EFBIG and the process goes on,
// though SIGXFSZ keeps its default (ending the process), as in a host that
// loads a plug-in: each writer runs in a child process that keeps the
// default and has a small limit; its exit code tells what it saw.
TEST(Files, WritesPastTheFileSizeLimitFailWithoutEndingTheProcess) {
    struct Case {
        const char* name;
        rlim_t limit;
        // 0 when the write failed with EFBIG and left nothing behind.
        int (*write)(const std::string& folder);
    };
    const Case cases[] = {
        {"replacing a file", 4096,
         [](const std::string& folder) {
             const std::string path = folder + "/state.yaml";
             int error = 0;
             if (write_file_text(S(path), std::string(64 * 1024, 'x'), &error)) return 1;
             if (error != EFBIG) return 2;
             if (read_all(path) != "precious\n") return 3;
             for (const auto& e : fs::directory_iterator(folder))
                 if (e.path().filename() != "state.yaml") return 4;  // a temporary file left
             return 0;
         }},
        {"keeping a copy", 4096,
         [](const std::string& folder) {
             sz::string kept;
             int error = 0;
             if (keep_file_copy(S(folder + "/state.yaml"), std::string(64 * 1024, 'y'), ".broken", kept, &error))
                 return 1;
             if (error != EFBIG) return 2;
             for (const auto& e : fs::directory_iterator(folder))
                 if (e.path().filename() != "state.yaml") return 4;
             return 0;
         }},
        {"testing a folder", 0,
         [](const std::string& folder) { return folder_write_error(S(folder)) == EFBIG ? 0 : 1; }},
        {"log lines", 1024,
         [](const std::string& folder) {
             Debug_Log log;
             if (log.configure(1, S(folder), S(folder + "/log")) != Debug_Log::k_ok) return 5;
             for (int i = 0; i < 200; ++i) log.print_tag("core", 0, "a line of the log that fills it: %d", i);
             const std::string text = read_all(folder + "/log/sys.log");
             return text.size() <= 1024 && !text.empty() ? 0 : 1;
         }},
        // Writes inside one outer guard (a plug-in's start-up): the inner
        // guards make no change of their own, the signals the writes raise
        // are taken when the outer guard ends, which leaves the signal
        // unblocked and none pending; a guard after it works alone again.
        {"nested guards", 1024,
         [](const std::string& folder) {
             {
                 const File_Size_Signal_Block outer;
                 Debug_Log log;
                 if (log.configure(1, S(folder), S(folder + "/log")) != Debug_Log::k_ok) return 5;
                 for (int i = 0; i < 200; ++i) log.print_tag("core", 0, "a line of the log that fills it: %d", i);
                 int error = 0;
                 if (write_file_text(S(folder + "/state.yaml"), std::string(64 * 1024, 'z'), &error)) return 1;
                 if (error != EFBIG) return 2;
             }
             sigset_t mask, pending;
             if (::pthread_sigmask(SIG_BLOCK, nullptr, &mask) != 0 || sigismember(&mask, SIGXFSZ)) return 6;
             if (::sigpending(&pending) != 0 || sigismember(&pending, SIGXFSZ)) return 7;
             if (read_all(folder + "/state.yaml") != "precious\n") return 3;
             int error = 0;
             if (write_file_text(S(folder + "/state.yaml"), std::string(64 * 1024, 'w'), &error)) return 1;
             return error == EFBIG ? 0 : 8;
         }},
    };
    for (const Case& c : cases) {
        Temp_Dir tmp;
        tmp.write("state.yaml", "precious\n");
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            ::signal(SIGXFSZ, SIG_DFL);
            rlimit lim{c.limit, RLIM_INFINITY};
            ::setrlimit(RLIMIT_FSIZE, &lim);
            ::_exit(c.write(tmp.path()));
        }
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        EXPECT_FALSE(WIFSIGNALED(status)) << c.name << ": ended by signal " << WTERMSIG(status);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << c.name << ": status " << status;
    }
}

// A save replaces only a regular file: a device node, a pipe or a folder at
// the path, or where a link there leads (the "link it to /dev/null" trick),
// stays as it is, the save fails and says why, and no temporary file is
// left beside it. The device is one of the test's own, made beside it.
TEST(Files, SavesReplaceOnlyRegularFiles) {
    Temp_Dir tmp;
    tmp.mkdir("dev");
    ASSERT_EQ(::mkfifo((tmp / "dev/fifo").c_str(), 0600), 0);
    tmp.mkdir("dev/folder");
    struct Case {
        const char* name;
        std::string path;   // written to
        std::string node;   // what must stay as it was
        int error;
    };
    std::vector<Case> cases = {
        {"link to a pipe", tmp / "pipe-link.yaml", tmp / "dev/fifo", k_error_not_regular_file},
        {"a pipe", tmp / "dev/fifo", tmp / "dev/fifo", k_error_not_regular_file},
        {"link to a folder", tmp / "folder-link.yaml", tmp / "dev/folder", EISDIR},
    };
    fs::create_symlink(tmp / "dev/fifo", tmp / "pipe-link.yaml");
    fs::create_symlink(tmp / "dev/folder", tmp / "folder-link.yaml");
    // The numbers of /dev/null, on a node in the test's folder (root only).
    if (::mknod((tmp / "dev/null").c_str(), S_IFCHR | 0666, makedev(1, 3)) == 0) {
        fs::create_symlink(tmp / "dev/null", tmp / "null-link.yaml");
        cases.push_back({"link to a device", tmp / "null-link.yaml", tmp / "dev/null", k_error_not_regular_file});
        cases.push_back({"a device", tmp / "dev/null", tmp / "dev/null", k_error_not_regular_file});
    }
    for (const Case& c : cases) {
        struct stat before {};
        ASSERT_EQ(::lstat(c.node.c_str(), &before), 0) << c.name;
        const bool was_link = fs::is_symlink(c.path);
        int error = 0;
        CaptureStderr();
        EXPECT_FALSE(write_file_text(S(c.path), "text\n", &error)) << c.name;
        const std::string err = GetCapturedStderr();
        EXPECT_EQ(error, c.error) << c.name << ": " << file_error_text(error);
        EXPECT_NE(err.find(file_error_text(c.error)), std::string::npos) << c.name << ": " << err;
        struct stat after {};
        ASSERT_EQ(::lstat(c.node.c_str(), &after), 0) << c.name;
        EXPECT_EQ(after.st_mode, before.st_mode) << c.name;
        EXPECT_EQ(after.st_ino, before.st_ino) << c.name << ": replaced";
        EXPECT_EQ(after.st_rdev, before.st_rdev) << c.name;
        EXPECT_EQ(fs::is_symlink(c.path), was_link) << c.name;
    }
    EXPECT_NE(file_error_text(k_error_not_regular_file).find("not a regular file"), std::string::npos);
    for (const char* folder : {"", "dev"})
        for (const auto& e : fs::directory_iterator(tmp / folder))
            EXPECT_EQ(e.path().filename().string().find(".tmp-"), std::string::npos) << e.path();
}

// A file too large to read whole (past k_max_file_read) that is moved aside
// at every start with the same bytes is kept once: the copy found is named
// and the file stays for the save to replace. Other bytes get a new name.
TEST(Files, AFileTooLargeToReadIsMovedAsideOnce) {
    Temp_Dir tmp;
    const std::string path = tmp / "state.yaml";
    auto make = [&](char last) {
        // Sparse: large on paper, quick to make.
        std::ofstream f(path, std::ios::binary | std::ios::trunc);
        f.seekp(static_cast<std::streamoff>(k_max_file_read) + 4096);
        f.put(last);
    };
    make('a');
    sz::string kept;
    ASSERT_TRUE(move_file_aside(S(path), ".broken", kept));
    EXPECT_EQ(std::string(kept.c_str()), path + ".broken");
    EXPECT_FALSE(fs::exists(path));
    make('a');
    ASSERT_TRUE(move_file_aside(S(path), ".broken", kept));
    EXPECT_EQ(std::string(kept.c_str()), path + ".broken") << "the same bytes were kept again";
    EXPECT_TRUE(fs::exists(path));
    EXPECT_FALSE(fs::exists(path + ".broken-2"));
    make('b');
    ASSERT_TRUE(move_file_aside(S(path), ".broken", kept));
    EXPECT_EQ(std::string(kept.c_str()), path + ".broken-2");
    EXPECT_FALSE(fs::exists(path));
}

// Anything at a path counts as taken, a link whose target is missing and a
// loop of links too (neither "exists").
TEST(Files, LinksThatLeadNowhereStillTakeTheirPath) {
    Temp_Dir tmp;
    tmp.write("file", "x");
    fs::create_symlink(tmp / "nowhere", tmp / "dangling");
    fs::create_symlink(tmp / "loop-b", tmp / "loop-a");
    fs::create_symlink(tmp / "loop-a", tmp / "loop-b");
    for (const char* name : {"file", "dangling", "loop-a"}) EXPECT_TRUE(path_taken(S(tmp / name))) << name;
    EXPECT_FALSE(path_exists(S(tmp / "loop-a")));
    EXPECT_FALSE(path_taken(S(tmp / "missing")));
}

// A save killed halfway leaves its temporary file; a later sweep removes it,
// and only it: files a running save holds, other names, links and files of
// sub-folders the sweep was not asked to visit stay.
TEST(Files, StaleTemporaryFilesOfKilledSavesAreRemoved) {
    Temp_Dir tmp;
    const std::string file = tmp.write("state/state.yaml", "precious\n");
    // A real kill during a save: the child writes a large text, and is
    // killed once its temporary file is there (again, should a save end
    // before the kill lands).
    std::vector<std::string> left;
    for (int attempt = 0; attempt < 20 && left.empty(); ++attempt) {
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            (void)write_file_text(S(file), std::string(256 * 1024 * 1024, 'x'));
            ::_exit(0);
        }
        bool seen = false;
        for (int i = 0; i < 100000 && !seen; ++i) {
            for (const auto& e : fs::directory_iterator(tmp / "state"))
                if (e.path().filename() != "state.yaml" && fs::file_size(e.path()) > 0) seen = true;
            if (!seen && ::waitpid(child, nullptr, WNOHANG) == child) break;
        }
        ::kill(child, SIGKILL);
        int status = 0;
        ::waitpid(child, &status, 0);
        for (const auto& e : fs::directory_iterator(tmp / "state"))
            if (e.path().filename() != "state.yaml") left.push_back(e.path().string());
        if (!WIFSIGNALED(status)) left.clear();  // the save ended first
    }
    ASSERT_EQ(left.size(), 1u) << "the killed save left no temporary file";
    EXPECT_EQ(fs::path(left[0]).filename().string().rfind(".state.yaml.tmp-", 0), 0u) << left[0];

    const std::string sub_stale = tmp.write("state/sub/.pref.yaml.tmp-Ab12Z9", "half");
    const std::string held = tmp.write("state/.pref.yaml.tmp-HELD01", "being written");
    const std::string others[] = {tmp.write("state/.pref.yaml.tmp-abc", "short"),
                                  tmp.write("state/pref.yaml.tmp-ABCDEF", "no dot"),
                                  tmp.write("state/.pref.yaml.tmp-ABCDEF.bak", "longer"),
                                  tmp.write("state/.tmp-ABCDEF", "no name")};
    const std::string target = tmp.write("outside/.keep.tmp-ABCDEF", "a link's target");
    fs::create_symlink(target, tmp / "state/.link.yaml.tmp-LINK01");
    // A running save holds its file's lock (another process, or here another
    // open of the file: flock locks conflict between opens).
    const int held_fd = ::open(held.c_str(), O_RDONLY);
    ASSERT_GE(held_fd, 0);
    ASSERT_EQ(::flock(held_fd, LOCK_EX), 0);

    EXPECT_EQ(remove_stale_temp_files(S(tmp / "state"), Folder_Depth::this_folder), 1);
    EXPECT_FALSE(fs::exists(left[0]));
    EXPECT_TRUE(fs::exists(sub_stale));
    EXPECT_EQ(remove_stale_temp_files(S(tmp / "state"), Folder_Depth::with_sub_folders), 1);
    EXPECT_FALSE(fs::exists(sub_stale));
    EXPECT_TRUE(fs::exists(held));
    for (const std::string& o : others) EXPECT_TRUE(fs::exists(o)) << o;
    EXPECT_TRUE(fs::is_symlink(tmp / "state/.link.yaml.tmp-LINK01"));
    EXPECT_TRUE(fs::exists(target));
    EXPECT_EQ(read_all(file), "precious\n");

    // Its writer gone, the held file goes at the next sweep.
    ::close(held_fd);
    EXPECT_EQ(remove_stale_temp_files(S(tmp / "state"), Folder_Depth::this_folder), 1);
    EXPECT_FALSE(fs::exists(held));
    EXPECT_EQ(remove_stale_temp_files(S(tmp / "missing"), Folder_Depth::with_sub_folders), 0);
}

// Sweeps running while saves run never break a save: a temporary file a
// sweep removes before its writer locked it is made again under a new name.
TEST(Files, SweepsNeverBreakRunningSaves) {
    Temp_Dir tmp;
    std::atomic<bool> done{false};
    std::atomic<int> failed{0};
    std::thread sweeper([&] {
        while (!done.load()) (void)remove_stale_temp_files(S(tmp.path()), Folder_Depth::this_folder);
    });
    std::vector<std::thread> writers;
    for (int w = 0; w < 2; ++w)
        writers.emplace_back([&, w] {
            const std::string path = tmp / ("file" + std::to_string(w) + ".yaml");
            for (int i = 0; i < 200; ++i)
                if (!write_file_text(S(path), std::to_string(i))) failed.fetch_add(1);
        });
    for (auto& t : writers) t.join();
    done.store(true);
    sweeper.join();
    EXPECT_EQ(failed.load(), 0);
    EXPECT_EQ(read_all(tmp / "file0.yaml"), "199");
    EXPECT_EQ(read_all(tmp / "file1.yaml"), "199");
}

TEST(Files, AggregateYamlFolder) {
    Temp_Dir tmp;
    tmp.write("skin/b.yaml", "\xEF\xBB\xBF" "b: 2");
    tmp.write("skin/a.yaml", "a: 1");
    tmp.write("skin/c.yml", "c: 3");
    tmp.write("skin/d.YAML", "d: 4");
    tmp.write("skin/sub/e.yaml", "e: 5");
    sz::string out;
    EXPECT_TRUE(aggregate_yaml_folder(S(tmp / "skin"), out));
    EXPECT_EQ(std::string(out), "a: 1\nb: 2\n");
    EXPECT_FALSE(aggregate_yaml_folder(S(tmp / "none"), out));
    EXPECT_TRUE(out.empty());
}

TEST(Files, ListFolderEntriesSortedWithoutHidden) {
    Temp_Dir tmp;
    tmp.write("d/x.yaml", "");
    tmp.write("d/.hidden", "");
    tmp.write("d/b.txt", "");
    tmp.mkdir("d/y");
    Str_List out{"stale"};
    EXPECT_TRUE(list_folder_entries(out, S(tmp / "d"), ""));
    EXPECT_EQ(to_std(out), (std::vector<std::string>{"b", "x", "y"}));
    EXPECT_TRUE(list_folder_entries(out, S(tmp / "d"), ".yaml"));
    EXPECT_EQ(to_std(out), (std::vector<std::string>{"x"}));
    CaptureStderr();
    EXPECT_FALSE(list_folder_entries(out, S(tmp / "missing"), ""));
    GetCapturedStderr();
    EXPECT_TRUE(out.empty());
}

TEST(Files, ListFilesRecursive) {
    Temp_Dir tmp;
    tmp.write("t/b.yaml", "");
    tmp.write("t/a.yaml.bak", "");
    tmp.write("t/sub/c.yaml", "");
    tmp.write("t/old.set/d.yaml", "");
    tmp.write("t/.hidden.yaml", "");
    tmp.mkdir("t/empty");
    fs::create_directory_symlink(tmp / "t", tmp / "t/sub/loop");
    Str_List rel, stems;
    EXPECT_TRUE(list_files_by_ext(rel, stems, S(tmp / "t"), ".yaml"));
    EXPECT_EQ(to_std(rel), (std::vector<std::string>{"a.yaml", "b", "old/d", "sub/c"}));
    EXPECT_EQ(to_std(stems), (std::vector<std::string>{"a.yaml", "b", "d", "c"}));
}

TEST(Files, MoveToFrontAndSort) {
    Str_List l{"b", "ab", "a", "c"};
    move_string_to_front(l, "a");
    EXPECT_EQ(to_std(l), (std::vector<std::string>{"a", "ab", "b", "c"}));
    move_string_to_front(l, "zz");
    sort_strings(l);
    EXPECT_EQ(to_std(l), (std::vector<std::string>{"a", "ab", "b", "c"}));
}

TEST(Files, ScanPresetTree) {
    Temp_Dir tmp;
    tmp.write("root/.DS_Store", "");
    tmp.write("root/Factory/Default/default.yaml", "");
    tmp.write("root/Factory/Default/._default.yaml", "");
    tmp.write("root/Factory/Default/notes.txt", "");
    tmp.write("root/Factory/old.set/x.yaml", "");
    tmp.write("root/User/Mine/b.yaml", "");
    tmp.write("root/User/Mine/a.yaml", "");
    tmp.mkdir("root/User/Mine/a");
    fs::create_directory_symlink(tmp / "root", tmp / "root/User/Mine/cycle");

    FS_NODE root;
    root.root = S(tmp / "root");
    root.key = "preset";
    root.ext = ".yaml";
    EXPECT_TRUE(scan_fs_tree(root));
    ASSERT_EQ(fs_tree_count(root, -1, -1), 2);
    EXPECT_EQ(std::string(fs_tree_node(root, 0, -1, -1)), "Factory");
    ASSERT_EQ(fs_tree_count(root, 0, -1), 2); // Default and old
    EXPECT_EQ(std::string(fs_tree_node(root, 0, 1, -1)), "old");
    EXPECT_EQ(fs_tree_count(root, 0, 1), 0);  // "old" names no folder
    EXPECT_EQ(fs_tree_count(root, 0, 0), 1);
    EXPECT_EQ(std::string(fs_tree_node(root, 0, 0, 0)), "default");
    const FS_NODE& file = root.children[0].children[0].children[0];
    EXPECT_EQ(std::string(file.rel_path), "Factory/Default/default");
    EXPECT_EQ(file.level, 3);
    EXPECT_EQ(std::string(file.key), "preset");
    // A file and a folder of one name are one child; the link cycle is not followed forever.
    EXPECT_EQ(fs_tree_count(root, 1, 0), 3); // a, b, cycle
    // Positions that do not exist give nothing instead of reading past the tree.
    EXPECT_EQ(fs_tree_count(root, 9, -1), 0);
    EXPECT_EQ(fs_tree_count(root, 0, 9), 0);
    EXPECT_EQ(std::string(fs_tree_node(root, 0, 0, 9)), "");
    EXPECT_EQ(std::string(fs_tree_node(root, -5, 0, 0)), "");
}

// Banks and folders are folders: a file put beside the banks, or in a bank
// beside its folders, is no bank or folder; the tree names it instead.
TEST(Files, FilesOneLevelTooHighAreNoFoldersAndAreNamed) {
    Temp_Dir tmp;
    tmp.write("root/top.csv", "");
    tmp.write("root/Mine/my_audiogram.csv", "");
    tmp.write("root/Mine/Old.CSV", "");
    tmp.write("root/Mine/notes.txt", "");
    tmp.write("root/Mine/Tests.csv", "");
    tmp.write("root/Mine/Tests/a.csv", "");
    tmp.mkdir("root/Mine/Empty");
    FS_NODE root;
    root.root = S(tmp / "root");
    root.ext = ".csv";
    EXPECT_TRUE(scan_fs_tree(root));
    ASSERT_EQ(fs_tree_count(root, -1, -1), 1);
    EXPECT_EQ(std::string(fs_tree_node(root, 0, -1, -1)), "Mine");
    ASSERT_EQ(fs_tree_count(root, 0, -1), 2); // Empty, Tests (a file of the same name beside it)
    EXPECT_EQ(std::string(fs_tree_node(root, 0, 0, -1)), "Empty");
    EXPECT_EQ(std::string(fs_tree_node(root, 0, 1, -1)), "Tests");
    EXPECT_EQ(fs_tree_count(root, 0, 0), 0);
    EXPECT_EQ(fs_tree_count(root, 0, 1), 1);
    EXPECT_EQ(std::string(fs_tree_node(root, 0, 1, 0)), "a");
    EXPECT_EQ(std::string(fs_tree_node(root, 0, 2, -1)), "");
    EXPECT_EQ(to_std(fs_tree_misplaced(root)),
              (std::vector<std::string>{"Mine/Old.CSV", "Mine/Tests.csv", "Mine/my_audiogram.csv", "top.csv"}));
}

// Files whose extension differs only in case, or that the slot's reader also
// takes, are listed by their whole names, and a listed name leads back to its
// file.
TEST(Files, ScanListsOtherCasesAndExtensionsByWholeName) {
    Temp_Dir tmp;
    for (const char* f : {"take.wav", "take.flac", "Room.WAV", "hall.Flac", "notes.txt", "old.aiff.bak", "x.flac.wav"})
        tmp.write(std::string("root/Mine/IRs/") + f, f);
    FS_NODE root;
    root.root = S(tmp / "root");
    root.ext = ".wav";
    const Str_List more = {"flac", "aiff"};
    EXPECT_TRUE(scan_fs_tree(root, more));
    Str_List names;
    for (int32_t i = 0; i < fs_tree_count(root, 0, 0); ++i) names.push_back(fs_tree_node(root, 0, 0, i));
    EXPECT_EQ(to_std(names), (std::vector<std::string>{"Room.WAV", "hall.Flac", "take", "take.flac", "x.flac"}));
    // Without further extensions only the case differs.
    EXPECT_TRUE(scan_fs_tree(root));
    EXPECT_EQ(fs_tree_count(root, 0, 0), 3); // Room.WAV, take, x.flac

    const std::string dir = tmp / "root/Mine/IRs/";
    const struct {
        const char* name;
        const char* file; // the path below the folder
    } cases[] = {
        {"take", "take.wav"},       {"take.flac", "take.flac"}, {"Room.WAV", "Room.WAV"},
        {"hall.Flac", "hall.Flac"}, {"x.flac", "x.flac.wav"},   // the stem listed first wins
        {"gone", "gone.wav"},       {"gone.flac", "gone.flac.wav"}, // missing: the name with the extension
        {"notes.txt", "notes.txt.wav"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(std::string(listed_file_path(dir + c.name, "wav", more)), dir + c.file) << c.name;
    EXPECT_TRUE(ext_is_listed(".FLAC", "wav", more));
    EXPECT_TRUE(ext_is_listed(".Wav", "wav", {}));
    EXPECT_FALSE(ext_is_listed(".wav.", "wav", more));
    EXPECT_FALSE(ext_is_listed(".", "wav", more));
    EXPECT_FALSE(ext_is_listed("wav", "wav", more));
}

TEST(Files, SplitFileName) {
    struct Case {
        const char* name;
        const char* stem;
        const char* ext;
    } cases[] = {{"a.yaml", "a", ".yaml"}, {"a.b.yaml", "a.b", ".yaml"}, {".DS_Store", ".DS_Store", ""},
                 {".", ".", ""},           {"..", "..", ""},           {"noext", "noext", ""}};
    for (const auto& c : cases) {
        std::string_view stem, ext;
        split_file_name(c.name, stem, ext);
        EXPECT_EQ(stem, c.stem) << c.name;
        EXPECT_EQ(ext, c.ext) << c.name;
    }
}

} // namespace

namespace {

// A newer program version brings its newer data files, but a file the user
// changed (or one the program did not install) is never replaced.
TEST(Files, FactoryFilesUpdateOnlyWhatTheUserLeftAlone) {
    testsupport::Temp_Dir tmp;
    const sz::string src(tmp / "src"), dst(tmp / "dst"), manifest(tmp / "state/factory_files.txt");
    auto install = [&] { return install_factory_files(src, dst, manifest); };
    tmp.write("src/skin/a.yaml", "a 1");
    tmp.write("src/skin/b.yaml", "b 1");
    tmp.write("src/c.txt", "c 1");
    tmp.write("dst/c.txt", "the user's own c");  // there before the program

    Factory_Install r = install();
    EXPECT_TRUE(r.listed);
    EXPECT_EQ(r.copied, 2);
    EXPECT_EQ(r.kept, 1);
    EXPECT_EQ(testsupport::read_all(tmp / "dst/skin/a.yaml"), "a 1");

    // The user edits a; the next version changes a, b and c. (Each version
    // has another size: a check may skip a file whose size and time stayed,
    // and file times are coarser than this test is fast.)
    tmp.write("dst/skin/a.yaml", "a edited");
    tmp.write("src/skin/a.yaml", "a 22");
    tmp.write("src/skin/b.yaml", "b 22");
    tmp.write("src/c.txt", "c 22");
    r = install();
    EXPECT_EQ(r.updated, 1);
    EXPECT_EQ(r.kept, 2);
    EXPECT_EQ(testsupport::read_all(tmp / "dst/skin/a.yaml"), "a edited");
    EXPECT_EQ(testsupport::read_all(tmp / "dst/skin/b.yaml"), "b 22");
    EXPECT_EQ(testsupport::read_all(tmp / "dst/c.txt"), "the user's own c");

    // Nothing new: nothing done. A deleted file comes back.
    std::filesystem::remove(tmp / "dst/skin/b.yaml");
    r = install();
    EXPECT_EQ(r.copied, 1);
    EXPECT_EQ(r.updated, 0);

    // A broken manifest is read as "installed nothing": files are kept.
    tmp.write("state/factory_files.txt", "garbage\n\tonly a tab\n0123\tshort hash\n");
    tmp.write("src/skin/b.yaml", "b 333");
    r = install();
    EXPECT_EQ(r.updated, 0);
    EXPECT_EQ(testsupport::read_all(tmp / "dst/skin/b.yaml"), "b 22");

    EXPECT_FALSE(install_factory_files(sz::string(tmp / "none"), dst, manifest).listed);
}

// A data folder that cannot be written (a file where it should be: folder
// permissions do not stop root) stops the install at the first folder, says
// so once and names it; nothing is written.
TEST(Files, FactoryInstallIntoAnUnwritableFolderStopsAtOnce) {
    testsupport::Temp_Dir tmp;
    for (int i = 0; i < 20; ++i) tmp.write("src/skin/f" + std::to_string(i) + ".yaml", "x");
    tmp.write("src/curves/h.csv", "1");
    tmp.write("data", "a file where the data folder should be\n");
    testing::internal::CaptureStderr();
    const Factory_Install r =
        install_factory_files(sz::string(tmp / "src"), sz::string(tmp / "data/Vantrel"), sz::string(tmp / "m.txt"));
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_TRUE(r.listed);
    EXPECT_EQ(r.error, ENOTDIR);
    EXPECT_EQ(std::string(r.error_path).rfind(tmp / "data/Vantrel/", 0), 0u) << r.error_path.c_str();
    EXPECT_EQ(r.copied, 0);
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
    EXPECT_FALSE(fs::exists(tmp / "m.txt"));
}

} // namespace
