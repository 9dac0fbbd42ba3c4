// The readers of the hearing-test data files: reference curve, user
// profiles and the sub-profile list, with broken files.

#include "product/Hearing_Data.h"

#include "support/Temp_Dir.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace producttest {
namespace {

using namespace QEV::CORE::IMPL;

// One text and what reading it must give. The two vectors are compared only when status is
// k_data_ok; for a refused text they stay empty and the loop checks the untouched output instead.
struct Ref_Case {
    const char* name;
    std::string text;
    int32_t status;
    std::vector<float> fq, mag; ///< expected on success
};

// Rows may come in any frequency order; the expected vectors are sorted upwards with each level
// still next to its frequency, so 1000,5 / 500,3 / 250,-2 gives {250, 500, 1000} and {-2, 3, 5}.
// One bad value refuses the whole text, not just its row.
TEST(ReferenceCurve, ReadsOrRefusesEachFileAsAWhole) {
    const Ref_Case cases[] = {
        {"labels_only", "f,l\n", k_data_ok, {}, {}},
        {"descending", "f,l\n1000,5\n500,3\n250,-2\n", k_data_ok, {250, 500, 1000}, {-2, 3, 5}},
        {"third_column_ignored", "f,l,c\n125,1,comment\n250,2,x\n", k_data_ok, {125, 250}, {1, 2}},
        {"crlf_bom_quotes", "\xEF\xBB\xBF" "f,l\r\n\"125\",1\r\n250,\"2\"\r\n", k_data_ok, {125, 250}, {1, 2}},
        {"number_with_unit", "f,l\n125,12dB\n", k_data_ok, {125}, {12}},
        {"no_final_line_end", "f,l\n125,1", k_data_ok, {125}, {1}},
        {"duplicates_kept_in_file_order", "f,l\n250,1\n125,0\n250,2\n", k_data_ok, {125, 250, 250}, {0, 1, 2}},
        {"blank_line_inside", "f,l\n125,1\n\n250,2\n", k_data_ok, {125, 250}, {1, 2}},
        {"blank_line_at_end", "f,l\n125,1\n\n", k_data_ok, {125}, {1}},
        {"semicolons", "f;l\n125;1,5\n", k_data_invalid, {}, {}},
        {"short_row", "f,l\n125\n", k_data_invalid, {}, {}},
        {"not_a_number", "f,l\n125,abc\n", k_data_invalid, {}, {}},
        {"nan", "f,l\nnan,1\n", k_data_invalid, {}, {}},
        {"infinite", "f,l\n125,inf\n", k_data_invalid, {}, {}},
        {"out_of_float_range", "f,l\n125,1e99\n", k_data_invalid, {}, {}},
    };
    for (const Ref_Case& c : cases) {
        SCOPED_TRACE(c.name);
        Ref_Curve out;
        // On success the same value proves the opposite: labels_only expects empty vectors, so the
        // reader has to replace the old content rather than append to it.
        out.fq = {7.0f}; // must stay on failure
        out.mag = {7.0f};
        std::string error;
        EXPECT_EQ(read_ref_curve(parse_csv_text(c.text), out, error), c.status);
        if (c.status == k_data_ok) {
            EXPECT_EQ(out.fq, c.fq);
            EXPECT_EQ(out.mag, c.mag);
        } else {
            EXPECT_FALSE(error.empty());
            EXPECT_EQ(out.fq, std::vector<float>{7.0f});
        }
    }
    // The range starts at 100000, 0, 100, -100 and takes every point in.
    Ref_Curve empty, two;
    std::string error;
    ASSERT_EQ(read_ref_curve(parse_csv_text("f,l\n"), empty, error), k_data_ok);
    // With no rows the start values survive, which leaves fq_min at its high start and mag_max at
    // its low one. In the second text the first row pulls fq_min down to 4000 and the second to
    // 20, while mag_max rises from -100 to -3 and then to 7.
    EXPECT_EQ(empty.fq_min, 100000.0f);
    EXPECT_EQ(empty.mag_max, -100.0f);
    ASSERT_EQ(read_ref_curve(parse_csv_text("f,l\n4000,-3\n20,7\n"), two, error), k_data_ok);
    EXPECT_EQ(two.fq_min, 20.0f);
    EXPECT_EQ(two.fq_max, 4000.0f);
    EXPECT_EQ(two.mag_min, -3.0f);
    EXPECT_EQ(two.mag_max, 7.0f);
}

TEST(ReferenceCurve, FileProblemsHaveTheirOwnStatus) {
    testsupport::Temp_Dir dir;
    Ref_Curve out;
    std::string error;
    EXPECT_EQ(load_ref_curve(sz::string(dir / "missing.csv"), out, error), k_data_missing);
    // A folder gives the path an existing entry that cannot be read as a file, which has to be
    // told apart from a path with nothing behind it.
    dir.mkdir("folder.csv");
    EXPECT_EQ(load_ref_curve(sz::string(dir / "folder.csv"), out, error), k_data_unreadable);
    // The label line adds 4 bytes to k_max_ref_bytes digits, so the file is 4 bytes over the
    // limit.
    const std::string big = dir.write("big.csv", "f,l\n" + std::string(static_cast<std::size_t>(k_max_ref_bytes), '1'));
    EXPECT_EQ(load_ref_curve(sz::string(big), out, error), k_data_too_large);
    const std::string ok = dir.write("ok.csv", "f,l\n20,1\n");
    EXPECT_EQ(load_ref_curve(sz::string(ok), out, error), k_data_ok);
    EXPECT_EQ(out.fq.size(), 1u);
}

// The second column goes to ear 0 and the third to ear 1; a fourth is ignored. Sorting must move
// both levels with their frequency: 4000,40,10 comes first in the text and ends up last in both
// ears.
TEST(UserProfile, EarsAreSortedTogetherWithTheirLevels) {
    Profile_Points p;
    std::string error;
    ASSERT_EQ(read_profile(parse_csv_text("f,l,r,note\n4000,40,10,x\n1000,5,6,y\n250,0,1,z\n"), p, error), k_data_ok);
    const std::vector<std::pair<float, float>> left = {{250, 0}, {1000, 5}, {4000, 40}};
    const std::vector<std::pair<float, float>> right = {{250, 1}, {1000, 6}, {4000, 10}};
    for (int e = 0; e < 2; ++e) {
        ASSERT_EQ(p.ear[e].size(), 3u);
        for (std::size_t i = 0; i < 3; ++i) {
            const auto& want = e == 0 ? left[i] : right[i];
            EXPECT_EQ(p.ear[e][i].fq, want.first);
            EXPECT_EQ(p.ear[e][i].mag, want.second);
        }
    }
    EXPECT_TRUE(p.duplicates.empty());

    // A repeated frequency is kept in file order and named once.
    ASSERT_EQ(read_profile(parse_csv_text("f,l,r\n500,9,9\n250,1,1\n500,3,3\n500,4,4\n"), p, error), k_data_ok);
    EXPECT_EQ(p.duplicates, std::vector<float>{500});
    // Sorted, the rows are 250, 500, 500, 500. Index 1 must be the 9 that came first in the text
    // and index 2 the 3, so the sort has to be stable. Three equal frequencies still give a single
    // entry in duplicates.
    EXPECT_EQ(p.ear[0][1].mag, 9.0f);
    EXPECT_EQ(p.ear[0][2].mag, 3.0f);

    ASSERT_EQ(read_profile(parse_csv_text("f,l,r\n"), p, error), k_data_ok);
    EXPECT_TRUE(p.ear[0].empty() && p.ear[1].empty());
    // Labels without rows and a text of nothing but blanks both load with no points; empty_file is
    // what separates the two.
    EXPECT_FALSE(p.empty_file);
    ASSERT_EQ(read_profile(parse_csv_text(" \n\n"), p, error), k_data_ok);
    EXPECT_TRUE(p.empty_file);

    // This copy is taken after the blank text, so its ears hold no points. A refused text that
    // stored even some of its rows would change the count compared at the end.
    const Profile_Points before = p;
    EXPECT_EQ(read_profile(parse_csv_text("f,l,r\n250,1\n"), p, error), k_data_invalid); // missing column
    EXPECT_EQ(read_profile(parse_csv_text("f,l,r\n250,1,-nan\n"), p, error), k_data_invalid);
    std::string many = "f,l,r\n";
    // The loop includes its limit and so writes one row more than k_max_profile_rows. Frequencies
    // count up from 1, which keeps them free of duplicates.
    for (std::size_t i = 0; i <= k_max_profile_rows; ++i) many += std::to_string(i + 1) + ",0,0\n";
    EXPECT_EQ(read_profile(parse_csv_text(many), p, error), k_data_too_large);
    EXPECT_EQ(p.ear[0].size(), before.ear[0].size());
}

struct Yaml_Case {
    const char* name;
    const char* text;
    int32_t status;
    std::vector<std::pair<std::string, std::vector<float>>> list; ///< expected on success
    // Kept apart from the status because k_data_ok can come with a text too: entries that are
    // skipped or dropped are reported while the rest of the list is used.
    bool error_text;
};

// Keys keep their file order while the frequencies inside a key are sorted, so Zed stays before
// Alpha but its [250, 125] becomes {125, 250}. A bad number costs only itself; broken YAML or an
// empty text refuses everything.
TEST(SubProfiles, ListFromYaml) {
    const Yaml_Case cases[] = {
        {"two_keys_in_file_order", "Zed: [250, 125]\nAlpha: [1000]\n", k_data_ok, {{"Zed", {125, 250}}, {"Alpha", {1000}}}, false},
        {"key_without_list", "All: [125]\nEmpty:\n", k_data_ok, {{"All", {125}}, {"Empty", {}}}, false},
        {"root_sequence", "- 125\n- 250\n", k_data_ok, {}, false},
        {"not_a_number_skipped", "All: [125, abc, 250]\n", k_data_ok, {{"All", {125, 250}}}, true},
        {"number_with_unit", "All: [125Hz]\n", k_data_ok, {{"All", {125}}}, false},
        {"nested_list_skipped", "All: [125, [250, 500]]\n", k_data_ok, {{"All", {125}}}, true},
        {"zero_and_negative_skipped", "All: [0, -5, 125]\n", k_data_ok, {{"All", {125}}}, true},
        {"seventh_entry_dropped", "a: [1]\nb: [1]\nc: [1]\nd: [1]\ne: [1]\nf: [1]\ng: [1]\n", k_data_ok,
         {{"a", {1}}, {"b", {1}}, {"c", {1}}, {"d", {1}}, {"e", {1}}, {"f", {1}}}, true},
        {"empty_text", "", k_data_invalid, {}, true},
        {"broken_yaml", "All: [125, 250\n", k_data_invalid, {}, true},
    };
    for (const Yaml_Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<Sub_Profile> out = {{"kept", {1.0f}}};
        std::string error;
        EXPECT_EQ(read_sub_profiles_text(c.text, out, error), c.status);
        EXPECT_EQ(!error.empty(), c.error_text) << error;
        if (c.status != k_data_ok) {
            // A refused text must leave the earlier list alone, so the entry put in before the
            // call is still the only one.
            ASSERT_EQ(out.size(), 1u);
            EXPECT_EQ(out[0].name, "kept");
            continue;
        }
        ASSERT_EQ(out.size(), c.list.size());
        for (std::size_t k = 0; k < out.size(); ++k) {
            EXPECT_EQ(std::string(as_view(out[k].name)), c.list[k].first);
            EXPECT_EQ(out[k].fq, c.list[k].second);
        }
    }
    testsupport::Temp_Dir dir;
    std::vector<Sub_Profile> out = {{"kept", {1.0f}}};
    std::string error;
    EXPECT_EQ(load_sub_profiles_file(sz::string(dir / "none.yaml"), out, error), k_data_missing);
    EXPECT_EQ(out.size(), 1u);
}

} // namespace
} // namespace producttest
