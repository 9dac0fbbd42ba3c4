/*
 * Runs programs against an X display and observes them from outside: it starts and reaps child
 * processes, finds windows by title, reads their pixels and can break a connection at a chosen
 * request. Waiting is done by polling a condition until a time limit. The cutting proxy sits
 * between client and server on its own socket and display number; one background thread owns its
 * connections, forwards bytes both ways and parses only the client's side to count requests. That
 * thread shares the cut flag and the mutex-guarded request list with callers, and the destructor
 * joins it before releasing sockets and files.
 */
#include "app/X_Session.h"
#include "support/Xvfb_Display.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <functional>
#include <set>
#include <sstream>
#include <thread>

extern char** environ;

namespace apptest {
namespace {

// Tests the condition before the clock, so it is evaluated at least once even with a limit of
// zero. The limit is only checked between evaluations, so a slow condition or the 20 ms sleep can
// overrun it.
bool poll_until(const std::function<bool()>& done, std::chrono::milliseconds limit) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(20ms);
    }
    return true;
}

// Builds the child's environment from this process's own, leaving out inherited entries whose name
// also occurs in `extra`. With A=1 and B=2 inherited and B=3 in `extra`, the result is A=1, B=3.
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

// Returns the child's pid, or -1 if it could not be started. The pointer arrays borrow the strings
// of `argv` and `full`, so both must stay alive and unchanged until posix_spawnp returns.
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
    // The order matters: descriptor 1 is opened first and then duplicated onto 2, so both streams
    // share one file offset and do not overwrite each other.
    posix_spawn_file_actions_addopen(&actions, 1, target.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    pid_t pid = -1;
    if (posix_spawnp(&pid, a[0], &actions, nullptr, a.data(), e.data()) != 0) pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    return pid;
}

// A child ended by a signal has no exit status and is reported as -1.
int exit_code(int status) { return WIFEXITED(status) ? WEXITSTATUS(status) : -1; }

Display* dpy(void* d) { return static_cast<Display*>(d); }

// Depth-first search from `w` downwards, returning 0 if nothing matches. A window with the right
// title that is not viewable does not end the search; its children are still visited.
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

// Resetting the pid keeps a later call, such as the destructor's after an explicit stop, from
// naming a process that has already been stopped.
void Xvfb_Server::stop() {
    testsupport::stop_xvfb(pid_);
    pid_ = -1;
}

Child_Process::Child_Process(const std::vector<std::string>& argv, const std::vector<std::string>& env,
                             const std::string& output_file)
    : output_file_(output_file) {
    pid_ = spawn(argv, env, output_file);
}

// Status -2 means the child has not been reaped. Only then does the pid still belong to it; after
// reaping, the system may give the number to another process, so the kill must be skipped. The
// waitpid leaves no zombie behind.
Child_Process::~Child_Process() {
    if (pid_ > 0 && status_ == -2) {
        ::kill(pid_, SIGKILL);
        int status = 0;
        ::waitpid(pid_, &status, 0);
    }
}

// Returns the exit code, -1 for a child that never started or died by a signal, or -2 if it is
// still running at the limit. After -2 the call can be repeated. A final status is kept, because
// waitpid delivers it only once.
int Child_Process::wait_exit(std::chrono::milliseconds limit) {
    if (pid_ <= 0) return -1;
    if (status_ != -2) return status_;
    int status = 0;
    poll_until([&] { return ::waitpid(pid_, &status, WNOHANG) == pid_; }, limit) ? status_ = exit_code(status)
                                                                                  : status_ = -2;
    return status_;
}

// Reads the whole file anew on each call, so it also shows what a running child has written so
// far. A file that cannot be opened gives an empty string.
std::string Child_Process::output() const {
    std::ifstream in(output_file_);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

bool Child_Process::wait_output(const std::string& text, std::chrono::milliseconds limit) const {
    return poll_until([&] { return output().find(text) != std::string::npos; }, limit);
}

// On a timeout the result is -2, and the destructor of `p` kills the child on the way out. The
// empty file name sends its output to /dev/null.
int run_command(const std::vector<std::string>& argv, const std::vector<std::string>& env,
                std::chrono::milliseconds limit) {
    Child_Process p(argv, env, "");
    return p.started() ? p.wait_exit(limit) : -1;
}

X_Client::X_Client(const std::string& display) { display_ = XOpenDisplay(display.c_str()); }

X_Client::~X_Client() {
    if (display_) XCloseDisplay(dpy(display_));
}

// Returns 0 if there is no connection or no viewable window has the title in time.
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

// Counts the direct children of the root window, whether mapped or not.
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

// Leaves `width` and `height` untouched on failure.
bool X_Client::size(unsigned long window, int32_t& width, int32_t& height) {
    XWindowAttributes at;
    if (!display_ || !XGetWindowAttributes(dpy(display_), window, &at)) return false;
    width = at.width;
    height = at.height;
    return true;
}

// Returns the pixels row by row from the top, so pixel (x, y) is at y * width + x. The mask keeps
// the low 24 bits, so bits above the colour cannot make equal colours differ. The window must be
// viewable for XGetImage. An empty result means failure.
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

// Asks the program to close its window as a window manager would, rather than destroying it; the
// program decides what follows.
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
    // With an empty event mask the server delivers the event to the client that created the
    // window.
    XSendEvent(d, window, False, NoEventMask, &ev);
    // Xlib buffers requests, so without the flush the message could stay in this process.
    XFlush(d);
}

// The opcode is the first byte of each request to that extension, the byte the proxy compares with
// its `major_`. Returns 0 if the extension is absent.
int32_t X_Client::extension_opcode(const std::string& name) {
    int major = 0, first_event = 0, first_error = 0;
    if (!display_ || !XQueryExtension(dpy(display_), name.c_str(), &major, &first_event, &first_error)) return 0;
    return major;
}

// ---- X_Cut_Proxy --------------------------------------------------------

namespace {

constexpr const char* k_socket_dir = "/tmp/.X11-unix";

// Loops because send may accept only part of the data. MSG_NOSIGNAL turns a closed peer into an
// error return instead of a SIGPIPE that would end the test process.
bool write_all(int fd, const uint8_t* data, size_t size) {
    while (size > 0) {
        const ssize_t n = ::send(fd, data, size, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        data += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

// The caller must make sure that `at + 1` lies within the buffer.
uint32_t le16(const std::vector<uint8_t>& b, size_t at) { return b[at] | (uint32_t(b[at + 1]) << 8); }
uint32_t le32(const std::vector<uint8_t>& b, size_t at) { return le16(b, at) | (le16(b, at + 2) << 16); }
// Rounds up to a multiple of 4: 5 gives 8, 8 stays 8. The 64-bit sum cannot wrap.
uint64_t padded(uint32_t n) { return (uint64_t(n) + 3u) & ~uint64_t(3); }

int connect_unix(const std::string& path) {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    sockaddr_un a{};
    a.sun_family = AF_UNIX;
    std::strncpy(a.sun_path, path.c_str(), sizeof a.sun_path - 1);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

} // namespace

// One client connection and its own connection to the server. The client's
// bytes are read as the X protocol frames them (little-endian clients): the
// connection set-up (12 bytes, then the authorisation name and data, each
// padded to 4), then requests (4 bytes: major, minor, length in words; a
// length of 0 is a big request whose length follows in 4 more bytes).
struct X_Cut_Proxy::Link {
    int client = -1, server = -1;
    // Set once the 12-byte set-up header is complete; from then on headers are read as requests.
    bool setup_read = false;
    std::vector<uint8_t> head;  // the header bytes of the unit being read
    uint64_t rest = 0;          // the bytes of that unit after its header
};

// Takes a display such as ":99", which maps to the socket X99 in the socket directory. Any failure
// leaves `display_` empty and no thread running.
X_Cut_Proxy::X_Cut_Proxy(const std::string& server_display, int32_t major, int32_t cut_at)
    : major_(major), cut_at_(cut_at) {
    if (server_display.size() < 2 || server_display[0] != ':') return;
    server_path_ = std::string(k_socket_dir) + "/X" + server_display.substr(1);
    // A display number is taken by its lock file (made exclusively, as X
    // servers do), so no server started meanwhile takes it too.
    for (int n = 400; n < 1000 && listen_fd_ < 0; ++n) {
        const std::string lock = "/tmp/.X" + std::to_string(n) + "-lock";
        const int lock_fd = ::open(lock.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0444);
        if (lock_fd < 0) continue;
        const std::string pid_text = std::to_string(::getpid()) + "\n";
        [[maybe_unused]] const ssize_t w = ::write(lock_fd, pid_text.data(), pid_text.size());
        ::close(lock_fd);
        const std::string path = std::string(k_socket_dir) + "/X" + std::to_string(n);
        const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un a{};
        a.sun_family = AF_UNIX;
        std::strncpy(a.sun_path, path.c_str(), sizeof a.sun_path - 1);
        // A number whose socket path already exists fails at bind; its lock file is then removed
        // and the next number is tried.
        if (fd >= 0 && ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 && ::listen(fd, 8) == 0) {
            listen_fd_ = fd;
            lock_path_ = lock;
            socket_path_ = path;
            display_ = ":" + std::to_string(n);
        } else {
            if (fd >= 0) ::close(fd);
            ::unlink(lock.c_str());
        }
    }
    if (listen_fd_ < 0 || ::pipe2(stop_pipe_, O_CLOEXEC) != 0) {
        display_.clear();
        return;
    }
    // Started last, since the thread uses the listening socket, the pipe and the server path
    // without further synchronisation.
    thread_ = std::thread([this] { run(); });
}

// The byte in the pipe wakes the thread from its unlimited poll. The join must come before
// close_all, because until then the thread works on the links.
X_Cut_Proxy::~X_Cut_Proxy() {
    if (thread_.joinable()) {
        const char byte = 1;
        [[maybe_unused]] const ssize_t w = ::write(stop_pipe_[1], &byte, 1);
        thread_.join();
    }
    close_all();
    for (int fd : stop_pipe_)
        if (fd >= 0) ::close(fd);
    if (!socket_path_.empty()) ::unlink(socket_path_.c_str());
    if (!lock_path_.empty()) ::unlink(lock_path_.c_str());
}

// Runs on the proxy thread after a cut and again in the destructor after the join. Clearing the
// list and resetting the descriptor keep the second run from closing anything twice.
void X_Cut_Proxy::close_all() {
    for (Link* l : links_) {
        if (l->client >= 0) ::close(l->client);
        if (l->server >= 0) ::close(l->server);
        delete l;
    }
    links_.clear();
    if (listen_fd_ >= 0) ::close(listen_fd_);
    listen_fd_ = -1;
}

// The flag is set just before the sockets are closed, so the client may notice the loss slightly
// later than this returns.
bool X_Cut_Proxy::wait_cut(std::chrono::milliseconds limit) const {
    return poll_until([this] { return cut_.load(); }, limit);
}

// Undoes the packing major * 1000 + minor: 130002 becomes "130.2". Both parts are single bytes, so
// they cannot overlap.
std::string X_Cut_Proxy::requests_seen() const {
    std::lock_guard lock(seen_mutex_);
    std::string text;
    for (int32_t r : seen_) text += (text.empty() ? "" : " ") + std::to_string(r / 1000) + "." + std::to_string(r % 1000);
    return text;
}

void X_Cut_Proxy::run() {
    while (!cut_.load()) {
        // Slot 0 is the stop pipe and slot 1 the listening socket; link i has its client at 2 + 2i
        // and its server at 3 + 2i.
        std::vector<pollfd> fds = {{stop_pipe_[0], POLLIN, 0}, {listen_fd_, POLLIN, 0}};
        for (Link* l : links_) {
            fds.push_back({l->client, POLLIN, 0});
            fds.push_back({l->server, POLLIN, 0});
        }
        if (::poll(fds.data(), fds.size(), -1) < 0) {
            if (errno == EINTR) continue;
            return;
        }
        if (fds[0].revents) return;
        if (fds[1].revents & POLLIN) {
            const int client = ::accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC);
            const int server = client >= 0 ? connect_unix(server_path_) : -1;
            if (server >= 0) {
                auto* link = new Link;
                link->client = client;
                link->server = server;
                links_.push_back(link);
            } else if (client >= 0) {
                ::close(client);
            }
        }
        // Links made by this pass's accept have no entries yet.
        const size_t polled = (fds.size() - 2) / 2;
        // Ended links are removed only after the loop, because erasing one earlier would shift
        // `links_` against the poll slots.
        std::vector<Link*> ended;
        for (size_t i = 0; i < polled && !cut_.load(); ++i) {
            Link& l = *links_[i];
            bool alive = true;
            if (fds[2 + 2 * i].revents) alive = pass_from_client(l);
            if (alive && !cut_.load() && fds[3 + 2 * i].revents) alive = pass_from_server(l);
            if (!alive) ended.push_back(&l);
        }
        if (cut_.load()) {
            close_all();
            return;
        }
        for (Link* l : ended) {
            ::close(l->client);
            ::close(l->server);
            links_.erase(std::find(links_.begin(), links_.end(), l));
            delete l;
        }
    }
}

// Replies and events are forwarded unparsed. False means that either side is gone and the link
// should be dropped.
bool X_Cut_Proxy::pass_from_server(Link& l) {
    uint8_t buf[65536];
    const ssize_t n = ::recv(l.server, buf, sizeof buf, 0);
    if (n < 0 && errno == EINTR) return true;
    return n > 0 && write_all(l.client, buf, static_cast<size_t>(n));
}

// Parses the client's bytes while forwarding them. The state lives in the link, so a header or
// body may be spread over several reads. Normally the whole buffer is passed on; a cut shortens it
// to what precedes the chosen request.
bool X_Cut_Proxy::pass_from_client(Link& l) {
    uint8_t buf[65536];
    const ssize_t got = ::recv(l.client, buf, sizeof buf, 0);
    if (got < 0 && errno == EINTR) return true;
    if (got <= 0) return false;
    const size_t n = static_cast<size_t>(got);
    size_t i = 0, pass = n;
    while (i < n) {
        if (l.rest > 0) {
            const size_t take = static_cast<size_t>(std::min<uint64_t>(l.rest, n - i));
            l.rest -= take;
            i += take;
            continue;
        }
        l.head.push_back(buf[i++]);
        // Evaluated again after each byte: once four bytes show a length of 0, the header grows to
        // 8.
        const size_t need = !l.setup_read ? 12 : (l.head.size() >= 4 && le16(l.head, 2) == 0 ? 8 : 4);
        if (l.head.size() < need) continue;
        if (!l.setup_read) {
            l.setup_read = true;
            // Name and data lengths are at offsets 6 and 8. Lengths 18 and 16 leave 20 + 16 = 36
            // bytes to skip.
            l.rest = padded(le16(l.head, 6)) + padded(le16(l.head, 8));
        } else {
            const uint32_t words = le16(l.head, 2) != 0 ? le16(l.head, 2) : le32(l.head, 4);
            // The length includes the header: 3 words are 12 bytes, of which 4 are read and 8
            // remain. The comparison keeps a length shorter than the header from wrapping around.
            l.rest = uint64_t(words) * 4u > l.head.size() ? uint64_t(words) * 4u - l.head.size() : 0;
            // The first request with this major opcode switches counting on, and from then on
            // requests of any opcode count, on all links together. A negative `major_` counts from
            // the first request.
            if (major_ < 0 || l.head[0] == major_) counting_ = true;
            if (counting_) {
                {
                    std::lock_guard lock(seen_mutex_);
                    seen_.push_back(l.head[0] * 1000 + l.head[1]);
                }
                // The index starts at 0, so `cut_at_` 0 cuts at the first counted request. That
                // request is listed in `seen_` but not passed on whole.
                if (counted_++ == cut_at_) {
                    // Goes back to where the request began: with i = 104 and a 4-byte header, 100
                    // bytes pass. If the header began in an earlier read, that part has already
                    // been forwarded and nothing of this buffer passes.
                    pass = i >= l.head.size() ? i - l.head.size() : 0;
                    cut_.store(true);
                    break;
                }
            }
        }
        l.head.clear();
    }
    // Requests ahead of the cut still reach the server. After a cut the write result no longer
    // matters, since run closes all links next.
    return write_all(l.server, buf, pass) || cut_.load();
}

// Counts distinct pixel values; an empty image gives 0.
int32_t colour_count(const std::vector<uint32_t>& pixels) {
    std::set<uint32_t> colours(pixels.begin(), pixels.end());
    return static_cast<int32_t>(colours.size());
}

} // namespace apptest
