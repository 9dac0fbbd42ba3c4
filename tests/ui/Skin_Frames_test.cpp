// The shipped skin built as the standalone builds it, under Xvfb: a window
// draws a frame only when its picture changed. Once it rests (it asks for
// no frame and timer 0's work, run again, changes nothing), a frame drawn
// anyway must show exactly the picture on screen: a view that changed what
// it shows without saying so would differ there. Checked on every page
// shown by its tab, and after changes other threads make (a parameter the
// core sets, a status text, a display refresh, a colour preference).

#include "ui/Shipped_UI_Start.h"

#include "core/Core.h"
#include "ui/UI_Wnd.h"
#include "views/UI_View.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <limits>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace QEV;
using uitest::shown;
using uitest::start_quietly;

/// Draws whole frames until the window rests; false when it never rests.
bool rest(uitest::Shipped_UI& ui) {
    return ui.rest([&ui] { ui.draw(); });
}

/// A frame drawn now against the picture on screen; on a difference, the
/// changed area and the shown views that cover it.
testing::AssertionResult picture_unchanged(uitest::Shipped_UI& ui) {
    const std::vector<uint32_t> before = ui.read_pixels();
    ui.draw();
    const std::vector<uint32_t> after = ui.read_pixels();
    if (before == after) return testing::AssertionSuccess();
    int32_t x0 = ui.width(), y0 = ui.height(), x1 = -1, y1 = -1;
    int64_t changed = 0;
    for (int32_t y = 0; y < ui.height(); ++y)
        for (int32_t x = 0; x < ui.width(); ++x) {
            const std::size_t i = static_cast<std::size_t>(y) * static_cast<std::size_t>(ui.width()) + static_cast<std::size_t>(x);
            if (i >= before.size() || i >= after.size() || before[i] == after[i]) continue;
            ++changed;
            x0 = std::min(x0, x), y0 = std::min(y0, y), x1 = std::max(x1, x), y1 = std::max(y1, y);
        }
    std::ostringstream out;
    out << changed << " pixels changed without a frame asked for, in " << x0 << "," << y0 << " .. " << x1 << ","
        << y1 << "; shown views there:";
    const float s = ui.wnd().get_ui_scale(0);
    for (UI::UI_View* v : ui.wnd().get_views()) {
        if (!shown(*v) || v->size[0] <= 0.0f || v->size[1] <= 0.0f) continue;
        const float vx0 = v->pos[0] * s, vy0 = v->pos[1] * s;
        const float vx1 = (v->pos[0] + v->size[0]) * s, vy1 = (v->pos[1] + v->size[1]) * s;
        if (vx0 <= static_cast<float>(x0) && vy0 <= static_cast<float>(y0) && vx1 >= static_cast<float>(x1) &&
            vy1 >= static_cast<float>(y1))
            out << " [" << v->name.c_str() << "]";
    }
    return testing::AssertionFailure() << out.str();
}

/// The first shown view bound to a continuous parameter of the product.
int32_t shown_float_param(uitest::Shipped_UI& ui) {
    CORE::Core& core = ui.session().core();
    for (int32_t i = 0; i < core.params().size(); ++i) {
        const PRM::Param& p = core.params().at(static_cast<uint32_t>(i));
        if (p.type != PRM::Param::k_float || !(p.max > p.min)) continue;
        if (UI::UI_View* v = ui.wnd().get_param_view(i); v && shown(*v) && v->size[0] > 0.0f) return i;
    }
    return -1;
}

TEST(Skin_Frames, EveryPageRestsWithTheLastFrameShowingItsPicture) {
    std::unique_ptr<uitest::Shipped_UI> started;
    ASSERT_TRUE(start_quietly(started));
    uitest::Shipped_UI& ui = *started;
    UI::UI_Wnd& w = ui.wnd();
    ASSERT_TRUE(rest(ui)) << "the started window never rests";
    EXPECT_TRUE(picture_unchanged(ui)) << "after the start";

    int32_t pages = 0;
    for (const CORE::View_Page_Group& g : ui.session().core().view_page_groups)
        for (const sz::string& page : g.pages) {
            UI::UI_View* tab = w.find_view("tab_" + std::string(g.name.c_str()) + "_" + page.c_str());
            if (!tab || !shown(*tab)) continue;
            SCOPED_TRACE(std::string(g.name.c_str()) + "/" + page.c_str());
            ASSERT_TRUE(ui.click_view(*tab));
            EXPECT_TRUE(w.needs_render()) << "the click asks for a frame";
            ASSERT_TRUE(rest(ui)) << "the page never rests";
            EXPECT_TRUE(picture_unchanged(ui));
            ++pages;
        }
    EXPECT_GT(pages, 10) << "the tabs of the pages were not found";
}

TEST(Skin_Frames, ChangesOtherThreadsMakeAskForAFrameAndAreAllShown) {
    std::unique_ptr<uitest::Shipped_UI> started;
    ASSERT_TRUE(start_quietly(started));
    uitest::Shipped_UI& ui = *started;
    UI::UI_Wnd& w = ui.wnd();
    CORE::Core& core = ui.session().core();
    // The page with the correction display and its controls.
    UI::UI_View* tab = w.find_view("tab_content_correct");
    ASSERT_NE(tab, nullptr);
    ASSERT_TRUE(ui.click_view(*tab));
    ASSERT_TRUE(rest(ui));
    const int32_t value = shown_float_param(ui);
    ASSERT_GE(value, 0) << "no shown view of a continuous parameter";
    const int32_t lightness = w.ui_pref_index(UI::pref_ui_color_global_lightness_adjust);
    ASSERT_GE(lightness, 0);
    auto set_on_timer_thread = [&](int32_t i, float to_min_or_max) {
        std::thread([&] {
            const std::lock_guard lock(core.param_mutex());
            PRM::Param& p = core.params().at(static_cast<uint32_t>(i));
            p.set_value(to_min_or_max != 0.0f ? p.max : p.min);
            core.flush_param_changes(i, CORE::k_src_core);
        }).join();
    };

    struct Change {
        const char* label;
        std::function<void()> make;
    };
    const Change changes[] = {
        {"parameter_to_max", [&] { set_on_timer_thread(value, 1.0f); }},
        {"parameter_to_min", [&] { set_on_timer_thread(value, 0.0f); }},
        {"status_text", [&] {
             std::thread([&] {
                 core.set_param_str(core.core_param(CORE::grp_ui_sh, CORE::file_save_info), "saved: a new text", true);
             }).join();
         }},
        {"display_refresh", [&] { w.refresh_all_displays(); }},
        {"colour_preference", [&] { set_on_timer_thread(lightness, 1.0f); }},
    };
    for (const Change& c : changes) {
        SCOPED_TRACE(c.label);
        c.make();
        ui.session().settle();
        EXPECT_TRUE(w.needs_render()) << "the change asks for a frame";
        ASSERT_TRUE(rest(ui));
        EXPECT_TRUE(picture_unchanged(ui));
    }
}

} // namespace
