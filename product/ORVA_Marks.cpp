// Which update functions a parameter change marks. Marks go through the
// procedures' own lock (a mark made while a procedure runs is applied when
// the run ends), so this runs on any thread.

#include "product/ORVA.h"

#include "params/List_Index.h"

namespace QEV::CORE::IMPL {

// Turns one parameter change into marks on the update functions whose results depend on it. The
// parameter's group selects the case, and its first two group indices select the setting or the
// instance, such as a profile, EQ set or convolution slot. No update work is done here; the
// procedures pick the marks up later. A new dependency between a parameter and an update step
// needs its mark here, or the step keeps its old result.
void ORVA::mark_param_updates(int32_t index, int32_t /*source*/) {
    if (!params().is_valid_index(index)) return;
    const PRM::Param& p = params().at(static_cast<uint32_t>(index));
    const int32_t g = p.group_index;
    // Relies on the order of the group constants: a group numbered above grp_ui marks nothing.
    if (g < 0 || g > grp_ui) return;
    const int32_t i = p.group_indices[0];
    const int32_t j = p.group_indices[1];

    // Leaves out hc_ht_user_data, so the points already read are processed again without reading
    // the file.
    auto mark_profile_steps = [this](int32_t profile) {
        mark(proc_hc, hc_pp_user_data, profile);
        mark(proc_hc, hc_sp_user_data, profile);
        mark(proc_hc, hc_xs_user_data, profile);
    };
    // `file` is true only when the slot's file choice may have changed; other slot settings skip
    // the file step.
    auto mark_slot = [this](int32_t slot, bool file) {
        if (file) mark(proc_cnv, cnv_file, slot);
        mark(proc_cnv, cnv_prop, slot);
        mark(proc_cnv, cnv_tf, slot);
        mark(proc_ui, ui_cnv_display, slot);
        mark_fn(proc_cnv, cnv_dsp_sync);
    };

    switch (g) {
    case grp_module:
        if (i == hc_on) {
            mark(proc_hc, hc_flt_dsp_sync);
        } else if (i == lim_on) {
            mark(proc_lim, lim_conf);
        } else if (i == cnv_glob_on) {
            // Marks the functions without a slot number, unlike mark_slot(), since this switch
            // belongs to no single slot.
            mark_fn(proc_cnv, cnv_file);
            mark_fn(proc_cnv, cnv_prop);
            mark_fn(proc_cnv, cnv_tf);
            mark_fn(proc_ui, ui_cnv_display);
            mark_fn(proc_cnv, cnv_dsp_sync);
        }
        break;
    case grp_mix: mark(proc_mix, mix_mix); break;
    case grp_hc:
        if (i == ms_blend) {
            mark(proc_hc, hc_flt_dsp_sync);
        } else if (i == outlier_threshold_db || i == ht_mode) {
            mark_profile_steps(0);
            // The second profile is processed again only when the mode's list index is not 0; the
            // type is tested first because list_index has meaning only for a list parameter.
            const PRM::Param& mode = param(grp_hc, ht_mode);
            if (mode.type == PRM::Param::k_list && mode.cur.list_index != 0) mark_profile_steps(1);
            mark_filter_chain();
        } else {
            mark_filter_chain();
        }
        break;
    case grp_band_num:
    case grp_band_fq:
    case grp_band_p:
        // The index is passed on as the EQ set number, so it is checked first.
        if (i >= 0 && i < k_eq_set_count) {
            mark(proc_hc, hc_mbe, i);
            mark(proc_ui, ui_mbe_display, i);
            mark_filter_chain();
        }
        break;
    case grp_user_ht:
        if (i < 0 || i >= k_profile_count) break;
        if (j == ht_profile_loc || j == ht_profile_info) {
            mark(proc_hc, hc_ht_user_data, i);
            mark_profile_steps(i);
            mark_filter_chain();
        } else if (j == ht_sub_profile) {
            // Outlier removal is not marked: it depends on the points read and the threshold, not
            // on the chosen sub-profile.
            mark(proc_hc, hc_sp_user_data, i);
            mark(proc_hc, hc_xs_user_data, i);
            mark_filter_chain();
        }
        break;
    case grp_limiter:
        // Drive and channel link need only the "PROP" function; every other limiter setting marks
        // "CONF".
        if (i == lim_drive || i == lim_ch_link) mark(proc_lim, lim_prop);
        else mark(proc_lim, lim_conf);
        break;
    case grp_convo_st:
        if (i >= 0 && i < k_convo_slot_count) mark_slot(i, true);
        break;
    case grp_convo_slot:
    case grp_convo_fx0:
    case grp_convo_fx1:
        if (i >= 0 && i < k_convo_slot_count) mark_slot(i, false);
        break;
    default: break;
    }
}

} // namespace QEV::CORE::IMPL
