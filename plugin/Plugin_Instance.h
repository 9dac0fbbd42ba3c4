#pragma once
// One plug-in instance, independent of the plug-in format: it owns the
// product core, runs the start-up and close sequence every deliverable
// shares on it (core/Core_Startup.h), shows the exported parameters to
// the host (read-only: they always report the core's values), and serves
// the core as its `I_AudioPlugin`. A format binding (VST3, CLAP) owns one
// `Plugin_Instance` per host instance and forwards the host's calls to it.
//
// Threads (the binding keeps to them):
// - main thread: `create`, `setup_processing`, the state calls, the
//   parameter reads, `run_main_thread_tasks`, destruction;
// - audio thread: `process` (never waits, allocates, logs or throws).
//
// Cross-thread flows:
// - Latency: the delay the host must compensate follows from the core's
//   parameters and the host's rate alone (`CORE::IMPL::ORVA::latency_for`),
//   so it is known before any filter is designed or block processed.
//   `run_main_thread_tasks` compares it with the latency last told to the
//   host and, on a change, records it and calls `Host_Hooks::latency_changed`
//   (VST3: restartComponent, CLAP: a restart request while active); at an
//   activation (`Latency_Report::at_activation`) it is only recorded, since
//   the host reads it right after. The core's own report from inside
//   `process` (`set_latency`) is only published: a binding may take a change
//   there as a reason to run the main-thread tasks soon.
// - Tempo: `process` stores the host tempo as a published number;
//   `run_main_thread_tasks` writes it into the core parameter `host_tempo`
//   (clamped, NaN as its minimum) and runs the core's change handling only
//   when the value changed (or was never synced), off the audio thread.
// - Parameter writes from the main thread (a state load, a tempo change)
//   hold the core's update timer (timer 0) still while they run. Timer 0
//   runs each update procedure under the core's parameter lock, which these
//   writes do not take: the pause keeps the procedures from reading the
//   parameters halfway through the writes and keeps a whole load one piece.
// - Bypass: an atomic flag; `process` copies input to output while it is set
//   and does not call the core.
//
// Data folders: creating an instance reads the product's data but writes
// nothing into the user's folders, so a host's scan (create, read the
// parameters, destroy) leaves no trace there. The first real use readies
// them (`prepare_data`: the factory data installed, the state folder
// checked): an activation, a state load or the editor; an instance that
// was readied saves its changed preferences at close.

#include "core/I_AudioPlugin.h"
#include "plugin/Host_Param.h"
#include "plugin/Plugin_Config.h"
#include "plugin/State_Chunk.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace QEV::CORE::IMPL {
class ORVA;
}

namespace QEV::PLUG {

/// What the binding asks of its host on the instance's behalf; called on the
/// main thread only.
struct Host_Hooks {
    /// The latency in samples changed (the binding tells the host).
    std::function<void(int32_t samples)> latency_changed;
    /// The editor changed host parameter `index` to `plain` (the binding
    /// tells the host as a user edit).
    std::function<void(int32_t index, double plain)> param_edited;
};

/// Editor callbacks a binding may install (null until set). None does
/// today: the VST3 view and the CLAP binding own their `X11_Editor`
/// directly. The destructor runs a set `close` while it closes the core.
struct Editor_Hooks {
    std::function<bool(void* parent_window, int32_t width, int32_t height)> open;
    std::function<void()> close;
    std::function<bool(int32_t width, int32_t height)> resize;
};

/// How `run_main_thread_tasks` treats a changed latency.
enum class Latency_Report {
    tell_host,     ///< record it and call `Host_Hooks::latency_changed`
    at_activation, ///< record it only: the host reads it as it activates
};

/// What one `run_main_thread_tasks` did (tests look at it).
struct Main_Thread_Result {
    bool tempo_changed = false;    ///< the core's change handling ran for the tempo
    bool latency_reported = false; ///< `latency_changed` was called
};

/// Makes every instance created later read its skin (UI definition, fonts,
/// shaders) from `common_data`, a folder laid out as the common data folder,
/// when it holds the current skin: the VST3 bundle's Resources. Empty: the
/// skin in the user's data folder. [any-thread]
void set_module_skin_data(std::string common_data);

/// Keeps the process's standard output free of the plug-in's lines: echo
/// lines go to the log files, with a copy on standard error for errors and
/// warnings and for the tags the debug configuration enables; console lines
/// go to the log files with a copy on standard error. A host's plug-in scanner may talk to its host through its
/// standard output, one answer line per plug-in. Module entries call it
/// before anything else. [any-thread]
void keep_standard_output_free() noexcept;

class Plugin_Instance final : public CORE::I_AudioPlugin {
public:
    static constexpr double k_default_tempo = 120.0;

    /// A new instance with a started core; creation is serialised across the
    /// process. Null when the core could not be made (the reason is logged);
    /// never throws. [main-thread]
    static std::unique_ptr<Plugin_Instance> create(int32_t host_kind) noexcept;
    ~Plugin_Instance() override;
    Plugin_Instance(const Plugin_Instance&) = delete;
    Plugin_Instance& operator=(const Plugin_Instance&) = delete;

    const Plugin_Config& config() const noexcept { return k_orva_config; }
    /// The product core (never null while the instance lives).
    CORE::IMPL::ORVA& core() noexcept { return *core_; }
    /// False when the core started without its data (no parameters, no
    /// engine): audio then passes through unchanged.
    bool core_ready() const noexcept { return core_ready_; }

    // ---- parameters (read-only for the host) -------------------------------
    int32_t param_count() const noexcept { return static_cast<int32_t>(params_->size()); }
    const Host_Param& param(int32_t i) const { return (*params_)[static_cast<std::size_t>(i)]; }
    /// Host parameter `i`'s plain value: the core's value, as the host's
    /// range and steps hold it (the default for a placeholder). The host
    /// parameters are read-only: no host write changes them. [main-thread]
    double param_value(int32_t i) const noexcept;
    /// The editor changed core parameter `i` to `plain`: tells the host.
    /// Indices outside the host parameters are ignored. [main-thread]
    void send_param_to_host(int32_t i, double plain);

    // ---- data folders ---------------------------------------------------------
    /// Readies the user's data folders for this instance (see above); the
    /// activation, a state load and the editor call it. What the install
    /// changed under the core is read again under its parameter lock.
    /// [main-thread]
    void prepare_data() noexcept;

    // ---- processing set-up ------------------------------------------------
    /// The host's sample rate and maximum block size: a changed rate goes to
    /// the core as the standalone's device change does, a changed block size
    /// reconfigures the core's buffers. A size of 0 (the host names no
    /// largest block) gives buffers of the core's default size, which serve
    /// blocks of any length. False for a rate that is not a
    /// positive finite number up to `k_max_sample_rate`, or a negative size
    /// (nothing changes). [main-thread & not processing]
    bool setup_processing(double sample_rate, int32_t max_block_size) noexcept;
    /// The highest sample rate a host may set: the engine's highest (its
    /// limiter's). Past it the filter design's frequency grid overflows.
    static const double k_max_sample_rate;
    double sample_rate() const noexcept { return sample_rate_.load(std::memory_order_acquire); }
    int32_t max_block_size() const noexcept { return block_size_.load(std::memory_order_acquire); }

    // ---- audio --------------------------------------------------------------
    /// One block of 32-bit planar audio. Fewer than two channels either way,
    /// a null channel or null arrays: the block is skipped (outputs
    /// untouched). `frames` 0 does nothing; any length is processed (the core
    /// runs long blocks in pieces). `tempo_bpm` is the host's tempo; a
    /// binding whose host gives none passes `k_default_tempo`. In and out may
    /// be the same memory. [audio-thread]
    void process(const float* const* in, int32_t in_channels, float* const* out, int32_t out_channels,
                 int32_t frames, double tempo_bpm) noexcept;
    void set_bypass(bool on) noexcept { bypass_.store(on, std::memory_order_release); }
    bool bypassed() const noexcept { return bypass_.load(std::memory_order_acquire); }

    // ---- main-thread tasks --------------------------------------------------
    void set_host_hooks(Host_Hooks hooks) { hooks_ = std::move(hooks); }
    Editor_Hooks& editor_hooks() noexcept { return editor_; }
    /// Applies a published tempo and brings the latency told to the host up
    /// to the parameters and rate (see the latency flow above). The binding
    /// calls it from host timers and from its other main-thread entries.
    /// [main-thread]
    Main_Thread_Result run_main_thread_tasks(Latency_Report report = Latency_Report::tell_host) noexcept;
    /// The latency the current parameters give at the host's rate: what the
    /// engine adds once it runs them. 0 while the core has no data.
    /// [main-thread]
    int32_t latency_for_parameters() const noexcept;
    /// The latency last reported to the host. [any-thread]
    int32_t reported_latency() const noexcept { return reported_latency_.load(std::memory_order_acquire); }

    // ---- state --------------------------------------------------------------
    /// Appends the state chunk; false (nothing appended) when the core has no
    /// data or could not give its document. [main-thread]
    bool save_state(Byte_Buffer& buf) noexcept;
    /// Reads the chunk at `pos` and gives its text to the core, which applies
    /// it whole or refuses it. Returns the position after the chunk (also
    /// when the core refused the text or has no data), or -1 when the chunk
    /// is damaged (its length runs past the data) or could not be read;
    /// nothing changes unless the core applied it. `applied` tells whether
    /// the core took the document. [main-thread]
    int64_t load_state(const uint8_t* data, std::size_t size, int64_t pos, bool* applied = nullptr) noexcept;

    // ---- I_AudioPlugin (called by the core) ---------------------------------
    /// The latency the core published last from `process`. [any-thread]
    int32_t get_latency() const override { return published_latency_.load(std::memory_order_acquire); }
    /// Publishes the engine's latency (no host is told from here). [audio-thread]
    void set_latency(int32_t samples) override;
    double get_host_sample_rate() const override { return sample_rate(); }
    int32_t get_host_block_size() const override { return max_block_size(); }

private:
    Plugin_Instance();
    void start_core(int32_t host_kind);

    std::unique_ptr<CORE::IMPL::ORVA> core_;
    bool core_ready_ = false;
    int32_t tempo_index_ = -1;
    /// Never null; shared with the instances whose cores copied the same
    /// declared table (their host parameters are alike).
    std::shared_ptr<const std::vector<Host_Param>> params_;
    int32_t core_param_count_ = 0; ///< host parameters backed by a core parameter
    std::atomic<double> sample_rate_;
    std::atomic<int32_t> block_size_;
    std::atomic<bool> bypass_{false};
    std::atomic<double> published_tempo_{k_default_tempo};
    std::atomic<int32_t> published_latency_{0};
    std::atomic<int32_t> reported_latency_{0};
    Host_Hooks hooks_;
    Editor_Hooks editor_;
};

} // namespace QEV::PLUG
