#pragma once
// Periodic callbacks on one thread per running timer, and a stopwatch on the
// monotonic clock.
//
// Every timer of one `util::ST_Timer` calls the same callback with its id.
// The interval between two callbacks is the period plus the callback's own
// running time (the deadline is taken after the callback returns); the first
// callback comes one period after the start. A timer held still
// (`hold_timer`) keeps its thread and runs no callback until released.

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <unordered_map>
#include <vector>

namespace util {

class ST_Timer {
public:
    using Callback = std::function<void(int)>;

    explicit ST_Timer(Callback callback);
    /// Stops and joins every timer, including one that stopped itself from
    /// its own callback, before anything the callback reaches goes away.
    ~ST_Timer();
    ST_Timer(const ST_Timer&) = delete;
    ST_Timer& operator=(const ST_Timer&) = delete;

    /// Stores the period of timer `id` in milliseconds. [any-thread]
    void set_period(int32_t id, int32_t milliseconds);
    /// Starts timer `id`. Writes a line to standard error when the id has no
    /// period or already runs; does nothing after `stop_all`. [any-thread]
    void start_timer(int32_t id);
    /// Stops timer `id` and waits for its thread. From the timer's own
    /// callback it returns at once; no callback of that timer follows, and the
    /// thread is joined by `stop_all`. [any-thread]
    void stop_timer(int32_t id);
    /// Holds timer `id` still without ending its thread: waits for a
    /// callback of it that is running (unless called from that callback)
    /// and lets none start until as many `release_timer` calls as holds.
    /// False, and nothing held, when the timer does not run. [any-thread]
    bool hold_timer(int32_t id);
    /// Ends one hold of `hold_timer`; after the last, the next callback comes
    /// one period later, as after a start. Nothing for a timer not held (or
    /// stopped meanwhile). [any-thread]
    void release_timer(int32_t id);
    /// Stops every timer for good and joins their threads. Runs once.
    void stop_all();

    bool is_running(int32_t id) const;

private:
    struct Timer_Thread;
    static void run_loop(std::shared_ptr<Timer_Thread> t);
    void reap_finished_locked(std::vector<std::shared_ptr<Timer_Thread>>& out);

    Callback callback_;
    mutable std::mutex registry_;
    std::unordered_map<int32_t, int32_t> periods_;
    std::unordered_map<int32_t, std::shared_ptr<Timer_Thread>> running_;
    // Timers stopped from their own thread: joined later, never detached.
    std::vector<std::shared_ptr<Timer_Thread>> retired_;
    std::atomic<bool> stopped_{false};
};

} // namespace util

/// Elapsed time between `start` and `stop` on the monotonic clock.
class Stopwatch {
public:
    enum Unit { k_seconds = 0, k_milliseconds = 1, k_microseconds = 2, k_nanoseconds = 3 };

    void start() noexcept;
    void stop() noexcept;
    /// Elapsed time of the last stop in the unit; 0.0 for an unknown unit.
    double get(int unit) const noexcept;
    int64_t elapsed_ns() const noexcept { return elapsed_; }

private:
    int64_t start_ = 0;
    int64_t stop_ = 0;
    int64_t elapsed_ = 0;
    double ms_ = 0.0, us_ = 0.0, ns_ = 0.0, s_ = 0.0;
};
