#pragma once
// The product's parameter table: 18 groups (13 of the product, 5 of the
// core framework), 1030 parameters, of which the first 628 (every group
// below index 11) are exported to a plug-in host as host parameters 0..627.
// Host-exported groups must keep lower group indices than every state/UI
// group: host parameter n is flat parameter n.
//
// Entry point for the product core's declaration hook (`impl_init_param`):
//   1. the product reads its sub-profile list ("/sub_profiles.yaml");
//   2. `init_orva_param_table` declares the groups, builds the table,
//      registers the update procedures, runs the product's and the core's
//      declarations, sizes the undo ring and synchronises the table;
//   3. the product reads its reference curve.
// Inputs read from the core (set up by `Core::init` before the hook runs):
// the colour names, the preset kinds and file slots, the view-page groups
// and their default pages, the instance number, and the window-scale
// estimate (`UI_Scale::estimated`). Single thread, no lock; the core must
// hold at least five update procedures.

#include "core/Core.h"
#include "params/ORVA_Update_Procs.h"

#include <cstdint>

namespace QEV::CORE::IMPL {

enum ORVA_Group : int32_t {
    grp_module = 0,
    grp_hc = 1,
    grp_band_num = 2,
    grp_band_fq = 3,
    grp_band_p = 4,
    grp_limiter = 5,
    grp_mix = 6,
    grp_convo_slot = 7,
    grp_convo_fx0 = 8,
    grp_convo_fx1 = 9,
    grp_core_sh = 10,     ///< the core's "sh" group (bypass)
    grp_convo_st = 11,
    grp_user_ht = 12,
    grp_ui = 13,
    grp_core_ui_sh = 14,  ///< first of the core's four state/UI groups (14..17)
    k_orva_group_count = 18,
};

enum Module_Param : int32_t { hc_on = 0, cnv_glob_on = 1, lim_on = 2 };
enum HC_Param : int32_t {
    glob_corr_up = 0,
    glob_corr_down = 1,
    glob_lr_mono = 2,
    ms_blend = 3,
    smooth = 4,
    fir_size = 5,
    filter_mode = 6,
    outlier_threshold_db = 7,
    max_corr_db = 8,
    max_stereo_corr = 9,
    stereo_mode = 10,
    ht_mode = 11,
    ht_blend = 12,
};
enum Limiter_Param : int32_t {
    lim_drive = 0,
    lim_character = 1,
    lim_transients = 2,
    lim_ch_link = 3,
    lim_auto_env = 4,
};
enum Mix_Param : int32_t { in_gain_db = 0, out_gain_db = 1 };
enum Convo_Slot_Param : int32_t {
    cnv_on = 0,
    cnv_mode = 1,
    cnv_mix = 2,
    cnv_tf0 = 3,
    cnv_tf0_on = 4,
    cnv_tf1 = 5,
    cnv_tf1_on = 6,
};
enum Convo_St_Param : int32_t { cnv_file_loc = 0, cnv_file_info = 1, cnv_file_prop_info = 2 };
enum User_HT_Param : int32_t { ht_profile_loc = 0, ht_profile_info = 1, ht_sub_profile = 2 };
enum UI_Param : int32_t {
    hc_freq_display_view = 0,
    dt_freq_display_view = 1,
    edit_view = 2,
    ht_profile_view = 3,
    hc_freq_display_warp = 4,
    dt_freq_display_warp = 5,
    cnv_freq_display_warp = 6,
    hc_freq_display_view_ch = 7,
    hc_freq_display_view_user = 8,
    conv_view_slot = 9,
};

inline constexpr int32_t k_eq_set_count = 8;
inline constexpr int32_t k_band_count = 6;
inline constexpr int32_t k_split_count = 5;
inline constexpr int32_t k_band_param_count = 3;
inline constexpr int32_t k_min_bands = 1; ///< range of `num_band`
inline constexpr int32_t k_max_bands = 5;
inline constexpr int32_t k_convo_slot_count = 4;
inline constexpr int32_t k_transform_type_count = 6;
inline constexpr int32_t k_transform_param_count = 8;
inline constexpr int32_t k_profile_count = 2;
/// FIR lengths by `fir_size` choice.
inline constexpr int32_t k_fir_lengths[3] = {4096, 8192, 16384};
/// Key words of the EQ sets, in set order.
inline constexpr const char* k_eq_set_words[k_eq_set_count] = {"ref",  "htb",  "ms_m", "ms_s",
                                                               "lr_p", "lr_l", "lr_r", "cr"};
/// Key words of the transform types, in type order.
inline constexpr const char* k_transform_words[k_transform_type_count] = {"invert", "resample", "diffuse",
                                                                          "tilt",   "gdelay",   "hrtf"};

/// Sizes the group list to 18 and declares every group (the core's through
/// `declare_sh_group(10)` and `declare_ui_sh_groups(14)`), then builds the
/// parameters. False with a log line when a declaration is refused.
[[nodiscard]] bool declare_orva_groups(Core& core);

/// The product's declarations (groups 0..9 and 11..13) on a built table.
/// `sub_profile_names` become the choices of `ht_sub_profile` (both
/// profiles; an empty list leaves it without choices).
void declare_orva_params(Core& core, const Str_List& sub_profile_names);

/// Everything between reading the sub-profiles and reading the reference
/// curve: groups, table, update registration, product and core/shared
/// declarations, 32 undo slots, `sync_param`. A plug-in core whose inputs
/// (listed at the top) are those of a table declared before in the process,
/// while that one lives, copies it instead of declaring: the same table,
/// sharing its declared parts. False (with a log line, the table possibly
/// incomplete) when the groups or the update procedures cannot be set up;
/// the caller then has no usable table.
[[nodiscard]] bool init_orva_param_table(Core& core, const Str_List& sub_profile_names, I_ORVA_Update_Ops& ops);

} // namespace QEV::CORE::IMPL
