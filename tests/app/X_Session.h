#pragma once
// Running the built program against an X server of its own: an Xvfb on a
// free display number, the program as a child process with temporary XDG
// folders and its output in a file, and what a user does through the X
// server (find the window, read it back, click and type with xdotool, ask
// it to close). Every wait is bounded.

#include <chrono>
#include <cstdint>
#include <string>
#include <sys/types.h>
#include <vector>

namespace apptest {

using namespace std::chrono_literals;

/// An Xvfb started with -displayfd (it picks a free display number),
/// stopped by the destructor.
class Xvfb_Server {
public:
    explicit Xvfb_Server(const std::string& screen = "1280x800x24");
    ~Xvfb_Server();
    Xvfb_Server(const Xvfb_Server&) = delete;
    Xvfb_Server& operator=(const Xvfb_Server&) = delete;
    /// ":N"; empty when the server did not start.
    const std::string& display() const { return display_; }
    /// Ends the server now (its clients lose their connection), as the
    /// destructor does.
    void stop();

private:
    pid_t pid_ = -1;
    std::string display_;
};

/// Runs `argv` with `env` (added to a copy of this process's environment,
/// replacing variables of the same name; the last of repeated names holds), standard output and error into
/// `output_file`. The destructor kills a child still running.
class Child_Process {
public:
    Child_Process(const std::vector<std::string>& argv, const std::vector<std::string>& env,
                  const std::string& output_file);
    ~Child_Process();
    Child_Process(const Child_Process&) = delete;
    Child_Process& operator=(const Child_Process&) = delete;

    bool started() const { return pid_ > 0; }
    pid_t pid() const { return pid_; }
    /// The exit code once it has ended (-1 killed by a signal), or nothing
    /// (-2) when it is still running after `limit`.
    int wait_exit(std::chrono::milliseconds limit);
    std::string output() const;
    /// Waits until the output holds `text`; false after `limit`.
    bool wait_output(const std::string& text, std::chrono::milliseconds limit = 20s) const;

private:
    pid_t pid_ = -1;
    int status_ = -2;
    std::string output_file_;
};

/// Runs a command to its end (bounded); its exit code, -1 on failure.
int run_command(const std::vector<std::string>& argv, const std::vector<std::string>& env,
                std::chrono::milliseconds limit = 60s);

/// A connection to an X display.
class X_Client {
public:
    explicit X_Client(const std::string& display);
    ~X_Client();
    X_Client(const X_Client&) = delete;
    X_Client& operator=(const X_Client&) = delete;
    bool ok() const { return display_ != nullptr; }

    /// The viewable top-level window with this title; 0 when none appears
    /// within `limit`.
    unsigned long wait_window(const std::string& title, std::chrono::milliseconds limit = 20s);
    bool size(unsigned long window, int32_t& width, int32_t& height);
    /// The window's pixels (0xRRGGBB), row by row; empty when they cannot be read.
    std::vector<uint32_t> read_back(unsigned long window, int32_t& width, int32_t& height);
    /// Waits until the root window has more children than `known` (a client
    /// made its first window: GLFW makes a hidden one as it starts); false
    /// after `limit`.
    bool wait_top_level_windows_above(std::size_t known, std::chrono::milliseconds limit = 20s);
    /// The root window's children now.
    std::size_t top_level_windows();
    /// Sends the window manager's close request (WM_DELETE_WINDOW).
    void request_close(unsigned long window);

private:
    void* display_ = nullptr;
};

/// Number of different colours among `pixels`.
int32_t colour_count(const std::vector<uint32_t>& pixels);

} // namespace apptest
