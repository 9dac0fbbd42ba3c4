// PortAudio behind the core's audio device interface: host APIs and devices
// into the driver map, one full-duplex stereo float stream, and the stream
// callback that runs the core's audio entry.

#include "app/Port_AudioIO.h"

#include "app/Quiet_Audio_Probe.h"
#include "core/Core.h"
#include "foundation/Debug_Log.h"
#include "foundation/Format.h"

#include <pa_jack.h>
#include <portaudio.h>

#include <algorithm>
#include <cmath>
#include <condition_variable>
#include <limits>
#include <mutex>
#include <new>
#include <thread>

namespace QEV::CORE {

struct Port_AudioIO::Stream_Link {
    std::vector<float> planes;
    float* in_planes[2] = {nullptr, nullptr};
    float* out_planes[2] = {nullptr, nullptr};
    int32_t plane_frames = 0;
    Core* core = nullptr;
    // Audio thread only while a stream runs: the block size last reported
    // to the core.
    int32_t last_block = -1;
    std::atomic<int64_t> split_blocks{0};
    /// Callbacks so far; the main thread watches it move.
    std::atomic<int64_t> callbacks{0};
    /// Set when the stream is abandoned: a later callback touches nothing
    /// but its own output. `in_callback` lets the main thread wait out one
    /// that had already passed the test (the pair is sequentially
    /// consistent, so one side always sees the other).
    std::atomic<bool> detached{false};
    std::atomic<int32_t> in_callback{0};
};

namespace {

constexpr const char* k_tag = "audio";
using Stream_Link = Port_AudioIO::Stream_Link;

void silence(float* out, int64_t frames) noexcept {
    if (out && frames > 0) std::fill(out, out + 2 * frames, 0.0f);
}

/// One block through the link's core. [audio-thread]
int process_link(Stream_Link& l, const float* in, float* out, int64_t frames) noexcept {
    Core* c = l.core;
    if (!c || l.plane_frames < 1) {
        silence(out, frames);
        return paContinue;
    }
    // The core sees blocks of at most plane_frames; a change of that size is
    // reported before the block is processed.
    // It rides on the first chunk's call, so the core audio mutex is taken
    // once per callback (once per chunk for a block longer than the planes).
    const int32_t block = static_cast<int32_t>(std::clamp<int64_t>(frames, 0, l.plane_frames));
    int32_t report = -1;
    if (block != l.last_block) {
        report = block;
        l.last_block = block;
    }
    if (frames < 1) {
        c->audio_proc_device(l.in_planes, l.out_planes, 0, report);
        return paContinue;
    }
    if (frames > l.plane_frames) l.split_blocks.fetch_add(1, std::memory_order_relaxed);
    for (int64_t done = 0; done < frames;) {
        const int32_t n = static_cast<int32_t>(std::min<int64_t>(frames - done, l.plane_frames));
        if (in) {
            const float* src = in + 2 * done;
            for (int32_t k = 0; k < n; ++k) {
                l.in_planes[0][k] = src[2 * k];
                l.in_planes[1][k] = src[2 * k + 1];
            }
        } else {
            std::fill(l.in_planes[0], l.in_planes[0] + n, 0.0f);
            std::fill(l.in_planes[1], l.in_planes[1] + n, 0.0f);
        }
        c->audio_proc_device(l.in_planes, l.out_planes, n, report);
        report = -1;
        if (out) {
            float* dst = out + 2 * done;
            for (int32_t k = 0; k < n; ++k) {
                dst[2 * k] = l.out_planes[0][k];
                dst[2 * k + 1] = l.out_planes[1][k];
            }
        }
        done += n;
    }
    return paContinue;
}

/// A callback of the link's stream: counted, and cut off once the stream is
/// abandoned. [audio-thread]
int run_link(Stream_Link& l, const float* in, float* out, int64_t frames) noexcept {
    l.in_callback.fetch_add(1, std::memory_order_seq_cst);
    int result = paAbort;
    if (l.detached.load(std::memory_order_seq_cst)) silence(out, frames);
    else result = process_link(l, in, out, frames);
    l.callbacks.fetch_add(1, std::memory_order_relaxed);
    l.in_callback.fetch_sub(1, std::memory_order_seq_cst);
    return result;
}

PaStream* as_stream(void* s) { return static_cast<PaStream*>(s); }

/// The library's stream callback; its user data is the stream's link.
int stream_callback(const void* input, void* output, unsigned long frames, const PaStreamCallbackTimeInfo*,
                    PaStreamCallbackFlags, void* user) {
    if (!user) return paAbort;
    const int64_t n = frames > static_cast<unsigned long>(std::numeric_limits<int64_t>::max())
                          ? std::numeric_limits<int64_t>::max()
                          : static_cast<int64_t>(frames);
    return run_link(*static_cast<Port_AudioIO::Stream_Link*>(user), static_cast<const float*>(input),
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

Port_AudioIO::Port_AudioIO() = default;

Port_AudioIO::~Port_AudioIO() {
    if (stream_) {
        if (!stop_stream(true)) dlog().print_tag(k_tag, 0, "warning: the stream did not stop before the end");
        if (stream_) close_stream();
    }
    if (initialised_) terminate_library();
}

void Port_AudioIO::terminate_library() {
    auto& log = dlog();
    initialised_ = false;
    if (abandoned_ > 0 || jack_gone_) {
        // Terminating would close the abandoned stream again (and wait for
        // it), or ask a JACK server that has gone to let its client go.
        log.print_tag(k_tag, 0, "attention: the audio library is not terminated: %s",
                      jack_gone_ ? "its JACK server went away" : "a stream was abandoned");
        return;
    }
    struct Job {
        std::mutex m;
        std::condition_variable cv;
        bool done = false;
    };
    auto job = std::make_shared<Job>();
    try {
        std::thread([job] {
            Pa_Terminate();
            std::lock_guard lock(job->m);
            job->done = true;
            job->cv.notify_all();
        }).detach();
    } catch (const std::system_error&) {
        Pa_Terminate();
        return;
    }
    std::unique_lock lock(job->m);
    if (!job->cv.wait_for(lock, std::chrono::milliseconds(k_stop_limit_ms), [&] { return job->done; }))
        log.print_tag(k_tag, 0, "error: the audio library did not end within %d ms; left as it is", k_stop_limit_ms);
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
    // The program's JACK client (and so its ports) carries the program's
    // name; the library keeps the pointer, so it names a literal.
    if (PaJack_SetClientName(k_jack_client_name) != paNoError)
        log.print_tag(k_tag, 0, "warning: the JACK client name [%s] was refused", k_jack_client_name);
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
    std::unique_ptr<Stream_Link> link;
    try {
        link = std::make_unique<Stream_Link>();
        link->planes.assign(static_cast<std::size_t>(frames) * 4, 0.0f);
    } catch (const std::bad_alloc&) {
        link_.reset();
        return false;
    }
    const std::size_t n = static_cast<std::size_t>(frames);
    float* p = link->planes.data();
    link->in_planes[0] = p;
    link->in_planes[1] = p + n;
    link->out_planes[0] = p + 2 * n;
    link->out_planes[1] = p + 3 * n;
    link->plane_frames = frames;
    link->core = core;
    link->last_block = core ? core->audio.device_block_size : -1;
    link_ = std::move(link);
    return true;
}

int32_t Port_AudioIO::plane_frames() const noexcept { return link_ ? link_->plane_frames : 0; }

int64_t Port_AudioIO::split_block_count() const noexcept {
    return link_ ? link_->split_blocks.load(std::memory_order_relaxed) : 0;
}

int Port_AudioIO::process_block(const float* in, float* out, int64_t frames) noexcept {
    if (!link_) {
        silence(out, frames);
        return paContinue;
    }
    return run_link(*link_, in, out, frames);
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
    const bool on_jack = (in_api && in_api->type == paJACK) || (out_api && out_api->type == paJACK);
    if (on_jack && jack_gone_) {
        // The library's JACK client died with the server; it has no way to
        // make a new one while the program runs.
        log.print_tag(k_tag, 0, "error: the JACK server went away; JACK needs a restart of the program");
        return fail(k_error_server_gone, "the JACK server stopped while the program was connected to it; "
                                         "to use JACK again, start its server and restart the program");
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
                                      static_cast<unsigned long>(s.frames_per_buffer), paNoFlag, stream_callback,
                                      link_.get());
    if (err != paNoError) {
        stream_ = nullptr;
        link_->core = nullptr;
        last_error_code = err;
        last_error_text = error_text(err);
        log.print_tag(k_tag, 0, "PA: audio stream failed to open [%s]", last_error_text.c_str());
        return false;
    }
    stream_ = stream;
    stream_on_jack_ = on_jack;
    started_ = false;
    lost_why_.clear();
    // Eight blocks of a fixed size that are longer than the limit set it.
    stall_limit_s_ = std::max(k_stall_limit_s, 8.0 * s.frames_per_buffer / s.sample_rate);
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
        started_ = true;
        lost_why_.clear();
        seen_callbacks_ = link_->callbacks.load(std::memory_order_relaxed);
        last_progress_ = std::chrono::steady_clock::now();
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
    if (jack_gone_ && stream_on_jack_) {
        // JACK's stop waits for the server's thread, which ended with the
        // server: it would not return for minutes.
        abandon_stream("its JACK server went away");
        return true;
    }
    int err = paNoError;
    if (call_bounded(abort ? Call::abort : Call::stop, err) == Ended::timed_out) {
        abandon_stream(abort ? "the library's abort did not return" : "the library's stop did not return");
        return true;
    }
    // A stream that never started, or ended by itself, is already where a
    // stop would put it.
    if (err == paNoError || err == paStreamIsStopped) {
        log.print_tag(k_tag, 0, "PA: audio streaming is now turned off");
        started_ = false;
        lost_why_.clear();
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
    int err = paNoError;
    if (call_bounded(Call::close, err) == Ended::timed_out) {
        abandon_stream("the library's close did not return");
        return false;
    }
    // The library forgets the stream whatever the close answers, so the
    // handle is never used again.
    stream_ = nullptr;
    started_ = false;
    lost_why_.clear();
    if (link_) link_->core = nullptr;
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

Port_AudioIO::Ended Port_AudioIO::call_bounded(Call call, int& code) {
    // The job is shared with the helper thread, which may outlive this call
    // (and the layer) when the library does not return.
    struct Job {
        std::mutex m;
        std::condition_variable cv;
        bool done = false;
        PaError result = paNoError;
    };
    auto job = std::make_shared<Job>();
    PaStream* stream = as_stream(stream_);
    auto run = [job, stream, call] {
        const PaError r = call == Call::stop    ? Pa_StopStream(stream)
                          : call == Call::abort ? Pa_AbortStream(stream)
                                                : Pa_CloseStream(stream);
        std::lock_guard lock(job->m);
        job->result = r;
        job->done = true;
        job->cv.notify_all();
    };
    try {
        std::thread(run).detach();
    } catch (const std::system_error&) {
        // No thread to be had: the call runs here, unbounded.
        run();
    }
    std::unique_lock lock(job->m);
    if (!job->cv.wait_for(lock, std::chrono::milliseconds(k_stop_limit_ms), [&] { return job->done; }))
        return Ended::timed_out;
    code = job->result;
    return Ended::stopped;
}

void Port_AudioIO::abandon_stream(const char* why) {
    auto& log = dlog();
    log.print_error(0, "error: the audio stream is abandoned: %s", why);
    log.print_tag(k_tag, 0, "error: the audio stream is abandoned: %s; its memory stays with the library", why);
    if (link_) {
        link_->detached.store(true, std::memory_order_seq_cst);
        // A callback that was already past the test finishes its block.
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(k_stop_limit_ms);
        while (link_->in_callback.load(std::memory_order_seq_cst) != 0 && std::chrono::steady_clock::now() < end)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        if (link_->in_callback.load(std::memory_order_seq_cst) != 0)
            log.print_tag(k_tag, 0, "error: a callback of the abandoned stream is still running");
        // The library may still call the stream with this link.
        (void)link_.release();
    }
    stream_ = nullptr;
    started_ = false;
    lost_why_.clear();
    ++abandoned_;
}

bool Port_AudioIO::stream_lost(sz::string& why) {
    if (!stream_ || !started_ || !link_) return false;
    if (lost_why_.empty()) {
        const PaError active = Pa_IsStreamActive(as_stream(stream_));
        const PaHostApiInfo* api = host_api_of(device_info(settings.output_device));
        const auto now = std::chrono::steady_clock::now();
        const int64_t calls = link_->callbacks.load(std::memory_order_relaxed);
        if (calls != seen_callbacks_) {
            seen_callbacks_ = calls;
            last_progress_ = now;
        }
        if (active < 0) {
            lost_why_ = format_str("%s: %s", api_name(api), error_text(active).c_str());
        } else if (active == 0) {
            // The library ended the stream without being asked: its server or
            // device went away (it gives no reason of its own).
            lost_why_ = stream_on_jack_ ? sz::string("the JACK server closed the connection")
                                        : format_str("%s ended the stream", api_name(api));
        } else if (std::chrono::duration<double>(now - last_progress_).count() > stall_limit_s_) {
            lost_why_ = format_str("%s sent no audio for %.0f s", api_name(api), stall_limit_s_);
        }
        if (lost_why_.empty()) return false;
        if (stream_on_jack_ && active == 0) jack_gone_ = true;
        dlog().print_tag(k_tag, 0, "error: the stream ended by itself: %s", lost_why_.c_str());
    }
    why = lost_why_;
    return true;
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
    if (!link_) return;
    const int64_t n = link_->split_blocks.exchange(0, std::memory_order_relaxed);
    if (n > 0)
        dlog().print_tag(k_tag, 0, "warning: %lld blocks longer than %d frames were processed in pieces",
                         static_cast<long long>(n), link_->plane_frames);
}

} // namespace QEV::CORE
