// Parameter change processing, view pages, the UI window's life, the undo
// ring and the locked-parameter list.

#include "core/Core.h"

#include "core/Startup_Report.h"
#include "foundation/Debug_Log.h"
#include "foundation/Text.h"

#include <cmath>
#include <thread>

namespace QEV::CORE {
namespace {

constexpr int32_t k_summary_names = 3;

int32_t selected_index(const PRM::Param* p) { return p && p->type == PRM::Param::k_list ? p->cur.list_index : 0; }

/// The window-scale parameter changed: the scale every window reads, and the
/// scale list's item marking it.
void apply_window_scale(Core& core, const PRM::Param& p) {
    auto& log = dlog();
    const float x = p.type == PRM::Param::k_float || p.type == PRM::Param::k_list
                        ? static_cast<float>(p.get_plain_value())
                        : 0.0f;
    UI_Scale::window.store(x);
    PRM::Param* list = core.core_param_ptr(grp_ui_sh, pref_ui_wnd_scale_list);
    if (list) list->select_item_by_value(x, -1);
    if (log.is_enabled("CORE.GLOBAL.UI.SCALE.UPDATE", 1)) {
        log.print(0, "update global wnd scale");
        log.print(1, "wnd scale: %g", static_cast<double>(x));
        const int32_t sel = list ? list->cur.list_index : -1;
        log.print(1, "wnd scale list [%d]: %g", sel,
                  sel >= 0 && list ? list->get_plain_value() : static_cast<double>(x));
    }
    if (UI::I_UI_Wnd* wnd = core.ui_wnd(); wnd && list)
        wnd->update_param_views(core.core_param(grp_ui_sh, pref_ui_wnd_scale_list));
}

/// An item of the window-scale list was chosen: the window takes its scale
/// and size. An item outside the list changes nothing.
void apply_window_scale_item(Core& core, const PRM::Param& p) {
    if (p.type != PRM::Param::k_list || p.cur.list_index < 0 || p.cur.list_index >= p.get_item_count()) return;
    auto& log = dlog();
    const float x = static_cast<float>(p.get_plain_value());
    UI_Scale::window.store(x);
    if (log.is_enabled("CORE.GLOBAL.UI.SCALE.LIST.ITEM", 1)) {
        log.print(0, "update global wnd scale from list");
        log.print(1, "wnd scale: %g", static_cast<double>(x));
    }
    if (UI::I_UI_Wnd* wnd = core.ui_wnd()) wnd->set_ui_scale_and_resize(x, 0);
}

/// Parameter `index` is the kind, bank, folder or file list of browser `b`
/// (0 presets, 1 files): the browser follows the choice.
void apply_browser_change(Core& core, int32_t b, int32_t index) {
    if (core.fs_type_count(b) <= 0) return;
    auto col = [&](UI_SH_FS c) { return core.core_param(grp_ui_sh_fs, b, c); };
    const bool bank_or_folder = index == col(fs_bank) || index == col(fs_folder);
    const bool file = index == col(fs_file);
    const bool type = index == col(fs_type);
    if (!bank_or_folder && !file && !type) return;
    const int32_t k = core.get_fs_type_sel(b);
    const int32_t bank = selected_index(core.core_param_ptr(grp_ui_sh_fs, b, fs_bank));
    const int32_t fold = selected_index(core.core_param_ptr(grp_ui_sh_fs, b, fs_folder));
    const PRM::Param* fp = core.core_param_ptr(grp_ui_sh_fs, b, fs_file);
    const int32_t n = fp && fp->type == PRM::Param::k_list ? fp->cur.list_index : 0;
    if (bank_or_folder) {
        // The indices name entries of the lists as shown: resolved first,
        // then the folder is read again and the lists rebuilt around the
        // chosen names.
        core.update_fs_sel(b, k, bank, fold, -1);
        core.reread_fs_lists(b);
    } else if (file) {
        core.update_fs_sel(b, k, bank, fold, n);
        core.refill_panel_lists(b, k);
        if (n != -1) core.take_fs_file(b, k);
        if (b == 0) core.update_preset_browser_info();
        else core.update_file_browser_info();
    } else {
        core.reread_fs_lists(b);
    }
}

/// Parameter `index` is the page list of the "content" group: opening the
/// page of a browser reads its folder again, so files copied in while the
/// program runs are listed.
void reread_browser_of_opened_page(Core& core, int32_t index, const PRM::Param& p) {
    for (std::size_t g = 0; g < core.view_page_groups.size(); ++g) {
        if (index != core.core_param(grp_ui_sh_page, static_cast<int32_t>(g)) ||
            core.view_page_groups[g].name != "content")
            continue;
        const int32_t sel = p.type == PRM::Param::k_list ? p.cur.list_index : -1;
        if (sel < 0 || sel >= p.get_item_count()) continue;
        const sz::string page = p.get_item_text(sel, -1);
        if (page == "preset") core.reread_fs_lists(0);
        else if (page == "file") core.reread_fs_lists(1);
    }
}

/// Parameter `index` is one of the browsers' action lists: the chosen action
/// runs and the list goes back to no choice.
void run_browser_action(Core& core, int32_t index, PRM::Param& p) {
    for (int32_t id = preset_browser_bank_action_list; id <= file_browser_file_action_list; ++id) {
        if (index != core.core_param(grp_ui_sh, id)) continue;
        core.preset_browser_action_menu_item_selected(id);
        p.select_item(-1);
        if (UI::I_UI_Wnd* wnd = core.ui_wnd()) wnd->update_param_views(index);
    }
}

} // namespace

void Core::flush_param_changes(int32_t index, int32_t source) {
    if (index == -1) {
        process_all_changed(source);
        return;
    }
    if (index < 0 || index >= params_.size()) return;
    PRM::Param& p = params_.at(static_cast<uint32_t>(index));
    if (p.test_and_set_synced()) {
        p.changed = 0;
        process_param_change(index, source);
    }
}

void Core::process_all_changed(int32_t source) {
    for (int32_t i = 0; i < params_.size(); ++i) {
        PRM::Param& p = params_.at(static_cast<uint32_t>(i));
        if (p.test_and_set_synced()) {
            p.changed = 0;
            process_param_change(i, source);
        }
    }
}

void Core::set_param_str(int32_t index, sz::string text, bool flush) {
    if (index < 0 || index >= params_.size()) return;
    params_.at(static_cast<uint32_t>(index)).set_str_val(std::move(text));
    if (flush) flush_param_changes(index, k_src_ui);
}

void Core::process_param_change(int32_t index, int32_t source) {
    if (index < 0 || index >= params_.size()) return;
    PRM::Param& p = params_.at(static_cast<uint32_t>(index));
    const PRM::Param_Group* group = params_.get_group(p.group_index);
    const int32_t kind = group ? group->kind : 1;

    if (UI_Use use(*this); UI::I_UI_Wnd* wnd = use.get()) {
        if (kind == 0 && source != k_src_host)
            if (UI::UI_Wnd_I* host = wnd->host()) host->send_param_value_to_host(index, p.get_plain_value());
        wnd->update_param_views(index);
        wnd->on_param_changed(index);
        wnd->process_param_change_event(index);
    }
    if (p.update_mark) mark_param_updates(index, source);
    if (kind == 0) return;

    // A/B switch: compared on every change of a state or UI parameter.
    process_ab_switch();

    // What a change of one of the core's own parameters sets off, by which
    // parameter it is.
    auto is = [&](UI_SH key) { return index == core_param(grp_ui_sh, key); };
    if (is(pref_ui_wnd_scale)) apply_window_scale(*this, p);
    if (is(pref_ui_wnd_scale_list)) apply_window_scale_item(*this, p);
    if (is(locked_param_list)) {
        update_locked_param_text();
        if (UI::I_UI_Wnd* wnd = ui_wnd()) wnd->update_param_locked_states();
    }
    if (is(ui_audio_stream_on)) audio_on_after_rate_ = false;
    // Audio that did not start at a rate the devices refuse starts at the
    // rate chosen next, as the status line asked.
    if (is(ui_audio_sample_rate) && audio_on_after_rate_)
        if (PRM::Param* on = core_param_ptr(grp_ui_sh, ui_audio_stream_on)) on->select_item(1);
    if (is(ui_audio_sample_rate) || is(ui_audio_driver_buffer_size) || is(ui_audio_stream_on) ||
        is(audio_driver_wasapi_mode))
        update_audio_io();
    if (is(ui_audio_driver_type)) update_audio_device_list();
    // A file slot's location: the slot loads the file.
    for (int32_t s = 0; s < file_slot_count_; ++s) {
        if (get_file_slot_param(s) == index) {
            update_fs_cm_loc(s);
            set_file_slot(s);
        }
    }
    for (int32_t b = 0; b < 2; ++b) apply_browser_change(*this, b, index);
    reread_browser_of_opened_page(*this, index, p);
    run_browser_action(*this, index, p);
}

void Core::process_ab_switch() {
    const PRM::Param* ab = core_param_ptr(grp_ui_sh, state_ab);
    const int32_t s = ab && ab->type == PRM::Param::k_list ? ab->cur.list_index : 0;
    // Only the four A/B slots can be chosen: a selection read from a file or
    // a host outside them (an unknown label gives -1) keeps the active slot.
    if (s < 0 || s >= PRM::Param_Table::k_ab_slot_count) return;
    if (s == params_.get_active_ab_slot()) return;
    if (!params_.select_ab_slot(s)) return;
    process_all_changed(k_src_ui);
}

void Core::on_ui_created() {
    link_meters();
    mark_acting_browser_actions();
    if (initialised_) {
        refill_panel_lists(0, 0);
        if (file_slot_count_ > 0) refill_panel_lists(1, 0);
        update_preset_browser_info();
        if (audio_io) update_wasapi_mode_view();
        update_locked_param_text();
        // A folder that cannot be written is told at once: the message page
        // shows what will not be saved.
        if (const PRM::Param* info = core_param_ptr(grp_ui_sh, file_save_info);
            info && !info->get_text_value().empty() && ui_wnd())
            show_view_page("bottom", "msg", "");
    }
    if (UI::I_UI_Wnd* wnd = ui_wnd()) {
        wnd->update_param_locked_states();
        wnd->update_param_views(-1);
    }
    ui_ready_.store(true, std::memory_order_release);
}

bool Core::link_meters() {
    meters_ready.store(false, std::memory_order_release);
    if (UI::I_UI_Wnd* wnd = ui_wnd()) wnd->link_meter_views(static_cast<int32_t>(meter_names.size()));
    // Built here and swapped in under the mutex; the old tables are freed
    // after it is released.
    std::vector<Vum_Ballistics> fresh(meter_names.size());
    for (auto& m : fresh) m.init();
    std::vector<Vum_Snapshot> snapshots(meter_names.size(), Vum_Snapshot{});
    {
        std::lock_guard lock(audio_mutex);
        meters.swap(fresh);
        meter_snapshots.swap(snapshots);
    }
    setup_vum_meters();
    meters_ready.store(true, std::memory_order_release);
    return true;
}

void Core::sync_view_pages() {
    UI::I_UI_Wnd* wnd = ui_wnd();
    if (!wnd) return;
    for (std::size_t g = 0; g < view_page_groups.size(); ++g) {
        const int32_t index = core_param(grp_ui_sh_page, static_cast<int32_t>(g));
        if (index >= 0) wnd->process_param_change_event(index);
    }
}

void Core::on_ui_closed() {
    ui_ready_.store(false, std::memory_order_release);
    meters_ready.store(false, std::memory_order_release);
    // Forget the window first, then wait for the threads still using it.
    UI::I_UI_Wnd* wnd = ui_wnd_.exchange(nullptr, std::memory_order_seq_cst);
    while (ui_users_.load(std::memory_order_acquire) > 0) std::this_thread::yield();
    if (wnd) wnd->clear_pending_work();
    std::vector<Vum_Ballistics> old_meters;
    std::vector<Vum_Snapshot> old_snapshots;
    {
        std::lock_guard lock(audio_mutex); // swapped out here, freed after the lock
        meters.swap(old_meters);
        meter_snapshots.swap(old_snapshots);
    }
    if (initialised_ && data_folders_ready()) save_pref_files();
    set_ui_wnd(nullptr);
}

void Core::show_view_page(const sz::string& group, const sz::string& page, const sz::string& return_page) {
    const std::lock_guard params_lock(param_mutex_);
    auto& log = dlog();
    const bool detail = log.is_enabled("CORE.SHOW.VIEW.PAGE", 1);
    int32_t g = -1;
    for (std::size_t i = 0; i < view_page_groups.size(); ++i)
        if (view_page_groups[i].name == group) g = static_cast<int32_t>(i);
    const int32_t v_index = g >= 0 ? core_param(grp_ui_sh_page, g) : -1;
    if (g < 0 || v_index < 0) {
        log.print_tag("core", 0, "error: view page [%s] not found", group.c_str());
        return;
    }
    PRM::Param& v = params_.at(static_cast<uint32_t>(v_index));
    const sz::string current = v.get_display_text();
    sz::string previous;
    if (const PRM::Param_Value* prev = v.get_ring_value(-1)) {
        const int32_t idx = prev->list_index;
        if (idx >= 0 && idx < v.get_item_count()) previous = v.get_item_text(idx, -1);
    }
    const sz::string& def = view_page_defaults[group];
    if (detail) {
        log.print(0, "show_view_page(%s)", group.c_str());
        log.print(1, "[%s] = current", current.c_str());
        log.print(1, "[%s] = previous", previous.c_str());
        log.print(1, "[%s] = new", page.c_str());
        log.print(1, "[%s] = return", return_page.c_str());
        log.print(1, "[%s] = default", def.c_str());
    }
    auto resolve = [&](const sz::string& want) {
        sz::string r = want == "<prev>" ? previous : want == "<default>" ? def : want;
        if (r.empty()) r = def;
        return r;
    };
    sz::string set = resolve(page);
    const sz::string ret = resolve(return_page);
    if (detail) {
        log.print(1, "set = [%s] -> [%s]", page.c_str(), set.c_str());
        log.print(1, "ret = [%s] -> [%s]", return_page.c_str(), ret.c_str());
    }
    if ((set == "preset" && current == "file") || (set == "file" && current == "preset")) {
        set = def;
        if (detail) {
            log.print(1, "file <-> preset");
            log.print(1, "force set to default = [%s]", set.c_str());
        }
    }
    if (set == current && !return_page.empty()) set = ret;
    on_view_page_closed(current);
    if (UI::I_UI_Wnd* wnd = ui_wnd()) wnd->close_open_edit_box();
    set_param_str(v_index, set, true);
    on_view_page_shown(group);
}

void Core::on_view_page_closed(const sz::string& page) {
    if (page != "preset") return;
    set_preset_browser_cmd_mode(0);
    preset_browser_replace();
}

// ---- undo ring ----------------------------------------------------------

void Core::push_undo(int32_t index) {
    const std::lock_guard params_lock(param_mutex_);  // the undo slot copies every parameter
    if (index != -1) {
        if (index < 0 || index >= params_.size()) return;
        if (!params_.at(static_cast<uint32_t>(index)).has_tag("shared", "undo", "")) return;
    }
    if (!params_.store_undo_slot(undo_pos_)) return;
    undo_valid_[static_cast<std::size_t>(undo_pos_)] = true;
    undo_pos_ = (undo_pos_ + 1) % k_undo_slots;
    ++undo_steps_;
}

void Core::step_undo(int32_t step) {
    const std::lock_guard params_lock(param_mutex_);
    int32_t target = undo_pos_ + step;
    if (target < 0) target += k_undo_slots;
    if (target >= k_undo_slots) target -= k_undo_slots;
    if (target < 0 || target >= k_undo_slots || !undo_valid_[static_cast<std::size_t>(target)]) return;
    // A push keeps the state before an edit, so the state an undo leaves
    // (the latest edit, or edits made since a step) is in no slot yet: it
    // is kept at the ring index first, where a redo finds it again.
    const auto here = static_cast<std::size_t>(undo_pos_);
    if (step < 0 && !(undo_valid_[here] && params_.undo_slot_holds_current(undo_pos_))) {
        if (!params_.store_undo_slot(undo_pos_)) return;
        undo_valid_[here] = true;
    }
    if (!params_.restore_undo_slot(target)) return;
    undo_pos_ = target;
    undo_steps_ += step;
    process_all_changed(k_src_ui);
}

// ---- locked parameters ----------------------------------------------------

void Core::reset_locked_param_list() {
    const int32_t index = core_param(grp_ui_sh, locked_param_list);
    if (index >= 0) set_param_str(index, sz::string(), true);
}

bool Core::edit_locked_param_list(const std::vector<int32_t>& indices, int32_t mode) {
    const std::lock_guard params_lock(param_mutex_);
    const int32_t list_index = core_param(grp_ui_sh, locked_param_list);
    if (list_index < 0) return true;
    Str_List pieces;
    split_trim(pieces, as_view(params_.at(static_cast<uint32_t>(list_index)).get_text_value()), cs_comma,
               cs_whitespace);
    Str_List removals, additions;
    for (int32_t i : indices) {
        if (i < 0 || i >= params_.size()) continue;
        const sz::string& key = params_.at(static_cast<uint32_t>(i)).key;
        bool listed = false;
        for (const auto& piece : pieces) listed = listed || piece == key;
        if (listed && mode != 1) removals.push_back(key);
        if (!listed && mode != 0) additions.push_back(key);
    }
    set_param_str(list_index, join_tokens(",", pieces, additions, removals), true);
    return true;
}

void Core::update_locked_param_text() {
    PRM::Param* list = core_param_ptr(grp_ui_sh, locked_param_list);
    PRM::Param* ui = core_param_ptr(grp_ui_sh, locked_param_list_ui);
    Str_List pieces;
    if (list && list->type == PRM::Param::k_string)
        split_trim(pieces, as_view(list->get_text_value()), cs_comma, cs_whitespace);
    if (ui) ui->items.clear();
    sz::string summary;
    if (pieces.empty()) {
        summary = "[no params are locked]";
    } else {
        int32_t shown = 0;
        for (std::size_t i = 0; i < pieces.size(); ++i) {
            const int32_t found = params_.find_index(as_view(pieces[i]), false);
            // A key that names no parameter is listed by its key.
            const sz::string name = found >= 0 ? params_.at(static_cast<uint32_t>(found)).name.str() : pieces[i];
            if (ui) ui->add_item(static_cast<float>(i), pieces[i], name, sz::string());
            if (shown < k_summary_names) {
                if (shown > 0) summary.append(" | ");
                summary.append(name);
                ++shown;
            }
        }
        if (static_cast<int32_t>(pieces.size()) > k_summary_names) summary.append(" | ...");
    }
    const int32_t info_index = core_param(grp_ui_sh, locked_param_list_info);
    if (info_index >= 0) set_param_str(info_index, std::move(summary), true);
}

} // namespace QEV::CORE
