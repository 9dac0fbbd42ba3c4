/*
 * Builds a skin's UI on a started product core twice, as the standalone and as a plug-in, and adds
 * what does not fit the product to one shared result. For each build check_skin_with_product makes
 * a session and a window, and build_on_core creates the views and turns logged error lines into
 * errors. The standalone's window then goes through check_product_names, while the plug-in's is
 * only tested for its pages. Findings are printed and counted through a Reporter, which makes a
 * missing name a warning unless the check is strict.
 */
#include "render/tools/Skin_Check_Product.h"

#include "core/Core.h"
#include "foundation/Format.h"
#include "render/ORVA_UI_Names.h"
#include "ui/UI_Wnd.h"
#include "render/tools/Product_Skin_Session.h"
#include "views/UI_View.h"
#include "views/UI_View_Dataset.h"
#include "views/UI_View_Multiband_Edit.h"

#include <algorithm>
#include <cstdio>
#include <unistd.h>
#include <set>
#include <string>

namespace QEV::UI {

namespace N = IMPL::ORVA_UI_NAMES;

namespace {

// The parameters a user sets, by the area of the UI that shows them. Read-only
// texts (file information, status lines) and parameters the UI sets by
// itself (view selectors, the page parameters) are not listed.
const Coverage_Entry k_coverage[] = {
    // hearing-test profiles, their file slots and sub-profiles
    {"profile", "ht_profile_loc", false, "ht_profile_info"},
    {"profile", "ht_sub_profile", false},
    {"profile", "ht_profile_view", false},
    // correction settings
    {"correct", "hc_on", false},
    {"correct", "glob_corr_up", false},
    {"correct", "glob_corr_down", false},
    {"correct", "glob_lr_mono", false},
    {"correct", "ms_blend", false},
    {"correct", "smooth", false},
    {"correct", "fir_size", false},
    {"correct", "filter_mode", false},
    {"correct", "outlier_threshold_db", false},
    {"correct", "max_corr_db", false},
    {"correct", "max_stereo_corr", false},
    {"correct", "stereo_mode", false},
    {"correct", "ht_mode", false},
    {"correct", "ht_blend", false},
    // the eight band editors
    {"bands", "num_band", false, "@MBE"},
    {"bands", "cv_band_freq", false, "@MBE"},
    {"bands", "band_param", false, "@MBE"},
    // convolution slots, their files and both transforms
    {"convolution", "cnv_glob_on", false},
    {"convolution", "cnv_on", false},
    {"convolution", "cnv_mode", false},
    {"convolution", "cnv_mix", false},
    {"convolution", "cnv_tf0", false},
    {"convolution", "cnv_tf0_on", false},
    {"convolution", "cnv_tf1", false},
    {"convolution", "cnv_tf1_on", false},
    {"convolution", "cnv_file_loc", false, "cnv_file_info"},
    {"convolution", "cnv_fx_tf0_p", false},
    {"convolution", "cnv_fx_tf1_p", false},
    {"convolution", "conv_view_slot", false},
    // gains and mix
    {"gain", "in_gain_db", false},
    {"gain", "out_gain_db", false},
    // limiter
    {"limiter", "lim_on", false},
    {"limiter", "lim_drive", false},
    {"limiter", "lim_character", false},
    {"limiter", "lim_transients", false},
    {"limiter", "lim_ch_link", false},
    {"limiter", "lim_auto_env", false},
    {"bypass", "bypass", false},
    // presets and files: browser, A/B, locks, author
    {"preset", "fs_bank", false},
    {"preset", "fs_folder", false},
    {"preset", "fs_file", false},
    {"preset", "state_ab", false},
    {"preset", "locked_param_list", false},
    {"preset", "locked_param_list_on", false},
    {"preset", "preset_author_name", false},
    // UI preferences
    {"ui", "pref_ui_wnd_scale", false},
    {"ui", "ui_pref_lang", false},
    {"ui", "ui_pref_fontset", false},
    {"ui", "ui_pref_theme", false},
    {"ui", "pref_ui_font_size_adjust", false},
    {"ui", "pref_ui_color_global_hue_shift", false},
    {"ui", "pref_ui_color_global_saturation_adjust", false},
    {"ui", "pref_ui_color_global_lightness_adjust", false},
    {"ui", "color_edit_group_list", false},
    {"ui", "color_scheme_hue", false},
    {"ui", "color_scheme_saturation_adjust", false},
    {"ui", "color_scheme_lightness_adjust", false},
    // the audio device page (standalone)
    {"audio", "ui_audio_driver_type", true},
    {"audio", "ui_input_audio_device", true},
    {"audio", "ui_output_audio_device", true},
    {"audio", "ui_audio_sample_rate", true},
    {"audio", "ui_audio_driver_buffer_size", true},
    {"audio", "ui_audio_stream_on", true},
};

// Prints each finding and counts it at the same time. The result is held by reference, so the
// counts add up over both builds, while missing starts at zero in each Reporter. Only missing_name
// looks at strict; an error() is an error in both modes.
struct Reporter {
    Skin_Check_Result& r;
    bool strict;
    // Counted in both modes, for the summary line of check_product_names.
    int32_t missing = 0;

    /// A product name the skin lacks: an error when strict.
    void missing_name(const char* what, std::string_view name, std::string_view detail = {}) {
        ++missing;
        if (strict) ++r.errors;
        else ++r.warnings;
        print_line(0, "%s: %s", strict ? "error" : "warning", what);
        // The length is passed along because a string_view need not end in a null character.
        print_line(1, "[%.*s]", static_cast<int>(name.size()), name.data());
        if (!detail.empty()) print_line(1, "[%.*s]", static_cast<int>(detail.size()), detail.data());
    }
    void warning(const char* what, std::string_view name) {
        ++r.warnings;
        print_line(0, "warning: %s", what);
        print_line(1, "[%.*s]", static_cast<int>(name.size()), name.data());
    }
    void error(const char* what, std::string_view name, std::string_view detail = {}) {
        ++r.errors;
        print_line(0, "error: %s", what);
        print_line(1, "[%.*s]", static_cast<int>(name.size()), name.data());
        if (!detail.empty()) print_line(1, "[%.*s]", static_cast<int>(detail.size()), detail.data());
    }
};

// A view that is absent or of the wrong type gives one finding and ends the check, so its axes and
// datasets are not reported on top of it. In find_axis 0 means an x axis and 1 a y axis. The
// frequency x axis is required of every data view, which is why callers pass y axes only.
void check_data_view(Reporter& rep, UI_Wnd& wnd, std::string_view id, std::span<const std::string_view> y_axes,
                     std::span<const std::string_view> datasets) {
    UI_View* v = wnd.find_view(id);
    if (!v) return rep.missing_name("data view the product looks up is missing", id);
    auto* d = dynamic_cast<UI_View_Dataset*>(v);
    if (!d) return rep.error("data view is not a dataset view", id);
    if (!d->find_axis(N::k_axis_freq, 0)) rep.missing_name("x axis missing", id, N::k_axis_freq);
    for (std::string_view a : y_axes)
        if (!d->find_axis(a, 1)) rep.missing_name("y axis missing", id, a);
    for (std::string_view s : datasets)
        if (!d->has_dataset(s)) rep.missing_name("dataset missing", id, s);
}

// Leaves early like check_data_view when there is no usable view. After that nothing stops the
// function, so a single run lists every part the editor lacks.
void check_band_editor(Reporter& rep, UI_Wnd& wnd, std::string_view id) {
    UI_View* v = wnd.find_view(id);
    if (!v) return rep.missing_name("band editor the product looks up is missing", id);
    auto* m = dynamic_cast<UI_View_Multiband_Edit*>(v);
    if (!m) return rep.error("band editor is not a multiband edit view", id);
    if (!m->find_axis(N::k_axis_freq, 0)) rep.missing_name("x axis missing", id, N::k_axis_freq);
    if (!m->has_dataset(N::k_mbe_dataset)) rep.missing_name("dataset missing", id, N::k_mbe_dataset);
    for (std::string_view c : N::k_mbe_containers)
        if (!m->containers.contains(c)) rep.missing_name("band editor container missing", id, c);
    for (std::string_view a : N::k_mbe_mouse_areas)
        if (!m->mouse_areas.contains(a)) rep.missing_name("band editor mouse area missing", id, a);
    for (std::string_view n : N::k_mbe_render_views)
        if (!m->find_render_view(n)) rep.missing_name("band editor render view missing", id, n);
    if (std::none_of(m->tags.begin(), m->tags.end(), [](const sz::string& t) { return as_view(t) == N::k_tag_mbe; }))
        rep.missing_name("band editor without its tag", id, N::k_tag_mbe);
    // Only the upper limit is compared. An editor with fewer bands than the product passes, while
    // one band above k_mbe_band_limit is an error even without strict.
    if (m->band_num_limit[1] > N::k_mbe_band_limit)
        rep.error("band editor allows more bands than the product has", id,
                  format_str("band_num_limit max %d > %d", m->band_num_limit[1], N::k_mbe_band_limit).c_str());
}

/// Runs `f` with standard output going to a temporary file, then writes
/// what it printed to the real output and returns it.
template <class F>
std::string capture_stdout(F&& f) {
    // Text still buffered from earlier prints has to reach the real output now; otherwise it would
    // be flushed into the temporary file and be taken for output of f.
    std::fflush(stdout);
    FILE* t = std::tmpfile();
    // The redirection is made on descriptor 1, below the stdout stream, and the duplicate keeps
    // the way back. If the temporary file or the duplicate cannot be had, f still runs with its
    // output going where it always went, and the returned text is empty.
    const int saved = t ? ::dup(1) : -1;
    if (saved >= 0) ::dup2(::fileno(t), 1);
    f();
    // Must come while descriptor 1 still leads to the temporary file, or the last lines f printed
    // would miss the capture.
    std::fflush(stdout);
    std::string text;
    if (saved >= 0) {
        ::dup2(saved, 1);
        ::close(saved);
        // The redirected descriptor shares its file position with t, which stands at the end after
        // the writes, so reading needs a rewind first.
        std::rewind(t);
        char buf[4096];
        for (std::size_t n; (n = std::fread(buf, 1, sizeof(buf), t)) > 0;) text.append(buf, n);
        std::fwrite(text.data(), 1, text.size(), stdout);
    }
    if (t) std::fclose(t);
    return text;
}

/// Whether the page's viewset item ("view_page(<group>)", item <page>)
/// shows the view.
bool shown_with_page(UI_Wnd& wnd, const UI_View& view, const Page_Names& p) {
    // For group "content" the viewset is "view_page(content)". Without such a viewset no page of
    // the group can show the view.
    const auto set = wnd.tables.viewsets.find(format_str("view_page(%s)", p.group.c_str()));
    if (set == wnd.tables.viewsets.end()) return false;
    for (const auto& [pattern, members] : set->second.entries) {
        // Members are compared by address. An entry that holds the view but not the page does not
        // end the search, since a later entry may show the same view with this page.
        if (std::find(members.begin(), members.end(), &view) == members.end()) continue;
        Str_List items;
        // One pattern can name several items divided by bars: "audio | io" yields the items
        // "audio" and "io" and matches either page. Whole items are compared, so a page "io" is
        // not matched by an item "io2".
        split_trim(items, as_view(pattern), cs_bar, cs_whitespace);
        if (std::any_of(items.begin(), items.end(), [&](const sz::string& i) { return as_view(i) == as_view(p.page); }))
            return true;
    }
    return false;
}

} // namespace

std::span<const Coverage_Entry> coverage_list() { return k_coverage; }

std::vector<Page_Names> page_names(const CORE::Core& core) {
    std::vector<Page_Names> out;
    for (const CORE::View_Page_Group& g : core.view_page_groups)
        for (const sz::string& p : g.pages) {
            Page_Names n;
            n.group = g.name, n.page = p;
            // Group "content" with page "audio" gives "page_content_audio",
            // "page_title_content_audio" and "tab_content_audio". A skin has to use exactly these
            // ids, so a change of the formats here makes its pages count as missing.
            n.root = format_str("page_%s_%s", g.name.c_str(), p.c_str());
            n.title = format_str("page_title_%s_%s", g.name.c_str(), p.c_str());
            n.tab = format_str("tab_%s_%s", g.name.c_str(), p.c_str());
            out.push_back(std::move(n));
        }
    return out;
}

// Expects a window whose views are already built. The sections below do not depend on each other's
// outcome, so one run reports the findings of all of them.
void check_product_names(UI_Wnd& wnd, CORE::Core& core, const Product_Check_Options& options,
                         Skin_Check_Result& r) {
    Reporter rep{r, options.strict};
    const PRM::Param_Table& params = core.params();
    if (options.list_params)
        for (int32_t i = 0; i < params.size(); ++i) {
            const PRM::Param& p = params.at(static_cast<uint32_t>(i));
            print_line(0, "param %d: group %d [%s] base [%s]", i, p.group_index, p.key.c_str(), p.base_key.c_str());
        }

    // Data views and band editors.
    check_data_view(rep, wnd, N::k_hc_view, N::k_hc_axes, N::k_hc_datasets);
    check_data_view(rep, wnd, N::k_dt_view, N::k_dt_axes, N::k_dt_datasets);
    // The convolution views share one y axis and one dataset, put into arrays because
    // check_data_view takes spans.
    const std::string_view cnv_axes[] = {N::k_cnv_axis_mag};
    const std::string_view cnv_sets[] = {N::k_cnv_dataset};
    for (std::string_view id : N::k_cnv_views) check_data_view(rep, wnd, id, cnv_axes, cnv_sets);
    for (std::string_view id : N::k_band_views) check_band_editor(rep, wnd, id);

    // Meters and their text boxes, the tooltip view.
    for (const sz::string& m : core.meter_names) {
        // A meter named "in" would be looked up as "in(VUM)", and its texts as "in(VALUE)",
        // "in(RMS)", "in(PEAK)" and "in(HOLD)".
        const sz::string id = format_str("%s(VUM)", m.c_str());
        UI_View* v = wnd.find_view(as_view(id));
        if (!v) rep.missing_name("meter view missing", as_view(id));
        else if (v->type_id != k_view_vum) rep.error("meter view is not a level meter", as_view(id));
        // The texts are optional: an absent one is printed as information and changes no count. A
        // view that has the name but is no text box is an error in both modes.
        for (const char* f : {"%s(VALUE)", "%s(RMS)", "%s(PEAK)", "%s(HOLD)"}) {
            const sz::string t = format_str(f, m.c_str());
            UI_View* tv = wnd.find_view(as_view(t));
            if (tv && tv->type_id != k_view_text_box) rep.error("meter text is not a text box", as_view(t));
            else if (!tv) print_line(0, "info: meter text not shown [%s]", t.c_str());
        }
    }
    if (!wnd.find_view("TOOLTIP_DISPLAY")) rep.missing_name("tooltip view missing", "TOOLTIP_DISPLAY");

    // Tags the product code addresses views by.
    std::vector<std::string_view> tags = {N::k_tag_correct_display, N::k_tag_ht_dual_profile, N::k_tag_ht_profile,
                                          N::k_tag_convo_slot_param, "color_edit_param"};
    for (auto t : N::k_tag_convo_slot_set) tags.push_back(t);
    for (auto t : N::k_tag_cnv_tf) tags.push_back(t);
    for (const auto& per_tf : N::k_tag_convo_tf_label)
        for (auto t : per_tf) tags.push_back(t);
    // One view with the tag is enough to pass; how many views should carry it is not compared.
    for (std::string_view t : tags)
        if (wnd.find_views_by_tag(t).empty()) rep.missing_name("no view carries a tag the product uses", t);

    // Parameters the product reads from views.
    if (wnd.find_views_by_param_name("hc_freq_display_view_user").empty())
        rep.missing_name("no view bound to the user-view selector", "hc_freq_display_view_user");
    // Several views may be bound to this selector, and one menu among them is enough. If only
    // other kinds of view are bound, it is reported as missing.
    bool edit_menu = false;
    for (UI_View* v : wnd.find_views_by_param_name("edit_view")) edit_menu = edit_menu || v->type_id == k_view_menu;
    if (!edit_menu) rep.missing_name("no menu bound to the edit view selector", "edit_view");

    // Pages: root, title and tab of every page; standalone-only pages too,
    // since the checker builds the standalone's UI.
    for (const Page_Names& p : page_names(core)) {
        if (!wnd.find_view(as_view(p.root))) rep.missing_name("page root view missing", as_view(p.root));
        UI_View* title = wnd.find_view(as_view(p.title));
        // A title need not be a text box: another kind of view passes when its render list has at
        // least one entry, since it then has something to draw.
        if (!title) rep.missing_name("page title view missing", as_view(p.title));
        else if (title->type_id != k_view_text_box && title->render_list.empty())
            rep.error("page title view draws nothing", as_view(p.title));
        if (!wnd.find_view(as_view(p.tab))) rep.missing_name("page tab missing", as_view(p.tab));
        // Tested only for a root that exists, so that a missing root is not reported a second time
        // for its viewset.
        if (UI_View* root = wnd.find_view(as_view(p.root)); root && !shown_with_page(wnd, *root, p))
            rep.missing_name("page root view is not shown with its page", as_view(p.root),
                             as_view(format_str("view_page(%s)(%s)", p.group.c_str(), p.page.c_str())));
    }
    // A view placed in a view that some viewset shows, but itself in none,
    // stays visible when that viewset shows another item.
    std::set<const UI_View*> in_viewset;
    for (const auto& [name, record] : wnd.tables.viewsets)
        for (const auto& [pattern, members] : record.entries) in_viewset.insert(members.begin(), members.end());
    for (UI_View* v : wnd.get_views()) {
        if (in_viewset.contains(v)) continue;
        const UI_View* up = wnd.find_view(as_view(v->parent_name));
        // Climbs by parent name to the nearest ancestor that is in some viewset. With a view in a
        // panel in a page root, where only the root is in a viewset, the climb goes from the panel
        // to the root, and the view is reported with the root; the panel is reported on its own
        // turn. The limit of 64 steps ends the climb if parent names form a ring.
        for (int32_t depth = 0; up && depth < 64 && !in_viewset.contains(up); ++depth)
            up = wnd.find_view(as_view(up->parent_name));
        // The climb can also end at a name with no view or at the step limit, so membership is
        // tested again before reporting.
        if (up && in_viewset.contains(up))
            rep.error("view sits in a view of a page but belongs to no page (no viewset)", as_view(v->str_id),
                      as_view(up->str_id));
    }

    // Coverage: every parameter of the list bound to at least one view.
    std::set<std::string, std::less<>> bound;
    // Base keys are collected rather than full keys, so a view bound to one slot's parameter
    // covers the same parameter of the other slots. An id that is not a valid index is skipped
    // before the table is read.
    for (UI_View* v : wnd.get_views())
        for (int32_t id : v->param_ids)
            if (params.is_valid_index(id)) bound.insert(std::string(params.at(static_cast<uint32_t>(id)).base_key.c_str()));
    int32_t unbound = 0;
    for (const Coverage_Entry& e : k_coverage) {
        std::vector<int32_t> found;
        params.find_by_base_key(e.base_key, found);
        // Here the list disagrees with the product and the skin is not at fault, so this is an
        // error in both modes.
        if (found.empty()) {
            rep.error("coverage list names a parameter the product does not have", e.base_key);
            continue;
        }
        if (bound.contains(std::string_view(e.base_key))) continue;
        // The band parameters pass without a view bound to them if every view in k_band_views
        // exists and is a multiband edit view. A single absent editor is enough to have num_band,
        // cv_band_freq and band_param reported, unless views bind them directly.
        if (e.also && std::string_view(e.also) == "@MBE") {
            bool all = true;
            for (std::string_view id : N::k_band_views)
                all = all && dynamic_cast<UI_View_Multiband_Edit*>(wnd.find_view(id)) != nullptr;
            if (all) continue;
        } else if (e.also && bound.contains(std::string_view(e.also))) {
            // The other key stands in for the entry: ht_profile_loc passes when a view is bound to
            // ht_profile_info.
            continue;
        }
        // The heading is printed once, ahead of the first unbound entry: unbound is 0 at that test
        // and at least 1 at later ones.
        if (unbound++ == 0) print_line(0, "parameters a user sets that no view binds:");
        rep.missing_name("parameter not bound to any view", e.base_key, e.area);
    }
    // The missing count takes in view names, tags and unbound parameters alike, since all of them
    // go through missing_name.
    print_line(0, "product names: %d missing (%s); %d of %zu user parameters bound", rep.missing,
               options.strict ? "errors" : "warnings", static_cast<int32_t>(std::size(k_coverage)) - unbound,
               std::size(k_coverage));
}

namespace {

/// Builds the skin on a started core (no GL); false after a problem that
/// ends the check (counted in `r`). Error lines of the build count as errors.
bool build_on_core(UI_Wnd& wnd, Product_Skin_Session& session, const char* what, Skin_Check_Result& r) {
    // This test has to come before session.core() is used: if the temporary folder could not be
    // made, there is no core to refer to.
    if (!session.ok()) {
        ++r.errors;
        print_line(0, "error: the product core did not start for the check (%s)", what);
        print_line(1, "[%s]", session.error.c_str());
        return false;
    }
    wnd.set_core(&session.core());
    // The build's own error lines (a render list, a warp, a layout reference
    // the views could not use) fail the check: the UI goes on without them.
    const std::string build_log = capture_stdout([&] { wnd.create_window(); });
    int32_t build_errors = 0;
    // Takes the log line by line. A last line without a newline runs to the end of the text, and
    // at then moves past the size, which ends the loop.
    for (std::size_t at = 0; at < build_log.size();) {
        std::size_t end = build_log.find('\n', at);
        if (end == std::string::npos) end = build_log.size();
        std::string_view line(build_log.data() + at, end - at);
        while (!line.empty() && (line.front() == '\t' || line.front() == ' ')) line.remove_prefix(1);
        // Leading tabs and spaces are already gone, so an indented "error: ..." counts. A line
        // with the word further in, such as "warning: error in x", does not.
        if (line.starts_with("error")) ++build_errors;
        at = end + 1;
    }
    if (build_errors > 0) {
        // Logged errors do not end the check: as long as there are views, the names are still
        // compared and reported in the same run.
        r.errors += build_errors;
        print_line(0, "error: the UI build (%s) logged %d error lines (above)", what, build_errors);
    }
    // Without views every later lookup would fail, so one error is given in place of a long list
    // of missing names.
    if (wnd.get_views().empty()) {
        ++r.errors;
        print_line(0, "error: no view was built from the skin on the product core (%s)", what);
        return false;
    }
    wnd.on_wnd_resized(false);
    return true;
}

/// Closes a check's window: it was never the core's UI, nothing is saved.
void close_check_window(UI_Wnd& wnd) {
    // The core is detached first, so close runs on a window that no longer has one.
    wnd.set_core(nullptr);
    wnd.close();
}

} // namespace

void check_skin_with_product(const sz::string& skin, const Product_Check_Options& options, Skin_Check_Result& r) {
    {
        // The enclosing block ends this session before the plug-in's begins: the environment is
        // restored and the first folder deleted before the second session saves the variables and
        // starts its core.
        Product_Skin_Session session(std::string(skin.c_str()));
        // Declared after the session, so the window is destroyed first, while the core it was
        // built on still exists.
        UI_Wnd wnd;
        if (build_on_core(wnd, session, "standalone", r)) check_product_names(wnd, session.core(), options, r);
        close_check_window(wnd);
    }
    // This build is not put through check_product_names, whose coverage list includes parameters
    // that only the standalone shows, such as ui_audio_sample_rate.
    Product_Skin_Session plugin(std::string(skin.c_str()), CORE::Deliverable{0, CORE::k_host_vst3});
    UI_Wnd wnd;
    if (build_on_core(wnd, plugin, "plug-in", r)) {
        Reporter rep{r, options.strict};
        for (const Page_Names& p : page_names(plugin.core())) {
            // Group and page must both match: a page "audio" in a group other than "content" is
            // expected in the plug-in too.
            const bool app_only = std::any_of(k_app_only_pages.begin(), k_app_only_pages.end(), [&](const auto& a) {
                return a.first == as_view(p.group) && a.second == as_view(p.page);
            });
            const bool built = wnd.find_view(as_view(p.root)) != nullptr;
            // A standalone-only page that is built is an error in both modes, and a shared page
            // that is absent counts as a missing name. The other two combinations are as they
            // should be and print nothing.
            if (app_only && built) rep.error("a standalone-only page is built in the plug-in", as_view(p.root));
            else if (!app_only && !built) rep.missing_name("page root view missing in the plug-in", as_view(p.root));
        }
    }
    close_check_window(wnd);
}

} // namespace QEV::UI
