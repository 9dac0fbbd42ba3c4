#pragma once
// Limits the size of files this process writes (RLIMIT_FSIZE holds for root
// too, unlike permission bits): a write past the limit fails with EFBIG, as
// on a full disk, instead of ending the process with SIGXFSZ.

#include <csignal>
#include <sys/resource.h>

namespace testsupport {

class File_Size_Limit {
public:
    explicit File_Size_Limit(rlim_t bytes) {
        ::getrlimit(RLIMIT_FSIZE, &old_);
        old_signal_ = std::signal(SIGXFSZ, SIG_IGN);
        rlimit lim = old_;
        lim.rlim_cur = bytes;
        ::setrlimit(RLIMIT_FSIZE, &lim);
    }
    ~File_Size_Limit() {
        ::setrlimit(RLIMIT_FSIZE, &old_);
        std::signal(SIGXFSZ, old_signal_);
    }
    File_Size_Limit(const File_Size_Limit&) = delete;
    File_Size_Limit& operator=(const File_Size_Limit&) = delete;

private:
    rlimit old_{};
    void (*old_signal_)(int) = SIG_DFL;
};

} // namespace testsupport
