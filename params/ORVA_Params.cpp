// The product's declaration table. Fixed groups are constant rows; loop
// families (EQ sets, convolution slots and their transforms, profiles) are a
// template row plus the values that vary per member. Float literals are the
// exact stored values.

#include "params/ORVA_Params.h"

#include "core/Startup_Report.h"
#include "foundation/Debug_Log.h"
#include "foundation/Format.h"
#include "params/Param_Decl.h"
#include "params/Shared_Params.h"

#include <array>
#include <iterator>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace QEV::CORE::IMPL {

namespace {

using PRM::Decl_Site;
using PRM::Disp;
using PRM::Init;
using PRM::Item_Decl;
using PRM::Param;
using PRM::Param_Decl;
using PRM::Tag_Decl;

constexpr int32_t k_float = Param::k_float;
constexpr int32_t k_list = Param::k_list;
constexpr int32_t k_text = Param::k_string;

// ---- groups ----------------------------------------------------------------

struct Group_Row {
    // Position in the table's group list, which declare_orva_groups sizes to k_orva_group_count
    // before it declares a row.
    int32_t index;
    // 0 in the host-exported rows, 1 in the state and UI rows.
    int32_t kind;
    const char* name;
    // Sizes of up to three dimensions, 0 for one that is not used: band_p with 8, 6, 3 holds 144
    // parameters, module with 3 alone holds 3.
    uint64_t d0, d1, d2;
};

// The rows must stay in index order, because declare_orva_groups slips the core's "sh" group in
// just before the row whose index is grp_core_sh + 1. The sizes must agree with the declaring code
// below: a row added to k_hc, for example, needs the 13 here raised to 14.
constexpr Group_Row k_product_groups[] = {
    {grp_module, 0, "module", 3, 0, 0},
    {grp_hc, 0, "hc", 13, 0, 0},
    {grp_band_num, 0, "band_num", 8, 0, 0},
    {grp_band_fq, 0, "band_fq", 8, 5, 0},
    {grp_band_p, 0, "band_p", 8, 6, 3},
    {grp_limiter, 0, "limiter", 5, 0, 0},
    {grp_mix, 0, "mix", 2, 0, 0},
    {grp_convo_slot, 0, "convo_slot", 4, 7, 0},
    {grp_convo_fx0, 0, "convo_slot_fx0_prm", 4, 6, 8},
    {grp_convo_fx1, 0, "convo_slot_fx1_prm", 4, 6, 8},
    {grp_convo_st, 1, "convo_st", 4, 3, 0},
    {grp_user_ht, 1, "user_ht", 2, 3, 0},
    {grp_ui, 1, "ui", 10, 0, 0},
};

// ---- tags and choices ------------------------------------------------------

constexpr Tag_Decl k_tags_full[] = {{"shared", "preset", "full"}, {"shared", "state", ""}, {"shared", "ab", ""},
                                    {"shared", "undo", ""}};
// The third text is a comma-separated list of preset groups, so these parameters belong to the
// whole preset and to the smaller "base" one.
constexpr Tag_Decl k_tags_base[] = {{"shared", "preset", "full,base"}, {"shared", "state", ""}, {"shared", "ab", ""},
                                    {"shared", "undo", ""}};
constexpr Tag_Decl k_tags_htp[] = {{"shared", "preset", "full,htp"}, {"shared", "state", ""}, {"shared", "ab", ""},
                                   {"shared", "undo", ""}};
// Has no "preset" entry, which is what keeps a parameter out of presets while the state, A/B and
// undo still hold it.
constexpr Tag_Decl k_tags_no_preset[] = {{"shared", "state", ""}, {"shared", "ab", ""}, {"shared", "undo", ""}};
constexpr Tag_Decl k_tags_limiter[] = {{"shared", "preset", "full,limiter"}, {"shared", "state", ""},
                                       {"shared", "ab", ""}, {"shared", "undo", ""}};
constexpr Tag_Decl k_tags_convo[] = {{"shared", "preset", "full,convo"}, {"shared", "state", ""},
                                     {"shared", "ab", ""}, {"shared", "undo", ""}};
// State only: a view setting comes back with the session but is not touched by presets, A/B or
// undo.
constexpr Tag_Decl k_tags_state[] = {{"shared", "state", ""}};

// Preset groups of the EQ sets: set 7 is keyed "cr" but saved as "cor"; the
// two mid/side sets also belong to the "ms" preset.
constexpr Tag_Decl k_tags_eq[k_eq_set_count][4] = {
    {{"shared", "preset", "full,ref"}, {"shared", "state", ""}, {"shared", "ab", ""}, {"shared", "undo", ""}},
    {{"shared", "preset", "full,htb"}, {"shared", "state", ""}, {"shared", "ab", ""}, {"shared", "undo", ""}},
    {{"shared", "preset", "full,ms_m,ms"}, {"shared", "state", ""}, {"shared", "ab", ""}, {"shared", "undo", ""}},
    {{"shared", "preset", "full,ms_s,ms"}, {"shared", "state", ""}, {"shared", "ab", ""}, {"shared", "undo", ""}},
    {{"shared", "preset", "full,lr_p"}, {"shared", "state", ""}, {"shared", "ab", ""}, {"shared", "undo", ""}},
    {{"shared", "preset", "full,lr_l"}, {"shared", "state", ""}, {"shared", "ab", ""}, {"shared", "undo", ""}},
    {{"shared", "preset", "full,lr_r"}, {"shared", "state", ""}, {"shared", "ab", ""}, {"shared", "undo", ""}},
    {{"shared", "preset", "full,cor"}, {"shared", "state", ""}, {"shared", "ab", ""}, {"shared", "undo", ""}},
};

// Each choice is a value and its label. In the constant lists here the value equals the position,
// so the selected index and the item's value agree; read_switch relies on ON being at index 1.
constexpr Item_Decl k_off_on[] = {{0, "OFF"}, {1, "ON"}};
// The order has to match k_fir_lengths, which read_fir_length indexes with the selected position:
// choice 1 must be 8192 in both.
constexpr Item_Decl k_fir_size_items[] = {{0, "4096"}, {1, "8192"}, {2, "16384"}};
constexpr Item_Decl k_filter_mode_items[] = {{0, "STD"}, {1, "HQ"}};
constexpr Item_Decl k_stereo_mode_items[] = {{0, "MS"}, {1, "LR-C"}, {2, "LR-S"}};
constexpr Item_Decl k_ht_mode_items[] = {{0, "S"}, {1, "D"}};
constexpr Item_Decl k_cnv_mode_items[] = {{0, "MONO"}, {1, "STEREO"}, {2, "QUAD"}};
// The position is the transform type. The rows of k_fx_defaults and the words in k_transform_words
// follow the same order, so a type can be moved or inserted only in all of them together.
constexpr Item_Decl k_transform_items[] = {{0, "INVERT"}, {1, "RESAMPLE"}, {2, "DIFFUSE"},
                                           {3, "TILT"},   {4, "GDELAY"},   {5, "HRTF"}};
constexpr Item_Decl k_hc_view_items[] = {{0, "USR"}, {1, "HL"},  {2, "HLX"},    {3, "ST"},
                                         {4, "TARGET"}, {5, "RES"}, {6, "SMOOTH"}, {7, "FILTER"}};
constexpr Item_Decl k_dt_view_items[] = {{0, "USR"}, {1, "HL"}};
constexpr Item_Decl k_edit_view_items[] = {{0, "REF"}, {1, "BLEND"}, {2, "MID"},  {3, "SIDE"},
                                           {4, "LR"},  {5, "LR-L"},  {6, "LR-R"}, {7, "CR"}};
constexpr Item_Decl k_profile_view_items[] = {{0, "1"}, {1, "2"}};
constexpr Item_Decl k_view_ch_items[] = {{0, "L"}, {1, "R"}, {2, "LR"}};
constexpr Item_Decl k_view_user_items[] = {{0, "REF"}, {1, "REFA"}, {2, "USER"}, {3, "ALL"}};
constexpr Item_Decl k_view_slot_items[] = {{0, "S1"}, {1, "S2"}, {2, "S3"}, {3, "S4"}};

// Display text by range: 0 shows OFF, values between 0 and 10 get two decimals, 10 up to but not
// including 100 get one, and the last format takes the rest. So 5 reads 5.00, 50 reads 50.0 and
// 100 reads 100.
constexpr const char* k_rule_corr = "[0]=OFF; (0,10)=%1.2f; [10,100)=%2.1f; %3.0f";

// ---- fixed groups ----------------------------------------------------------

constexpr Param_Decl k_module[] = {
    {.key = "hc_on", .code = "HCON", .name = "HCOn", .type = k_list, .update_mark = 1, .def = 0,
     .items = k_off_on, .init = Init::select, .init_value = 1, .tags = k_tags_full},
    {.key = "cnv_glob_on", .code = "CVGLON", .name = "CnvGlobOn", .type = k_list, .update_mark = 1, .def = 0,
     .items = k_off_on, .init = Init::select, .init_value = 0, .tags = k_tags_full},
    {.key = "lim_on", .code = "LMON", .name = "LMOn", .type = k_list, .update_mark = 1, .def = 1,
     .items = k_off_on, .init = Init::select, .init_value = 1, .tags = k_tags_full},
};

// A row's position is its index within the group, since declare_fixed numbers the rows as it walks
// them; reordering them moves the parameters. The default and the starting value are separate:
// glob_corr_up starts at 0.2 but has 0.3 as its default, and fir_size starts at item 0 (4096) with
// item 2 (16384) as its default.
constexpr Param_Decl k_hc[] = {
    {.key = "glob_corr_up", .code = "HCUP", .name = "GlobCorrUp", .update_mark = 1, .def = 0.3f, .unit = "%",
     .disp = Disp::percent, .init = Init::value, .init_value = 0.2f, .tags = k_tags_base},
    {.key = "glob_corr_down", .code = "HCDN", .name = "GlobCorrDown", .update_mark = 1, .def = 0.3f, .unit = "%",
     .disp = Disp::percent, .init = Init::value, .init_value = 0.2f, .tags = k_tags_base},
    {.key = "glob_lr_mono", .code = "HCMN", .name = "GlobLRMono", .update_mark = 1, .min = -1, .unit = "%",
     .disp = Disp::percent, .init = Init::value, .init_value = 0, .tags = k_tags_base},
    {.key = "ms_blend", .code = "MSBLD", .name = "MSBlend", .update_mark = 1, .min = -1, .unit = "%",
     .disp = Disp::percent, .init = Init::value, .init_value = 0, .tags = k_tags_base},
    {.key = "smooth", .code = "SMOOTH", .name = "Smooth", .update_mark = 1, .unit = "%", .disp = Disp::percent,
     .init = Init::value, .init_value = 0, .tags = k_tags_base},
    {.key = "fir_size", .code = "FLTLEN", .name = "FltSize", .type = k_list, .update_mark = 1, .max = 2, .def = 2,
     .items = k_fir_size_items, .init = Init::select, .init_value = 0, .tags = k_tags_base},
    // The filter mode is kept by the state, A/B and undo, but by no preset.
    {.key = "filter_mode", .code = "FLTMOD", .name = "FilterMode", .type = k_list, .update_mark = 1,
     .items = k_filter_mode_items, .init = Init::select, .init_value = 0, .tags = k_tags_no_preset},
    // The range starts at 10, so the "OFF" rule is never reached here.
    {.key = "outlier_threshold_db", .code = "OUTLTH", .name = "OutlierThresDB", .update_mark = 1, .min = 10,
     .max = 100, .def = 50, .unit = "dB", .disp = Disp::rule, .rule = k_rule_corr, .decimals = 3,
     .init = Init::value, .init_value = 50, .tags = k_tags_base},
    {.key = "max_corr_db", .code = "MAXCOR", .name = "MaxCorrDiff", .update_mark = 1, .max = 100, .def = 50,
     .unit = "%", .disp = Disp::rule, .rule = k_rule_corr, .decimals = 3, .init = Init::value, .init_value = 100,
     .tags = k_tags_base},
    {.key = "max_stereo_corr", .code = "MXSTCR", .name = "MaxStereoCorr", .update_mark = 1, .max = 100, .def = 50,
     .unit = "%", .disp = Disp::rule, .rule = k_rule_corr, .decimals = 3, .init = Init::value, .init_value = 100,
     .tags = k_tags_base},
    {.key = "stereo_mode", .code = "STMODE", .name = "StereoMode", .type = k_list, .update_mark = 1, .max = 2,
     .items = k_stereo_mode_items, .init = Init::select, .init_value = 0, .tags = k_tags_base},
    {.key = "ht_mode", .code = "HTMODE", .name = "HTMode", .type = k_list, .update_mark = 1,
     .items = k_ht_mode_items, .init = Init::select, .init_value = 0, .tags = k_tags_htp},
    // Its own code, so a host does not group it with the stereo mode.
    {.key = "ht_blend", .code = "HTBLND", .name = "HTBlend", .update_mark = 1, .unit = "%", .disp = Disp::percent,
     .init = Init::value, .init_value = 0, .tags = k_tags_htp},
};

// These five carry the "limiter" preset group, while the limiter's on switch sits in k_module and
// is tagged for the full preset alone. Character and transients start at 0.5, the middle of their
// percent display's 0 to 1.
constexpr Param_Decl k_limiter[] = {
    {.key = "lim_drive", .code = "DRIVE", .name = "Drive", .update_mark = 1, .max = 60, .unit = "dB",
     .disp = Disp::rule, .rule = "%3.1f", .init = Init::value, .init_value = 0, .tags = k_tags_limiter},
    {.key = "lim_character", .code = "LMCHAR", .name = "LimiterCharacter", .update_mark = 1, .unit = "%",
     .disp = Disp::percent, .init = Init::value, .init_value = 0.5f, .tags = k_tags_limiter},
    {.key = "lim_transients", .code = "LMTRAN", .name = "LimiterTransients", .update_mark = 1, .unit = "%",
     .disp = Disp::percent, .init = Init::value, .init_value = 0.5f, .tags = k_tags_limiter},
    {.key = "lim_ch_link", .code = "LMCHLN", .name = "LimiterChannelLink", .update_mark = 1, .unit = "%",
     .disp = Disp::percent, .init = Init::value, .init_value = 0, .tags = k_tags_limiter},
    {.key = "lim_auto_env", .code = "LMAE", .name = "LimiterAutoEnvelope", .type = k_list, .update_mark = 1,
     .items = k_off_on, .init = Init::select, .init_value = 0, .tags = k_tags_limiter},
};

// Both gains start at 0 dB and are tagged for the full preset alone, so none of the partial preset
// groups carries a level change. The output range reaches down to -80 dB, the input range to -40
// dB.
constexpr Param_Decl k_mix[] = {
    {.key = "in_gain_db", .code = "INGAIN", .name = "InGain", .update_mark = 1, .min = -40, .max = 40, .unit = "dB",
     .disp = Disp::rule, .rule = "%2.1f", .init = Init::value, .init_value = 0, .tags = k_tags_full},
    {.key = "out_gain_db", .code = "OUGAIN", .name = "OutGain", .update_mark = 1, .min = -80, .max = 40, .unit = "dB",
     .disp = Disp::rule, .rule = "%2.1f", .init = Init::value, .init_value = 0, .tags = k_tags_full},
};

// None of these rows sets update_mark, unlike the tables above. Where the start is given as a
// label rather than an index, as with "LR" in hc_freq_display_view_ch, it names item 2 of
// k_view_ch_items, so the text has to match that label.
constexpr Param_Decl k_ui[] = {
    {.key = "hc_freq_display_view", .code = "HCFQDSV", .name = "HCFreqDisplayView", .type = k_list, .max = 7,
     .def = 7, .items = k_hc_view_items, .init = Init::select, .init_value = 7, .tags = k_tags_state},
    {.key = "dt_freq_display_view", .code = "DTFQDSV", .name = "DTFreqDisplayView", .type = k_list, .max = 7,
     .items = k_dt_view_items, .init = Init::select, .init_value = 0, .tags = k_tags_state},
    {.key = "edit_view", .code = "EDITV", .name = "EditView", .type = k_list, .max = 7, .items = k_edit_view_items,
     .init = Init::select, .init_value = 0, .tags = k_tags_state},
    {.key = "ht_profile_view", .code = "HTPV", .name = "HTProfileView", .type = k_list,
     .items = k_profile_view_items, .init = Init::select, .init_value = 0, .tags = k_tags_state},
    {.key = "hc_freq_display_warp", .code = "HCFQWP", .name = "HCFreqDisplayWarp", .min = -1, .disp = Disp::percent,
     .init = Init::value, .init_value = 0.3f, .tags = k_tags_state},
    {.key = "dt_freq_display_warp", .code = "DTFQWP", .name = "DTFreqDisplayWarp", .min = -1, .disp = Disp::percent,
     .init = Init::value, .init_value = 0.3f, .tags = k_tags_state},
    {.key = "cnv_freq_display_warp", .code = "CVFQWP", .name = "CNVFreqDisplayWarp", .min = -1,
     .disp = Disp::percent, .init = Init::value, .init_value = 0.3f, .tags = k_tags_state},
    {.key = "hc_freq_display_view_ch", .code = "FQVCH", .name = "HC_FreqDisplayView_CH", .type = k_list, .max = 2,
     .items = k_view_ch_items, .init = Init::select_label, .init_text = "LR", .tags = k_tags_state},
    {.key = "hc_freq_display_view_user", .code = "FQVCM", .name = "HC_FreqDisplayView_User", .type = k_list,
     .max = 3, .items = k_view_user_items, .init = Init::select, .init_value = 3, .tags = k_tags_state},
    {.key = "conv_view_slot", .code = "CVSLOT", .name = "ConvViewSlot", .type = k_list, .max = 4,
     .items = k_view_slot_items, .init = Init::select, .init_value = 0, .tags = k_tags_state},
};

// ---- loop families: one template per family -------------------------------

// Convolution file settings, per slot. An empty slot is the default
// location; the two texts are written by the file update only.
constexpr Param_Decl k_convo_st[] = {
    {.key = "cnv_file_loc", .code = "CVFLLC", .name = "CnvFileLoc", .type = k_text, .update_mark = 1,
     .def_text = "Factory/Default/default", .init = Init::reset, .tags = k_tags_convo},
    {.key = "cnv_file_info", .code = "CVFLIN", .name = "CnvFileInfo", .type = k_text, .init = Init::text},
    {.key = "cnv_file_prop_info", .code = "CVFLPI", .name = "CnvFilePropInfo", .type = k_text,
     .init = Init::text},
};

// Hearing-test profile settings, per profile; the sub-profile choices come
// from the sub-profile list at run time, the range stays 0..5.
constexpr Param_Decl k_user_ht[] = {
    {.key = "ht_profile_loc", .code = "HPFLOC", .name = "HT_PROFILE_LOC", .type = k_text, .update_mark = 1,
     .def_text = "Factory/Default/h_default", .init = Init::reset, .tags = k_tags_htp},
    {.key = "ht_profile_info", .code = "HPFINF", .name = "HT_PROFILE_INFO", .type = k_text},
    {.key = "ht_sub_profile", .code = "HPFSUB", .name = "HT_SUB_PROFILE", .type = k_list, .update_mark = 1,
     .max = 5, .init = Init::select, .init_value = 0, .tags = k_tags_htp},
};

// The band count is a list without choices: its index is the count.
constexpr Param_Decl k_num_band = {.key = "num_band", .code = "NUMBND", .name = "NumBands", .type = k_list,
                                   .update_mark = 1, .min = 1, .max = 5, .def = 3, .unit = "%",
                                   .disp = Disp::rule, .rule = "%2.1f", .init = Init::set_index, .init_value = 3};
// A template: declare_eq_sets fills in init_value from k_split_init and the tags of the set. The
// default of 2000.5 Hz is common to all splits, so it differs from the starting frequencies.
constexpr Param_Decl k_band_fq = {.key = "cv_band_freq", .code = "CVBNFQ", .name = "CVBandFreq", .update_mark = 1,
                                  .max = 20000, .def = 2000.5f, .unit = "hz", .disp = Disp::rule, .rule = "%5.0f",
                                  .init = Init::value};
// A template for P0, P1 and P2 of every band; declare_eq_sets supplies the starting value and the
// tags, while the default stays 0.5 for all three.
constexpr Param_Decl k_band_p = {.key = "band_param", .code = "BNDPRM", .name = "BandParam", .update_mark = 1,
                                 .def = 0.5f, .unit = "%", .disp = Disp::percent, .init = Init::value};

// Initial split frequencies (Hz) and band levels P0; P1 and P2 start at 0.3.
constexpr float k_split_init[2][k_split_count] = {{200, 15000, 20000, 20000, 20000}, {1000, 5000, 20000, 20000, 20000}};
// Row 0 serves EQ sets 0 and 1, row 1 the other sets. This is not the same split as for the
// frequencies above, where row 0 serves set 0 alone.
constexpr float k_band_p0_init[2][k_band_count] = {{0, 1, 0.7f, 1, 1, 1}, {0.3f, 0.8f, 0.5f, 1, 1, 1}};
constexpr float k_band_shape_init = 0.3f;

// Seven rows per slot, which must equal the second size of the convo_slot group. Each of the two
// transforms has a type choice and an on switch here; their parameters live in the two fx groups.
constexpr Param_Decl k_convo_slot[] = {
    {.key = "cnv_on", .code = "CNVON", .name = "CnvOn", .type = k_list, .update_mark = 1, .items = k_off_on,
     .init = Init::select, .init_value = 0, .tags = k_tags_convo},
    // Starts in STEREO while a reset gives MONO.
    {.key = "cnv_mode", .code = "CNVMOD", .name = "CnvMode", .type = k_list, .update_mark = 1, .max = 2,
     .items = k_cnv_mode_items, .init = Init::set_index, .init_value = 1, .tags = k_tags_convo},
    {.key = "cnv_mix", .code = "CNVMIX", .name = "CnvMix", .update_mark = 1, .def = 1, .unit = "%",
     .disp = Disp::percent, .init = Init::value, .init_value = 1, .tags = k_tags_convo},
    {.key = "cnv_tf0", .code = "CNVTF0", .name = "CnvTF0", .type = k_list, .update_mark = 1, .max = 5,
     .items = k_transform_items, .init = Init::select, .init_value = 0, .tags = k_tags_convo},
    {.key = "cnv_tf0_on", .code = "CNVTF0_ON", .name = "CnvTF0_ON", .type = k_list, .update_mark = 1,
     .items = k_off_on, .init = Init::select, .init_value = 0, .tags = k_tags_convo},
    {.key = "cnv_tf1", .code = "CNVTF1", .name = "CnvTF1", .type = k_list, .update_mark = 1, .max = 5,
     .items = k_transform_items, .init = Init::select, .init_value = 0, .tags = k_tags_convo},
    {.key = "cnv_tf1_on", .code = "CNVTF1_ON", .name = "CnvTF1_ON", .type = k_list, .update_mark = 1,
     .items = k_off_on, .init = Init::select, .init_value = 0, .tags = k_tags_convo},
};

// Transform parameters: normalised 0..1, percent display until the
// converter pair of (type, index) replaces it (INVERT 0, 1 and 4 keep it).
constexpr Param_Decl k_fx_templates[2] = {
    {.key = "cnv_fx_tf0_p", .code = "CF0", .name = "CN_FX_TF0_P", .update_mark = 1, .unit = "%",
     .disp = Disp::percent, .init = Init::value, .tags = k_tags_convo},
    {.key = "cnv_fx_tf1_p", .code = "CF1", .name = "CN_FX_TF1_P", .update_mark = 1, .unit = "%",
     .disp = Disp::percent, .init = Init::value, .tags = k_tags_convo},
};

// Defaults (= initial values) by transform type and parameter. Values that
// are not short decimals encode a quantity through the parameter's
// converter: 0.548455 = 1000 Hz on 80..8000 Hz, 0.8233036 = 16 kHz on
// 2..25 kHz, 0.1489362 = 1/6 octave, 0.2307692 = 0.5 octave, 0.1428571 =
// 1.0 on 0.5..4, 0.6020600 = 800 Hz on 200..2000 Hz, 0.6991803 = 7 kHz on
// 2..12 kHz, 0.3333333 = 1.0 on 0.5..2, 10 ms on 0..30 ms or 4 dB on 0..12 dB.
constexpr float k_fx_defaults[k_transform_type_count][k_transform_param_count] = {
    {0.5f, 0.15f, 0.0f, 0.375f, 0.5f, 0.0f, 0.0f, 0.0f},                          // INVERT
    {0.5f, 0.548455f, 0.3333333f, 0.2f, 0.0f, 0.0f, 0.5f, 0.8233036f},            // RESAMPLE
    {0.35f, 0.3f, 0.1f, 0.85f, 0.2f, 0.0f, 0.5f, 0.8233036f},                     // DIFFUSE
    {0.4f, 0.548455f, 0.5f, 0.1489362f, 0.3333333f, 0.5f, 0.0f, 0.0f},            // TILT
    {0.0f, 0.548455f, 0.2307692f, 0.1428571f, 0.3333333f, 1.0f, 0.0f, 0.0f},      // GDELAY
    {0.25f, 0.3125f, 0.5f, 0.6020600f, 0.3333333f, 0.6991803f, 0.0f, 0.0f},       // HRTF
};

// ---- declaration passes ----------------------------------------------------

void declare(PRM::Param_Table& t, const Param_Decl& d, int32_t group, int32_t i, int32_t j = 0, int32_t k = 0,
             std::string_view suffix = {}, std::string_view alias = {}) {
    // Indices a group does not use stay 0. A refused declaration is logged and the pass goes on
    // with the next one, so a single bad row does not stop the rest, and the caller gets no sign
    // of it beyond the log.
    if (!PRM::apply_decl(t, d, Decl_Site{group, {i, j, k}, suffix, alias}))
        dlog().print_tag("core", 0, "error: parameter declaration skipped");
}

// Declares a one-dimensional group. N is deduced from the array, so a new row is picked up here
// without a change, but the group's size in k_product_groups has to grow with it.
template <std::size_t N>
void declare_fixed(PRM::Param_Table& t, const Param_Decl (&rows)[N], int32_t group) {
    for (std::size_t i = 0; i < N; ++i) declare(t, rows[i], group, static_cast<int32_t>(i));
}

// Declares slot by slot with the indices (slot, row), the layout of the 4 x 3 convo_st group.
void declare_convo_st(PRM::Param_Table& t) {
    for (int32_t s = 0; s < k_convo_slot_count; ++s) {
        // For slot 2 these are "(2)" and "[2]". They are named variables because the views passed
        // on point into them, and one pair serves all the rows of the slot.
        const sz::string suffix = format_str("(%d)", s), alias = format_str("[%d]", s);
        for (int32_t j = 0; j < static_cast<int32_t>(std::size(k_convo_st)); ++j)
            declare(t, k_convo_st[j], grp_convo_st, s, j, 0, as_view(suffix), as_view(alias));
    }
}

// Declares the hearing-test settings of each profile, giving both profiles the same sub-profile
// choices. An empty name list leaves the parameter without choices; read_sub_profile_index answers
// -1 for a count of 0.
void declare_user_ht(PRM::Param_Table& t, const Str_List& sub_profile_names) {
    // Built once ahead of the loops and in scope until the last declaration that uses it. Each
    // item's value is its position in the name list, so the fourth name gets the value 3.
    std::vector<Item_Decl> choices;
    choices.reserve(sub_profile_names.size());
    for (std::size_t k = 0; k < sub_profile_names.size(); ++k)
        choices.emplace_back(static_cast<float>(k), as_view(sub_profile_names[k]));
    // The constant row cannot hold choices known only at run time, so a local copy takes them.
    // ht_sub_profile serves as the row's position in k_user_ht and must go on naming that row if
    // the table is reordered.
    Param_Decl sub = k_user_ht[ht_sub_profile];
    sub.items = choices;
    for (int32_t s = 0; s < k_profile_count; ++s) {
        const sz::string suffix = format_str("(%d)", s), alias = format_str("[%d]", s);
        for (int32_t j = 0; j < static_cast<int32_t>(std::size(k_user_ht)); ++j) {
            // Only this one row is replaced; the others are declared straight from the table.
            const Param_Decl& d = j == ht_sub_profile ? sub : k_user_ht[j];
            declare(t, d, grp_user_ht, s, j, 0, as_view(suffix), as_view(alias));
        }
    }
}

// Declares three groups in one walk over the sets. Each set gets one band count, 6 x 3 band
// parameters and 5 split frequencies, 24 in all, so the 8 sets fill the 8 + 144 + 40 places of
// band_num, band_p and band_fq.
void declare_eq_sets(PRM::Param_Table& t) {
    for (int32_t s = 0; s < k_eq_set_count; ++s) {
        // The set's word goes into names and aliases: with "cr", band 2 and parameter 1 the suffix
        // is "(cr.B2.P1)" and the alias "[cr][2][1]". Changing a word therefore changes the text
        // these parameters are declared under.
        const char* word = k_eq_set_words[s];
        const int32_t row = s == 0 || s == 1 ? 0 : 1; // initial band levels: sets 0 and 1, then the rest
        // Set 1 parts from set 0 here: it shares the starting band levels 0, 1, 0.7 but takes the
        // splits 1000 and 5000 Hz instead of 200 and 15000 Hz.
        const int32_t split_row = s == 0 ? 0 : 1;

        // A copy, because the tags depend on the set and the template is constant.
        Param_Decl num = k_num_band;
        num.tags = k_tags_eq[s];
        // The formatted strings are temporaries that live until this call returns, which is long
        // enough for the views into them. Storing such a view in a variable first would leave it
        // dangling.
        declare(t, num, grp_band_num, s, 0, 0, as_view(format_str("(%s)", word)), as_view(format_str("[%s]", word)));

        for (int32_t b = 0; b < k_band_count; ++b) {
            for (int32_t p = 0; p < k_band_param_count; ++p) {
                Param_Decl d = k_band_p;
                // P0 is the band's level and comes from the table; P1 and P2 share one starting
                // value. Band 2 of set 0 thus starts with 0.7, 0.3, 0.3.
                d.init_value = p == 0 ? k_band_p0_init[row][b] : k_band_shape_init;
                d.tags = k_tags_eq[s];
                declare(t, d, grp_band_p, s, b, p, as_view(format_str("(%s.B%d.P%d)", word, b, p)),
                        as_view(format_str("[%s][%d][%d]", word, b, p)));
            }
            // There is one split fewer than there are bands, so the last band (5 of 0..5) has
            // none. Without this test k_split_init would be read past its end.
            if (b >= k_split_count) continue;
            Param_Decl d = k_band_fq;
            d.init_value = k_split_init[split_row][b];
            d.tags = k_tags_eq[s];
            declare(t, d, grp_band_fq, s, b, 0, as_view(format_str("(%s.B%d)", word, b)),
                    as_view(format_str("[%s][%d]", word, b)));
        }
    }
}

// Declares each slot's own settings and the parameters of both its transforms. A slot takes 7 + 2
// x 6 x 8 = 103 parameters, which makes 412 for the four slots.
void declare_convo_slots(PRM::Param_Table& t) {
    for (int32_t s = 0; s < k_convo_slot_count; ++s) {
        const sz::string suffix = format_str("(%d)", s), alias = format_str("[%d]", s);
        for (int32_t j = 0; j < static_cast<int32_t>(std::size(k_convo_slot)); ++j)
            declare(t, k_convo_slot[j], grp_convo_slot, s, j, 0, as_view(suffix), as_view(alias));
        // Every transform type has its own set of parameters in every slot, whether or not it is
        // selected. Choosing another type therefore does not need to reuse or overwrite the values
        // of the previous one.
        for (int32_t ty = 0; ty < k_transform_type_count; ++ty) {
            for (int32_t j = 0; j < k_transform_param_count; ++j) {
                // Shared by both transforms, whose names already differ through their templates
                // (TF0 and TF1). These parameters are declared without an alias.
                const sz::string fx_suffix = format_str("(%d,%s,%d)", s, k_transform_words[ty], j);
                for (int32_t f = 0; f < 2; ++f) {
                    Param_Decl d = k_fx_templates[f];
                    // The default and the starting value are set from the same entry, so a fresh
                    // parameter and one put back to its default agree. For type 1 (RESAMPLE) and
                    // parameter 1 both are 0.548455, the 1000 Hz of the table's note.
                    d.def = k_fx_defaults[ty][j];
                    d.init_value = d.def;
                    // The type and index that select the converter pair; they repeat the group's
                    // second and third index.
                    d.fx_type = ty;
                    d.fx_index = j;
                    // The indices are (slot, type, parameter), matching the 4 x 6 x 8 sizes of
                    // both fx groups. Swapping the last two would run past the middle dimension as
                    // soon as the parameter index reached 6.
                    declare(t, d, f == 0 ? grp_convo_fx0 : grp_convo_fx1, s, ty, j, as_view(fx_suffix));
                }
            }
        }
    }
}

} // namespace

// Declares all groups and then creates their parameters, still without the content of the rows.
// Returns false when any group is refused, in which case the parameters are not built.
bool declare_orva_groups(Core& core) {
    PRM::Param_Table& t = core.params();
    // Clearing before resizing gives fresh groups throughout; resizing alone would keep whatever
    // an earlier declaration had left in them.
    t.groups.clear();
    t.groups.resize(k_orva_group_count);
    bool ok = true;
    // In index order; the core's "sh" group sits between the product's
    // host-exported groups and its state/UI groups.
    for (const Group_Row& g : k_product_groups) {
        // The call stands to the left of && so that it runs even after an earlier failure. The
        // other way round, the first refused group would keep all later ones from being declared.
        if (g.index == grp_core_sh + 1) ok = declare_sh_group(core, grp_core_sh) && ok;
        ok = t.declare_group(g.index, g.kind, g.name, g.d0, g.d1, g.d2) && ok;
    }
    // Comes after the loop, once the product's last group has been declared.
    ok = declare_ui_sh_groups(core, grp_core_ui_sh) && ok;
    if (!ok) {
        dlog().print_tag("core", 0, "error: the parameter groups could not be declared");
        return false;
    }
    // Needs the sizes of all groups, so it follows the last declaration.
    t.build_params();
    return true;
}

// Fills in the product's parameters. The groups must have been declared and built first, as each
// declaration addresses its parameter by group and indices.
void declare_orva_params(Core& core, const Str_List& sub_profile_names) {
    PRM::Param_Table& t = core.params();
    declare_fixed(t, k_module, grp_module);
    declare_fixed(t, k_hc, grp_hc);
    declare_fixed(t, k_limiter, grp_limiter);
    declare_convo_st(t);
    declare_user_ht(t, sub_profile_names);
    declare_eq_sets(t);
    declare_fixed(t, k_mix, grp_mix);
    declare_convo_slots(t);
    declare_fixed(t, k_ui, grp_ui);
}

namespace {

/// A table as the declarations left it for one set of inputs. Further
/// plug-in instances (a host's process holds many) copy it instead of running
/// the declarations again: the copies share its texts, tags and rules.
struct Declared_Table {
    // The text from declaration_inputs that this table was made from. A copy is taken only when an
    // instance's own text is equal to it.
    std::string inputs;
    // The groups and parameters are taken after the declarations, the shared parameters and the
    // first sync_param have run, and are not changed once the table is published.
    std::vector<PRM::Param_Group> groups;
    std::vector<PRM::Param> params;
    int32_t first_kind1_group = -1;
    // Kept in the core rather than in the parameter table, so it has to be saved and put back
    // separately.
    std::array<int32_t, 5> group_numbers{};
    /// The key maps and slot lists derived from them, shared by every copy.
    std::shared_ptr<const PRM::Param_Index> index;
};

/// Everything the declarations read besides their own rows, as one text.
std::string declaration_inputs(Core& core, const Str_List& sub_profile_names) {
    // Two instances share a table only when these texts are equal. Anything new that a declaration
    // comes to read from the core or the process must be added here, or an instance could copy a
    // table made for different inputs.
    std::string in;
    // Ends each text with a separator, so that the names "ab", "c" and the names "a", "bc" do not
    // run together into the same key.
    auto add = [&in](std::string_view t) { in.append(t).push_back('\x1f'); };
    const float scale = UI_Scale::estimated.load();
    // The raw bytes of the scale, so any change of its stored value gives another key. Their
    // number is fixed and they come first, so they need no separator.
    in.append(reinterpret_cast<const char*>(&scale), sizeof scale);
    for (const sz::string& n : sub_profile_names) add(as_view(n));
    // A different mark closes each list. Without it, a name moving from the end of this list to
    // the start of the next would leave the key unchanged.
    in.push_back('\x1e');
    for (const sz::string& n : core.color_names) add(as_view(n));
    in.push_back('\x1e');
    for (const View_Page_Group& g : core.view_page_groups) {
        add(as_view(g.name));
        for (const sz::string& page : g.pages) add(as_view(page));
        // find is used so that a group without a default page adds nothing and no entry is created
        // in the core's map.
        if (auto it = core.view_page_defaults.find(g.name); it != core.view_page_defaults.end()) add(as_view(it->second));
        in.push_back('\x1d');
    }
    in.push_back('\x1e');
    // Covers both values of b that fs_type_count takes here, each closed by its own mark so that a
    // type moving from one to the other shows in the key.
    for (int32_t b = 0; b < 2; ++b) {
        for (int32_t k = 0; k < core.fs_type_count(b); ++k) {
            const FS_TYPE& ft = core.get_fs_type(b, k);
            add(as_view(ft.key));
            add(as_view(ft.name));
        }
        in.push_back('\x1e');
    }
    return in;
}

/// The table declared last in this process, while a table copied from it
/// (or declared as it) lives.
struct Declared_Tables {
    // Guards `last` alone. The table it points to is constant and is read without the lock.
    std::mutex mutex;
    // Weak, so this record does not keep a table alive. The strong references are the
    // `declared_from` members of the parameter tables; when the last of them goes, the next
    // instance finds nothing here and declares again.
    std::weak_ptr<const Declared_Table> last;
};

// A function-local static is constructed on first use, and the language makes that construction
// safe when several threads arrive at once.
Declared_Tables& declared_tables() {
    static Declared_Tables d;
    return d;
}

} // namespace

// Gives the core its parameter table, either by copying one already declared for the same inputs
// or by running all the declarations. Both ways meet again at the undo slots and sync_param. A
// table declared here by a plug-in instance is then published for later ones. False means that the
// groups or the update procedures failed; nothing has been published by then.
bool init_orva_param_table(Core& core, const Str_List& sub_profile_names, I_ORVA_Update_Ops& ops) {
    PRM::Param_Table& t = core.params();
    // The standalone declares its one table; plug-in instances share.
    const bool shared = core.app_flag() == 0;
    std::string inputs;
    std::shared_ptr<const Declared_Table> known;
    if (shared) {
        inputs = declaration_inputs(core, sub_profile_names);
        Declared_Tables& d = declared_tables();
        std::lock_guard lock(d.mutex);
        // The strong reference taken here keeps the table alive through the copy below, after the
        // lock is released, even if the last instance using it is destroyed meanwhile.
        known = d.last.lock();
        // A table made for other inputs is dropped, which sends this instance down the declaring
        // branch.
        if (known && known->inputs != inputs) known.reset();
    }
    if (known) {
        // The saved parameters already hold the results of declare_orva_params and
        // init_shared_param, so neither is run on this branch.
        t.copy_declarations(known->groups, known->params, known->first_kind1_group, known->index);
        core.group_numbers = known->group_numbers;
        // Runs on both branches, because it is given this core and its own ops, which the shared
        // table does not contain.
        if (!register_update_procs(core, ops)) return false;
    } else {
        // The order matters: the groups give the parameters their places, and the declarations
        // then fill them.
        if (!declare_orva_groups(core)) return false;
        if (!register_update_procs(core, ops)) return false;
        declare_orva_params(core, sub_profile_names);
        init_shared_param(core);
    }
    // Set on both branches, since it is not among the members that the shared table saves.
    t.undo_slot_count = Core::k_undo_slots;
    PRM::sync_param(t);
    if (shared && !known) {
        // Made only by a plug-in instance that found no fitting table, and built completely before
        // other threads can reach it.
        auto made = std::make_shared<Declared_Table>();
        // The key was last compared above, so its text can be moved out instead of copied.
        made->inputs = std::move(inputs);
        made->groups = t.groups;
        made->params = t.params;
        made->first_kind1_group = t.first_kind1_group;
        made->group_numbers = core.group_numbers;
        made->index = t.index();
        // The parameters copied from t still carry its owner pointers. They are cleared because
        // the shared table can outlive the instance that declared it, and would otherwise keep
        // pointers into it.
        for (PRM::Param& p : made->params) p.owner = nullptr;
        // Lets the line that sets declared_from serve both branches.
        known = made;
        Declared_Tables& d = declared_tables();
        std::lock_guard lock(d.mutex);
        // The lock is not held during the declarations, so two instances may both find nothing and
        // both declare. The later one replaces the entry here; the earlier table stays valid for
        // as long as its own instance holds it.
        d.last = known;
    }
    // This reference is what keeps the shared table available to further instances. For the
    // standalone it is null, as that neither looks for a table nor publishes one.
    t.declared_from = known;
    return true;
}

} // namespace QEV::CORE::IMPL
