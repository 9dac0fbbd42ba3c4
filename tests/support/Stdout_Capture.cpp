/*
 * Points file descriptor 1 at a file from construction until finish, which restores the old
 * descriptor and returns the file's text.
 */
#include "support/Stdout_Capture.h"

#include <cstdio>
#include <fcntl.h>
#include <fstream>
#include <sstream>
#include <unistd.h>

namespace testsupport {

Stdout_Capture::Stdout_Capture() {
    // Text buffered earlier goes to the old output, not into the capture.
    std::fflush(stdout);
    const int fd = ::open((dir_ / "stdout.txt").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (fd < 0) return;
    saved_fd_ = ::dup(1);
    if (saved_fd_ >= 0 && ::dup2(fd, 1) < 0) {
        ::close(saved_fd_);
        saved_fd_ = -1;
    }
    ::close(fd);
}

Stdout_Capture::~Stdout_Capture() { finish(); }

std::string Stdout_Capture::finish() {
    if (saved_fd_ < 0) return {};
    std::fflush(stdout);
    ::dup2(saved_fd_, 1);
    ::close(saved_fd_);
    // Makes a further call, such as the destructor's, return at once.
    saved_fd_ = -1;
    std::ifstream in(dir_ / "stdout.txt", std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

} // namespace testsupport
