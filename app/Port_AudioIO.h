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
#include <cstdint>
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

    Port_AudioIO() = default;
    /// Closes a stream still open and terminates the library.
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
    /// A stream that is already stopped counts as stopped (true).
    bool stop_stream(bool abort) override;
    /// Always forgets the stream, whatever the library answers.
    bool close_stream() override;
    bool is_stream_open() const override { return stream_ != nullptr; }
    bool reset_stream() override;
    /// Asks the library for each rate whether the devices of `settings` take
    /// the duplex stereo stream `open_stream` opens; empty without `init`,
    /// with a stream open or with a device the library does not know.
    std::vector<double> supported_sample_rates(std::span<const double> rates) override;

    bool initialised() const noexcept { return initialised_; }
    /// Frames each planar buffer holds; 0 before the first open.
    int32_t plane_frames() const noexcept { return plane_frames_; }
    /// Blocks longer than `plane_frames` since the last open (each handed
    /// to the core in pieces). [any-thread]
    int64_t split_block_count() const noexcept { return split_blocks_.load(std::memory_order_relaxed); }

    /// Allocates the four planar buffers (input and output, left and right)
    /// for blocks of up to `frames` frames and links the stream to `core`.
    /// Called by `open_stream`; never while a stream is open. False for
    /// `frames` < 1 or when the memory cannot be had.
    bool setup_planes(int32_t frames);
    /// The stream callback's work for one block of `frames` interleaved
    /// stereo frames: `in` may be null (silence), `out` null (discarded),
    /// `frames` 0. Returns the library's continue code. [audio-thread]
    int process_block(const float* in, float* out, int64_t frames) noexcept;

private:
    bool fail(int32_t code, const char* what);
    void report_split_blocks();

    void* stream_ = nullptr; ///< the library's stream handle (PaStream*)
    bool initialised_ = false;
    // Written by setup_planes (main thread, no stream running), read by the
    // audio thread while a stream runs.
    std::vector<float> planes_;
    float* in_planes_[2] = {nullptr, nullptr};
    float* out_planes_[2] = {nullptr, nullptr};
    int32_t plane_frames_ = 0;
    Core* stream_core_ = nullptr;
    // Audio thread only while a stream runs: the block size last reported
    // to the core.
    int32_t last_block_ = -1;
    std::atomic<int64_t> split_blocks_{0};
};

} // namespace QEV::CORE
