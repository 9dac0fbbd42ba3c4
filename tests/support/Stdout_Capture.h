#pragma once
// The process's standard output (file descriptor 1) redirected into a
// temporary file, as a host's plug-in scanner reads a plug-in's output: what
// anything in the process writes there, C streams or plain writes, is
// caught, and nothing reaches the test's own output meanwhile.

#include "support/Temp_Dir.h"

#include <string>

namespace testsupport {

class Stdout_Capture {
public:
    /// Starts the redirection (stdout flushed first).
    Stdout_Capture();
    /// Ends it when `finish` was not called.
    ~Stdout_Capture();
    Stdout_Capture(const Stdout_Capture&) = delete;
    Stdout_Capture& operator=(const Stdout_Capture&) = delete;

    bool ok() const { return saved_fd_ >= 0; }
    /// Ends the redirection and returns every byte written meanwhile.
    std::string finish();

private:
    Temp_Dir dir_;
    int saved_fd_ = -1;
};

} // namespace testsupport
