#pragma once
// The render/update lock between the frame (render side, UI thread) and
// parameter-driven view updates (update side, any thread but the audio
// thread). The render side waits without limit while an update holds the
// lock; the update side never waits for another update and waits at most
// `timeout_ms` for a frame. A failed update-side acquisition is not a reason
// to skip work: the caller goes on without the lock.
//
// Each side releases only what it took: the guard remembers whether it
// acquired, and the flags are cleared only by their owner. A parameter change
// made on the UI thread inside a frame (the frame's own thread holds the
// render side) fails at once instead of stalling the frame for the time-out,
// as does a change nested in an update on the same thread. An update on
// another thread waits (within the time-out) for the one that holds the
// lock, so two threads never refresh the views together.

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>

namespace QEV::UI {

struct UI_Sync {
    uint64_t timeout_ms = 50;
    std::mutex mutex;
    std::condition_variable cond;
    std::atomic<bool> render_busy{false};
    std::atomic<bool> update_busy{false};
    /// The threads that hold the sides (valid while their flag is set).
    std::thread::id render_owner;
    std::thread::id update_owner;
    /// Set (release) after every update-side section, taken or not: the
    /// views may have changed, so the next frame must be drawn. The frame
    /// clears it (acquire) before it draws.
    std::atomic<bool> changed{true};
};

/// Waits while an update holds the lock, then takes the render side. [main-thread]
void ui_sync_acquire_render(UI_Sync& s);
/// False at once when the calling thread itself holds either side (a nested
/// change, or a change made inside its own frame); else waits at most
/// `timeout_ms` for the frame and any other thread's update to end, false
/// when they outlast it. [any-thread & not audio-thread]
bool ui_sync_acquire_update(UI_Sync& s);
void ui_sync_release_render(UI_Sync& s);
void ui_sync_release_update(UI_Sync& s);

/// Scoped hold of one side of the lock. Mode 0 render, 1 update, other modes
/// take nothing. Releases its side on scope end only when it acquired it.
class UI_Sync_Guard {
public:
    enum Mode : int32_t { k_render = 0, k_update = 1 };
    /// Logs "Failed to acquire update lock" / "[caller]" under "UI.SYNC" at
    /// level 1 when the update side could not be had.
    UI_Sync_Guard(UI_Sync& lock, int32_t mode, const char* caller);
    ~UI_Sync_Guard();
    UI_Sync_Guard(const UI_Sync_Guard&) = delete;
    UI_Sync_Guard& operator=(const UI_Sync_Guard&) = delete;

    bool acquired() const noexcept { return acquired_; }
    /// Releases early (idempotent). An update-side guard marks the views
    /// changed here, also when it could not take the lock (the caller went on
    /// without it).
    void unlock();

private:
    UI_Sync* lock_;
    int32_t mode_;
    bool acquired_ = false;
    bool marked_ = false;
};

} // namespace QEV::UI
