/*
 * Formats log lines and sends them to consoles and files by three routes: fixed channels, tags
 * with a file each plus the main log, and plain console text. Each route builds the full line
 * first, picks up its handles under `mutex_` and writes after letting go, and shared ownership
 * keeps a file open until its last writer is done. File lines can take a detour: a thread's open
 * batch gathers them for fewer writes, and before the log folder is opened they are held in memory
 * until `open_held_files` replays them. Tag levels live in a separate immutable map that is
 * swapped whole and read without the mutex.
 */
#include "foundation/Debug_Log.h"

#include "platform/File_Size_Signal.h"

#include <algorithm>
#include <cstdarg>

namespace {

constexpr const char* k_main_log_tag = "sys";
/// Longest text of one console line, without its indent and line feed.
constexpr std::size_t k_max_console_text = 9999;

void write_flush(std::FILE* f, const sz::string& line) {
    // Callers pass whatever handle they found; a null one means that this output is not in use.
    if (!f) return;
    // A log past the file-size limit loses lines; the process goes on.
    const File_Size_Signal_Block file_size_guard;
    std::fwrite(line.data(), 1, line.size(), f);
    std::fflush(f);
}

} // namespace

/// Lines for the log files held by this thread's open `Line_Batch`: per
/// file (kept open meanwhile), its text in the order written.
struct Batched_Lines {
    // Holding the shared handle keeps a log that has been replaced meanwhile open until its
    // batched text is written.
    std::vector<std::pair<std::shared_ptr<std::FILE>, sz::string>> files;
    std::size_t bytes = 0;
};

namespace {

thread_local Batched_Lines* t_batch = nullptr;

/// Writes each file's batched text with one write, and forgets it.
void write_batch(Batched_Lines& b) {
    if (b.files.empty()) return;
    const File_Size_Signal_Block file_size_guard;
    for (auto& [file, text] : b.files) write_flush(file.get(), text);
    b.files.clear();
    b.bytes = 0;
}

/// A log-file line: into this thread's batch when one is open, else
/// written at once.
void write_file_line(const std::shared_ptr<std::FILE>& f, const sz::string& line) {
    if (!f) return;
    Batched_Lines* b = t_batch;
    if (!b) {
        write_flush(f.get(), line);
        return;
    }
    // Files are told apart by handle, not by path, so a log reopened during the batch gets its own
    // entry and the older text still goes to the older file.
    auto it = std::find_if(b->files.begin(), b->files.end(), [&](const auto& e) { return e.first == f; });
    if (it == b->files.end()) it = b->files.insert(b->files.end(), {f, sz::string()});
    it->second.append(as_view(line));
    b->bytes += line.size();
    // The limit counts the text of all files together, and reaching it writes them all; the batch
    // then stays open and starts again from empty.
    if (b->bytes >= Debug_Log::Line_Batch::k_max_bytes) write_batch(*b);
}

/// The stream console `c` gives `line` (indent tabs first); null for none.
std::FILE* console_stream(Debug_Log::Console c, std::string_view line) {
    switch (c) {
    case Debug_Log::Console::standard_output: return stdout;
    case Debug_Log::Console::standard_error: return stderr;
    case Debug_Log::Console::errors_only: {
        // Indent is skipped before the test, so two tabs and "error: x" go to standard error while
        // "an error" goes nowhere. For a line of tabs only, the search gives npos, which `substr`
        // would reject with an exception; the line's size gives an empty text instead.
        const std::size_t at = line.find_first_not_of('\t');
        const std::string_view text = line.substr(at == std::string_view::npos ? line.size() : at);
        return text.starts_with("error") || text.starts_with("warning") ? stderr : nullptr;
    }
    case Debug_Log::Console::none: return nullptr;
    }
    return nullptr;
}

} // namespace

// Starts with an empty map, not a null pointer, so readers can dereference it without a check.
Debug_Log::Debug_Log() : levels_(std::make_shared<const Level_Map>()) {}

Debug_Log::~Debug_Log() {
    std::lock_guard lock(mutex_);
    // Shared handles close when their last holder drops them; flush here so a
    // handle still held elsewhere has its lines on disk.
    for (auto& ch : channels_)
        if (ch.file) std::fflush(ch.file.get());
    for (auto& [tag, f] : files_)
        if (f) std::fflush(f.get());
}

Debug_Log& Debug_Log::global() {
    static Debug_Log log;
    return log;
}

bool Debug_Log::is_enabled(std::string_view tag, int32_t level) const noexcept {
    // A cheap way out while no tag has a level: the shared map is not touched at all.
    if (!any_level_.load(std::memory_order_acquire)) return false;
    auto levels = levels_.load(std::memory_order_acquire);
    if (levels->empty()) return false;
    auto it = levels->find(tag);
    // A level includes those below it: a tag set to 2 is enabled for 1 and 2 but not for 3. An
    // unlisted tag is disabled at any level.
    return it != levels->end() && it->second >= level;
}

void Debug_Log::set_levels(Level_Map levels) {
    const bool any = !levels.empty();
    // The map goes in before the flag, so a thread that sees the flag raised here also finds the
    // new map. A thread that still sees an old raised flag after the levels are emptied is stopped
    // by the empty check in `is_enabled`.
    levels_.store(std::make_shared<const Level_Map>(std::move(levels)), std::memory_order_release);
    any_level_.store(any, std::memory_order_release);
}

Debug_Log::Level_Map Debug_Log::levels() const { return *levels_.load(std::memory_order_acquire); }

sz::string Debug_Log::log_folder() const {
    std::lock_guard lock(mutex_);
    return log_folder_;
}

std::shared_ptr<std::FILE> Debug_Log::open_log_file(const sz::string& path) {
    // Opening empties an existing file, so each open begins a new log. The stream is unbuffered,
    // and the last holder of the handle closes it.
    std::FILE* f = std::fopen(path.c_str(), "w");
    if (!f) return {};
    std::setvbuf(f, nullptr, _IONBF, 0);
    return std::shared_ptr<std::FILE>(f, [](std::FILE* p) { std::fclose(p); });
}

void Debug_Log::write_channel(Channel_Index ch, int32_t indent, const char* format, va_list args) {
    std::FILE* console;
    std::shared_ptr<std::FILE> file;
    {
        std::lock_guard lock(mutex_);
        console = channels_[ch].console;
        file = channels_[ch].file;
    }
    sz::string line;
    // Formatted once for both outputs, because `args` cannot be read a second time without a copy.
    format_log_line(line, indent, format, args);
    // A console copy configured on standard output follows the echo console.
    if (console == stdout) console = console_stream(echo_console_.load(std::memory_order_relaxed), as_view(line));
    write_flush(console, line);
    write_file_line(file, line);
}

void Debug_Log::write_console_text(int32_t indent, bool line_feed, const char* format, va_list args) {
    sz::string line;
    format_log_line(line, indent, format, args);
    // The feed is removed before the length is cut and added back afterwards, so a cut line still
    // ends properly. With an indent of 2 at most 10001 characters stay, the tabs not counting
    // towards the limit.
    line.pop_back(); // the line feed
    const auto tabs = static_cast<std::size_t>(std::max(indent, 0));
    if (line.size() > tabs + k_max_console_text) line.resize(tabs + k_max_console_text);
    if (line_feed) line.push_back('\n');
    const Console c = line_console_.load(std::memory_order_relaxed);
    write_flush(console_stream(c, as_view(line)), line);
    // Text shown on standard output is not logged as well. With any other console setting it goes
    // to the main log, or is held for it, even if the console showed it.
    if (c == Console::standard_output) return;
    std::shared_ptr<std::FILE> main_file;
    {
        std::lock_guard lock(mutex_);
        if (hold_line(k_main_log_tag, line)) return;
        if (auto m = files_.find(std::string_view(k_main_log_tag)); m != files_.end()) main_file = m->second;
    }
    write_file_line(main_file, line);
}

void Debug_Log::print(int32_t indent, const char* format, ...) {
    va_list args;
    va_start(args, format);
    write_channel(k_std, indent, format, args);
    va_end(args);
}

void Debug_Log::print_error(int32_t indent, const char* format, ...) {
    va_list args;
    va_start(args, format);
    write_channel(k_error, indent, format, args);
    va_end(args);
}

void Debug_Log::print_tag(std::string_view tag, int32_t indent, const char* format, ...) {
    va_list args;
    va_start(args, format);
    vprint_tag(tag, indent, format, args);
    va_end(args);
}

// The caller holds `mutex_`, since a tag's first line inserts into `files_`. Either handle may
// come back null, which the writers accept.
void Debug_Log::tag_files(std::string_view tag, std::shared_ptr<std::FILE>& tag_file,
                          std::shared_ptr<std::FILE>& main_file) {
    auto it = files_.find(tag);
    if (it == files_.end()) {
        // With no usable folder nothing is stored, so the tag's file can still be opened by a
        // later line once the folder is usable.
        if (log_folder_usable_.load(std::memory_order_relaxed)) {
            sz::string path = log_folder_;
            path.append("/").append(tag).append(".log");
            // Stored also when the open failed, so it is not retried this run.
            it = files_.emplace(sz::string(tag), open_log_file(path)).first;
            tag_file = it->second;
        }
    } else {
        tag_file = it->second;
    }
    // The main log is the "sys" tag's own file: a "sys" line is written once.
    if (tag != k_main_log_tag) {
        auto m = files_.find(std::string_view(k_main_log_tag));
        if (m != files_.end()) main_file = m->second;
    }
}

// The caller holds `mutex_`. True means the line was taken over and must not go to a file now,
// even if the limit made it drop out again at once.
bool Debug_Log::hold_line(std::string_view tag, const sz::string& line) {
    if (!files_held_) return false;
    held_lines_.emplace_back(sz::string(tag), line);
    held_bytes_ += line.size() + tag.size();
    std::size_t drop = 0;
    // The oldest lines give way first. If the limit were 100, a held 60 followed by a new 50 would
    // drop the 60 and keep 50. They are counted first and erased together, so the remaining lines
    // move only once.
    while (held_bytes_ > k_max_held_bytes && drop < held_lines_.size()) {
        held_bytes_ -= held_lines_[drop].first.size() + held_lines_[drop].second.size();
        ++drop;
    }
    if (drop > 0) {
        held_lines_.erase(held_lines_.begin(), held_lines_.begin() + static_cast<std::ptrdiff_t>(drop));
        held_dropped_ += drop;
    }
    return true;
}

void Debug_Log::vprint_tag(std::string_view tag, int32_t indent, const char* format, va_list args) {
    sz::string line;
    format_log_line(line, indent, format, args);
    std::shared_ptr<std::FILE> tag_file;
    std::shared_ptr<std::FILE> main_file;
    bool echo = false;
    bool held = false;
    {
        // The lookup-and-insert of a new tag is guarded; the writes below are
        // not, so a slow disk never blocks another thread's first line.
        std::lock_guard lock(mutex_);
        // A held line skips `tag_files`, so no file is opened for it, but its console echo still
        // happens now. That is why the later replay writes to files only.
        held = hold_line(tag, line);
        if (!held) tag_files(tag, tag_file, main_file);
        auto e = echo_.find(tag);
        echo = e != echo_.end() && e->second;
    }
    if (echo) {
        const Console c = echo_console_.load(std::memory_order_relaxed);
        std::FILE* stream = console_stream(c, as_view(line));
        // A tag the debug configuration enables shows every line.
        if (!stream && c == Console::errors_only && is_enabled(tag, 1)) stream = stderr;
        write_flush(stream, line);
    }
    if (held) return;
    write_file_line(tag_file, line);
    write_file_line(main_file, line);
}

Debug_Log::Line_Batch::Line_Batch() {
    // A batch inside another one on the same thread does nothing: its `lines_` stays null, its
    // destructor returns at once, and the outer batch writes everything.
    if (t_batch) return;
    lines_ = std::make_unique<Batched_Lines>();
    t_batch = lines_.get();
}

Debug_Log::Line_Batch::~Line_Batch() {
    if (!lines_) return;
    // The pointer belongs to the thread, so a batch has to end on the thread that opened it. It is
    // cleared before the lines are freed, so later lines are written directly.
    t_batch = nullptr;
    write_batch(*lines_);
}

int32_t Debug_Log::open_held_files() {
    sz::string folder;
    int32_t mode = 0;
    bool held = false;
    {
        std::lock_guard lock(mutex_);
        if (!files_held_ && held_lines_.empty()) return k_ok;
        held = files_held_;
        folder = log_folder_;
        mode = debug_mode_.load(std::memory_order_relaxed);
    }
    // Called without the mutex because `configure` locks it itself. The empty debug folder does no
    // harm: lines are held in mode 1, which returns before that folder is used.
    const int32_t result = held ? configure(mode, sz::string(), folder, Log_Files::open) : k_ok;
    std::vector<std::pair<sz::string, sz::string>> lines;
    std::size_t dropped = 0;
    {
        std::lock_guard lock(mutex_);
        // Taken out in one swap, so the file writes below run without the lock and lines logged
        // meanwhile go their normal way.
        lines.swap(held_lines_);
        held_bytes_ = 0;
        dropped = std::exchange(held_dropped_, 0);
    }
    // Written ahead of the replay because the dropped lines were the oldest.
    if (dropped > 0) print_tag(k_main_log_tag, 0, "(%zu earlier lines of the log were not kept)", dropped);
    for (const auto& [tag, line] : lines) {
        std::shared_ptr<std::FILE> tag_file, main_file;
        {
            std::lock_guard lock(mutex_);
            // Looked up for each line, as the first line of a tag is what creates its file.
            tag_files(as_view(tag), tag_file, main_file);
        }
        write_flush(tag_file.get(), line);
        write_flush(main_file.get(), line);
    }
    return result;
}

void Debug_Log::set_echo(std::string_view tag, bool echo) {
    std::lock_guard lock(mutex_);
    // Storing false has the same effect as having no entry: `vprint_tag` echoes only for a stored
    // true.
    echo_[sz::string(tag)] = echo;
}

void print_line(int32_t indent, const char* format, ...) {
    va_list args;
    va_start(args, format);
    dlog().write_console_text(indent, true, format, args);
    va_end(args);
}

void print_text(int32_t indent, const char* format, ...) {
    va_list args;
    va_start(args, format);
    dlog().write_console_text(indent, false, format, args);
    va_end(args);
}

bool read_yaml_bool(std::string_view s) noexcept {
    static constexpr std::string_view k_true[] = {"true", "True", "TRUE", "yes", "Yes",
                                                  "YES",  "on",   "On",   "ON"};
    // Just these spellings count, compared exactly; "1", "y", "tRUE" and empty text all read as
    // false.
    for (auto t : k_true)
        if (s == t) return true;
    return false;
}
