#pragma once
// The standalone program's audio device layer over PortAudio.
//
// Life cycle (main thread): construct -> init (library up, driver map built)
// -> open_stream -> start_stream -> stop_stream -> close_stream ... ->
// destroy (library terminated; its threads end). The core link (`core`) must
// be set before a stream opens and the linked core must outlive every open
// stream: close the stream (or destroy the layer) before the core goes.
//
// Audio thread: the library calls the stream callback, which runs
// `process_block`. It reads the interleaved stereo input into planar
// buffers, runs the core's audio entry and interleaves the result back. The
// planar buffers are allocated by `open_stream`, never by the callback; a
// block longer than they are is handed to the core in pieces.
//
// WASAPI settings only exist on Windows: here `settings.wasapi_mode` is
// accepted and logged as not applicable.

#include "core/I_AudioIO.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <vector>

namespace QEV::CORE {

class Port_AudioIO final : public I_AudioIO {
public:
    /// Frames of the planar buffers when the library chooses the block size
    /// (frames per buffer 0), or at least this many for a fixed size.
    static constexpr int32_t k_auto_plane_frames = 8192;
    /// Largest frames-per-buffer setting accepted.
    static constexpr int32_t k_max_frames_per_buffer = 65536;
    /// The layer's own error codes (the library's lie between -10000 and -9900).
    static constexpr int32_t k_error_no_core = -1;
    static constexpr int32_t k_error_stream_open = -2;
    /// A JACK stream asked for after the JACK server went away.
    static constexpr int32_t k_error_server_gone = -3;
    /// How long a stop, close or the library's termination may take before
    /// the layer stops waiting for it.
    static constexpr int32_t k_stop_limit_ms = 2000;
    /// A started stream whose callback has not run for this long (or for
    /// eight of its blocks, when that is longer) counts as lost.
    static constexpr double k_stall_limit_s = 4.0;
    /// The name of the program's client on a JACK server (its ports are
    /// `OrvaStudio:in_0`, `OrvaStudio:out_0`, ...).
    static constexpr const char* k_jack_client_name = "OrvaStudio";

    Port_AudioIO();
    /// Closes a stream still open (bounded, as `stop_stream`) and terminates
    /// the library (given `k_stop_limit_ms`); the termination is skipped,
    /// with a log line, after a stream was abandoned or JACK's server went
    /// away, as the library would then wait or fail inside it.
    ~Port_AudioIO() override;
    Port_AudioIO(const Port_AudioIO&) = delete;
    Port_AudioIO& operator=(const Port_AudioIO&) = delete;

    /// Initialises the library and builds `drivers`, `default_input` and
    /// `default_output`. False when the library cannot start (empty map) or
    /// reports no device count (drivers without devices). A second call
    /// changes nothing and returns whether the library is up.
    bool init() override;
    /// Opens the duplex stream from `settings`. Refused (false, last error
    /// set, no library call) without `init`, without a core, with a stream
    /// already open, with a sample rate that is not a positive number, with
    /// frames per buffer outside 0..k_max_frames_per_buffer or an input
    /// device the library does not know.
    bool open_stream() override;
    bool start_stream() override;
    /// A stream that is already stopped counts as stopped (true). A stop that
    /// does not return within `k_stop_limit_ms`, or a JACK stream whose server
    /// went away, abandons the stream (true: no callback reaches the core
    /// any more; `is_stream_open` is then false). [main-thread]
    bool stop_stream(bool abort) override;
    /// Always forgets the stream, whatever the library answers; a close that
    /// does not return in time abandons it. [main-thread]
    bool close_stream() override;
    bool is_stream_open() const override { return stream_ != nullptr; }
    /// True (with the reason in `why`) once a started stream has ended by
    /// itself: the library reports it inactive or failed, or no callback
    /// came for the stall limit. Stays true until the stream is stopped.
    /// [main-thread]
    bool stream_lost(sz::string& why) override;
    /// Streams abandoned since the layer was made.
    int32_t abandoned_streams() const noexcept { return abandoned_; }
    /// True once a JACK stream was lost with its server.
    bool jack_server_gone() const noexcept { return jack_gone_; }
    bool reset_stream() override;
    /// Asks the library for each rate whether the devices of `settings` take
    /// the duplex stereo stream `open_stream` opens; empty without `init`,
    /// with a stream open or with a device the library does not know.
    std::vector<double> supported_sample_rates(std::span<const double> rates) override;

    bool initialised() const noexcept { return initialised_; }
    /// Frames each planar buffer holds; 0 before the first open.
    int32_t plane_frames() const noexcept;
    /// Blocks longer than `plane_frames` since the last open (each handed
    /// to the core in pieces). [any-thread]
    int64_t split_block_count() const noexcept;

    /// Allocates the four planar buffers (input and output, left and right)
    /// for blocks of up to `frames` frames and links the stream to `core`.
    /// Called by `open_stream`; never while a stream is open. False for
    /// `frames` < 1 or when the memory cannot be had.
    bool setup_planes(int32_t frames);
    /// The stream callback's work for one block of `frames` interleaved
    /// stereo frames: `in` may be null (silence), `out` null (discarded),
    /// `frames` 0. Returns the library's continue code. [audio-thread]
    int process_block(const float* in, float* out, int64_t frames) noexcept;

    /// What the stream callback works on: the planar buffers, the core and
    /// the counters the main thread reads. One per open; handed to the
    /// library as the callback's user data. (Defined in the .cpp.)
    struct Stream_Link;

private:
    enum class Ended { stopped, timed_out };
    bool fail(int32_t code, const char* what);
    void report_split_blocks();
    /// Runs the library's stop (abort) or close of the stream on a helper
    /// thread; `code` gets its answer unless it took longer than
    /// `k_stop_limit_ms`.
    enum class Call { stop, abort, close };
    Ended call_bounded(Call call, int& code);
    /// Forgets the stream without freeing what the library may still touch.
    void abandon_stream(const char* why);
    void terminate_library();

    void* stream_ = nullptr; ///< the library's stream handle (PaStream*)
    bool initialised_ = false;
    /// The open stream's link (null before the first open); leaked on
    /// purpose when its stream is abandoned.
    std::unique_ptr<Stream_Link> link_;
    // The running stream, for `stream_lost` (main thread).
    bool started_ = false;
    bool stream_on_jack_ = false;
    sz::string lost_why_;
    int64_t seen_callbacks_ = 0;
    std::chrono::steady_clock::time_point last_progress_;
    double stall_limit_s_ = k_stall_limit_s;
    int32_t abandoned_ = 0;
    bool jack_gone_ = false;
};

} // namespace QEV::CORE
