#pragma once
// Every name the product UI window looks up in the UI definition, and the
// parameter keys it reads. A skin that leaves one out keeps the matching
// display or control inert; the skin checker compares a skin against these
// lists. Plain data only: arrays of names grouped by the view that needs them.

#include <array>
#include <cstdint>
#include <string_view>

namespace QEV::UI::IMPL::ORVA_UI_NAMES {

// ---- data views --------------------------------------------------------------

/// Hearing-correction curve display (a dataset view).
inline constexpr std::string_view k_hc_view = "HC_DATA_VIEW_DISPLAY";
/// Hearing-test data display (a dataset view).
inline constexpr std::string_view k_dt_view = "DT_DATA_VIEW_DISPLAY";
/// Convolution spectrum displays, element s shows slot s (dataset views).
inline constexpr std::array<std::string_view, 4> k_cnv_views = {
    "CNV_FQ_VIEW_DISPLAY_0", "CNV_FQ_VIEW_DISPLAY_1", "CNV_FQ_VIEW_DISPLAY_2", "CNV_FQ_VIEW_DISPLAY_3"};
/// Band editors (multiband edit views), in EQ-set order.
inline constexpr std::array<std::string_view, 8> k_band_views = {
    "REF_BANDS(MBE)",     "HT_BLEND_BANDS(MBE)", "MS_CV_BANDS_M(MBE)", "MS_CV_BANDS_S(MBE)",
    "LR_P_CV_BANDS(MBE)", "LR_L_CV_BANDS(MBE)",  "LR_R_CV_BANDS(MBE)", "CR_BANDS(MBE)"};
/// All fourteen data views: HC, DT, the four convolution displays, the eight band editors.
inline constexpr std::array<std::string_view, 14> k_data_views = {
    k_hc_view,        k_dt_view,        k_cnv_views[0],   k_cnv_views[1],   k_cnv_views[2],
    k_cnv_views[3],   k_band_views[0],  k_band_views[1],  k_band_views[2],  k_band_views[3],
    k_band_views[4],  k_band_views[5],  k_band_views[6],  k_band_views[7]};

/// EQ-set names in log lines, in set order.
inline constexpr std::array<std::string_view, 8> k_eq_set_log_names = {"REF",  "HTB",  "MS_M", "MS_S",
                                                                       "LR-P", "LR-L", "LR-R", "CR"};

// ---- axes and datasets -------------------------------------------------------

/// The x axis every display and band editor needs.
inline constexpr std::string_view k_axis_freq = "freq";

/// HC display: y axes, one per item of `hc_freq_display_view` (item order).
inline constexpr std::array<std::string_view, 8> k_hc_axes = {"mag_usr", "mag_hl", "mag_hlx", "mag_st",
                                                              "mag_ct",  "mag_cf", "mag_sm",  "mag_flt"};
/// HC display datasets.
inline constexpr std::array<std::string_view, 21> k_hc_datasets = {
    "ref",      "ref_adj(L)", "ref_adj(R)", "usr(L)",      "usr(R)",      "usr_int(L)", "usr_int(R)",
    "hl(L)",    "hl(R)",      "hlx(L)",     "hlx(R)",      "st(L)",       "st(R)",      "ct(L)",
    "ct(R)",    "cf(L)",      "cf(R)",      "smoothed(L)", "smoothed(R)", "filter(L)",  "filter(R)"};

/// DT display: y axes ("USR", "HL").
inline constexpr std::array<std::string_view, 2> k_dt_axes = {"mag_usr", "mag_hl"};
/// DT display datasets per ear (index 0 left, 1 right).
inline constexpr std::array<std::string_view, 2> k_dt_ref = {"ref_ch0", "ref_ch1"};
inline constexpr std::array<std::string_view, 2> k_dt_user = {"user_ch0", "user_ch1"};
inline constexpr std::array<std::string_view, 2> k_dt_user_intp = {"user_intp_ch0", "user_intp_ch1"};
inline constexpr std::array<std::string_view, 2> k_dt_hl = {"hl_ch0", "hl_ch1"};
inline constexpr std::array<std::string_view, 8> k_dt_datasets = {
    "ref_ch0", "ref_ch1", "user_ch0", "user_ch1", "user_intp_ch0", "user_intp_ch1", "hl_ch0", "hl_ch1"};

/// Convolution displays: y axis and dataset.
inline constexpr std::string_view k_cnv_axis_mag = "mag";
inline constexpr std::string_view k_cnv_dataset = "data(0)";

/// Band editors: the band-curve dataset.
inline constexpr std::string_view k_mbe_dataset = "intp_data";
/// What each band editor's own view class needs in the skin (containers,
/// mouse areas, render views); its band-count limit must not exceed 5.
inline constexpr std::array<std::string_view, 4> k_mbe_containers = {"item_band", "item_split", "item_x_grid",
                                                                     "item_y_grid"};
inline constexpr std::array<std::string_view, 2> k_mbe_mouse_areas = {"band", "x_axis"};
inline constexpr std::array<std::string_view, 3> k_mbe_render_views = {"band_box", "split_line",
                                                                       "split_value_text"};
inline constexpr int32_t k_mbe_band_limit = 5;

// ---- tags, components, votes --------------------------------------------------

/// Band editors carry this tag; components "mbe" and "data" follow `hc_on`.
inline constexpr std::string_view k_tag_mbe = "MBE";
inline constexpr std::array<std::string_view, 2> k_mbe_components = {"mbe", "data"};
/// Views whose component "data" follows `hc_on`.
inline constexpr std::string_view k_tag_correct_display = "CORRECT_DISPLAY";
inline constexpr std::string_view k_component_data = "data";
/// Views enabled (vote "mode") only with two hearing-test profiles.
inline constexpr std::string_view k_tag_ht_dual_profile = "ht_dual_profile";
/// Views bound to one parameter per profile; slot = `ht_profile_view`.
inline constexpr std::string_view k_tag_ht_profile = "ht_profile";
/// Views bound to one parameter per convolution slot; slot = `conv_view_slot`.
inline constexpr std::string_view k_tag_convo_slot_param = "convo_slot_param";
/// Views bound to transform-parameter keys of transform 0 / 1.
inline constexpr std::array<std::string_view, 2> k_tag_convo_slot_set = {"convo_slot_set0", "convo_slot_set1"};
/// Views enabled (vote "tf0" / "tf1") while the slot's transform is on.
inline constexpr std::array<std::string_view, 2> k_tag_cnv_tf = {"cnv_tf0", "cnv_tf1"};
inline constexpr std::array<std::string_view, 2> k_vote_cnv_tf = {"tf0", "tf1"};
/// Label views of transform t's parameter k (language texts indexed by transform type).
inline constexpr std::array<std::array<std::string_view, 8>, 2> k_tag_convo_tf_label = {{
    {"convo_tf0_p0_label", "convo_tf0_p1_label", "convo_tf0_p2_label", "convo_tf0_p3_label",
     "convo_tf0_p4_label", "convo_tf0_p5_label", "convo_tf0_p6_label", "convo_tf0_p7_label"},
    {"convo_tf1_p0_label", "convo_tf1_p1_label", "convo_tf1_p2_label", "convo_tf1_p3_label",
     "convo_tf1_p4_label", "convo_tf1_p5_label", "convo_tf1_p6_label", "convo_tf1_p7_label"},
}};
/// Visibility vote of the band editors and the user-view selector.
inline constexpr std::string_view k_vote_base = "base";
/// Enable vote of the dual-profile views.
inline constexpr std::string_view k_vote_mode = "mode";
/// What a data view sends after a mouse-wheel warp change.
inline constexpr std::string_view k_msg_freq_warp = "@freq_warp";

// ---- parameter keys ------------------------------------------------------------

/// The `ui` group, in declaration order.
inline constexpr std::array<std::string_view, 10> k_ui_params = {
    "hc_freq_display_view", "dt_freq_display_view",  "edit_view",
    "ht_profile_view",      "hc_freq_display_warp",  "dt_freq_display_warp",
    "cnv_freq_display_warp", "hc_freq_display_view_ch", "hc_freq_display_view_user",
    "conv_view_slot"};
/// Product parameters read besides the `ui` group (a menu on `edit_view`
/// uses its items' shown flags; one view must be bound to
/// `hc_freq_display_view_user` for the user-view selector).
inline constexpr std::array<std::string_view, 4> k_product_params = {"hc_on", "filter_mode", "stereo_mode",
                                                                     "ht_mode"};
/// Per EQ set (keys carry a set suffix such as "(ref.B0.P0)").
inline constexpr std::array<std::string_view, 3> k_band_params = {"num_band", "cv_band_freq", "band_param"};
/// Per convolution slot (keys carry the slot suffix "(s)").
inline constexpr std::array<std::string_view, 7> k_convo_slot_params = {
    "cnv_on", "cnv_mode", "cnv_mix", "cnv_tf0", "cnv_tf0_on", "cnv_tf1", "cnv_tf1_on"};
/// Transform-parameter key formats: slot, transform key word, index 0..7.
inline constexpr std::array<std::string_view, 2> k_convo_fx_key_formats = {"cnv_fx_tf0_p(%d,%s,%d)",
                                                                            "cnv_fx_tf1_p(%d,%s,%d)"};
inline constexpr std::array<std::string_view, 6> k_transform_words = {"invert", "resample", "diffuse",
                                                                      "tilt",   "gdelay",   "hrtf"};

} // namespace QEV::UI::IMPL::ORVA_UI_NAMES
