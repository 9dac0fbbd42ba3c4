// The UI window behind the desktop window's seam: built from the shipped skin
// (installed from the product data), the seam's sizes and inputs reach it;
// without a skin nothing is built and the core is left as it was.

#include "app/App_Test_Core.h"
#include "core/Core_Startup.h"
#include "render/App_UI_Wnd.h"
#include "views/UI_View.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>

namespace apptest {
namespace {

using namespace QEV;

TEST(App_UI_Wnd, BuildsTheShippedSkinAndForwardsTheSeam) {
    coretest::Started_Core s(false);  // the skin comes from the product data
    auto ui = std::make_unique<UI::App_UI_Wnd>(*s.core);
    testing::internal::CaptureStdout();
    ASSERT_TRUE(ui->build());
    ui->create_window();  // built once: the window's own call adds nothing
    testing::internal::GetCapturedStdout();
    UI::UI_Wnd& w = ui->wnd();
    EXPECT_EQ(ui->core_face(), &w);
    for (const char* id : {"frame_bg", "top_bar", "product_name", "tab_content_about", "bottom_strip", "TOOLTIP_DISPLAY"})
        EXPECT_NE(w.find_view(id), nullptr) << id;
    // The frame is 1000 x 621 units: the height follows the core's aspect.
    EXPECT_NEAR(ui->height_ratio(), 0.621f, 1e-4f);
    EXPECT_EQ(ui->get_width(1), w.get_width(1));
    EXPECT_EQ(ui->get_height(1), static_cast<int32_t>(std::lround(ui->get_width(1) * 0.621)));

    UI::UI_Mouse_Event m;
    m.type = UI::Mouse_Type::button, m.x = 12.5f, m.y = 40.0f, m.button = 1, m.pressed = true, m.shift = true;
    m.time_ms = 77;
    ui->on_mouse_event(m);
    EXPECT_EQ(w.mouse.type, UI::Mouse_Type::button);
    EXPECT_FLOAT_EQ(w.mouse.x, 12.5f);
    EXPECT_FLOAT_EQ(w.mouse.y, 40.0f);
    EXPECT_EQ(w.mouse.button, 1);
    EXPECT_EQ(w.mouse.pressed, 1);
    EXPECT_EQ(w.mouse.shift, 1);
    UI::UI_Key_Event k;
    k.kind = UI::Key_Kind::key, k.scancode = 9, k.code = 13, k.pressed = true, k.ctrl = true;
    ui->on_key_event(k);
    EXPECT_EQ(w.key.kind, UI::Key_Kind::key);
    EXPECT_EQ(w.key.scancode, 9);
    EXPECT_EQ(w.key.code, 13);
    EXPECT_EQ(w.key.pressed, 1);
    EXPECT_EQ(w.key.ctrl, 1);
}

TEST(App_UI_Wnd, SkinWithoutViewsBuildsNothingAndLeavesTheCoreAlone) {
    // The core starts (colour map and ui.yaml are there) but the skin has no
    // views: the UI is not built, and deleting it saves no preferences.
    testsupport::Temp_Dir dir;
    coretest::Xdg_Env env(dir);
    coretest::No_Factory_Data no_data(dir);
    coretest::write_skin(dir);
    App_Test_Core core;
    testing::internal::CaptureStdout();
    ASSERT_TRUE(CORE::start_core(core, {}));
    core.timers().stop_timer(CORE::Core::k_timer_update);
    auto ui = std::make_unique<UI::App_UI_Wnd>(core);
    EXPECT_FALSE(ui->build());
    EXPECT_FALSE(ui->build());  // tried once
    ui.reset();
    testing::internal::GetCapturedStdout();
    EXPECT_FALSE(std::filesystem::exists(dir / "data/Vantrel/product/ORVA/state/pref.yaml"));
}

} // namespace
} // namespace apptest
