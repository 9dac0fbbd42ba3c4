#pragma once
// The audio device layer as the core sees it (implemented by the standalone
// program). The core holds it without owning it.

#include "foundation/Str.h"

#include <cstdint>
#include <map>
#include <string>

namespace QEV::CORE {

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

class I_AudioIO {
public:
    virtual ~I_AudioIO() = default;

    /// Opens a stereo float duplex stream from `settings`. [ui-thread]
    virtual bool open_stream() = 0;
    virtual bool start_stream() = 0;
    /// Stops the stream (abort: drop pending buffers); true without a stream.
    virtual bool stop_stream(bool abort) = 0;
    virtual bool close_stream() = 0;
    virtual bool is_stream_open() const = 0;

    AudioIO_Stream_Settings settings;
    int32_t last_error_code = 0;
    sz::string last_error_text;
    /// Drivers (host APIs) by name, built once at start-up.
    std::map<std::string, AudioIO_Driver> drivers;
};

} // namespace QEV::CORE
