/*
 * Makes a uniquely named folder under the system's temporary directory, fills it with fixture
 * files and deletes the tree on destruction. Free helpers read files back and count this process's
 * threads from /proc. A baseline count has to come from thread_count, since its one-time warm-up
 * must precede the test's own threads.
 */
#include "support/Temp_Dir.h"

#include <chrono>
#include <cstdlib>
#include <dirent.h>
#include <thread>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <unistd.h>

namespace fs = std::filesystem;

namespace testsupport {

Temp_Dir::Temp_Dir() {
    std::string tmpl = (fs::temp_directory_path() / "orva-test-XXXXXX").string();
    // mkdtemp replaces the six X characters in the buffer itself, so path_ can be set only after
    // it succeeded.
    if (!::mkdtemp(tmpl.data())) throw std::runtime_error("mkdtemp failed");
    path_ = tmpl;
}

Temp_Dir::~Temp_Dir() {
    std::error_code ec;
    // A folder whose owner rights a test took away could not be emptied. With `ec` neither call
    // throws out of the destructor.
    fs::permissions(path_, fs::perms::owner_all, fs::perm_options::add, ec);
    fs::remove_all(path_, ec);
}

std::string Temp_Dir::write(const std::string& rel, const std::string& content) const {
    fs::path p = fs::path(path_) / rel;
    fs::create_directories(p.parent_path());
    std::ofstream f(p, std::ios::binary);
    f << content;
    return p.string();
}

void Temp_Dir::write_abs(const std::string& path, const std::string& content) {
    fs::path p(path);
    fs::create_directories(p.parent_path());
    std::ofstream f(p, std::ios::binary);
    f << content;
}

void Temp_Dir::mkdir(const std::string& rel) const { fs::create_directories(fs::path(path_) / rel); }

std::string read_all(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    std::stringstream ss;
    ss << f.rdbuf();
    return ss.str();
}

bool running_as_root() { return ::geteuid() == 0; }

namespace {

int count_tasks() {
    int n = 0;
    if (DIR* d = opendir("/proc/self/task")) {
        while (dirent* e = readdir(d))
            if (e->d_name[0] != '.') ++n;
        closedir(d);
    }
    return n;
}

// A joined thread can stay listed in /proc/self/task for a moment: join
// returns when the thread clears its id, before the kernel removes the task.
void wait_task_gone(pid_t tid) {
    const std::string path = "/proc/self/task/" + std::to_string(tid);
    // Gives up after 2000 waits of 1 ms, about 2 s, and returns either way.
    for (int i = 0; i < 2000 && ::access(path.c_str(), F_OK) == 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

} // namespace

int thread_count() {
    static const bool helper_started = [] {
        pid_t tid = 0;
        std::thread([&tid] { tid = ::gettid(); }).join();
        wait_task_gone(tid);
        return true;
    }();
    (void)helper_started;
    return count_tasks();
}

int thread_count_settled(int expected) {
    int n = thread_count();
    // Polls 300 times at 10 ms; on timeout the last, differing count is returned for the caller to
    // compare.
    for (int i = 0; i < 300 && n != expected; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        n = count_tasks();
    }
    return n;
}

} // namespace testsupport
