#pragma once
// Update procedures: parameter changes set dirty flags of update functions;
// a later run (timer 0 for the core's procedures) calls every flagged
// function once per flagged element.
//
// Threads: marks (`set_flag`, `set_all`) come from any thread at any time,
// also from inside an update function. A mark made while a run is under way
// is queued as a request and applied when that run ends, so it takes effect
// at the next run and is never lost to the run's clearing of flags. Marking,
// collecting, the running flag and the request queue form one critical
// section per procedure; it is never held while an update function is called.

#include "foundation/Str.h"

#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

namespace QEV::CORE {

/// One update function: a name, an arity (0: f(), 1: f(i), 2: f(i, j)), a
/// type (-1 plain, 0 "CONF", 1 "PROP" in the DSP contexts) and an M x N
/// array of dirty flags (a value above 0 marks an element).
struct UPD_FN {
    sz::string name;
    int32_t arity = 0;
    int32_t type = -1;
    int32_t rows = 0;
    int32_t cols = 0;
    std::unique_ptr<std::atomic<int32_t>[]> flags;
    std::function<void()> f0;
    std::function<void(int)> f1;
    std::function<void(int, int)> f2;
    /// Set when the function has thrown once; later throws are not reported.
    bool failed = false;

    UPD_FN() = default;
    UPD_FN(UPD_FN&&) = default;
    UPD_FN& operator=(UPD_FN&&) = default;

    /// Names the function and gives it a zeroed M x N flag array; (1, 1) is
    /// arity 0, (M >= 2, 1) arity 1, (M >= 2, N >= 2) arity 2; other shapes
    /// keep the arity they had.
    void init(std::string_view fn_name, int32_t m, int32_t n);

    bool in_range(int32_t i, int32_t j) const noexcept { return i >= 0 && i < rows && j >= 0 && j < cols; }
    std::atomic<int32_t>& flag(int32_t i, int32_t j) noexcept { return flags[static_cast<std::size_t>(i * cols + j)]; }
    int32_t flag_value(int32_t i, int32_t j) const noexcept {
        return flags[static_cast<std::size_t>(i * cols + j)].load(std::memory_order_relaxed);
    }
    /// Calls the callback of the function's arity (an empty callback is
    /// skipped). Inside a take-over it runs a "CONF" function on the audio
    /// thread (`UPD_PROC::run_type_fns`). [any-thread]
    void call(int32_t i, int32_t j) const;
};

/// A deferred mark: mode 0 sets flag [i][j] of the function to 1; mode 1
/// sets every flag of the function (or of every function for -1) to `i`.
struct UPD_REQ {
    int32_t j = 0;
    int32_t i = 0;
    int32_t fn = 0;
    int32_t mode = 0;
};

class UPD_PROC {
public:
    enum : int32_t { k_kind_dsp = 0, k_kind_ui = 1 };

    UPD_PROC() = default;
    UPD_PROC(const UPD_PROC&) = delete;
    UPD_PROC& operator=(const UPD_PROC&) = delete;

    /// Grows or shrinks the function list (setup only, before any mark).
    void resize(std::size_t count) { fns_.resize(count); }
    std::size_t size() const noexcept { return fns_.size(); }
    UPD_FN& fn(std::size_t index) { return fns_[index]; }
    const UPD_FN& fn(std::size_t index) const { return fns_[index]; }

    sz::string name;
    int32_t kind = -1;

    /// Stores `value` into every flag of function `fn` (-1: every function);
    /// queued while a run is under way. [any-thread]
    void set_all(int32_t fn, int32_t value);
    /// Sets flag [i][j] of function `fn` to 1; queued while running. An
    /// element outside the function's array is ignored. [any-thread]
    void set_flag(int32_t fn, int32_t i, int32_t j);
    /// Calls one function at once, bypassing the flags.
    void call_fn(int32_t fn, int32_t i, int32_t j);
    /// Calls every flagged element once, clearing the flags, then applies
    /// the marks queued meanwhile. Returns (queued requests, calls).
    std::pair<int32_t, int32_t> run();
    /// Logs the flagged functions and elements; returns the number of flags
    /// equal to 1.
    int32_t log_pending();
    /// Calls every function of type `t` for every element, ignoring and
    /// keeping the flags. The engine's take-over runs its "CONF" functions
    /// here: they must not throw (one that does ends the program).
    /// [audio-thread & core audio mutex & take-over]
    void run_type_fns(int32_t t) noexcept;
    /// True when any flag of a function of type `t` (-2: any type) is set.
    /// Reads the flags without the lock. [any-thread]
    bool has_pending(int32_t t = -2) const noexcept;
    /// Clears every flag of the functions of type `t` (-2: of every
    /// function) without the lock and without queueing: only for a procedure
    /// no other thread marks meanwhile (a DSP context during its take-over,
    /// whose writer is held off by the engine's hand-over). [audio-thread]
    void clear_flags(int32_t t = -2) noexcept;

    bool running() const noexcept { return running_.load(std::memory_order_acquire); }
    std::size_t queued() const;

    /// Failures of update functions since the last call: function name and
    /// the exception's text; each function is reported the first time only.
    std::vector<std::pair<sz::string, sz::string>> take_failures();

private:
    void apply_locked(const UPD_REQ& r);
    void store_all_locked(int32_t fn, int32_t value);
    void record_failure(std::size_t fn, const char* what);

    std::vector<UPD_FN> fns_;
    mutable std::mutex mutex_;
    std::deque<UPD_REQ> requests_;
    std::vector<std::pair<sz::string, sz::string>> failures_;
    std::atomic<bool> running_{false};
};

} // namespace QEV::CORE
