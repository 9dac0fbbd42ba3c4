#include "foundation/YAML_File_Cache.h"

#include "support/Temp_Dir.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

namespace {

using testsupport::Temp_Dir;

sz::string S(const std::string& s) { return sz::string(s.data(), s.size()); }

std::string value_of(const YAML_Document& doc) { return std::string(doc.root["a"].view()); }

// A file asked for again, as it is, is the same document, parsed once.
TEST(YamlFileCache, UnchangedFileIsParsedOnceAndShared) {
    Temp_Dir tmp;
    const sz::string path = S(tmp.write("colors.yaml", "a: 1\nb: [x, y]\n"));
    const std::size_t parses = yaml_file_cache_parses();
    const auto first = shared_yaml_file(path);
    const auto second = shared_yaml_file(path);
    ASSERT_EQ(first->status, YAML_Text::k_loaded);
    EXPECT_EQ(first.get(), second.get());
    EXPECT_EQ(yaml_file_cache_parses(), parses + 1);
    EXPECT_EQ(value_of(*second), "1");
    EXPECT_EQ(second->path, path);
}

// Every way a file changes on disk gives the new content at the next
// request; a reader holding the old document keeps it whole.
struct Change {
    const char* name;
    void (*apply)(const std::string& path);
    const char* value; ///< "a" after the change
};

class YamlFileCacheChange : public testing::TestWithParam<Change> {};

TEST_P(YamlFileCacheChange, NextRequestSeesTheFileAsItIsNow) {
    Temp_Dir tmp;
    const std::string path = tmp.write("pref.yaml", "a: 1\n");
    const auto before = shared_yaml_file(S(path));
    ASSERT_EQ(value_of(*before), "1");
    GetParam().apply(path);
    const auto after = shared_yaml_file(S(path));
    EXPECT_EQ(after->status, YAML_Text::k_loaded);
    EXPECT_EQ(value_of(*after), GetParam().value);
    EXPECT_EQ(value_of(*before), "1"); // the earlier reader's copy is untouched
    EXPECT_EQ(shared_yaml_file(S(path)).get(), after.get());
}

INSTANTIATE_TEST_SUITE_P(
    Changes, YamlFileCacheChange,
    testing::Values(
        // Rewritten in place at once with as many bytes: time stamps and size
        // may not tell, the bytes do.
        Change{"in_place_same_size", [](const std::string& p) { Temp_Dir::write_abs(p, "a: 2\n"); }, "2"},
        Change{"grown", [](const std::string& p) { Temp_Dir::write_abs(p, "a: 345\n"); }, "345"},
        // A save: a temporary file renamed over the old one.
        Change{"renamed_over",
               [](const std::string& p) {
                   Temp_Dir::write_abs(p + ".tmp", "a: 7\n");
                   std::filesystem::rename(p + ".tmp", p);
               },
               "7"}),
    [](const testing::TestParamInfo<Change>& i) { return std::string(i.param.name); });

/// Waits until a file last changed now counts as settled for the cache.
void wait_until_settled() {
    std::this_thread::sleep_for(std::chrono::nanoseconds(k_yaml_file_settled_ns) + std::chrono::milliseconds(100));
}

// A file that changed well before it was read is not read again while it
// stays as it was; one that changed just before is read each time (its time
// stamps cannot tell a quick second write) but parsed only when its bytes
// differ; once changed, a settled file is read again, whatever way it
// changed.
TEST_P(YamlFileCacheChange, SettledFileIsNotReadAgainUntilItChanges) {
    Temp_Dir tmp;
    const std::string path = tmp.write("pref.yaml", "a: 1\n");
    const std::size_t reads = yaml_file_cache_reads();
    const std::size_t parses = yaml_file_cache_parses();
    const auto fresh = shared_yaml_file(S(path));
    EXPECT_EQ(shared_yaml_file(S(path)).get(), fresh.get());
    EXPECT_EQ(yaml_file_cache_reads(), reads + 2);  // changed just before: read each time
    EXPECT_EQ(yaml_file_cache_parses(), parses + 1);

    wait_until_settled();
    EXPECT_EQ(shared_yaml_file(S(path)).get(), fresh.get());  // read once more, found settled
    EXPECT_EQ(yaml_file_cache_reads(), reads + 3);
    int error = -1;
    EXPECT_EQ(shared_yaml_file(S(path), &error).get(), fresh.get());
    EXPECT_EQ(error, 0);
    EXPECT_EQ(yaml_file_cache_reads(), reads + 3);  // not read again
    EXPECT_EQ(yaml_file_cache_parses(), parses + 1);

    GetParam().apply(path);
    const auto after = shared_yaml_file(S(path));
    EXPECT_EQ(value_of(*after), GetParam().value);
    EXPECT_EQ(yaml_file_cache_reads(), reads + 4);
}

// Files that do not load give their status each time and are not kept: once
// mended or written, they load.
TEST(YamlFileCache, FilesThatDoNotLoadAreNotKept) {
    Temp_Dir tmp;
    const std::string missing = tmp / "missing.yaml";
    EXPECT_EQ(shared_yaml_file(S(missing))->status, YAML_Text::k_missing);
    tmp.write("missing.yaml", "a: 3\n");
    EXPECT_EQ(value_of(*shared_yaml_file(S(missing))), "3");
    std::filesystem::remove(missing);
    EXPECT_EQ(shared_yaml_file(S(missing))->status, YAML_Text::k_missing);

    const std::string broken = tmp.write("broken.yaml", "a: [1, 2\nb: {\n");
    const auto bad = shared_yaml_file(S(broken));
    EXPECT_EQ(bad->status, YAML_Text::k_malformed);
    EXPECT_FALSE(bad->error.empty());
    Temp_Dir::write_abs(broken, "a: 4\n");
    EXPECT_EQ(value_of(*shared_yaml_file(S(broken))), "4");

    tmp.mkdir("folder.yaml");
    int error = 0;
    EXPECT_EQ(shared_yaml_file(S(tmp / "folder.yaml"), &error)->status, YAML_Text::k_unreadable);
    EXPECT_NE(error, 0);
}

// Many files: the oldest go, every request still answers what is on disk.
TEST(YamlFileCache, KeepsABoundedNumberOfFiles) {
    Temp_Dir tmp;
    std::vector<std::string> paths;
    for (std::size_t i = 0; i < k_yaml_file_cache_entries + 8; ++i)
        paths.push_back(tmp.write("f" + std::to_string(i) + ".yaml", "a: " + std::to_string(i) + "\n"));
    for (const std::string& p : paths) (void)shared_yaml_file(S(p));
    const std::size_t parses = yaml_file_cache_parses();
    EXPECT_EQ(value_of(*shared_yaml_file(S(paths.back()))), std::to_string(paths.size() - 1));
    EXPECT_EQ(yaml_file_cache_parses(), parses); // the newest is kept
    EXPECT_EQ(value_of(*shared_yaml_file(S(paths.front()))), "0");
    EXPECT_EQ(yaml_file_cache_parses(), parses + 1); // the oldest went
}

// Instances on several threads asking at once all get the file's content.
TEST(YamlFileCache, ThreadsAskingAtOnceGetTheSameContent) {
    Temp_Dir tmp;
    const sz::string path = S(tmp.write("sub_profiles.yaml", "a: 11\nb: [1, 2, 3]\n"));
    std::vector<std::thread> threads;
    std::vector<std::string> seen(8);
    for (std::size_t t = 0; t < seen.size(); ++t)
        threads.emplace_back([&, t] {
            for (int i = 0; i < 50; ++i) seen[t] = value_of(*shared_yaml_file(path));
        });
    for (std::thread& t : threads) t.join();
    for (const std::string& s : seen) EXPECT_EQ(s, "11");
}

} // namespace
