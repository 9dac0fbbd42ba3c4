// The render/update lock: waits, fails, and releases only what was taken.

#include "ui/UI_Sync.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace {

using namespace QEV::UI;

// Long time-outs: a fault shows as a hang (caught by the test time-out), and
// no case depends on how long anything takes.
constexpr uint64_t k_forever_ms = 600000;

TEST(UiSync, UpdateOnAnotherThreadWaitsForTheFrameToEnd) {
    UI_Sync s;
    s.timeout_ms = k_forever_ms;
    ui_sync_acquire_render(s);
    std::atomic<int> result{-1};
    std::thread updater([&] { result = ui_sync_acquire_update(s) ? 1 : 0; });
    ui_sync_release_render(s);  // the frame ends, whether or not the update waits yet
    updater.join();
    EXPECT_EQ(result.load(), 1);
    EXPECT_TRUE(s.update_busy.load());
    EXPECT_FALSE(s.render_busy.load());
}

TEST(UiSync, UpdateFailsWhenTheFrameOutlastsTheTimeOut) {
    UI_Sync s;
    s.timeout_ms = 1;
    ui_sync_acquire_render(s);
    bool got = true;
    std::thread updater([&] { got = ui_sync_acquire_update(s); });
    updater.join();
    EXPECT_FALSE(got);
    EXPECT_FALSE(s.update_busy.load());
    ui_sync_release_render(s);
}

TEST(UiSync, NestedUpdateFailsAtOnceAndLeavesTheFirstHeld) {
    UI_Sync s;
    s.timeout_ms = k_forever_ms;
    ASSERT_TRUE(ui_sync_acquire_update(s));
    {
        UI_Sync_Guard second(s, UI_Sync_Guard::k_update, "second");
        EXPECT_FALSE(second.acquired());
    }
    // The failed guard released nothing: the first update still holds.
    EXPECT_TRUE(s.update_busy.load());
    ui_sync_release_update(s);
}

TEST(UiSync, UpdateInsideTheFrameOnTheFramesThreadDoesNotStall) {
    UI_Sync s;
    s.timeout_ms = k_forever_ms;  // a wait here would hang the test
    UI_Sync_Guard frame(s, UI_Sync_Guard::k_render, "frame");
    UI_Sync_Guard update(s, UI_Sync_Guard::k_update, "param change");
    EXPECT_FALSE(update.acquired());
    EXPECT_TRUE(s.render_busy.load());
}

TEST(UiSync, RenderWaitsForAnUpdateAndGuardsReleaseOnScopeEnd) {
    UI_Sync s;
    std::atomic<bool> rendered{false};
    std::thread frame;
    {
        UI_Sync_Guard update(s, UI_Sync_Guard::k_update, "update");
        ASSERT_TRUE(update.acquired());
        frame = std::thread([&] {
            UI_Sync_Guard g(s, UI_Sync_Guard::k_render, "frame");
            rendered = true;
        });
        EXPECT_FALSE(rendered.load());  // cannot pass while the update holds
    }
    frame.join();
    EXPECT_TRUE(rendered.load());
    EXPECT_FALSE(s.render_busy.load());
    EXPECT_FALSE(s.update_busy.load());
}

TEST(UiSync, OtherModesTakeNothing) {
    UI_Sync s;
    UI_Sync_Guard g(s, 7, "x");
    EXPECT_FALSE(g.acquired());
    EXPECT_FALSE(s.render_busy.load());
    EXPECT_FALSE(s.update_busy.load());
}

// Two threads: frames and updates never overlap while each holds its side.
// Run under ThreadSanitizer (ORVA_SANITIZE=thread) for the hand-over.
TEST(UiSync, FramesAndUpdatesExcludeEachOther) {
    UI_Sync s;
    s.timeout_ms = k_forever_ms;
    int inside = 0;  // plain on purpose: only touched under a held side
    std::atomic<int> overlaps{0};
    constexpr int k_rounds = 2000;
    std::thread updater([&] {
        for (int i = 0; i < k_rounds; ++i) {
            UI_Sync_Guard g(s, UI_Sync_Guard::k_update, "updater");
            if (!g.acquired()) continue;
            if (++inside != 1) ++overlaps;
            --inside;
        }
    });
    for (int i = 0; i < k_rounds; ++i) {
        UI_Sync_Guard g(s, UI_Sync_Guard::k_render, "frame");
        if (++inside != 1) ++overlaps;
        --inside;
    }
    updater.join();
    EXPECT_EQ(overlaps.load(), 0);
}

} // namespace

namespace {

// An update on another thread waits for the one that holds the lock instead
// of running beside it; a nested update on the holder's thread fails at once.
TEST(UiSync, UpdateWaitsForAnotherThreadsUpdate) {
    UI_Sync s;
    s.timeout_ms = k_forever_ms;
    std::atomic<bool> got{false};
    std::thread other;
    {
        UI_Sync_Guard first(s, UI_Sync_Guard::k_update, "first");
        ASSERT_TRUE(first.acquired());
        other = std::thread([&] {
            UI_Sync_Guard g(s, UI_Sync_Guard::k_update, "other thread");
            got = g.acquired();
        });
        UI_Sync_Guard nested(s, UI_Sync_Guard::k_update, "nested");
        EXPECT_FALSE(nested.acquired());
    }
    other.join();
    EXPECT_TRUE(got.load());
    EXPECT_FALSE(s.update_busy.load());
}

} // namespace
