// Construction and destruction, modal views, view registration and the
// parameter-change entries the core calls.

#include "ui/UI_Wnd.h"

#include "core/Core.h"
#include "foundation/Debug_Log.h"
#include "foundation/Thread_Role.h"
#include "views/UI_View.h"

#include <algorithm>

namespace QEV::UI {

UI_Wnd::UI_Wnd() : ui_thread_(std::this_thread::get_id()) { register_view_types(factory_); }

UI_Wnd::~UI_Wnd() { close(); }

void UI_Wnd::close() {
    if (phase.load(std::memory_order_acquire) < 0) return;
    phase.store(-1, std::memory_order_release);
    dlog().print_tag("ui", 0, "close plug-in window");
    // The core forgets the UI and waits for every thread still inside it
    // (timer 0's procedures, a parameter change on another thread): from here
    // on no other thread reaches the window or a view.
    if (core) core->on_ui_closed();
    delete_views();
    phase.store(-2, std::memory_order_release);
}

void UI_Wnd::delete_views() {
    modal_stack.clear();
    focus_view = tracking_view = nullptr;
    for (auto& list : level_views) list.clear();
    max_level = 0;
    views_by_name.clear();
    views_by_id.clear();
    meter_links.clear();
    tooltip_view = nullptr;
    page_tooltip_views.clear();
    tooltip_source = nullptr;
    // Viewset entries point at the views about to go.
    for (auto& [name, record] : tables.viewsets) record.entries.clear();
    std::vector<UI_View*> doomed;
    doomed.swap(views);
    for (UI_View* v : doomed) delete v;
}

bool UI_Wnd::is_open() const {
    return opened.load(std::memory_order_acquire) == 1 && phase.load(std::memory_order_acquire) >= 0;
}

void UI_Wnd::set_cursor(int32_t id) {
    if (host_) host_->set_cursor(id);
}

void UI_Wnd::on_wnd_opened() {
    opened.store(1, std::memory_order_release);
    phase.store(3, std::memory_order_release);
    if (core) {
        core->update_version_info();
        if (core->app_flag() == 1) on_wnd_resized(false);
    }
    find_data_views();
    phase.store(4, std::memory_order_release);
}

UI_View* UI_Wnd::find_view(std::string_view str_id) const {
    if (str_id.empty()) return nullptr;
    const auto it = views_by_id.find(str_id);
    return it == views_by_id.end() ? nullptr : it->second;
}

void UI_Wnd::open_modal(std::string_view str_id) {
    mark_changed();
    close_top_modal();  // at most one modal view is open
    UI_View* v = find_view(str_id);
    if (!v) {
        dlog().print(0, "modal view not found [%.*s]", static_cast<int>(str_id.size()), str_id.data());
        return;
    }
    if (v->type_id == k_view_menu) {
        // A menu opens only with items; the menu class fills and reports
        // them (update_items / set_sel) through its `open_edit_box` hook.
        const int32_t p = v->get_slot_param_id();
        // A browser's kind, bank and folder lists show the folders as they
        // are now, also when the user picks the entry chosen already.
        if (core) core->reread_fs_lists_of(p);
        if (p >= 0 && core && p < core->params().size()) {
            const PRM::Param& param = core->params().at(static_cast<uint32_t>(p));
            if (param.type == PRM::Param::k_list && param.get_item_count() == 0) return;
        }
    }
    v->set_modal_visible(1);
    modal_stack.push_back(v);
}

void UI_Wnd::close_top_modal() {
    mark_changed();
    if (modal_stack.empty()) return;
    UI_View* top = modal_stack.back();
    modal_stack.pop_back();
    top->set_modal_visible(0);
}

int32_t UI_Wnd::param_count() const { return core ? core->params().size() : 0; }

void UI_Wnd::register_views(std::vector<std::pair<sz::string, std::unique_ptr<UI_View>>> built) {
    auto& log = dlog();
    const bool trace = log.is_enabled("UI.WND.LOAD.CONF.LINK.PARAM", 1);
    for (auto& [node_name, owned] : built) {
        if (!owned) continue;
        if (views_by_name.contains(node_name)) {
            // A second node of the same name is not registered; it is freed
            // instead of being left behind, and no viewset keeps it.
            // (`create_views` drops such a node before making it.)
            log.print_tag("skin", 0, "attention: duplicate view name, view dropped");
            log.print_tag("skin", 1, "[%s]", node_name.c_str());
            for (auto& [set, record] : tables.viewsets)
                for (auto& [pattern, members] : record.entries) std::erase(members, owned.get());
            owned.reset();
            continue;
        }
        UI_View* v = owned.release();
        views_by_name.emplace(node_name, v);
        if (trace) {
            log.print(0, "[%s]", node_name.c_str());
            log.print(1, "[%s] = view", v->name.c_str());
            log.print(1, "[%s] = str_id", v->str_id.c_str());
        }
        if (v->name.empty()) {
            log.print_tag("skin", 0, "error: empty view name");
            log.print_tag("skin", 1, "[%s]", node_name.c_str());
        }
        if (v->str_id.empty()) {
            log.print_tag("skin", 0, "error: empty view str id");
            log.print_tag("skin", 1, "[%s]", node_name.c_str());
        }
        views.push_back(v);
        v->param_ids.clear();
        for (const sz::string& key : v->param_names) {
            const int32_t i = core ? core->params().find_index(key, false) : -1;
            v->param_ids.push_back(i);
            if (trace) log.print(1, "%d (%s)", i, key.c_str());
        }
        if (!v->str_id.empty() && !views_by_id.contains(v->str_id)) views_by_id.emplace(v->str_id, v);
    }
    for (auto& list : level_views) list.clear();
    max_level = 0;
    for (UI_View* v : views) {
        if (v->level < 0 || v->level >= k_levels) {
            log.print_tag("skin", 0, "attention: view level outside 0..9, clamped");
            log.print_tag("skin", 1, "[%s] level = %d", v->name.c_str(), v->level);
            v->level = std::clamp(v->level, 0, k_levels - 1);
        }
        level_views[static_cast<std::size_t>(v->level)].push_back(v);
        max_level = std::max(max_level, v->level);
    }
    // The audio thread's queue gets one flag per parameter now, off the
    // audio thread.
    queued_size_ = param_count();
    queued_ = std::make_unique<std::atomic<uint8_t>[]>(static_cast<std::size_t>(std::max(queued_size_, 1)));
    init_param_menus();
    for (UI_View* v : views) v->on_ui_built();
    if (!startup_open_panel.empty()) open_modal(startup_open_panel);
}

void UI_Wnd::link_layout_refs() {
    for (UI_View* v : views) v->update_layout_ref_views();
}

void UI_Wnd::init_param_menus() {
    // Menus fill their items from their list parameter in their own
    // `on_ui_built`; the window only finds them.
}

// ---- parameter-change entries ------------------------------------------

void UI_Wnd::update_param_views(int32_t index) {
    if (util::is_audio_thread()) {
        // Never wait or touch a view here: leave a mark for the UI thread.
        if (index >= 0 && index < queued_size_ && queued_) queued_[index].store(1, std::memory_order_relaxed);
        else queued_all_.store(true, std::memory_order_relaxed);
        queued_any_.store(true, std::memory_order_release);
        return;
    }
    if (phase.load(std::memory_order_acquire) < 0) return;
    // The refresh runs under the update side, so it is not in the middle of
    // a frame nor beside a refresh on another thread (unless they outlast the
    // time-out). Inside its own frame or update a thread fails the side at
    // once and the work goes on. The guard releases only what it took.
    UI_Sync_Guard guard(sync, UI_Sync_Guard::k_update, "UI_Wnd::update_param_views()");
    for (UI_View* v : views) {
        if (index < 0) {
            update_param_view(v, -1);
            continue;
        }
        for (int32_t id : v->param_ids)
            if (id == index) {
                update_param_view(v, index);
                break;
            }
    }
}

bool UI_Wnd::is_color_pref(int32_t index) const {
    if (index < 0 || !core) return false;
    for (int32_t k : {6, 7, 8})  // global lightness, saturation, hue shift
        if (index == ui_pref_index(k)) return true;
    const int32_t clr = core->group_numbers[CORE::grp_ui_sh_clr];
    return clr >= 0 && index < core->params().size() &&
           core->params().at(static_cast<uint32_t>(index)).group_index == clr;
}

void UI_Wnd::on_param_changed(int32_t index) {
    if (util::is_audio_thread()) return;  // queued by update_param_views
    if (phase.load(std::memory_order_acquire) < 0) return;
    UI_Sync_Guard guard(sync, UI_Sync_Guard::k_update, "UI_Wnd::on_param_changed()");
    if (index >= 0 && index == ui_pref_index(ui_pref_lang)) {
        apply_lang();
        return;
    }
    if (index >= 0 && index == ui_pref_index(ui_pref_fontset)) {
        clear_fonts();
        apply_lang_fonts();
        return;
    }
    if (index >= 0 && index == ui_pref_index(ui_pref_theme)) {
        apply_theme();
        return;
    }
    if (is_color_pref(index)) apply_color_prefs();
    if (index >= 0 && index == ui_pref_index(color_edit_group_list)) {
        fill_color_edit_sub_list();
        select_color_edit_param();
    } else if (index >= 0 && index == ui_pref_index(color_edit_sub_list)) {
        select_color_edit_param();
    }
    on_product_param_changed(index);
}

void UI_Wnd::drain_queued_changes() {
    if (!queued_any_.exchange(false, std::memory_order_acquire)) return;
    if (queued_all_.exchange(false, std::memory_order_relaxed)) {
        for (int32_t i = 0; i < queued_size_; ++i) queued_[i].store(0, std::memory_order_relaxed);
        update_param_views(-1);
        for (int32_t i = 0; i < queued_size_; ++i) {
            on_param_changed(i);
            process_param_change_event(i);
        }
        return;
    }
    for (int32_t i = 0; i < queued_size_; ++i) {
        if (!queued_[i].exchange(0, std::memory_order_relaxed)) continue;
        update_param_views(i);
        on_param_changed(i);
        process_param_change_event(i);
    }
}

void UI_Wnd::clear_pending_work() {
    queued_any_.store(false, std::memory_order_relaxed);
    queued_all_.store(false, std::memory_order_relaxed);
}

void UI_Wnd::close_open_edit_box() {
    if (!focus_view) return;
    focus_view->close_edit_box(0);
    focus_view = nullptr;
}

} // namespace QEV::UI
