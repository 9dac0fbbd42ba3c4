#pragma once
// The system's save-file dialog, shown by a child process (zenity) so the
// caller never blocks: create it, poll `ready` from a timer, then read
// `result`. Arguments go to the child as a list, never through a shell.

#include <memory>
#include <string>
#include <sys/types.h>

namespace platform {

class Save_Dialog {
public:
    virtual ~Save_Dialog() = default;
    /// Opens the dialog: title, proposed path, one filter (label and
    /// patterns such as "*.yaml"); `force_overwrite` skips the replace question.
    /// False when the dialog cannot be shown ("not available").
    virtual bool open(const std::string& title, const std::string& default_path, const std::string& filter_label,
                      const std::string& filter_pattern, bool force_overwrite) = 0;
    /// True once the dialog has closed; waits at most `timeout_ms`.
    virtual bool ready(int timeout_ms) = 0;
    /// The chosen path; empty when cancelled or failed.
    virtual std::string result() = 0;
    /// Closes the dialog without a result.
    virtual void kill() = 0;
};

/// The zenity dialog; `open` fails (and logs) when zenity is not installed.
std::unique_ptr<Save_Dialog> make_zenity_save_dialog();

/// True when a zenity program is found on the search path.
bool zenity_available();

} // namespace platform
