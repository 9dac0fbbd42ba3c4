#include "foundation/Csv_Document.h"

#include "support/Temp_Dir.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

namespace {

TEST(Csv, ParsesRowsLikeTheDataFilesNeed) {
    struct Case {
        const char* text;
        std::size_t rows;
        std::vector<std::string> first_row;
    } cases[] = {
        {"f,l,r\n125,10,20\n250,5,5\n", 2, {"125", "10", "20"}},
        {"f,l,r\r\n125,10,20\r\n", 1, {"125", "10", "20"}},          // CR LF
        {"\xEF\xBB\xBF" "f,l\n1,2", 1, {"1", "2"}},                    // BOM, no final line end
        {"f,l\n\"1,5\",\"say \"\"x\"\"\"\n", 1, {"1,5", "say \"x\""}}, // quotes
        {"f,l,r\n", 0, {}},                                            // labels only
        {"", 0, {}},
        {"f\n 12 ,x\n", 1, {" 12 ", "x"}},                             // cells are not trimmed
        {"f,l\n1,2\n\n", 1, {"1", "2"}},                               // an empty line after the last row
        {"f,l\r\n1,2\r\n \t\r\n\r\n", 1, {"1", "2"}},                 // blank lines, CR LF
        {"\n  \nf,l\n\n1,2\n", 1, {"1", "2"}},                           // blank lines before the labels
        {"f,l\n\"\"\n", 1, {""}},                                       // an empty quoted cell is no blank line
    };
    for (const auto& c : cases) {
        Csv_Document d = parse_csv_text(c.text);
        EXPECT_EQ(d.status, Csv_Document::k_loaded) << c.text;
        ASSERT_EQ(d.row_count(), c.rows) << c.text;
        if (c.rows) {
            EXPECT_EQ(d.rows[0], c.first_row) << c.text;
        }
    }
    // Skipped lines still count for the line numbers a message names.
    const Csv_Document d = parse_csv_text("f,l\n\n1,2\n   \n\n3,4\n");
    EXPECT_EQ(d.row_lines, (std::vector<int32_t>{3, 6}));
}

TEST(Csv, TextThatIsNotUtf8IsNotParsed) {
    using namespace std::string_literals;
    struct Case {
        const char* name;
        std::string text;
        int32_t status;
    } cases[] = {
        {"utf16_le_bom", "\xFF\xFE" "f\0,\0l\0\n\0" "1\0,\0" "2\0\n\0"s, Csv_Document::k_utf16},
        {"utf16_be_bom", "\xFE\xFF\0f\0,\0l"s, Csv_Document::k_utf16},
        {"utf16_le_no_bom", "f\0,\0l\0\n\0"s, Csv_Document::k_utf16},
        {"zero_bytes", "PK\x03\x04\0\0\x14\0"s, Csv_Document::k_not_text},
    };
    for (const auto& c : cases) {
        const Csv_Document d = parse_csv_text(c.text);
        EXPECT_EQ(d.status, c.status) << c.name;
        EXPECT_TRUE(d.labels.empty() && d.rows.empty()) << c.name;
    }
}

TEST(Csv, FloatColumnsRefuseBadRows) {
    struct Case {
        const char* text;
        bool ok;
        const char* error;
    } cases[] = {
        {"f,l,r\n125,10,20\n250, -5.5 dB,1e1\n", true, ""},
        {"f,l,r\n125,10,20\t\n250,-5.5,1e1,a;b\tc\n", true, ""}, // a trailing tab, a note column
        {"f,l,r\n125,10\n", false, "line 2 has 2 of 3 values"},
        {"f,l,r\n\n125,x,20\n", false, "line 3, column 2 (left): \"x\""}, // after a skipped blank line
        {"f;l;r\n125;10;20\n", false, "values are separated by ';': save the file as comma-separated with decimal points"},
        {"f;l;r\n125;10,5;20,5\n", false, "separated by ';'"}, // decimal commas make three cells
        {"f\tl\tr\n125\t10\t20\n", false, "values are separated by tabs: save the file as comma-separated"},
        {"f,l,r\n\"\"\n", false, "line 2 is empty"},
        {"f,l,r\n125,abc,20\n", false, "line 2, column 2 (left): \"abc\" is not a number"},
        {"f,l,r\n\"1\n2\",1,1\n125,1,x\n", false, "line 4, column 3 (right): \"x\""}, // a quoted line end
        {"f,l,r\n1e40,1,1\n", false, "line 2, column 1 (frequency)"},
    };
    for (const auto& c : cases) {
        std::vector<std::vector<float>> cols;
        std::string error;
        const char* const names[] = {"frequency", "left", "right"};
        EXPECT_EQ(csv_float_columns(parse_csv_text(c.text), 3, cols, error, names), c.ok) << c.text;
        EXPECT_NE(error.find(c.error), std::string::npos) << error;
        if (c.ok) {
            EXPECT_FLOAT_EQ(cols[1][1], -5.5f);
            EXPECT_FLOAT_EQ(cols[2][1], 10.0f);
        } else {
            EXPECT_TRUE(cols[0].empty());
        }
    }
}

TEST(Csv, FileStatus) {
    testsupport::Temp_Dir tmp;
    EXPECT_EQ(read_csv_file(sz::string(tmp / "none.csv")).status, Csv_Document::k_missing);
    tmp.mkdir("folder.csv");
    EXPECT_EQ(read_csv_file(sz::string(tmp / "folder.csv")).status, Csv_Document::k_unreadable);
    tmp.write("ok.csv", "f,l\n1,2\n");
    EXPECT_EQ(read_csv_file(sz::string(tmp / "ok.csv")).row_count(), 1u);
}

/// Every way a file changes on disk.
struct Csv_Change {
    const char* name;
    void (*apply)(const std::string& path);
    std::size_t rows; ///< after the change
};

class CsvFileCache : public testing::TestWithParam<Csv_Change> {};

// A file that changed well before it was read is read and parsed once for
// the process while it stays as it was, one changed just before is read
// each time; any change of a settled file is read at the next request, a
// reader holding the old document keeps it, and files that do not load are
// not kept.
TEST_P(CsvFileCache, SettledFileIsReadOnceUntilItChanges) {
    testsupport::Temp_Dir tmp;
    const std::string path = tmp.write("h_ref.csv", "f,l\n1,2\n");
    const sz::string p(path);
    const std::size_t reads = csv_file_cache_reads();
    EXPECT_EQ(shared_csv_file(p)->row_count(), 1u);
    EXPECT_EQ(shared_csv_file(p)->row_count(), 1u);
    EXPECT_EQ(csv_file_cache_reads(), reads + 2);  // changed just before: read each time

    std::this_thread::sleep_for(std::chrono::milliseconds(1100));
    const auto settled = shared_csv_file(p);
    EXPECT_EQ(shared_csv_file(p).get(), settled.get());
    EXPECT_EQ(csv_file_cache_reads(), reads + 3);  // read once more, then kept

    GetParam().apply(path);
    const auto after = shared_csv_file(p);
    EXPECT_EQ(after->status, Csv_Document::k_loaded);
    EXPECT_EQ(after->row_count(), GetParam().rows);
    EXPECT_EQ(settled->row_count(), 1u);
    EXPECT_EQ(csv_file_cache_reads(), reads + 4);

    std::filesystem::remove(path);
    EXPECT_EQ(shared_csv_file(p)->status, Csv_Document::k_missing);
    tmp.mkdir("h_ref.csv");
    EXPECT_EQ(shared_csv_file(p)->status, Csv_Document::k_unreadable);
}

INSTANTIATE_TEST_SUITE_P(
    Changes, CsvFileCache,
    testing::Values(
        // In place with as many bytes: the change time tells.
        Csv_Change{"in_place_same_size", [](const std::string& p) { testsupport::Temp_Dir::write_abs(p, "f,l\n3,4\n"); }, 1},
        Csv_Change{"grown", [](const std::string& p) { testsupport::Temp_Dir::write_abs(p, "f,l\n1,2\n3,4\n"); }, 2},
        Csv_Change{"renamed_over",
                   [](const std::string& p) {
                       testsupport::Temp_Dir::write_abs(p + ".tmp", "f,l\n1,2\n3,4\n5,6\n");
                       std::filesystem::rename(p + ".tmp", p);
                   },
                   3}),
    [](const testing::TestParamInfo<Csv_Change>& i) { return std::string(i.param.name); });

} // namespace
