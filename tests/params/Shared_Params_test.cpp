// The core framework's own parameters: the shared entries by index, the
// window-scale list, view pages, browsers, colour slots (with the colour
// names as key words) and the one-shot action lists.

#include "params/Params_Fixture.h"

#include "foundation/Format.h"
#include "params/Shared_Params.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace paramstest {
namespace {

using namespace QEV::CORE;

std::string str(const sz::string& s) { return std::string(as_view(s)); }

// One expected row. A null `shown` skips the display check, while an empty string demands an empty
// display.
struct Entry {
    int32_t index;
    const char* key;
    int32_t type;
    float min, max;
    const char* shown;
    const char* tag; ///< "scope/category" of its first tag, "" for none
};

// clang-format off
const Entry k_entries[] = {
    {1, "pref_ui_wnd_scale_list", Param::k_list, -1, 23, "", ""},
    {2, "ui_pref_lang", Param::k_list, -1, 20, nullptr, "shared/pref"},
    {3, "ui_pref_fontset", Param::k_list, -1, 20, nullptr, ""},
    {4, "ui_pref_fontset_string", Param::k_string, 0, 1, "", "shared/pref"},
    {5, "ui_pref_theme", Param::k_list, -1, 20, nullptr, ""},
    {6, "pref_ui_color_global_lightness_adjust", Param::k_float, -0.5f, 0.5f, "0", "shared/pref_color"},
    {7, "pref_ui_color_global_saturation_adjust", Param::k_float, -0.8f, 0.8f, "0", "shared/pref_color"},
    {8, "pref_ui_color_global_hue_shift", Param::k_float, -1, 1, "0", "shared/pref_color"},
    {9, "pref_ui_color_global_fx_transition_time_adjust", Param::k_float, -0.8f, 2, "0", "shared/pref"},
    {10, "pref_ui_font_size_adjust", Param::k_float, -0.2f, 0.2f, "0", "shared/pref"},
    {11, "pref_ui_font_spacing", Param::k_float, 0, 5, "1.0", "shared/pref"},
    {17, "color_edit_group_list", Param::k_list, 0, 15, nullptr, "shared/state"},
    {18, "color_edit_sub_list", Param::k_list, 0, 15, nullptr, "shared/state"},
    {19, "locked_param_list", Param::k_string, 0, 1, "", "shared/preset"},
    {20, "locked_param_list_ui", Param::k_list, -1, 10, nullptr, ""},
    {21, "locked_param_list_info", Param::k_string, 0, 1, "", ""},
    {22, "locked_param_list_on", Param::k_list, 0, 1, "ON", "shared/state"},
    {23, "preset_author_name", Param::k_string, 0, 0, "", "shared/pref_preset"},
    {27, "preset_author_notes", Param::k_string, 0, 0, "", "shared/pref_preset"},
    {28, "file_save_info", Param::k_string, 0, 1, "", ""},
    {31, "preset_last_loc", Param::k_string, 0, 0, "", "shared/state"},
    {33, "host_tempo", Param::k_float, 0, 1000, "120.0", ""},
    {34, "state_ab", Param::k_list, 0, 3, "A", "shared/state"},
    {35, "audio_io_info_text", Param::k_string, 0, 1, "", ""},
    {36, "ui_audio_driver_type", Param::k_list, -1, 20, "", "app/pref"},
    {38, "ui_output_audio_device", Param::k_list, -1, 20, "", "app/pref"},
    {39, "ui_audio_sample_rate", Param::k_list, 0, 9, "44100", "app/pref"},
    {40, "ui_audio_driver_buffer_size", Param::k_list, 0, 8, "AUTO", "app/pref"},
    {41, "ui_audio_stream_on", Param::k_list, 0, 1, "OFF", ""},
    {42, "audio_stream_status_text", Param::k_string, 0, 0, "off", ""},
    {43, "audio_driver_wasapi_mode", Param::k_list, 0, 2, "SHARED", "app/pref"},
    {44, "inst_id", Param::k_list, 0, 1000, nullptr, ""},
    {45, "product_version_info", Param::k_string, 0, 1, "", ""},
    {46, "preset_browser_cmd", Param::k_list, 0, 3, "OFF", ""},
    {47, "preset_browser_cmd_text_entry", Param::k_string, 0, 1, "", ""},
    {48, "preset_browser_bank_action_list", Param::k_list, -1, 10, "", ""},
    {53, "file_browser_file_action_list", Param::k_list, -1, 10, "", ""},
};
// clang-format on

class Shared_Table : public testing::Test {
protected:
    // gtest makes a new fixture object for each test, so values changed in one test never reach
    // another.
    Built_Table b;
    // Takes the index within the group, not the flat one: the group starts at flat index 656, so
    // entry 28 here is parameter 684.
    Param& ui_sh(int32_t i) { return *b.core.core_param_ptr(grp_ui_sh, i); }
};

TEST_F(Shared_Table, EntriesByIndex) {
    for (const Entry& e : k_entries) {
        SCOPED_TRACE(e.key);
        Param& p = ui_sh(e.index);
        EXPECT_EQ(str(p.key), e.key);
        EXPECT_EQ(p.type, e.type);
        EXPECT_EQ(p.min, e.min);
        EXPECT_EQ(p.max, e.max);
        EXPECT_EQ(p.group_indices[0], e.index);
        if (e.shown) {
            EXPECT_EQ(str(p.get_display_text()), e.shown);
        }
        // Just the first tag is compared, joined as "scope/category". An entry without tags yields
        // the empty string that the rows use for "none".
        const std::string tag = p.tags.empty() ? "" : str(p.tags[0].scope) + "/" + str(p.tags[0].category);
        EXPECT_EQ(tag, e.tag);
    }
    EXPECT_EQ(str(ui_sh(33).code), "HSTBPM");
    EXPECT_EQ(ui_sh(33).update_mark, 1);
    EXPECT_EQ(str(ui_sh(44).name), "InstID");
    // No separate name was declared, so the key serves as the name.
    EXPECT_EQ(str(ui_sh(22).name), "locked_param_list_on");
    EXPECT_TRUE(ui_sh(22).code.empty());

    // The last of the parameters exported to the host, whose flat indices run from 0 to 627. It
    // has no tags, so the files that select parameters by tag leave it out.
    const Param& bypass = b.t().at(627);
    EXPECT_EQ(str(bypass.key), "bypass");
    EXPECT_EQ(bypass.cur.list_index, 0);
    EXPECT_TRUE(bypass.tags.empty());
}

TEST_F(Shared_Table, StartStatesOfListsAndTexts) {
    for (int32_t i : {36, 37, 38}) {
        EXPECT_EQ(ui_sh(i).cur.list_index, -1);
        EXPECT_EQ(ui_sh(i).changed, 0); // written without the changed flag
        EXPECT_EQ(ui_sh(i).get_item_count(), 0);
    }
    // These lists have no choices yet either, but they start at index 0 instead of -1.
    for (int32_t i : {2, 3, 5, 17, 18, 20, 44}) {
        EXPECT_EQ(ui_sh(i).cur.list_index, 0) << i;
        EXPECT_EQ(ui_sh(i).get_item_count(), 0) << i;
    }
    // The six action lists share one set of eleven choices. Index -1 means no action is chosen,
    // which is why their range starts at -1.
    for (int32_t i = 48; i <= 53; ++i) {
        EXPECT_EQ(ui_sh(i).get_item_count(), 11);
        EXPECT_EQ(ui_sh(i).cur.list_index, -1);
        EXPECT_EQ(str(ui_sh(i).items[10].label), "clipboard_paste");
    }
    EXPECT_EQ(ui_sh(46).get_item_count(), 11);
    EXPECT_EQ(str(ui_sh(46).items[10].label), "RENAME_PRESET_FOLDER");
    EXPECT_EQ(str(ui_sh(39).items[9].label), "768000");
    EXPECT_EQ(str(ui_sh(40).items[7].label), "4096");
    ASSERT_NE(ui_sh(34).get_ring_value(0), nullptr);
    EXPECT_EQ(ui_sh(42).changed, 1);
    // The start text "off" is not the default, so a reset empties the entry.
    ui_sh(42).reset_to_default();
    EXPECT_EQ(str(ui_sh(42).get_text_value()), "");
    // Entries that no declaration fills: as the table built them.
    for (int32_t i : {12, 13, 14, 15, 16, 29, 30, 32}) {
        // An empty key marks an entry that was built but never declared. Its type still reads
        // k_float, so code that counts by type has to test the key first.
        EXPECT_TRUE(ui_sh(i).key.empty()) << i;
        EXPECT_EQ(ui_sh(i).type, Param::k_float) << i;
    }
}

// The start value comes from the estimate and the default stays at 1.0, so 1.2 shows as "120"
// until a reset brings back "100".
TEST(Shared_Window_Scale, StartsAtTheEstimateAndResetsToOne) {
    Table_Inputs in = default_inputs();
    in.scale_estimate = 1.2f;
    Built_Table b(in);
    Param& scale = *b.core.core_param_ptr(grp_ui_sh, pref_ui_wnd_scale);
    EXPECT_FLOAT_EQ(scale.cur.value, 1.2f);
    EXPECT_EQ(scale.changed, 1);
    EXPECT_EQ(scale.def_val, 1.0f);
    EXPECT_EQ(str(scale.get_display_text()), "120");
    scale.reset_to_default();
    EXPECT_EQ(str(scale.get_display_text()), "100");

    Param& list = *b.core.core_param_ptr(grp_ui_sh, pref_ui_wnd_scale_list);
    // The checked choices fit steps of ten percent from 30%: index 12 is 30 + 120 = 150 and index
    // 22 is 30 + 220 = 250.
    ASSERT_EQ(list.get_item_count(), 23);
    EXPECT_EQ(str(list.items[0].label), "30%");
    EXPECT_FLOAT_EQ(list.items[0].value, 0.3f);
    EXPECT_EQ(str(list.items[12].label), "150%");
    EXPECT_EQ(str(list.items[22].label), "250%");
    EXPECT_FLOAT_EQ(list.items[22].value, 2.5f);
    EXPECT_EQ(list.cur.list_index, -1);
    list.select_item_by_value(1.5f, -1);
    EXPECT_EQ(list.cur.list_index, 12);
    // No choice has the value 1.23, so the selection is dropped to -1 and does not stay on 150% or
    // move to a neighbour.
    list.select_item_by_value(1.23f, -1);
    EXPECT_EQ(list.cur.list_index, -1);

    in.scale_estimate = 9.0f; // clamped into the range
    // The first table is still alive here. This one saves 1.2 as the estimate to restore and is
    // destroyed first, so the value from before the test comes back last.
    Built_Table big(in);
    EXPECT_EQ(big.core.core_param_ptr(grp_ui_sh, pref_ui_wnd_scale)->cur.value, 5.0f);
}

TEST_F(Shared_Table, ViewPages) {
    Param_Table& t = b.t();
    Param& content = b.p("view_page(content)");
    EXPECT_EQ(content.flat_index, 710);
    EXPECT_EQ(t.find_index("view_page[bottom]", true), 711);
    // The maximum is the page count minus one: eight pages give 7, and the eleven pages of the
    // other group give 10.
    EXPECT_EQ(content.max, 7.0f);
    EXPECT_EQ(str(content.get_display_text()), "correct");
    EXPECT_EQ(b.p("view_page(bottom)").max, 10.0f);
    EXPECT_EQ(str(b.p("view_page(bottom)").get_display_text()), "help");
    // The start page "correct" is choice 4. Moving to another page must push it one step back in
    // the ring, so that the previous page can be found again.
    content.select_item(1);
    EXPECT_EQ(content.get_ring_value(-1)->list_index, 4); // the page shown before
    // The configured start page is only a start value. The default is choice 0, which is "about".
    content.reset_to_default();
    EXPECT_EQ(str(content.get_display_text()), "about");
    // Only two page groups have names, so the other six slots are keyed by number. They have no
    // choices but still carry a ring of two.
    for (int i = 2; i < 8; ++i) {
        Param& p = b.p("view_page(" + std::to_string(i) + ")");
        EXPECT_EQ(p.get_item_count(), 0);
        EXPECT_EQ(p.max, 1.0f);
        EXPECT_EQ(p.cur.list_index, 0);
        EXPECT_EQ(p.ring.size(), 2u);
    }
}

TEST_F(Shared_Table, Browsers) {
    Param& kinds = b.p("fs_type(preset)");
    EXPECT_EQ(kinds.flat_index, 718);
    // The fifteen kinds from the fixture plus "full" at the front.
    ASSERT_EQ(kinds.get_item_count(), 16);
    EXPECT_EQ(str(kinds.items[0].label), "full");
    EXPECT_EQ(str(kinds.items[0].text), "Full");
    // The range is fixed at 30 and does not follow the 16 choices present.
    EXPECT_EQ(kinds.max, 30.0f);
    Param& slots = b.p("fs_type(cm)");
    ASSERT_EQ(slots.get_item_count(), 6);
    EXPECT_EQ(str(slots.items[0].label), "profile[1]");
    EXPECT_EQ(str(slots.items[5].label), "cnv[4]");
    // Each browser takes six entries, so the second row starts at 718 + 6 = 724 and its fourth
    // entry is 727.
    EXPECT_EQ(b.t().find_index("fs_file[cm]", true), 727);
    EXPECT_EQ(b.p("fs_file(preset)").cur.list_index, -1);
    EXPECT_EQ(b.p("fs_bank(preset)").cur.list_index, 0);
    EXPECT_TRUE(b.p("panel_keep_open(cm)").has_tag("shared", "pref", ""));
    Param& info = b.p("fs_info(preset)");
    EXPECT_EQ(str(info.get_text_value()), "");
    // The start text is empty while the default is "*", so only a reset brings the star.
    info.reset_to_default();
    EXPECT_EQ(str(info.get_text_value()), "*");
}

TEST_F(Shared_Table, ColourSlotsNamedThenNumbered) {
    Param_Table& t = b.t();
    EXPECT_EQ(t.find_index("color_scheme_hue(c00)", false), 730);
    // A slot takes three entries in the order hue, saturation, lightness, so slot n starts at 730
    // + 3 * n. Slot 29's lightness is 730 + 87 + 2 = 819, and the first numbered slot follows at
    // 820.
    EXPECT_EQ(t.find_index("color_scheme_lightness_adjust[c29]", true), 730 + 3 * 29 + 2);
    EXPECT_EQ(t.find_index("color_scheme_hue(30)", false), 730 + 90);
    EXPECT_EQ(t.find_index("color_scheme_saturation_adjust[99]", true), 1028);
    Param& sat = t.at(731);
    sat.set_value(-0.95f);
    EXPECT_EQ(str(sat.get_display_text()), "-95.0");
    Param& hue = t.at(730);
    hue.set_value(400.0f);
    // A hue of 400 reads back as 360, the end of its range.
    EXPECT_EQ(str(hue.get_display_text()), "360");
}

TEST(Shared_Colour_Names, NamesThatWouldRepeatAKeyAreNotUsed) {
    Table_Inputs in = default_inputs();
    // Holds each kind of unusable name: a repeat, a number that belongs to a later slot, an empty
    // name, and a number already used as a fallback.
    in.colors = {"bg", "fg", "bg", "50", "", "2", "accent"};
    Built_Table b(in);
    Param_Table& t = b.t();
    // Turns a key word back into its slot by undoing 730 + 3 * slot. A word that is no key gives
    // -1.
    auto slot_of = [&](const std::string& word) {
        const int32_t n = t.find_index("color_scheme_hue(" + word + ")", false);
        return n < 0 ? -1 : (n - 730) / 3;
    };
    EXPECT_EQ(slot_of("bg"), 0);
    EXPECT_EQ(slot_of("fg"), 1);
    EXPECT_EQ(slot_of("2"), 2);      // the second "bg" is keyed by its number
    EXPECT_EQ(slot_of("3"), 3);      // "50" is the key of the numbered slot 50
    EXPECT_EQ(slot_of("50"), 50);
    EXPECT_EQ(slot_of("4"), 4);      // an empty name
    EXPECT_EQ(slot_of("5"), 5);      // "2" is taken by slot 2 by now
    EXPECT_EQ(slot_of("accent"), 6);
    EXPECT_EQ(slot_of("7"), 7);
    std::set<std::string> keys;
    // Every key of the 300 colour entries must be new to the set. A repeated key would leave one
    // of two parameters out of reach of a lookup by key.
    for (int32_t n = 730; n < 1030; ++n) EXPECT_TRUE(keys.insert(str(t.at(n).key)).second) << str(t.at(n).key);

    in.colors = {"1", "1"}; // the duplicate's own number is taken as well
    Built_Table ones(in);
    EXPECT_EQ(ones.t().find_index("color_scheme_hue(1)", false), 730);
    // Slot 1 can use neither its name nor its number, since slot 0 is already "1", so it falls
    // back to "#1" at 730 + 3 = 733.
    EXPECT_EQ(ones.t().find_index("color_scheme_hue(#1)", false), 733);

    in.colors.clear();
    // There are 100 slots for 120 names. The last one used is n99 at 730 + 297 = 1027, and n100
    // gets no key.
    for (int i = 0; i < 120; ++i) in.colors.push_back(format_str("n%d", i));
    Built_Table many(in);
    EXPECT_EQ(many.t().find_index("color_scheme_hue(n99)", false), 1027);
    EXPECT_EQ(many.t().find_index("color_scheme_hue(n100)", false), -1);
}

TEST(Shared_Groups, RefusedWithoutGroupRecords) {
    // This core never ran the declaration hook, so its table has no group records. Both calls must
    // then report false, and filling the shared entries must leave the table at size 0.
    Decl_Core core;
    EXPECT_FALSE(declare_sh_group(core, 10));
    EXPECT_FALSE(declare_ui_sh_groups(core, 14));
    init_shared_param(core); // nothing declared, nothing to write
    EXPECT_EQ(core.params().size(), 0);
}

} // namespace
} // namespace paramstest
