/*
 * Checks the parameter table: how groups of parameters are laid out in one flat array, how
 * parameters are found by key, alias or index pattern, and how A/B and undo slots store and
 * restore their values. Two fixtures build the tables by the same sequence: size groups, declare
 * each group, call build_params, set names or tags, then call sync_param. Writes made through a
 * Param flow into the active A/B slot when the parameter is tagged for it, and selecting a slot
 * sends its values back to the parameters.
 */
#include "foundation/Param_Table.h"
#include "foundation/Format.h"

#include <gtest/gtest.h>

#include <malloc.h>

#include <array>
#include <string>
#include <vector>

using namespace QEV::PRM;

namespace {

// Groups [3] kind 0, [8][5] kind 0, [10] kind 1; the second group's
// parameters share the base key "band" with their (i, j) as group indices.
struct Three_Groups {
    Param_Table t;
    // The groups hold 3, 8 * 5 = 40 and 10 parameters, so they start at flat indices 0, 3 and 43
    // and the table has 53. Names and tags are given after build_params has created the
    // parameters, and before sync_param, which precedes the lookups in the tests.
    Three_Groups() {
        t.groups.resize(3);
        // EXPECT is used because ASSERT returns from the function on failure, which a constructor
        // does not allow.
        EXPECT_TRUE(t.declare_group(0, 0, "module", 3));
        EXPECT_TRUE(t.declare_group(1, 0, "band_fq", 8, 5));
        EXPECT_TRUE(t.declare_group(2, 1, "ui", 10));
        t.build_params();
        for (int i = 0; i < 3; ++i) t.at(i).set_names("", "", "mod", format_str("(%d)", i), "");
        for (int i = 0; i < 8; ++i) {
            for (int j = 0; j < 5; ++j) {
                Param& p = t.get_param(1, i, j);
                // Parameter (7, 4) gets the key "band(7,4)" and the alias "band[7][4]"; the lookup
                // tests depend on both forms.
                p.set_names("", "", "band", format_str("(%d,%d)", i, j), format_str("[%d][%d]", i, j));
                p.group_indices[0] = i;
                p.group_indices[1] = j;
                p.add_tag("shared", "preset", "full,eq");
            }
        }
        // 43 is the first flat index of the third group, 3 + 40.
        for (int i = 0; i < 10; ++i) t.at(43 + i).set_names("", "", "ui", format_str("(%d)", i), "");
        t.sync_param();
    }
};

TEST(Param_Table, GroupsAndIndexArithmetic) {
    Three_Groups g;
    Param_Table& t = g.t;
    ASSERT_EQ(t.size(), 53);
    EXPECT_EQ(t.groups[1].dim_count, 2u);
    EXPECT_EQ(t.groups[1].param_count, 40u);
    EXPECT_EQ(t.groups[2].flat_base, 43);
    EXPECT_EQ(t.groups[2].kind_base, 0);
    EXPECT_EQ(t.first_kind1_group, 2);
    // The first argument picks the numbering: 2 gives the flat index, 3 + 7 * 5 + 4 = 42; 0 gives
    // the position inside the group, 39; 1 gives the position among parameters of the same kind,
    // which restarts at 0 for the "ui" group.
    EXPECT_EQ(t.calc_index(2, 1, 7, 4), 42);
    EXPECT_EQ(t.calc_index(0, 1, 7, 4), 39);
    EXPECT_EQ(t.calc_index(1, 2, 3), 3);
    EXPECT_EQ(t.at(42).kind_index, 42);
    EXPECT_EQ(t.at(45).kind_index, 2);
    EXPECT_EQ(t.at(45).local_index, 2);
    EXPECT_EQ(t.at(45).cur.param_index, 45);
    EXPECT_EQ(t.count_params_of_kind(0), 43);
    EXPECT_EQ(t.count_params_of_kind(1), 10);
    EXPECT_EQ(t.count_tagged("shared", "preset", "eq"), 40);
    EXPECT_EQ(t.count_tagged("shared", "preset", "base"), 0);

    // Four dimensions: (2, 5, 1) of [8][6][3] at b + 52.
    Param_Table four;
    four.groups.resize(2);
    EXPECT_TRUE(four.declare_group(0, 0, "x", 7));
    EXPECT_TRUE(four.declare_group(1, 0, "band_p", 8, 6, 3));
    four.build_params();
    // The last index runs fastest: (2 * 6 + 5) * 3 + 1 = 52, after the 7 parameters of the first
    // group.
    EXPECT_EQ(four.calc_index(2, 1, 2, 5, 1), 7 + 52);
}

TEST(Param_Table, IndicesOutsideTheTableNeverReachMemory) {
    Three_Groups g;
    Param_Table& t = g.t;
    // Each index is checked against its own dimension. Plain arithmetic would turn (8, 0) into 43,
    // a "ui" parameter, and (0, 5) into 8, which is really (1, 0).
    EXPECT_EQ(t.calc_index(2, 1, 8, 0), -1);   // i beyond d0
    EXPECT_EQ(t.calc_index(2, 1, 0, 5), -1);   // j beyond d1
    EXPECT_EQ(t.calc_index(2, 1, -1, 0), -1);
    EXPECT_EQ(t.calc_index(2, 9, 0, 0), -1);   // no such group
    EXPECT_EQ(t.calc_index(3, 1, 0, 0), -1);   // no such selector
    // A group number must lie within the size given to groups beforehand; declaring does not grow
    // the table.
    EXPECT_FALSE(t.declare_group(5, 0, "late", 2));
    // The product 2^120 would wrap to 0 in 64-bit arithmetic, so the count has to be checked while
    // multiplying. 4096 * 4096 fits an integer and is still refused as too large.
    EXPECT_FALSE(t.declare_group(2, 1, "huge", 1u << 30, 1u << 30, 1u << 30, 1u << 30));
    EXPECT_FALSE(t.declare_group(2, 1, "huge", 4096, 4096));
    EXPECT_EQ(t.groups[2].param_count, 10u);
    // An index outside the table yields an inert parameter of type k_none. The setters leave its
    // changed flag at 0, so callers get a usable reference without a null check.
    Param& none = t.at(1000);
    EXPECT_EQ(none.type, Param::k_none);
    none.set_value(3.0f);
    none.set_index(2);
    none.set_str_val("x");
    EXPECT_EQ(none.changed, 0);
    EXPECT_EQ(t.get_param(1, 9, 9).type, Param::k_none);
    const Param_Table& ct = t;
    EXPECT_EQ(ct.at(53).type, Param::k_none);
}

TEST(Param_Table, LookupsByKeyAliasAndPattern) {
    Three_Groups g;
    Param_Table& t = g.t;
    EXPECT_EQ(t.find_index("band(7,4)", false), 42);
    EXPECT_EQ(t.find_index("band[7][4]", false), -1);
    // Aliases are searched only when the second argument is true.
    EXPECT_EQ(t.find_index("band[7][4]", true), 42);
    EXPECT_EQ(t.find_index("nothing", true), -1);
    // The "module" and "ui" parameters have empty aliases, and an empty search text must not match
    // them.
    EXPECT_EQ(t.find_index("", true), -1);

    std::vector<int32_t> out;
    t.find_by_base_key("band", out);
    EXPECT_EQ(out.size(), 40u);
    out.clear();
    // -1 matches every index in that dimension, so {-1, 2} finds one parameter for each of the 8
    // rows. A shorter pattern constrains the leading dimensions only: {1} gives 3 + 1 * 5 = 8 up
    // to 12. An empty pattern finds nothing.
    t.find_by_base_key_indices("band", out, {-1, 2});
    ASSERT_EQ(out.size(), 8u);
    for (int32_t i : out) EXPECT_EQ(t.at(i).group_indices[1], 2);
    out.clear();
    t.find_by_base_key_indices("band", out, {1});
    EXPECT_EQ(out, (std::vector<int32_t>{8, 9, 10, 11, 12}));
    out.clear();
    t.find_by_base_key_indices("band", out, {});
    EXPECT_TRUE(out.empty());

    int32_t group = -7;
    std::array<int64_t, 4> idx{9, 9, 9, 9};
    // The inverse of calc_index for a given kind and dimension count: 42 - 3 = 39 = 7 * 5 + 4.
    // Unused dimensions are overwritten with -1, and a failed search leaves group as it was.
    EXPECT_TRUE(t.find_group_indices(0, 2, 42, group, idx));
    EXPECT_EQ(group, 1);
    EXPECT_EQ(idx, (std::array<int64_t, 4>{7, 4, -1, -1}));
    EXPECT_TRUE(t.find_group_indices(1, 1, 2, group, idx));
    EXPECT_EQ(group, 2);
    group = -7;
    EXPECT_FALSE(t.find_group_indices(1, 2, 42, group, idx)); // not of kind 1
    EXPECT_FALSE(t.find_group_indices(0, 3, 1, group, idx));
    EXPECT_FALSE(t.find_group_indices(0, 1, 500, group, idx));
    EXPECT_EQ(group, -7);
}

TEST(Param_Table, DuplicateKeysLaterWinsAndAliasesRebuild) {
    Param_Table t;
    t.groups.resize(1);
    EXPECT_TRUE(t.declare_group(0, 1, "g", 3));
    t.build_params();
    t.at(0).set_names("", "", "same", "", "");
    t.at(2).set_names("", "", "same", "", "");
    t.sync_param();
    EXPECT_EQ(t.find_index("same", false), 2);
}

// Four continuous parameters 0..1; 0..2 A/B and undo tagged, 3 untagged.
struct AB_Table {
    Param_Table t;
    // Tags and undo_slot_count are set before sync_param, and seed_ab_slots comes last. Slots hold
    // entries for tagged parameters alone; entry and parameter indices agree here because the
    // tagged ones come first.
    AB_Table() {
        t.groups.resize(1);
        EXPECT_TRUE(t.declare_group(0, 0, "g", 4));
        t.build_params();
        for (int i = 0; i < 3; ++i) {
            t.at(i).add_tag("shared", "ab", "");
            t.at(i).add_tag("shared", "undo", "");
        }
        t.undo_slot_count = 4;
        t.sync_param();
        t.seed_ab_slots();
    }
    float v(int i) { return t.at(i).cur.value; }
};

TEST(Param_Table, SlotShapes) {
    AB_Table a;
    EXPECT_EQ(a.t.undo_slot_total(), 4);
    EXPECT_TRUE(a.t.undo_slot(3).empty()); // made by its first store
    ASSERT_TRUE(a.t.store_undo_slot(3));
    ASSERT_EQ(a.t.undo_slot(3).size(), 3u);
    EXPECT_EQ(a.t.undo_slot(3)[2].param_index, 2);
    EXPECT_TRUE(a.t.undo_slot(4).empty());
    // -2 is the clipboard and has entries like slots 0..3. -1 stands for the current values, which
    // live in the parameters, so ab_slot(-1) is empty.
    for (int s : {0, 1, 2, 3, -2}) {
        ASSERT_EQ(a.t.ab_slot(s).size(), 3u) << s;
        EXPECT_EQ(a.t.ab_slot(s)[2].param_index, 2) << s;
    }
    EXPECT_TRUE(a.t.ab_slot(-1).empty());
    EXPECT_TRUE(a.t.ab_slot(4).empty());
}

// Tables with the same start values share their A/B entries until one is
// written: a write lands in the writer's own entries only.
TEST(Param_Table, ABSlotsSharedUntilWritten) {
    AB_Table a, b;
    // Comparing data() tests for the same storage; equal values alone would not prove sharing.
    for (int s = 0; s < 4; ++s) EXPECT_EQ(a.t.ab_slot(s).data(), b.t.ab_slot(s).data()) << s;
    a.t.at(1).set_value(0.7f); // pushed into a's active slot 0
    ASSERT_TRUE(a.t.copy_slot(-1, 2));
    ASSERT_TRUE(b.t.select_ab_slot(2));
    for (int s = 0; s < 4; ++s) EXPECT_FLOAT_EQ(b.t.ab_slot(s)[1].value, 0.0f) << s;
    EXPECT_FLOAT_EQ(b.v(1), 0.0f);
    EXPECT_FLOAT_EQ(a.t.ab_slot(0)[1].value, 0.7f);
    EXPECT_FLOAT_EQ(a.t.ab_slot(2)[1].value, 0.7f);
    EXPECT_FLOAT_EQ(a.t.ab_slot(1)[1].value, 0.0f);
    // A bulk write (a state load) gives up entries equal to shared ones.
    Param_Table::Slot* s3 = a.t.ab_slot_for_write(3);
    ASSERT_NE(s3, nullptr);
    (*s3)[0].value = 0.25f;
    // Slot 1 still equals the common start values and ends up on the shared entries. Slot 3 now
    // differs by its 0.25, so it keeps its own.
    a.t.share_ab_slots();
    EXPECT_EQ(a.t.ab_slot(1).data(), b.t.ab_slot(1).data());
    EXPECT_NE(a.t.ab_slot(3).data(), b.t.ab_slot(3).data());
    EXPECT_FLOAT_EQ(a.t.ab_slot(3)[0].value, 0.25f);
    EXPECT_FLOAT_EQ(a.t.ab_slot(0)[1].value, 0.7f); // the active slot keeps its own
}

TEST(Param_Table, ABScenario) {
    AB_Table a;
    Param_Table& t = a.t;
    Param& p = t.at(1);
    p.set_value(0.2f);
    ASSERT_TRUE(t.copy_slot(-1, 1)); // slot 1 remembers 0.2
    p.set_value(0.7f);    // pushed into the active slot 0 only
    EXPECT_FLOAT_EQ(t.ab_slot(0)[1].value, 0.7f);
    EXPECT_FLOAT_EQ(t.ab_slot(1)[1].value, 0.2f);
    t.at(3).set_value(0.9f); // untagged: no entry, nothing pushed

    // Selecting slot 1 copies its entries into the parameters. Parameter 1 goes from 0.7 to 0.2
    // and is marked changed; 0 and 2 already hold equal values and are not.
    ASSERT_TRUE(t.select_ab_slot(1));
    EXPECT_EQ(t.get_active_ab_slot(), 1);
    EXPECT_FLOAT_EQ(a.v(1), 0.2f);
    EXPECT_EQ(p.changed, 1);
    EXPECT_EQ(t.at(0).changed, 0);
    EXPECT_EQ(t.at(2).changed, 0);
    EXPECT_FLOAT_EQ(a.v(3), 0.9f);

    // Slot 0 still has 0.7, so loading slot 1 did not write the loaded values back into the slot
    // being left.
    ASSERT_TRUE(t.select_ab_slot(0));
    EXPECT_FLOAT_EQ(a.v(1), 0.7f);

    // While the clipboard or the current values are active, nothing pushes.
    ASSERT_TRUE(t.select_ab_slot(-1));
    p.set_value(0.4f);
    for (int s = 0; s < 4; ++s) EXPECT_NE(t.ab_slot(s)[1].value, 0.4f);
}

// The host tempo is set on a plug-in's audio thread every block: a
// parameter without ring and A/B entry must change without allocating.
TEST(Param_Table, UntaggedSetValueDoesNotAllocate) {
    AB_Table a;
    Param& tempo = a.t.at(3);
    // With the default maximum the values 100 to 600 would be clamped to 1 and the final 500 could
    // not appear.
    tempo.max = 1000.0f;
    // Building the text once here keeps its possible allocation out of the measured stretch.
    tempo.get_display_text();
    // glibc counts heap blocks in uordblks and blocks it maps separately in hblkhd, so both are
    // compared. The loop holds nothing but set_value, as other calls could move the counters.
    const auto before = mallinfo2();
    for (int i = 0; i < 1000; ++i) tempo.set_value(static_cast<float>(i % 7) * 100.0f);
    const auto after = mallinfo2();
    EXPECT_EQ(after.uordblks, before.uordblks);
    EXPECT_EQ(after.hblkhd, before.hblkhd);
    // The last pass has i = 999, and 999 % 7 = 5 gives 500.
    EXPECT_FLOAT_EQ(tempo.cur.value, 500.0f);
}

TEST(Param_Table, SlotCopiesAndRefusedSlotNumbers) {
    AB_Table a;
    Param_Table& t = a.t;
    t.at(0).rules[0].parse("%.1f");
    t.at(0).set_value(0.3f);
    // A slot copies the stored display text along with the value, so the text is rendered before
    // the copy.
    t.at(0).get_display_text();
    ASSERT_TRUE(t.copy_slot(-1, 1));
    t.at(0).set_value(0.6f);
    // Slot 1 travels through the clipboard to slot 3 while the current value is 0.6, which must
    // not leak into the copy.
    ASSERT_TRUE(t.copy_slot(1, -2));
    ASSERT_TRUE(t.copy_slot(-2, 3));
    for (int p = 0; p < 3; ++p) {
        EXPECT_FLOAT_EQ(t.ab_slot(3)[p].value, t.ab_slot(1)[p].value);
        EXPECT_EQ(t.ab_slot(3)[p].display_text, t.ab_slot(1)[p].display_text);
    }
    EXPECT_EQ(std::string(t.ab_slot(3)[0].display_text), "0.3");
    ASSERT_TRUE(t.copy_slot(-2, -1));
    EXPECT_FLOAT_EQ(a.v(0), 0.3f);
    ASSERT_TRUE(t.copy_slot(2, 2));

    // Slot numbers from files or hosts outside -2..3 are refused.
    for (int bad : {-3, 4, 7, 1000}) {
        EXPECT_FALSE(t.copy_slot(bad, 0));
        EXPECT_FALSE(t.copy_slot(0, bad));
        EXPECT_FALSE(t.select_ab_slot(bad));
    }
    EXPECT_EQ(t.get_active_ab_slot(), 0);

    // A table without A/B parameters copies nothing.
    Param_Table empty;
    empty.sync_param();
    EXPECT_TRUE(empty.copy_slot(-1, 0));
    EXPECT_TRUE(empty.select_ab_slot(2));
}

TEST(Param_Table, UndoSlots) {
    AB_Table a;
    Param_Table& t = a.t;
    t.at(0).set_value(0.25f);
    ASSERT_TRUE(t.store_undo_slot(2));
    t.at(0).set_value(0.75f);
    // The flag is set by hand to show that restoring clears it when the stored value equals the
    // current one.
    t.at(1).changed = 1;
    ASSERT_TRUE(t.restore_undo_slot(2));
    EXPECT_FLOAT_EQ(a.v(0), 0.25f);
    EXPECT_EQ(t.at(0).changed, 1);
    EXPECT_EQ(t.at(1).changed, 0); // equal values are not marked
    // undo_slot_count is 4, so 4 is the first number past the end. Negative numbers have no
    // special meaning here, unlike A/B slots.
    for (int bad : {-1, 4, 32}) {
        EXPECT_FALSE(t.store_undo_slot(bad));
        EXPECT_FALSE(t.restore_undo_slot(bad));
    }
}

} // namespace
