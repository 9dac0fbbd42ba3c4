/*
 * Runs a jackd child process with the dummy driver and checks audio streams through it with two
 * clients, one playing a ramp and one recording. The server object spawns the process, polls until
 * a client can connect and reaps the process when it ends; pid_ is positive only while there is a
 * child to signal or wait for. The probe needs a running server, then a call to connect_stream,
 * which wires the ports and only then lets the sink record. Process callbacks run on JACK's
 * threads, so the recording flag and frame count are atomics that order access to the sample
 * buffers. Failures are kept as text in error_ rather than thrown.
 */
#include "app/Jack_Server.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <thread>

extern char** environ;

namespace apptest {
namespace {

void quiet(const char*) {}

// JackNoStartServer makes the open fail when no such server runs, instead of starting one, and
// JackServerName makes the library read the extra argument as the server's name. Returns null on
// failure; otherwise the caller closes the client.
jack_client_t* open_client(const char* name, const std::string& server) {
    jack_status_t status{};
    return jack_client_open(name, static_cast<jack_options_t>(JackNoStartServer | JackServerName), &status,
                            server.c_str());
}

/// The first port matching `pattern`, or "" when none does.
std::string find_port(jack_client_t* client, const std::string& pattern, unsigned long flags) {
    const char** ports = jack_get_ports(client, pattern.c_str(), JACK_DEFAULT_AUDIO_TYPE, flags);
    // The name is copied before the array that holds it is freed.
    std::string name = ports && ports[0] ? ports[0] : "";
    if (ports) jack_free(ports);
    return name;
}

/// JACK keeps its metadata in a Berkeley DB environment shared by every
/// server of the user. A server ended while that environment was being made
/// (killed, or two servers making it at once) leaves an empty region file
/// behind, and every later server then hangs at start ("unable to join the
/// environment"). An empty region file older than `min_age` is never one
/// being made: the environment is removed, and the next server makes it
/// anew.
void clear_broken_metadata_store(std::chrono::seconds min_age) {
    namespace fs = std::filesystem;
    const fs::path store = "/dev/shm/jack_db-" + std::to_string(getuid());
    const fs::path region = store / "__db.001";
    std::error_code ec;
    // A store that is missing, cannot be examined or has a region file with content is left alone.
    if (!fs::exists(region, ec) || fs::file_size(region, ec) != 0 || ec) return;
    const auto age = fs::file_time_type::clock::now() - fs::last_write_time(region, ec);
    if (ec || age < min_age) return;
    fs::remove_all(store, ec);
}

} // namespace

// The condition is tested before the clock, so it runs at least once even with a limit of zero.
// The limit is checked only between calls, so a slow condition can overrun it.
bool wait_until(const std::function<bool()>& done, std::chrono::milliseconds limit) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

Jack_Server::Jack_Server(int rate, int period, int capture_channels, const std::string& name) {
    static std::atomic<int> counter{0};
    // The process id separates test processes running side by side; the counter separates servers
    // within one process.
    name_ = !name.empty() ? name : "orva-test-" + std::to_string(getpid()) + "-" + std::to_string(counter.fetch_add(1));
    const std::string log = dir_ / "jackd.log";
    const std::vector<std::string> args = {"jackd", "--no-realtime", "-n", name_, "-d", "dummy",
                                           "-r", std::to_string(rate), "-p", std::to_string(period),
                                           "-C", std::to_string(capture_channels), "-P", "2"};
    // These pointers refer to the strings in args, which must stay alive and unchanged through
    // both possible launches. The null entry marks the end for posix_spawnp.
    std::vector<char*> argv;
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);

    jack_set_error_function(quiet);
    jack_set_info_function(quiet);
    // Set before the spawn, because the child receives this process's environment.
    setenv("JACK_NO_AUDIO_RESERVATION", "1", 1);
    setenv("JACK_NO_START_SERVER", "1", 1);

    // Starts the server and waits until a client can connect; false with
    // the reason in `error_` when it did not come up.
    auto launch = [&]() -> bool {
        posix_spawn_file_actions_t files;
        posix_spawn_file_actions_init(&files);
        posix_spawn_file_actions_addopen(&files, 0, "/dev/null", O_RDONLY, 0);
        // Truncating the log makes a second launch report only its own output. Descriptor 2 is
        // then duplicated from 1, so errors land in the same file.
        posix_spawn_file_actions_addopen(&files, 1, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        posix_spawn_file_actions_adddup2(&files, 1, 2);
        const int rc = posix_spawnp(&pid_, "jackd", &files, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&files);
        // posix_spawnp returns the error number itself, so strerror takes rc and not errno.
        if (rc != 0) {
            pid_ = -1;
            error_ = std::string("jackd could not be started: ") + std::strerror(rc);
            return false;
        }
        bool exited = false;
        const bool up = wait_until([&] {
            int status = 0;
            // A server that ended early is reaped here, and returning true stops the wait at once
            // instead of using up the limit. pid_ is cleared because a reaped id may be given to
            // another process.
            if (waitpid(pid_, &status, WNOHANG) == pid_) {
                exited = true;
                pid_ = -1;
                return true;
            }
            jack_client_t* c = open_client("orva-test-check", name_);
            if (!c) return false;
            jack_client_close(c);
            return true;
        });
        if (exited || !up) {
            // Does nothing if the server was already reaped; after a timeout it ends the server
            // before the log is read.
            stop();
            error_ = std::string(exited ? "jackd ended at start" : "jackd did not answer in time") +
                     "; its output:\n" + testsupport::read_all(log);
            return false;
        }
        return true;
    };
    // The five seconds spare a store that a server started in parallel may still be making.
    clear_broken_metadata_store(std::chrono::seconds(5));
    bool up = launch();
    // The search works because launch puts the server's log into error_. There is one retry, and
    // error_ is cleared first so that a success does not keep the old message.
    if (!up && error_.find("unable to join the environment") != std::string::npos) {
        // Another server's end broke the shared metadata store meanwhile.
        clear_broken_metadata_store(std::chrono::seconds(0));
        error_.clear();
        up = launch();
    }
    if (!up) return;
    setenv("JACK_DEFAULT_SERVER", name_.c_str(), 1);
}

Jack_Server::~Jack_Server() { stop(); }

void Jack_Server::signal(int sig) {
    if (pid_ <= 0) return;
    // A stopped server is still a child, so pid_ is kept and a later signal or the destructor can
    // end it.
    if (sig == SIGSTOP) {
        kill(pid_, SIGSTOP);
        return;
    }
    // A stopped process does not act on SIGTERM until it is continued, so SIGCONT goes first.
    kill(pid_, SIGCONT);
    kill(pid_, sig);
    const bool ended = wait_until([&] { return waitpid(pid_, nullptr, WNOHANG) == pid_; }, std::chrono::seconds(5));
    if (!ended) {
        // SIGKILL cannot be caught or ignored, so the blocking wait that follows reaps the child.
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
    }
    pid_ = -1;
}

void Jack_Server::stop() {
    if (pid_ <= 0) return;
    kill(pid_, SIGCONT);
    kill(pid_, SIGTERM);
    const bool ended = wait_until([&] { return waitpid(pid_, nullptr, WNOHANG) == pid_; }, std::chrono::seconds(5));
    if (!ended) {
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
    }
    pid_ = -1;
}

Jack_Probe::Jack_Probe(const std::string& server, std::size_t record_frames) {
    // Sized before activation, so the sink's callback never has to allocate.
    for (auto& r : rec_) r.assign(record_frames, 0.0f);
    source_ = open_client("orva-probe-source", server);
    sink_ = open_client("orva-probe-sink", server);
    if (!source_ || !sink_) {
        error_ = "the probe clients could not connect to " + server;
        return;
    }
    static const char* k_out[2] = {"out_l", "out_r"};
    static const char* k_in[2] = {"in_l", "in_r"};
    for (int c = 0; c < 2; ++c) {
        out_[c] = jack_port_register(source_, k_out[c], JACK_DEFAULT_AUDIO_TYPE, JackPortIsOutput, 0);
        in_[c] = jack_port_register(sink_, k_in[c], JACK_DEFAULT_AUDIO_TYPE, JackPortIsInput, 0);
    }
    if (!out_[0] || !out_[1] || !in_[0] || !in_[1]) {
        error_ = "the probe ports could not be registered";
        return;
    }
    // Callbacks are set before activation, as JACK requires, and receive this object as their
    // argument. It must therefore stay at its address until the destructor closes both clients.
    jack_set_process_callback(source_, process_source, this);
    jack_set_process_callback(sink_, process_sink, this);
    if (jack_activate(source_) != 0 || jack_activate(sink_) != 0) error_ = "the probe clients did not activate";
}

Jack_Probe::~Jack_Probe() {
    if (source_) jack_client_close(source_);
    if (sink_) jack_client_close(sink_);
}

int Jack_Probe::process_source(jack_nframes_t n, void* self) {
    auto* p = static_cast<Jack_Probe*>(self);
    auto* l = static_cast<float*>(jack_port_get_buffer(p->out_[0], n));
    auto* r = static_cast<float*>(jack_port_get_buffer(p->out_[1], n));
    for (jack_nframes_t k = 0; k < n; ++k) {
        const int64_t frame = p->next_frame_ + k;
        // Frame 0 gives 1/131072, frame 65535 gives 0.5 and frame 65536 starts over at 1/131072.
        // No ramp value is zero, so the ramp can be told from silence.
        const float v = static_cast<float>(frame % k_ramp_period + 1) * k_ramp_step;
        l[k] = v;
        r[k] = -v;
    }
    p->next_frame_ += n;
    return 0;
}

int Jack_Probe::process_sink(jack_nframes_t n, void* self) {
    auto* p = static_cast<Jack_Probe*>(self);
    if (!p->recording_.load(std::memory_order_acquire)) return 0;
    const std::size_t at = p->recorded_.load(std::memory_order_relaxed);
    // Clips the last block to the space left: with 900 of 1000 frames recorded and n at 256, m is
    // 100. Once the buffer is full m is 0 and the count stays put.
    const std::size_t m = std::min<std::size_t>(n, p->rec_[0].size() - at);
    for (int c = 0; c < 2; ++c) {
        const auto* src = static_cast<const float*>(jack_port_get_buffer(p->in_[c], n));
        std::copy(src, src + m, p->rec_[c].begin() + static_cast<std::ptrdiff_t>(at));
    }
    // Published after both channels are copied, so a reader that loads this count with acquire
    // also sees the samples below it.
    p->recorded_.store(at + m, std::memory_order_release);
    return 0;
}

bool Jack_Probe::connect_stream(const std::string& client_regex) {
    if (!error_.empty()) return false;
    // The pattern ends in $, so a longer port name that merely begins like this one does not
    // match. If several clients match, the first port listed is taken.
    const std::string in1 = find_port(source_, client_regex + ":in_0$", JackPortIsInput);
    const std::string in2 = find_port(source_, client_regex + ":in_1$", JackPortIsInput);
    const std::string out1 = find_port(source_, client_regex + ":out_0$", JackPortIsOutput);
    const std::string out2 = find_port(source_, client_regex + ":out_1$", JackPortIsOutput);
    if (in1.empty() || in2.empty() || out1.empty() || out2.empty()) {
        error_ = "the stream's ports were not found; the server has:";
        const char** all = jack_get_ports(source_, nullptr, nullptr, 0);
        for (const char** p = all; p && *p; ++p) error_ += std::string(" ") + *p;
        if (all) jack_free(all);
        return false;
    }
    // The chain stops at the first failed connection, and recording then stays off. The source has
    // been running since activation, so a recording can begin anywhere in the ramp.
    const bool ok = jack_connect(source_, jack_port_name(out_[0]), in1.c_str()) == 0 &&
                    jack_connect(source_, jack_port_name(out_[1]), in2.c_str()) == 0 &&
                    jack_connect(sink_, out1.c_str(), jack_port_name(in_[0])) == 0 &&
                    jack_connect(sink_, out2.c_str(), jack_port_name(in_[1])) == 0;
    if (!ok) error_ = "the probe could not connect to the stream's ports";
    recording_.store(ok, std::memory_order_release);
    return ok;
}

int64_t Jack_Probe::ramp_frame(float left) {
    // Written as a negation so that NaN is rejected along with zero and negative values.
    if (!(left > 0.0f)) return -1;
    const long long k = std::llround(static_cast<double>(left) / k_ramp_step);
    // Multiplying back demands an exact match: 0.5 gives k = 65536 and frame 65535, while 1.5
    // steps rounds to 2, differs from the input and yields -1.
    if (k < 1 || k > k_ramp_period || static_cast<float>(k) * k_ramp_step != left) return -1;
    return k - 1;
}

Jack_Probe::Stats Jack_Probe::stats() const {
    Stats st;
    // The count is read once, and only frames below it are examined.
    const std::size_t n = recorded();
    std::size_t run = 0;
    int64_t prev = -1;
    for (std::size_t i = 0; i < n; ++i) {
        const float l = rec_[0][i], r = rec_[1][i];
        const int64_t f = ramp_frame(l);
        if (f >= 0 && r == -l) {
            ++st.ramp;
            // The modulo lets a run continue over the wrap from 65535 to 0. A jump starts a new
            // run at 1: frames 5, 6, 7, 9, 10 give a longest run of 3.
            run = run > 0 && f == (prev + 1) % k_ramp_period ? run + 1 : 1;
        } else {
            if (l == 0.0f && r == 0.0f) ++st.silent;
            else ++st.other;
            run = 0;
        }
        prev = f;
        st.longest_run = std::max(st.longest_run, run);
    }
    return st;
}

} // namespace apptest
