// Construction, the start-up phases, the close sequence and the timer-0 tick.

#include "core/Core.h"

#include "core/Startup_Report.h"
#include "foundation/Debug_Log.h"
#include "foundation/Files.h"
#include "platform/Platform.h"
#include "platform/Save_Dialog.h"

#include <cstring>
#include <thread>
#include <utility>

namespace QEV::CORE {
namespace {

std::atomic<int32_t> g_instance_counter{0};

constexpr const char* k_maker_email = "support@vantrel.example";
constexpr const char* k_maker_web = "https://vantrel.example";

} // namespace

Core::Core(int32_t proc_count, Deliverable deliverable)
    : app_flag_(deliverable.app_flag), host_kind_(deliverable.host_kind), timers_([this](int id) { timer_fn(id); }) {
    procs_.reserve(static_cast<std::size_t>(proc_count > 0 ? proc_count : 0));
    for (int32_t i = 0; i < proc_count; ++i) procs_.push_back(std::make_unique<UPD_PROC>());
    info.host_kind = host_kind_;
    instance_id_ = g_instance_counter.fetch_add(1, std::memory_order_relaxed);
    construction_ns_ = platform::monotonic_ns();
    ui_ready_.store(false);
    timers_.set_period(k_timer_update, 10);
    timers_.set_period(k_timer_dialog, 50);
    debug_mode = 0;
    save_dialog_factory_ = [] { return platform::make_zenity_save_dialog(); };
}

Core::~Core() { close(); }

void Core::init_folders() { compose_folders(info, query_system_folders(), skin_name); }

void Core::init_path() {
    impl_init_info();
    skin_name = "default";
    init_folders();
    factory_changes_seen_ = factory_data_changes();
    state_path = folder(state_dir);
    int32_t conf_result = 0;
    // A plug-in's log files wait for its first real use (`prepare_data_folders`).
    if (debug_mode != 0)
        conf_result = dlog().configure(debug_mode, folder(conf_dir), folder(log_dir),
                                       app_flag_ == 1 ? Debug_Log::Log_Files::open : Debug_Log::Log_Files::held);
    // After the log is set up: what the sweep and the install did goes in it.
    // The standalone readies its data folders now; a plug-in does at its
    // first real use, so a host's scan leaves nothing in the user's folders.
    if (app_flag_ == 1) prepare_data_folders();

    cpu_text = get_cpu_brand();
    const sz::string best = best_simd_target_name();
    const int32_t level = simd_level_from_name(as_view(best));
    simd_text = simd_level_text(level, as_view(best));
    simd_short_text = CORE::simd_short_text(level);
    const sz::string version = version_line(info);
    if (const char* hk = CORE::host_kind_text(info.host_kind)) host_kind_text = hk;

    auto& log = dlog();
    log.print_tag("cpu", 0, "CPU = [%s]", cpu_text.c_str());
    log.print_tag("cpu", 0, "SIMD = [%s][%s]", simd_short_text.c_str(), simd_text.c_str());
    log.print_tag("version", 0, "%s", version.c_str());
    log.print_tag("core", 0, "[%s]", host_kind_text.c_str());
    log.print_tag("core", 0, "dbg level = %d", 1);
    log.print_tag("path", 0, "root path:");
    log.print_tag("path", 1, "[%s]", folder(root_dir).c_str());
    // Only whether the folders exist: a write test creates and removes a
    // file in each, which every instance a host opens would pay for a log
    // line. Whether the state folder takes saves is found where a save
    // depends on it (the start-up's save status).
    log.print_tag("path", 1, "access: read = %d", dir_exists(folder(root_dir)) ? 1 : 0);
    log.print_tag("path", 0, "state path:");
    log.print_tag("path", 1, "[%s]", state_path.c_str());
    log.print_tag("path", 1, "access: read = %d", dir_exists(state_path) ? 1 : 0);
    log.print_tag("path", 0, "debug log path:");
    log.print_tag("path", 1, "[%s]", folder(log_dir).c_str());
    log.print_tag("core", 0, "debug conf read res = %d", conf_result);
}

bool Core::init() {
    auto& log = dlog();
    if (log.is_enabled("CORE.INIT", 1)) log.print(0, "+core(%d)", instance_id_);
    log.print_tag("core", 0, "instance id = %d", instance_id_);
    if (!load_color_map()) {
        log.print_tag("core", 0, "error: failed to load color map");
        return false;
    }

    // The skin's UI conf first: the window's shape decides which scales fit.
    load_ui_conf();
    const platform::Display_Metrics display = platform::primary_display();
    display_scale = display.scale;
    screen_width = display.width;
    screen_height = display.height;
    work_width = display.work_width;
    work_height = display.work_height;
    const float estimate = start_ui_scale(estimate_ui_scale(screen_width, display_scale), work_width, work_height,
                                          display_scale, ui_aspect_inv);
    UI_Scale::estimated.store(estimate);
    UI_Scale::window.store(estimate);
    log.print_tag("display", 0, "display props:");
    log.print_tag("display", 1, "screen size = [%d, %d]", screen_width, screen_height);
    log.print_tag("display", 1, "work area = [%d, %d]", work_width, work_height);
    log.print_tag("display", 1, "screen scale = %g (%g)", static_cast<double>(display_scale),
                  static_cast<double>(display_scale));
    log.print_tag("display", 1, "ui_pref_scale(est) = %g", static_cast<double>(estimate));

    init_file_types();
    scan_browser_trees();

    dsp_ = create_dsp();
    if (dsp_) dsp_->init();
    on_dsp_created();
    meter_names = dsp_tap_names;
    meter_names.insert(meter_names.end(), extra_meter_names.begin(), extra_meter_names.end());
    set_num_dsp_taps(static_cast<int32_t>(dsp_tap_names.size()));
    // The audio buffers exist before the first block, so the audio thread
    // never allocates: the standalone's at a default size that a known
    // device block size grows later; a plug-in's at its host's block size,
    // known before any block (below, or at the activation), so an instance a
    // host only scans holds none.
    if (dsp_ && !plugin_host) set_audio_proc_buf_size(k_default_audio_block);

    impl_init_param();
    bypass_index_ = params_.find_index("bypass", false);

    if (plugin_host) {
        const int32_t n = plugin_host->get_host_block_size();
        if (n != audio.host_block_size) {
            audio.prev_host_block_size = audio.host_block_size;
            audio.host_block_size = n;
            call_on_audio_config();
        }
    }

    fill_headers();
    initialised_ = true;
    load_pref_files();
    if (data_folders_ready()) check_state_folder();
    // The window-scale list marks the current scale from the start (its menu
    // shows the current item); the change processing keeps it in step later.
    if (PRM::Param* list = core_param_ptr(grp_ui_sh, pref_ui_wnd_scale_list)) {
        const PRM::Param* scale = core_param_ptr(grp_ui_sh, pref_ui_wnd_scale);
        if (scale && (scale->type == PRM::Param::k_float || scale->type == PRM::Param::k_list))
            list->select_item_by_value(static_cast<float>(scale->get_plain_value()), -1);
    }
    seed_slots();

    log.print_tag("core", 0, "plug-in num param = %d", params_.count_params_of_kind(0));
    if (dsp_) log.print_tag("dsp", 0, "DSP VEC SIZE = %d", dsp_->vector_size());
    return true;
}

void Core::fill_headers() {
    for (PRESET_HDR* h : {&preset_hdr, &state_hdr, &pref_hdr}) {
        h->clear();
        (*h)[PRESET_HDR::version] = "1.0.0";
        (*h)[PRESET_HDR::brand] = info.company_name;
        (*h)[PRESET_HDR::product] = info.product_code;
        (*h)[PRESET_HDR::product_version] = product_version(info);
        if (const PRM::Param* p = core_param_ptr(grp_ui_sh, preset_author_name); p && p->type == PRM::Param::k_string)
            (*h)[PRESET_HDR::author_name] = p->get_text_value();
        (*h)[PRESET_HDR::company] = "QEVAUDIO";
        (*h)[PRESET_HDR::email] = k_maker_email;
        (*h)[PRESET_HDR::web] = k_maker_web;
    }
}

void Core::seed_slots() {
    // Every A/B slot starts with the current values; no undo slot counts as
    // a step (their storage is made by the first push).
    params_.seed_ab_slots();
    undo_pos_ = 0;
    undo_steps_ = 0;
    undo_valid_.fill(false);
}

void Core::post_init() {
    auto& log = dlog();
    const bool detail = log.is_enabled("CORE.POST.INIT", 1);
    if (plugin_host) {
        const double rate = plugin_host->get_host_sample_rate();
        if (detail) log.print(0, "plug-in host sample rate = %g", rate);
        set_audio_sample_rate(rate);
    }
    if (audio_io && initialised_) {
        if (PRM::Param* p = core_param_ptr(grp_ui_sh, ui_audio_driver_type)) {
            const sz::string remembered = selection_label(p);
            p->items.clear();
            int32_t i = 0;
            for (const auto& [name, driver] : audio_io->drivers) {
                (void)driver;
                p->add_item(static_cast<float>(i++), sz::string(name), sz::string(name), sz::string());
            }
            p->select_item_by_label(remembered, 0);
            update_audio_device_list();
        }
    }
    run_update_procs();
    timers_.start_timer(k_timer_update);
}

void Core::close() {
    if (closed_.exchange(true)) return;
    active_.store(false, std::memory_order_release);
    auto& log = dlog();
    log.print_tag("core", 0, "close(%d)", instance_id_);
    if (log.is_enabled("CORE.CLOSE", 1)) log.print(0, "-core(%d)", instance_id_);
    ui_ready_.store(false, std::memory_order_release);
    timers_.stop_all();
    {
        std::lock_guard lock(dialog_mutex_);
        if (save_dialog_) save_dialog_->kill();
        save_dialog_.reset();
    }
    // The engine leaves under the audio mutex, so a block still running
    // finishes with it and a later one sees none.
    DSP::I_DSP* dsp = nullptr;
    {
        std::lock_guard lock(audio_mutex);
        dsp = std::exchange(dsp_, nullptr);
    }
    if (dsp) {
        dsp->close();
        delete dsp;
    }
    save_files_at_close();
}

bool Core::save_session_files() {
    if (!initialised_ || !data_folders_ready()) return true;
    const std::lock_guard lock(param_mutex_);
    bool ok = save_pref_files();
    if (app_flag_ == 1) ok = save_state_files() && ok;
    return ok;
}

void Core::save_files_at_close() {
    // A core that never finished its start-up has nothing to save: writing
    // its empty table would replace the user's files with less than they
    // hold. A plug-in that was never used for real (a host's scan) leaves
    // the user's folders alone.
    if (!initialised_ || !data_folders_ready()) return;
    {
        std::lock_guard lock(save_failures_mutex_);
        close_failures_from_ = save_failures_.size();
    }
    save_pref_files();
    if (app_flag_ == 1) save_state_files();
}

bool Core::run_audio_config_request() {
    if (!audio_config_requested_.exchange(false, std::memory_order_acq_rel)) return false;
    call_on_audio_config();
    return true;
}

void Core::run_update_procs() {
    {
        const std::lock_guard params_lock(param_mutex_);
        run_audio_config_request();
    }
    auto& log = dlog();
    const bool detail = log.is_enabled("CORE.TIMER.UPD.PROC", 1);
    log_audio_events();
    for (auto& proc_ptr : procs_) {
        UPD_PROC& proc = *proc_ptr;
        // Each procedure runs under the parameter lock, so no UI edit lands
        // halfway through it; edits wait between procedures at most. The
        // lock is taken before the window use: a UI thread that holds the
        // lock and closes the window never waits for a use whose thread
        // waits for the lock.
        const std::lock_guard params_lock(param_mutex_);
        // A UI procedure runs inside a use of the window, so a closing
        // window waits for it before its views go.
        const UI_Use use(*this);
        if (proc.kind == UPD_PROC::k_kind_ui) {
            UI::I_UI_Wnd* wnd = use.get();
            if (!wnd || !wnd->is_open() || !ui_ready()) continue;
        } else if (dsp_ && dsp_->is_busy()) {
            continue;
        }
        const std::pair<int32_t, int32_t> result = proc.run();
        for (const auto& [fn, what] : proc.take_failures())
            log.print_tag("core", 0, "error: update function [%s][%s] failed: %s", proc.name.c_str(), fn.c_str(),
                          what.c_str());
        if (detail && (result.second > 0 || result.first > 0))
            log.print(0, "%-3s +%02d -%02d", proc.name.c_str(), result.second, result.first);
    }
    // What this tick or another thread published for the window (refreshed
    // views, changes the audio thread queued, meter reports) wakes the
    // host's loop, which otherwise sleeps until input or its next frame.
    const UI_Use use(*this);
    if (UI::I_UI_Wnd* wnd = use.get(); wnd && wnd->is_open() && ui_ready()) wnd->on_update_tick();
}

void Core::timer_fn(int32_t id) {
    if (!active()) return;
    auto& log = dlog();
    if (log.is_enabled("CORE.TIMER.PROC", 1))
        log.print(0, "timer_fn(%d) thread = %X", id,
                  static_cast<unsigned>(std::hash<std::thread::id>{}(std::this_thread::get_id())));
    if (id == k_timer_update) run_update_procs();
    else if (id == k_timer_dialog) poll_file_dialog();
}

double Core::get_run_time() const {
    const int64_t us = (platform::monotonic_ns() - construction_ns_) / 1000;
    return static_cast<double>(us) * 1e-6;
}

void Core::update_version_info() {
    sz::string text = version_line(info);
    const int32_t v = dsp_ ? dsp_->vector_size() : 0;
    text.append(format_str(" %s DSP[%s:%d]", host_kind_text.c_str(), simd_short_text.c_str(), v));
    const int32_t index = core_param(grp_ui_sh, product_version_info);
    if (index >= 0) set_param_str(index, std::move(text), true);
}

int32_t Core::core_param(Core_Group g, int32_t i, int32_t j) const {
    const int32_t group = group_numbers[static_cast<std::size_t>(g)];
    const PRM::Param_Group* g_rec = group >= 0 ? params_.get_group(group) : nullptr;
    if (!g_rec || g_rec->param_count == 0 || params_.size() == 0) return -1;
    return params_.calc_index(2, group, i, g_rec->dim_count >= 2 ? j : -1);
}

PRM::Param* Core::core_param_ptr(Core_Group g, int32_t i, int32_t j) {
    const int32_t index = core_param(g, i, j);
    return index >= 0 ? &params_.at(static_cast<uint32_t>(index)) : nullptr;
}

} // namespace QEV::CORE
