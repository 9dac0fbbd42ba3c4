/*
 * Runs update functions on demand: each function has a table of flags, one per argument pair, and
 * marking a flag asks for a call with that pair. run() collects and clears the set flags, calls
 * the functions, then applies the marks made meanwhile. Those marks wait in a queue while running_
 * is set, so a function that marks itself is called again in the next run, not in the current one.
 * mutex_ guards the queue and the switch between direct and queued marking in run().
 */
#include "core/Update_Proc.h"

#include "foundation/Debug_Log.h"

#include <utility>

namespace QEV::CORE {

// The table's shape decides how many arguments the function gets: 1 x 1 none, 4 x 1 the row, 4 x 3
// row and column. Flags are allocated anew and cleared, so marks from before a repeated call are
// lost.
void UPD_FN::init(std::string_view fn_name, int32_t m, int32_t n) {
    name = sz::string(fn_name);
    if (m == 1 && n == 1) arity = 0;
    else if (m >= 2 && n == 1) arity = 1;
    else if (m >= 2 && n >= 2) arity = 2;
    // A negative size counts as 0, which leaves no flags and so nothing for run() to call.
    rows = m > 0 ? m : 0;
    cols = n > 0 ? n : 0;
    std::size_t count = static_cast<std::size_t>(rows) * static_cast<std::size_t>(cols);
    flags = std::make_unique<std::atomic<int32_t>[]>(count);
    for (std::size_t k = 0; k < count; ++k) flags[k].store(0, std::memory_order_relaxed);
}

// Only the slot that matches the arity is looked at; if it is empty, the call does nothing.
void UPD_FN::call(int32_t i, int32_t j) const {
    switch (arity) {
    case 0: if (f0) f0(); break;
    case 1: if (f1) f1(i); break;
    case 2: if (f2) f2(i, j); break;
    default: break;
    }
}

// The caller holds mutex_. An index of -1 addresses every function, and other indexes outside the
// table are ignored.
void UPD_PROC::store_all_locked(int32_t fn, int32_t value) {
    auto store = [value](UPD_FN& f) {
        for (int32_t k = 0; k < f.rows * f.cols; ++k) f.flags[static_cast<std::size_t>(k)].store(value, std::memory_order_relaxed);
    };
    if (fn == -1) {
        for (auto& f : fns_) store(f);
    } else if (fn >= 0 && static_cast<std::size_t>(fn) < fns_.size()) {
        store(fns_[static_cast<std::size_t>(fn)]);
    }
}

// Mode 0 marks one flag; mode 1 stores a value in a whole table, with the value carried in r.i.
// Indexes are checked here and not when a request is queued, so a bad one is dropped only when the
// queue is applied.
void UPD_PROC::apply_locked(const UPD_REQ& r) {
    if (r.mode == 0) {
        if (r.fn < 0 || static_cast<std::size_t>(r.fn) >= fns_.size()) return;
        UPD_FN& f = fns_[static_cast<std::size_t>(r.fn)];
        if (f.in_range(r.i, r.j)) f.flag(r.i, r.j).store(1, std::memory_order_relaxed);
    } else if (r.mode == 1) {
        store_all_locked(r.fn, r.i);
    }
}

void UPD_PROC::set_all(int32_t fn, int32_t value) {
    std::lock_guard lock(mutex_);
    if (running_.load(std::memory_order_relaxed)) requests_.push_back({0, value, fn, 1});
    else store_all_locked(fn, value);
}

// The test of running_ and the push happen under one lock, the same one run() holds while it
// collects and while it drains. A mark therefore either becomes a flag at once or is in the queue
// before run() empties it.
void UPD_PROC::set_flag(int32_t fn, int32_t i, int32_t j) {
    std::lock_guard lock(mutex_);
    UPD_REQ r{j, i, fn, 0};
    if (running_.load(std::memory_order_relaxed)) requests_.push_back(r);
    else apply_locked(r);
}

// Calls directly and leaves the flags alone, so a pending mark for the same pair still leads to a
// call in run(). Exceptions pass on to the caller.
void UPD_PROC::call_fn(int32_t fn, int32_t i, int32_t j) {
    if (fn < 0 || static_cast<std::size_t>(fn) >= fns_.size()) return;
    const UPD_FN& f = fns_[static_cast<std::size_t>(fn)];
    if (dlog().is_enabled("CORE.UPD.CALL.FN", 1)) dlog().print(1, "[%s](%d, %d)", f.name.c_str(), i, j);
    f.call(i, j);
}

// Returns the number of queued requests applied and the number of calls made, in that order.
std::pair<int32_t, int32_t> UPD_PROC::run() {
    const bool detail = dlog().is_enabled("CORE.UPD.PROC", 1);
    struct Call {
        int32_t fn, i, j;
    };
    // Calls are listed by function index, then row, then column, whatever the order of marking.
    // Several marks of one pair give a single call.
    std::vector<Call> calls;
    {
        std::lock_guard lock(mutex_);
        running_.store(true, std::memory_order_release);
        // A flag is written only when it is set (a plain read of a clear flag
        // leaves its cache line shared): an idle run touches nothing.
        for (std::size_t f = 0; f < fns_.size(); ++f) {
            UPD_FN& fn = fns_[f];
            for (int32_t i = 0; i < fn.rows; ++i)
                for (int32_t j = 0; j < fn.cols; ++j) {
                    std::atomic<int32_t>& flag = fn.flag(i, j);
                    // A negative value is cleared without leading to a call.
                    if (flag.load(std::memory_order_relaxed) != 0 && flag.exchange(0, std::memory_order_relaxed) > 0)
                        calls.push_back({static_cast<int32_t>(f), i, j});
                }
        }
    }
    // mutex_ is free during the calls, so the functions can use set_flag and set_all, and other
    // threads can mark without waiting for them.
    for (const Call& c : calls) {
        const UPD_FN& fn = fns_[static_cast<std::size_t>(c.fn)];
        if (detail) {
            if (fn.arity == 2) dlog().print(1, "- [%s]-[%d][%s] (%d, %d)", name.c_str(), c.fn, fn.name.c_str(), c.i, c.j);
            else if (fn.arity == 1) dlog().print(1, "- [%s]-[%d][%s] (%d)", name.c_str(), c.fn, fn.name.c_str(), c.i);
            else dlog().print(1, "- [%s]-[%d][%s]", name.c_str(), c.fn, fn.name.c_str());
        }
        // A throwing function must not leave the procedure running (every
        // later mark would queue forever): it is reported and the run goes on.
        try {
            fn.call(c.i, c.j);
        } catch (const std::exception& e) {
            record_failure(static_cast<std::size_t>(c.fn), e.what());
        } catch (...) {
            record_failure(static_cast<std::size_t>(c.fn), "unknown exception");
        }
    }
    int32_t request_count = 0;
    {
        std::lock_guard lock(mutex_);
        request_count = static_cast<int32_t>(requests_.size());
        // Requests are applied in order of arrival, so set_all with 0 followed by set_flag leaves
        // just that one flag set. They become flags for the next run; nothing is called here.
        while (!requests_.empty()) {
            UPD_REQ r = requests_.front();
            requests_.pop_front();
            if (detail) {
                const bool valid = r.fn >= 0 && static_cast<std::size_t>(r.fn) < fns_.size();
                const char* fn_name = valid ? fns_[static_cast<std::size_t>(r.fn)].name.c_str() : "*";
                int32_t arity = valid ? fns_[static_cast<std::size_t>(r.fn)].arity : 0;
                if (arity == 2) dlog().print(1, "+ [%s]-[%d][%s] (%d, %d)", name.c_str(), r.fn, fn_name, r.i, r.j);
                else if (arity == 1) dlog().print(1, "+ [%s]-[%d][%s] (%d)", name.c_str(), r.fn, fn_name, r.i);
                else dlog().print(1, "+ [%s]-[%d][%s]", name.c_str(), r.fn, fn_name);
            }
            apply_locked(r);
        }
        // Cleared under the same lock as the drain: otherwise a mark could be queued after the
        // loop ended and wait there for a whole further run.
        running_.store(false, std::memory_order_release);
    }
    if (!calls.empty() && detail) dlog().print(1, "[%d]", static_cast<int>(calls.size()));
    return {request_count, static_cast<int32_t>(calls.size())};
}

// Looks at flags only; requests still in the queue are counted by queued().
int32_t UPD_PROC::log_pending() {
    int32_t count = 0;
    for (std::size_t f = 0; f < fns_.size(); ++f) {
        const UPD_FN& fn = fns_[f];
        bool any = false;
        for (int32_t k = 0; k < fn.rows * fn.cols && !any; ++k)
            any = fn.flags[static_cast<std::size_t>(k)].load(std::memory_order_relaxed) > 0;
        if (!any) continue;
        dlog().print(0, "[%s][%d]", fn.name.c_str(), static_cast<int>(f));
        for (int32_t i = 0; i < fn.rows; ++i)
            for (int32_t j = 0; j < fn.cols; ++j)
                if (fn.flag_value(i, j) == 1) {
                    dlog().print(1, "(%d, %d)", i, j);
                    ++count;
                }
    }
    return count;
}

// A type of -2 stands for every type. Queued requests are not considered.
bool UPD_PROC::has_pending(int32_t t) const noexcept {
    for (const auto& fn : fns_) {
        if (t != -2 && fn.type != t) continue;
        for (int32_t k = 0; k < fn.rows * fn.cols; ++k)
            if (fn.flags[static_cast<std::size_t>(k)].load(std::memory_order_relaxed) > 0) return true;
    }
    return false;
}

// Takes -2 for every type, as has_pending does. Requests in the queue survive and can set flags
// again when run() applies them.
void UPD_PROC::clear_flags(int32_t t) noexcept {
    for (auto& fn : fns_) {
        if (t != -2 && fn.type != t) continue;
        for (int32_t k = 0; k < fn.rows * fn.cols; ++k)
            fn.flags[static_cast<std::size_t>(k)].store(0, std::memory_order_relaxed);
    }
}

// Calls the functions of one type for every argument pair, whether marked or not, and leaves their
// flags as they are. Marks made meanwhile are queued until run() drains them. The functions must
// not throw, because an exception leaving a noexcept method ends the process.
void UPD_PROC::run_type_fns(int32_t t) noexcept {
    running_.store(true, std::memory_order_release);
    for (const auto& fn : fns_) {
        if (fn.type != t) continue;
        for (int32_t i = 0; i < fn.rows; ++i)
            for (int32_t j = 0; j < fn.cols; ++j) fn.call(i, j);
    }
    running_.store(false, std::memory_order_release);
}

// Keeps only the first failure of a function, so one that throws in every run does not fill the
// list. It takes mutex_ itself and must be called without it; `fn` must be a valid index.
void UPD_PROC::record_failure(std::size_t fn, const char* what) {
    std::lock_guard lock(mutex_);
    if (fns_[fn].failed) return;
    fns_[fn].failed = true;
    failures_.emplace_back(fns_[fn].name, sz::string(what));
}

// Hands the list over and leaves an empty one. The failed marks stay, so a function already
// reported is not reported again.
std::vector<std::pair<sz::string, sz::string>> UPD_PROC::take_failures() {
    std::lock_guard lock(mutex_);
    return std::exchange(failures_, {});
}

std::size_t UPD_PROC::queued() const {
    std::lock_guard lock(mutex_);
    return requests_.size();
}

} // namespace QEV::CORE
