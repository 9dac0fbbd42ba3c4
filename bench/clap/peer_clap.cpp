// A lean CLAP effect module, the peer the CLAP benchmarks measure our module
// against in the same host process: a stereo gain followed by a peak limiter
// with a short look-ahead. It does what a small plug-in does and no more:
// three automatable parameters (gain, ceiling, release), a state of their
// values, stereo ports, its latency, buffers sized at activation, parameter
// events applied sample-accurately enough for a benchmark, and nothing
// written anywhere.

#include "clap/clap_abi.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>
#include <vector>

namespace {

// The list carries no count, so the null pointer at its end is what tells a host where to stop.
const char* const k_features[] = {"audio-effect", nullptr};

const clap_plugin_descriptor_t k_desc{
    {CLAP_VERSION_MAJOR, CLAP_VERSION_MINOR, CLAP_VERSION_REVISION},
    "com.example.bench-peer", "Bench Peer Limiter", "bench", "", "", "", "1.0.0", "", k_features};

// One parameter's name, range and default, in dB for gain and ceiling and in milliseconds for
// release.
struct Param_Row {
    const char* name;
    double min, max, def;
};
// A row's position is the parameter's id, its slot in `values` and its place in the saved state.
// Code below reads slots 0, 1 and 2 by number, so reordering the rows changes what those reads
// mean.
constexpr Param_Row k_params[] = {{"Gain", -24.0, 24.0, 0.0}, {"Ceiling", -24.0, 0.0, -0.3}, {"Release", 1.0, 500.0, 50.0}};
constexpr uint32_t k_param_count = sizeof k_params / sizeof k_params[0];
constexpr double k_look_ahead_ms = 1.5;

// One instance. Parameter values arrive through events or a state load, are clamped to their rows'
// ranges and stay in `values`; `process` turns them into linear gains each block, while the
// release coefficient is cached and needs `update_coefs` after a change of release or rate.
struct Peer {
    clap_plugin_t plugin{};
    const clap_host_t* host = nullptr;
    // Defaults are listed slot by slot: a further row in `k_params` would start at 0 here unless
    // its default is added too.
    double values[k_param_count] = {k_params[0].def, k_params[1].def, k_params[2].def};
    double rate = 48000.0;
    // Set up by activate: the look-ahead delay and the limiter's state.
    std::vector<float> delay[2];
    uint32_t delay_len = 0;
    uint32_t pos = 0;
    float env = 1.0f;
    float release_coef = 0.0f;

    static Peer* self(const clap_plugin_t* p) { return static_cast<Peer*>(p->plugin_data); }
    float lin(double db) const { return static_cast<float>(std::pow(10.0, db / 20.0)); }
    // Per-sample decay of a one-pole release. At 50 ms and 48000 Hz the time constant is 2400
    // samples, so the coefficient is exp(-1/2400), about 0.99958. The 1 ms minimum keeps the
    // divisor above zero.
    void update_coefs() {
        release_coef = static_cast<float>(std::exp(-1.0 / (values[2] * 0.001 * rate)));
    }
    // Applies the whole list at once, ignoring event times, so the last value for a parameter
    // holds for the entire block. Values are clamped: a gain of 30 dB is stored as 24.
    void apply_events(const clap_input_events_t* in) {
        if (!in) return;
        for (uint32_t i = 0, n = in->size(in); i < n; ++i) {
            const clap_event_header_t* h = in->get(in, i);
            // Event type numbers only have meaning within their space, so both are checked before
            // the header is cast to the larger parameter event.
            if (!h || h->space_id != CLAP_CORE_EVENT_SPACE_ID || h->type != CLAP_EVENT_PARAM_VALUE) continue;
            const auto* ev = reinterpret_cast<const clap_event_param_value_t*>(h);
            if (ev->param_id < k_param_count)
                values[ev->param_id] = std::clamp(ev->value, k_params[ev->param_id].min, k_params[ev->param_id].max);
        }
        update_coefs();
    }
};

// ---- clap_plugin ------------------------------------------------------------------

bool init(const clap_plugin_t*) { return true; }
// The plugin struct is a member of the `Peer` being deleted, so `p` itself is invalid afterwards.
void destroy(const clap_plugin_t* p) { delete Peer::self(p); }

bool activate(const clap_plugin_t* p, double rate, uint32_t, uint32_t) {
    Peer* me = Peer::self(p);
    me->rate = rate;
    // 48000 Hz gives 72 samples and 44100 Hz gives 66, the fraction being dropped. The minimum of
    // 1 keeps the ring from being empty at very low rates.
    me->delay_len = std::max<uint32_t>(1, static_cast<uint32_t>(rate * k_look_ahead_ms * 0.001));
    for (auto& d : me->delay) d.assign(me->delay_len, 0.0f);
    me->pos = 0;
    me->env = 1.0f;
    me->update_coefs();
    return true;
}
void deactivate(const clap_plugin_t*) {}
bool start_processing(const clap_plugin_t*) { return true; }
void stop_processing(const clap_plugin_t*) {}
// `pos` can stay where it is: with every slot zero, any starting point in the ring is equivalent.
void reset(const clap_plugin_t* p) {
    Peer* me = Peer::self(p);
    for (auto& d : me->delay) std::fill(d.begin(), d.end(), 0.0f);
    me->env = 1.0f;
}

clap_process_status process(const clap_plugin_t* p, const clap_process_t* pr) {
    Peer* me = Peer::self(p);
    // Events come before the early return, so parameter changes are kept even when a call brings
    // no audio ports.
    me->apply_events(pr->in_events);
    if (pr->audio_inputs_count < 1 || pr->audio_outputs_count < 1 || me->delay_len == 0) return CLAP_PROCESS_CONTINUE;
    float* const* in = pr->audio_inputs[0].data32;
    float* const* out = pr->audio_outputs[0].data32;
    const float gain = me->lin(me->values[0]);
    const float ceiling = me->lin(me->values[1]);
    for (uint32_t i = 0; i < pr->frames_count; ++i) {
        const float l = in[0][i] * gain, r = in[1][i] * gain;
        const float peak = std::max(std::fabs(l), std::fabs(r));
        // The division only happens when the peak exceeds a positive ceiling. With a ceiling of
        // 0.5, a peak of 2.0 asks for a gain of 0.25.
        const float want = peak > ceiling ? ceiling / peak : 1.0f;
        // Gain drops at once but recovers gradually: from 0.5 towards 1.0 with a coefficient of
        // 0.99958, the next value is about 0.50021.
        me->env = want < me->env ? want : want + me->release_coef * (me->env - want);
        // The slot is read before it is overwritten, so audio leaves exactly `delay_len` samples
        // late, while `env` already reflects the sample just arriving. Both channels share one
        // gain, which preserves the stereo balance.
        out[0][i] = me->delay[0][me->pos] * me->env;
        out[1][i] = me->delay[1][me->pos] * me->env;
        me->delay[0][me->pos] = l;
        me->delay[1][me->pos] = r;
        me->pos = me->pos + 1 == me->delay_len ? 0 : me->pos + 1;
    }
    return CLAP_PROCESS_CONTINUE;
}

// ---- extensions -------------------------------------------------------------------

uint32_t ports_count(const clap_plugin_t*, bool) { return 1; }
bool ports_get(const clap_plugin_t*, uint32_t index, bool is_input, clap_audio_port_info_t* info) {
    if (index != 0 || !info) return false;
    *info = clap_audio_port_info_t{};
    std::snprintf(info->name, sizeof info->name, "%s", is_input ? "In" : "Out");
    info->flags = CLAP_AUDIO_PORT_IS_MAIN;
    info->channel_count = 2;
    info->port_type = CLAP_PORT_STEREO;
    // Declares no in-place pairing between the input and output ports.
    info->in_place_pair = CLAP_INVALID_ID;
    return true;
}

uint32_t params_count(const clap_plugin_t*) { return k_param_count; }
bool params_info(const clap_plugin_t*, uint32_t index, clap_param_info_t* info) {
    if (index >= k_param_count || !info) return false;
    *info = clap_param_info_t{};
    info->id = index;
    info->flags = CLAP_PARAM_IS_AUTOMATABLE;
    std::snprintf(info->name, sizeof info->name, "%s", k_params[index].name);
    info->min_value = k_params[index].min;
    info->max_value = k_params[index].max;
    info->default_value = k_params[index].def;
    return true;
}
bool params_value(const clap_plugin_t* p, clap_id id, double* value) {
    if (id >= k_param_count || !value) return false;
    *value = Peer::self(p)->values[id];
    return true;
}
bool params_to_text(const clap_plugin_t*, clap_id id, double value, char* out, uint32_t size) {
    if (id >= k_param_count || !out || size == 0) return false;
    // Id 2 is the release, shown as "50 ms"; the others are decibels, as in "-0.3 dB".
    std::snprintf(out, size, id == 2 ? "%.0f ms" : "%.1f dB", value);
    return true;
}
// `strtod` stops at the first character that isn't part of the number, so "-3.5 dB" yields -3.5.
// Text with no leading number returns false. The range isn't checked here; `apply_events` clamps
// later.
bool params_from_text(const clap_plugin_t*, clap_id id, const char* text, double* value) {
    if (id >= k_param_count || !text || !value) return false;
    char* end = nullptr;
    *value = std::strtod(text, &end);
    return end != text;
}
// Lets the host change parameters without processing audio. The output list goes unused because
// the module never changes a parameter by itself.
void params_flush(const clap_plugin_t* p, const clap_input_events_t* in, const clap_output_events_t*) {
    Peer::self(p)->apply_events(in);
}

// The state is the raw array of doubles in row order, 24 bytes with no header or version, so a
// change to the rows changes the format.
bool state_save(const clap_plugin_t* p, const clap_ostream_t* stream) {
    const Peer* me = Peer::self(p);
    const auto* bytes = reinterpret_cast<const uint8_t*>(me->values);
    uint64_t done = 0;
    // A stream may accept fewer bytes than offered, say 10 and then the remaining 14, so writing
    // resumes at `done` until everything is out.
    while (done < sizeof me->values) {
        const int64_t n = stream->write(stream, bytes + done, sizeof me->values - done);
        if (n <= 0) return false;
        done += static_cast<uint64_t>(n);
    }
    return true;
}
bool state_load(const clap_plugin_t* p, const clap_istream_t* stream) {
    // Reading into a local array leaves the instance's values untouched if the stream ends early
    // or fails.
    double values[k_param_count];
    auto* bytes = reinterpret_cast<uint8_t*>(values);
    uint64_t done = 0;
    while (done < sizeof values) {
        const int64_t n = stream->read(stream, bytes + done, sizeof values - done);
        if (n <= 0) return false;
        done += static_cast<uint64_t>(n);
    }
    Peer* me = Peer::self(p);
    // Loaded values get the same clamping as events, so both routes keep `values` in range.
    for (uint32_t i = 0; i < k_param_count; ++i) me->values[i] = std::clamp(values[i], k_params[i].min, k_params[i].max);
    me->update_coefs();
    return true;
}

// Zero until the first activation, since the length depends on the sample rate.
uint32_t latency_get(const clap_plugin_t* p) { return Peer::self(p)->delay_len; }

const clap_plugin_audio_ports_t k_ports{&ports_count, &ports_get};
const clap_plugin_params_t k_params_ext{&params_count, &params_info, &params_value, &params_to_text, &params_from_text,
                                        &params_flush};
const clap_plugin_state_t k_state{&state_save, &state_load};
const clap_plugin_latency_t k_latency{&latency_get};

// The returned tables are static and shared by all instances; their functions find the instance
// through the plugin pointer.
const void* get_extension(const clap_plugin_t*, const char* id) {
    if (!id) return nullptr;
    if (std::strcmp(id, CLAP_EXT_AUDIO_PORTS) == 0) return &k_ports;
    if (std::strcmp(id, CLAP_EXT_PARAMS) == 0) return &k_params_ext;
    if (std::strcmp(id, CLAP_EXT_STATE) == 0) return &k_state;
    if (std::strcmp(id, CLAP_EXT_LATENCY) == 0) return &k_latency;
    return nullptr;
}
void on_main_thread(const clap_plugin_t*) {}

// ---- factory and entry --------------------------------------------------------------

uint32_t count(const clap_plugin_factory_t*) { return 1; }

const clap_plugin_descriptor_t* descriptor(const clap_plugin_factory_t*, uint32_t i) {
    return i == 0 ? &k_desc : nullptr;
}

const clap_plugin_t* create(const clap_plugin_factory_t*, const clap_host_t* host, const char* id) {
    if (!host || !id || std::strcmp(id, k_desc.id) != 0) return nullptr;
    // The non-throwing form turns an allocation failure into a null result instead of an exception
    // crossing the C interface.
    auto* me = new (std::nothrow) Peer;
    if (!me) return nullptr;
    me->host = host;
    clap_plugin_t& p = me->plugin;
    p.desc = &k_desc;
    // This back pointer is how `Peer::self` recovers the instance in every callback.
    p.plugin_data = me;
    p.init = &init;
    p.destroy = &destroy;
    p.activate = &activate;
    p.deactivate = &deactivate;
    p.start_processing = &start_processing;
    p.stop_processing = &stop_processing;
    p.reset = &reset;
    p.process = &process;
    p.get_extension = &get_extension;
    p.on_main_thread = &on_main_thread;
    return &me->plugin;
}

const clap_plugin_factory_t k_factory{&count, &descriptor, &create};

bool entry_init(const char*) { return true; }
void entry_deinit() {}
const void* factory(const char* id) { return std::strcmp(id, CLAP_PLUGIN_FACTORY_ID) == 0 ? &k_factory : nullptr; }

} // namespace

// Hosts look this symbol up by name, so it needs C linkage and default visibility; everything else
// stays internal to the anonymous namespace.
extern "C" __attribute__((visibility("default"))) const clap_plugin_entry_t clap_entry{
    {CLAP_VERSION_MAJOR, CLAP_VERSION_MINOR, CLAP_VERSION_REVISION}, &entry_init, &entry_deinit, &factory};
