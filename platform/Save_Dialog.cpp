/*
 * Shows a save dialog by running zenity as a child process and reading the chosen path from its
 * standard output through a pipe. A caller opens the dialog, asks ready until it answers true,
 * then takes the result; an empty result means nothing was chosen. One object runs at most one
 * child: opening again, killing or destroying it ends the previous one first.
 */
#include "platform/Save_Dialog.h"

#include "platform/File_Size_Signal.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace platform {
namespace {

std::string find_program(const char* name) {
    const char* path = std::getenv("PATH");
    std::string dirs = path ? path : "/usr/bin:/bin";
    std::size_t start = 0;
    while (start <= dirs.size()) {
        std::size_t end = dirs.find(':', start);
        if (end == std::string::npos) end = dirs.size();
        std::string candidate = dirs.substr(start, end - start) + "/" + name;
        if (::access(candidate.c_str(), X_OK) == 0) return candidate;
        start = end + 1;
    }
    return {};
}

// While a child runs, pid_ and out_fd_ are valid and done_ is false; otherwise both are -1 and
// done_ is true.
class Zenity_Save_Dialog final : public Save_Dialog {
public:
    ~Zenity_Save_Dialog() override { kill(); }

    bool open(const std::string& title, const std::string& default_path, const std::string& filter_label,
              const std::string& filter_pattern, bool force_overwrite) override {
        kill();
        const std::string program = find_program("zenity");
        if (program.empty()) {
            print_error_guarded("file dialog: not available (zenity is not installed)\n");
            return false;
        }
        int fds[2];
        // Close-on-exec keeps both pipe ends out of programs started meanwhile. The child still
        // gets its output, because the copy dup2 makes on its standard output does not inherit the
        // flag.
        if (::pipe2(fds, O_CLOEXEC) != 0) return false;
        std::vector<std::string> args{program, "--file-selection", "--save", "--title=" + title,
                                      "--filename=" + default_path};
        if (!filter_pattern.empty()) args.push_back("--file-filter=" + filter_label + " | " + filter_pattern);
        if (!force_overwrite) args.push_back("--confirm-overwrite");
        std::vector<char*> argv;
        // The pointers refer into the strings of args, which must not change or go away before the
        // spawn. No shell is involved, so spaces and quotes in a title or path need no escaping.
        for (auto& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
        pid_t pid = -1;
        int rc = ::posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        ::close(fds[1]);
        // posix_spawn returns its error number instead of setting errno, hence strerror(rc).
        if (rc != 0) {
            ::close(fds[0]);
            print_error_guarded("file dialog: cannot start zenity: %s\n", std::strerror(rc));
            return false;
        }
        pid_ = pid;
        out_fd_ = fds[0];
        output_.clear();
        done_ = false;
        return true;
    }

    bool ready(int timeout_ms) override {
        // Also true before the first open, when there is nothing to wait for.
        if (done_ || pid_ < 0) return true;
        drain(timeout_ms);
        int status = 0;
        pid_t r = ::waitpid(pid_, &status, WNOHANG);
        if (r == pid_) {
            // The child may have written its path between the first drain and its exit, so the
            // pipe is read once more before finish closes it.
            drain(0);
            // Cancelling makes zenity exit with a nonzero status, so that and death by a signal
            // both count as no choice.
            exit_ok_ = WIFEXITED(status) && WEXITSTATUS(status) == 0;
            finish();
        }
        return done_;
    }

    std::string result() override {
        if (!done_ || !exit_ok_) return {};
        // Trimmed on a copy, so repeated calls agree: "/tmp/a.wav" followed by a line feed gives
        // "/tmp/a.wav".
        std::string r = output_;
        while (!r.empty() && (r.back() == '\n' || r.back() == '\r')) r.pop_back();
        return r;
    }

    void kill() override {
        // The test matters: a pid of -1 would signal every process the user may signal. Waiting
        // after SIGTERM reaps the child, and blocks until it has gone.
        if (pid_ > 0) {
            ::kill(pid_, SIGTERM);
            ::waitpid(pid_, nullptr, 0);
        }
        exit_ok_ = false;
        finish();
    }

private:
    void drain(int timeout_ms) {
        if (out_fd_ < 0) return;
        pollfd p{out_fd_, POLLIN, 0};
        // Without the poll, the read would block for as long as the dialog stays open and silent.
        if (::poll(&p, 1, timeout_ms) <= 0) return;
        char buf[4096];
        ssize_t n = ::read(out_fd_, buf, sizeof buf);
        if (n > 0) output_.append(buf, static_cast<std::size_t>(n));
    }

    // Leaves output_ and exit_ok_ alone, since result still needs them. Resetting the descriptor
    // to -1 makes a second call harmless.
    void finish() {
        if (out_fd_ >= 0) ::close(out_fd_);
        out_fd_ = -1;
        pid_ = -1;
        done_ = true;
    }

    pid_t pid_ = -1;
    int out_fd_ = -1;
    std::string output_;
    bool done_ = true;
    bool exit_ok_ = false;
};

} // namespace

bool zenity_available() { return !find_program("zenity").empty(); }

std::unique_ptr<Save_Dialog> make_zenity_save_dialog() { return std::make_unique<Zenity_Save_Dialog>(); }

} // namespace platform
