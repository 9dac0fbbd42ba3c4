// PortAudio behind the core's audio device interface: host APIs and devices
// into the driver map, one full-duplex stereo float stream, and the stream
// callback that runs the core's audio entry.

#include "app/Port_AudioIO.h"

#include "app/Quiet_Audio_Probe.h"
#include "core/Core.h"
#include "foundation/Debug_Log.h"
#include "foundation/Format.h"

#include <portaudio.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <mutex>
#include <new>

namespace QEV::CORE {
namespace {

constexpr const char* k_tag = "audio";

PaStream* as_stream(void* s) { return static_cast<PaStream*>(s); }

int stream_callback(const void* input, void* output, unsigned long frames, const PaStreamCallbackTimeInfo*,
                    PaStreamCallbackFlags, void* user) {
    if (!user) return paAbort;
    const int64_t n = frames > static_cast<unsigned long>(std::numeric_limits<int64_t>::max())
                          ? std::numeric_limits<int64_t>::max()
                          : static_cast<int64_t>(frames);
    return static_cast<Port_AudioIO*>(user)->process_block(static_cast<const float*>(input),
                                                            static_cast<float*>(output), n);
}

/// The device's information, or null for an index the library does not know.
const PaDeviceInfo* device_info(int32_t index) {
    const int count = Pa_GetDeviceCount();
    if (index < 0 || index >= count) return nullptr;
    return Pa_GetDeviceInfo(index);
}

const PaHostApiInfo* host_api_of(const PaDeviceInfo* info) {
    return info ? Pa_GetHostApiInfo(info->hostApi) : nullptr;
}

const char* api_name(const PaHostApiInfo* api) { return api && api->name ? api->name : "<null>"; }
int api_type(const PaHostApiInfo* api) { return api ? static_cast<int>(api->type) : -1; }

/// The library's error text; for a host error with the host's own message.
sz::string error_text(PaError code) {
    sz::string text = Pa_GetErrorText(code);
    if (code == paUnanticipatedHostError) {
        const PaHostErrorInfo* host = Pa_GetLastHostErrorInfo();
        if (host && host->errorText && host->errorText[0] != '\0')
            text = format_str("%s: %s", text.c_str(), host->errorText);
    }
    return text;
}

} // namespace

Port_AudioIO::~Port_AudioIO() {
    if (stream_) {
        Pa_CloseStream(as_stream(stream_));
        stream_ = nullptr;
    }
    if (initialised_) Pa_Terminate();
}

bool Port_AudioIO::fail(int32_t code, const char* what) {
    last_error_code = code;
    last_error_text = what;
    return false;
}

bool Port_AudioIO::init() {
    auto& log = dlog();
    if (initialised_) {
        log.print_tag(k_tag, 0, "attention: the audio library is already initialised");
        return true;
    }
    const bool trace = log.is_enabled("CORE.AUDIO.IO.IMPL.INIT", 1);
    if (trace) log.print(0, "Port_AudioIO::init()");
    // The device probe's own messages go to the log, not the console.
    const PaError err = [] {
        const Quiet_Audio_Probe quiet;
        return Pa_Initialize();
    }();
    if (err != paNoError) {
        log.print_tag(k_tag, 0, "ERROR: Pa_Initialize returned 0x%x", static_cast<unsigned>(err));
        return fail(err, Pa_GetErrorText(err));
    }
    initialised_ = true;
    const int api_count = Pa_GetHostApiCount();
    if (trace) {
        const PaVersionInfo* v = Pa_GetVersionInfo();
        log.print(0, "PortAudio version: 0x%08X | %s", static_cast<unsigned>(Pa_GetVersion()),
                  v && v->versionText ? v->versionText : "");
        log.print(0, "Number of audio driver types = %d", api_count);
    }
    log.print_tag(k_tag, 0, "Number of audio driver types = %d", api_count);
    for (int i = 0; i < api_count; ++i) {
        const PaHostApiInfo* api = Pa_GetHostApiInfo(i);
        if (!api || !api->name) continue;
        AudioIO_Driver& driver = drivers[api->name];
        driver = AudioIO_Driver{};
        driver.wasapi = api->type == paWASAPI;
        driver.device_count = api->deviceCount;
        driver.default_input = api->defaultInputDevice;
        driver.default_output = api->defaultOutputDevice;
        if (trace) log.print(0, "host API[%d] = %s", i, api->name);
        log.print_tag(k_tag, 0, "host API[%d] = %s", i, api->name);
    }
    const int device_count = Pa_GetDeviceCount();
    if (device_count < 0) {
        log.print_error(0, "Pa_GetDeviceCount returned 0x%x", static_cast<unsigned>(device_count));
        log.print_tag(k_tag, 0, "Pa_GetDeviceCount returned 0x%x", static_cast<unsigned>(device_count));
        return fail(device_count, Pa_GetErrorText(device_count));
    }
    if (trace) log.print(0, "Number of audio devices = %d", device_count);
    log.print_tag(k_tag, 0, "Number of audio devices = %d", device_count);
    default_input = Pa_GetDefaultInputDevice();
    default_output = Pa_GetDefaultOutputDevice();
    for (int d = 0; d < device_count; ++d) {
        const PaDeviceInfo* info = Pa_GetDeviceInfo(d);
        const PaHostApiInfo* api = host_api_of(info);
        if (!info || !api || !api->name) continue;
        const char* name = info->name ? info->name : "";
        log.print_tag(k_tag, 0, "[%d]", d);
        log.print_tag(k_tag, 0, "[%s]", name);
        log.print_tag(k_tag, 1, "API = %s", api->name);
        log.print_tag(k_tag, 1, "inputs  = %d", info->maxInputChannels);
        log.print_tag(k_tag, 1, "outputs = %d", info->maxOutputChannels);
        log.print_tag(k_tag, 1, "input latency: low = %g, high = %g (ms)", info->defaultLowInputLatency * 1000.0,
                      info->defaultHighInputLatency * 1000.0);
        log.print_tag(k_tag, 1, "output latency: low = %g, high = %g (ms)", info->defaultLowOutputLatency * 1000.0,
                      info->defaultHighOutputLatency * 1000.0);
        AudioIO_Driver& driver = drivers[api->name];
        // A later device of the same name replaces the earlier entry.
        if (info->maxInputChannels > 0)
            driver.inputs[name] = AudioIO_Device{d, info->hostApi, sz::string(name), info->maxInputChannels};
        if (info->maxOutputChannels > 0)
            driver.outputs[name] = AudioIO_Device{d, info->hostApi, sz::string(name), info->maxOutputChannels};
    }
    return true;
}

bool Port_AudioIO::setup_planes(int32_t frames) {
    if (stream_ || frames < 1) return false;
    try {
        planes_.assign(static_cast<std::size_t>(frames) * 4, 0.0f);
    } catch (const std::bad_alloc&) {
        planes_.clear();
        plane_frames_ = 0;
        return false;
    }
    const std::size_t n = static_cast<std::size_t>(frames);
    in_planes_[0] = planes_.data();
    in_planes_[1] = planes_.data() + n;
    out_planes_[0] = planes_.data() + 2 * n;
    out_planes_[1] = planes_.data() + 3 * n;
    plane_frames_ = frames;
    stream_core_ = core;
    last_block_ = core ? core->audio.device_block_size : -1;
    split_blocks_.store(0, std::memory_order_relaxed);
    return true;
}

int Port_AudioIO::process_block(const float* in, float* out, int64_t frames) noexcept {
    Core* c = stream_core_;
    if (!c || plane_frames_ < 1) {
        if (out && frames > 0) std::fill(out, out + 2 * frames, 0.0f);
        return paContinue;
    }
    // The core sees blocks of at most plane_frames_; a change of that size is
    // reported before the block is processed.
    // It rides on the first chunk's call, so the core audio mutex is taken
    // once per callback (once per chunk for a block longer than the planes).
    const int32_t block = static_cast<int32_t>(std::clamp<int64_t>(frames, 0, plane_frames_));
    int32_t report = -1;
    if (block != last_block_) {
        report = block;
        last_block_ = block;
    }
    if (frames < 1) {
        c->audio_proc_device(in_planes_, out_planes_, 0, report);
        return paContinue;
    }
    if (frames > plane_frames_) split_blocks_.fetch_add(1, std::memory_order_relaxed);
    for (int64_t done = 0; done < frames;) {
        const int32_t n = static_cast<int32_t>(std::min<int64_t>(frames - done, plane_frames_));
        if (in) {
            const float* src = in + 2 * done;
            for (int32_t k = 0; k < n; ++k) {
                in_planes_[0][k] = src[2 * k];
                in_planes_[1][k] = src[2 * k + 1];
            }
        } else {
            std::fill(in_planes_[0], in_planes_[0] + n, 0.0f);
            std::fill(in_planes_[1], in_planes_[1] + n, 0.0f);
        }
        c->audio_proc_device(in_planes_, out_planes_, n, report);
        report = -1;
        if (out) {
            float* dst = out + 2 * done;
            for (int32_t k = 0; k < n; ++k) {
                dst[2 * k] = out_planes_[0][k];
                dst[2 * k + 1] = out_planes_[1][k];
            }
        }
        done += n;
    }
    return paContinue;
}

bool Port_AudioIO::open_stream() {
    auto& log = dlog();
    if (!initialised_) return fail(paNotInitialized, Pa_GetErrorText(paNotInitialized));
    if (stream_) {
        log.print_tag(k_tag, 0, "error: a stream is already open");
        return fail(k_error_stream_open, "a stream is already open");
    }
    if (!core) {
        log.print_tag(k_tag, 0, "error: no core is linked to the audio device layer");
        return fail(k_error_no_core, "no core linked");
    }
    const AudioIO_Stream_Settings s = settings;
    if (!std::isfinite(s.sample_rate) || s.sample_rate <= 0.0) {
        log.print_tag(k_tag, 0, "error: invalid sample rate %g", s.sample_rate);
        return fail(paInvalidSampleRate, Pa_GetErrorText(paInvalidSampleRate));
    }
    if (s.frames_per_buffer < 0 || s.frames_per_buffer > k_max_frames_per_buffer) {
        log.print_tag(k_tag, 0, "error: invalid frames per buffer %d", s.frames_per_buffer);
        const PaError code = s.frames_per_buffer < 0 ? paBufferTooSmall : paBufferTooBig;
        return fail(code, Pa_GetErrorText(code));
    }
    const PaDeviceInfo* in_info = device_info(s.input_device);
    const PaDeviceInfo* out_info = device_info(s.output_device);
    const PaHostApiInfo* in_api = host_api_of(in_info);
    const PaHostApiInfo* out_api = host_api_of(out_info);
    if (!in_info) {
        log.print_tag(k_tag, 0, "error: unknown input device %d", s.input_device);
        return fail(paInvalidDevice, Pa_GetErrorText(paInvalidDevice));
    }
    // Both sides ask for the input device's low latency.
    const PaStreamParameters in_params{s.input_device, 2, paFloat32, in_info->defaultLowInputLatency, nullptr};
    const PaStreamParameters out_params{s.output_device, 2, paFloat32, in_info->defaultLowInputLatency, nullptr};
    if (s.wasapi_mode > 0)
        log.print_tag(k_tag, 0, "attention: WASAPI mode = %d is not applicable to [%s] => [%s]", s.wasapi_mode,
                      api_name(in_api), api_name(out_api));

    last_error_code = 0;
    last_error_text.clear();
    log.print_tag(k_tag, 0,
                  "PA OpenStream: inDev=%d outDev=%d inApi=%s(type=%d) outApi=%s(type=%d) wasapi_mode=%d sr=%.0f buf=%d",
                  s.input_device, s.output_device, api_name(in_api), api_type(in_api), api_name(out_api),
                  api_type(out_api), s.wasapi_mode, s.sample_rate, s.frames_per_buffer);
    log.print_tag(k_tag, 0, "PA in hostApiSpecificStreamInfo: <null>");
    log.print_tag(k_tag, 0, "PA out hostApiSpecificStreamInfo: <null>");

    if (!setup_planes(std::max(s.frames_per_buffer, k_auto_plane_frames))) {
        log.print_tag(k_tag, 0, "error: no memory for the stream buffers");
        return fail(paInsufficientMemory, Pa_GetErrorText(paInsufficientMemory));
    }
    PaStream* stream = nullptr;
    const PaError err = Pa_OpenStream(&stream, &in_params, &out_params, s.sample_rate,
                                      static_cast<unsigned long>(s.frames_per_buffer), paNoFlag, stream_callback, this);
    if (err != paNoError) {
        stream_ = nullptr;
        stream_core_ = nullptr;
        last_error_code = err;
        last_error_text = error_text(err);
        log.print_tag(k_tag, 0, "PA: audio stream failed to open [%s]", last_error_text.c_str());
        return false;
    }
    stream_ = stream;
    log.print_tag(k_tag, 0, "PA: audio stream opened ok");
    return true;
}

bool Port_AudioIO::start_stream() {
    auto& log = dlog();
    if (!stream_) {
        log.print_tag(k_tag, 0, "PA: stream == nullptr");
        last_error_text = "stream == null";
        return false;
    }
    const PaError err = Pa_StartStream(as_stream(stream_));
    if (err == paNoError) {
        log.print_tag(k_tag, 0, "PA: audio streaming is on");
        return true;
    }
    last_error_code = err;
    last_error_text = error_text(err);
    log.print_tag(k_tag, 0, "failed to start audio streaming");
    log.print_tag(k_tag, 0, "[%d][%s]", err, last_error_text.c_str());
    return false;
}

bool Port_AudioIO::stop_stream(bool abort) {
    auto& log = dlog();
    if (!stream_) {
        log.print_tag(k_tag, 0, "PA: stream == nullptr");
        return true;
    }
    const PaError err = abort ? Pa_AbortStream(as_stream(stream_)) : Pa_StopStream(as_stream(stream_));
    // A stream that never started, or ended by itself, is already where a
    // stop would put it.
    if (err == paNoError || err == paStreamIsStopped) {
        log.print_tag(k_tag, 0, "PA: audio streaming is now turned off");
        report_split_blocks();
        return true;
    }
    last_error_code = err;
    last_error_text = error_text(err);
    log.print_tag(k_tag, 0, "failed to %s audio streaming", abort ? "abort" : "stop");
    log.print_tag(k_tag, 0, "[%d][%s]", err, last_error_text.c_str());
    return false;
}

bool Port_AudioIO::close_stream() {
    auto& log = dlog();
    if (!stream_) {
        log.print_tag(k_tag, 0, "PA: stream == nullptr");
        return false;
    }
    // The library forgets the stream whatever the close answers, so the
    // handle is never used again.
    const PaError err = Pa_CloseStream(as_stream(stream_));
    stream_ = nullptr;
    stream_core_ = nullptr;
    report_split_blocks();
    if (err == paNoError) {
        log.print_tag(k_tag, 0, "PA: audio streaming is closed now");
        return true;
    }
    if (err == paStreamIsStopped) {
        last_error_code = err;
        log.print_tag(k_tag, 0, "PA: stream is already closed");
        return true;
    }
    last_error_code = err;
    last_error_text = error_text(err);
    log.print_tag(k_tag, 0, "failed to close audio stream");
    log.print_tag(k_tag, 0, "[%d][%s]", err, last_error_text.c_str());
    return false;
}

std::vector<double> Port_AudioIO::supported_sample_rates(std::span<const double> rates) {
    std::vector<double> out;
    if (!initialised_ || stream_) return out;
    const PaDeviceInfo* in_info = device_info(settings.input_device);
    if (!in_info || !device_info(settings.output_device)) return out;
    const PaStreamParameters in_params{settings.input_device, 2, paFloat32, in_info->defaultLowInputLatency, nullptr};
    const PaStreamParameters out_params{settings.output_device, 2, paFloat32, in_info->defaultLowInputLatency,
                                        nullptr};
    // The probe opens the devices for a moment; its messages go to the log.
    const Quiet_Audio_Probe quiet;
    for (const double r : rates)
        if (std::isfinite(r) && r > 0.0 && Pa_IsFormatSupported(&in_params, &out_params, r) == paFormatIsSupported)
            out.push_back(r);
    return out;
}

bool Port_AudioIO::reset_stream() {
    dlog().print_tag(k_tag, 0, "reset audio streaming");
    if (!stop_stream(false)) return false;
    return start_stream();
}

void Port_AudioIO::report_split_blocks() {
    const int64_t n = split_blocks_.exchange(0, std::memory_order_relaxed);
    if (n > 0)
        dlog().print_tag(k_tag, 0, "warning: %lld blocks longer than %d frames were processed in pieces",
                         static_cast<long long>(n), plane_frames_);
}

} // namespace QEV::CORE
