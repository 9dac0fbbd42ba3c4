#pragma once
// Counts the frames windows of any client show, as the X server sees them:
// the DAMAGE extension reports every change of a window's contents, and a
// burst of reports (a buffer swap, a few put-image requests within a few
// milliseconds) is one frame. An identical picture drawn again counts as a
// frame too. Uses a connection of its own; one thread.

#include <cstdint>
#include <map>
#include <string>

typedef struct _XDisplay Display;

namespace orva_bench {

class X_Frame_Counter {
public:
    /// Connects to `display` (empty: $DISPLAY); `ok()` false when the server
    /// has no DAMAGE extension or cannot be reached.
    explicit X_Frame_Counter(const std::string& display = {});
    ~X_Frame_Counter();
    X_Frame_Counter(const X_Frame_Counter&) = delete;
    X_Frame_Counter& operator=(const X_Frame_Counter&) = delete;

    bool ok() const { return event_base_ >= 0; }
    /// Starts counting the frames of `window`.
    bool watch(unsigned long window);
    /// Reads the reports that arrived (call often; bursts are told apart by
    /// the server's timestamps, not by when they are read).
    void pump();
    /// Frames of `window` since it was watched (after a `pump`).
    int64_t frames(unsigned long window) const;

    /// The first child window of `parent` (an embedded editor); 0 when none.
    unsigned long first_child(unsigned long parent) const;
    /// A top-level window whose name is `title`; 0 when none.
    unsigned long find_named(const std::string& title) const;

private:
    struct Window_Count {
        unsigned long damage = 0;
        int64_t frames = 0;
        long last_ms = -1000000;
    };
    Display* dpy_ = nullptr;
    int major_ = 0;
    int event_base_ = -1;
    std::map<unsigned long, Window_Count> windows_;
};

} // namespace orva_bench
