#pragma once
// Limits the size of files this process writes (RLIMIT_FSIZE holds for root
// too, unlike permission bits): a write past the limit fails with EFBIG, as
// on a full disk, instead of ending the process with SIGXFSZ.

#include <csignal>
#include <fcntl.h>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace testsupport {

class File_Size_Limit {
public:
    explicit File_Size_Limit(rlim_t bytes) {
        ::getrlimit(RLIMIT_FSIZE, &old_);
        old_signal_ = std::signal(SIGXFSZ, SIG_IGN);
        rlimit lim = old_;
        lim.rlim_cur = bytes;
        ::setrlimit(RLIMIT_FSIZE, &lim);
    }
    ~File_Size_Limit() {
        ::setrlimit(RLIMIT_FSIZE, &old_);
        std::signal(SIGXFSZ, old_signal_);
    }
    File_Size_Limit(const File_Size_Limit&) = delete;
    File_Size_Limit& operator=(const File_Size_Limit&) = delete;

private:
    rlimit old_{};
    void (*old_signal_)(int) = SIG_DFL;
};

/// What the standard error file of `status_writing_under_size_limit` holds
/// before the body runs: nothing, or as much as the limit allows.
enum class Standard_Error_File { empty, at_limit };
/// Bytes the child of `status_writing_under_size_limit` may write to a file.
constexpr rlim_t k_child_file_size_limit = 1024;

/// Runs `body` in a child process whose standard error is the file `path`,
/// whose file-size limit is `k_child_file_size_limit` and whose SIGXFSZ
/// keeps its default (ending the process), as in a host that loads a
/// plug-in: with the file `at_limit`, a line the body writes there
/// unguarded ends the child. Answers the child's wait status (exited with 0
/// when `body` returned), -1 when no child ran.
template <typename Body>
int status_writing_under_size_limit(const std::string& path, Standard_Error_File file, Body body) {
    const pid_t child = ::fork();
    if (child < 0) return -1;
    if (child == 0) {
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        const std::string fill(file == Standard_Error_File::at_limit ? k_child_file_size_limit : 0, 'x');
        if (fd < 0 || ::write(fd, fill.data(), fill.size()) != static_cast<ssize_t>(fill.size())) ::_exit(90);
        rlimit lim{};
        ::getrlimit(RLIMIT_FSIZE, &lim);
        lim.rlim_cur = k_child_file_size_limit;
        if (::setrlimit(RLIMIT_FSIZE, &lim) != 0 || ::dup2(fd, STDERR_FILENO) < 0) ::_exit(91);
        ::signal(SIGXFSZ, SIG_DFL);
        sigset_t xfsz;
        sigemptyset(&xfsz);
        sigaddset(&xfsz, SIGXFSZ);
        ::pthread_sigmask(SIG_UNBLOCK, &xfsz, nullptr);
        body();
        ::_exit(0);
    }
    int status = 0;
    return ::waitpid(child, &status, 0) == child ? status : -1;
}

} // namespace testsupport
