#pragma once
// Running the built program against an X server of its own: an Xvfb on a
// free display number, the program as a child process with temporary XDG
// folders and its output in a file, and what a user does through the X
// server (find the window, read it back, click and type with xdotool, ask
// it to close). Every wait is bounded.

#include <chrono>
#include <cstdint>
#include <atomic>
#include <mutex>
#include <string>
#include <sys/types.h>
#include <thread>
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
    /// The major opcode of the server's extension `name`; 0 when it has none.
    int32_t extension_opcode(const std::string& name);

private:
    void* display_ = nullptr;
};

/// A display of its own (":N", a socket in /tmp/.X11-unix) that passes
/// every connection on to a real X server's socket, and ends them all at
/// once, as a server that goes away does, when its clients have sent the
/// request `cut_at` places after the first one whose major opcode is
/// `major` (an extension's, as `X_Client::extension_opcode` learns it, or
/// `k_any_request`; 0: that first request itself), counting every request of every connection:
/// that request is not passed on, both sides of every connection are closed
/// and new ones are refused. Runs a thread of its own; the destructor stops
/// it.
class X_Cut_Proxy {
public:
    /// Counts from the connections' first request (the display's opening).
    static constexpr int32_t k_any_request = -1;
    X_Cut_Proxy(const std::string& server_display, int32_t major, int32_t cut_at);
    ~X_Cut_Proxy();
    X_Cut_Proxy(const X_Cut_Proxy&) = delete;
    X_Cut_Proxy& operator=(const X_Cut_Proxy&) = delete;
    /// ":N"; empty when the proxy could not start.
    const std::string& display() const { return display_; }
    /// Waits until the connections were cut; false after `limit`.
    bool wait_cut(std::chrono::milliseconds limit = 30s) const;
    /// The counted requests so far as "major.minor ..." (for failure
    /// messages).
    std::string requests_seen() const;

private:
    struct Link;
    void run();
    /// Reads what one side sent and passes it on; false when the link ended.
    bool pass_from_client(Link& link);
    bool pass_from_server(Link& link);
    void close_all();

    std::string server_path_;
    std::string display_, socket_path_, lock_path_;
    int listen_fd_ = -1;
    int stop_pipe_[2] = {-1, -1};
    int32_t major_ = 0, cut_at_ = 0, counted_ = 0;
    bool counting_ = false;
    std::vector<Link*> links_;
    std::atomic<bool> cut_{false};
    mutable std::mutex seen_mutex_;
    std::vector<int32_t> seen_;  // major * 1000 + minor
    std::thread thread_;
};

/// Number of different colours among `pixels`.
int32_t colour_count(const std::vector<uint32_t>& pixels);

} // namespace apptest
