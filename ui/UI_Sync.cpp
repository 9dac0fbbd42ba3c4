/*
 * Hands the views back and forth between frame and updates with two busy flags, changed under one
 * mutex and announced through one condition variable. The guard takes a side in its constructor
 * and gives it back in `unlock`, which the destructor also calls.
 */
#include "ui/UI_Sync.h"

#include "foundation/Debug_Log.h"

#include <chrono>

namespace QEV::UI {

void ui_sync_acquire_render(UI_Sync& s) {
    std::unique_lock lock(s.mutex);
    // Waits for updates only and does not test `render_busy`, so it relies on a single frame
    // thread. A thread that holds the update side must not call this, as its own flag would never
    // clear.
    s.cond.wait(lock, [&] { return !s.update_busy.load(std::memory_order_acquire); });
    s.render_owner = std::this_thread::get_id();
    s.render_busy.store(true, std::memory_order_release);
}

bool ui_sync_acquire_update(UI_Sync& s) {
    std::unique_lock lock(s.mutex);
    const auto me = std::this_thread::get_id();
    auto busy_render = [&] { return s.render_busy.load(std::memory_order_acquire); };
    auto busy_update = [&] { return s.update_busy.load(std::memory_order_acquire); };
    // A thread cannot wait for itself.
    if ((busy_render() && s.render_owner == me) || (busy_update() && s.update_owner == me)) return false;
    if (busy_render() || busy_update()) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(s.timeout_ms);
        s.cond.wait_until(lock, deadline, [&] { return !busy_render() && !busy_update(); });
        // The mutex is held again after the wait, so this test tells a time-out from a release
        // that came just in time.
        if (busy_render() || busy_update()) return false;
    }
    s.update_owner = me;
    s.update_busy.store(true, std::memory_order_release);
    return true;
}

void ui_sync_release_render(UI_Sync& s) {
    {
        std::lock_guard lock(s.mutex);
        s.render_busy.store(false, std::memory_order_release);
        s.render_owner = std::thread::id();
    }
    // Notified after the mutex is released, so a woken thread need not block on it again.
    s.cond.notify_all();
}

void ui_sync_release_update(UI_Sync& s) {
    {
        std::lock_guard lock(s.mutex);
        s.update_busy.store(false, std::memory_order_release);
        s.update_owner = std::thread::id();
    }
    s.cond.notify_all();
}

UI_Sync_Guard::UI_Sync_Guard(UI_Sync& lock, int32_t mode, const char* caller) : lock_(&lock), mode_(mode) {
    auto& log = dlog();
    const bool trace = log.is_enabled("UI.SYNC", 1);
    if (mode == k_render) {
        ui_sync_acquire_render(lock);
        acquired_ = true;
    } else if (mode == k_update) {
        acquired_ = ui_sync_acquire_update(lock);
        if (!acquired_ && trace) {
            log.print(0, "Failed to acquire update lock");
            log.print(1, "[%s]", caller ? caller : "");
        }
    }
}

UI_Sync_Guard::~UI_Sync_Guard() { unlock(); }

void UI_Sync_Guard::unlock() {
    // Marked before the release, so a frame waiting for the lock can already see the change.
    if (mode_ == k_update && !marked_) {
        marked_ = true;
        lock_->changed.store(true, std::memory_order_release);
    }
    if (!acquired_) return;
    acquired_ = false;
    if (mode_ == k_render) ui_sync_release_render(*lock_);
    else ui_sync_release_update(*lock_);
}

} // namespace QEV::UI
