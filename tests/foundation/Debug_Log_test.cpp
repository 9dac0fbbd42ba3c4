/*
 * Checks where a line given to Debug_Log ends up: standard output, standard error, the tag's own
 * file or the main log sys.log. Tests that need files make a fresh Temp_Dir, configure a log on
 * its conf and logs folders, print, then compare the captured console text and whole files.
 * Because whole texts are compared, order, repeats and leading tabs count too: a line printed at
 * level 2 starts with two tabs. Mode 1 works without a debug file, while mode 2 reads
 * conf/debug.yaml and the tag files it leads to.
 */
#include "foundation/Debug_Log.h"

#include "support/Temp_Dir.h"

#include <gtest/gtest.h>

#include <cstdarg>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

namespace {

using testing::internal::CaptureStdout;
using testing::internal::GetCapturedStdout;
using testsupport::read_all;
using testsupport::Temp_Dir;

TEST(DebugLog, NothingIsEnabledOrWrittenBeforeConfiguration) {
    Debug_Log log;
    EXPECT_FALSE(log.is_enabled("CORE.INIT", 0));
    CaptureStdout();
    log.print(0, "hidden %d", 1);
    log.print_error(0, "hidden too");
    log.print_tag("core", 0, "no folder, no echo");
    EXPECT_EQ(GetCapturedStdout(), "");
}

TEST(DebugLog, EchoTagReachesStdoutWithoutAFolder) {
    Temp_Dir tmp;
    Debug_Log log;
    log.set_echo("core", true);
    CaptureStdout();
    // Echo needs no configure call. Level 2 becomes two tabs and the log adds the newline, so
    // "value %d" with 3 gives "\t\tvalue 3\n".
    log.print_tag("core", 2, "value %d", 3);
    EXPECT_EQ(GetCapturedStdout(), "\t\tvalue 3\n");
}

/// Writes `format` as a console line through `log` (what `print_line` does
/// through the process's log).
void console_line(Debug_Log& log, const char* format, ...) {
    va_list args;
    va_start(args, format);
    // The call uses the argument list up, so each console_line call starts its own, and va_end has
    // to run in the function that called va_start.
    log.write_console_text(0, true, format, args);
    va_end(args);
}

TEST(DebugLog, ConsolesKeepStandardOutputForWhatTheDeliverableChose) {
    using C = Debug_Log::Console;
    struct Case {
        const char* name;
        // echo picks the console for lines of echo tags, line the one for console_line text. With
        // errors_only the "dbg level" line stays off the console and "error: lost" goes to
        // standard error.
        C echo, line;
        const char* out;
        const char* err;
        // Whole text expected in sys.log. The console line "shutdown: done" is in it for the two
        // cases that send it to standard error, and not for the two that send it to standard
        // output.
        const char* main_log;
    };
    const Case cases[] = {
        {"default", C::standard_output, C::standard_output, "dbg level = 1\nerror: lost\nshutdown: done\n", "",
         "dbg level = 1\nerror: lost\n"},
        // A host's console gets the plug-in's errors and console lines only.
        {"plug-in", C::errors_only, C::standard_error, "", "error: lost\nshutdown: done\n",
         "dbg level = 1\nerror: lost\nshutdown: done\n"},
        {"everything on standard error", C::standard_error, C::standard_error, "",
         "dbg level = 1\nerror: lost\nshutdown: done\n", "dbg level = 1\nerror: lost\nshutdown: done\n"},
        {"standalone", C::errors_only, C::standard_output, "shutdown: done\n", "error: lost\n",
         "dbg level = 1\nerror: lost\n"},
    };
    for (const Case& c : cases) {
        // Each case has its own folder and log, so sys.log holds the lines of that case alone and
        // no console setting carries over.
        Temp_Dir tmp;
        Debug_Log log;
        ASSERT_EQ(log.configure(1, tmp / "conf", tmp / "logs"), Debug_Log::k_ok);
        // Without this the tag's lines would go to the files alone and the echo console setting
        // would have nothing to act on.
        log.set_echo("core", true);
        log.set_echo_console(c.echo);
        log.set_line_console(c.line);
        CaptureStdout();
        testing::internal::CaptureStderr();
        log.print_tag("core", 0, "dbg level = %d", 1);
        log.print_tag("core", 0, "error: %s", "lost");
        console_line(log, "shutdown: %s", "done");
        // Standard error is fetched into a variable first, so its capture is over before a check
        // can fail, and the next case can start a new one.
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(GetCapturedStdout(), c.out) << c.name;
        EXPECT_EQ(err, c.err) << c.name;
        EXPECT_EQ(read_all(tmp / "logs/sys.log"), c.main_log) << c.name;
    }
}

TEST(DebugLog, TagLinesGoToTagFileAndMainLogOnce) {
    Temp_Dir tmp;
    // The exact comparison below holds only if this text is gone by then: a new run starts its tag
    // file afresh instead of adding to it.
    tmp.write("logs/core.log", "stale content from an earlier run\n");
    Debug_Log log;
    ASSERT_EQ(log.configure(1, tmp / "conf", tmp / "logs"), Debug_Log::k_ok);
    log.print_tag("core", 0, "first");
    log.print_tag("core", 1, "second");
    log.print_tag("sys", 0, "system line");
    EXPECT_EQ(read_all(tmp / "logs/core.log"), "first\n\tsecond\n");
    // "sys" is the main log's own tag: its line is written once.
    EXPECT_EQ(read_all(tmp / "logs/sys.log"), "first\n\tsecond\nsystem line\n");
}

// A batch keeps this thread's log-file lines until it ends (a nested batch
// joins it), then each file has them all, in order; echo lines reach the
// console at once, and another thread's lines are written at once.
TEST(DebugLog, BatchedLinesReachEachFileInOrderWhenTheBatchEnds) {
    Temp_Dir tmp;
    Debug_Log log;
    ASSERT_EQ(log.configure(1, tmp / "conf", tmp / "logs"), Debug_Log::k_ok);
    log.set_echo("core", true);
    log.print_tag("core", 0, "before");
    CaptureStdout();
    {
        // The batch names no log, as it belongs to the calling thread. It lasts as long as this
        // variable, so it must have a name: an unnamed temporary would end on this same line.
        const Debug_Log::Line_Batch batch;
        log.print_tag("core", 0, "first");
        {
            // The end of this inner scope must write nothing: path.log is still empty when it is
            // read below.
            const Debug_Log::Line_Batch inner;
            log.print_tag("path", 1, "second");
        }
        // Joined at once, so the other thread's line is finished before the files are read.
        std::thread([&] { log.print_tag("other", 0, "elsewhere"); }).join();
        EXPECT_EQ(read_all(tmp / "logs/core.log"), "before\n");
        EXPECT_EQ(read_all(tmp / "logs/path.log"), "");
        EXPECT_EQ(read_all(tmp / "logs/other.log"), "elsewhere\n");
        EXPECT_EQ(read_all(tmp / "logs/sys.log"), "before\nelsewhere\n");
        log.print_tag("core", 0, "third");
    }
    // "second" is absent because "path" was never made an echo tag, not because of the batch.
    EXPECT_EQ(GetCapturedStdout(), "first\nthird\n");
    EXPECT_EQ(read_all(tmp / "logs/core.log"), "before\nfirst\nthird\n");
    EXPECT_EQ(read_all(tmp / "logs/path.log"), "\tsecond\n");
    // The main log shows the order of writing, not of printing: "elsewhere" was printed after
    // "first" but stands before it, since "first" was still held.
    EXPECT_EQ(read_all(tmp / "logs/sys.log"), "before\nelsewhere\nfirst\n\tsecond\nthird\n");
    log.print_tag("core", 0, "after");
    EXPECT_EQ(read_all(tmp / "logs/core.log"), "before\nfirst\nthird\nafter\n");
}

// Held log files (a plug-in before its first real use): nothing is written
// until they are opened, then every line written meanwhile is there, in
// order; a later held configuration of the open folder keeps it open.
TEST(DebugLog, HeldFilesOpenWithTheLinesWrittenMeanwhile) {
    Temp_Dir tmp;
    Debug_Log log;
    // With no console chosen for it, the console line must still reach sys.log, as "console 2".
    log.set_line_console(Debug_Log::Console::none);
    ASSERT_EQ(log.configure(1, tmp / "conf", tmp / "logs", Debug_Log::Log_Files::held), Debug_Log::k_ok);
    log.print_tag("core", 0, "first");
    console_line(log, "console %d", 2);
    log.print_tag("path", 1, "third");
    // While files are held not even the folder may be made.
    EXPECT_FALSE(std::filesystem::exists(tmp / "logs"));
    ASSERT_EQ(log.open_held_files(), Debug_Log::k_ok);
    EXPECT_EQ(read_all(tmp / "logs/sys.log"), "first\nconsole 2\n\tthird\n");
    EXPECT_EQ(read_all(tmp / "logs/core.log"), "first\n");
    // This neither holds lines again nor empties the files: "after" reaches sys.log with no
    // further open call, behind the three earlier lines.
    ASSERT_EQ(log.configure(1, tmp / "conf", tmp / "logs", Debug_Log::Log_Files::held), Debug_Log::k_ok);
    log.print_tag("core", 0, "after");
    EXPECT_EQ(read_all(tmp / "logs/sys.log"), "first\nconsole 2\n\tthird\nafter\n");
    // With nothing held, opening still succeeds and must not write the earlier lines a second
    // time.
    EXPECT_EQ(log.open_held_files(), Debug_Log::k_ok);
    EXPECT_EQ(read_all(tmp / "logs/core.log"), "first\nafter\n");
}

TEST(DebugLog, ConfigureModeOne) {
    Temp_Dir tmp;
    {
        Debug_Log log;
        // There is no conf folder here, which mode 1 accepts, and the missing parent "new" is made
        // along with logs.
        EXPECT_EQ(log.configure(1, tmp / "conf", tmp / "new/logs"), Debug_Log::k_ok);
        EXPECT_TRUE(std::filesystem::exists(tmp / "new/logs/sys.log"));
        EXPECT_TRUE(log.levels().empty());
    }
    {
        // Something exists at the path, so the folder counts as usable, but
        // the main log cannot open inside a plain file.
        tmp.write("plain", "x");
        Debug_Log log;
        // Keeps what the failing configure prints out of the test report; only the return value is
        // checked.
        CaptureStdout();
        EXPECT_EQ(log.configure(1, tmp / "conf", tmp / "plain"), Debug_Log::k_no_log_folder);
        GetCapturedStdout();
    }
}

TEST(DebugLog, ConfigureWithoutDebugFilePreparesMainLog) {
    Temp_Dir tmp;
    Debug_Log log;
    // The return value reports the missing debug.yaml, yet the file log is set up all the same.
    EXPECT_EQ(log.configure(2, tmp / "conf", tmp / "logs"), Debug_Log::k_no_config_file);
    EXPECT_TRUE(std::filesystem::exists(tmp / "logs/sys.log"));
}

TEST(DebugLog, ConfigureReadsChannelsAndTagLevels) {
    Temp_Dir tmp;
    // load picks the entry below config, here dev, and folder is looked up below conf, giving
    // conf/tags. With log_folder left empty the logs stay in the folder passed to configure. "Yes"
    // switches the std console on; "yes please" is no accepted spelling, so the error console
    // stays off.
    tmp.write("conf/debug.yaml",
              "load: dev\n"
              "config:\n"
              "  dev:\n"
              "    folder: tags\n"
              "    log_folder:\n"
              "    std: {console: Yes, file: std.txt}\n"
              "    error: {console: yes please}\n");
    tmp.write("conf/tags/a.yaml", "CORE.INIT: 1\nUI.SYNC: 2\nSHARED: 1\n");
    tmp.write("conf/tags/b.yaml", "SHARED: 3\nBAD: twelve\n");
    tmp.write("conf/tags/sub/c.yaml", "DEEP: 2\n");
    Debug_Log log;
    CaptureStdout();
    EXPECT_EQ(log.configure(2, tmp / "conf", tmp / "logs"), Debug_Log::k_configured);
    std::string console = GetCapturedStdout();
    EXPECT_NE(console.find("CORE.INIT = 1"), std::string::npos);
    // UI.SYNC is missing from the printed text although it is enabled, so that text cannot be
    // taken as the full list of levels.
    EXPECT_EQ(console.find("UI.SYNC ="), std::string::npos);
    // A configured level is an inclusive limit: with 2, levels 1 and 2 pass and 3 does not.
    EXPECT_TRUE(log.is_enabled("UI.SYNC", 1));
    EXPECT_TRUE(log.is_enabled("UI.SYNC", 2));
    EXPECT_FALSE(log.is_enabled("UI.SYNC", 3));
    EXPECT_TRUE(log.is_enabled("SHARED", 3)); // the file listed last wins
    EXPECT_TRUE(log.is_enabled("DEEP", 2));   // tag files in sub-folders count
    EXPECT_FALSE(log.is_enabled("BAD", 0));   // a non-integer level is skipped
    EXPECT_FALSE(log.is_enabled("ABSENT", 0));

    CaptureStdout();
    log.print(1, "to std %s", "channel");
    EXPECT_EQ(GetCapturedStdout(), "\tto std channel\n");
    EXPECT_EQ(read_all(tmp / "logs/std.txt"), "\tto std channel\n");
    testing::internal::CaptureStderr();
    log.print_error(0, "not on the console");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

// Showing errors only, the console still shows every line of an echo tag
// the debug configuration enables; other echo tags stay in the files.
TEST(DebugLog, ErrorsOnlyShowsTheTagsTheConfigurationEnables) {
    Temp_Dir tmp;
    tmp.write("conf/debug.yaml", "load: dev\nconfig:\n  dev:\n    folder: tags\n");
    // Being listed is not enough: core at 1 has its plain line shown, while sys at 0 shows only
    // the line that starts with "warning:".
    tmp.write("conf/tags/a.yaml", "core: 1\nsys: 0\n");
    Debug_Log log;
    CaptureStdout();
    ASSERT_EQ(log.configure(2, tmp / "conf", tmp / "logs"), Debug_Log::k_configured);
    GetCapturedStdout();
    log.set_echo_console(Debug_Log::Console::errors_only);
    for (const char* tag : {"core", "sys", "iplug2"}) log.set_echo(tag, true);
    CaptureStdout();
    testing::internal::CaptureStderr();
    log.print_tag("core", 0, "instance id = %d", 3);
    log.print_tag("sys", 0, "Stopping all timers.");
    log.print_tag("iplug2", 0, "plug-in line");
    log.print_tag("sys", 0, "warning: %s", "kept");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "instance id = 3\nwarning: kept\n");
    EXPECT_EQ(GetCapturedStdout(), "");
    // The console choice does not filter the files: all four lines are here, the two hidden ones
    // included.
    EXPECT_EQ(read_all(tmp / "logs/sys.log"),
              "instance id = 3\nStopping all timers.\nplug-in line\nwarning: kept\n");
}

TEST(DebugLog, ConfigureStopsAtBrokenTagFileAndSurvivesMissingFolder) {
    Temp_Dir tmp;
    tmp.write("conf/debug.yaml", "load: dev\nconfig:\n  dev:\n    folder: tags\n");
    tmp.write("conf/tags/a.yaml", "ONE: 1\n");
    // The name only contains ".yaml", yet it is read as a tag file, and the unclosed bracket
    // cannot be parsed. Files go in name order, so a.yaml is loaded, this one ends the reading and
    // c.yaml is not reached.
    tmp.write("conf/tags/b.yaml.bak", "x: [unclosed\n");
    tmp.write("conf/tags/c.yaml", "THREE: 3\n");
    {
        Debug_Log log;
        CaptureStdout();
        EXPECT_EQ(log.configure(2, tmp / "conf", tmp / "logs"), Debug_Log::k_tag_file_failed);
        GetCapturedStdout();
        // Levels read before the failure stay in force.
        EXPECT_TRUE(log.is_enabled("ONE", 1));
        EXPECT_FALSE(log.is_enabled("THREE", 1));
    }
    // A tag folder that does not exist gives the same result as a broken tag file.
    tmp.write("conf/debug.yaml", "load: dev\nconfig:\n  dev:\n    folder: nowhere\n");
    Debug_Log log;
    testing::internal::CaptureStderr();
    EXPECT_EQ(log.configure(2, tmp / "conf", tmp / "logs"), Debug_Log::k_tag_file_failed);
    testing::internal::GetCapturedStderr();
}

TEST(DebugLog, ConfigureWithoutLoadEntryConfiguresNothing) {
    Temp_Dir tmp;
    tmp.write("conf/debug.yaml", "config: {}\n");
    Debug_Log log;
    // A readable file without a load entry is no error, but the result is k_ok and not
    // k_configured.
    EXPECT_EQ(log.configure(2, tmp / "conf", tmp / "logs"), Debug_Log::k_ok);
    tmp.write("conf/debug.yaml", "load: [broken\n");
    // Text that cannot be parsed is reported like a missing file, here on a log that was
    // configured before.
    EXPECT_EQ(log.configure(2, tmp / "conf", tmp / "logs"), Debug_Log::k_no_config_file);
}

TEST(DebugLog, YamlBoolSpellings) {
    for (const char* t : {"true", "True", "TRUE", "yes", "Yes", "YES", "on", "On", "ON"}) EXPECT_TRUE(read_yaml_bool(t)) << t;
    // The whole text must match in lower, capitalised or upper case, so "tRue" and "yes please"
    // are false, as are "1", "y" and the empty text.
    for (const char* f : {"", "1", "y", "yes please", "tRue", "false"}) EXPECT_FALSE(read_yaml_bool(f)) << f;
}

TEST(DebugLog, NewTagsFromManyThreadsAndReconfiguration) {
    Temp_Dir tmp;
    Debug_Log log;
    ASSERT_EQ(log.configure(1, tmp / "conf", tmp / "logs"), Debug_Log::k_ok);
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&, t] {
            // The offset t makes threads meet on new tags: at i = 0 they use tag0 to tag3, at i =
            // 1 tag1 to tag4. Fifty steps take each thread through all eight names.
            for (int i = 0; i < 50; ++i) log.print_tag("tag" + std::to_string((t + i) % 8), 0, "line %d", i);
        });
    // Reconfigures the same folder while the threads print. Afterwards the test looks only for the
    // eight files, not for the order or number of lines.
    for (int i = 0; i < 5; ++i) log.configure(1, tmp / "conf", tmp / "logs");
    for (auto& th : threads) th.join();
    for (int i = 0; i < 8; ++i) EXPECT_TRUE(std::filesystem::exists(tmp / ("logs/tag" + std::to_string(i) + ".log")));
}

} // namespace
