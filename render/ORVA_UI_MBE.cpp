// The band editors: parameters and core curve into band editor n
// (`update_MBE`), band editor n back into the parameters (`mbe_changed`),
// which editor shows (`update_edit_view`) and whether they can be edited
// (`update_mbe_enable`).
//
// Both directions hold the UI data mutex, so a timer refresh never rewrites
// an editor's bands while the edit that changed them is being written back
// (it would put the old values back into the bands not yet written).

#include "render/ORVA_UI.h"

#include "core/Core.h"
#include "foundation/Debug_Log.h"
#include "params/ORVA_Params.h"
#include "product/HC_Target.h"
#include "views/UI_View_Multiband_Edit.h"

#include <cmath>

namespace QEV::UI::IMPL {

namespace N = ORVA_UI_NAMES;
using namespace CORE::IMPL;

namespace {

/// Numbers differ for a write-back: NaN on either side counts as equal.
bool differs(float a, float b) { return !std::isnan(a) && !std::isnan(b) && a != b; }

enum Edit_Item : int32_t { ev_ref, ev_blend, ev_mid, ev_side, ev_lr, ev_lr_l, ev_lr_r, ev_cr, k_edit_items };

} // namespace

void ORVA_UI::update_MBE(int32_t n) {
    if (n < 0 || n >= k_eq_set_count) return;
    UI_View_Multiband_Edit* v = band_views_[static_cast<std::size_t>(n)];
    auto& log = dlog();
    if (log.is_enabled("ORVA.UI.HC.MBE.UPDATE", 1)) {
        log.print(0, "ORVA_UI::update_MBE(%d) | %.*s", n, static_cast<int>(N::k_eq_set_log_names[n].size()),
                  N::k_eq_set_log_names[n].data());
        log.print(1, "V = %p", static_cast<const void*>(v));
    }
    if (!v) return;
    std::lock_guard<std::mutex> lock(data_mutex_);
    UI_Sync_Guard guard(sync, UI_Sync_Guard::k_update, "ORVA_UI::update_MBE()");
    v->set_axis_warp(N::k_axis_freq, 0, value_of(grp_ui, hc_freq_display_warp));
    v->update_axis_grid(N::k_axis_freq, 0);

    // The set holds at most k_max_bands bands whatever the stored index says.
    const int32_t b = std::clamp(index_of(grp_band_num, n), 0, k_max_bands);
    if (v->band_count() != b) v->set_num_bands(b);
    for (int32_t i = 0; i < b; ++i) {
        for (int32_t k = 0; k < k_band_param_count; ++k) v->set_band_param(i, k, value_of(grp_band_p, n, i, k));
        if (i < b - 1) v->set_freq_val(i, value_of(grp_band_fq, n, i));
    }

    ORVA_UI_Source* src = source();
    const float* x = src ? src->plane(xs_grid) : nullptr;
    const float* curve = src ? src->plane(xs_mbe + n) : nullptr;
    if (x && curve && src->grid_len() > 0) draw_curve(*v, N::k_mbe_dataset, x, curve, src->grid_len(), true);
}

void ORVA_UI::mbe_changed(int32_t n) {
    if (n < 0 || n >= k_eq_set_count) return;
    UI_View_Multiband_Edit* v = band_views_[static_cast<std::size_t>(n)];
    if (!v) return;
    auto& log = dlog();
    const bool trace = log.is_enabled("ORVA.UI.HC.MBE.CHANGE", 1);
    if (trace) log.print(0, "ORVA_UI::mbe_changed(%d)", n);
    std::lock_guard<std::mutex> lock(data_mutex_);
    const std::vector<MBE_Band> bands = v->get_bands();
    const int32_t c = static_cast<int32_t>(bands.size());
    // A view that holds more bands than the set has (its limit in the UI
    // definition above 5) writes only the set's own bands and splits.
    const int32_t used = std::min(c, k_max_bands);
    if (c > k_max_bands)
        log.print_tag("skin", 0, "error: band view [%.*s] holds %d bands, the set keeps %d",
                      static_cast<int>(N::k_band_views[n].size()), N::k_band_views[n].data(), c, k_max_bands);
    if (used < 1) return;
    if (const PRM::Param* num = param(grp_band_num, n); num && num->type == PRM::Param::k_list &&
                                                        num->cur.list_index != used)
        set_param_index(num->flat_index, used);

    for (int32_t i = 0; i < used; ++i)
        for (int32_t k = 0; k < k_band_param_count; ++k) {
            const PRM::Param* p = param(grp_band_p, n, i, k);
            if (!p) continue;
            const float plg = p->cur.value, mbe = bands[static_cast<std::size_t>(i)].P[k];
            const bool d = differs(plg, mbe);
            if (trace)
                log.print(1, "B[%01d][%s]P[%01d] plg = %g, mbe = %g", i, d ? "X" : " ", k, static_cast<double>(plg),
                          static_cast<double>(mbe));
            if (d) set_param_value(p->flat_index, mbe, false);
        }
    for (int32_t i = 0; i + 1 < used; ++i) {
        const PRM::Param* p = param(grp_band_fq, n, i);
        if (!p) continue;
        const float plg = p->cur.value, mbe = bands[static_cast<std::size_t>(i)].edge_freq;
        const bool d = differs(plg, mbe);
        if (trace)
            log.print(1, "S[%01d][%s] FQ plg = %g, mbe = %g", i, d ? "X" : " ", static_cast<double>(plg),
                      static_cast<double>(mbe));
        if (d) set_param_value(p->flat_index, mbe, false);
    }
}

void ORVA_UI::update_edit_view() {
    PRM::Param* ev = param(grp_ui, edit_view);
    if (!ev || ev->type != PRM::Param::k_list) return;
    const int32_t s = index_of(grp_hc, stereo_mode);
    int32_t e = ev->cur.list_index;
    // The setter runs the change chain, which comes back here with the new value.
    if (s != 0 && (e == ev_mid || e == ev_side)) set_param_index(ev->flat_index, ev_lr);
    else if (s == 0 && e == ev_lr) set_param_index(ev->flat_index, ev_mid);

    const bool dual = index_of(grp_hc, ht_mode) == 1;
    const bool avail[k_edit_items] = {true, dual, s == 0, s == 0, s == 1, s == 2, s == 2, true};
    for (int32_t i = 0; i < k_edit_items && i < ev->get_item_count(); ++i) ev->set_item_flag(i, 1, avail[i] ? 1 : 0);

    e = ev->cur.list_index;
    if (e < 0 || e >= k_edit_items || !avail[e]) {
        // Straight into the parameter: marked changed and kept in its
        // history, without a change notification.
        ev->set_index(ev_ref);
        e = ev_ref;
    }
    for (int32_t i = 0; i < k_eq_set_count; ++i)
        if (UI_View_Multiband_Edit* v = band_views_[static_cast<std::size_t>(i)])
            v->set_visible(i == e ? 1 : 0, N::k_vote_base, "");
    update_param_views(ev->flat_index);
}

void ORVA_UI::update_mbe_enable() {
    const bool on = is_on(grp_module, hc_on);
    enable_view_edit_by_tag(N::k_tag_mbe, on);
    for (const std::string_view c : N::k_mbe_components) show_view_component_by_tag(N::k_tag_mbe, c, on);
}

} // namespace QEV::UI::IMPL
