#pragma once
// Reads the display number an Xvfb started with "-displayfd FD" writes to its
// end of the pipe, waiting at most 20 s, and closes `fd`. Empty when the
// server wrote no number (it failed to start).

#include <poll.h>
#include <unistd.h>

#include <string>

namespace testsupport {

inline std::string read_xvfb_display_number(int fd) {
    std::string number;
    pollfd p{fd, POLLIN, 0};
    while (number.find('\n') == std::string::npos && ::poll(&p, 1, 20000) > 0) {
        char buf[32];
        const ssize_t n = ::read(fd, buf, sizeof(buf));
        if (n <= 0) break;
        number.append(buf, static_cast<size_t>(n));
    }
    ::close(fd);
    if (number.empty() || number[0] < '0' || number[0] > '9') return {};
    return number.substr(0, number.find('\n'));
}

} // namespace testsupport
