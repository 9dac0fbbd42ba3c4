#include "platform/File_Size_Signal.h"

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <ctime>
#include <pthread.h>

namespace {

sigset_t only_file_size_signal() {
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGXFSZ);
    return set;
}

/// Guards of this thread that found the signal blocked or blocked it, and
/// are still in scope.
thread_local int t_blocking_guards = 0;

} // namespace

File_Size_Signal_Block::File_Size_Signal_Block() noexcept {
    if (t_blocking_guards > 0) {
        counted_ = true;
        ++t_blocking_guards;
        return;
    }
    const sigset_t set = only_file_size_signal();
    sigset_t before;
    if (::pthread_sigmask(SIG_BLOCK, &set, &before) == 0) {
        blocked_here_ = !sigismember(&before, SIGXFSZ);
        counted_ = true; // blocked for this guard's life, by it or before it
        ++t_blocking_guards;
    }
}

File_Size_Signal_Block::~File_Size_Signal_Block() {
    if (counted_) --t_blocking_guards;
    if (!blocked_here_) return;
    const int saved = errno;
    const sigset_t set = only_file_size_signal();
    sigset_t pending;
    if (::sigpending(&pending) == 0 && sigismember(&pending, SIGXFSZ)) {
        // Taken without waiting: one pending instance at most per thread.
        const timespec now{};
        while (::sigtimedwait(&set, nullptr, &now) == SIGXFSZ) {
        }
    }
    ::pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
    errno = saved;
}

void print_error_guarded(const char* format, ...) {
    const File_Size_Signal_Block file_size_guard;
    va_list args;
    va_start(args, format);
    std::vfprintf(stderr, format, args);
    va_end(args);
    std::fflush(stderr);
}
