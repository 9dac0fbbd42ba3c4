/*
 * Adapts one plug-in instance to the CLAP C interface: the host calls the functions in
 * `Clap_Thunks`, which recover the object from `plugin_data` and forward to `Clap_Plugin`. Calls
 * that need the instance fail until `init` has made it. `process` runs the audio and asks for a
 * main-thread callback when the tempo or the engine's latency moves; a changed latency then
 * reaches the host through a restart and `activate`. Edits made in the editor wait in `ui_edits_`
 * and leave as output events from `process` or a flush. The editor is created first, opened by
 * `gui_set_parent`, driven by timer and descriptor calls, and destroyed last.
 */
#include "core/Product_Info.h"
#include "clap/Clap_Plugin.h"

#include "clap/Clap_Streams.h"
#include "foundation/Debug_Log.h"
#include "plugin/Plugin_Instance.h"
#include "plugin/State_Chunk.h"
#include "plugin/X11_Editor.h"

#include <cmath>
#include <cstring>
#include <limits>
#include <new>
#include <string>

namespace QEV::CLAP {
namespace {

// Cuts the text to fit and terminates it whenever there is room for a byte: "Main In" in a
// capacity of 4 becomes "Mai". The count is in bytes, not characters.
void copy_text(char* out, std::size_t capacity, const std::string& text) noexcept {
    if (capacity == 0) return;
    const std::size_t n = std::min(capacity - 1, text.size());
    std::memcpy(out, text.data(), n);
    out[n] = '\0';
}

// NaN counts as equal to NaN here. With a plain comparison a host that keeps sending NaN would
// look like a tempo change in every block and cause a main-thread request each time.
bool same_tempo(double a, double b) noexcept { return a == b || (std::isnan(a) && std::isnan(b)); }

/// A usable stereo buffer: 32-bit data, at least two channels, both present.
bool usable_stereo(const clap_audio_buffer_t* buffers, uint32_t count) noexcept {
    // The order of the tests matters: the channel count is known to be at least two before the
    // second channel pointer is read. Buffers after the first are not looked at.
    return buffers != nullptr && count >= 1 && buffers[0].data32 != nullptr && buffers[0].channel_count >= 2 &&
           buffers[0].data32[0] != nullptr && buffers[0].data32[1] != nullptr;
}

} // namespace

// The C entry points of the records: each finds its instance and forwards;
// a call with a null or foreign record answers as "nothing there".
struct Clap_Thunks {
    static bool init(const clap_plugin_t* p) {
        Clap_Plugin* me = Clap_Plugin::self(p);
        return me != nullptr && me->init();
    }
    // The record handed to the host is a member of the object, so the host's pointer is dead after
    // this call. Deleting null does nothing.
    static void destroy(const clap_plugin_t* p) { delete Clap_Plugin::self(p); }
    static bool activate(const clap_plugin_t* p, double rate, uint32_t min_frames, uint32_t max_frames) {
        Clap_Plugin* me = Clap_Plugin::self(p);
        return me != nullptr && me->activate(rate, min_frames, max_frames);
    }
    static void deactivate(const clap_plugin_t* p) {
        if (Clap_Plugin* me = Clap_Plugin::self(p)) me->deactivate();
    }
    static bool start_processing(const clap_plugin_t* p) {
        Clap_Plugin* me = Clap_Plugin::self(p);
        return me != nullptr && me->instance_ != nullptr;
    }
    static void stop_processing(const clap_plugin_t*) {}
    static void reset(const clap_plugin_t*) {}
    static clap_process_status process(const clap_plugin_t* p, const clap_process_t* process) {
        Clap_Plugin* me = Clap_Plugin::self(p);
        return me != nullptr ? me->process(process) : CLAP_PROCESS_ERROR;
    }
    static const void* get_extension(const clap_plugin_t* p, const char* id) {
        Clap_Plugin* me = Clap_Plugin::self(p);
        return me != nullptr ? me->get_extension(id) : nullptr;
    }
    static void on_main_thread(const clap_plugin_t* p) {
        if (Clap_Plugin* me = Clap_Plugin::self(p)) me->on_main_thread();
    }

    static uint32_t port_count(const clap_plugin_t* p, bool) {
        Clap_Plugin* me = Clap_Plugin::self(p);
        // One port in each direction, so the direction argument makes no difference to the count.
        return me != nullptr && me->instance_ != nullptr ? 1u : 0u;
    }
    static bool port_info(const clap_plugin_t* p, uint32_t index, bool is_input, clap_audio_port_info_t* info) {
        Clap_Plugin* me = Clap_Plugin::self(p);
        return me != nullptr && me->audio_port_info(index, is_input, info);
    }

    static uint32_t param_count(const clap_plugin_t* p) {
        Clap_Plugin* me = Clap_Plugin::self(p);
        return me != nullptr && me->instance_ != nullptr ? static_cast<uint32_t>(me->instance_->param_count()) : 0u;
    }
    static bool param_info(const clap_plugin_t* p, uint32_t index, clap_param_info_t* info) {
        Clap_Plugin* me = Clap_Plugin::self(p);
        return me != nullptr && me->param_info(index, info);
    }
    static bool param_value(const clap_plugin_t* p, clap_id id, double* value) {
        Clap_Plugin* me = Clap_Plugin::self(p);
        return me != nullptr && me->param_value(id, value);
    }
    static bool value_to_text(const clap_plugin_t* p, clap_id id, double value, char* out, uint32_t capacity) {
        Clap_Plugin* me = Clap_Plugin::self(p);
        return me != nullptr && me->param_value_to_text(id, value, out, capacity);
    }
    static bool text_to_value(const clap_plugin_t* p, clap_id id, const char* text, double* value) {
        Clap_Plugin* me = Clap_Plugin::self(p);
        return me != nullptr && me->param_text_to_value(id, text, value);
    }
    static void params_flush(const clap_plugin_t* p, const clap_input_events_t* in, const clap_output_events_t* out) {
        if (Clap_Plugin* me = Clap_Plugin::self(p)) {
            // Lets edits reach the host while no audio is processed. CLAP does not allow a flush
            // to run at the same time as `process`, which is why both can take from the queue and
            // share the held edit without a lock.
            me->params_flush(in);
            me->push_ui_edits(out);
        }
    }

    static bool state_save(const clap_plugin_t* p, const clap_ostream_t* stream) {
        Clap_Plugin* me = Clap_Plugin::self(p);
        return me != nullptr && me->save_state(stream);
    }
    static bool state_load(const clap_plugin_t* p, const clap_istream_t* stream) {
        Clap_Plugin* me = Clap_Plugin::self(p);
        return me != nullptr && me->load_state(stream);
    }

    static uint32_t latency(const clap_plugin_t* p) {
        Clap_Plugin* me = Clap_Plugin::self(p);
        return me != nullptr ? me->latency() : 0u;
    }

    static bool gui_api_supported(const clap_plugin_t*, const char* api, bool is_floating) {
        return api != nullptr && std::strcmp(api, CLAP_WINDOW_API_X11) == 0 && !is_floating;
    }
    static bool gui_preferred_api(const clap_plugin_t*, const char** api, bool* is_floating) {
        if (api == nullptr || is_floating == nullptr) return false;
        *api = CLAP_WINDOW_API_X11;
        *is_floating = false;
        return true;
    }
    static bool gui_create(const clap_plugin_t* p, const char* api, bool is_floating) {
        Clap_Plugin* me = Clap_Plugin::self(p);
        return me != nullptr && me->gui_create(api, is_floating);
    }
    static void gui_destroy(const clap_plugin_t* p) {
        if (Clap_Plugin* me = Clap_Plugin::self(p)) me->gui_destroy();
    }
    static bool gui_set_scale(const clap_plugin_t* p, double scale) {
        Clap_Plugin* me = Clap_Plugin::self(p);
        return me != nullptr && me->gui_set_scale(scale);
    }
    static bool gui_get_size(const clap_plugin_t* p, uint32_t* w, uint32_t* h) {
        Clap_Plugin* me = Clap_Plugin::self(p);
        return me != nullptr && me->gui_get_size(w, h);
    }
    static bool gui_can_resize(const clap_plugin_t*) { return true; }
    static bool gui_resize_hints(const clap_plugin_t*, clap_gui_resize_hints_t* hints) {
        if (hints == nullptr) return false;
        hints->can_resize_horizontally = true;
        hints->can_resize_vertically = true;
        hints->preserve_aspect_ratio = true;
        // The ratio comes from the editor's configured size, the same source for width and height,
        // so the host can keep the proportions while the user drags.
        hints->aspect_ratio_width = static_cast<uint32_t>(PLUG::k_orva_config.editor_width);
        hints->aspect_ratio_height = static_cast<uint32_t>(PLUG::k_orva_config.editor_height);
        return true;
    }
    static bool gui_adjust_size(const clap_plugin_t* p, uint32_t* w, uint32_t* h) {
        Clap_Plugin* me = Clap_Plugin::self(p);
        return me != nullptr && me->gui_adjust_size(w, h);
    }
    static bool gui_set_size(const clap_plugin_t* p, uint32_t w, uint32_t h) {
        Clap_Plugin* me = Clap_Plugin::self(p);
        return me != nullptr && me->gui_set_size(w, h);
    }
    static bool gui_set_parent(const clap_plugin_t* p, const clap_window_t* window) {
        Clap_Plugin* me = Clap_Plugin::self(p);
        return me != nullptr && me->gui_set_parent(window);
    }
    // Transient windows belong to floating editors, which `gui_api_supported` and `gui_create`
    // refuse.
    static bool gui_set_transient(const clap_plugin_t*, const clap_window_t*) { return false; }
    static void gui_suggest_title(const clap_plugin_t*, const char*) {}
    static bool gui_show(const clap_plugin_t* p) {
        Clap_Plugin* me = Clap_Plugin::self(p);
        if (me == nullptr || me->editor_ == nullptr) return false;
        me->editor_->on_shown();
        return true;
    }
    static bool gui_hide(const clap_plugin_t* p) {
        Clap_Plugin* me = Clap_Plugin::self(p);
        return me != nullptr && me->editor_ != nullptr;
    }
    static void timer(const clap_plugin_t* p, clap_id id) {
        if (Clap_Plugin* me = Clap_Plugin::self(p)) me->on_timer(id);
    }
    static void fd(const clap_plugin_t* p, int fd, clap_posix_fd_flags_t) {
        if (Clap_Plugin* me = Clap_Plugin::self(p)) me->on_fd(fd);
    }

    // The tables are filled by position, so the order must follow the CLAP structures. Functions
    // with the same signature, such as show and hide, could be swapped without a compile error.
    // Being static, the tables outlive each instance, and `get_extension` can hand out their
    // addresses.
    static constexpr clap_plugin_gui_t gui{&gui_api_supported, &gui_preferred_api, &gui_create,     &gui_destroy,
                                           &gui_set_scale,     &gui_get_size,      &gui_can_resize, &gui_resize_hints,
                                           &gui_adjust_size,   &gui_set_size,      &gui_set_parent, &gui_set_transient,
                                           &gui_suggest_title, &gui_show,          &gui_hide};
    static constexpr clap_plugin_timer_support_t timer_support{&timer};
    static constexpr clap_plugin_posix_fd_support_t fd_support{&fd};
    static constexpr clap_plugin_audio_ports_t audio_ports{&port_count, &port_info};
    static constexpr clap_plugin_params_t params{&param_count,   &param_info,    &param_value,
                                                 &value_to_text, &text_to_value, &params_flush};
    static constexpr clap_plugin_state_t state{&state_save, &state_load};
    static constexpr clap_plugin_latency_t latency_ext{&latency};
};

const clap_plugin_t* create_plugin_instance(const clap_plugin_descriptor_t* desc, const clap_host_t* host) noexcept {
    // Allocation failure gives null instead of an exception, as the caller is a C host. On success
    // the host owns the plug-in and ends it through `destroy`.
    auto* plugin = new (std::nothrow) Clap_Plugin(desc, host);
    return plugin != nullptr ? plugin->clap() : nullptr;
}

Clap_Plugin::Clap_Plugin(const clap_plugin_descriptor_t* desc, const clap_host_t* host) : host_(host) {
    plugin_.desc = desc;
    // The record points back at this object, which is how `self` finds it; the object must
    // therefore stay at its address for as long as the host has the record.
    plugin_.plugin_data = this;
    plugin_.init = &Clap_Thunks::init;
    plugin_.destroy = &Clap_Thunks::destroy;
    plugin_.activate = &Clap_Thunks::activate;
    plugin_.deactivate = &Clap_Thunks::deactivate;
    plugin_.start_processing = &Clap_Thunks::start_processing;
    plugin_.stop_processing = &Clap_Thunks::stop_processing;
    plugin_.reset = &Clap_Thunks::reset;
    plugin_.process = &Clap_Thunks::process;
    plugin_.get_extension = &Clap_Thunks::get_extension;
    plugin_.on_main_thread = &Clap_Thunks::on_main_thread;
}

// A host may destroy the plug-in with its editor still there. The timer and descriptor have to be
// unregistered before the object goes, or the host would call into freed memory.
Clap_Plugin::~Clap_Plugin() { gui_destroy(); }

Clap_Plugin* Clap_Plugin::self(const clap_plugin_t* p) noexcept {
    return p != nullptr ? static_cast<Clap_Plugin*>(p->plugin_data) : nullptr;
}

bool Clap_Plugin::init() noexcept {
    // A repeated call succeeds without making a second instance or replacing the hooks.
    if (instance_ != nullptr) return true;
    // CLAP forbids asking the host for extensions before `init`, so this is not done in the
    // constructor. An extension the host lacks stays null, and each later use tests both the table
    // and the function in it.
    if (host_ != nullptr && host_->get_extension != nullptr) {
        host_latency_ = static_cast<const clap_host_latency_t*>(host_->get_extension(host_, CLAP_EXT_LATENCY));
        host_params_ = static_cast<const clap_host_params_t*>(host_->get_extension(host_, CLAP_EXT_PARAMS));
        host_gui_ = static_cast<const clap_host_gui_t*>(host_->get_extension(host_, CLAP_EXT_GUI));
        host_timer_ =
            static_cast<const clap_host_timer_support_t*>(host_->get_extension(host_, CLAP_EXT_TIMER_SUPPORT));
        host_fd_ =
            static_cast<const clap_host_posix_fd_support_t*>(host_->get_extension(host_, CLAP_EXT_POSIX_FD_SUPPORT));
    }
    instance_ = PLUG::Plugin_Instance::create(CORE::k_host_clap);
    if (instance_ == nullptr) return false;
    try {
        PLUG::Host_Hooks hooks;
        // The instance reports a changed latency on the main thread; an
        // active plug-in needs the host to re-activate it to be told.
        hooks.latency_changed = [this](int32_t) {
            // The exchange comes last, so the flag is set only when a request really goes out.
            // Further latency changes then stay quiet until `activate` clears it, and the host
            // gets one restart request for a run of changes.
            if (active_ && host_ != nullptr && host_->request_restart != nullptr &&
                !restart_pending_.exchange(true, std::memory_order_acq_rel))
                host_->request_restart(host_);
        };
        hooks.param_edited = [this](int32_t index, double plain) { queue_ui_edit(index, plain); };
        instance_->set_host_hooks(std::move(hooks));
    } catch (...) {
        // Without this the next `init` would find an instance, return true at once and leave it
        // without hooks.
        instance_.reset();
        return false;
    }
    // The starting value against which `activate` looks for a change. A negative latency is raised
    // to 0 first, since -1 cast to unsigned would read as 4294967295.
    host_latency_value_ = static_cast<uint32_t>(std::max(0, instance_->reported_latency()));
    return true;
}

bool Clap_Plugin::activate(double sample_rate, uint32_t /*min_frames*/, uint32_t max_frames) noexcept {
    if (instance_ == nullptr || active_) return false;
    // The instance takes a signed block size, so a larger host value is clamped to the largest
    // int32 rather than turning negative.
    const auto block = static_cast<int32_t>(std::min<uint32_t>(max_frames, std::numeric_limits<int32_t>::max()));
    if (!instance_->setup_processing(sample_rate, block)) return false;
    // This activation answers any restart asked for earlier, so the next latency change may ask
    // again.
    restart_pending_.store(false, std::memory_order_release);
    // The latency the parameters give at this rate, told below as the
    // protocol allows while activating.
    (void)instance_->run_main_thread_tasks(PLUG::Latency_Report::at_activation);
    // Set after the tasks above on purpose: the latency hook asks for a restart only while active,
    // and a change found during activation is reported directly below instead.
    active_ = true;
    const auto now = static_cast<uint32_t>(std::max(0, instance_->reported_latency()));
    // The host is told only of a real change: with 0 stored and 512 now, the new value is stored
    // first, so that a host calling `latency` from inside `changed` reads 512.
    if (now != host_latency_value_) {
        host_latency_value_ = now;
        if (host_latency_ != nullptr && host_latency_->changed != nullptr) host_latency_->changed(host_);
    }
    return true;
}

void Clap_Plugin::deactivate() noexcept {
    if (instance_ == nullptr) return;
    // Cleared before the tasks run, so a latency change they find asks for no restart of a plug-in
    // that is being stopped. The next `activate` compares and reports it.
    active_ = false;
    run_main_thread_tasks();
}

clap_process_status Clap_Plugin::process(const clap_process_t* p) noexcept {
    if (instance_ == nullptr || p == nullptr) return CLAP_PROCESS_ERROR;
    // The host's tempo, from the block's transport or a transport event in
    // the block; the default tempo when it gives none.
    double tempo = PLUG::Plugin_Instance::k_default_tempo;
    // Tempo sources in rising priority: the default, the block's transport, then a transport event
    // in the block. A block with 120 in its transport and 140 in an event runs at 140 from its
    // first frame.
    if (p->transport != nullptr && (p->transport->flags & CLAP_TRANSPORT_HAS_TEMPO) != 0)
        tempo = p->transport->tempo;
    bool event_tempo_given = false;
    const double event_tempo = take_events(p->in_events, &event_tempo_given);
    if (event_tempo_given) tempo = event_tempo;

    const uint32_t frames = std::min<uint32_t>(p->frames_count, std::numeric_limits<int32_t>::max());
    // Without a usable output no audio is processed or written, but the events, the edits and the
    // latency check of this block still go ahead.
    if (usable_stereo(p->audio_outputs, p->audio_outputs_count)) {
        float* const* out = p->audio_outputs[0].data32;
        if (usable_stereo(p->audio_inputs, p->audio_inputs_count)) {
            instance_->process(p->audio_inputs[0].data32, 2, out, 2, static_cast<int32_t>(frames), tempo);
        } else {
            // No usable input: silence rather than whatever the host left there.
            std::memset(out[0], 0, sizeof(float) * frames);
            std::memset(out[1], 0, sizeof(float) * frames);
        }
    }

    push_ui_edits(p->out_events);

    // A new tempo, or a new delay in the engine (its settings changed),
    // gets the main thread to look.
    const bool tempo_changed = !tempo_seen_ || !same_tempo(tempo, last_tempo_);
    const int32_t engine_latency = instance_->get_latency();
    // Both values are stored as soon as either differs, so a lasting change makes one request
    // instead of one per block.
    if (engine_latency != engine_latency_seen_ || tempo_changed) {
        last_tempo_ = tempo;
        tempo_seen_ = true;
        engine_latency_seen_ = engine_latency;
        request_main_thread_callback();
    }
    return CLAP_PROCESS_CONTINUE;
}

const void* Clap_Plugin::get_extension(const char* id) const noexcept {
    if (id == nullptr) return nullptr;
    if (std::strcmp(id, CLAP_EXT_AUDIO_PORTS) == 0) return &Clap_Thunks::audio_ports;
    if (std::strcmp(id, CLAP_EXT_PARAMS) == 0) return &Clap_Thunks::params;
    if (std::strcmp(id, CLAP_EXT_STATE) == 0) return &Clap_Thunks::state;
    if (std::strcmp(id, CLAP_EXT_LATENCY) == 0) return &Clap_Thunks::latency_ext;
    if (std::strcmp(id, CLAP_EXT_GUI) == 0) return &Clap_Thunks::gui;
    if (std::strcmp(id, CLAP_EXT_TIMER_SUPPORT) == 0) return &Clap_Thunks::timer_support;
    if (std::strcmp(id, CLAP_EXT_POSIX_FD_SUPPORT) == 0) return &Clap_Thunks::fd_support;
    return nullptr;
}

void Clap_Plugin::on_main_thread() noexcept {
    // Cleared before the work, not after: a request that arrives while the tasks run then gets a
    // callback of its own instead of being swallowed by the old flag.
    callback_pending_.store(false, std::memory_order_release);
    run_main_thread_tasks();
}

void Clap_Plugin::run_main_thread_tasks() noexcept {
    if (instance_ != nullptr) (void)instance_->run_main_thread_tasks();
}

void Clap_Plugin::request_main_thread_callback() noexcept {
    if (host_ == nullptr || host_->request_callback == nullptr) return;
    // Requests made before the host has answered fold into one callback. The atomic flag is needed
    // because the audio thread sets it and the main thread clears it.
    if (!callback_pending_.exchange(true, std::memory_order_acq_rel)) host_->request_callback(host_);
}

// ---- audio ports ---------------------------------------------------------------

bool Clap_Plugin::audio_port_info(uint32_t index, bool is_input, clap_audio_port_info_t* info) const noexcept {
    if (instance_ == nullptr || index != 0 || info == nullptr) return false;
    *info = clap_audio_port_info_t{};
    // Input and output both use id 0. `in_place_pair` below names the port of the other direction
    // by that id.
    info->id = 0;
    copy_text(info->name, sizeof info->name, is_input ? "Main In" : "Main Out");
    info->flags = CLAP_AUDIO_PORT_IS_MAIN;
    info->channel_count = 2;
    info->port_type = CLAP_PORT_STEREO;
    info->in_place_pair = 0; // the core accepts in and out as the same memory
    return true;
}

// ---- parameters ------------------------------------------------------------------

bool Clap_Plugin::valid_param(clap_id id) const noexcept {
    // A parameter's id is its index: with ten parameters, 0 to 9 pass. CLAP_INVALID_ID, the
    // largest 32-bit value, fails the comparison without a test of its own.
    return instance_ != nullptr && id < static_cast<uint32_t>(instance_->param_count());
}

uint32_t param_info_flags(const PLUG::Host_Param& hp) noexcept {
    // Read-only: the values follow the core and host values are ignored. A
    // core parameter marked automatable is not offered for automation
    // either: a host would record and play back writes that change nothing.
    uint32_t flags = CLAP_PARAM_IS_READONLY;
    if (hp.shape != PLUG::Host_Param::Shape::continuous) flags |= CLAP_PARAM_IS_STEPPED;
    // An enumerated parameter is also not continuous, so it carries the stepped flag as well,
    // which CLAP requires beside the enum flag.
    if (hp.shape == PLUG::Host_Param::Shape::enumerated) flags |= CLAP_PARAM_IS_ENUM;
    return flags;
}

bool Clap_Plugin::param_info(uint32_t index, clap_param_info_t* info) const noexcept {
    if (!valid_param(index) || info == nullptr) return false;
    const PLUG::Host_Param& hp = instance_->param(static_cast<int32_t>(index));
    *info = clap_param_info_t{};
    // Because the id is the position, inserting or reordering parameters changes what an id stored
    // in a host's project refers to.
    info->id = index;
    info->flags = param_info_flags(hp);
    copy_text(info->name, sizeof info->name, hp.name);
    copy_text(info->module, sizeof info->module, hp.group);
    info->min_value = hp.min;
    info->max_value = hp.max;
    info->default_value = hp.def;
    return true;
}

bool Clap_Plugin::param_value(clap_id id, double* value) const noexcept {
    if (!valid_param(id) || value == nullptr) return false;
    *value = instance_->param_value(static_cast<int32_t>(id));
    return true;
}

bool Clap_Plugin::param_value_to_text(clap_id id, double value, char* out, uint32_t capacity) const noexcept {
    if (!valid_param(id) || out == nullptr || capacity == 0) return false;
    try {
        const PLUG::Host_Param& hp = instance_->param(static_cast<int32_t>(id));
        std::string text = hp.format(value);
        // The unit is added for numbers but not for enumerated names: if the formatted value is
        // "-3.0" and the label "dB", the host shows "-3.0 dB".
        if (hp.shape != PLUG::Host_Param::Shape::enumerated && !hp.label.empty()) text += " " + hp.label;
        copy_text(out, capacity, text);
        return true;
    } catch (...) {
        // Building strings can throw, and an exception must not leave a noexcept function called
        // from C, so it becomes a plain failure.
        return false;
    }
}

bool Clap_Plugin::param_text_to_value(clap_id id, const char* text, double* value) const noexcept {
    if (!valid_param(id) || text == nullptr || value == nullptr) return false;
    try {
        double plain = 0.0;
        // The result goes through a local, so the host's value is left untouched when the text
        // does not parse.
        if (!instance_->param(static_cast<int32_t>(id)).parse(text, plain)) return false;
        *value = plain;
        return true;
    } catch (...) {
        return false;
    }
}

void Clap_Plugin::params_flush(const clap_input_events_t* in) noexcept {
    if (instance_ == nullptr) return;
    (void)take_events(in, nullptr); // a tempo outside processing is not applied
}

// Walks the whole event list and returns the last tempo found, whatever its time within the block.
// Without one it returns 0.0, which means nothing unless `tempo_given` was set, so the caller has
// to test the flag first.
double Clap_Plugin::take_events(const clap_input_events_t* in, bool* tempo_given) noexcept {
    double tempo = 0.0;
    if (tempo_given != nullptr) *tempo_given = false;
    if (in == nullptr || in->size == nullptr || in->get == nullptr) return tempo;
    const uint32_t n = in->size(in);
    for (uint32_t i = 0; i < n; ++i) {
        const clap_event_header_t* h = in->get(in, i);
        // Type numbers have a meaning only within their event space; an event from another space
        // could carry the same number as a core transport event.
        if (h == nullptr || h->space_id != CLAP_CORE_EVENT_SPACE_ID) continue;
        // Parameter values from the host are ignored: the parameters are read-only.
        if (h->type == CLAP_EVENT_TRANSPORT && h->size >= sizeof(clap_event_transport_t)) {
            const auto* ev = reinterpret_cast<const clap_event_transport_t*>(h);
            if ((ev->flags & CLAP_TRANSPORT_HAS_TEMPO) != 0) {
                tempo = ev->tempo;
                if (tempo_given != nullptr) *tempo_given = true;
            }
        }
    }
    return tempo;
}

// ---- state -------------------------------------------------------------------------

bool Clap_Plugin::save_state(const clap_ostream_t* stream) noexcept {
    if (instance_ == nullptr || stream == nullptr) return false;
    try {
        PLUG::Byte_Buffer chunk;
        // The chunk is built completely in memory before the first byte is written, so a failure
        // in the instance leaves the stream untouched.
        if (!instance_->save_state(chunk)) return false;
        return write_all(stream, chunk.data(), chunk.size());
    } catch (...) {
        return false;
    }
}

bool Clap_Plugin::load_state(const clap_istream_t* stream) noexcept {
    if (instance_ == nullptr || stream == nullptr) return false;
    try {
        // The chunk as `save_state` wrote it: a 32-bit little-endian count,
        // then the document. The count is checked before anything is read
        // or allocated for it; a short stream refuses the whole chunk.
        PLUG::Byte_Buffer chunk(4);
        if (read_exact(stream, chunk.data(), 4) != Read_Result::ok) return false;
        int32_t count = 0;
        if (!PLUG::read_i32(chunk.data(), chunk.size(), 0, count) || count < 0 || count > PLUG::k_max_state_bytes)
            return false;
        // The count stays in front, because the instance reads the same layout that was saved. A
        // count of 100 makes a chunk of 104 bytes, with the document read in at offset 4.
        chunk.resize(4 + static_cast<std::size_t>(count));
        if (read_exact(stream, chunk.data() + 4, static_cast<uint64_t>(count)) != Read_Result::ok) return false;
        bool applied = false;
        // Two conditions for success: the returned value is not negative and the state was really
        // applied. The main-thread tasks and the host's rescan follow only then.
        if (instance_->load_state(chunk.data(), chunk.size(), 0, &applied) < 0 || !applied) return false;
        run_main_thread_tasks();
        if (host_params_ != nullptr && host_params_->rescan != nullptr)
            host_params_->rescan(host_, CLAP_PARAM_RESCAN_VALUES);
        return true;
    } catch (...) {
        return false;
    }
}

// Returns the value last settled with the host, not the instance's present one. Between a change
// in the engine and the next `activate` the two may differ, and the host keeps the delay it has
// been told of.
uint32_t Clap_Plugin::latency() const noexcept { return instance_ != nullptr ? host_latency_value_ : 0u; }

// ---- parameter edits from the editor -------------------------------------------------

void Clap_Plugin::queue_ui_edit(int32_t index, double plain) noexcept {
    // A negative index is refused here too: -1 becomes 4294967295 as an id, which is beyond the
    // parameter count.
    if (!valid_param(static_cast<clap_id>(index))) return;
    const auto id = static_cast<clap_id>(index);
    // An edit is sent as a complete gesture, so a host sees a begin, the value and an end. The
    // value field of the two gesture records is not read when they are sent.
    const UI_Edit edits[3] = {{CLAP_EVENT_PARAM_GESTURE_BEGIN, id, 0.0},
                              {CLAP_EVENT_PARAM_VALUE, id, plain},
                              {CLAP_EVENT_PARAM_GESTURE_END, id, 0.0}};
    // All three or none, so the host never sees half a gesture.
    if (ui_edits_.write_available() < 3) {
        dlog().print_tag("iplug2", 0, "warning: the host takes no parameter events; an edit was dropped");
        return;
    }
    ui_edits_.push(edits, 3);
    // A host that is not processing would otherwise leave the edit in the queue; this asks it to
    // call the flush, or to process, soon.
    if (host_params_ != nullptr && host_params_->request_flush != nullptr) host_params_->request_flush(host_);
}

// Moves queued edits into the host's list until the queue is empty or the host refuses one. An
// edit taken from the queue is kept in `held_edit_` until it is accepted, so a refusal loses
// nothing and the order of begin, value and end survives across blocks.
void Clap_Plugin::push_ui_edits(const clap_output_events_t* out) noexcept {
    if (out == nullptr || out->try_push == nullptr) return;
    for (;;) {
        if (!holding_edit_) {
            if (!ui_edits_.pop(held_edit_)) return;
            holding_edit_ = true;
        }
        bool pushed = false;
        if (held_edit_.type == CLAP_EVENT_PARAM_VALUE) {
            clap_event_param_value_t ev{};
            // The header gives the size, a time of 0 (the start of the block), the space, the type
            // and no flags.
            ev.header = {sizeof ev, 0, CLAP_CORE_EVENT_SPACE_ID, CLAP_EVENT_PARAM_VALUE, 0};
            ev.param_id = held_edit_.param;
            ev.cookie = nullptr;
            // In CLAP, -1 stands for every note, port, channel and key, so the value applies to
            // the parameter as a whole.
            ev.note_id = -1;
            ev.port_index = -1;
            ev.channel = -1;
            ev.key = -1;
            ev.value = held_edit_.value;
            pushed = out->try_push(out, &ev.header);
        } else {
            clap_event_param_gesture_t ev{};
            // One branch serves both begin and end, as the two share a structure and differ in the
            // type that was queued.
            ev.header = {sizeof ev, 0, CLAP_CORE_EVENT_SPACE_ID, held_edit_.type, 0};
            ev.param_id = held_edit_.param;
            pushed = out->try_push(out, &ev.header);
        }
        // A full list keeps the event for the next block.
        if (!pushed) return;
        holding_edit_ = false;
    }
}

// ---- editor ------------------------------------------------------------------------------

bool Clap_Plugin::gui_create(const char* api, bool is_floating) noexcept {
    // One editor at a time: a second create fails until `gui_destroy` has run.
    if (instance_ == nullptr || editor_ != nullptr) return false;
    if (api == nullptr || std::strcmp(api, CLAP_WINDOW_API_X11) != 0 || is_floating) return false;
    try {
        PLUG::X11_Editor::Host host;
        // The callback keeps `this`, which is valid because the plug-in owns the editor and
        // destroys it in `gui_destroy`, at the latest from its own destructor.
        host.request_resize = [this](int32_t w, int32_t h) {
            return host_gui_ != nullptr && host_gui_->request_resize != nullptr &&
                   host_gui_->request_resize(host_, static_cast<uint32_t>(w), static_cast<uint32_t>(h));
        };
        // This makes the editor object without opening it; that waits for the host's window in
        // `gui_set_parent`.
        editor_ = std::make_unique<PLUG::X11_Editor>(*instance_, std::move(host));
        return true;
    } catch (...) {
        editor_.reset();
        return false;
    }
}

void Clap_Plugin::gui_destroy() noexcept {
    if (editor_ == nullptr) return;
    // The host lets go of the timer and the descriptor before the editor closes. In the other
    // order it could go on polling a descriptor that is closed or already reused for something
    // else.
    if (timer_id_ != CLAP_INVALID_ID && host_timer_ != nullptr && host_timer_->unregister_timer != nullptr)
        host_timer_->unregister_timer(host_, timer_id_);
    timer_id_ = CLAP_INVALID_ID;
    if (watched_fd_ >= 0 && host_fd_ != nullptr && host_fd_->unregister_fd != nullptr)
        host_fd_->unregister_fd(host_, watched_fd_);
    watched_fd_ = -1;
    try {
        editor_->close();
    } catch (...) {
    }
    // Reached even when closing threw, so the plug-in is always left without an editor and a new
    // one can be created.
    editor_.reset();
}

bool Clap_Plugin::gui_set_scale(double scale) noexcept {
    if (editor_ == nullptr) return false;
    try {
        editor_->set_content_scale(scale);
        return true;
    } catch (...) {
        return false;
    }
}

bool Clap_Plugin::gui_get_size(uint32_t* width, uint32_t* height) noexcept {
    if (editor_ == nullptr || width == nullptr || height == nullptr) return false;
    const PLUG::Editor_Size s = editor_->size();
    *width = static_cast<uint32_t>(s.width);
    *height = static_cast<uint32_t>(s.height);
    return true;
}

bool Clap_Plugin::gui_adjust_size(uint32_t* width, uint32_t* height) noexcept {
    if (editor_ == nullptr || width == nullptr || height == nullptr) return false;
    // Answers a question only: the size is fitted at the editor's present content scale and
    // written back, while the editor itself keeps its size until `gui_set_size`.
    const PLUG::Editor_Size s = PLUG::constrain_editor_size(*width, *height, editor_->content_scale());
    *width = static_cast<uint32_t>(s.width);
    *height = static_cast<uint32_t>(s.height);
    return true;
}

bool Clap_Plugin::gui_set_size(uint32_t width, uint32_t height) noexcept {
    if (editor_ == nullptr) return false;
    try {
        const PLUG::Editor_Size s = editor_->set_size(width, height);
        // The editor may settle on another size than the one asked for, which counts as failure:
        // if 1000 by 700 ends as 1000 by 625, the host gets false. The comparison is in 64 bits so
        // that large unsigned values are not taken for negative ones.
        return s.width == static_cast<int64_t>(width) && s.height == static_cast<int64_t>(height);
    } catch (...) {
        return false;
    }
}

bool Clap_Plugin::gui_set_parent(const clap_window_t* window) noexcept {
    // An editor that is already open is refused, so the timer and the descriptor are not
    // registered a second time.
    if (editor_ == nullptr || window == nullptr || window->api == nullptr ||
        std::strcmp(window->api, CLAP_WINDOW_API_X11) != 0 || editor_->is_open())
        return false;
    try {
        if (!editor_->open(window->x11)) return false;
        if (host_timer_ != nullptr && host_timer_->register_timer != nullptr) {
            clap_id id = CLAP_INVALID_ID;
            // 16 ms is about 60 frames a second. The id is stored only when the host accepts, and
            // `on_timer` and `gui_destroy` both rely on it.
            if (host_timer_->register_timer(host_, 16, &id)) timer_id_ = id;
        }
        if (timer_id_ == CLAP_INVALID_ID)
            dlog().print_tag("iplug2", 0, "error: the host gives the editor no timer; it is not redrawn");
        // Asked for after the editor has opened. It is remembered as watched only if the host took
        // it, so `gui_destroy` never unregisters something that was not registered.
        const int fd = editor_->fd();
        if (fd >= 0 && host_fd_ != nullptr && host_fd_->register_fd != nullptr &&
            host_fd_->register_fd(host_, fd, CLAP_POSIX_FD_READ | CLAP_POSIX_FD_ERROR))
            watched_fd_ = fd;
        return true;
    } catch (...) {
        return false;
    }
}

void Clap_Plugin::on_timer(clap_id id) noexcept {
    // A tick for another timer, or one that comes after the editor is gone, is ignored.
    if (editor_ == nullptr || id != timer_id_) return;
    try {
        editor_->on_timer();
    } catch (...) {
        // A frame that throws is logged and the timer stays registered, so the next tick tries
        // again.
        dlog().print_tag("iplug2", 0, "error: an editor frame failed");
    }
    run_main_thread_tasks(); // edits made in the editor may change the latency
}

void Clap_Plugin::on_fd(int fd) noexcept {
    // Events are handled only for the descriptor the host accepted; once `gui_destroy` has run,
    // late calls end here.
    if (editor_ == nullptr || fd != watched_fd_) return;
    try {
        editor_->on_fd();
    } catch (...) {
        dlog().print_tag("iplug2", 0, "error: editor events failed");
    }
}

} // namespace QEV::CLAP
