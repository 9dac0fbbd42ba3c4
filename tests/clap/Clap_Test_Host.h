#pragma once
// A CLAP host of our own for the tests: loads the built QK_Orva.clap with
// dlopen as a host would, offers the host extensions the plug-in asks for
// and records every request, and provides streams, event lists and audio
// blocks to drive an instance.

#include "clap/clap_abi.h"
#include "support/Temp_Dir.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace claptest {

/// Points the XDG folders at a temporary folder for the whole program, so
/// instances never touch the user's data.
void use_temporary_xdg_folders();

/// The loaded module (the built one unless another file is named); dlclose
/// on destruction.
class Module {
public:
    explicit Module(std::string file = path());
    ~Module();
    Module(const Module&) = delete;
    Module& operator=(const Module&) = delete;

    const clap_plugin_entry_t* entry() const { return entry_; }
    /// entry->init with the module's file.
    bool init() const;
    /// The plug-in factory (null when the entry gives none).
    const clap_plugin_factory_t* factory() const;
    static const char* path();

private:
    std::string file_;
    void* handle_ = nullptr;
    const clap_plugin_entry_t* entry_ = nullptr;
};

/// The host side: a clap_host_t whose callbacks count what the plug-in asks
/// for and note calls that arrived on the wrong thread.
class Host {
public:
    Host();
    const clap_host_t* clap() const { return &host_; }

    /// Runs what the plug-in asked for on the main thread, as a host's main
    /// loop would: `on_main_thread` for a callback request, then deactivate
    /// and activate for a restart request. Returns the restarts done.
    int run_main_loop(const clap_plugin_t* plugin, double rate, uint32_t max_frames);

    std::atomic<int> restart_requests{0}, callback_requests{0}, process_requests{0};
    std::atomic<int> latency_changed{0}, latency_changed_outside_activate{0};
    std::atomic<int> param_rescans{0}, flush_requests{0}, dirty_marks{0};
    /// Main-thread-only host calls that came from another thread.
    std::atomic<int> off_main_thread_calls{0};
    std::atomic<int> log_lines{0};
    /// Set by the test around `activate` (latency changes are allowed then).
    std::atomic<bool> activating{false};
    std::thread::id main_thread = std::this_thread::get_id();
    bool offer_extensions = true;

    // The editor's host side: resize requests (granted when `grant_resize`,
    // by calling the plug-in's gui.set_size as a host does from its loop),
    // timers and watched descriptors.
    std::vector<std::pair<uint32_t, uint32_t>> resize_requests;
    bool grant_resize = true;
    std::vector<std::pair<clap_id, uint32_t>> timers; ///< id, period
    std::vector<int> fds;
    /// Runs the host's loop for the editor: each watched descriptor, then
    /// each timer once; granted resize requests are applied after.
    void run_gui(const clap_plugin_t* plugin);

    /// Activates with `activating` set; false when the plug-in refused.
    bool activate(const clap_plugin_t* plugin, double rate, uint32_t min_frames, uint32_t max_frames);

private:
    static Host& self(const clap_host_t* h) { return *static_cast<Host*>(h->host_data); }
    void check_main_thread() {
        if (std::this_thread::get_id() != main_thread)
            ++off_main_thread_calls;
    }

    clap_host_t host_{};
    clap_host_latency_t latency_{};
    clap_host_params_t params_{};
    clap_host_state_t state_{};
    clap_host_thread_check_t thread_check_{};
    clap_host_log_t log_{};
    clap_host_gui_t gui_{};
    clap_host_timer_support_t timer_{};
    clap_host_posix_fd_support_t fd_{};
    clap_id next_timer_ = 1;
    std::vector<std::pair<uint32_t, uint32_t>> pending_sizes_;
};

/// An output stream collecting bytes, taking at most `max_per_write` a call.
class Out_Stream {
public:
    explicit Out_Stream(uint64_t max_per_write = UINT64_MAX);
    const clap_ostream_t* clap() const { return &stream_; }
    std::vector<uint8_t> bytes;
    /// Fail every write after this many bytes (UINT64_MAX: never).
    uint64_t fail_after = UINT64_MAX;

private:
    clap_ostream_t stream_{};
    uint64_t max_per_write_;
};

/// An input stream over a byte vector, giving at most `max_per_read` a call
/// (one by default, the hardest case for a reader).
class In_Stream {
public:
    explicit In_Stream(std::vector<uint8_t> data, uint64_t max_per_read = 1);
    const clap_istream_t* clap() const { return &stream_; }
    /// Report a read error once this many bytes were given (UINT64_MAX: never).
    uint64_t fail_after = UINT64_MAX;
    uint64_t position() const { return pos_; }

private:
    clap_istream_t stream_{};
    std::vector<uint8_t> data_;
    uint64_t pos_ = 0;
    uint64_t max_per_read_;
};

/// A host event list; events are kept in the order added.
class Event_List {
public:
    Event_List();
    const clap_input_events_t* in() const { return &in_; }
    const clap_output_events_t* out() const { return &out_; }

    void add_param_value(clap_id id, double value, uint32_t time = 0);
    void add_transport(double tempo, uint32_t flags, uint32_t time = 0);
    /// An event of a space the plug-in does not know.
    void add_foreign(uint32_t time = 0);
    void clear() { events_.clear(); }
    std::size_t size() const { return events_.size(); }
    /// Events the plug-in pushed to the output list.
    std::vector<std::vector<uint8_t>> pushed;

private:
    std::vector<std::vector<uint8_t>> events_;
    clap_input_events_t in_{};
    clap_output_events_t out_{};
};

/// One stereo-in, stereo-out block with its clap_process_t.
class Stereo_Block {
public:
    explicit Stereo_Block(uint32_t frames);
    /// Fills the inputs with a sine of the given amplitude.
    void fill_sine(float amplitude, double cycles_per_frame = 0.01);
    clap_process_t& process() { return process_; }
    /// Sets the transport (null: none).
    void set_transport(const clap_event_transport_t* t) { process_.transport = t; }
    void set_events(Event_List& events) {
        process_.in_events = events.in();
        process_.out_events = events.out();
    }
    std::vector<float> in[2], out[2];
    float* in_ptrs[2];
    float* out_ptrs[2];
    clap_audio_buffer_t in_buffer{}, out_buffer{};

private:
    clap_process_t process_{};
    Event_List empty_events_;
};

/// A transport event carrying a tempo.
clap_event_transport_t make_transport(double tempo, bool has_tempo = true);

/// Holds a created plug-in and destroys it.
struct Instance {
    const clap_plugin_t* plugin = nullptr;
    Instance() = default;
    explicit Instance(const clap_plugin_t* p) : plugin(p) {}
    ~Instance() { reset(); }
    Instance(const Instance&) = delete;
    Instance& operator=(const Instance&) = delete;
    void reset() {
        if (plugin != nullptr) plugin->destroy(plugin);
        plugin = nullptr;
    }
    template <class T> const T* ext(const char* id) const {
        return static_cast<const T*>(plugin->get_extension(plugin, id));
    }
};

using testsupport::thread_count;
using testsupport::thread_count_settled;

/// Switches LC_ALL to a locale whose decimal mark is a comma, building one
/// with localedef into a temporary folder when none is installed; false
/// when neither works. `restore_locale` goes back to "C".
bool use_comma_locale();
void restore_locale();

/// The state document of a saved chunk (after its 4-byte count), and a
/// chunk made from a document.
std::string chunk_text(const std::vector<uint8_t>& chunk);
std::vector<uint8_t> make_chunk(const std::string& text);
/// `text` with the value of `key` in the "data" section replaced.
std::string with_value(std::string text, const std::string& key, const std::string& value);

/// A created and initialised instance of the module's plug-in, with its
/// host and the module held open.
struct Session {
    Module module;
    Host host;
    const clap_plugin_factory_t* factory = nullptr;
    Instance inst;

    Session();
    ~Session();
    const clap_plugin_t* plugin() const { return inst.plugin; }
    const clap_plugin_params_t* params() const { return inst.ext<clap_plugin_params_t>(CLAP_EXT_PARAMS); }
    const clap_plugin_state_t* state() const { return inst.ext<clap_plugin_state_t>(CLAP_EXT_STATE); }
    const clap_plugin_latency_t* latency() const { return inst.ext<clap_plugin_latency_t>(CLAP_EXT_LATENCY); }
    /// Saves through a stream taking one byte per write (empty on failure).
    std::vector<uint8_t> save() const;
    /// Loads through a stream giving one byte per read.
    bool load(const std::vector<uint8_t>& chunk) const;
    /// Host parameter id of the parameter named `name` (CLAP_INVALID_ID if none).
    clap_id param_id(const std::string& name) const;
    /// Processes blocks and runs the host's main loop until `done` holds or
    /// a generous number of rounds passed (the core hands settings to the
    /// audio side on its timer); returns `done()`.
    template <class Done> bool pump(Stereo_Block& block, double rate, uint32_t max_frames, Done done);
};

template <class Done> bool Session::pump(Stereo_Block& block, double rate, uint32_t max_frames, Done done) {
    for (int round = 0; round < 3000 && !done(); ++round) {
        plugin()->process(plugin(), &block.process());
        host.run_main_loop(plugin(), rate, max_frames);
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return done();
}

} // namespace claptest
