#include "app/X_Session.h"
#include "support/Xvfb_Display.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <functional>
#include <set>
#include <sstream>
#include <thread>

extern char** environ;

namespace apptest {
namespace {

bool poll_until(const std::function<bool()>& done, std::chrono::milliseconds limit) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(20ms);
    }
    return true;
}

std::vector<std::string> merged_env(const std::vector<std::string>& extra) {
    std::vector<std::string> out;
    for (char** e = environ; *e; ++e) {
        const std::string entry(*e);
        const std::string name = entry.substr(0, entry.find('='));
        bool replaced = false;
        for (const std::string& x : extra)
            if (x.substr(0, x.find('=')) == name) replaced = true;
        if (!replaced) out.push_back(entry);
    }
    // Of several entries for one name in `extra`, the last holds.
    for (size_t i = 0; i < extra.size(); ++i) {
        const std::string name = extra[i].substr(0, extra[i].find('='));
        bool later = false;
        for (size_t j = i + 1; j < extra.size(); ++j)
            if (extra[j].substr(0, extra[j].find('=')) == name) later = true;
        if (!later) out.push_back(extra[i]);
    }
    return out;
}

pid_t spawn(const std::vector<std::string>& argv, const std::vector<std::string>& env, const std::string& out_file) {
    std::vector<char*> a, e;
    for (const auto& s : argv) a.push_back(const_cast<char*>(s.c_str()));
    a.push_back(nullptr);
    const std::vector<std::string> full = merged_env(env);
    for (const auto& s : full) e.push_back(const_cast<char*>(s.c_str()));
    e.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    const std::string target = out_file.empty() ? "/dev/null" : out_file;
    posix_spawn_file_actions_addopen(&actions, 1, target.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    pid_t pid = -1;
    if (posix_spawnp(&pid, a[0], &actions, nullptr, a.data(), e.data()) != 0) pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    return pid;
}

int exit_code(int status) { return WIFEXITED(status) ? WEXITSTATUS(status) : -1; }

Display* dpy(void* d) { return static_cast<Display*>(d); }

Window find_named(Display* d, Window w, const std::string& title) {
    char* name = nullptr;
    if (XFetchName(d, w, &name) && name) {
        const bool match = title == name;
        XFree(name);
        XWindowAttributes at;
        if (match && XGetWindowAttributes(d, w, &at) && at.map_state == IsViewable) return w;
    }
    Window root = 0, parent = 0, *children = nullptr;
    unsigned int n = 0;
    Window found = 0;
    if (XQueryTree(d, w, &root, &parent, &children, &n)) {
        for (unsigned int i = 0; i < n && !found; ++i) found = find_named(d, children[i], title);
        if (children) XFree(children);
    }
    return found;
}

} // namespace

Xvfb_Server::Xvfb_Server(const std::string& screen) { display_ = testsupport::start_xvfb(screen, pid_); }

Xvfb_Server::~Xvfb_Server() { stop(); }

void Xvfb_Server::stop() {
    testsupport::stop_xvfb(pid_);
    pid_ = -1;
}

Child_Process::Child_Process(const std::vector<std::string>& argv, const std::vector<std::string>& env,
                             const std::string& output_file)
    : output_file_(output_file) {
    pid_ = spawn(argv, env, output_file);
}

Child_Process::~Child_Process() {
    if (pid_ > 0 && status_ == -2) {
        ::kill(pid_, SIGKILL);
        int status = 0;
        ::waitpid(pid_, &status, 0);
    }
}

int Child_Process::wait_exit(std::chrono::milliseconds limit) {
    if (pid_ <= 0) return -1;
    if (status_ != -2) return status_;
    int status = 0;
    poll_until([&] { return ::waitpid(pid_, &status, WNOHANG) == pid_; }, limit) ? status_ = exit_code(status)
                                                                                  : status_ = -2;
    return status_;
}

std::string Child_Process::output() const {
    std::ifstream in(output_file_);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

bool Child_Process::wait_output(const std::string& text, std::chrono::milliseconds limit) const {
    return poll_until([&] { return output().find(text) != std::string::npos; }, limit);
}

int run_command(const std::vector<std::string>& argv, const std::vector<std::string>& env,
                std::chrono::milliseconds limit) {
    Child_Process p(argv, env, "");
    return p.started() ? p.wait_exit(limit) : -1;
}

X_Client::X_Client(const std::string& display) { display_ = XOpenDisplay(display.c_str()); }

X_Client::~X_Client() {
    if (display_) XCloseDisplay(dpy(display_));
}

unsigned long X_Client::wait_window(const std::string& title, std::chrono::milliseconds limit) {
    if (!display_) return 0;
    Window found = 0;
    poll_until(
        [&] {
            found = find_named(dpy(display_), DefaultRootWindow(dpy(display_)), title);
            return found != 0;
        },
        limit);
    return found;
}

std::size_t X_Client::top_level_windows() {
    if (!display_) return 0;
    Window root = 0, parent = 0, *children = nullptr;
    unsigned int count = 0;
    if (!XQueryTree(dpy(display_), DefaultRootWindow(dpy(display_)), &root, &parent, &children, &count)) return 0;
    if (children) XFree(children);
    return count;
}

bool X_Client::wait_top_level_windows_above(std::size_t known, std::chrono::milliseconds limit) {
    return display_ && poll_until([&] { return top_level_windows() > known; }, limit);
}

bool X_Client::size(unsigned long window, int32_t& width, int32_t& height) {
    XWindowAttributes at;
    if (!display_ || !XGetWindowAttributes(dpy(display_), window, &at)) return false;
    width = at.width;
    height = at.height;
    return true;
}

std::vector<uint32_t> X_Client::read_back(unsigned long window, int32_t& width, int32_t& height) {
    std::vector<uint32_t> out;
    if (!size(window, width, height) || width <= 0 || height <= 0) return out;
    XImage* img = XGetImage(dpy(display_), window, 0, 0, static_cast<unsigned>(width), static_cast<unsigned>(height),
                            AllPlanes, ZPixmap);
    if (!img) return out;
    out.reserve(static_cast<size_t>(width) * height);
    for (int32_t y = 0; y < height; ++y)
        for (int32_t x = 0; x < width; ++x) out.push_back(static_cast<uint32_t>(XGetPixel(img, x, y)) & 0xFFFFFFu);
    XDestroyImage(img);
    return out;
}

void X_Client::request_close(unsigned long window) {
    if (!display_) return;
    Display* d = dpy(display_);
    XEvent ev;
    std::memset(&ev, 0, sizeof(ev));
    ev.xclient.type = ClientMessage;
    ev.xclient.window = window;
    ev.xclient.message_type = XInternAtom(d, "WM_PROTOCOLS", False);
    ev.xclient.format = 32;
    ev.xclient.data.l[0] = static_cast<long>(XInternAtom(d, "WM_DELETE_WINDOW", False));
    ev.xclient.data.l[1] = CurrentTime;
    XSendEvent(d, window, False, NoEventMask, &ev);
    XFlush(d);
}

int32_t colour_count(const std::vector<uint32_t>& pixels) {
    std::set<uint32_t> colours(pixels.begin(), pixels.end());
    return static_cast<int32_t>(colours.size());
}

} // namespace apptest
