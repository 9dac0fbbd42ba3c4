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

TEST(UiSync, SecondUpdateFailsAtOnceAndLeavesTheFirstHeld) {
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
