/*
 * Declares, in a form both C and C++ accept, the structs of function pointers through which a host
 * and the plug-in call each other. Control starts at the entry record, which hands out the
 * factory; the factory creates a plug-in record, and that record hands out extension structs by
 * string id. The plug-in gets the host's extensions from the host record in the same way. Outside
 * the entry record, callbacks take a record of the side being called, so that side can find its
 * own state. Memory layout is the contract here: moving, resizing or inserting a field breaks the
 * exchange even though both sides still compile.
 */
#pragma once
// The CLAP 1.2 binary interface as this plug-in uses it: the records a host
// and the plug-in exchange, the identifier strings and the flag values.
// Declared here from the published interface description; every record we
// exchange has its x86-64 size and field offsets checked at the bottom, so a
// slip in a declaration fails the build instead of a host.
//
// Threads named in the comments follow the interface's rules: [main-thread]
// is the host's main thread, [audio-thread] the thread that calls `process`.

#include <stdbool.h>
#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

// ---- versions, ids, string sizes -----------------------------------------

typedef struct clap_version {
    // Twelve bytes with 4-byte alignment. On x86-64 a pointer that follows this struct therefore
    // starts at offset 16, after four padding bytes, as in the host, descriptor and entry records.
    uint32_t major;
    uint32_t minor;
    uint32_t revision;
} clap_version_t;

enum { CLAP_VERSION_MAJOR = 1, CLAP_VERSION_MINOR = 2, CLAP_VERSION_REVISION = 6 };

typedef uint32_t clap_id;
// Reserved to mean "no id", so a real parameter, port or timer must not use it. `Clap_Plugin`
// starts its `timer_id_` with this value.
#define CLAP_INVALID_ID UINT32_MAX

// Lengths of arrays embedded in the records, terminating zero included. Changing one shifts every
// field behind the array: the port name starts at 4, so its flags sit at 4 + 256 = 260.
enum { CLAP_NAME_SIZE = 256, CLAP_PATH_SIZE = 1024 };

typedef int64_t clap_beattime;
typedef int64_t clap_sectime;
// Times are fixed-point numbers with 31 fractional bits: 1.5 beats is stored as 1.5 * 2^31 =
// 3221225472. The exponent is given because 2^31 itself does not fit a signed 32-bit int.
enum { CLAP_BEATTIME_FACTOR_LOG2 = 31, CLAP_SECTIME_FACTOR_LOG2 = 31 };

// ---- streams -----------------------------------------------------------------
// A read returns the bytes read (possibly fewer than asked), 0 at the end of
// the stream and -1 on an error; a write returns the bytes written or -1.

typedef struct clap_istream {
    // Private to the side that made the stream. The caller passes the stream pointer back with
    // each call and leaves this field alone.
    void* ctx;
    int64_t (*read)(const struct clap_istream* stream, void* buffer, uint64_t size);
} clap_istream_t;

typedef struct clap_ostream {
    void* ctx;
    int64_t (*write)(const struct clap_ostream* stream, const void* buffer, uint64_t size);
} clap_ostream_t;

// ---- events --------------------------------------------------------------------

typedef struct clap_event_header {
    uint32_t size;     // of the whole event, header included
    uint32_t time;     // frame offset inside the block
    // Type numbers have a meaning only inside their space, so compare this with
    // CLAP_CORE_EVENT_SPACE_ID before looking at `type`. After both match, the header pointer can
    // be cast to the full event struct, because the header is its first member.
    uint16_t space_id;
    uint16_t type;
    uint32_t flags;
} clap_event_header_t;

enum { CLAP_CORE_EVENT_SPACE_ID = 0 };

enum { CLAP_EVENT_IS_LIVE = 1u << 0, CLAP_EVENT_DONT_RECORD = 1u << 1 };

// These numbers cross the binary boundary in the header's 16-bit `type`, so they cannot be
// renumbered. One UI edit of the plug-in travels as 7, 5, 8: gesture begin, value, gesture end.
enum {
    CLAP_EVENT_NOTE_ON = 0,
    CLAP_EVENT_NOTE_OFF = 1,
    CLAP_EVENT_NOTE_CHOKE = 2,
    CLAP_EVENT_NOTE_END = 3,
    CLAP_EVENT_NOTE_EXPRESSION = 4,
    CLAP_EVENT_PARAM_VALUE = 5,
    CLAP_EVENT_PARAM_MOD = 6,
    CLAP_EVENT_PARAM_GESTURE_BEGIN = 7,
    CLAP_EVENT_PARAM_GESTURE_END = 8,
    CLAP_EVENT_TRANSPORT = 9,
    CLAP_EVENT_MIDI = 10,
    CLAP_EVENT_MIDI_SYSEX = 11,
    CLAP_EVENT_MIDI2 = 12,
};

typedef struct clap_event_param_value {
    clap_event_header_t header;
    clap_id param_id;
    // The pointer the plug-in gave in `clap_param_info`, or null. A receiver must be able to fall
    // back on `param_id`.
    void* cookie;
    int32_t note_id;   // -1: any
    // The wildcard -1 applies to port, channel and key as well; a value meant for the whole
    // plug-in has -1 in all four fields.
    int16_t port_index;
    int16_t channel;
    int16_t key;
    double value;      // plain value
} clap_event_param_value_t;

// Nothing in here needs 8-byte alignment, so the size stays 20 and is not rounded up to 24. A
// sender puts this struct's own size in `header.size`, not that of the value event.
typedef struct clap_event_param_gesture {
    clap_event_header_t header;
    clap_id param_id;
} clap_event_param_gesture_t;

// Bits for the transport event's own `flags`, not for `header.flags`, which uses the live and
// don't-record bits. A HAS bit that is clear means its fields carry no information, so test
// CLAP_TRANSPORT_HAS_TEMPO before reading `tempo`.
enum {
    CLAP_TRANSPORT_HAS_TEMPO = 1u << 0,
    CLAP_TRANSPORT_HAS_BEATS_TIMELINE = 1u << 1,
    CLAP_TRANSPORT_HAS_SECONDS_TIMELINE = 1u << 2,
    CLAP_TRANSPORT_HAS_TIME_SIGNATURE = 1u << 3,
    CLAP_TRANSPORT_IS_PLAYING = 1u << 4,
    CLAP_TRANSPORT_IS_RECORDING = 1u << 5,
    CLAP_TRANSPORT_IS_LOOP_ACTIVE = 1u << 6,
    CLAP_TRANSPORT_IS_WITHIN_PRE_ROLL = 1u << 7,
};

typedef struct clap_event_transport {
    clap_event_header_t header;
    uint32_t flags;
    // Beat and second positions use the 31-bit fixed-point format, while the tempo fields are
    // ordinary doubles. Divide a position by 2^31 before mixing the two.
    clap_beattime song_pos_beats;
    clap_sectime song_pos_seconds;
    double tempo;      // beats per minute
    double tempo_inc;  // per frame, until the next transport event
    clap_beattime loop_start_beats;
    clap_beattime loop_end_beats;
    clap_sectime loop_start_seconds;
    clap_sectime loop_end_seconds;
    clap_beattime bar_start;
    int32_t bar_number;
    uint16_t tsig_num;
    uint16_t tsig_denom;
} clap_event_transport_t;

typedef struct clap_input_events {
    void* ctx;
    // Counts events, not bytes; valid indexes run from 0 to size - 1. The events are ordered by
    // `time`, so one forward pass sees them as they occur in the block.
    uint32_t (*size)(const struct clap_input_events* list);
    /// The event stays owned by the list.
    const clap_event_header_t* (*get)(const struct clap_input_events* list, uint32_t index);
} clap_input_events_t;

// Since the host copies the event, the plug-in can build it on the stack. A refused event is lost
// unless the caller keeps it, which is what `held_edit_` in `Clap_Plugin` is for.
typedef struct clap_output_events {
    void* ctx;
    /// Pushes a copy; false when the host could not take it.
    bool (*try_push)(const struct clap_output_events* list, const clap_event_header_t* event);
} clap_output_events_t;

// ---- audio buffers and the process call ------------------------------------

typedef struct clap_audio_buffer {
    // An array of `channel_count` channel pointers, so a sample is `data32[channel][frame]`. The
    // host supplies either this or `data64`; the other may be null.
    float** data32;
    double** data64;
    uint32_t channel_count;
    uint32_t latency;
    // Bit c set says that channel c holds one value for the whole block; 3 says so for both
    // channels of a stereo buffer. It is only a hint, and the samples still have to be written.
    uint64_t constant_mask;
} clap_audio_buffer_t;

typedef int32_t clap_process_status;
enum {
    // Zero is the error, so a zero answer from `process` reports a failure, unlike the common
    // convention where 0 means success.
    CLAP_PROCESS_ERROR = 0,
    CLAP_PROCESS_CONTINUE = 1,
    CLAP_PROCESS_CONTINUE_IF_NOT_QUIET = 2,
    CLAP_PROCESS_TAIL = 3,
    CLAP_PROCESS_SLEEP = 4,
};

typedef struct clap_process {
    int64_t steady_time;  // -1 when unknown
    // Sets the length of each channel buffer and bounds the event times: with 64 frames, `time`
    // runs from 0 to 63.
    uint32_t frames_count;
    // Describes the transport at the first frame. Changes inside the block come as
    // CLAP_EVENT_TRANSPORT entries in `in_events`, so the tempo can arrive by two routes.
    const clap_event_transport_t* transport;  // null when the host has none
    // One entry per port, not per channel; the channels are found inside each `clap_audio_buffer`.
    const clap_audio_buffer_t* audio_inputs;
    clap_audio_buffer_t* audio_outputs;
    uint32_t audio_inputs_count;
    uint32_t audio_outputs_count;
    const clap_input_events_t* in_events;
    const clap_output_events_t* out_events;
} clap_process_t;

// ---- host ----------------------------------------------------------------------

typedef struct clap_host {
    clap_version_t clap_version;
    // For the host's own use. The plug-in only passes the record's address back.
    void* host_data;
    const char* name;
    const char* vendor;
    const char* url;
    const char* version;
    // Gives null for an extension the host lacks, so check before use. The result must be cast to
    // the struct that belongs to the id, since nothing else ties the two together. Not to be
    // called before the plug-in's `init`.
    const void* (*get_extension)(const struct clap_host* host, const char* extension_id);
    /// Asks for deactivate + activate. [any-thread]
    void (*request_restart)(const struct clap_host* host);
    void (*request_process)(const struct clap_host* host);
    /// Asks for a call of the plug-in's `on_main_thread`. [any-thread]
    void (*request_callback)(const struct clap_host* host);
} clap_host_t;

// ---- plug-in ---------------------------------------------------------------------

typedef struct clap_plugin_descriptor {
    clap_version_t clap_version;
    const char* id;
    const char* name;
    const char* vendor;
    const char* url;
    const char* manual_url;
    const char* support_url;
    const char* version;
    const char* description;
    const char* const* features;  // null-terminated
} clap_plugin_descriptor_t;

typedef struct clap_plugin {
    const clap_plugin_descriptor_t* desc;
    // Free for the plug-in's own use: callbacks receive just the record's address, and this field
    // can lead from there to the object behind it.
    void* plugin_data;
    bool (*init)(const struct clap_plugin* plugin);
    void (*destroy)(const struct clap_plugin* plugin);
    // The rate and the frame bounds hold until `deactivate`. Buffers sized here for the maximum
    // then fit each block, so `process` need not allocate on the audio thread.
    bool (*activate)(const struct clap_plugin* plugin, double sample_rate, uint32_t min_frames_count,
                     uint32_t max_frames_count);
    void (*deactivate)(const struct clap_plugin* plugin);
    // This call, `stop_processing` and `process` belong to the audio thread, while `activate` and
    // `deactivate` belong to the main thread. State written by both groups needs care.
    bool (*start_processing)(const struct clap_plugin* plugin);
    void (*stop_processing)(const struct clap_plugin* plugin);
    void (*reset)(const struct clap_plugin* plugin);
    clap_process_status (*process)(const struct clap_plugin* plugin, const clap_process_t* process);
    // Answers null for an unknown id. The host keeps the returned pointer, so it must refer to
    // storage that lasts as long as the plug-in, not to a local struct.
    const void* (*get_extension)(const struct clap_plugin* plugin, const char* id);
    void (*on_main_thread)(const struct clap_plugin* plugin);
} clap_plugin_t;

// ---- factory and entry -------------------------------------------------------------

#define CLAP_PLUGIN_FACTORY_ID "clap.plugin-factory"

typedef struct clap_plugin_factory {
    // Bounds the index for `get_plugin_descriptor`. Creation goes by the descriptor's string id
    // instead, so reordering the plug-ins does not change what a host creates.
    uint32_t (*get_plugin_count)(const struct clap_plugin_factory* factory);
    /// Owned by the module; valid until `deinit`.
    const clap_plugin_descriptor_t* (*get_plugin_descriptor)(const struct clap_plugin_factory* factory,
                                                             uint32_t index);
    /// A new instance, or null; the host frees it through `destroy`.
    const clap_plugin_t* (*create_plugin)(const struct clap_plugin_factory* factory, const clap_host_t* host,
                                          const char* plugin_id);
} clap_plugin_factory_t;

// The type of the exported `clap_entry` symbol. Its initialiser in QK_Orva_Clap.cpp is positional,
// so the member order matters there as well as to the host.
typedef struct clap_plugin_entry {
    clap_version_t clap_version;
    bool (*init)(const char* plugin_path);
    void (*deinit)(void);
    const void* (*get_factory)(const char* factory_id);
} clap_plugin_entry_t;

// ---- extension "clap.audio-ports" ------------------------------------------------

#define CLAP_EXT_AUDIO_PORTS "clap.audio-ports"
// Port types and extension ids must be compared by their characters. Host and plug-in are separate
// modules, so equal strings usually have different addresses.
#define CLAP_PORT_MONO "mono"
#define CLAP_PORT_STEREO "stereo"

enum {
    CLAP_AUDIO_PORT_IS_MAIN = 1u << 0,
    CLAP_AUDIO_PORT_SUPPORTS_64BITS = 1u << 1,
    CLAP_AUDIO_PORT_PREFERS_64BITS = 1u << 2,
    CLAP_AUDIO_PORT_REQUIRES_COMMON_SAMPLE_SIZE = 1u << 3,
};

typedef struct clap_audio_port_info {
    clap_id id;
    char name[CLAP_NAME_SIZE];
    uint32_t flags;
    uint32_t channel_count;
    // Only the pointer is stored, unlike `name`, whose characters lie in the record. The string
    // must therefore outlive the `get` call, as a literal does.
    const char* port_type;
    // The id of the port in the other direction that may share its buffer, or CLAP_INVALID_ID for
    // none. With a pair set, processing must cope with input and output being the same memory.
    clap_id in_place_pair;
} clap_audio_port_info_t;

typedef struct clap_plugin_audio_ports {
    uint32_t (*count)(const clap_plugin_t* plugin, bool is_input);
    bool (*get)(const clap_plugin_t* plugin, uint32_t index, bool is_input, clap_audio_port_info_t* info);
} clap_plugin_audio_ports_t;

// ---- extension "clap.params" --------------------------------------------------------

#define CLAP_EXT_PARAMS "clap.params"

// Flags are combined with OR. A read-only integer parameter has 8 + 1 = 9, and a read-only list
// has 8 + 1 + 65536 = 65545; the last bit is why 16 bits would not do.
enum {
    CLAP_PARAM_IS_STEPPED = 1u << 0,
    CLAP_PARAM_IS_PERIODIC = 1u << 1,
    CLAP_PARAM_IS_HIDDEN = 1u << 2,
    CLAP_PARAM_IS_READONLY = 1u << 3,
    CLAP_PARAM_IS_BYPASS = 1u << 4,
    CLAP_PARAM_IS_AUTOMATABLE = 1u << 5,
    CLAP_PARAM_IS_AUTOMATABLE_PER_NOTE_ID = 1u << 6,
    CLAP_PARAM_IS_AUTOMATABLE_PER_KEY = 1u << 7,
    CLAP_PARAM_IS_AUTOMATABLE_PER_CHANNEL = 1u << 8,
    CLAP_PARAM_IS_AUTOMATABLE_PER_PORT = 1u << 9,
    CLAP_PARAM_IS_MODULATABLE = 1u << 10,
    CLAP_PARAM_IS_MODULATABLE_PER_NOTE_ID = 1u << 11,
    CLAP_PARAM_IS_MODULATABLE_PER_KEY = 1u << 12,
    CLAP_PARAM_IS_MODULATABLE_PER_CHANNEL = 1u << 13,
    CLAP_PARAM_IS_MODULATABLE_PER_PORT = 1u << 14,
    CLAP_PARAM_REQUIRES_PROCESS = 1u << 15,
    CLAP_PARAM_IS_ENUM = 1u << 16,
};
typedef uint32_t clap_param_info_flags;

typedef struct clap_param_info {
    // Identifies the parameter in events, value queries and saved automation, so it has to stay
    // the same when parameters are added or reordered. The index serves only for enumeration.
    clap_id id;
    clap_param_info_flags flags;
    void* cookie;
    char name[CLAP_NAME_SIZE];
    // The two text arrays dominate the record: 16 + 256 + 1024 = 1296 is where the doubles start,
    // and three of them bring it to 1320 bytes.
    char module[CLAP_PATH_SIZE];
    double min_value;      // plain values
    double max_value;
    double default_value;
} clap_param_info_t;

typedef struct clap_plugin_params {
    uint32_t (*count)(const clap_plugin_t* plugin);
    // Takes a position from 0 to count - 1, whereas the calls below take the parameter's id.
    // Mixing them up still compiles, because both are `uint32_t`.
    bool (*get_info)(const clap_plugin_t* plugin, uint32_t param_index, clap_param_info_t* param_info);
    bool (*get_value)(const clap_plugin_t* plugin, clap_id param_id, double* out_value);
    // The capacity includes the terminating zero, so a buffer of 8 holds at most 7 characters.
    bool (*value_to_text)(const clap_plugin_t* plugin, clap_id param_id, double value, char* out_buffer,
                          uint32_t out_buffer_capacity);
    bool (*text_to_value)(const clap_plugin_t* plugin, clap_id param_id, const char* param_value_text,
                          double* out_value);
    /// [main-thread & !active] [audio-thread & active & !processing]
    void (*flush)(const clap_plugin_t* plugin, const clap_input_events_t* in, const clap_output_events_t* out);
} clap_plugin_params_t;

// These tell the host what to read again, from values alone up to the whole list.
// CLAP_PARAM_RESCAN_ALL is allowed only while the plug-in is inactive.
enum {
    CLAP_PARAM_RESCAN_VALUES = 1u << 0,
    CLAP_PARAM_RESCAN_TEXT = 1u << 1,
    CLAP_PARAM_RESCAN_INFO = 1u << 2,
    CLAP_PARAM_RESCAN_ALL = 1u << 3,
};
typedef uint32_t clap_param_rescan_flags;

enum { CLAP_PARAM_CLEAR_ALL = 1u << 0, CLAP_PARAM_CLEAR_AUTOMATIONS = 1u << 1, CLAP_PARAM_CLEAR_MODULATIONS = 1u << 2 };
typedef uint32_t clap_param_clear_flags;

typedef struct clap_host_params {
    void (*rescan)(const clap_host_t* host, clap_param_rescan_flags flags);
    void (*clear)(const clap_host_t* host, clap_id param_id, clap_param_clear_flags flags);
    // Not for the audio thread, which already has an output list in each `process` call.
    void (*request_flush)(const clap_host_t* host);
} clap_host_params_t;

// ---- extension "clap.state" ------------------------------------------------------------

#define CLAP_EXT_STATE "clap.state"

typedef struct clap_plugin_state {
    // The stream belongs to the host and is usable only during the call. Single transfers may be
    // short, which is why data should pass through `write_all` and `read_exact`.
    bool (*save)(const clap_plugin_t* plugin, const clap_ostream_t* stream);
    bool (*load)(const clap_plugin_t* plugin, const clap_istream_t* stream);
} clap_plugin_state_t;

typedef struct clap_host_state {
    void (*mark_dirty)(const clap_host_t* host);
} clap_host_state_t;

// ---- extension "clap.latency" ------------------------------------------------------------

#define CLAP_EXT_LATENCY "clap.latency"

// The answer is in frames, not time: 480 at 48000 Hz is 10 ms, but at 96000 Hz it is 5 ms.
typedef struct clap_plugin_latency {
    /// [main-thread & (being-activated | active)]
    uint32_t (*get)(const clap_plugin_t* plugin);
} clap_plugin_latency_t;

typedef struct clap_host_latency {
    /// Only while the plug-in is being activated. [main-thread]
    void (*changed)(const clap_host_t* host);
} clap_host_latency_t;

// ---- further host extensions the plug-in asks for ------------------------------------

#define CLAP_EXT_THREAD_CHECK "clap.thread-check"

// The two answers are not opposites: on a worker thread both are false, so "not main" does not
// prove "audio".
typedef struct clap_host_thread_check {
    bool (*is_main_thread)(const clap_host_t* host);
    bool (*is_audio_thread)(const clap_host_t* host);
} clap_host_thread_check_t;

#define CLAP_EXT_LOG "clap.log"

typedef int32_t clap_log_severity;
// Only 0 to 4 rise in severity. 5 and 6 say which side broke the interface's rules, so a test for
// CLAP_LOG_ERROR or higher catches them too.
enum {
    CLAP_LOG_DEBUG = 0,
    CLAP_LOG_INFO = 1,
    CLAP_LOG_WARNING = 2,
    CLAP_LOG_ERROR = 3,
    CLAP_LOG_FATAL = 4,
    CLAP_LOG_HOST_MISBEHAVING = 5,
    CLAP_LOG_PLUGIN_MISBEHAVING = 6,
};

typedef struct clap_host_log {
    void (*log)(const clap_host_t* host, clap_log_severity severity, const char* msg);
} clap_host_log_t;

// ---- extension "clap.gui" -------------------------------------------------------------

#define CLAP_EXT_GUI "clap.gui"
#define CLAP_WINDOW_API_X11 "x11"

typedef unsigned long clap_xwnd;

typedef struct clap_window {
    const char* api;
    // `api` decides which member is valid, so read `x11` only after comparing it with
    // CLAP_WINDOW_API_X11. The members share offset 8, and nothing in the union itself records
    // which was written.
    union {
        void* cocoa;
        clap_xwnd x11;
        void* win32;
        void* ptr;
    };
} clap_window_t;

typedef struct clap_gui_resize_hints {
    bool can_resize_horizontally;
    bool can_resize_vertically;
    bool preserve_aspect_ratio;
    // The ratio counts only when `preserve_aspect_ratio` is set; 16 and 9 would describe a wide
    // window.
    uint32_t aspect_ratio_width;
    uint32_t aspect_ratio_height;
} clap_gui_resize_hints_t;

/// Sizes are physical pixels for "x11". [main-thread] for every call.
typedef struct clap_plugin_gui {
    bool (*is_api_supported)(const clap_plugin_t* plugin, const char* api, bool is_floating);
    bool (*get_preferred_api)(const clap_plugin_t* plugin, const char** api, bool* is_floating);
    // Comes before the sizing and parenting calls, which act on the gui it makes; `destroy` ends
    // that gui's life, and a later `create` starts afresh.
    bool (*create)(const clap_plugin_t* plugin, const char* api, bool is_floating);
    void (*destroy)(const clap_plugin_t* plugin);
    bool (*set_scale)(const clap_plugin_t* plugin, double scale);
    bool (*get_size)(const clap_plugin_t* plugin, uint32_t* width, uint32_t* height);
    bool (*can_resize)(const clap_plugin_t* plugin);
    bool (*get_resize_hints)(const clap_plugin_t* plugin, clap_gui_resize_hints_t* hints);
    // Both arguments are read and written: the host proposes a size and gets back the nearest one
    // the plug-in can use. Nothing is resized until `set_size`.
    bool (*adjust_size)(const clap_plugin_t* plugin, uint32_t* width, uint32_t* height);
    bool (*set_size)(const clap_plugin_t* plugin, uint32_t width, uint32_t height);
    bool (*set_parent)(const clap_plugin_t* plugin, const clap_window_t* window);
    // Meant for floating windows; an embedded gui is attached through `set_parent`.
    bool (*set_transient)(const clap_plugin_t* plugin, const clap_window_t* window);
    void (*suggest_title)(const clap_plugin_t* plugin, const char* title);
    bool (*show)(const clap_plugin_t* plugin);
    bool (*hide)(const clap_plugin_t* plugin);
} clap_plugin_gui_t;

typedef struct clap_host_gui {
    void (*resize_hints_changed)(const clap_host_t* host);
    /// [any-thread & !floating]
    bool (*request_resize)(const clap_host_t* host, uint32_t width, uint32_t height);
    bool (*request_show)(const clap_host_t* host);
    bool (*request_hide)(const clap_host_t* host);
    // With `was_destroyed` true the host still has to call the gui's `destroy` to acknowledge it.
    void (*closed)(const clap_host_t* host, bool was_destroyed);
} clap_host_gui_t;

// ---- extension "clap.timer-support" ----------------------------------------------------

#define CLAP_EXT_TIMER_SUPPORT "clap.timer-support"

typedef struct clap_plugin_timer_support {
    void (*on_timer)(const clap_plugin_t* plugin, clap_id timer_id);
} clap_plugin_timer_support_t;

typedef struct clap_host_timer_support {
    // The period is in whole milliseconds, so 60 ticks a second can only be approached: 16 ms
    // gives 62.5. The id is the host's choice, returned through `timer_id`, and is needed again to
    // unregister.
    bool (*register_timer)(const clap_host_t* host, uint32_t period_ms, clap_id* timer_id);
    bool (*unregister_timer)(const clap_host_t* host, clap_id timer_id);
} clap_host_timer_support_t;

// ---- extension "clap.posix-fd-support" ---------------------------------------------------

#define CLAP_EXT_POSIX_FD_SUPPORT "clap.posix-fd-support"

enum { CLAP_POSIX_FD_READ = 1u << 0, CLAP_POSIX_FD_WRITE = 1u << 1, CLAP_POSIX_FD_ERROR = 1u << 2 };
typedef uint32_t clap_posix_fd_flags_t;

typedef struct clap_plugin_posix_fd_support {
    void (*on_fd)(const clap_plugin_t* plugin, int fd, clap_posix_fd_flags_t flags);
} clap_plugin_posix_fd_support_t;

typedef struct clap_host_posix_fd_support {
    bool (*register_fd)(const clap_host_t* host, int fd, clap_posix_fd_flags_t flags);
    // Readiness is level-triggered: a writable descriptor keeps causing calls, so remove
    // CLAP_POSIX_FD_WRITE here once nothing is left to write.
    bool (*modify_fd)(const clap_host_t* host, int fd, clap_posix_fd_flags_t flags);
    // Must come before the descriptor is closed, since the system may give the same number to
    // another file.
    bool (*unregister_fd)(const clap_host_t* host, int fd);
} clap_host_posix_fd_support_t;

#ifdef __cplusplus
}  // extern "C"
#endif

// ---- layout checks (x86-64) ----------------------------------------------------------

#if defined(__x86_64__) || defined(_M_X64)
#ifdef __cplusplus
#define CLAP_ABI_CHECK(expr) static_assert(expr, #expr)
#else
#define CLAP_ABI_CHECK(expr) _Static_assert(expr, #expr)
#endif
// Checks one field's position. Record sizes alone would miss two swapped fields of equal size,
// such as two function pointers.
#define CLAP_ABI_AT(type, field, offset) CLAP_ABI_CHECK(offsetof(type, field) == (offset))

// Callbacks return `bool` and the resize hints store three in a row, so another width would upset
// both.
CLAP_ABI_CHECK(sizeof(bool) == 1);

CLAP_ABI_CHECK(sizeof(clap_version_t) == 12);
CLAP_ABI_AT(clap_version_t, minor, 4);
CLAP_ABI_AT(clap_version_t, revision, 8);

CLAP_ABI_CHECK(sizeof(clap_istream_t) == 16);
CLAP_ABI_AT(clap_istream_t, read, 8);
CLAP_ABI_CHECK(sizeof(clap_ostream_t) == 16);
CLAP_ABI_AT(clap_ostream_t, write, 8);

CLAP_ABI_CHECK(sizeof(clap_event_header_t) == 16);
CLAP_ABI_AT(clap_event_header_t, time, 4);
CLAP_ABI_AT(clap_event_header_t, space_id, 8);
CLAP_ABI_AT(clap_event_header_t, type, 10);
CLAP_ABI_AT(clap_event_header_t, flags, 12);

// 16 (header) + 4 (id) + 4 (padding) puts the cookie at 24. `key` ends at 42, and six more padding
// bytes align the double at 48.
CLAP_ABI_CHECK(sizeof(clap_event_param_value_t) == 56);
CLAP_ABI_AT(clap_event_param_value_t, param_id, 16);
CLAP_ABI_AT(clap_event_param_value_t, cookie, 24);
CLAP_ABI_AT(clap_event_param_value_t, note_id, 32);
CLAP_ABI_AT(clap_event_param_value_t, port_index, 36);
CLAP_ABI_AT(clap_event_param_value_t, channel, 38);
CLAP_ABI_AT(clap_event_param_value_t, key, 40);
CLAP_ABI_AT(clap_event_param_value_t, value, 48);

CLAP_ABI_CHECK(sizeof(clap_event_param_gesture_t) == 20);
CLAP_ABI_AT(clap_event_param_gesture_t, param_id, 16);

CLAP_ABI_CHECK(sizeof(clap_event_transport_t) == 104);
CLAP_ABI_AT(clap_event_transport_t, flags, 16);
CLAP_ABI_AT(clap_event_transport_t, song_pos_beats, 24);
CLAP_ABI_AT(clap_event_transport_t, song_pos_seconds, 32);
CLAP_ABI_AT(clap_event_transport_t, tempo, 40);
CLAP_ABI_AT(clap_event_transport_t, tempo_inc, 48);
CLAP_ABI_AT(clap_event_transport_t, loop_start_beats, 56);
CLAP_ABI_AT(clap_event_transport_t, loop_end_beats, 64);
CLAP_ABI_AT(clap_event_transport_t, loop_start_seconds, 72);
CLAP_ABI_AT(clap_event_transport_t, loop_end_seconds, 80);
CLAP_ABI_AT(clap_event_transport_t, bar_start, 88);
CLAP_ABI_AT(clap_event_transport_t, bar_number, 96);
CLAP_ABI_AT(clap_event_transport_t, tsig_num, 100);
CLAP_ABI_AT(clap_event_transport_t, tsig_denom, 102);

CLAP_ABI_CHECK(sizeof(clap_input_events_t) == 24);
CLAP_ABI_AT(clap_input_events_t, size, 8);
CLAP_ABI_AT(clap_input_events_t, get, 16);
CLAP_ABI_CHECK(sizeof(clap_output_events_t) == 16);
CLAP_ABI_AT(clap_output_events_t, try_push, 8);

CLAP_ABI_CHECK(sizeof(clap_audio_buffer_t) == 32);
CLAP_ABI_AT(clap_audio_buffer_t, data64, 8);
CLAP_ABI_AT(clap_audio_buffer_t, channel_count, 16);
CLAP_ABI_AT(clap_audio_buffer_t, latency, 20);
CLAP_ABI_AT(clap_audio_buffer_t, constant_mask, 24);

CLAP_ABI_CHECK(sizeof(clap_process_t) == 64);
CLAP_ABI_AT(clap_process_t, frames_count, 8);
CLAP_ABI_AT(clap_process_t, transport, 16);
CLAP_ABI_AT(clap_process_t, audio_inputs, 24);
CLAP_ABI_AT(clap_process_t, audio_outputs, 32);
CLAP_ABI_AT(clap_process_t, audio_inputs_count, 40);
CLAP_ABI_AT(clap_process_t, audio_outputs_count, 44);
CLAP_ABI_AT(clap_process_t, in_events, 48);
CLAP_ABI_AT(clap_process_t, out_events, 56);

// The version takes 16 bytes with its padding; nine pointers of 8 bytes make up the remaining 72.
CLAP_ABI_CHECK(sizeof(clap_host_t) == 88);
CLAP_ABI_AT(clap_host_t, host_data, 16);
CLAP_ABI_AT(clap_host_t, name, 24);
CLAP_ABI_AT(clap_host_t, vendor, 32);
CLAP_ABI_AT(clap_host_t, url, 40);
CLAP_ABI_AT(clap_host_t, version, 48);
CLAP_ABI_AT(clap_host_t, get_extension, 56);
CLAP_ABI_AT(clap_host_t, request_restart, 64);
CLAP_ABI_AT(clap_host_t, request_process, 72);
CLAP_ABI_AT(clap_host_t, request_callback, 80);

CLAP_ABI_CHECK(sizeof(clap_plugin_descriptor_t) == 88);
CLAP_ABI_AT(clap_plugin_descriptor_t, id, 16);
CLAP_ABI_AT(clap_plugin_descriptor_t, name, 24);
CLAP_ABI_AT(clap_plugin_descriptor_t, vendor, 32);
CLAP_ABI_AT(clap_plugin_descriptor_t, url, 40);
CLAP_ABI_AT(clap_plugin_descriptor_t, manual_url, 48);
CLAP_ABI_AT(clap_plugin_descriptor_t, support_url, 56);
CLAP_ABI_AT(clap_plugin_descriptor_t, version, 64);
CLAP_ABI_AT(clap_plugin_descriptor_t, description, 72);
CLAP_ABI_AT(clap_plugin_descriptor_t, features, 80);

CLAP_ABI_CHECK(sizeof(clap_plugin_t) == 96);
CLAP_ABI_AT(clap_plugin_t, plugin_data, 8);
CLAP_ABI_AT(clap_plugin_t, init, 16);
CLAP_ABI_AT(clap_plugin_t, destroy, 24);
CLAP_ABI_AT(clap_plugin_t, activate, 32);
CLAP_ABI_AT(clap_plugin_t, deactivate, 40);
CLAP_ABI_AT(clap_plugin_t, start_processing, 48);
CLAP_ABI_AT(clap_plugin_t, stop_processing, 56);
CLAP_ABI_AT(clap_plugin_t, reset, 64);
CLAP_ABI_AT(clap_plugin_t, process, 72);
CLAP_ABI_AT(clap_plugin_t, get_extension, 80);
CLAP_ABI_AT(clap_plugin_t, on_main_thread, 88);

CLAP_ABI_CHECK(sizeof(clap_plugin_factory_t) == 24);
CLAP_ABI_AT(clap_plugin_factory_t, get_plugin_descriptor, 8);
CLAP_ABI_AT(clap_plugin_factory_t, create_plugin, 16);

CLAP_ABI_CHECK(sizeof(clap_plugin_entry_t) == 40);
CLAP_ABI_AT(clap_plugin_entry_t, init, 16);
CLAP_ABI_AT(clap_plugin_entry_t, deinit, 24);
CLAP_ABI_AT(clap_plugin_entry_t, get_factory, 32);

// `in_place_pair` ends at 284; four bytes of tail padding round the record up to a multiple of its
// 8-byte alignment.
CLAP_ABI_CHECK(sizeof(clap_audio_port_info_t) == 288);
CLAP_ABI_AT(clap_audio_port_info_t, name, 4);
CLAP_ABI_AT(clap_audio_port_info_t, flags, 260);
CLAP_ABI_AT(clap_audio_port_info_t, channel_count, 264);
CLAP_ABI_AT(clap_audio_port_info_t, port_type, 272);
CLAP_ABI_AT(clap_audio_port_info_t, in_place_pair, 280);
CLAP_ABI_CHECK(sizeof(clap_plugin_audio_ports_t) == 16);
CLAP_ABI_AT(clap_plugin_audio_ports_t, get, 8);

CLAP_ABI_CHECK(sizeof(clap_param_info_t) == 1320);
CLAP_ABI_AT(clap_param_info_t, flags, 4);
CLAP_ABI_AT(clap_param_info_t, cookie, 8);
CLAP_ABI_AT(clap_param_info_t, name, 16);
CLAP_ABI_AT(clap_param_info_t, module, 272);
CLAP_ABI_AT(clap_param_info_t, min_value, 1296);
CLAP_ABI_AT(clap_param_info_t, max_value, 1304);
CLAP_ABI_AT(clap_param_info_t, default_value, 1312);
CLAP_ABI_CHECK(sizeof(clap_plugin_params_t) == 48);
CLAP_ABI_AT(clap_plugin_params_t, get_info, 8);
CLAP_ABI_AT(clap_plugin_params_t, get_value, 16);
CLAP_ABI_AT(clap_plugin_params_t, value_to_text, 24);
CLAP_ABI_AT(clap_plugin_params_t, text_to_value, 32);
CLAP_ABI_AT(clap_plugin_params_t, flush, 40);
CLAP_ABI_CHECK(sizeof(clap_host_params_t) == 24);
CLAP_ABI_AT(clap_host_params_t, clear, 8);
CLAP_ABI_AT(clap_host_params_t, request_flush, 16);

CLAP_ABI_CHECK(sizeof(clap_plugin_state_t) == 16);
CLAP_ABI_AT(clap_plugin_state_t, load, 8);
CLAP_ABI_CHECK(sizeof(clap_host_state_t) == 8);
CLAP_ABI_CHECK(sizeof(clap_plugin_latency_t) == 8);
CLAP_ABI_CHECK(sizeof(clap_host_latency_t) == 8);

CLAP_ABI_CHECK(sizeof(clap_window_t) == 16);
CLAP_ABI_AT(clap_window_t, x11, 8);
CLAP_ABI_CHECK(sizeof(clap_gui_resize_hints_t) == 12);
CLAP_ABI_AT(clap_gui_resize_hints_t, aspect_ratio_width, 4);
CLAP_ABI_AT(clap_gui_resize_hints_t, aspect_ratio_height, 8);
// Fifteen function pointers of 8 bytes. `set_size` is the tenth, hence 9 * 8 = 72.
CLAP_ABI_CHECK(sizeof(clap_plugin_gui_t) == 120);
CLAP_ABI_AT(clap_plugin_gui_t, create, 16);
CLAP_ABI_AT(clap_plugin_gui_t, set_scale, 32);
CLAP_ABI_AT(clap_plugin_gui_t, set_size, 72);
CLAP_ABI_AT(clap_plugin_gui_t, set_parent, 80);
CLAP_ABI_AT(clap_plugin_gui_t, hide, 112);
CLAP_ABI_CHECK(sizeof(clap_host_gui_t) == 40);
CLAP_ABI_AT(clap_host_gui_t, request_resize, 8);
CLAP_ABI_AT(clap_host_gui_t, closed, 32);
CLAP_ABI_CHECK(sizeof(clap_plugin_timer_support_t) == 8);
CLAP_ABI_CHECK(sizeof(clap_host_timer_support_t) == 16);
CLAP_ABI_CHECK(sizeof(clap_plugin_posix_fd_support_t) == 8);
CLAP_ABI_CHECK(sizeof(clap_host_posix_fd_support_t) == 24);
CLAP_ABI_CHECK(sizeof(clap_host_thread_check_t) == 16);
CLAP_ABI_AT(clap_host_thread_check_t, is_audio_thread, 8);
// A single pointer can only be at offset 0, so the size is the whole check.
CLAP_ABI_CHECK(sizeof(clap_host_log_t) == 8);

#undef CLAP_ABI_AT
#undef CLAP_ABI_CHECK
#endif
