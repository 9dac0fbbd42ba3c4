#pragma once
// The tag-filtered diagnostic log: level-tested lines on the std and error
// channels, tag lines into per-tag files (and the main log "sys.log"), and
// the one process-wide log object every deliverable configures at start-up.

#include "foundation/Format.h"
#include "foundation/Str.h"

#include <boost/unordered/unordered_flat_map.hpp>

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

struct Batched_Lines;

/// One output channel: console (standard output or error) and/or a file.
struct Log_Channel {
    std::FILE* console = nullptr;          ///< Process stream; never closed by the log.
    std::shared_ptr<std::FILE> file;       ///< Owned, unbuffered.
    sz::string file_name;
    sz::string file_path;
    sz::string name;
};

class Debug_Log {
public:
    /// A console stream for lines a person at a terminal may read.
    enum class Console {
        standard_output,
        standard_error,
        /// Lines beginning "error" or "warning" on standard error, no other;
        /// echo-tag lines of a tag the debug configuration enables (level 1
        /// or more) all on standard error.
        errors_only,
        none,
    };

    enum Channel_Index { k_std = 0, k_error = 1, k_assert = 2, k_channel_count = 3 };

    /// Results of `configure`.
    enum : int32_t {
        k_configured = 1,        ///< other modes: configuration applied
        k_ok = 0,                ///< mode 1 ready, or no "load" entry in the file
        k_no_log_folder = -1,    ///< mode 1: log folder unusable or main log did not open
        k_no_config_file = -10,  ///< "/debug.yaml" did not load
        k_tag_file_failed = -11, ///< a tag file did not load (earlier ones stay applied)
    };

    using Level_Map = boost::unordered_flat_map<sz::string, int32_t, Str_Hash, Str_Equal>;

    /// Within its scope, the lines this thread writes into log files (tag
    /// files, the main log, the channels' files) are kept and written at its
    /// end, one write per file; console lines go out at once. A start-up
    /// that logs many lines makes a few writes. A batch opened inside
    /// another joins it. Kept lines are lost if the process ends inside
    /// the scope. [any-thread & not audio-thread]
    class Line_Batch {
    public:
        /// Kept lines are written early once they reach this size.
        static constexpr std::size_t k_max_bytes = 64 * 1024;
        Line_Batch();
        ~Line_Batch();
        Line_Batch(const Line_Batch&) = delete;
        Line_Batch& operator=(const Line_Batch&) = delete;

    private:
        std::unique_ptr<Batched_Lines> lines_; ///< null when joined to an outer batch
    };

    Debug_Log();
    ~Debug_Log();
    Debug_Log(const Debug_Log&) = delete;
    Debug_Log& operator=(const Debug_Log&) = delete;

    /// True when the tag is configured at `level` or higher. One hash lookup;
    /// callers test this before they format. [any-thread]
    bool is_enabled(std::string_view tag, int32_t level) const noexcept;

    /// Writes `indent` tabs, the text and a line feed on the std channel
    /// (console, then file). [any-thread & not audio-thread]
    void print(int32_t indent, const char* format, ...) ORVA_PRINTF(3, 4);
    /// The same on the error channel.
    void print_error(int32_t indent, const char* format, ...) ORVA_PRINTF(3, 4);
    /// Writes a line under a tag to the tag's file (log folder/tag.log, opened
    /// and truncated on the tag's first line), to the main log and, for echo
    /// tags, to standard output. No level test. [any-thread & not audio-thread]
    void print_tag(std::string_view tag, int32_t indent, const char* format, ...) ORVA_PRINTF(4, 5);
    void vprint_tag(std::string_view tag, int32_t indent, const char* format, va_list args);

    /// Marks a tag whose tag lines are also copied to the echo console.
    void set_echo(std::string_view tag, bool echo);
    /// Where echo-tag lines and the std channel's console copy go (standard
    /// output by default). A plug-in never writes on standard output: a
    /// host's plug-in scanner may talk to its host through it; and it
    /// shows only errors and warnings unless the debug configuration asks
    /// for a tag. [any-thread]
    void set_echo_console(Console c) noexcept { echo_console_.store(c, std::memory_order_relaxed); }
    /// Where `print_line` and `print_text` write (standard output by
    /// default); any other choice also writes them into the main log.
    /// [any-thread]
    void set_line_console(Console c) noexcept { line_console_.store(c, std::memory_order_relaxed); }
    /// Writes one console line (or text without the line feed) as
    /// `set_line_console` chose. [any-thread & not audio-thread]
    void write_console_text(int32_t indent, bool line_feed, const char* format, va_list args);

    /// When `configure` creates the log folder and opens the log files.
    enum class Log_Files {
        open, ///< at once
        /// In mode 1 only when `open_held_files` is called (a plug-in at its
        /// first real use: a host's scan writes nothing); tag lines and
        /// main-log lines written meanwhile are held in memory (the newest
        /// `k_max_held_bytes` at most) and written then. A log already open on
        /// the folder stays open as it is.
        held,
    };
    static constexpr std::size_t k_max_held_bytes = 1u << 20;

    /// Prepares the log folder and the main log file; in modes other than 1
    /// also reads debug folder + "/debug.yaml" (channels and tag levels).
    /// Folders come without a trailing separator. Returns one of the results
    /// above (k_ok for held files). Runs at start-up, before the timers and
    /// audio start.
    int32_t configure(int32_t debug_mode, const sz::string& debug_folder, const sz::string& log_folder,
                      Log_Files files = Log_Files::open);
    /// Opens the log files a `Log_Files::held` configuration left closed and
    /// writes the lines held meanwhile; nothing when none are held. Returns
    /// `configure`'s mode-1 result. [main-thread]
    int32_t open_held_files();

    int32_t debug_mode() const noexcept { return debug_mode_.load(std::memory_order_relaxed); }
    bool log_folder_usable() const noexcept { return log_folder_usable_.load(std::memory_order_acquire); }
    sz::string log_folder() const;
    /// A copy of the level map (for reports and tests).
    Level_Map levels() const;

    /// The one log object of the process.
    static Debug_Log& global();

private:
    void write_channel(Channel_Index ch, int32_t indent, const char* format, va_list args);
    std::shared_ptr<std::FILE> open_log_file(const sz::string& path);
    /// The files a tag line goes to (the tag's, opened at its first line,
    /// and the main log). Called with `mutex_` held.
    void tag_files(std::string_view tag, std::shared_ptr<std::FILE>& tag_file, std::shared_ptr<std::FILE>& main_file);
    /// Keeps a line for `open_held_files`; false when no files are held.
    /// Called with `mutex_` held.
    bool hold_line(std::string_view tag, const sz::string& line);
    void set_levels(Level_Map levels);

    mutable std::mutex mutex_; // guards every field below except the atomics
    Log_Channel channels_[k_channel_count];
    sz::string log_folder_;
    std::atomic<bool> log_folder_usable_{false};
    std::atomic<int32_t> debug_mode_{0};
    std::atomic<Console> echo_console_{Console::standard_output};
    std::atomic<Console> line_console_{Console::standard_output};
    // The level map is replaced whole, never edited in place, so readers on
    // other threads hold a snapshot while a reconfiguration runs.
    std::atomic<std::shared_ptr<const Level_Map>> levels_;
    /// Whether the level map names any tag: the common answer of
    /// `is_enabled` (no trace tag on) without taking a snapshot of the map.
    std::atomic<bool> any_level_{false};
    boost::unordered_flat_map<sz::string, std::shared_ptr<std::FILE>, Str_Hash, Str_Equal> files_;
    boost::unordered_flat_map<sz::string, bool, Str_Hash, Str_Equal> echo_;
    /// Lines written while the files are held: tag and line.
    bool files_held_ = false;
    std::vector<std::pair<sz::string, sz::string>> held_lines_;
    std::size_t held_bytes_ = 0;
    std::size_t held_dropped_ = 0;
};

/// Short name for the process-wide log object.
inline Debug_Log& dlog() { return Debug_Log::global(); }

/// A YAML boolean as the debug configuration reads it: true only for
/// "true", "True", "TRUE", "yes", "Yes", "YES", "on", "On", "ON".
bool read_yaml_bool(std::string_view scalar) noexcept;
