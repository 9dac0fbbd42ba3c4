// The whole table against figures counted by hand from the parameter
// tables (never from the production arrays): shape, names, indices, ranges,
// display mechanisms, tags, marks and the host's view.

#include "params/Params_Fixture.h"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <sstream>
#include <string>

namespace paramstest {
namespace {

std::string str(const sz::string& s) { return std::string(as_view(s)); }

// Expected shape of one group. A dimension of 0 is unused. The flat base counts through the whole
// table, while the kind base counts only the groups of the same kind.
struct Group_Expect {
    const char* name;
    int32_t kind;
    uint64_t d0, d1, d2;
    int32_t flat_base;
    int32_t kind_base;
};

// Each flat base is the previous base plus the previous group's size: band_p starts at 64 and
// holds 8 * 6 * 3 = 144 entries, so limiter starts at 208. The groups of kind 0 come first, which
// makes both bases equal for them. The kind base starts again at 0 with convo_st.
constexpr Group_Expect k_groups[18] = {
    {"module", 0, 3, 0, 0, 0, 0},
    {"hc", 0, 13, 0, 0, 3, 3},
    {"band_num", 0, 8, 0, 0, 16, 16},
    {"band_fq", 0, 8, 5, 0, 24, 24},
    {"band_p", 0, 8, 6, 3, 64, 64},
    {"limiter", 0, 5, 0, 0, 208, 208},
    {"mix", 0, 2, 0, 0, 213, 213},
    {"convo_slot", 0, 4, 7, 0, 215, 215},
    {"convo_slot_fx0_prm", 0, 4, 6, 8, 243, 243},
    {"convo_slot_fx1_prm", 0, 4, 6, 8, 435, 435},
    {"sh", 0, 1, 0, 0, 627, 627},
    {"convo_st", 1, 4, 3, 0, 628, 0},
    {"user_ht", 1, 2, 3, 0, 640, 12},
    {"ui", 1, 10, 0, 0, 646, 18},
    {"ui_sh", 1, 54, 0, 0, 656, 28},
    {"ui_sh_page", 1, 8, 0, 0, 710, 82},
    {"ui_sh_fs", 1, 2, 6, 0, 718, 90},
    {"ui_sh_clr", 1, 100, 3, 0, 730, 102},
};

class Whole_Table : public testing::Test {
protected:
    Built_Table b;
    // Refers into `b`, which has to be declared first because members are initialised in the order
    // of declaration.
    Param_Table& t = b.t();
};

TEST_F(Whole_Table, GroupsKindsDimensionsAndBases) {
    ASSERT_EQ(t.groups.size(), 18u);
    ASSERT_EQ(t.size(), 1030);
    for (int g = 0; g < 18; ++g) {
        const auto& e = k_groups[g];
        const auto& grp = t.groups[static_cast<std::size_t>(g)];
        SCOPED_TRACE(e.name);
        EXPECT_EQ(str(grp.name), e.name);
        EXPECT_EQ(grp.kind, e.kind);
        EXPECT_EQ(grp.d0, e.d0);
        EXPECT_EQ(grp.d1, e.d1);
        EXPECT_EQ(grp.d2, e.d2);
        EXPECT_EQ(grp.flat_base, e.flat_base);
        EXPECT_EQ(grp.kind_base, e.kind_base);
    }
    EXPECT_EQ(t.count_params_of_kind(0), 628);
    EXPECT_EQ(t.count_params_of_kind(1), 402);
    // The kind index and the flat index must agree for the first 628 entries, since the later
    // loops use n < 628 to pick out the host's parameters.
    for (int32_t n = 0; n < 628; ++n) ASSERT_EQ(t.at(static_cast<uint32_t>(n)).kind_index, n);
    for (int32_t n = 628; n < 1030; ++n) ASSERT_EQ(t.groups[static_cast<std::size_t>(t.at(n).group_index)].kind, 1);
    EXPECT_EQ(b.core.group_numbers, (std::array<int32_t, 5>{10, 14, 15, 16, 17}));
    // With a first argument of 2 the result is a flat index: 64 + 7 * 18 + 5 * 3 + 2 = 207, the
    // last entry before limiter.
    EXPECT_EQ(t.calc_index(2, 4, 7, 5, 2), 207);
    EXPECT_EQ(t.calc_index(2, 10, 0), 627);
    EXPECT_EQ(t.calc_index(2, 11, 0, 0), 628);
    // A first argument of 1 counts within the kind, so the group that starts at flat index 628
    // gives 0.
    EXPECT_EQ(t.calc_index(1, 11, 0, 0), 0);
    EXPECT_EQ(t.undo_slot_count, 32);
}

// The flat indices are the entry numbers within ui_sh plus its base of 656: 12 to 16 become 668 to
// 672, 29 and 30 become 685 and 686, and 32 becomes 688. A new declaration for one of these
// entries has to be taken out of the set.
TEST_F(Whole_Table, ExactlyTheEightUnusedSharedEntriesStayUndeclared) {
    std::set<int32_t> empty;
    for (int32_t n = 0; n < t.size(); ++n)
        if (t.at(n).key.empty()) empty.insert(n);
    // Entry 28 (684) holds the text of failed saves.
    EXPECT_EQ(empty, (std::set<int32_t>{668, 669, 670, 671, 672, 685, 686, 688}));
    // An entry without a declaration must also stay out of saving and updating, so it may have
    // neither a tag nor an update mark.
    for (int32_t n : empty) {
        EXPECT_TRUE(t.at(n).tags.empty());
        EXPECT_EQ(t.at(n).update_mark, 0);
    }
}

TEST_F(Whole_Table, KeysAndAliasesAreUniqueAndFound) {
    std::set<std::string> keys, aliases;
    for (int32_t n = 0; n < t.size(); ++n) {
        const Param& p = t.at(n);
        if (p.key.empty()) continue;
        EXPECT_TRUE(keys.insert(str(p.key)).second) << "duplicate key " << str(p.key);
        EXPECT_EQ(t.find_index(as_view(p.key), false), n);
        if (!p.alias.empty()) {
            EXPECT_TRUE(aliases.insert(str(p.alias)).second) << "duplicate alias " << str(p.alias);
            // Each lookup must lead back to the same index. The flag selects the alias map, and an
            // alias must not be found among the keys.
            EXPECT_EQ(t.find_index(as_view(p.alias), true), n);
            EXPECT_EQ(t.find_index(as_view(p.alias), false), -1);
        }
    }
    // All 1030 entries less the eight undeclared ones.
    EXPECT_EQ(keys.size(), 1022u);
    EXPECT_EQ(aliases.size(), 558u);
    for (const auto& a : aliases) EXPECT_EQ(keys.count(a), 0u) << a;

    // Family sizes follow from the group dimensions: band_param has 8 * 6 * 3 = 144 members and
    // each cnv_fx family has 4 * 6 * 8 = 192.
    const std::map<std::string, size_t> families = {
        {"num_band", 8},       {"cv_band_freq", 40},     {"band_param", 144},     {"cnv_fx_tf0_p", 192},
        {"cnv_fx_tf1_p", 192}, {"cnv_mix", 4},           {"cnv_file_loc", 4},     {"ht_sub_profile", 2},
        {"view_page", 8},      {"fs_type", 2},           {"color_scheme_hue", 100}, {"hc_on", 1},
    };
    for (const auto& [base, n] : families) {
        std::vector<int32_t> found;
        t.find_by_base_key(base, found);
        EXPECT_EQ(found.size(), n) << base;
    }
}

TEST_F(Whole_Table, StoredGroupIndicesLeadBackToTheParameter) {
    for (int32_t n = 0; n < t.size(); ++n) {
        const Param& p = t.at(n);
        if (p.key.empty()) continue;
        const auto& grp = t.groups[static_cast<std::size_t>(p.group_index)];
        const int32_t* gi = p.group_indices;
        // Goes from the stored indices to the flat index. Unused dimensions are passed as -1 and
        // must not shift the result.
        ASSERT_EQ(t.calc_index(2, p.group_index, gi[0], gi[1], gi[2]), n) << str(p.key);
        for (uint64_t d = grp.dim_count; d < 4; ++d) EXPECT_EQ(gi[d], -1) << str(p.key);
        int32_t g = -1;
        std::array<int64_t, 4> found{};
        // The opposite direction: from the flat index back to the group and its indices, so the
        // two calculations are checked against each other.
        ASSERT_TRUE(t.find_group_indices(grp.kind, 2, n, g, found));
        EXPECT_EQ(g, p.group_index);
        EXPECT_EQ(found[0], gi[0]);
    }
}

TEST_F(Whole_Table, DefaultsAndValuesLieInTheirRanges) {
    for (int32_t n = 0; n < t.size(); ++n) {
        const Param& p = t.at(n);
        if (p.key.empty()) continue;
        SCOPED_TRACE(str(p.key));
        if (p.type == Param::k_float) {
            // Strictly less, as a continuous parameter with no width could not be scaled. The list
            // branch has no such check.
            EXPECT_LT(p.min, p.max);
            EXPECT_LE(p.min, p.def_val);
            EXPECT_LE(p.def_val, p.max);
            EXPECT_LE(p.min, p.cur.value);
            EXPECT_LE(p.cur.value, p.max);
        } else if (p.type == Param::k_list) {
            EXPECT_LE(p.min, p.def_val);
            EXPECT_LE(p.def_val, p.max);
            // A list with nothing selected stands at -1, which passes only where its minimum is -1
            // as well.
            EXPECT_LE(p.min, static_cast<float>(p.cur.list_index));
            EXPECT_LE(static_cast<float>(p.cur.list_index), p.max);
            // Host enumerations: one step per choice.
            if (n < 628 && p.get_item_count() > 0) {
                EXPECT_EQ(p.get_item_count(), static_cast<int32_t>(p.max - p.min) + 1);
            }
        }
    }
}

TEST_F(Whole_Table, EveryContinuousParameterHasOneDisplayThatNeverShowsErr) {
    for (int32_t n = 0; n < t.size(); ++n) {
        Param& p = t.at(n);
        if (p.key.empty()) continue;
        SCOPED_TRACE(str(p.key));
        if (p.type == Param::k_float) {
            // Counts the ways in which a value could become text. A formatter takes precedence
            // over the scale, so percent and rules count only without one, and rules only when the
            // first rule is filled. A sum of 0 would mean no display at all.
            const int mechanisms = (p.formatter ? 1 : 0) +
                                   (!p.formatter && p.text_scale == Param::k_scale_percent ? 1 : 0) +
                                   (!p.formatter && p.text_scale == Param::k_scale_rules && !p.rules[0].empty() ? 1 : 0);
            EXPECT_EQ(mechanisms, 1);
            // Formatter and parser must come as a pair, so that a shown text can also be typed
            // back in.
            EXPECT_EQ(p.formatter != nullptr, p.parser != nullptr);
        }
        // Lists still waiting for their run-time choices show nothing useful
        // yet; every other parameter must show a value.
        if (p.type == Param::k_list && p.get_item_count() == 0) continue;
        EXPECT_NE(str(p.get_display_text()), "err");
        // Fills number, index and text from the defaults, so one value serves every parameter
        // type. Formatting it directly leaves the current value untouched.
        QEV::PRM::Param_Value at_default;
        at_default.value = p.def_val;
        at_default.list_index = static_cast<int32_t>(p.def_val);
        at_default.text = p.def_text;
        sz::string text;
        p.format_value_text_to(text, at_default);
        EXPECT_NE(str(text), "err");
    }
}

TEST_F(Whole_Table, TagMarkTypeAndRingCounts) {
    struct Count {
        const char* scope;
        const char* category;
        const char* group;
        int32_t n;
    };
    // An empty group counts a tag whatever its groups are. For shared/preset that gives 935, which
    // equals full, param_lock and color_theme together: 634 + 1 + 300. Adding or retagging a
    // parameter means updating these rows by hand.
    const Count counts[] = {
        {"shared", "ab", "", 635},        {"shared", "undo", "", 635},     {"shared", "state", "", 659},
        {"shared", "preset", "", 935},    {"shared", "preset", "full", 634}, {"shared", "preset", "base", 10},
        {"shared", "preset", "htp", 6},   {"shared", "preset", "limiter", 5}, {"shared", "preset", "convo", 416},
        {"shared", "preset", "ref", 24},  {"shared", "preset", "htb", 24}, {"shared", "preset", "ms_m", 24},
        {"shared", "preset", "ms_s", 24}, {"shared", "preset", "lr_p", 24}, {"shared", "preset", "lr_l", 24},
        {"shared", "preset", "lr_r", 24}, {"shared", "preset", "cor", 24}, {"shared", "preset", "cr", 0},
        {"shared", "preset", "ms", 48},   {"shared", "preset", "param_lock", 1},
        {"shared", "preset", "color_theme", 300}, {"shared", "pref", "", 8}, {"shared", "pref_color", "", 303},
        {"shared", "pref_preset", "", 5}, {"app", "pref", "", 6},          {"app", "state", "", 0},
        {"plg", "pref", "", 0},
    };
    for (const Count& c : counts)
        EXPECT_EQ(t.count_tagged(c.scope, c.category, c.group), c.n) << c.scope << "/" << c.category << "/" << c.group;

    int marks = 0, rings = 0, floats = 0, lists = 0, texts = 0;
    for (int32_t n = 0; n < t.size(); ++n) {
        const Param& p = t.at(n);
        marks += p.update_mark;
        rings += p.ring.size() == 2 ? 1 : 0;
        // Undeclared entries read as k_float and would add eight to the floats. With them skipped,
        // 898 + 92 + 32 = 1022, the number of keys.
        if (p.key.empty()) continue;
        floats += p.type == Param::k_float;
        lists += p.type == Param::k_list;
        texts += p.type == Param::k_string;
    }
    EXPECT_EQ(marks, 636);
    // The eight view pages and the A/B state.
    EXPECT_EQ(rings, 9);
    EXPECT_EQ(floats, 898);
    EXPECT_EQ(lists, 92);
    EXPECT_EQ(texts, 32);
}

TEST_F(Whole_Table, HostExportedParametersAsAHostSeesThem) {
    int enums = 0, ints = 0, conts = 0, percent = 0, db = 0, with_decimals = 0, flagged = 0, texts = 0;
    std::set<std::string> codes;
    for (int32_t n = 0; n < 628; ++n) {
        const Param& p = t.at(n);
        ASSERT_FALSE(p.key.empty());
        flagged += p.automatable + p.meta;
        with_decimals += p.decimals >= 0;
        codes.insert(str(p.code));
        // A list with choices appears to the host as an enumeration, and one without them as a
        // plain integer. With the continuous ones the total is 33 + 8 + 587 = 628.
        if (p.type == Param::k_list) (p.get_item_count() > 0 ? enums : ints)++;
        else if (p.type == Param::k_float) {
            ++conts;
            percent += p.text_scale == Param::k_scale_percent && !p.formatter;
            db += p.text_scale == Param::k_scale_db;
        } else ++texts;
    }
    EXPECT_EQ(enums, 33);
    EXPECT_EQ(ints, 8);
    EXPECT_EQ(conts, 587);
    EXPECT_EQ(percent, 181);
    EXPECT_EQ(db, 0);
    EXPECT_EQ(texts, 0);
    EXPECT_EQ(with_decimals, 3);
    EXPECT_EQ(flagged, 0);
    EXPECT_EQ(codes.size(), 36u); // every group of settings has its code; ht_blend has one of its own
}

// Writes one line per parameter with its declaration, current value, ring size, choices and tags,
// so two tables can be compared as text. Index and key must stay the first two fields, because the
// sub-profile test cuts them out of the line.
std::string dump(Param_Table& t) {
    std::ostringstream o;
    for (int32_t n = 0; n < t.size(); ++n) {
        Param& p = t.at(n);
        o << n << '|' << str(p.key) << '|' << str(p.alias) << '|' << str(p.name) << '|' << str(p.code) << '|'
          << p.type << '|' << p.min << '|' << p.max << '|' << p.def_val << '|' << str(p.def_text) << '|'
          << str(p.unit) << '|' << p.text_scale << '|' << p.decimals << '|' << int(p.update_mark) << '|'
          << p.cur.list_index << '|' << p.cur.value << '|' << str(p.cur.text) << '|' << int(p.changed) << '|'
          << str(p.get_display_text()) << '|' << p.ring.size();
        for (int k = 0; k < 4; ++k) o << '|' << p.group_indices[k];
        for (const auto& i : p.items) o << "|i:" << i.value << ',' << str(i.label) << ',' << str(i.text);
        for (const auto& tag : p.tags) {
            o << "|t:" << str(tag.scope) << '/' << str(tag.category);
            for (const auto& g : tag.groups) o << ',' << str(g);
        }
        o << '\n';
    }
    return o.str();
}

TEST(Whole_Table_Build, TwoBuildsAreIdentical) {
    // Both tables exist at once and are built from equal inputs, so a difference would point to
    // state carried over from one build to the next or to a field left unset.
    Built_Table a, b;
    EXPECT_EQ(dump(a.t()), dump(b.t()));
}

TEST(Whole_Table_Build, WithoutSubProfilesOnlyTheSubProfileChoicesDiffer) {
    Table_Inputs in = default_inputs();
    // Built before the names are cleared. The core keeps its own copy of the list, so the change
    // to `in` does not reach this table.
    Built_Table with(in);
    in.sub_profiles.clear();
    Built_Table without(in);
    const std::string a = dump(with.t()), b = dump(without.t());
    std::istringstream sa(a), sb(b);
    std::string la, lb;
    std::vector<std::string> differing;
    // Line k describes the same parameter in both dumps. Of a differing line only "index|key" is
    // kept, by cutting at the second bar.
    while (std::getline(sa, la) && std::getline(sb, lb))
        if (la != lb) differing.push_back(lb.substr(0, lb.find('|', lb.find('|') + 1)));
    // Group user_ht starts at 640 with three entries per row, so the sub-profile lists are at 640
    // + 2 = 642 and 643 + 2 = 645.
    EXPECT_EQ(differing, (std::vector<std::string>{"642|ht_sub_profile(0)", "645|ht_sub_profile(1)"}));
    EXPECT_EQ(without.p("ht_sub_profile(0)").get_item_count(), 0);
    // Without choices the list stays at index 0, not -1.
    EXPECT_EQ(without.p("ht_sub_profile(0)").cur.list_index, 0);
}

} // namespace
} // namespace paramstest
