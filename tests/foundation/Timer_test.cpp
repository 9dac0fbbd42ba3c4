#include "foundation/Timer.h"

#include "foundation/Debug_Log.h"
#include "support/File_Size_Limit.h"
#include "support/Temp_Dir.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>

namespace {

using namespace std::chrono_literals;
using testing::internal::CaptureStderr;
using testing::internal::CaptureStdout;
using testing::internal::GetCapturedStderr;
using testing::internal::GetCapturedStdout;

/// `stop_all`'s line is a "sys" tag line: it shows on the echo console
/// while the tag echoes (the product core turns that on).
struct Echo_Sys {
    Echo_Sys() { dlog().set_echo("sys", true); }
    ~Echo_Sys() { dlog().set_echo("sys", false); }
};

// Waits until `pred` holds, up to a generous limit (tests never assert times).
template <typename Pred>
bool eventually(Pred pred) {
    for (int i = 0; i < 2000 && !pred(); ++i) std::this_thread::sleep_for(1ms);
    return pred();
}

TEST(Timer, CallsBackWithItsIdUntilStopped) {
    std::atomic<int> calls0{0}, calls1{0};
    util::ST_Timer timers([&](int id) { (id == 0 ? calls0 : calls1)++; });
    timers.set_period(0, 1);
    timers.set_period(1, 1);
    timers.start_timer(0);
    timers.start_timer(1);
    EXPECT_TRUE(eventually([&] { return calls0 >= 3 && calls1 >= 3; }));
    timers.stop_timer(0);
    int frozen = calls0;
    std::this_thread::sleep_for(20ms);
    EXPECT_EQ(calls0, frozen);
    EXPECT_TRUE(timers.is_running(1));
    Echo_Sys echo;
    CaptureStdout();
    timers.stop_all();
    EXPECT_EQ(GetCapturedStdout(), "Stopping all timers.\n");
}

TEST(Timer, StartErrorsGoToStandardError) {
    util::ST_Timer timers([](int) {});
    CaptureStderr();
    timers.start_timer(7);
    EXPECT_EQ(GetCapturedStderr(), "Timer properties not set for ID 7\n");
    timers.set_period(0, 50);
    timers.start_timer(0);
    CaptureStderr();
    timers.start_timer(0);
    EXPECT_EQ(GetCapturedStderr(), "Timer ID 0 already started\n");
    CaptureStdout();
    timers.stop_all();
    GetCapturedStdout();
}

// Standard error may be a file at the file-size limit: the start errors are
// then lost, the process goes on (SIGXFSZ keeps its default, as in a host).
TEST(Timer, StartErrorsPastTheFileSizeLimitDoNotEndTheProcess) {
    testsupport::Temp_Dir dir;
    const auto start_errors = [] {
        util::ST_Timer timers([](int) {});
        timers.start_timer(7);
        timers.set_period(0, 50);
        timers.start_timer(0);
        timers.start_timer(0);
        timers.stop_all();
    };
    const int status = testsupport::status_writing_under_size_limit(
        dir / "stderr.txt", testsupport::Standard_Error_File::at_limit, start_errors);
    EXPECT_FALSE(WIFSIGNALED(status)) << "ended by signal " << WTERMSIG(status);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
    EXPECT_EQ(testsupport::read_all(dir / "stderr.txt").size(), testsupport::k_child_file_size_limit);
}

TEST(Timer, NothingStartsAfterStopAll) {
    std::atomic<int> calls{0};
    util::ST_Timer timers([&](int) { calls++; });
    timers.set_period(0, 1);
    Echo_Sys echo;
    CaptureStdout();
    timers.stop_all();
    timers.stop_all();
    EXPECT_EQ(GetCapturedStdout(), "Stopping all timers.\n");
    CaptureStderr();
    timers.start_timer(0);
    EXPECT_EQ(GetCapturedStderr(), "");
    std::this_thread::sleep_for(10ms);
    EXPECT_EQ(calls, 0);
    EXPECT_FALSE(timers.is_running(0));
}

TEST(Timer, StopFromOwnCallbackReturnsAndOwnerJoinsIt) {
    // The callback still runs after it stopped itself; the owner's
    // destruction must wait for it (ThreadSanitizer sees the rest).
    std::atomic<int> calls{0};
    auto state = std::make_unique<int>(0);
    {
        util::ST_Timer* self = nullptr;
        util::ST_Timer timers([&](int id) {
            calls++;
            self->stop_timer(id);
            std::this_thread::sleep_for(20ms);
            ++*state;
        });
        self = &timers;
        timers.set_period(1, 1);
        timers.start_timer(1);
        EXPECT_TRUE(eventually([&] { return calls >= 1; }));
        CaptureStdout();
    }
    GetCapturedStdout();
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(*state, 1);
}

TEST(Timer, StoppedTimerCanStartAgain) {
    std::atomic<int> calls{0};
    util::ST_Timer timers([&](int) { calls++; });
    timers.set_period(0, 1);
    timers.start_timer(0);
    timers.stop_timer(0);
    timers.stop_timer(0); // not running: nothing
    calls = 0;
    timers.start_timer(0);
    EXPECT_TRUE(eventually([&] { return calls >= 1; }));
    CaptureStdout();
    timers.stop_all();
    GetCapturedStdout();
}

// A held timer keeps its thread: holding waits for a callback that runs,
// none runs while any hold lasts (holds count), the last release lets the
// callbacks go on, on the same thread. A hold from the timer's own callback
// returns at once; stopping a held timer ends it.
TEST(Timer, HeldTimerRunsNothingUntilReleasedAndKeepsItsThread) {
    std::atomic<int> calls{0};
    std::atomic<bool> in_callback{false}, slow{false};
    std::atomic<std::thread::id> thread_id{};
    util::ST_Timer timers([&](int) {
        in_callback = true;
        thread_id = std::this_thread::get_id();
        if (slow) std::this_thread::sleep_for(30ms);
        calls++;
        in_callback = false;
    });
    timers.set_period(0, 1);
    EXPECT_FALSE(timers.hold_timer(0));  // not running: nothing held
    timers.start_timer(0);
    ASSERT_TRUE(eventually([&] { return calls >= 1; }));
    const std::thread::id first_thread = thread_id;

    slow = true;
    ASSERT_TRUE(eventually([&] { return in_callback.load(); }));
    ASSERT_TRUE(timers.hold_timer(0));
    EXPECT_FALSE(in_callback);  // the running callback ended first
    ASSERT_TRUE(timers.hold_timer(0));
    slow = false;
    const int held_at = calls;
    std::this_thread::sleep_for(20ms);
    EXPECT_EQ(calls, held_at);
    EXPECT_TRUE(timers.is_running(0));
    timers.release_timer(0);
    std::this_thread::sleep_for(20ms);
    EXPECT_EQ(calls, held_at);  // one hold is left
    timers.release_timer(0);
    timers.release_timer(0);  // not held: nothing
    EXPECT_TRUE(eventually([&] { return calls >= held_at + 3; }));
    EXPECT_EQ(thread_id.load(), first_thread);

    ASSERT_TRUE(timers.hold_timer(0));
    timers.stop_timer(0);
    EXPECT_FALSE(timers.is_running(0));
    timers.release_timer(0);  // stopped meanwhile: nothing

    std::atomic<int> own_calls{0};
    util::ST_Timer* self = nullptr;
    util::ST_Timer own([&](int id) {
        if (own_calls++ == 0) {
            EXPECT_TRUE(self->hold_timer(id));
            self->release_timer(id);
        }
    });
    self = &own;
    own.set_period(0, 1);
    own.start_timer(0);
    EXPECT_TRUE(eventually([&] { return own_calls >= 2; }));
    CaptureStdout();
    own.stop_all();
    timers.stop_all();
    GetCapturedStdout();
}

TEST(Timer, ThrowingCallbackKeepsTheTimerAlive) {
    std::atomic<int> calls{0};
    util::ST_Timer timers([&](int) {
        calls++;
        throw std::runtime_error("update failed");
    });
    timers.set_period(0, 1);
    timers.start_timer(0);
    EXPECT_TRUE(eventually([&] { return calls >= 3; }));
    CaptureStdout();
    timers.stop_all();
    GetCapturedStdout();
}

TEST(Stopwatch, UnitsOfTheLastStop) {
    Stopwatch w;
    EXPECT_EQ(w.get(Stopwatch::k_milliseconds), 0.0);
    w.start();
    std::this_thread::sleep_for(3ms);
    w.stop();
    EXPECT_GE(w.get(Stopwatch::k_milliseconds), 2.5);
    EXPECT_DOUBLE_EQ(w.get(Stopwatch::k_seconds), w.get(Stopwatch::k_nanoseconds) * 1e-9);
    EXPECT_DOUBLE_EQ(w.get(Stopwatch::k_microseconds), w.get(Stopwatch::k_nanoseconds) * 1e-3);
    EXPECT_EQ(w.get(4), 0.0);
    EXPECT_EQ(w.get(-1), 0.0);
}

} // namespace
