// The pages a new user meets first, drawn under Xvfb after the steps that
// used to leave them silent or wrong, at 70 % and at 100 % of the frame:
// a file put one level too high (Files), a chosen impulse response the slot
// refuses (FX), a preset just saved (Presets), a chosen profile with no
// usable points (Profile) and the filter curve with its legend (Correct).
// Each state is checked on the core and written as
// skin_pages/first_hour_<page>_<width>.png to be looked at.

#include "ui/Shipped_UI_Start.h"

#include "core/Core.h"
#include "engine/CNV_Test_Signals.h"
#include "engine/Wav_Fixture.h"
#include "params/ORVA_Params.h"
#include "product/ORVA.h"
#include "ui/UI_Wnd.h"
#include "views/UI_View.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

namespace {

using namespace QEV;
using uitest::shown;

void write_bytes(const std::string& path, const std::string& bytes) {
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
}

class Skin_First_Hour : public testing::TestWithParam<int32_t> {};

TEST_P(Skin_First_Hour, PagesSayWhatHappened) {
    const int32_t width = GetParam();
    std::unique_ptr<uitest::Shipped_UI> started;
    ASSERT_TRUE(uitest::start_quietly(started, width));
    uitest::Shipped_UI& ui = *started;
    UI::UI_Wnd& w = ui.wnd();
    CORE::IMPL::ORVA& core = ui.session().core();
    const std::string dir = ORVA_SKIN_PAGES_DIR;
    std::filesystem::create_directories(dir);
    const auto page = [&](const char* tab, const char* name) {
        UI::UI_View* v = w.find_view(tab);
        ASSERT_NE(v, nullptr) << tab;
        ASSERT_TRUE(ui.click_view(*v)) << tab;
        ui.frame();
        EXPECT_TRUE(uitest::write_png(dir + "/first_hour_" + name + "_" + std::to_string(width) + ".png",
                                      ui.settled_frame_pixels(), ui.width(), ui.height()));
    };
    auto text = [&](int32_t index) { return std::string(core.params().at(static_cast<uint32_t>(index)).get_text_value()); };
    testing::internal::CaptureStdout();

    // Files: a profile put straight into the bank, beside an empty folder.
    const std::string profiles(core.get_fs_type(1, 0).root);
    write_bytes(profiles + "/Mine/my_audiogram.csv", "f,l,r\n500,20,20\n1000,30,30\n4000,50,50\n");
    std::filesystem::create_directories(profiles + "/Mine/Tests");
    core.get_fs_type(1, 0).bank = "Mine";
    core.get_fs_type(1, 0).folder = "Tests";
    page("tab_content_file", "files");
    const std::string files_line = text(core.core_param(CORE::grp_ui_sh_fs, 1, CORE::fs_info));
    EXPECT_NE(files_line.find("no files in Mine/Tests yet"), std::string::npos) << files_line;
    EXPECT_NE(files_line.find("Mine/my_audiogram.csv is not listed"), std::string::npos) << files_line;

    // FX: a hall in slot 1, then a file too long for a slot chosen for it.
    const std::string irs(core.get_fs_type(1, 2).root);
    write_bytes(irs + "/Mine/Rooms/hall.wav",
                cnvtest::wav_bytes(cnvtest::Wav_Layout{{cnvtest::impulse(4800, 0), cnvtest::impulse(4800, 0)}}));
    write_bytes(irs + "/Mine/Rooms/cathedral.wav", cnvtest::wav_bytes(cnvtest::Wav_Layout{{cnvtest::impulse(22 * 48000, 0)}}));
    auto choose = [&](int32_t slot, const char* bank, const char* folder, const char* file) {
        CORE::FS_TYPE& f = core.get_fs_type(1, slot);
        f.bank = bank;
        f.folder = folder;
        f.file = file;
        const std::lock_guard lock(core.param_mutex());
        EXPECT_TRUE(core.set_file_slot(slot));
    };
    choose(2, "Mine", "Rooms", "hall");
    ui.session().settle();
    choose(2, "Mine", "Rooms", "cathedral");
    ui.session().settle();
    page("tab_content_fx", "fx");
    const std::string fx_line =
        text(core.params().calc_index(2, CORE::IMPL::grp_convo_st, 0, CORE::IMPL::cnv_file_prop_info));
    EXPECT_EQ(fx_line.rfind("[the file is too long", 0), 0u) << fx_line;
    EXPECT_NE(fx_line.find("chosen file cathedral.wav not loaded"), std::string::npos) << fx_line;
    EXPECT_EQ(core.cnv_ir[0][0].size(), 4800u);

    // Presets: a save names the saved preset as chosen and says so.
    core.process_cmd({"PRESET.BROWSER.SAVE.PRESET"});
    core.set_browser_cmd_entry("my settings");
    core.process_cmd({"PRESET.BROWSER.ACTION.CONFIRM"});
    page("tab_content_preset", "presets");
    const std::string preset_line = text(core.core_param(CORE::grp_ui_sh_fs, 0, CORE::fs_info));
    EXPECT_EQ(preset_line.rfind("Saved: ", 0), 0u) << preset_line;

    // Profile: a file in kHz chosen for profile 1.
    write_bytes(profiles + "/Mine/Tests/khz.csv", "f,l,r\n0.5,20,20\n1,30,30\n4,50,50\n");
    choose(0, "Mine", "Tests", "khz");
    ui.session().settle();
    page("tab_content_profile", "profile");
    const std::string profile_line =
        text(core.params().calc_index(2, CORE::IMPL::grp_user_ht, 0, CORE::IMPL::ht_profile_info));
    EXPECT_NE(profile_line.find("no usable data"), std::string::npos) << profile_line;
    EXPECT_EQ(text(core.get_file_slot_param(0)), "Factory/Default/h_default");

    // Correct: the filter curve and its legend.
    page("tab_content_correct", "correct");
    UI::UI_View* legend = w.find_view("correct_legend_filter");
    ASSERT_NE(legend, nullptr);
    EXPECT_TRUE(shown(*legend));
    testing::internal::GetCapturedStdout();
}

INSTANTIATE_TEST_SUITE_P(Widths, Skin_First_Hour, testing::Values(700, 1000));

} // namespace
