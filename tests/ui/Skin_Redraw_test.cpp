// The shipped skin drawn as the hosts that keep their picture between
// frames draw it (an off-screen framebuffer copied to the window; Xvfb): a
// change confined to some views (moving meters and their texts) redraws
// only their part of the window and leaves exactly the picture a whole
// frame of the same state draws; any other change, an open modal view and a
// picture that was not kept draw the whole window.

#include "ui/Shipped_UI_Start.h"

#include "core/Core.h"
#include "ui/UI_Sync.h"
#include "ui/UI_Wnd.h"
#include "views/UI_View.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <limits>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace QEV;
using uitest::shown;
using uitest::start_quietly;

/// `seconds` of audio at `level` on every meter tap, as the audio thread
/// feeds the meters.
void play(CORE::Core& core, float level, double seconds) {
    const int32_t block = core.audio_work.capacity();
    if (block <= 0) return;
    for (int32_t j = 0; j < core.audio_work.tap_count(); ++j)
        if (float* tap = core.audio_work.tap(j)) std::fill(tap, tap + block, level);
    for (int n = 0; n < seconds * 48000.0 / block + 1; ++n) {
        std::lock_guard lock(core.audio_mutex);
        core.update_audio_meters(block);
    }
}

struct Kept_Run {
    int32_t partial = 0, whole = 0;
    UI::Pixel_Rect drawn;  ///< what the partial frames drew, together
};

/// Draws kept frames while the window asks for them (waiting out reports
/// held for their refresh times), with timer 0's work before each
/// question, until it rests. False when it never rests.
bool rest_kept(uitest::Shipped_UI& ui, Kept_Run& run) {
    return ui.rest([&ui, &run] {
        const UI::Frame_Plan plan = ui.draw_kept();
        if (plan.whole) {
            ++run.whole;
        } else {
            ++run.partial;
            run.drawn = run.drawn.united(plan.area);
        }
    });
}

/// Waits (at most 2 s, timer 0's work between) until the window asks for
/// a frame.
bool frame_asked(uitest::Shipped_UI& ui) {
    for (int n = 0; n < 200; ++n) {
        ui.session().settle();
        if (ui.wnd().needs_render()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

testing::AssertionResult same_picture(const std::vector<uint32_t>& kept, const std::vector<uint32_t>& whole,
                                      int32_t width) {
    if (kept == whole) return testing::AssertionSuccess();
    if (kept.size() != whole.size() || width <= 0) return testing::AssertionFailure() << "pictures of other sizes";
    int64_t changed = 0;
    int32_t x0 = width, y0 = std::numeric_limits<int32_t>::max(), x1 = -1, y1 = -1;
    for (std::size_t i = 0; i < kept.size(); ++i) {
        if (kept[i] == whole[i]) continue;
        ++changed;
        const int32_t x = static_cast<int32_t>(i % static_cast<std::size_t>(width));
        const int32_t y = static_cast<int32_t>(i / static_cast<std::size_t>(width));
        x0 = std::min(x0, x), y0 = std::min(y0, y), x1 = std::max(x1, x), y1 = std::max(y1, y);
    }
    return testing::AssertionFailure() << changed << " pixels of the kept picture differ from a whole frame's, in "
                                       << x0 << "," << y0 << " .. " << x1 << "," << y1;
}

TEST(Skin_Redraw, MovingMetersRedrawTheirPartAndLeaveTheWholeFramesPicture) {
    std::unique_ptr<uitest::Shipped_UI> started;
    ASSERT_TRUE(start_quietly(started));
    uitest::Shipped_UI& ui = *started;
    CORE::Core& core = ui.session().core();
    ASSERT_GT(core.audio_work.capacity(), 0);
    Kept_Run start;
    ASSERT_TRUE(rest_kept(ui, start)) << "the started window never rests";
    EXPECT_GE(start.whole, 1) << "the first frame draws everything";
    const int64_t window = int64_t(ui.width()) * ui.height();
    // Up, down, up and back to silence: bars grow and shrink, texts change.
    for (const float level : {0.5f, 0.03f, 0.9f, 0.0f}) {
        SCOPED_TRACE(level);
        play(core, level, 0.5);
        Kept_Run run;
        ASSERT_TRUE(rest_kept(ui, run)) << "the meters never rest";
        EXPECT_GT(run.partial, 0) << "the meters' change redraws their part";
        EXPECT_EQ(run.whole, 0) << "nothing else changed";
        EXPECT_LE(2 * run.drawn.area(), window) << "at most half the window";
        const std::vector<uint32_t> kept = ui.read_pixels();
        ui.draw();  // a whole frame of the same state
        EXPECT_TRUE(same_picture(kept, ui.read_pixels(), ui.width()));
    }
}

TEST(Skin_Redraw, OnlyChangesConfinedToViewsRedrawAPart) {
    std::unique_ptr<uitest::Shipped_UI> started;
    ASSERT_TRUE(start_quietly(started));
    uitest::Shipped_UI& ui = *started;
    UI::UI_Wnd& w = ui.wnd();
    CORE::Core& core = ui.session().core();
    UI::UI_View* modal = nullptr;
    for (UI::UI_View* v : w.get_views())
        if (v->modal != 0 && !v->str_id.empty() && !modal) modal = v;
    ASSERT_NE(modal, nullptr) << "the skin has a modal view";
    float level = 0.1f;
    const auto meters_move = [&] {
        level = level > 0.5f ? 0.1f : 0.8f;
        play(core, level, 0.5);
    };
    struct Case {
        const char* name;
        std::function<void()> change;
        bool keep;   ///< the host kept its picture
        bool whole;  ///< what the frame must draw
    };
    const Case cases[] = {
        {"meters_move", meters_move, true, false},
        {"meters_move_picture_lost", meters_move, false, true},
        {"pointer_moves", [&] { ui.move(3.0f, 3.0f); }, true, true},
        {"update_side_on_another_thread",
         [&] { std::thread([&] { UI::UI_Sync_Guard guard(w.sync, UI::UI_Sync_Guard::k_update, "test"); }).join(); },
         true, true},
        {"whole_window_marked", [&] { w.mark_changed(); }, true, true},
        {"meters_move_under_a_modal_view",
         [&] {
             w.open_modal(::as_view(modal->str_id));
             Kept_Run opened;
             ASSERT_TRUE(rest_kept(ui, opened));
             meters_move();
         },
         true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Kept_Run before;
        ASSERT_TRUE(rest_kept(ui, before));
        c.change();
        ASSERT_TRUE(frame_asked(ui));
        const UI::Frame_Plan plan = ui.draw_kept(!c.keep);
        EXPECT_EQ(plan.whole, c.whole);
        if (!plan.whole) {
            EXPECT_FALSE(plan.area.empty());
        }
    }
    w.close_top_modal();
}

} // namespace
