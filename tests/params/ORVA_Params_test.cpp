// The product's parameters row by row: where they sit, what a fresh table
// shows, what a reset gives, their display rules and clamping, the EQ start
// values and the transform converters.

#include "params/Params_Fixture.h"

#include "foundation/Fx_Converters.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace paramstest {
namespace {

std::string str(const sz::string& s) { return std::string(as_view(s)); }

class Product_Table : public testing::Test {
protected:
    static void SetUpTestSuite() { table = new Built_Table; }
    static void TearDownTestSuite() {
        delete table;
        table = nullptr;
    }
    static Built_Table* table;
};
Built_Table* Product_Table::table = nullptr;

// A fresh table per test for the tests that change values.
class Fresh_Table : public testing::Test {
protected:
    Built_Table b;
};

struct Row {
    const char* key;
    int32_t flat;
    const char* code;
    const char* unit;
    const char* shown; ///< display text of the fresh table
    const char* reset; ///< display text after a reset to default
};

// clang-format off
const Row k_rows[] = {
    {"hc_on", 0, "HCON", "", "ON", "OFF"},
    {"cnv_glob_on", 1, "CVGLON", "", "OFF", "OFF"},
    {"lim_on", 2, "LMON", "", "ON", "ON"},
    {"glob_corr_up", 3, "HCUP", "%", "20.0", "30.0"},
    {"glob_corr_down", 4, "HCDN", "%", "20.0", "30.0"},
    {"glob_lr_mono", 5, "HCMN", "%", "0", "0"},
    {"ms_blend", 6, "MSBLD", "%", "0", "0"},
    {"smooth", 7, "SMOOTH", "%", "0", "0"},
    {"fir_size", 8, "FLTLEN", "", "4096", "16384"},
    {"filter_mode", 9, "FLTMOD", "", "STD", "STD"},
    {"outlier_threshold_db", 10, "OUTLTH", "dB", "50.0", "50.0"},
    {"max_corr_db", 11, "MAXCOR", "%", "100", "50.0"},
    {"max_stereo_corr", 12, "MXSTCR", "%", "100", "50.0"},
    {"stereo_mode", 13, "STMODE", "", "MS", "MS"},
    {"ht_mode", 14, "HTMODE", "", "S", "S"},
    {"ht_blend", 15, "HTBLND", "%", "0", "0"},
    {"lim_drive", 208, "DRIVE", "dB", "0.0", "0.0"},
    {"lim_character", 209, "LMCHAR", "%", "50.0", "0"},
    {"lim_transients", 210, "LMTRAN", "%", "50.0", "0"},
    {"lim_ch_link", 211, "LMCHLN", "%", "0", "0"},
    {"lim_auto_env", 212, "LMAE", "", "OFF", "OFF"},
    {"in_gain_db", 213, "INGAIN", "dB", "0.0", "0.0"},
    {"out_gain_db", 214, "OUGAIN", "dB", "0.0", "0.0"},
    {"cnv_on(0)", 215, "CNVON", "", "OFF", "OFF"},
    {"cnv_mode(1)", 223, "CNVMOD", "", "STEREO", "MONO"},
    {"cnv_mix(2)", 231, "CNVMIX", "%", "100", "100"},
    {"cnv_tf0(2)", 232, "CNVTF0", "", "INVERT", "INVERT"},
    {"cnv_tf1_on(3)", 242, "CNVTF1_ON", "", "OFF", "OFF"},
    {"cnv_file_loc(0)", 628, "CVFLLC", "", "Factory/Default/default", "Factory/Default/default"},
    {"cnv_file_info(0)", 629, "CVFLIN", "", "", ""},
    {"cnv_file_prop_info(3)", 639, "CVFLPI", "", "", ""},
    {"ht_profile_loc(0)", 640, "HPFLOC", "", "Factory/Default/h_default", "Factory/Default/h_default"},
    {"ht_profile_info(0)", 641, "HPFINF", "", "", ""},
    {"ht_profile_loc(1)", 643, "HPFLOC", "", "Factory/Default/h_default", "Factory/Default/h_default"},
    {"ht_sub_profile(1)", 645, "HPFSUB", "", "full", "full"},
    {"band_param(ref.B0.P0)", 64, "BNDPRM", "%", "0", "50.0"},
    {"band_param(htb.B4.P0)", 64 + 18 + 12, "BNDPRM", "%", "100", "50.0"},
    {"band_param(lr_l.B5.P2)", 171, "BNDPRM", "%", "30.0", "50.0"},
    {"band_param(cr.B5.P2)", 207, "BNDPRM", "%", "30.0", "50.0"},
    {"cv_band_freq(ref.B1)", 25, "CVBNFQ", "hz", "15000", nullptr},
    {"cv_band_freq(cr.B4)", 63, "CVBNFQ", "hz", "20000", nullptr},
    {"hc_freq_display_view", 646, "HCFQDSV", "", "FILTER", "FILTER"},
    {"dt_freq_display_view", 647, "DTFQDSV", "", "USR", "USR"},
    {"edit_view", 648, "EDITV", "", "REF", "REF"},
    {"ht_profile_view", 649, "HTPV", "", "1", "1"},
    {"hc_freq_display_warp", 650, "HCFQWP", "", "30.0", "0"},
    {"dt_freq_display_warp", 651, "DTFQWP", "", "30.0", "0"},
    {"cnv_freq_display_warp", 652, "CVFQWP", "", "30.0", "0"},
    {"hc_freq_display_view_ch", 653, "FQVCH", "", "LR", "L"},
    {"hc_freq_display_view_user", 654, "FQVCM", "", "ALL", "REF"},
    {"conv_view_slot", 655, "CVSLOT", "", "S1", "S1"},
};
// clang-format on

TEST_F(Product_Table, RowsSitWhereTheyShouldAndShowTheirStartValues) {
    for (const Row& r : k_rows) {
        SCOPED_TRACE(r.key);
        Param& p = table->p(r.key);
        EXPECT_EQ(p.flat_index, r.flat);
        EXPECT_EQ(str(p.code), r.code);
        EXPECT_EQ(str(p.unit), r.unit);
        EXPECT_EQ(str(p.get_display_text()), r.shown);
    }
}

TEST_F(Fresh_Table, ResetToDefaultRestoresTheDefaultColumn) {
    for (const Row& r : k_rows) {
        if (!r.reset) continue;
        SCOPED_TRACE(r.key);
        Param& p = b.p(r.key);
        p.reset_to_default();
        EXPECT_EQ(str(p.get_display_text()), r.reset);
    }
}

TEST_F(Product_Table, ModuleSwitches) {
    Param_Table& t = table->t();
    const int changed[3] = {1, 0, 1};
    const float host_default[3] = {0, 0, 1};
    for (int i = 0; i < 3; ++i) {
        const Param& p = t.at(i);
        EXPECT_EQ(p.changed, changed[i]) << str(p.key);
        EXPECT_EQ(p.def_val, host_default[i]) << str(p.key);
        EXPECT_TRUE(p.alias.empty());
        EXPECT_EQ(p.update_mark, 1);
        EXPECT_TRUE(p.has_tag("shared", "preset", "full"));
        EXPECT_FALSE(p.has_tag("shared", "preset", "base"));
        for (const char* cat : {"state", "ab", "undo"}) EXPECT_TRUE(p.has_tag("shared", cat, ""));
    }
    EXPECT_EQ(str(t.at(0).name), "HCOn");
}

TEST_F(Product_Table, PresetGroupsOfTheHearingCorrectionSettings) {
    EXPECT_FALSE(table->p("filter_mode").has_tag("shared", "preset", ""));
    EXPECT_TRUE(table->p("filter_mode").has_tag("shared", "undo", ""));
    for (const char* k : {"ht_mode", "ht_blend"}) {
        EXPECT_TRUE(table->p(k).has_tag("shared", "preset", "htp"));
        EXPECT_FALSE(table->p(k).has_tag("shared", "preset", "base"));
    }
    EXPECT_TRUE(table->p("num_band(ms_s)").has_tag("shared", "preset", "ms"));
    EXPECT_TRUE(table->p("num_band(cr)").has_tag("shared", "preset", "cor"));
    EXPECT_FALSE(table->p("in_gain_db").has_tag("shared", "preset", "limiter"));
    EXPECT_FALSE(table->p("cnv_file_info(1)").has_tag("shared", "state", ""));
}

TEST_F(Fresh_Table, DisplayRulesAndClamping) {
    struct Case {
        const char* key;
        float set;
        const char* shown;
    };
    const Case cases[] = {
        {"max_corr_db", 0.0f, "OFF"},        {"max_corr_db", 5.0f, "5.00"},     {"max_corr_db", 50.0f, "50.0"},
        {"max_stereo_corr", 100.0f, "100"},  {"outlier_threshold_db", 10.0f, "10.0"},
        {"outlier_threshold_db", 99.5f, "99.5"}, {"outlier_threshold_db", 0.0f, "10.0"},
        {"lim_drive", 12.34f, "12.3"},       {"lim_drive", 75.0f, "60.0"},      {"in_gain_db", -50.0f, "-40.0"},
        {"out_gain_db", -6.0f, "-6.0"},      {"out_gain_db", -81.0f, "-80.0"},  {"lim_character", 0.05f, "5.00"},
        {"lim_character", 1.0f, "100"},      {"glob_lr_mono", -1.0f, "-100"},   {"ms_blend", -2.0f, "-100"},
        {"cv_band_freq(htb.B0)", 25000.0f, "20000"},                           {"band_param(ref.B0.P0)", -1.0f, "0"},
        {"band_param(ref.B0.P0)", 0.7f, "70.0"}, {"cnv_mix(0)", 2.0f, "100"},
        {"hc_freq_display_warp", 1.5f, "100"}, {"dt_freq_display_warp", -2.0f, "-100"},
        {"cnv_freq_display_warp", 0.05f, "5.00"},
    };
    for (const Case& c : cases) {
        Param& p = b.p(c.key);
        p.set_value(c.set);
        EXPECT_EQ(str(p.get_display_text()), c.shown) << c.key << " = " << c.set;
    }
}

TEST_F(Product_Table, EqualiserStartValuesAndDefaults) {
    struct Case {
        const char* key;
        float initial;
        float def;
    };
    const Case cases[] = {
        {"cv_band_freq(ref.B0)", 200, 2000.5f},   {"cv_band_freq(ref.B1)", 15000, 2000.5f},
        {"cv_band_freq(ref.B2)", 20000, 2000.5f}, {"cv_band_freq(ref.B4)", 20000, 2000.5f},
        {"cv_band_freq(htb.B0)", 1000, 2000.5f},  {"cv_band_freq(cr.B1)", 5000, 2000.5f},
        {"band_param(ref.B0.P0)", 0, 0.5f},       {"band_param(ref.B2.P0)", 0.7f, 0.5f},
        {"band_param(htb.B1.P0)", 1, 0.5f},       {"band_param(ms_m.B1.P0)", 0.8f, 0.5f},
        {"band_param(lr_r.B0.P0)", 0.3f, 0.5f},   {"band_param(cr.B2.P0)", 0.5f, 0.5f},
        {"band_param(cr.B5.P0)", 1, 0.5f},        {"band_param(ms_s.B3.P1)", 0.3f, 0.5f},
        {"band_param(ref.B5.P2)", 0.3f, 0.5f},
    };
    for (const Case& c : cases) {
        const Param& p = table->p(c.key);
        EXPECT_EQ(p.cur.value, c.initial) << c.key;
        EXPECT_EQ(p.def_val, c.def) << c.key;
    }
    for (const char* w : {"ref", "htb", "ms_m", "ms_s", "lr_p", "lr_l", "lr_r", "cr"}) {
        const Param& n = table->p(std::string("num_band(") + w + ")");
        EXPECT_EQ(n.cur.list_index, 3) << w;
        EXPECT_EQ(n.get_item_count(), 0);
        EXPECT_EQ(n.min, 1.0f);
        EXPECT_EQ(n.max, 5.0f);
        EXPECT_EQ(n.def_val, 3.0f);
    }
    EXPECT_EQ(table->t().find_index("band_param[ms_s][2][1]", true),
              table->t().find_index("band_param(ms_s.B2.P1)", false));
    EXPECT_EQ(table->t().find_index("cv_band_freq[htb][2]", true), 24 + 5 + 2);
    EXPECT_EQ(str(table->p("num_band(lr_l)").name), "NumBands(lr_l)");
}

TEST_F(Product_Table, ProfileAndSlotFamilies) {
    Param_Table& t = table->t();
    EXPECT_EQ(t.find_index("ht_sub_profile[1]", true), 645);
    EXPECT_EQ(t.find_index("cnv_mix[2]", true), 231);
    EXPECT_EQ(str(t.at(643).name), "HT_PROFILE_LOC(1)");
    const Param& sub = t.at(642);
    ASSERT_EQ(sub.get_item_count(), 3);
    for (int k = 0; k < 3; ++k) EXPECT_EQ(sub.items[static_cast<std::size_t>(k)].value, static_cast<float>(k));
    EXPECT_EQ(str(sub.items[2].label), "octave");
    EXPECT_EQ(sub.max, 5.0f);
    // The information texts are written by the product alone: untagged, unmarked.
    for (int32_t n : {629, 630, 641, 644}) {
        EXPECT_TRUE(t.at(n).tags.empty()) << n;
        EXPECT_EQ(t.at(n).update_mark, 0) << n;
    }
}

// The transform table, written out by hand: default, display at the
// default and unit of every (type, parameter).
struct Fx_Row {
    float def;
    const char* shown;
    const char* unit;
    bool converter;
};

// clang-format off
const Fx_Row k_fx[6][8] = {
    {{0.5f, "50.0", "%", false}, {0.15f, "15.0", "%", false}, {0, "cnv.val.fx.no_lim", "dB", true},
     {0.375f, "-140", "dB", true}, {0.5f, "50.0", "%", false}, {0, "0%", "", true},
     {0, "cnv.val.fx.off", "Hz", true}, {0, "cnv.val.fx.off", "Hz", true}},
    {{0.5f, "1.00x", "", true}, {0.548455f, "1000", "Hz", true}, {0.3333333f, "1.00", "", true},
     {0.2f, "0.08O", "", true}, {0, "cnv.val.fx.linear", "", true}, {0, "cnv.val.fx.rs.complex", "", true},
     {0.5f, "200", "Hz", true}, {0.8233036f, "16.0K", "Hz", true}},
    {{0.35f, "35", "", true}, {0.3f, "11", "", true}, {0.1f, "100", "", true}, {0.85f, "85", "", true},
     {0.2f, "10.0", "ms", true}, {0, "cnv.val.fx.auto", "", true}, {0.5f, "200", "Hz", true},
     {0.8233036f, "16.0K", "Hz", true}},
    {{0.4f, "40", "", true}, {0.548455f, "1000", "Hz", true}, {0.5f, "+0.0", "", true},
     {0.1489362f, "0.17O", "", true}, {0.3333333f, "1.00", "", true}, {0.5f, "cnv.val.fx.rs.mag_ph", "", true},
     {0, "cnv.val.fx.off", "Hz", true}, {0, "cnv.val.fx.off", "Hz", true}},
    {{0, "0", "", true}, {0.548455f, "1000", "Hz", true}, {0.2307692f, "0.50O", "", true},
     {0.1428571f, "1.00", "", true}, {0.3333333f, "10.0", "ms", true}, {1, "100", "", true},
     {0, "cnv.val.fx.off", "Hz", true}, {0, "cnv.val.fx.off", "Hz", true}},
    {{0.25f, "25", "", true}, {0.3125f, "0.25", "ms", true}, {0.5f, "6.0", "dB", true},
     {0.6020600f, "800", "Hz", true}, {0.3333333f, "4.0", "dB", true}, {0.6991803f, "7.00K", "Hz", true},
     {0, "cnv.val.fx.off", "Hz", true}, {0, "cnv.val.fx.off", "Hz", true}},
};
// clang-format on

TEST_F(Product_Table, TransformParametersOfEverySlotAndBothTransforms) {
    Param_Table& t = table->t();
    const char* words[6] = {"invert", "resample", "diffuse", "tilt", "gdelay", "hrtf"};
    for (int f = 0; f < 2; ++f)
        for (int s = 0; s < 4; ++s)
            for (int ty = 0; ty < 6; ++ty)
                for (int j = 0; j < 8; ++j) {
                    const std::string key = "cnv_fx_tf" + std::to_string(f) + "_p(" + std::to_string(s) + "," +
                                            words[ty] + "," + std::to_string(j) + ")";
                    SCOPED_TRACE(key);
                    const int32_t n = t.find_index(key, false);
                    ASSERT_EQ(n, 243 + 192 * f + 48 * s + 8 * ty + j);
                    Param& p = t.at(n);
                    const Fx_Row& e = k_fx[ty][j];
                    EXPECT_EQ(p.def_val, e.def);
                    EXPECT_EQ(p.cur.value, e.def);
                    EXPECT_EQ(str(p.get_display_text()), e.shown);
                    EXPECT_EQ(str(p.unit), e.unit);
                    EXPECT_EQ(p.formatter != nullptr, e.converter);
                    EXPECT_EQ(p.text_scale, e.converter ? 0 : 1);
                    EXPECT_TRUE(p.alias.empty());
                    EXPECT_EQ(str(p.code), f == 0 ? "CF0" : "CF1");
                }
    EXPECT_EQ(t.find_index("cnv_fx_tf0_p(1,tilt,3)", false), 318);
    EXPECT_EQ(str(t.at(318).name), "CN_FX_TF0_P(1,tilt,3)");
}

TEST_F(Fresh_Table, TransformDisplaysAcrossTheRange) {
    struct Case {
        const char* key;
        float x;
        const char* shown;
    };
    const Case cases[] = {
        {"cnv_fx_tf0_p(0,invert,5)", 0.5f, "100%"},  {"cnv_fx_tf0_p(0,invert,5)", 0.75f, "50M"},
        {"cnv_fx_tf0_p(0,invert,5)", 1.0f, "100M"},  {"cnv_fx_tf1_p(2,tilt,6)", 0.5f, "200"},
        {"cnv_fx_tf1_p(2,tilt,6)", 1.0f, "2.00K"},   {"cnv_fx_tf0_p(3,hrtf,7)", 0.0f, "cnv.val.fx.off"},
        {"cnv_fx_tf0_p(3,hrtf,7)", 1.0f, "25.0K"},   {"cnv_fx_tf0_p(1,gdelay,5)", 1.5f, "100"},
        {"cnv_fx_tf1_p(0,invert,0)", -0.5f, "0"},
    };
    for (const Case& c : cases) {
        Param& p = b.p(c.key);
        p.set_value(c.x);
        EXPECT_EQ(str(p.get_display_text()), c.shown) << c.key << " at " << c.x;
    }
    // Typed text goes through the converter: 4 kHz on the tilt corner.
    Param& corner = b.p("cnv_fx_tf0_p(2,tilt,1)");
    corner.set_from_text("4000");
    EXPECT_NEAR(80.0 * std::pow(100.0, corner.cur.value), 4000.0, 1.0);
}

// Plug-in instances declared with the same inputs copy the table declared
// first: every parameter as declaring gives it (checked against the
// standalone's own declaration), its declared parts shared, its values its
// own. Other inputs are declared anew.
TEST(Declared_Tables, PluginTablesCopyTheFirstAndKeepTheirValues) {
    const QEV::CORE::Deliverable plugin{0, QEV::CORE::k_host_clap};
    Built_Table app;
    Built_Table a(default_inputs(), plugin), b(default_inputs(), plugin);
    ASSERT_NE(a.t().declared_from, nullptr);
    EXPECT_EQ(a.t().declared_from, b.t().declared_from);
    EXPECT_EQ(app.t().declared_from, nullptr);
    ASSERT_EQ(b.t().size(), app.t().size());
    for (int32_t i = 0; i < app.t().size(); ++i) {
        Param& want = app.t().at(static_cast<uint32_t>(i));
        Param& got = b.t().at(static_cast<uint32_t>(i));
        EXPECT_EQ(got.key.c_str(), a.t().at(static_cast<uint32_t>(i)).key.c_str()) << i;
        EXPECT_EQ(got.key, want.key) << i;
        EXPECT_EQ(got.owner, &b.t()) << i;
        EXPECT_EQ(got.type, want.type) << want.key.c_str();
        EXPECT_EQ(got.get_item_count(), want.get_item_count()) << want.key.c_str();
        EXPECT_EQ(got.cur.list_index, want.cur.list_index) << want.key.c_str();
        EXPECT_EQ(got.cur.value, want.cur.value) << want.key.c_str();
        EXPECT_EQ(std::string(got.get_display_text()), std::string(want.get_display_text())) << want.key.c_str();
        EXPECT_EQ(got.has_tag("shared", "preset", ""), want.has_tag("shared", "preset", "")) << want.key.c_str();
    }
    EXPECT_EQ(b.t().find_index("in_gain_db", false), app.t().find_index("in_gain_db", false));
    // The key maps and slot lists are the first table's, not derived again;
    // they answer as the standalone's own.
    EXPECT_EQ(a.t().index().get(), b.t().index().get());
    EXPECT_NE(app.t().index().get(), a.t().index().get());
    EXPECT_EQ(b.t().ab_params(), app.t().ab_params());
    EXPECT_EQ(b.t().undo_params(), app.t().undo_params());
    for (int32_t i = 0; i < app.t().size(); ++i) {
        const Param& want = app.t().at(static_cast<uint32_t>(i));
        if (!want.key.empty()) {
            EXPECT_EQ(b.t().find_index(want.key.view(), false), app.t().find_index(want.key.view(), false));
        }
        if (!want.alias.empty()) {
            EXPECT_EQ(b.t().find_index(want.alias.view(), true), app.t().find_index(want.alias.view(), true));
        }
    }
    b.p("in_gain_db").set_value(6.0f);
    EXPECT_NE(a.p("in_gain_db").cur.value, 6.0f);

    Table_Inputs other = default_inputs();
    other.sub_profiles.push_back("speech");
    Built_Table c(other, plugin);
    EXPECT_NE(c.t().declared_from, a.t().declared_from);
    EXPECT_EQ(c.p("ht_sub_profile(0)").get_item_count(), a.p("ht_sub_profile(0)").get_item_count() + 1);
}

} // namespace
} // namespace paramstest
