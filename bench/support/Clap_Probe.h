#pragma once
// Runs `bench_clap_probe` (bench/clap/clap_probe.cpp) in a fresh process:
// what a module costs a process that loads nothing else (memory, a scan,
// opening many instances) is measured there, not in the benchmark's own
// process with its caches and heap already warm.

#include <fcntl.h>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace orva_bench {

/// The probe beside this program (a copied benchmark takes its copied
/// probe), else `built` (the build tree's).
inline std::string probe_path(const char* built) {
    char buf[4096];
    const ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
    if (n <= 0) return built;
    const std::string exe(buf, static_cast<std::size_t>(n));
    return exe.substr(0, exe.rfind('/')) + "/bench_clap_probe";
}

/// Runs the probe at `probe` with `args`; the numbers it prints on
/// descriptor 3, or none when it failed. The modules' own output is dropped.
inline std::vector<double> run_probe(const std::string& probe, std::vector<std::string> args) {
    int fds[2];
    if (::pipe(fds) != 0) return {};
    args.insert(args.begin(), probe);
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::dup2(fds[1], 3);
        if (fds[0] != 3) ::close(fds[0]);
        if (fds[1] != 3) ::close(fds[1]);
        const int null_fd = ::open("/dev/null", O_WRONLY);
        ::dup2(null_fd, STDOUT_FILENO);
        ::dup2(null_fd, STDERR_FILENO);
        ::execv(probe.c_str(), argv.data());
        ::_exit(127);
    }
    ::close(fds[1]);
    char text[128] = {};
    const ssize_t got = pid > 0 ? ::read(fds[0], text, sizeof text - 1) : -1;
    ::close(fds[0]);
    int status = 0;
    if (pid > 0) ::waitpid(pid, &status, 0);
    if (got <= 0 || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return {};
    std::vector<double> values;
    std::istringstream in(text);
    for (double v; in >> v;) values.push_back(v);
    return values;
}

} // namespace orva_bench
