// Selections that come from files or hosts are clamped into the tables
// they index before anything indexes with them.

#include "params/List_Index.h"
#include "params/Params_Fixture.h"

#include <gtest/gtest.h>

#include <string>

namespace paramstest {
namespace {

using namespace QEV::CORE;
using namespace QEV::CORE::IMPL;

TEST(List_Index, ClampsIntoTheChoices) {
    Built_Table b;
    struct Case {
        const char* key;
        int32_t stored;
        int32_t read;
    };
    const Case cases[] = {
        {"ui_audio_sample_rate", 42, 9},        {"ui_audio_sample_rate", -1, 0},
        {"ui_audio_driver_buffer_size", 8, 7},  {"state_ab", -1, 0},
        {"state_ab", 4, 3},                     {"view_page(content)", 99, 7},
        {"view_page(bottom)", 10, 10},          {"fs_type(cm)", 6, 5},
        {"fs_type(preset)", -5, 0},             {"ui_audio_driver_type", 3, -1}, // no choices yet
        {"preset_browser_cmd", 10, 10},         {"conv_view_slot", 4, 3},
    };
    for (const Case& c : cases) {
        Param& p = b.p(c.key);
        p.cur.list_index = c.stored;
        EXPECT_EQ(clamped_item_index(p), c.read) << c.key << " [" << c.stored << "]";
    }
    EXPECT_EQ(clamped_item_index(b.p("glob_corr_up")), -1); // not a list
}

TEST(List_Index, ProductReadersFromAPresetWithBrokenSelections) {
    Built_Table b;
    const char* text = "general:\n"
                       "  scope: shared\n"
                       "  type: preset\n"
                       "  id: full\n"
                       "data:\n"
                       "  num_band(ref): 100000\n"
                       "  num_band[htb]: -7\n"
                       "  fir_size: \"32768\"\n"
                       "  cnv_tf0(1): WARP\n"
                       "  ht_sub_profile(0): nonexistent\n";
    PRESET_HDR file_hdr;
    testing::internal::CaptureStdout();
    const bool parsed = b.core.parse_preset_yaml("shared", "preset", "full", b.core.preset_hdr, file_hdr, text);
    testing::internal::GetCapturedStdout();
    ASSERT_TRUE(parsed);

    // What the files left in the parameters: indices no table has.
    EXPECT_EQ(b.p("num_band(ref)").cur.list_index, 100000);
    EXPECT_EQ(b.p("fir_size").cur.list_index, -1);
    EXPECT_EQ(b.p("cnv_tf0(1)").cur.list_index, -1);

    EXPECT_EQ(read_band_count(b.p("num_band(ref)")), 5);
    EXPECT_EQ(read_band_count(b.p("num_band(htb)")), 1);
    EXPECT_EQ(read_band_count(b.p("num_band(ms_m)")), 3);
    EXPECT_EQ(read_fir_size_index(b.p("fir_size")), 0);
    EXPECT_EQ(read_fir_length(b.p("fir_size")), 4096);
    EXPECT_EQ(read_transform_type(b.p("cnv_tf0(1)")), 0);
    EXPECT_EQ(read_sub_profile_index(b.p("ht_sub_profile(0)"), 3), 0);
    EXPECT_EQ(read_sub_profile_index(b.p("ht_sub_profile(0)"), 0), -1); // empty sub-profile list

    Param& fir = b.p("fir_size");
    fir.set_index(2);
    EXPECT_EQ(read_fir_length(fir), 16384);
    fir.set_index(7);
    EXPECT_EQ(read_fir_length(fir), 16384);
    Param& tf = b.p("cnv_tf1(3)");
    tf.set_index(4);
    EXPECT_EQ(read_transform_type(tf), 4);
    tf.set_index(6);
    EXPECT_EQ(read_transform_type(tf), 5);
    // A reader given another kind of parameter falls back instead of reading it.
    EXPECT_EQ(read_transform_type(b.p("cnv_mix(0)")), 0);
    EXPECT_EQ(read_band_count(b.p("cnv_mix(0)")), 0);
}

TEST(List_Index, SwitchesAndNumbers) {
    Built_Table b;
    struct Case {
        const char* key;
        int32_t index; ///< stored selection (lists)
        float value;   ///< stored value (continuous parameters)
        bool on;
        float number;
    } cases[] = {
        {"lim_on", 1, 0.0f, true, 1.0f},
        {"lim_on", 0, 0.0f, false, 0.0f},
        {"lim_on", 7, 0.0f, false, 0.0f}, // outside the choices: off, and no item value
        {"lim_on", -1, 0.0f, false, 0.0f},
        {"lim_character", 0, 1.0f, true, 1.0f},
        {"lim_character", 0, 0.25f, false, 0.25f},
        {"lim_drive", 0, 60.0f, false, 60.0f},
        {"preset_author_name", 1, 1.0f, false, 0.0f}, // text
    };
    for (const Case& c : cases) {
        Param& p = b.p(c.key);
        p.cur.list_index = c.index;
        p.cur.value = c.value;
        EXPECT_EQ(read_switch(p), c.on) << c.key << " " << c.index << " " << c.value;
        EXPECT_EQ(read_number(p), c.number) << c.key << " " << c.index << " " << c.value;
    }
}

TEST(List_Index, SelectionsRestoredFromAnABSlot) {
    Built_Table b;
    Param_Table& t = b.t();
    const int32_t n = t.find_index("num_band(lr_p)", false);
    ASSERT_GE(n, 0);
    for (QEV::PRM::Param_Value& v : *t.ab_slot_for_write(1))
        if (v.param_index == n) v.list_index = -3;
    ASSERT_TRUE(t.select_ab_slot(1));
    EXPECT_EQ(t.at(n).cur.list_index, -3);
    EXPECT_EQ(read_band_count(t.at(n)), 1);
}

} // namespace
} // namespace paramstest
