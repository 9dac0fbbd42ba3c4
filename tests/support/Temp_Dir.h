#pragma once
// A temporary folder for one test, removed with everything in it at the end,
// plus small file helpers for building fixtures.

#include <string>

namespace testsupport {

class Temp_Dir {
public:
    Temp_Dir();
    ~Temp_Dir();
    Temp_Dir(const Temp_Dir&) = delete;
    Temp_Dir& operator=(const Temp_Dir&) = delete;

    const std::string& path() const { return path_; }
    /// path() + "/" + rel
    std::string operator/(const std::string& rel) const { return path_ + "/" + rel; }

    /// Writes a file below the folder, creating its parent folders.
    std::string write(const std::string& rel, const std::string& content) const;
    void mkdir(const std::string& rel) const;
    /// Writes a file at an absolute path, creating its parent folders.
    static void write_abs(const std::string& path, const std::string& content);

private:
    std::string path_;
};

/// The whole content of a file, or "" when it cannot be read.
std::string read_all(const std::string& path);

/// True when the tests run with root rights (permission checks do not hold).
bool running_as_root();

/// Threads of this process. The first call starts and joins one thread and
/// waits until it is gone, so a sanitizer runtime's helper thread (started
/// with the first thread) is already in the count taken before a test.
int thread_count();

/// The thread count once it equals `expected`, or after 3 s: threads a test
/// has just joined can stay listed for a moment after the join returns.
int thread_count_settled(int expected);

} // namespace testsupport
