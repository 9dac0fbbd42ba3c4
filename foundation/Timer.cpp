/*
 * Runs each periodic timer on a thread of its own, which sleeps until its deadline, calls the
 * shared callback with the timer's id and sleeps again. registry_ guards the maps of periods and
 * threads, and each thread's wait_mutex guards its hold state. No method holds both at once, and
 * the loop holds neither while its callback runs, so a callback may itself start, hold or stop
 * timers. A period must be set before its timer is started. The stopwatch at the end shares
 * nothing with the timers.
 */
#include "foundation/Timer.h"

#include "foundation/Debug_Log.h"
#include "platform/File_Size_Signal.h"
#include "platform/Platform.h"

#include <chrono>

namespace util {

struct ST_Timer::Timer_Thread {
    int32_t id = 0;
    int32_t period_ms = 0;
    Callback callback;
    const std::atomic<bool>* manager_stopped = nullptr;
    std::atomic<bool> stop{false};
    std::atomic<bool> finished{false};
    std::mutex wait_mutex;
    std::condition_variable wake;
    std::thread thread;
    // Guarded by `wait_mutex`: holds of `hold_timer`, a callback running,
    // and a release that starts the period again.
    int32_t holds = 0;
    bool in_callback = false;
    bool restart = false;

    // Wakes a sleeping loop early so stopping does not wait a whole period.
    void request_stop() {
        {
            // Stored under wait_mutex: otherwise the loop could find stop still false, miss the
            // notify and then sleep on, without a time limit if it is held.
            std::lock_guard lock(wait_mutex);
            stop.store(true, std::memory_order_release);
        }
        wake.notify_all();
    }

    bool should_stop() const {
        return stop.load(std::memory_order_acquire) || manager_stopped->load(std::memory_order_acquire);
    }

    void join() {
        if (thread.joinable() && thread.get_id() != std::this_thread::get_id()) thread.join();
    }
};

ST_Timer::ST_Timer(Callback callback) : callback_(std::move(callback)) {}

ST_Timer::~ST_Timer() { stop_all(); }

void ST_Timer::set_period(int32_t id, int32_t milliseconds) {
    std::lock_guard lock(registry_);
    // A running timer keeps the period copied at its start; a new value counts from the next
    // start_timer.
    periods_[id] = milliseconds;
}

bool ST_Timer::is_running(int32_t id) const {
    std::lock_guard lock(registry_);
    return running_.count(id) != 0;
}

void ST_Timer::reap_finished_locked(std::vector<std::shared_ptr<Timer_Thread>>& out) {
    for (auto it = retired_.begin(); it != retired_.end();) {
        if ((*it)->finished.load(std::memory_order_acquire)) {
            out.push_back(std::move(*it));
            it = retired_.erase(it);
        } else {
            ++it;
        }
    }
}

void ST_Timer::start_timer(int32_t id) {
    std::vector<std::shared_ptr<Timer_Thread>> finished;
    {
        std::lock_guard lock(registry_);
        // stop_all sets stopped_ before it takes registry_, so a start either sees the flag here
        // or has its thread in running_ when stop_all collects them.
        if (stopped_.load(std::memory_order_acquire)) return;
        reap_finished_locked(finished);
        auto period = periods_.find(id);
        if (period == periods_.end()) {
            print_error_guarded("Timer properties not set for ID %d\n", id);
            return;
        }
        if (running_.count(id)) {
            print_error_guarded("Timer ID %d already started\n", id);
            return;
        }
        auto t = std::make_shared<Timer_Thread>();
        t->id = id;
        t->period_ms = period->second;
        t->callback = callback_;
        t->manager_stopped = &stopped_;
        try {
            t->thread = std::thread(run_loop, t);
        } catch (const std::exception& e) {
            print_error_guarded("Timer ID %d failed to start: %s\n", id, e.what());
            return;
        }
        running_.emplace(id, std::move(t));
    }
    for (auto& t : finished) t->join();
}

void ST_Timer::run_loop(std::shared_ptr<Timer_Thread> t) {
    std::unique_lock lock(t->wait_mutex);
    while (!t->should_stop()) {
        // With a period of 100 ms and a callback of 30 ms, callbacks start about 130 ms apart. A
        // period of 0 or less is already over, so they follow without a pause.
        auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(t->period_ms);
        // A hold does not wake the loop, which meets it at the deadline; the last release does.
        // With a period of 100 ms, a hold at 20 and its release at 50, restart ends this wait, the
        // wait below returns at once, and the next callback comes at 150.
        t->wake.wait_until(lock, deadline, [&] { return t->should_stop() || t->restart; });
        if (t->should_stop()) break;
        if (t->restart || t->holds > 0) {
            // Held: wait for the last release, then a whole period.
            t->wake.wait(lock, [&] { return t->should_stop() || t->holds == 0; });
            t->restart = false;
            continue;
        }
        if (t->callback) {
            t->in_callback = true;
            lock.unlock();
            try {
                t->callback(t->id);
            } catch (...) {
                // A failing callback must not end the timer; the callback
                // reports its own problems.
            }
            lock.lock();
            t->in_callback = false;
            t->wake.notify_all();
        }
    }
    lock.unlock();
    t->finished.store(true, std::memory_order_release);
}

bool ST_Timer::hold_timer(int32_t id) {
    std::shared_ptr<Timer_Thread> t;
    {
        std::lock_guard lock(registry_);
        auto it = running_.find(id);
        if (it == running_.end()) return false;
        t = it->second;
    }
    std::unique_lock lock(t->wait_mutex);
    // Counted before the wait, which gives up the mutex: the loop then finds the hold and starts
    // no further callback.
    ++t->holds;
    if (t->thread.get_id() != std::this_thread::get_id())
        t->wake.wait(lock, [&] { return !t->in_callback || t->should_stop(); });
    return true;
}

void ST_Timer::release_timer(int32_t id) {
    std::shared_ptr<Timer_Thread> t;
    {
        std::lock_guard lock(registry_);
        auto it = running_.find(id);
        if (it == running_.end()) return;
        t = it->second;
    }
    {
        std::lock_guard lock(t->wait_mutex);
        // With two holds, the first release goes from 2 to 1 and returns, and the second reaches 0
        // and restarts the period. A release without a hold changes nothing.
        if (t->holds == 0 || --t->holds > 0) return;
        t->restart = true;
    }
    t->wake.notify_all();
}

void ST_Timer::stop_timer(int32_t id) {
    std::shared_ptr<Timer_Thread> t;
    {
        std::lock_guard lock(registry_);
        auto it = running_.find(id);
        if (it == running_.end()) return;
        t = std::move(it->second);
        // Erased before the join, so the id can be started again while the old thread is still
        // finishing its last callback.
        running_.erase(it);
        if (t->thread.get_id() == std::this_thread::get_id()) {
            // Stopped from its own callback: the loop ends when the callback
            // returns; the thread is joined later, never left detached.
            t->stop.store(true, std::memory_order_release);
            retired_.push_back(t);
            return;
        }
    }
    t->request_stop();
    t->join();
}

void ST_Timer::stop_all() {
    if (stopped_.exchange(true, std::memory_order_acq_rel)) return;
    dlog().print_tag("sys", 0, "Stopping all timers.");
    std::vector<std::shared_ptr<Timer_Thread>> all;
    {
        std::lock_guard lock(registry_);
        for (auto& [id, t] : running_) all.push_back(t);
        for (auto& t : retired_) all.push_back(t);
        running_.clear();
        retired_.clear();
        periods_.clear();
    }
    // Ask all of them before joining any, so the waits overlap instead of adding up. stopped_
    // alone would not wake a sleeping loop.
    for (auto& t : all) t->request_stop();
    for (auto& t : all) {
        if (t->thread.joinable() && t->thread.get_id() == std::this_thread::get_id()) {
            // stop_all from inside a callback: the loop ends after it returns.
            t->thread.detach();
        } else {
            t->join();
        }
    }
}

} // namespace util

// Leaves the results of the last stop in place, so get returns them until the next stop.
void Stopwatch::start() noexcept { start_ = stop_ = platform::monotonic_ns(); }

void Stopwatch::stop() noexcept {
    stop_ = platform::monotonic_ns();
    elapsed_ = stop_ - start_;
    // An elapsed time of 2,500,000 ns gives 2.5 ms, 2500 us and 0.0025 s.
    const double e = static_cast<double>(static_cast<uint64_t>(elapsed_));
    ms_ = e * 1e-6;
    us_ = e * 1e-3;
    ns_ = e;
    s_ = e * 1e-9;
}

double Stopwatch::get(int unit) const noexcept {
    switch (unit) {
    case k_seconds: return s_;
    case k_milliseconds: return ms_;
    case k_microseconds: return us_;
    case k_nanoseconds: return ns_;
    default: return 0.0;
    }
}
