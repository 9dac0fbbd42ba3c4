#pragma once
// One CLAP plug-in instance: the host-facing clap_plugin record and its
// extensions ("clap.audio-ports", "clap.params", "clap.state",
// "clap.latency") over one format-neutral `PLUG::Plugin_Instance`.
//
// Life cycle as the host drives it: create (cheap: the record only) -> init
// (makes the instance, which builds and starts the product core) ->
// activate / start_processing / process ... / stop_processing / deactivate
// (any number of times) -> destroy. Every call before a successful `init`
// answers false, 0 or null and changes nothing.
//
// Latency: `activate` computes it from the parameters and the host's rate
// (the instance's latency flow) and tells the host (latency.changed) when it
// differs from what the host has, so the host reads the final value right
// after the first activation. A later change (state load, editor edit) is
// found on the main thread (`load_state`, the editor's timer, or the
// callback `process` asks for when the engine's delay changes): while
// active the host is asked for a restart, and its next `activate` tells it.
// The host tempo takes the same callback to reach the core's parameter on
// the main thread.
//
// Parameters: read-only for the host (CLAP_PARAM_IS_READONLY), hence never
// automatable; values the host sends are ignored and `get_value` reports
// the core's.
//
// Editor ("clap.gui", api "x11", embedded only): an `X11_Editor` while the
// host has created the gui, driven by the host's timer ("clap.timer-support",
// about 60 ticks a second) and its watch on the X connection
// ("clap.posix-fd-support"). A parameter edit in the UI becomes a gesture
// begin, a value and a gesture end, queued (lock-free, main thread to audio
// thread) for the next `process` or `params.flush`; the host is asked for a
// flush (`request_flush`) so the edit arrives also while nothing processes.

#include "clap/clap_abi.h"

#include <boost/lockfree/spsc_queue.hpp>

#include <atomic>
#include <cstdint>
#include <memory>

namespace QEV::PLUG {
class Plugin_Instance;
class X11_Editor;
struct Host_Param;
}

namespace QEV::CLAP {

/// The `clap_param_info` flags of a host parameter: read-only (a host cannot
/// write it, so it is offered for no automation), stepped for integers and
/// enumerations, an enumeration for lists with items. [any-thread]
uint32_t param_info_flags(const PLUG::Host_Param& hp) noexcept;

/// A new plug-in record for `host`; the host owns it until it calls
/// `destroy`. Null when it could not be allocated. [main-thread]
const clap_plugin_t* create_plugin_instance(const clap_plugin_descriptor_t* desc, const clap_host_t* host) noexcept;

class Clap_Plugin {
public:
    Clap_Plugin(const clap_plugin_descriptor_t* desc, const clap_host_t* host);
    ~Clap_Plugin();
    Clap_Plugin(const Clap_Plugin&) = delete;
    Clap_Plugin& operator=(const Clap_Plugin&) = delete;

    const clap_plugin_t* clap() const noexcept { return &plugin_; }
    /// The editor while the host has created the gui (null otherwise).
    PLUG::X11_Editor* editor() noexcept { return editor_.get(); }
    /// The record's instance (null for a foreign record).
    static Clap_Plugin* from(const clap_plugin_t* p) noexcept { return self(p); }

private:
    friend struct Clap_Thunks;
    static Clap_Plugin* self(const clap_plugin_t* p) noexcept;

    // clap_plugin
    bool init() noexcept;
    bool activate(double sample_rate, uint32_t min_frames, uint32_t max_frames) noexcept;
    void deactivate() noexcept;
    clap_process_status process(const clap_process_t* process) noexcept;
    const void* get_extension(const char* id) const noexcept;
    void on_main_thread() noexcept;

    // extensions
    bool audio_port_info(uint32_t index, bool is_input, clap_audio_port_info_t* info) const noexcept;
    bool param_info(uint32_t index, clap_param_info_t* info) const noexcept;
    bool param_value(clap_id id, double* value) const noexcept;
    bool param_value_to_text(clap_id id, double value, char* out, uint32_t capacity) const noexcept;
    bool param_text_to_value(clap_id id, const char* text, double* value) const noexcept;
    void params_flush(const clap_input_events_t* in) noexcept;
    bool save_state(const clap_ostream_t* stream) noexcept;
    bool load_state(const clap_istream_t* stream) noexcept;
    uint32_t latency() const noexcept;

    // gui
    bool gui_create(const char* api, bool is_floating) noexcept;
    void gui_destroy() noexcept;
    bool gui_set_scale(double scale) noexcept;
    bool gui_get_size(uint32_t* width, uint32_t* height) noexcept;
    bool gui_adjust_size(uint32_t* width, uint32_t* height) noexcept;
    bool gui_set_size(uint32_t width, uint32_t height) noexcept;
    bool gui_set_parent(const clap_window_t* window) noexcept;
    void on_timer(clap_id id) noexcept;
    void on_fd(int fd) noexcept;
    /// Queues one UI edit as gesture begin, value, gesture end. [main-thread]
    void queue_ui_edit(int32_t index, double plain) noexcept;
    /// Moves the queued UI edits into the host's output list.
    /// [main-thread, audio-thread]
    void push_ui_edits(const clap_output_events_t* out) noexcept;

    /// Returns the tempo of the last transport event of `in` that has one
    /// (`tempo_given` tells). Parameter values are ignored (the parameters
    /// are read-only); events of other spaces are skipped.
    /// [main-thread, audio-thread]
    double take_events(const clap_input_events_t* in, bool* tempo_given) noexcept;
    /// Asks for one `on_main_thread` call unless one is pending. [any-thread]
    void request_main_thread_callback() noexcept;
    /// Lets the instance report a published latency and tempo. [main-thread]
    void run_main_thread_tasks() noexcept;
    bool valid_param(clap_id id) const noexcept;

    clap_plugin_t plugin_{};
    const clap_host_t* host_;
    const clap_host_latency_t* host_latency_ = nullptr;
    const clap_host_params_t* host_params_ = nullptr;
    const clap_host_gui_t* host_gui_ = nullptr;
    const clap_host_timer_support_t* host_timer_ = nullptr;
    const clap_host_posix_fd_support_t* host_fd_ = nullptr;
    std::unique_ptr<PLUG::X11_Editor> editor_; ///< while the gui exists [main-thread]
    clap_id timer_id_ = CLAP_INVALID_ID;
    int watched_fd_ = -1;

    /// One queued UI edit event (gesture begin, value or gesture end).
    struct UI_Edit {
        uint16_t type = 0;
        clap_id param = 0;
        double value = 0.0;
    };
    boost::lockfree::spsc_queue<UI_Edit, boost::lockfree::capacity<3072>> ui_edits_;
    /// An event left over when the host's output list refused it.
    UI_Edit held_edit_{};
    bool holding_edit_ = false;
    std::unique_ptr<PLUG::Plugin_Instance> instance_;

    bool active_ = false;             ///< [main-thread]
    uint32_t host_latency_value_ = 0; ///< what the host was told last [main-thread]
    std::atomic<bool> restart_pending_{false};
    std::atomic<bool> callback_pending_{false};
    double last_tempo_ = 0.0;         ///< [audio-thread]
    int32_t engine_latency_seen_ = 0; ///< [audio-thread]
    bool tempo_seen_ = false;         ///< [audio-thread]
};

} // namespace QEV::CLAP
