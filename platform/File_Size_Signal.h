#pragma once
// Writes past the process's file-size limit (RLIMIT_FSIZE, `ulimit -f`)
// raise SIGXFSZ, whose default ends the process. The plug-ins run inside a
// host's process and may not change its signal handling, so every write of
// the program holds this guard instead: the signal stays blocked in the
// writing thread while it writes, the write fails with EFBIG (reported like
// a full disk), and a signal the writes raised is taken before the thread's
// mask is restored, so it never reaches the host.
//
// Guards nest: inside a guard of the same thread that holds the signal
// blocked, a further guard makes no system call (a start-up that writes
// many log lines holds one guard around them all, and a signal they raise
// is taken when that outer guard ends).

#include <csignal>

class File_Size_Signal_Block {
public:
    /// Blocks SIGXFSZ in the calling thread unless it is blocked already.
    /// [any-thread]
    File_Size_Signal_Block() noexcept;
    /// Takes a SIGXFSZ raised meanwhile and unblocks it again (only when this
    /// guard blocked it).
    ~File_Size_Signal_Block();
    File_Size_Signal_Block(const File_Size_Signal_Block&) = delete;
    File_Size_Signal_Block& operator=(const File_Size_Signal_Block&) = delete;

private:
    bool blocked_here_ = false;
    /// Counted among this thread's guards that hold the signal blocked.
    bool counted_ = false;
};

/// Formats a line (the caller gives its line feed) onto standard error and
/// flushes it, holding the guard: standard error may be a file that has
/// reached the limit, and the line is then lost instead of the process.
/// [any-thread]
[[gnu::format(printf, 1, 2)]] void print_error_guarded(const char* format, ...);
