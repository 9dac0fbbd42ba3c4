// The declaration recipe on a small table: names, choices and selection,
// value ring, text defaults, group indices, display settings, converter
// pair and tags, each as one record applied to one site.

#include "params/Param_Decl.h"

#include "foundation/Fx_Converters.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using namespace QEV::PRM;

// Copies the library string into a std::string, so gtest can compare it with a literal and print
// it when a check fails.
std::string str(const sz::string& s) { return std::string(as_view(s)); }

// The first choice has a label only and the second adds a separate text. The pair covers both
// fallbacks: a missing text shows the label, and a missing second text shows the first one.
constexpr Item_Decl k_off_on[] = {{0, "OFF"}, {1, "ON", "On"}};
// The padded group list, with its two empty pieces, must come out as exactly "full" and "base".
// The second tag has no groups at all.
constexpr Tag_Decl k_tags[] = {{"shared", "preset", " full , base ,, "}, {"shared", "state", ""}};

// Four flat entries followed by a 2 by 3 grid, ten parameters in all, so the grid starts at flat
// index 4. The group records must exist before declare_group is called, and build_params comes
// last because it needs the sizes of both groups.
struct Small_Table {
    Param_Table t;
    Small_Table() {
        t.groups.resize(2);
        EXPECT_TRUE(t.declare_group(0, 0, "flat", 4));
        EXPECT_TRUE(t.declare_group(1, 1, "grid", 2, 3));
        t.build_params();
    }
};

TEST(Param_Decl, NamesSuffixesAndGroupIndices) {
    Small_Table s;
    const Param_Decl d = {.key = "cnv_mix", .code = "CNVMIX", .type = Param::k_float};
    // The site gives the group, the indices in it, the suffix for key and name, and the suffix for
    // the alias.
    ASSERT_TRUE(apply_decl(s.t, d, {1, {1, 2, 0}, "(1.2)", "[1][2]"}));
    // Four flat entries come first, then grid cell (1,2) is 1 * 3 + 2 = 5, which gives index 9.
    const Param& p = s.t.at(4 + 5);
    EXPECT_EQ(str(p.key), "cnv_mix(1.2)");
    EXPECT_EQ(str(p.name), "cnv_mix(1.2)"); // empty name: the key with its suffix
    EXPECT_EQ(str(p.alias), "cnv_mix[1][2]");
    EXPECT_EQ(str(p.base_key), "cnv_mix");
    EXPECT_EQ(str(p.code), "CNVMIX");
    EXPECT_EQ(p.group_indices[0], 1);
    EXPECT_EQ(p.group_indices[1], 2);
    EXPECT_EQ(p.group_indices[2], -1); // the group has two dimensions

    // An explicit name wins over the key, and an empty alias suffix leaves the alias empty instead
    // of repeating the key.
    const Param_Decl named = {.key = "lim_on", .code = "LMON", .name = "LMOn"};
    ASSERT_TRUE(apply_decl(s.t, named, {0, {2, 0, 0}, "", ""}));
    EXPECT_EQ(str(s.t.at(2).name), "LMOn");
    EXPECT_TRUE(s.t.at(2).alias.empty());
    EXPECT_EQ(s.t.at(2).group_indices[1], -1);

    // A site outside the group's dimensions writes nothing.
    EXPECT_FALSE(apply_decl(s.t, d, {1, {2, 0, 0}, "", ""}));
    // Here the group number itself is out of range, as the table has only groups 0 and 1.
    EXPECT_FALSE(apply_decl(s.t, d, {7, {0, 0, 0}, "", ""}));
}

TEST(Param_Decl, ListDefaultAndInitialAreSeparate) {
    Small_Table s;
    // The default is choice 0 but the start selection is choice 1, so a recipe that mixed the two
    // up would fail either the first display check or the one after the reset.
    const Param_Decl d = {.key = "hc_on", .type = Param::k_list, .update_mark = 1, .def = 0, .items = k_off_on,
                          .init = Init::select, .init_value = 1, .tags = k_tags};
    ASSERT_TRUE(apply_decl(s.t, d, {0, {0, 0, 0}, "", ""}));
    Param& p = s.t.at(0);
    EXPECT_EQ(str(p.get_display_text()), "ON");
    EXPECT_EQ(p.changed, 1);
    EXPECT_EQ(p.update_mark, 1);
    ASSERT_EQ(p.get_item_count(), 2);
    EXPECT_EQ(str(p.get_item_text(0, 0)), "OFF"); // empty text: the label
    EXPECT_EQ(str(p.get_item_text(1, 1)), "On");  // empty second text: the text
    // A reset goes to the declared default, not back to the start selection.
    p.reset_to_default();
    EXPECT_EQ(str(p.get_display_text()), "OFF");

    ASSERT_EQ(p.tags.size(), 2u);
    EXPECT_EQ(p.tags[0].groups, (Str_List{"full", "base"}));
    EXPECT_TRUE(p.tags[1].groups.empty());
    // One matching group is enough. A tag without groups is found with an empty group name, but
    // not when a particular group is asked for.
    EXPECT_TRUE(p.has_tag("shared", "preset", "base"));
    EXPECT_TRUE(p.has_tag("shared", "state", ""));
    EXPECT_FALSE(p.has_tag("shared", "state", "full"));
}

TEST(Param_Decl, InitialSelectionKinds) {
    // The text in `what` is printed with a failed check, since all the cases share the same two
    // expectations.
    struct Case {
        const char* what;
        Param_Decl d;
        int32_t index;
        int changed;
    };
    // An untouched list stands at index 0 with changed 0, so the first row proves that nothing was
    // written. The raw index writes -1 but leaves the flag alone, while an unknown label also ends
    // at -1 and does raise it.
    const Case cases[] = {
        {"select on a list without choices does nothing",
         {.key = "a", .type = Param::k_list, .init = Init::select, .init_value = 2}, 0, 0},
        {"set_index works without choices", {.key = "b", .type = Param::k_list, .init = Init::set_index,
                                             .init_value = 3}, 3, 1},
        {"raw index: no changed flag", {.key = "c", .type = Param::k_list, .init = Init::raw_index,
                                        .init_value = -1}, -1, 0},
        {"by label", {.key = "d", .type = Param::k_list, .items = k_off_on, .init = Init::select_label,
                      .init_text = "ON"}, 1, 1},
        {"unknown label: no selection", {.key = "e", .type = Param::k_list, .items = k_off_on,
                                         .init = Init::select_label, .init_text = "MAYBE"}, -1, 1},
    };
    for (const Case& c : cases) {
        // A new table for each case keeps an index or flag set by one kind of start value from
        // reaching the next.
        Small_Table s;
        ASSERT_TRUE(apply_decl(s.t, c.d, {0, {0, 0, 0}, "", ""}));
        EXPECT_EQ(s.t.at(0).cur.list_index, c.index) << c.what;
        EXPECT_EQ(s.t.at(0).changed, c.changed) << c.what;
    }
}

TEST(Param_Decl, RingExistsBeforeTheFirstSelection) {
    Small_Table s;
    // The ring has to be sized before the start selection is made, otherwise that selection would
    // not be recorded in it.
    const Param_Decl d = {.key = "view_page", .type = Param::k_list, .items = k_off_on,
                          .init = Init::select, .init_value = 1, .ring = 2};
    ASSERT_TRUE(apply_decl(s.t, d, {0, {0, 0, 0}, "", ""}));
    Param& p = s.t.at(0);
    ASSERT_NE(p.get_ring_value(0), nullptr);
    EXPECT_EQ(p.get_ring_value(0)->list_index, 1);
    p.set_index(0);
    // Offset 0 is the newest entry and -1 the one before, so after choosing 0 the start selection
    // 1 is still reachable.
    EXPECT_EQ(p.get_ring_value(-1)->list_index, 1);
}

TEST(Param_Decl, TextDefaultAndInitial) {
    Small_Table s;
    // Init::reset takes the start value from the default text and still counts as a change. The
    // second declaration starts with "off" but has no default text, so its reset leaves an empty
    // string.
    const Param_Decl reset = {.key = "loc", .type = Param::k_string, .def_text = "Factory/Default/x",
                              .init = Init::reset};
    const Param_Decl text = {.key = "status", .type = Param::k_string, .max = 0, .init = Init::text,
                             .init_text = "off"};
    ASSERT_TRUE(apply_decl(s.t, reset, {0, {0, 0, 0}, "", ""}));
    ASSERT_TRUE(apply_decl(s.t, text, {0, {1, 0, 0}, "", ""}));
    EXPECT_EQ(str(s.t.at(0).get_text_value()), "Factory/Default/x");
    EXPECT_EQ(s.t.at(0).changed, 1);
    Param& status = s.t.at(1);
    EXPECT_EQ(str(status.get_text_value()), "off");
    status.reset_to_default();
    EXPECT_EQ(str(status.get_text_value()), "");
}

TEST(Param_Decl, DisplaySettings) {
    Small_Table s;
    // The stored value is a fraction: 0.3 is shown as "30.0", with the unit kept apart from the
    // text.
    const Param_Decl percent = {.key = "p", .min = -1, .unit = "%", .disp = Disp::percent, .init = Init::value,
                                .init_value = 0.3f};
    // The value 5 falls in the open interval (0,10) and takes "%1.2f", giving "5.00". The declared
    // 3 decimals are stored but do not alter this text.
    const Param_Decl rule = {.key = "r", .max = 100, .unit = "dB", .disp = Disp::rule,
                             .rule = "[0]=OFF; (0,10)=%1.2f; [10,100)=%2.1f; %3.0f", .decimals = 3,
                             .init = Init::value, .init_value = 5};
    // The converter pair replaces the percent display and the unit; INVERT
    // parameter 0 has no pair and keeps both.
    const Param_Decl fx = {.key = "f", .unit = "%", .disp = Disp::percent, .init = Init::value,
                           .init_value = 0.548455f, .fx_type = 1, .fx_index = 1};
    const Param_Decl fx_none = {.key = "g", .unit = "%", .disp = Disp::percent, .init = Init::value,
                                .init_value = 0.5f, .fx_type = 0, .fx_index = 0};
    ASSERT_TRUE(apply_decl(s.t, percent, {0, {0, 0, 0}, "", ""}));
    ASSERT_TRUE(apply_decl(s.t, rule, {0, {1, 0, 0}, "", ""}));
    ASSERT_TRUE(apply_decl(s.t, fx, {0, {2, 0, 0}, "", ""}));
    ASSERT_TRUE(apply_decl(s.t, fx_none, {0, {3, 0, 0}, "", ""}));

    EXPECT_EQ(str(s.t.at(0).get_display_text()), "30.0");
    EXPECT_EQ(s.t.at(1).text_scale, Param::k_scale_rules);
    EXPECT_EQ(s.t.at(1).decimals, 3);
    EXPECT_EQ(str(s.t.at(1).get_display_text()), "5.00");
    EXPECT_EQ(str(s.t.at(1).unit), "dB");

    const Param& f = s.t.at(2);
    // The declaration asked for percent, but attaching the converter pair moved the scale to
    // rules.
    EXPECT_EQ(f.text_scale, Param::k_scale_rules);
    EXPECT_TRUE(f.formatter);
    EXPECT_EQ(str(f.unit), "Hz");
    EXPECT_EQ(str(s.t.at(2).get_display_text()), "1000");

    const Param& g = s.t.at(3);
    EXPECT_EQ(g.text_scale, Param::k_scale_percent);
    EXPECT_FALSE(g.formatter);
    EXPECT_EQ(str(g.unit), "%");
}

} // namespace
