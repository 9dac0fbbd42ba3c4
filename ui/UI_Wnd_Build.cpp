// Building the window from the UI definition: the definition load, the view
// factory, registration and the first parameter events.

#include "ui/UI_Wnd.h"

#include "core/Core.h"
#include "foundation/Debug_Log.h"
#include "foundation/Files.h"
#include "foundation/Timer.h"
#include "ui/Skin_Node.h"
#include "views/UI_View.h"

namespace QEV::UI {

void UI_Wnd::create_window() {
    ui_thread_ = std::this_thread::get_id();
    opened.store(0, std::memory_order_release);
    phase.store(1, std::memory_order_release);
    dlog().print_tag("ui", 0, "create plug-in window");
    load_ui_conf_and_skin();  // on failure the steps below run on what was built
    // Fonts of the language, then paints and colours of the theme, on every
    // render property.
    apply_lang_fonts();
    apply_theme();
    setup_after_build();
    for (int32_t i = 0, n = param_count(); i < n; ++i) process_param_change_event(i);
    auto text_box = [](const UI_View* v) {
        return v && (v->type_id == k_view_text_box || v->type_id == k_view_knob || v->type_id == k_view_button ||
                     v->type_id == k_view_menu);
    };
    UI_View* tip = find_view("TOOLTIP_DISPLAY");
    tooltip_view = text_box(tip) ? tip : nullptr;
    page_tooltip_views.clear();
    for (UI_View* v : views)
        if (text_box(v) && ::as_view(v->name).starts_with("TOOLTIP_DISPLAY(")) page_tooltip_views.push_back(v);
    link_layout_refs();
    phase.store(2, std::memory_order_release);
}

bool UI_Wnd::load_ui_conf_and_skin() {
    auto& log = dlog();
    log.print_tag("skin", 0, "loading ui conf...");
    delete_views();
    fonts.clear();
    tables.event_map.clear();
    const sz::string folder = core ? core->folder(CORE::current_skin_dir) : skin_folder;
    log.print_tag("skin", 0, "loading skin:");
    log.print_tag("skin", 1, "[%s]", folder.c_str());
    log.print_tag("skin", 1, "access: read = %d write = %d", dir_exists(folder) ? 1 : 0,
                  is_dir_writable(folder) ? 1 : 0);
    tables.viewsets.clear();
    tables.ui_values.clear();
    if (core) {
        tables.params = &core->params();
        tables.aspect = core->ui_aspect;
        // The language, font-set and theme selections are the core's UI
        // preferences when it declares them.
        PRM::Param* lang = core->core_param_ptr(CORE::grp_ui_sh, ui_pref_lang);
        PRM::Param* fontset = core->core_param_ptr(CORE::grp_ui_sh, ui_pref_fontset);
        PRM::Param* theme = core->core_param_ptr(CORE::grp_ui_sh, ui_pref_theme);
        if (lang && fontset && lang->type == PRM::Param::k_list && fontset->type == PRM::Param::k_list)
            tables.langs.set_params(*lang, *fontset);
        if (theme && theme->type == PRM::Param::k_list) tables.theme_table.set_param(*theme);
    }
    Stopwatch watch;
    watch.start();
    const bool loaded = load_ui_definition(ui_def, folder, tables);
    watch.stop();
    log.print_tag("skin", 0, "skin load time = %g ms", watch.get(Stopwatch::k_milliseconds));
    if (!loaded) {
        log.print_tag("skin", 0, "error: failed to load skin file");
        return false;
    }
    startup_open_panel = ui_def.startup_open_panel;
    std::vector<std::pair<sz::string, std::unique_ptr<UI_View>>> built;
    watch.start();
    const bool created = create_views(ui_def, built);
    // The views copied what they read: the skin's view documents (about a
    // megabyte of nodes) are not needed again.
    release_view_documents(ui_def);
    watch.stop();
    log.print_tag("skin", 0, "skin views load time = %g ms", watch.get(Stopwatch::k_milliseconds));
    if (!created) {
        // Nothing of a half-built UI stays: the views made so far go with
        // `built`, so nothing may keep pointing at them (the viewsets).
        for (auto& [name, record] : tables.viewsets) record.entries.clear();
        log.print_tag("skin", 0, "error: failed to load views from ui config");
        return false;
    }
    register_views(std::move(built));
    return true;
}

bool UI_Wnd::create_views(const UI_Def& def, std::vector<std::pair<sz::string, std::unique_ptr<UI_View>>>& built) {
    auto& log = dlog();
    const bool trace_valid = log.is_enabled("UI.CONF.LOAD.VALID.NODE", 1);
    const char* build_word = !core || core->app_flag() == 1 ? "APP" : "PLG";
    // The file each view name was first built from: views are registered by
    // name, so a later node of a name taken already (a copied view file in
    // the user's skin) is dropped before it is made. Once loaded it would
    // sit in viewset and other lists the window keeps.
    Str_Hash_Map<sz::string> first_file;
    for (const sz::string& file : def.view_files) {
        log.print_tag("skin_view", 0, "[%s]", file.c_str());
        const auto root_it = def.view_roots.find(file);
        const auto names_it = def.view_names_by_file.find(file);
        if (root_it == def.view_roots.end() || names_it == def.view_names_by_file.end()) continue;
        const Skin_Node& root = root_it->second;
        for (const sz::string& node : names_it->second) {
            sz::string path = node;
            path += "/valid";
            const sz::string valid = read_val1<sz::string>(def, root, path);
            if (!valid.empty() && valid != build_word) {
                if (trace_valid) log.print(0, "skip loading [%s][%s]", file.c_str(), node.c_str());
                continue;
            }
            const sz::string file_path(root.file());
            if (const auto seen = first_file.find(node); seen != first_file.end()) {
                log.print_tag("skin", 0, "attention: view name defined twice, the later view dropped");
                log.print_tag("skin", 1, "[%s]", node.c_str());
                log.print_tag("skin", 1, "kept: [%s]", seen->second.c_str());
                log.print_tag("skin", 1, "dropped: [%s]", file_path.c_str());
                continue;
            }
            first_file.emplace(node, file_path);
            path = node;
            path += "/type";
            const Str_List type = read_seq<sz::string>(def, root, path);
            if (type.empty()) {
                log.print_tag("skin", 0, "failed to read view: type");
                log.print_tag("skin", 1, "[%s]", node.c_str());
                return false;
            }
            const sz::string& t = type[0];
            if (!factory_.has(t)) {
                log.print_tag("skin", 0, "error: unknown view type id");
                log.print_tag("skin", 1, "[%s]", node.c_str());
                log.print_tag("skin", 1, "[%s]", t.c_str());
                return false;
            }
            std::unique_ptr<UI_View> view = factory_.make(t, this);
            if (!view) {
                log.print_tag("skin", 0, "error: failed to create view");
                log.print_tag("skin", 1, "[%s]", node.c_str());
                log.print_tag("skin", 1, "[%s]", t.c_str());
                return false;
            }
            UI_View* v = view->as_view();
            built.emplace_back(node, std::move(view));
            if (!v->load(def, file, node)) {
                log.print_tag("skin", 0, "error: failed to read view prop");
                log.print_tag("skin", 1, "[%s]", node.c_str());
                log.print_tag("skin", 1, "[%s]", t.c_str());
                log.print_tag("skin", 1, "[%s]", file.c_str());
                return false;
            }
        }
    }
    return true;
}

} // namespace QEV::UI
