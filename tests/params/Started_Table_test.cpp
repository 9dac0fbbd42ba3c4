// The table built by the core's own start-up (colour map, preset kinds,
// scale estimate, declaration hook, preference files, first update run),
// and what the preference and state files keep of it across two starts.

#include "params/Params_Fixture.h"

#include "core/Core_Startup.h"
#include "core/Startup_Report.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>

namespace paramstest {
namespace {

using namespace QEV::CORE;

std::string str(const sz::string& s) { return std::string(as_view(s)); }

// Gives three colour names in two sections, read in file order as slots 0, 1 and 2. The folders in
// the path must match those set in impl_init_info, or start-up would not find the skin.
void write_skin(const testsupport::Temp_Dir& dir) {
    dir.write("data/Vantrel/product/ORVA/skin/default/colors.yaml",
              "base:\n  bg: [\"#000\", \"#111\"]\n  fg: [\"#fff\"]\naccent:\n  hi: [\"#f00\"]\n");
    dir.write("data/Vantrel/product/ORVA/skin/default/ui.yaml", "ui:\n  aspect: 1.6\n");
}

/// A core started as the standalone starts its own (its state files read).
std::unique_ptr<Decl_Core> start_decl_core() {
    auto core = std::make_unique<Decl_Core>();
    // The table is built inside start_core, so the sub-profile names have to be set before that
    // call.
    core->sub_profiles = {"full", "iso"};
    testing::internal::CaptureStdout();
    const bool ok = QEV::CORE::start_core(*core, {});
    // Stops the periodic update, so that it adds no calls to the recorded list while a test is
    // reading it.
    core->timers().stop_timer(Core::k_timer_update);
    // Drops the start-up output and ends the capture. gtest allows one stdout capture at a time,
    // and the destructor of Decl_Core opens its own.
    testing::internal::GetCapturedStdout();
    EXPECT_TRUE(ok);
    return core;
}

TEST(Started_Table, CoreStartUpBuildsTheTableAndRunsTheFirstUpdate) {
    testsupport::Temp_Dir dir;
    // Has to be in place before the core starts, so that its files are looked up in the temporary
    // folder.
    coretest::Xdg_Env env(dir);
    write_skin(dir);
    auto core = start_decl_core();
    ASSERT_TRUE(core->table_ok);
    Param_Table& t = core->params();
    EXPECT_EQ(t.size(), 1030);
    // The skin's second colour is slot 1, at 730 + 3 = 733. The first slot without a name is 3, at
    // 730 + 9 = 739.
    EXPECT_EQ(t.find_index("color_scheme_hue(fg)", false), 733);
    EXPECT_EQ(t.find_index("color_scheme_hue(3)", false), 739);
    EXPECT_EQ(t.at(718).get_item_count(), 16);
    EXPECT_EQ(core->core_param_ptr(grp_ui_sh, pref_ui_wnd_scale)->cur.value, UI_Scale::estimated.load());

    // post_init ran every hearing-correction function once, in list order.
    const auto& calls = core->ops.calls;
    // Calling front() or back() on an empty vector is undefined, so the test stops here if nothing
    // was recorded.
    ASSERT_FALSE(calls.empty());
    EXPECT_EQ(calls.front(), "update_xs_buffer");
    EXPECT_EQ(calls.back(), "update_hc_flt_dsp_sync");
    EXPECT_EQ(calls.size(), 20u);
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "update_mbe(7)"), 1);
}

TEST(Started_Table, PreferencesAndStateKeepTheirTaggedParameters) {
    testsupport::Temp_Dir dir;
    coretest::Xdg_Env env(dir);
    write_skin(dir);
    {
        // The inner block destroys the first core before the second one starts, so the later
        // values can only have come from the files.
        auto core = start_decl_core();
        Param_Table& t = core->params();
        auto at = [&](const char* key) -> Param& { return t.at(t.find_index(key, false)); };
        // The new values differ from the start values, here 2.5 against 1.0. A parameter that was
        // not saved or not read back would show up at once.
        at("pref_ui_font_spacing").set_value(2.5f);                  // shared/pref
        at("ui_pref_fontset_string").set_str_val("en=sans");         // shared/pref
        at("color_scheme_hue(hi)").set_value(200.0f);                // shared/pref_color
        at("preset_author_name").set_str_val("R. Vale");              // shared/pref_preset
        at("hc_freq_display_view_ch").select_item(1);               // shared/state
        at("hc_freq_display_warp").set_value(-0.5f);                 // shared/state
        at("ms_blend").set_value(0.25f);                             // shared/state (preset, ab, undo too)
        at("view_page(bottom)").select_item(3);                      // shared/state
        // The two untagged parameters are switched on as a counter-check: they belong to no file
        // and must be OFF again after the second start.
        at("bypass").select_item(1);                                 // untagged
        at("ui_audio_stream_on").select_item(1);                     // untagged
        testing::internal::CaptureStdout();
        core->save_pref_files();
        core->save_state_files();
        testing::internal::GetCapturedStdout();
    }
    // Uses the same temporary folder and environment as the first core, which both outlive it.
    auto core = start_decl_core();  // reads the files back
    Param_Table& t = core->params();
    auto at = [&](const char* key) -> Param& { return t.at(t.find_index(key, false)); };
    EXPECT_EQ(at("pref_ui_font_spacing").cur.value, 2.5f);
    EXPECT_EQ(str(at("ui_pref_fontset_string").get_text_value()), "en=sans");
    EXPECT_EQ(at("color_scheme_hue(hi)").cur.value, 200.0f);
    EXPECT_EQ(str(at("preset_author_name").get_text_value()), "R. Vale");
    EXPECT_EQ(str(at("hc_freq_display_view_ch").get_display_text()), "R");
    EXPECT_EQ(at("hc_freq_display_warp").cur.value, -0.5f);
    EXPECT_EQ(at("ms_blend").cur.value, 0.25f);
    // Choice 3 of help, info, ui, font.
    EXPECT_EQ(str(at("view_page(bottom)").get_display_text()), "font");
    EXPECT_EQ(str(at("bypass").get_display_text()), "OFF");
    EXPECT_EQ(str(at("ui_audio_stream_on").get_display_text()), "OFF");
}

} // namespace
} // namespace paramstest
