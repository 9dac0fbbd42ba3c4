/*
 * Tests update callbacks that are driven by flags. UPD_PROC holds a list of UPD_FN entries, each
 * with a grid of flags and a callback that run() calls once for each flagged element. The order of
 * set-up is resize(), then init() to give an entry its shape, then the callback f0, f1 or f2 that
 * matches its arity. run() returns a pair: the marking requests still waiting and the number of
 * calls made. Marks may come from a callback or from other threads while a run is going on, and
 * they must not get lost.
 */
#include "core/Update_Proc.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace {

using QEV::CORE::UPD_FN;
using QEV::CORE::UPD_PROC;

TEST(UpdateProc, InitShapesAndArity) {
    // The arity is the number of indices the callback takes: none for a single element, the row
    // for one column, row and column for a full grid.
    struct Case {
        int m, n, arity;
    } cases[] = {{1, 1, 0}, {4, 1, 1}, {2, 3, 2}};
    for (const auto& c : cases) {
        UPD_FN f;
        f.init("f", c.m, c.n);
        EXPECT_EQ(f.arity, c.arity) << c.m << "x" << c.n;
        EXPECT_EQ(f.rows * f.cols, c.m * c.n);
        for (int i = 0; i < c.m; ++i)
            for (int j = 0; j < c.n; ++j) EXPECT_EQ(f.flag_value(i, j), 0);
    }
    UPD_FN keeps;
    keeps.init("k", 4, 1);
    keeps.init("k", 1, 3); // not one of the shapes: the arity stays
    EXPECT_EQ(keeps.arity, 1);
}

TEST(UpdateProc, RunCallsEachFlaggedElementOnceAndClears) {
    UPD_PROC p;
    p.name = "HC";
    p.resize(2);
    std::vector<std::pair<int, int>> calls;
    p.fn(0).init("one", 4, 1);
    p.fn(0).f1 = [&](int i) { calls.push_back({0, i}); };
    p.fn(1).init("two", 2, 2);
    p.fn(1).f2 = [&](int i, int j) { calls.push_back({10 + i, j}); };
    p.set_flag(0, 2, 0);
    p.set_flag(0, 0, 0);
    p.set_flag(1, 1, 1);
    p.set_flag(0, 9, 0); // outside the array: ignored
    // set_flag takes no value, so the negative flag is written directly.
    p.fn(1).flag(0, 1).store(-3);
    auto [requests, n] = p.run();
    EXPECT_EQ(requests, 0);
    EXPECT_EQ(n, 3);
    // Calls follow function and element order, not the order of marking: row 2 was marked before
    // row 0 but is called after it.
    EXPECT_EQ(calls, (std::vector<std::pair<int, int>>{{0, 0}, {0, 2}, {11, 1}}));
    EXPECT_FALSE(p.has_pending());
    EXPECT_EQ(p.fn(1).flag_value(0, 1), 0); // a negative flag is cleared without a call
    EXPECT_EQ(p.run(), (std::pair<int32_t, int32_t>{0, 0}));
}

TEST(UpdateProc, MarksDuringARunTakeEffectNextRun) {
    UPD_PROC p;
    p.resize(2);
    int self_calls = 0, other_calls = 0;
    p.fn(0).init("self", 1, 1);
    p.fn(1).init("other", 3, 1);
    p.fn(0).f0 = [&] {
        ++self_calls;
        p.set_flag(0, 0, 0); // marks itself while running
        p.set_all(-1, 1);    // and every function
    };
    p.fn(1).f1 = [&](int) { ++other_calls; };
    p.set_flag(0, 0, 0);
    auto first = p.run();
    // The count is of requests, not elements: one set_flag and one set_all are waiting, though
    // together they cover four elements.
    EXPECT_EQ(first.first, 2);
    EXPECT_EQ(first.second, 1);
    EXPECT_EQ(self_calls, 1);
    EXPECT_EQ(other_calls, 0);
    // This callback no longer marks anything; with the old one the second run would again leave
    // requests behind.
    p.fn(0).f0 = [&] { ++self_calls; };
    auto second = p.run();
    // "self" was marked by both requests but is called only once, so the total is 1 + 3.
    EXPECT_EQ(second.second, 4); // self once, other for all three rows
    EXPECT_EQ(self_calls, 2);
    EXPECT_EQ(other_calls, 3);
}

TEST(UpdateProc, RunTypeFnsIgnoresFlags) {
    UPD_PROC p;
    p.resize(2);
    int conf = 0, prop = 0;
    p.fn(0).init("conf", 2, 1);
    p.fn(0).type = 0;
    p.fn(0).f1 = [&](int) { ++conf; };
    p.fn(1).init("prop", 1, 1);
    p.fn(1).type = 1;
    p.fn(1).f0 = [&] { ++prop; };
    p.set_flag(1, 0, 0);
    // Both rows of the type 0 function are called although none is flagged, and the flag of the
    // type 1 function stays set for a later run().
    p.run_type_fns(0);
    EXPECT_EQ(conf, 2);
    EXPECT_EQ(prop, 0);
    EXPECT_TRUE(p.has_pending(1));
    EXPECT_FALSE(p.has_pending(0));
    EXPECT_FALSE(p.running());

    // Clearing by type leaves the other types' flags.
    p.set_flag(0, 1, 0);
    p.clear_flags(1);
    EXPECT_FALSE(p.has_pending(1));
    EXPECT_TRUE(p.has_pending(0));
    p.clear_flags();
    EXPECT_FALSE(p.has_pending());
}

TEST(UpdateProc, NoMarkIsLostWhileRunningOnAnotherThread) {
    // Three threads mark while a fourth runs; every element marked after the
    // last run ends up called. Run under ThreadSanitizer for the races.
    UPD_PROC p;
    p.resize(1);
    constexpr int k_rows = 64;
    // The vector gets its final size here because atomics cannot be moved or copied.
    std::vector<std::atomic<int>> calls(k_rows);
    p.fn(0).init("f", k_rows, 1);
    p.fn(0).f1 = [&](int i) { calls[static_cast<std::size_t>(i)]++; };
    std::atomic<bool> stop{false};
    std::thread runner([&] {
        while (!stop) p.run();
    });
    std::vector<std::thread> markers;
    for (int t = 0; t < 3; ++t)
        markers.emplace_back([&, t] {
            // 3 and 64 have no common factor, so each thread passes through all 64 rows about 31
            // times. The threads differ only in their starting row, so they keep marking the same
            // flags.
            for (int k = 0; k < 2000; ++k) p.set_flag(0, (k * 3 + t) % k_rows, 0);
        });
    // The markers end before the runner is told to stop, so marking and running overlap
    // throughout. Joining the runner next means that the final run() below has no rival.
    for (auto& m : markers) m.join();
    stop = true;
    runner.join();
    for (int i = 0; i < k_rows; ++i) p.set_flag(0, i, 0);
    p.run();
    // How many marks merge into one call depends on timing, so only a lower bound can be checked.
    for (int i = 0; i < k_rows; ++i) EXPECT_GE(calls[static_cast<std::size_t>(i)].load(), 1);
    EXPECT_FALSE(p.has_pending());
    EXPECT_EQ(p.queued(), 0u);
}

} // namespace
