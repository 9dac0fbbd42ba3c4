#pragma once
// A real JACK server with its dummy driver for the audio stream tests, and a
// probe client that plays a known signal into a stream and records what the
// stream plays back.

#include "support/Temp_Dir.h"

#include <jack/jack.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <string>
#include <sys/types.h>
#include <vector>

namespace apptest {

/// Polls `done` every few milliseconds until it holds or `limit` passes.
/// Only a guard against hanging: callers fail with a message when it runs out.
bool wait_until(const std::function<bool()>& done, std::chrono::milliseconds limit = std::chrono::seconds(10));

using testsupport::thread_count;
using testsupport::thread_count_settled;

/// `jackd --no-realtime -n <name> -d dummy -r <rate> -p <period> -C <capture>`
/// (two playback ports) under a name
/// of its own, so test processes running side by side never share a server.
/// The constructor makes it this process's default server (JACK_DEFAULT_SERVER,
/// read by the audio library when it initialises) and waits until a client can
/// connect; the destructor stops it (SIGTERM, then SIGKILL) and waits for it.
class Jack_Server {
public:
    /// `name` empty: a name of its own; otherwise that name (a server that
    /// comes back under the name of one that went away).
    explicit Jack_Server(int rate = 48000, int period = 256, int capture_channels = 2, const std::string& name = "");
    ~Jack_Server();
    Jack_Server(const Jack_Server&) = delete;
    Jack_Server& operator=(const Jack_Server&) = delete;

    /// Empty when the server runs; otherwise why it does not, with its output.
    const std::string& error() const { return error_; }
    const std::string& name() const { return name_; }
    /// Sends `sig` to the server (SIGTERM as a session manager would,
    /// SIGKILL as a crash); unless it is SIGSTOP, waits until it has ended.
    void signal(int sig);

private:
    void stop();
    testsupport::Temp_Dir dir_;
    std::string name_;
    std::string error_;
    pid_t pid_ = -1;
};

/// Two JACK clients on the named server: a source that plays a stereo ramp
/// (left: (k mod 65536 + 1) / 2^17 for frame k, right: its negative; exact in
/// float) and a sink that records its two inputs into a buffer prepared here.
class Jack_Probe {
public:
    static constexpr int k_ramp_period = 65536;
    static constexpr float k_ramp_step = 1.0f / 131072.0f;

    Jack_Probe(const std::string& server, std::size_t record_frames);
    ~Jack_Probe();
    Jack_Probe(const Jack_Probe&) = delete;
    Jack_Probe& operator=(const Jack_Probe&) = delete;

    const std::string& error() const { return error_; }
    /// Connects the source to the ports named `<client>:in_0/1` and the
    /// ports `<client>:out_0/1` to the sink, `client` matching `client_regex`.
    bool connect_stream(const std::string& client_regex);
    /// Frames recorded so far (the sink stops when its buffer is full).
    std::size_t recorded() const { return recorded_.load(std::memory_order_acquire); }
    /// The recorded left and right samples (read once recording has stopped).
    const std::vector<float>& left() const { return rec_[0]; }
    const std::vector<float>& right() const { return rec_[1]; }

    /// The ramp's frame number of a left sample, or -1 when it is no ramp value.
    static int64_t ramp_frame(float left);

    /// What the recording holds. A server without real-time scheduling may
    /// skip a late client for a cycle, so the ramp can jump between periods;
    /// every frame must still be the ramp (or silence, before it arrives).
    struct Stats {
        std::size_t ramp = 0;        ///< frames of the ramp, right = -left
        std::size_t silent = 0;      ///< frames of silence on both channels
        std::size_t other = 0;       ///< anything else: a changed or mixed-up sample
        std::size_t longest_run = 0; ///< longest run continuing the ramp without a jump
    };
    Stats stats() const;

private:
    static int process_source(jack_nframes_t n, void* self);
    static int process_sink(jack_nframes_t n, void* self);

    jack_client_t* source_ = nullptr;
    jack_client_t* sink_ = nullptr;
    jack_port_t* out_[2] = {nullptr, nullptr};
    jack_port_t* in_[2] = {nullptr, nullptr};
    int64_t next_frame_ = 0;
    std::vector<float> rec_[2];
    std::atomic<std::size_t> recorded_{0};
    std::atomic<bool> recording_{false};
    std::string error_;
};

} // namespace apptest
