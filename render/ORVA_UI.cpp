// The product UI window: its views, hooks, trigger table and parameter access.

#include "render/ORVA_UI.h"

#include "core/Core.h"
#include "foundation/Debug_Log.h"
#include "params/ORVA_Params.h"
#include "params/ORVA_Update_Procs.h"
#include "render/Axis_Ticks.h"
#include "views/UI_View_Dataset.h"
#include "views/UI_View_Multiband_Edit.h"

namespace QEV::UI {

// Computes the ticks first and derives the rest from that one list, so bounds, grid positions,
// labels and colour flags agree entry by entry.
bool update_magnitude_axis(UI_View_DataBase& view, std::string_view axis, std::span<const std::span<const float>> curves,
                           double init_min, double init_max, double min_span, int32_t max_intervals) {
    const std::vector<float> ticks = magnitude_axis_ticks(curves, init_min, init_max, min_span, max_intervals);
    if (ticks.empty()) return false;
    Str_List labels;
    format_axis_ticks(ticks, labels);
    // The axis spans the first to the last tick, not the data's extremes: data from 0 to 55 with
    // step 10 can give an axis from -10 to 60.
    view.set_axis_bounds(axis, 1, ticks.front(), ticks.back());
    view.set_axis_grid_pos(axis, 1, ticks);
    view.set_axis_grid_text(axis, 1, labels);
    view.set_axis_grid_color(axis, 1, zero_tick_flags(ticks));
    view.update_axis_grid(axis, 1);
    return true;
}

} // namespace QEV::UI

namespace QEV::UI::IMPL {

namespace N = ORVA_UI_NAMES;
using namespace CORE::IMPL;

namespace {

// Its index of -1 would match any member, so only group -2 keeps an unused entry from firing. No
// parameter may use that group number.
constexpr Trigger_Param k_none{};
constexpr Trigger_Param ui(int32_t i) { return {grp_ui, i}; }
constexpr Trigger_Param hc(int32_t i) { return {grp_hc, i}; }

} // namespace

// Rows run in this order; one parameter may fire several of them
// (`ht_profile_view` fires 3, 6, 7 and 12).
const std::array<Trigger_Row, k_trigger_rows> k_trigger_table = {{
    {trig_slot_views_and_labels, {ui(conv_view_slot), k_none, k_none, k_none, k_none, k_none}},
    {trig_convo_slot, {Trigger_Param{grp_convo_slot, -1}, k_none, k_none, k_none, k_none, k_none}},
    {trig_edit_view, {hc(filter_mode), ui(ht_profile_view), hc(ht_mode), ui(edit_view), hc(stereo_mode), k_none}},
    {trig_mbe_enable, {hc(filter_mode), Trigger_Param{grp_module, hc_on}, k_none, k_none, k_none, k_none}},
    {trig_correct_display, {Trigger_Param{grp_module, hc_on}, k_none, k_none, k_none, k_none, k_none}},
    {trig_mark_hc,
     {ui(hc_freq_display_view), ui(ht_profile_view), ui(hc_freq_display_warp), hc(ht_mode),
      ui(hc_freq_display_view_ch), ui(hc_freq_display_view_user)}},
    {trig_mark_dt,
     {ui(ht_profile_view), hc(ht_mode), ui(dt_freq_display_view), ui(dt_freq_display_warp), k_none, k_none}},
    {trig_mark_cnv, {ui(cnv_freq_display_warp), k_none, k_none, k_none, k_none, k_none}},
    {trig_mbe_warp, {ui(hc_freq_display_warp), k_none, k_none, k_none, k_none, k_none}},
    {trig_user_view, {ui(hc_freq_display_view), k_none, k_none, k_none, k_none, k_none}},
    {trig_dual_profile, {hc(ht_mode), k_none, k_none, k_none, k_none, k_none}},
    {trig_profile_slot, {ui(ht_profile_view), k_none, k_none, k_none, k_none, k_none}},
}};

ORVA_UI::ORVA_UI() = default;

ORVA_UI::~ORVA_UI() {
    // The base's close waits for timer 0 to leave the window, so no
    // refresher runs on a member below once it returns.
    close();
}

void ORVA_UI::set_source(std::unique_ptr<ORVA_UI_Source> source) { source_ = std::move(source); }

void ORVA_UI::find_data_views() {
    // A source set beforehand is kept. Otherwise it is created here, before the marks below ask
    // for the first refresh.
    if (!source_) source_ = make_orva_core_source(core);
    // A view that is absent or of another type gives null, so code using these pointers has to
    // test them.
    hc_view_ = dynamic_cast<UI_View_Dataset*>(find_view(N::k_hc_view));
    dt_view_ = dynamic_cast<UI_View_Dataset*>(find_view(N::k_dt_view));
    for (std::size_t n = 0; n < band_views_.size(); ++n) {
        band_views_[n] = dynamic_cast<UI_View_Multiband_Edit*>(find_view(N::k_band_views[n]));
        if (band_views_[n]) band_views_[n]->band_drag_on = true;
    }
    for (std::size_t s = 0; s < cnv_views_.size(); ++s)
        cnv_views_[s] = dynamic_cast<UI_View_Dataset*>(find_view(N::k_cnv_views[s]));

    // The trigger table runs these functions only when a parameter changes. Calling them once here
    // brings the views in line with the values the parameters already have, and it must follow the
    // lookups above.
    update_edit_view();
    update_user_view_visibility();
    update_dual_profile_controls();
    update_profile_view_slot();
    update_mbe_enable();
    update_correct_display();
    update_convo_slot_views();
    // The first drawing of the HC, DT and band displays reads the core's
    // buffers, which timer 0 owns: it runs there, on the next tick.
    mark_ui(ui_data_display, -1);
    mark_ui(ui_mbe_display, -1);
}

void ORVA_UI::refresh_all_displays() {
    // The count is checked before the procedure is fetched by index; without a core or its UI
    // procedure the request is dropped silently.
    if (core && core->upd_proc_count() > static_cast<std::size_t>(proc_ui))
        core->upd_proc(proc_ui).set_all(-1, 1);
}

void ORVA_UI::on_wnd_resized(bool from_host) {
    UI_Wnd::on_wnd_resized(from_host);
    if (is_open()) refresh_all_displays();
}

// Only sets flags and draws nothing itself. For example, index 1 of `ui_data_display` requests the
// DT display alone, while -1 requests HC and DT together.
void ORVA_UI::mark_ui(int32_t fn, int32_t index) {
    if (!core || core->upd_proc_count() <= static_cast<std::size_t>(proc_ui)) return;
    CORE::UPD_PROC& proc = core->upd_proc(proc_ui);
    if (index < 0) proc.set_all(fn, 1);
    else proc.set_flag(fn, index, 0);
}

void ORVA_UI::on_view_data_changed(UI_View* view, const sz::string& name) {
    if (!view) return;
    // Looked up before the message name is tested, because both kinds of message need it: a warp
    // to choose the parameter, any other message to choose the EQ set.
    int32_t band = -1;
    for (std::size_t n = 0; n < band_views_.size(); ++n)
        if (band_views_[n] && static_cast<UI_View*>(band_views_[n]) == view) band = static_cast<int32_t>(n);
    if (as_view(name) == N::k_msg_freq_warp) {
        int32_t which = -1;
        for (UI_View_Dataset* c : cnv_views_)
            if (c && static_cast<UI_View*>(c) == view) which = cnv_freq_display_warp;
        // The HC display and all band editors share one warp parameter. Turning the wheel over one
        // band editor therefore writes `hc_freq_display_warp`, whose rows 6 and 9 mark the HC
        // display and every band editor for a re-draw.
        if (which < 0 && ((hc_view_ && static_cast<UI_View*>(hc_view_) == view) || band >= 0))
            which = hc_freq_display_warp;
        if (which < 0 && dt_view_ && static_cast<UI_View*>(dt_view_) == view) which = dt_freq_display_warp;
        if (which < 0) return;
        auto* data = dynamic_cast<UI_View_DataBase*>(view);
        const PRM::Param* p = param(grp_ui, which);
        if (!data || !p || !data->find_axis(N::k_axis_freq, 0)) return;
        const float w = data->get_axis_warp(N::k_axis_freq, 0);
        // An equal warp writes nothing, so a view reporting the value it was just given cannot
        // start another round of parameter change and re-draw.
        if (w != p->cur.value) set_param_value(p->flat_index, w, false);
        return;
    }
    // Any message other than a warp counts as a band edit when it comes from a band editor; from
    // other views it is ignored.
    if (band >= 0) mbe_changed(band);
}

// Collects the rows as bits, so a row runs once even if several of its entries match.
// `ht_profile_view` sets bits 2, 5, 6 and 11, which makes 4 + 32 + 64 + 2048 = 2148. Only the
// first group index is compared, so parameters that differ in later indices fire the same rows.
uint32_t ORVA_UI::trigger_rows(int32_t flat_index) const {
    if (!core || !core->params().is_valid_index(flat_index)) return 0;
    const PRM::Param& p = core->params().at(static_cast<uint32_t>(flat_index));
    uint32_t rows = 0;
    for (const Trigger_Row& row : k_trigger_table)
        for (const Trigger_Param& t : row.params)
            if (t.group == p.group_index && (t.index == -1 || t.index == p.group_indices[0]))
                rows |= 1u << row.action;
    return rows;
}

// The order of the tests below is the order in which the rows run; keep it in step with
// `k_trigger_table` when adding a row. Some rows update views at once, others only mark work for
// timer 0.
void ORVA_UI::on_product_param_changed(int32_t index) {
    const uint32_t rows = trigger_rows(index);
    if (rows == 0) return;
    const auto fires = [rows](Trigger_Action a) { return (rows >> a) & 1u; };
    if (fires(trig_slot_views_and_labels)) {
        update_convo_slot_views();
        update_convo_tf_labels(0);
        update_convo_tf_labels(1);
    }
    if (fires(trig_convo_slot)) {
        // The table entry for this group accepts any first index, so the member that changed has
        // to be read from the second one. Only the two `cnv_tf` members need new labels, but every
        // member refreshes the slot views.
        const int32_t member = core->params().at(static_cast<uint32_t>(index)).group_indices[1];
        if (member == cnv_tf0) update_convo_tf_labels(0);
        if (member == cnv_tf1) update_convo_tf_labels(1);
        update_convo_slot_views();
    }
    if (fires(trig_edit_view)) update_edit_view();
    if (fires(trig_mbe_enable)) update_mbe_enable();
    if (fires(trig_correct_display)) update_correct_display();
    if (fires(trig_mark_hc)) mark_ui(ui_data_display, 0);
    if (fires(trig_mark_dt)) mark_ui(ui_data_display, 1);
    if (fires(trig_mark_cnv)) mark_ui(ui_cnv_display, -1);
    // The band editors read the core's curves: timer 0 re-draws them all
    // with the new warp on its next tick.
    if (fires(trig_mbe_warp)) mark_ui(ui_mbe_display, -1);
    if (fires(trig_user_view)) update_user_view_visibility();
    if (fires(trig_dual_profile)) update_dual_profile_controls();
    if (fires(trig_profile_slot)) update_profile_view_slot();
}

// ---- parameters ----------------------------------------------------------------

int32_t ORVA_UI::flat(int32_t group, int32_t i, int32_t j, int32_t k) const {
    if (!core) return -1;
    const PRM::Param_Table& t = core->params();
    const int32_t f = t.calc_index(2, group, i, j, k);
    // Reduces every failure to -1, so callers need one test instead of knowing the table's size.
    return t.is_valid_index(f) ? f : -1;
}

PRM::Param* ORVA_UI::param(int32_t group, int32_t i, int32_t j, int32_t k) const {
    // The null result for a bad index is what lets `index_of`, `value_of` and `is_on` fall back to
    // 0, 0.0 and false.
    const int32_t f = flat(group, i, j, k);
    return f < 0 ? nullptr : &core->params().at(static_cast<uint32_t>(f));
}

int32_t ORVA_UI::index_of(int32_t group, int32_t i, int32_t j) const {
    const PRM::Param* p = param(group, i, j);
    return p && p->type == PRM::Param::k_list ? p->cur.list_index : 0;
}

float ORVA_UI::value_of(int32_t group, int32_t i, int32_t j, int32_t k) const {
    const PRM::Param* p = param(group, i, j, k);
    return p ? p->cur.value : 0.0f;
}

bool ORVA_UI::is_on(int32_t group, int32_t i, int32_t j) const {
    const PRM::Param* p = param(group, i, j);
    if (!p) return false;
    // On means exactly the second list item or exactly 1.0: list index 2 and a float of 0.5 both
    // count as off.
    if (p->type == PRM::Param::k_list) return p->cur.list_index == 1;
    return p->type == PRM::Param::k_float && p->cur.value == 1.0f;
}

int32_t ORVA_UI::profile() const {
    // The selected view matters only while `ht_mode` is at index 1. The clamp keeps the result
    // usable as a profile number, so item 3 gives 1.
    return index_of(grp_hc, ht_mode) == 1 ? std::clamp(index_of(grp_ui, ht_profile_view), 0, 1) : 0;
}

int32_t ORVA_UI::shown_channels() const {
    const int32_t c = index_of(grp_ui, hc_freq_display_view_ch);
    // Any index other than 0 or 1 means both channels. A missing parameter reads as 0 through
    // `index_of` and so shows the left channel alone.
    return c == 0 || c == 1 ? c : 2;
}

} // namespace QEV::UI::IMPL
