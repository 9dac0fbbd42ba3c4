#pragma once
// The audio device layer as the core sees it (implemented by the standalone
// program). The core holds it without owning it; the layer points back to
// the core whose audio entry its stream callback runs.

#include "foundation/Str.h"

#include <cstdint>
#include <map>
#include <span>
#include <string>
#include <vector>

namespace QEV::CORE {

class Core;

struct AudioIO_Device {
    int32_t index = -1;    ///< the audio library's device index
    int32_t host_api = -1; ///< the audio library's host API index
    sz::string name;
    int32_t channels = 0;  ///< input channels (input map) or output channels (output map)
};

struct AudioIO_Driver {
    bool wasapi = false;
    int32_t device_count = 0;
    int32_t default_input = -1;
    int32_t default_output = -1;
    std::map<std::string, AudioIO_Device> inputs;  ///< by device name
    std::map<std::string, AudioIO_Device> outputs; ///< by device name
};

/// Settings the core writes before it opens a stream.
struct AudioIO_Stream_Settings {
    int32_t input_device = -1;
    int32_t output_device = -1;
    double sample_rate = 48000.0;
    int32_t frames_per_buffer = 0; ///< 0: the library chooses
    int32_t wasapi_mode = 0;       ///< 0 shared, 1 shared with conversion, 2 exclusive
};

/// Every operation runs on the thread that owns the layer (the main thread);
/// none may be called while another runs.
class I_AudioIO {
public:
    virtual ~I_AudioIO() = default;

    /// Initialises the audio library and builds `drivers`; called once.
    virtual bool init() = 0;
    /// Opens a stereo float duplex stream from `settings` whose callback runs
    /// `core`'s audio entry. False (with `last_error_*` set) when no stream
    /// could be opened; then no stream is open.
    virtual bool open_stream() = 0;
    /// Starts the open stream; false without a stream ("stream == null").
    virtual bool start_stream() = 0;
    /// Stops the stream (abort: drop pending buffers); true without a stream.
    /// When it returns true no callback runs any more.
    virtual bool stop_stream(bool abort) = 0;
    /// Closes the stream; false without a stream. No stream is held afterwards.
    virtual bool close_stream() = 0;
    virtual bool is_stream_open() const = 0;
    /// Stops the stream and starts it again; false when either step fails.
    virtual bool reset_stream() = 0;
    /// Those of `rates` (Hz, in their order) at which the devices of
    /// `settings` take the stream; empty when the layer cannot tell.
    /// Asked after a stream did not open, while none is open.
    virtual std::vector<double> supported_sample_rates(std::span<const double> /*rates*/) { return {}; }
    /// True once the open, started stream has ended by itself (its server
    /// went away, its device was unplugged, the library gave up on it);
    /// `why` gets the driver's reason, or a description when it gave none.
    /// Asked a few times a second while a stream is open; the stream is then
    /// stopped and closed as usual.
    virtual bool stream_lost(sz::string& /*why*/) { return false; }

    /// The core whose audio entry the stream runs; not owned. Linked by the
    /// program entry before the first `open_stream`.
    Core* core = nullptr;
    AudioIO_Stream_Settings settings;
    int32_t last_error_code = 0;
    sz::string last_error_text;
    /// Drivers (host APIs) by name, built once by `init`.
    std::map<std::string, AudioIO_Driver> drivers;
    int32_t default_input = -1;  ///< the library's default input device index
    int32_t default_output = -1; ///< the library's default output device index
};

} // namespace QEV::CORE
