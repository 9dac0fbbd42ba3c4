#pragma once
// Starts an Xvfb on a free display number for tests that need an X server.
//
// The server is started with "-displayfd FD": it picks a free display number
// itself and writes it to the pipe once it accepts connections. It runs with
// "-noreset": by default an X server resets when its last client disconnects
// and refuses connections while it does, so a test that closes a program's
// window and at once starts the next program (or opens a new connection)
// could find no server for a moment.

#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fcntl.h>

#include <chrono>
#include <string>
#include <thread>

extern char** environ;

namespace testsupport {

/// Reads the display number the server writes to its end of the pipe,
/// waiting at most 20 s, and closes `fd`. Empty when the server wrote no
/// number (it failed to start).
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

/// Starts Xvfb with one screen of `screen` ("WxHxD"). Returns ":N", or empty
/// when the server could not be started or reported no display; `pid` is the
/// server's process (or -1 when none was started) for the caller to stop.
inline std::string start_xvfb(const std::string& screen, pid_t& pid) {
    pid = -1;
    int fds[2];
    if (::pipe(fds) != 0) return {};
    const std::string fd_text = std::to_string(fds[1]);
    const char* argv[] = {"Xvfb",     "-displayfd", fd_text.c_str(), "-screen", "0", screen.c_str(), "-nolisten",
                          "tcp",      "-noreset",   nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    const int rc = ::posix_spawnp(&pid, "Xvfb", &actions, nullptr, const_cast<char* const*>(argv), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(fds[1]);
    if (rc != 0) {
        pid = -1;
        ::close(fds[0]);
        return {};
    }
    const std::string number = read_xvfb_display_number(fds[0]);
    return number.empty() ? std::string() : ":" + number;
}

/// Stops a server `start_xvfb` started and waits for it. The X server can
/// miss a SIGTERM that arrives just before it goes back to waiting (it then
/// waits for a client that never comes), so the signal is sent again every
/// 100 ms, and after 5 s the server is killed.
inline void stop_xvfb(pid_t pid) {
    if (pid <= 0) return;
    for (int i = 0; i < 50; ++i) {
        ::kill(pid, SIGTERM);
        for (int k = 0; k < 10; ++k) {
            if (::waitpid(pid, nullptr, WNOHANG) == pid) return;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
}

} // namespace testsupport
