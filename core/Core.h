#pragma once
// The application core: one object per running instance (the standalone
// program's, or one per plug-in instance). It owns the parameter table, the
// update procedures, the timers, the preset kinds and file slots, the undo
// ring, the colour map and the DSP engine; it points to the UI window, the
// audio device layer and the plug-in host without owning them.
//
// Life cycle (driven by the owner on one thread): construct -> init_path ->
// init -> post_init -> running -> close (the destructor). A deliverable starts
// its core with `start_core` and ends it with `close_core_ui` / `close_core`
// (core/Core_Startup.h), which run these phases in the one order every
// deliverable uses. A derived product
// core must call `close()` at the top of its own destructor, before its
// members go, so no timer tick reaches a destroyed member.
//
// Threads: the owner's thread runs the phases and the close; the UI thread
// runs edits, commands, the browser and the audio configuration; timer 0's
// thread runs the update procedures every 10 ms; timer 1's thread polls the
// native save dialog; the audio thread runs `audio_proc` under the core audio
// mutex (see "Audio entry" below for its contract). UI-thread parameter edits
// and commands, the save dialog's result and timer 0's update procedures
// exclude each other through the parameter lock (`param_mutex`). A thread
// holding it never stops timer 0; timer 1 only tries it.

#include "core/Audio_Work.h"
#include "core/FS_Type.h"
#include "core/I_AudioIO.h"
#include "core/I_AudioPlugin.h"
#include "core/I_DSP.h"
#include "core/Preset_Hdr.h"
#include "core/Product_Info.h"
#include "core/Safety_Stage.h"
#include "core/UI_Wnd_I.h"
#include "core/Update_Proc.h"
#include "core/Vum_Ballistics.h"
#include "foundation/Param_Table.h"
#include "foundation/Str.h"
#include "foundation/Timer.h"
#include "foundation/YAML_Document.h"

#include <boost/unordered/unordered_flat_map.hpp>

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <random>
#include <vector>

namespace platform {
class Save_Dialog;
}

namespace QEV::CORE {

/// Change sources of `flush_param_changes` / `process_param_change`.
enum Change_Source : int32_t { k_src_core = 0, k_src_host = 2, k_src_ui = 3 };

/// Indices of the shared UI and state parameters (group "ui_sh").
enum UI_SH : int32_t {
    pref_ui_wnd_scale = 0,
    pref_ui_wnd_scale_list = 1,
    locked_param_list = 19,
    locked_param_list_ui = 20,
    locked_param_list_info = 21,
    locked_param_list_on = 22,
    preset_author_name = 23,
    /// What could not be saved and why (empty while every save worked).
    file_save_info = 28,
    preset_last_loc = 31,
    state_ab = 34,
    audio_io_info_text = 35,
    ui_audio_driver_type = 36,
    ui_input_audio_device = 37,
    ui_output_audio_device = 38,
    ui_audio_sample_rate = 39,
    ui_audio_driver_buffer_size = 40,
    ui_audio_stream_on = 41,
    audio_stream_status_text = 42,
    audio_driver_wasapi_mode = 43,
    product_version_info = 45,
    preset_browser_cmd = 46,
    preset_browser_cmd_text_entry = 47,
    preset_browser_bank_action_list = 48,
    preset_browser_folder_action_list = 49,
    preset_browser_file_action_list = 50,
    file_browser_bank_action_list = 51,
    file_browser_folder_action_list = 52,
    file_browser_file_action_list = 53,
    k_ui_sh_count = 54,
};

/// Columns of the browser group "ui_sh_fs" (rows: 0 preset browser, 1 file browser).
enum UI_SH_FS : int32_t { fs_type = 0, fs_bank = 1, fs_folder = 2, fs_file = 3, panel_keep_open = 4, fs_info = 5 };

/// The core's own parameter groups, in the order their numbers are stored.
enum Core_Group : int32_t { grp_sh = 0, grp_ui_sh = 1, grp_ui_sh_page = 2, grp_ui_sh_fs = 3, grp_ui_sh_clr = 4 };

struct NOISE_GEN {
    static constexpr uint64_t k_seed = 2839817;
    uint64_t seed = k_seed;
    std::mt19937_64 engine{k_seed};
    std::uniform_real_distribution<double> unit{0.0, 1.0};
    float lower = -1.0f;
    float upper = 1.0f;

    /// One sample in [lower, upper). [audio-thread]
    float next() noexcept { return lower + (upper - lower) * static_cast<float>(unit(engine)); }
};

/// The audio block state shared by the program shells and the audio entry.
/// The audio thread writes the device block sizes and the counters under the
/// core audio mutex; other threads read them under it.
struct AUDIO_STATE {
    double sample_rate = 0.0;
    bool proc_flag0 = true;
    bool proc_flag1 = false;
    int32_t flag2 = 1;
    int32_t device_block_size = 0;
    int32_t prev_device_block_size = 0;
    int32_t host_block_size = 0;
    int32_t prev_host_block_size = 0;
    int32_t requested_buffer_mode = 0;
    int32_t active_buffer_mode = 0;
    /// Sample count of the last block given to the engine.
    int32_t dsp_block_size = 0;
    /// Blocks the engine processed (a long host block counts once per chunk),
    /// samples processed, and calls of the audio entry.
    int64_t block_count = 0;
    int64_t frame_count = 0;
    int64_t entry_count = 0;
};

/// What the audio thread noticed, counted for the timer thread to log (the
/// audio thread formats nothing). Each figure is a relaxed atomic; the
/// figures of one safety firing may mix with the next one's.
struct AUDIO_EVENTS {
    std::atomic<uint32_t> safety_count{0};
    std::atomic<bool> safety_invalid{false};
    std::atomic<float> safety_ratio{0.0f};
    std::atomic<float> safety_in_rms{0.0f};
    std::atomic<float> safety_out_rms{0.0f};
    std::atomic<float> safety_out_max{0.0f};
    std::atomic<uint32_t> take_over_conf{0};
    std::atomic<uint32_t> take_over_prop{0};
    std::atomic<uint32_t> take_over_deferred{0};
    /// Host blocks longer than the prepared capacity (processed in chunks).
    std::atomic<uint32_t> split_blocks{0};
};

struct COLOR_ENTRY {
    int32_t index = 0;
    int32_t group_index = 0;
    int32_t index_in_group = 0;
    sz::string group;
    sz::string name;
    sz::string value0;
    sz::string value1;
};

struct View_Page_Group {
    sz::string name;
    Str_List pages;
};

/// Which deliverable a core runs in: the standalone program (app flag 1,
/// host kind k_host_app) or a plug-in (app flag 0, its host kind). The
/// deliverable's entry point passes it to the product core it creates.
struct Deliverable {
    int32_t app_flag = 1;
    int32_t host_kind = k_host_app;
};

class Core {
public:
    static constexpr int32_t k_undo_slots = 32;
    static constexpr int32_t k_max_preset_kinds = 30;
    static constexpr int32_t k_max_file_slots = 20;
    static constexpr int32_t k_max_page_groups = 8;
    static constexpr int32_t k_timer_update = 0;
    static constexpr int32_t k_timer_dialog = 1;
    /// Block capacity the audio buffers get at start-up, before any device or
    /// host block size is known.
    static constexpr int32_t k_default_audio_block = 4096;

    using Deliverable = CORE::Deliverable;

    /// Builds the members and `proc_count` empty update procedures for the
    /// given deliverable. No file access, no thread, no virtual call. [main-thread]
    explicit Core(int32_t proc_count, Deliverable deliverable = {});
    /// Runs `close()` (if the derived class has not) and frees the members. [main-thread]
    virtual ~Core();
    Core(const Core&) = delete;
    Core& operator=(const Core&) = delete;

    // ---- product hooks (virtual operations) ----------------------------
    virtual void on_dsp_created() {}  // [main-thread]
    virtual void impl_init_info() {}  // [main-thread]
    virtual void impl_init_param() {}  // [main-thread]
    virtual void impl_init_file_types() {}  // [main-thread]
    virtual void init_folders();  // [main-thread]
    virtual void on_view_page_closed(const sz::string& page);  // [main-thread, timer-thread]
    virtual void on_view_page_shown(const sz::string& /*group*/) {}  // [main-thread, timer-thread]
    virtual void mark_all_updates() {}  // [main-thread, timer-thread]
    virtual void on_audio_config() {}  // [main-thread, timer-thread & update side]
    /// [main-thread, timer-thread & update side]
    virtual int32_t get_dsp_buf_size_for_mode(int32_t /*mode*/, int32_t host_block_size) { return host_block_size; }
    /// Called by `sync_buf_prop` after the buffers were sized, without the
    /// core audio mutex. [main-thread, timer-thread & update side]
    virtual void update_dsp_buf_size(int32_t /*mode*/, int32_t /*host_block_size*/) {}
    /// Called by `audio_proc` right after the take-over of pending changes;
    /// must not allocate, wait, log or throw. [audio-thread & core audio mutex]
    virtual void post_proc_sync() {}
    virtual void on_file_chosen(const sz::string& /*path*/) {}  // [main-thread, timer-thread]
    virtual bool set_file_slot(int32_t /*slot*/) { return true; }  // [main-thread, timer-thread]
    virtual int32_t get_file_slot_param(int32_t /*slot*/) { return 0; }  // [main-thread, timer-thread]
    virtual DSP::I_DSP* create_dsp() = 0;  // [main-thread]
    virtual void mark_param_updates(int32_t /*index*/, int32_t /*source*/) {}  // [main-thread, timer-thread]
    virtual void call_on_audio_config() { on_audio_config(); }  // [main-thread, timer-thread & update side]
    /// The device's block size changed: asks for `on_audio_config`, which
    /// may allocate, to run on timer 0's next tick instead of the audio
    /// thread (blocks longer than the buffers run in pieces meanwhile).
    /// Lock-free. [audio-thread]
    void request_audio_config() noexcept { audio_config_requested_.store(true, std::memory_order_release); }
    /// Runs a requested `on_audio_config`; true when one ran. [timer-thread]
    bool run_audio_config_request();
    virtual int32_t impl_process_cmd(const Str_List& /*args*/) { return 0; }  // [main-thread]

    // ---- start-up and shutdown -----------------------------------------
    void init_path();  // [main-thread]
    /// Readies the data folders for the product's use, once per core:
    /// removes the temporary files that saves killed halfway left below the
    /// company folder, installs the product's factory data (both once per
    /// process for a folder: further instances find them done) and, after
    /// `init`, checks that the state folder can be written; a plug-in's log
    /// files are opened first. Until it ran, the core writes nothing into the
    /// user's folders (no log files, no preferences at close) and reads the
    /// product's own copy of a data file the user's folder lacks
    /// (`readable_data_file`). The standalone runs it in
    /// `init_path`; a plug-in instance at its first real use (activation,
    /// a state load, the editor), so a host's scan leaves no trace. When
    /// the factory data changed since this core started (another instance
    /// installed it), the browser folders are read again and
    /// `on_factory_data_changed` runs. True when it ran now. [main-thread]
    bool prepare_data_folders();
    bool data_folders_ready() const noexcept { return data_ready_.load(std::memory_order_acquire); }  // [any-thread]
    /// The file to read for `path`, a file below the data folder: `path`,
    /// or, while the data folders are not ready and `path` does not exist,
    /// the product's own copy of it when there is one. [any-thread]
    sz::string readable_data_file(const sz::string& path) const;
    /// The product's hook after the factory data changed under a running
    /// core: data read at start-up is read again. Runs under the parameter
    /// lock. [main-thread]
    virtual void on_factory_data_changed() {}
    /// Removes the temporary files that saves killed halfway left below the
    /// company folder (part of `prepare_data_folders`, once the log is set
    /// up and before anything is written); once per process for a folder. [main-thread]
    void remove_stale_saves();
    /// Copies the product's factory data into the data folders where files
    /// are missing (part of `prepare_data_folders`); once per process for a
    /// folder while its list of installed files stays as this process left
    /// it. A data folder that cannot be written is logged as an error and
    /// kept in `data_folder_error`. [main-thread]
    void install_factory_data();
    /// Why the product's data could not be installed in the data folder
    /// ("the data folder [...] cannot be written: ..."); empty when it was
    /// (or nothing was to be installed). Set by `prepare_data_folders`. [main-thread]
    const sz::string& data_folder_error() const noexcept { return data_folder_error_; }
    /// How many installs of the process changed factory data so far.
    /// [any-thread]
    static uint64_t factory_data_changes() noexcept;
    /// True the first time this process asks for the folder: a folder found
    /// not writable is named once, not once per instance. [any-thread]
    static bool first_report_of_unwritable_folder(const sz::string& folder);
    /// `folder_write_error` of a state folder, probed once for the instances
    /// a host opens in a row: a probe that found the folder writable stands
    /// for `k_write_probe_reuse_ns` while the folder's identity, mode and
    /// change time stay as they were after it (a change of its permissions,
    /// owner or entries, or another folder in its place, probes again). A
    /// failed probe is never reused. [main-thread]
    static int state_folder_write_error(const sz::string& folder);
    static constexpr int64_t k_write_probe_reuse_ns = 10'000'000'000;
    /// False when it ended early (no colour map): the core then has no
    /// parameters and no DSP engine, and saves no files at close. [main-thread]
    bool init();
    void post_init();  // [main-thread]
    /// Stops every timer (joining their threads), releases the DSP engine and
    /// saves the preference files and, in the standalone program, the state
    /// files. Runs once; the destructor calls it when the owner has not. [main-thread]
    void close();

    bool initialised() const noexcept { return initialised_; }  // [any-thread]

    // ---- update procedures ----------------------------------------------
    /// The timer-0 tick: runs every procedure whose gate is open, then lets
    /// an open, ready UI window wake its host for what was published since
    /// its last frame (`I_UI_Wnd::on_update_tick`). [timer-thread]
    void run_update_procs();
    void timer_fn(int32_t id);  // [timer-thread]

    // ---- parameter changes (change processing) -------------------------
    /// Processes parameter `index` (-1: every parameter) when it changed or
    /// was never synced. [main-thread, timer-thread]
    void flush_param_changes(int32_t index, int32_t source);
    void process_param_change(int32_t index, int32_t source);  // [main-thread, timer-thread]
    /// Sets a parameter from a text (text parameters store it, others parse
    /// it); `flush` runs the change with source 3. [main-thread, timer-thread]
    void set_param_str(int32_t index, sz::string text, bool flush);
    void on_ui_created();  // [main-thread]
    void on_ui_closed();  // [main-thread]
    bool link_meters();  // [main-thread]
    void sync_view_pages();  // [main-thread, timer-thread]
    /// [main-thread, timer-thread]
    void show_view_page(const sz::string& group, const sz::string& page, const sz::string& return_page);
    double get_run_time() const;  // [any-thread]

    // ---- undo ring and locked parameters ------------------------------
    void push_undo(int32_t index);  // [main-thread]
    void step_undo(int32_t step);  // [main-thread]
    void reset_locked_param_list();  // [main-thread]
    bool edit_locked_param_list(const std::vector<int32_t>& indices, int32_t mode);  // [main-thread]
    void update_locked_param_text();  // [main-thread, timer-thread]

    // ---- start-up report -------------------------------------------------
    void update_version_info();  // [main-thread]

    // ---- skin files --------------------------------------------------------
    bool load_color_map();  // [main-thread]
    bool load_ui_conf();  // [main-thread]
    void init_file_types();  // [main-thread]

    // ---- preset, preference and state files ---------------------------
    /// What a document read tells its caller beyond the result, and a step
    /// the caller runs inside it.
    struct Load_Report {
        /// Why the document was refused, in the user's words ("" when it loaded).
        sz::string problem;
        int32_t missing = 0;      ///< values a complete document holds and this one lacks
        sz::string first_missing; ///< the key of the first of them
        bool cut_short = false;   ///< the text ends inside a line, as a file cut short does
        /// Runs once the document passed its checks, before the first
        /// parameter changes (a browser load stores its undo step there).
        std::function<void()> accepted;
        /// The document loaded, but not all of it: part of the file is lost.
        bool partial() const noexcept { return problem.empty() && (missing > 0 || cut_short); }
        /// What a partial read lost, in the user's words ("2 values missing,
        /// the first [gain]; its last line is cut short").
        sz::string what_is_lost() const;
    };
    /// False when the file cannot be read or its document is refused; nothing
    /// has changed then. `report`, when given, receives the reason. [main-thread]
    bool load_preset_file(std::string_view scope, std::string_view type, std::string_view id, const PRESET_HDR& own,
                          PRESET_HDR& file_hdr, const sz::string& path, Load_Report* report = nullptr);
    /// [main-thread]
    bool parse_preset_yaml(std::string_view scope, std::string_view type, std::string_view id, const PRESET_HDR& own,
                           PRESET_HDR& file_hdr, std::string_view text, Load_Report* report = nullptr);
    /// The same for a text already parsed (a file of the process's cache).
    /// [main-thread]
    bool apply_preset_yaml(std::string_view scope, std::string_view type, std::string_view id, const PRESET_HDR& own,
                           PRESET_HDR& file_hdr, const YAML_Text& doc, Load_Report* report = nullptr);
    /// [main-thread, timer-thread]
    bool save_preset_file(std::string_view scope, std::string_view type, std::string_view id, const PRESET_HDR& hdr,
                          const sz::string& path);
    /// [main-thread, timer-thread]
    bool emit_preset_yaml(std::string_view scope, std::string_view type, std::string_view id, const PRESET_HDR& hdr,
                          sz::string& out);
    /// The text a document's data section holds for the parameter (what
    /// `emit_preset_yaml` writes); false when it writes none. [any-thread]
    static bool data_value_text(const PRM::Param& p, sz::string& out);
    /// Reads a slot's entries; returns how many had no value entry (the
    /// slot keeps those), the first of them named in `first_missing`. [main-thread]
    int32_t read_preset_param(std::vector<PRM::Param_Value>& slot, const YAML_Node& node,
                              sz::string* first_missing = nullptr);
    bool write_preset_param(const std::vector<PRM::Param_Value>& slot, YAML_Node& node);  // [main-thread, timer-thread]
    bool load_pref_files();  // [main-thread]
    /// True when every preference file was written. A file whose text is
    /// the one it was last read with or written with is not written again;
    /// one whose write failed with that text counts as failed again (without
    /// a second log line). [main-thread]
    bool save_pref_files();
    void load_state_files();  // [main-thread]
    /// True when every state file was written; unchanged files as above. [main-thread]
    bool save_state_files();

    /// A file save that failed: what the file holds ("preferences", "state",
    /// "preset"), its path and the system's reason.
    struct Save_Failure {
        sz::string what;
        sz::string path;
        sz::string reason;
    };
    /// Every failed save so far, oldest first. [any-thread]
    std::vector<Save_Failure> save_failures() const;
    /// The failed saves of the close-time save (`close`): empty when every
    /// preference and state file was written (or nothing was to be saved).
    /// [any-thread]
    std::vector<Save_Failure> close_save_failures() const;
    /// Tests whether files can be written in the state folder (made when
    /// missing); when not, says so on the console and in `file_save_info`,
    /// the text the UI shows, and returns false. Run by `init`. The console
    /// and log line comes once per process and folder (a host runs many
    /// instances); each instance's text still says it. [main-thread]
    bool check_state_folder();
    /// The plug-in state chunk text, and restoring from one. [main-thread]
    bool get_state_string(sz::string& out);
    bool set_state_string(std::string_view text);  // [main-thread]

    // ---- command dispatcher --------------------------------------------
    /// Runs a command (first argument); 1 handled by the core, else the
    /// product hook's result; 0 for an empty command. [main-thread]
    int32_t process_cmd(const Str_List& args);

    // ---- preset and file browser -----------------------------------------
    FS_TYPE& get_fs_type(int32_t b, int32_t k);  // [main-thread, timer-thread]
    /// [main-thread, timer-thread]
    int32_t fs_type_count(int32_t b) const { return b == 0 ? preset_kind_count_ : file_slot_count_; }
    int32_t get_fs_type_sel(int32_t b);  // [main-thread, timer-thread]
    int32_t find_fs_type(int32_t b, std::string_view key) const;  // [main-thread, timer-thread]
    void set_fs_type(int32_t b, int32_t k);  // [main-thread]
    /// [main-thread, timer-thread]
    void update_fs_sel(int32_t b, int32_t k, int32_t bank, int32_t folder, int32_t file);
    void refill_panel_lists(int32_t b, int32_t k);  // [main-thread, timer-thread]
    /// Reads the folder of browser b's chosen kind again and rebuilds its
    /// lists and info line, keeping the chosen names where they still exist. [main-thread]
    void reread_fs_lists(int32_t b);
    /// The same, under the parameter lock, when `index` is the kind, bank or
    /// folder list of a browser (its drop-down is opening); false otherwise. [main-thread]
    bool reread_fs_lists_of(int32_t index);
    /// Shows (item flag 1) only the action-list items the core carries out. [main-thread]
    void mark_acting_browser_actions();
    void goto_fs_file(int32_t b, int32_t k, int32_t step);  // [main-thread]
    /// Takes the file at record k's location: the preset browser (b 0) loads
    /// the preset; the file browser hands it to the product's slot, which
    /// reads it again also when the slot's location stays (a file mended on
    /// disk is chosen again). [main-thread]
    void take_fs_file(int32_t b, int32_t k);
    void step_fs_item(int32_t level, int32_t b, int32_t step);  // [main-thread]
    void step_fs_bank_folder(int32_t level, int32_t b, int32_t k, int32_t step);  // [main-thread]
    void step_fs_file(int32_t b, int32_t step);  // [main-thread]
    void update_fs_cm_loc(int32_t slot);  // [main-thread, timer-thread]
    /// Loads the preset at kind k's location; false when it was refused (the
    /// reason is logged and shown on the preset browser's line, and neither
    /// an undo step nor the kind's source changed). [main-thread]
    bool load_fs_preset(int32_t k);
    void update_preset_browser_info();  // [main-thread, timer-thread]
    void update_file_browser_info();  // [main-thread, timer-thread]
    /// True when the choice just made in list parameter `index` was refused:
    /// the preset browser's file list names a preset that could not be read.
    /// The view that made the choice then keeps its page, where the reason
    /// is shown. [main-thread]
    bool choice_refused(int32_t index);

    // ---- browser command mode --------------------------------------------
    void set_preset_browser_cmd_mode(int32_t mode);  // [main-thread]
    bool open_browser_cmd_mode(int32_t cmd, const sz::string& name);  // [main-thread]
    void set_browser_cmd_entry(const sz::string& text);  // [main-thread]
    sz::string get_browser_cmd_entry();  // [main-thread]
    void preset_browser_action_menu_item_selected(int32_t id);  // [main-thread]
    int32_t close_browser_cmd_mode();  // [main-thread]
    bool save_file_preset(const sz::string& path);  // [main-thread]
    /// Shows why a browser command or a save failed in the preset browser's
    /// information line (until the next browser action rebuilds it) and logs
    /// it as an error line. [main-thread]
    void report_browser_failure(const sz::string& why);
    /// Gives the current kind a bank and folder to save into when it has
    /// none chosen yet (a fresh install has an empty preset tree): the bank
    /// and folder "User", created when missing. False, with the reason in
    /// `why`, when a folder cannot be created. [main-thread]
    bool prepare_save_folder(FS_TYPE& t, sz::string& why);
    void preset_browser_replace();  // [main-thread]

    // ---- native save dialog --------------------------------------------
    void open_file_dialog(int32_t browser, int32_t kind, const sz::string& name);  // [main-thread]
    void poll_file_dialog();  // [timer-thread]
    void kill_file_dialog();  // [main-thread]
    void apply_file_dialog_result(const sz::string& path);  // [timer-thread & parameter lock]
    /// Replaces the dialog factory (tests use a fake). [main-thread]
    void set_save_dialog_factory(std::function<std::unique_ptr<platform::Save_Dialog>()> factory);

    // ---- audio entry (Core_Audio_Proc.cpp) -------------------------------
    // The single audio entry of every deliverable. Contract:
    // - [audio-thread] one block of planar stereo floats: `in[0..1]`,
    //   `out[0..1]`, `frames` samples each (0 allowed, negative taken as 0).
    //   A null `in` (or channel) reads as silence; a null `out` (or channel)
    //   is not written. `in` and `out` may be the same memory.
    // - Holds the core audio mutex for the whole call; never allocates,
    //   formats, logs or waits on another lock. Buffers are sized beforehand
    //   (`set_audio_proc_buf_size`); a longer block runs in chunks.
    // - The update side holds the mutex only to swap prepared buffers and
    //   copy plain values: never to allocate, log or call the UI.
    // - Without a DSP engine the input is copied to the output.
    // - The caller handles a host bypass before calling (copy input to
    //   output); the `bypass` host parameter of group "sh" is read here and
    //   makes the engine apply only its gains.
    void audio_proc(const float* const* in, float* const* out, int32_t frames) noexcept;
    /// `audio_proc` for a device callback that may report a new device block
    /// size (`device_block` >= 0; -1 reports none): it is recorded under the
    /// same hold of the core audio mutex (the previous size kept) and a
    /// reconfiguration requested. [audio-thread]
    void audio_proc_device(const float* const* in, float* const* out, int32_t frames, int32_t device_block) noexcept;
    /// Takes over group `g`'s pending changes and counts the result.
    /// [audio-thread & core audio mutex]
    DSP::Take_Over sync_dsp_ctx(DSP::I_DSP& dsp, int32_t g) noexcept;
    /// Grows the work and tap tables and the engine's buffers to blocks of at
    /// least `size` samples (grow-only). False when storage could not be had
    /// (the old size stays, longer blocks run in chunks). Builds the new
    /// tables first and takes the core audio mutex only to swap them in.
    /// [main-thread, timer-thread & update side]
    bool set_audio_proc_buf_size(int32_t size);
    /// Gives the tap table at least `count` blocks (never fewer than the six
    /// the engine writes), as `set_audio_proc_buf_size` does.
    /// [main-thread, timer-thread & update side]
    bool set_num_dsp_taps(int32_t count);
    /// Makes the requested buffer mode current and, for mode 0 ("Off"), sizes
    /// the buffers for the device (standalone) or host block size and calls
    /// `update_dsp_buf_size`; then refreshes the audio status text. The core
    /// audio mutex is held only to read and set the sizes.
    /// [main-thread, timer-thread & update side]
    void sync_buf_prop();
    /// Tells a plug-in host a new latency (the adapter reports it from its
    /// main thread); nothing in the standalone. [any-thread]
    void notify_latency(int32_t samples);
    /// Feeds every active meter slot with the last block and merges ready
    /// reports into `meter_snapshots`; a ready report that differs from the
    /// last one of its kind raises the news flag (`meter_news`).
    /// [audio-thread & core audio mutex]
    void update_audio_meters(int32_t n) noexcept;
    /// True when a changed meter report was published since the last
    /// `take_meter_news`: the UI has snapshots to take. [any-thread]
    bool meter_news() const noexcept { return meter_news_.load(std::memory_order_acquire); }
    /// Clears the news flag and tells whether it was set; call before taking
    /// the snapshots, so a report published meanwhile raises it again.
    /// [main-thread]
    bool take_meter_news() noexcept { return meter_news_.exchange(false, std::memory_order_acq_rel); }
    /// Copies meter `i`'s snapshot out and clears its ready flags; false for
    /// an index outside the slots. Takes the core audio mutex. [main-thread]
    bool take_meter_snapshot(int32_t i, Vum_Snapshot& out);
    /// Requests a reset of meter slot `i` at the next block; an index outside
    /// the slots is ignored. [main-thread]
    void reset_vum(int32_t i);
    /// Index of the first meter name contained in `text`, or -1. [main-thread]
    int32_t find_vum(std::string_view text) const;
    /// Logs what the audio thread counted since the last call (safety stage
    /// firings, take-overs) under their tags. [timer-thread]
    void log_audio_events();

    // ---- audio configuration -------------------------------------------
    bool set_audio_sample_rate(double rate);  // [main-thread]
    void setup_vum_meters();  // [main-thread]
    void update_audio_io_text();  // [main-thread, timer-thread]
    void update_audio_device_list();  // [main-thread]
    void update_wasapi_mode_view();  // [main-thread]
    void update_audio_io();  // [main-thread]
    /// Asks the audio device layer whether the running stream ended by itself
    /// (`I_AudioIO::stream_lost`) and, when it did: says so on standard error
    /// ("the audio server stopped: ..."), in the status line and the info
    /// line, stops and closes the stream, turns the Audio switch off and lets
    /// the meters fall. Switching Audio on again tries again. The standalone
    /// program's loop calls it a few times a second. [main-thread]
    void check_audio_stream();
    /// Publishes silent reports for every meter and clears their levels, so
    /// the meters fall when no block will come. [main-thread]
    void let_meters_fall();
    /// Writes the preference and, in the standalone, the state files now
    /// (under the parameter lock), as the close does; used before a shutdown
    /// step that might not come back. True when every file was written (or
    /// nothing was to be saved); failures are recorded as at close.
    /// [main-thread]
    bool save_session_files();

    // ---- accessors -------------------------------------------------------
    PRM::Param_Table& params() noexcept { return params_; }  // [main-thread, timer-thread]
    const PRM::Param_Table& params() const noexcept { return params_; }  // [main-thread, timer-thread]
    /// Flat index of entry `i` of the core group `g` (-1 when the group was
    /// not declared). [any-thread]
    int32_t core_param(Core_Group g, int32_t i, int32_t j = 0) const;
    PRM::Param* core_param_ptr(Core_Group g, int32_t i, int32_t j = 0);  // [main-thread, timer-thread]
    const sz::string& folder(Folder f) const noexcept { return info.folder(f); }  // [any-thread]

    /// Sets (or clears) the UI window; `ui_ready` and the meters follow via
    /// `on_ui_created` / `on_ui_closed`. [main-thread]
    void set_ui_wnd(UI::I_UI_Wnd* wnd) { ui_wnd_.store(wnd, std::memory_order_release); }
    UI::I_UI_Wnd* ui_wnd() const noexcept { return ui_wnd_.load(std::memory_order_acquire); }  // [any-thread]
    /// Holds the UI window for one use from a thread other than the UI
    /// thread (timer 0, a host's audio thread): `on_ui_closed` clears the
    /// window and then waits until every use has ended, so the window can
    /// delete its views afterwards. Taking one never waits. [any-thread]
    class UI_Use {
    public:
        explicit UI_Use(const Core& core) noexcept : core_(core) {
            core_.ui_users_.fetch_add(1, std::memory_order_seq_cst);
            wnd_ = core_.ui_wnd_.load(std::memory_order_seq_cst);
        }
        ~UI_Use() { core_.ui_users_.fetch_sub(1, std::memory_order_release); }
        UI_Use(const UI_Use&) = delete;
        UI_Use& operator=(const UI_Use&) = delete;
        UI::I_UI_Wnd* get() const noexcept { return wnd_; }

    private:
        const Core& core_;
        UI::I_UI_Wnd* wnd_ = nullptr;
    };
    /// The parameter lock between the UI thread's parameter edits and timer
    /// 0's update procedures. Timer 0 holds it around each procedure's run;
    /// the UI window's parameter setters hold it while they write a
    /// parameter and process the change (product hooks included). So an
    /// update function never reads a parameter value or text, or the product
    /// state a change hook writes, halfway through an edit, and an edit never
    /// reads an info text an update function is writing. Recursive: a change
    /// processed under it sets further parameters.
    /// Lock order: this lock before a `UI_Use` and before the core audio
    /// mutex. Under it, threads take only the update side of the UI window's
    /// render/update lock, which waits at most its time-out, so a UI thread
    /// that holds the render side (an edit inside a frame) may take this lock
    /// too. The audio thread never takes it; no thread holding it stops or
    /// joins timer 0 (`ST_Timer::stop_timer` waits for the tick).
    /// [main-thread, timer-thread]
    std::recursive_mutex& param_mutex() noexcept { return param_mutex_; }
    bool ui_ready() const noexcept { return ui_ready_.load(std::memory_order_acquire); }  // [any-thread]
    DSP::I_DSP* dsp() const noexcept { return dsp_; }  // [any-thread]
    UPD_PROC& upd_proc(std::size_t i) { return *procs_[i]; }  // [main-thread, timer-thread]
    std::size_t upd_proc_count() const noexcept { return procs_.size(); }  // [any-thread]
    util::ST_Timer& timers() noexcept { return timers_; }  // [main-thread]
    int32_t instance_id() const noexcept { return instance_id_; }  // [any-thread]
    int32_t app_flag() const noexcept { return app_flag_; }  // [any-thread]
    /// The deliverable given at construction. [any-thread]
    Deliverable deliverable() const noexcept { return {app_flag_, host_kind_}; }
    bool active() const noexcept { return active_.load(std::memory_order_acquire); }  // [any-thread]

    // ---- members the product and the program shells use -----------------
    // Who writes each member and which threads read it. A member set during
    // the start-up phases is written on the owner's thread before any other
    // thread of the core runs and only read afterwards.

    // Set before or during the start-up phases, then only read.
    /// Log level the core configures its log with in `init_path` (0: no log
    /// files); a product core sets it in its constructor. [main-thread]
    int32_t debug_mode = 0;
    /// Product identity and the data folders (`init_path`). [any-thread]
    PRODUCT_INFO info;
    /// Parameter group number of each core group (`Core_Group`), set when the
    /// parameter table is declared (`init`). [any-thread]
    std::array<int32_t, 5> group_numbers{-1, -1, -1, -1, -1};
    /// Skin and state folder (`init_path`). [main-thread]
    sz::string skin_name;
    sz::string state_path;
    /// The display's size in pixels, and its work area (0 x 0 when unknown)
    /// (`init`). [main-thread]
    int32_t screen_width = 0;
    int32_t screen_height = 0;
    int32_t work_width = 0;
    int32_t work_height = 0;
    /// The display's content scale: set in `init`, then by a plug-in editor
    /// when its host changes the scale. [main-thread]
    float display_scale = 1.0f;
    /// Window shape and least width from the skin's UI conf (`init`).
    /// [main-thread]
    float ui_aspect = 1.6f;
    float ui_aspect_inv = 1.0f / 1.6f;
    int32_t min_window_width = 200;
    /// The plug-in host (null in the standalone) and the audio device layer
    /// (null in a plug-in), linked by `start_core` before `init_path` and
    /// unlinked by the deliverable after `close`; neither is owned.
    /// [any-thread]
    I_AudioPlugin* plugin_host = nullptr;
    I_AudioIO* audio_io = nullptr;
    /// Default page of each view page group and the groups' pages (the
    /// product's `impl_init_info`). [main-thread]
    boost::unordered_flat_map<sz::string, sz::string, Str_Hash, Str_Equal> view_page_defaults;
    std::vector<View_Page_Group> view_page_groups;
    /// Meter names: the engine's taps, then the core's own meters ("CPU"),
    /// set by the product's `impl_init_info`; `meter_names` joins them in
    /// `init`. [main-thread]
    Str_List meter_names;
    Str_List dsp_tap_names;
    Str_List extra_meter_names;
    /// The skin's colours by name and their groups (`init`). [main-thread]
    boost::unordered_flat_map<sz::string, COLOR_ENTRY, Str_Hash, Str_Equal> color_map;
    Str_List color_names;
    Str_List color_group_names;
    /// Headers of the preset, state and preference documents (`init`).
    /// [main-thread]
    PRESET_HDR preset_hdr, state_hdr, pref_hdr;
    /// The start-up report's texts (`init_path`): CPU brand, SIMD level
    /// (short and long) and the deliverable's host kind. [main-thread]
    sz::string cpu_text;
    sz::string simd_short_text;
    sz::string simd_text;
    sz::string host_kind_text;

    // The audio entry's state.
    /// The noise floor added to the input. [audio-thread]
    NOISE_GEN noise;
    /// Rate, block sizes and counters (`AUDIO_STATE` says who writes which).
    /// [any-thread & core audio mutex]
    AUDIO_STATE audio;
    /// What the audio thread counted, for timer 0 to log (atomics).
    /// [any-thread]
    AUDIO_EVENTS audio_events;
    /// Work and tap tables of the audio entry: grown by the update side,
    /// which swaps them in under the core audio mutex; the audio thread uses
    /// them under it. [main-thread, audio-thread, timer-thread & core audio mutex]
    Audio_Work audio_work;
    /// The output safety stage and its input envelope. [audio-thread]
    Safety_Stage safety;
    /// Time of the last engine block and its share of the block's period
    /// (the "CPU" meter). [audio-thread & core audio mutex]
    Stopwatch dsp_stopwatch;
    double dsp_load = 0.0;
    /// Held by the audio entry for a whole block and by buffer-size changes. [main-thread, audio-thread, timer-thread]
    std::mutex audio_mutex;
    /// The level meters and their reports: swapped in and set up by the UI's
    /// open and close under the core audio mutex; the audio thread runs them
    /// and writes the reports under it while `meters_ready` is true.
    /// [main-thread, audio-thread & core audio mutex]
    std::vector<Vum_Ballistics> meters;
    std::vector<Vum_Snapshot> meter_snapshots;
    std::atomic<bool> meters_ready{false};

    // The audio configuration (standalone).
    /// What the audio page's info line says (`update_audio_io_text`): the
    /// devices, rate and block size in use, or why audio does not run.
    /// Written by `update_audio_io` (a UI edit or a state load); read when
    /// the info line is rebuilt, on the main thread or by timer 0's audio
    /// configuration (which holds the parameter lock). [main-thread, timer-thread]
    sz::string audio_info_text;
    /// The missing device last reported ("input [name]"): the start applies
    /// the audio settings several times, the console hears of it once.
    /// [main-thread]
    sz::string audio_missing_reported;
    /// Set when switching Audio on failed because the devices refuse the
    /// chosen rate: choosing a rate then switches it on again in the same
    /// step. Cleared by the switch, a driver change or a stream that starts.
    /// [main-thread]
    bool audio_on_after_rate_ = false;

    /// The browser entry a rename or copy starts from (the previous
    /// "name" command's entry). [main-thread]
    sz::string fs_cmd_prev_name;

protected:
    /// The preset kinds (browser 0) and file slots (browser 1).
    std::array<FS_TYPE, k_max_preset_kinds> preset_kinds_;
    int32_t preset_kind_count_ = 0;
    std::array<FS_TYPE, k_max_file_slots> file_slots_;
    int32_t file_slot_count_ = 0;

private:
    /// The label of a list's selected item; for a list whose items are not
    /// built yet (the driver and device lists before the driver map is
    /// read), the label a preference file stored for it.
    static sz::string selection_label(PRM::Param* p);
    // The steps of `update_audio_io` (Core_Audio.cpp). [main-thread]
    struct Audio_IO_Choice;
    /// Reads the audio page's settings and finds the driver and devices.
    Audio_IO_Choice read_audio_io_choice();
    void log_audio_io_choice(const Audio_IO_Choice& c);
    /// Logs a chosen device that is missing (once) and, when audio is to be
    /// on, shows why it cannot be; true when a running stream is still to be
    /// stopped.
    bool report_missing_audio_device(const Audio_IO_Choice& c);
    /// Stops a running stream, sets the chosen rate and, when audio is to be
    /// on, opens and starts the stream on the chosen devices; the status
    /// line's text of what failed ("" when nothing did).
    sz::string restart_audio_stream(const Audio_IO_Choice& c);
    sz::string audio_error_status(const char* key, const char* fallback);
    /// The status naming the rates the devices take when they refuse the
    /// current one; empty when they take it or say nothing.
    sz::string refused_rate_status();
    /// The on switch (off when no stream runs) and the status text, with
    /// their views.
    void show_audio_stream_state(const Audio_IO_Choice& c, const sz::string& status);
    /// The info line of a running configuration: driver, devices, rate, block size.
    sz::string audio_io_summary(const Audio_IO_Choice& c);
    /// The status line's sentence for a running or stopped stream.
    sz::string audio_state_text(bool running);
    void save_files_at_close();
    void process_ab_switch();
    void process_all_changed(int32_t source);
    void fill_headers();
    void seed_slots();
    /// Lists the root folder of every preset kind and file slot (`FS_TYPE::scan`). [main-thread]
    void scan_browser_trees();
    /// Grows the work and tap tables and the engine's buffers (see
    /// `set_audio_proc_buf_size`). [main-thread, timer-thread & update side]
    bool prepare_audio_buffers(int32_t size, int32_t tap_count);
    /// One block with the core audio mutex held (`audio_proc`). [audio-thread & core audio mutex]
    void audio_proc_locked(const float* const* in, float* const* out, int32_t frames) noexcept;
    /// Serialises the update side's buffer growth; never taken by the audio thread.
    std::mutex audio_buffers_mutex_;
    /// Samples [offset, offset + n) of one host block through noise floor,
    /// engine, meters and safety stage. [audio-thread & core audio mutex]
    void run_audio_block(const float* const* in, float* const* out, int32_t offset, int32_t n, bool bypass) noexcept;

    std::atomic<bool> active_{true};
    std::atomic<bool> data_ready_{false};
    /// `factory_data_changes()` when this core started reading its data.
    uint64_t factory_changes_seen_ = 0;
    std::atomic<bool> audio_config_requested_{false};
    std::atomic<bool> closed_{false};
    int64_t construction_ns_ = 0;
    int32_t instance_id_ = 0;
    int32_t app_flag_ = 1;
    int32_t host_kind_ = k_host_app;
    bool initialised_ = false;
    sz::string data_folder_error_;
    PRM::Param_Table params_;
    std::atomic<UI::I_UI_Wnd*> ui_wnd_{nullptr};
    std::recursive_mutex param_mutex_;
    /// Threads inside a UI_Use.
    mutable std::atomic<int32_t> ui_users_{0};
    DSP::I_DSP* dsp_ = nullptr;
    /// Flat index of the host parameter `bypass` (-1 when not declared).
    int32_t bypass_index_ = -1;
    /// Audio event counts the timer thread has logged up to.
    uint32_t logged_safety_ = 0;
    uint32_t logged_take_overs_[3] = {0, 0, 0};
    std::vector<std::unique_ptr<UPD_PROC>> procs_;
    std::atomic<bool> ui_ready_{false};
    /// Raised by the audio thread with a changed meter report, cleared by the
    /// UI thread before it takes the snapshots.
    std::atomic<bool> meter_news_{false};
    std::array<bool, k_undo_slots> undo_valid_{};
    int32_t undo_pos_ = 0;
    int32_t undo_steps_ = 0;
    // Preference and state files found damaged or read only in part at
    // start are kept aside at once (a copy beside them, never replacing an
    // earlier one) and named on the console and the message line. Those that
    // could not be kept aside are listed here: the program never replaces
    // them.
    Str_List broken_files_;
    /// Loads a preference or state file at start; on damage or a partial
    /// read keeps a copy and says so. False when it did not load.
    bool load_start_file(std::string_view scope, std::string_view type, const PRESET_HDR& own, const sz::string& path);

    // What each preference and state file holds as last read or written
    // (Core_Kept_Files.cpp), so a close writes only what changed and writes
    // each file once. [main-thread]
    struct Kept_File {
        sz::string text;         ///< `file_content_key` of the content
        bool written = true;     ///< false: the last write of `text` failed
        Save_Failure failure;    ///< that failure
    };
    /// What a document of `scope` and `type` would hold, as a key to compare
    /// (not the document's text).
    sz::string file_content_key(std::string_view scope, std::string_view type) const;
    boost::unordered_flat_map<sz::string, Kept_File, Str_Hash, Str_Equal> kept_files_;
    /// The flat indices of the parameters a document of `scope` and `type`
    /// holds, in table order; found once per table.
    const std::vector<int32_t>& file_key_params(std::string_view scope, std::string_view type) const;
    struct Tagged_Params {
        int32_t table_size = -1; ///< the table's size when the list was made
        std::vector<int32_t> params;
    };
    mutable boost::unordered_flat_map<sz::string, Tagged_Params, Str_Hash, Str_Equal> file_key_params_;
    /// Records the content the file's parameters give now as what the file
    /// holds (after it was read).
    void keep_file_text(std::string_view scope, std::string_view type, const sz::string& path);
    /// Writes the file when its content differs from the kept one (see
    /// `save_pref_files`); true when it holds the content afterwards.
    bool save_changed_file(std::string_view scope, std::string_view type, const PRESET_HDR& hdr,
                           const sz::string& path);

    // Saves that failed, for the UI's message text and the program's exit
    // message; the close-time save's failures start at `close_failures_from_`.
    /// Records a failed save, logs it and shows it in `file_save_info`; the
    /// reason is `reason`, else the system's text of `error`.
    void report_save_failure(std::string_view type, const sz::string& path, int error, const char* reason = nullptr);
    /// Shows the text in `file_save_info` (and the views bound to it).
    void show_file_save_info(sz::string text);
    mutable std::mutex save_failures_mutex_;
    std::vector<Save_Failure> save_failures_;
    std::size_t close_failures_from_ = static_cast<std::size_t>(-1);

    // Native save dialog (timer 1).
    int32_t dialog_browser_ = -1;
    int32_t dialog_kind_ = -1;
    std::unique_ptr<platform::Save_Dialog> save_dialog_;
    std::function<std::unique_ptr<platform::Save_Dialog>()> save_dialog_factory_;
    std::mutex dialog_mutex_;

    // Last member: its threads are joined before anything above goes.
    util::ST_Timer timers_;
};

} // namespace QEV::CORE
