// The product core with its threads running: timer 0 rebuilding curves and
// filters and handing them over while the audio thread runs blocks and
// another thread changes the rate and the block size (run under
// ThreadSanitizer).

#include "product/Product_Fixture.h"

#include "engine/CNV_Test_Signals.h"
#include "engine/Wav_Fixture.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

namespace producttest {
namespace {

TEST(ORVA_Threads, HandOversWhileAudioRuns) {
    Started_ORVA s;
    ORVA& c = *s.core;
    testing::internal::CaptureStdout();
    c.timers().start_timer(Core::k_timer_update);
    std::atomic<bool> stop{false};
    std::atomic<int> bad{0};
    std::atomic<int> blocks{0};
    std::thread audio([&] {
        std::vector<float> l(256), r(256), ol(256), orr(256);
        int64_t t = 0;
        while (!stop.load()) {
            for (std::size_t i = 0; i < l.size(); ++i, ++t) {
                l[i] = 0.1f * std::sin(0.05f * static_cast<float>(t));
                r[i] = 0.1f * std::cos(0.03f * static_cast<float>(t));
            }
            const float* in[2] = {l.data(), r.data()};
            float* out[2] = {ol.data(), orr.data()};
            c.audio_proc(in, out, 256);
            for (float x : ol)
                if (!std::isfinite(x) || std::fabs(x) > 10.0f) bad.fetch_add(1);
            blocks.fetch_add(1);
        }
    });
    for (int k = 0; k < 24; ++k) {
        if (k % 8 == 3) c.set_audio_sample_rate(k % 16 == 3 ? 44100.0 : 48000.0);
        else if (k % 8 == 5) c.on_audio_config();
        else c.mark_all_updates();
        std::this_thread::sleep_for(std::chrono::milliseconds(8));
    }
    stop.store(true);
    audio.join();
    c.timers().stop_timer(Core::k_timer_update);
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(bad.load(), 0);
    EXPECT_GT(blocks.load(), 0);
}

// Two convolution slots with files: every pass of timer 0 reloads,
// resamples (after a rate change), transforms and hands them over while the
// audio thread plays them.
TEST(ORVA_Threads, ConvolutionSlotsReloadWhileAudioRuns) {
    Started_ORVA s;
    ORVA& c = *s.core;
    const std::string ir = s.data_dir() + "/Vantrel/shared/wav/ir/Bank/Folder/";
    testsupport::Temp_Dir::write_abs(ir + "a.wav", cnvtest::wav_bytes(cnvtest::Wav_Layout{
                                                       {cnvtest::decaying_noise(40000, 1), cnvtest::decaying_noise(40000, 2)}, 44100}));
    testsupport::Temp_Dir::write_abs(ir + "b.wav", cnvtest::wav_bytes(cnvtest::Wav_Layout{{cnvtest::impulse(3000, 7)}}));
    s.set_text(grp_convo_st, 0, cnv_file_loc, "Bank/Folder/a");
    s.set_text(grp_convo_st, 1, cnv_file_loc, "Bank/Folder/b");
    s.select(grp_module, cnv_glob_on, 1);
    for (int32_t slot : {0, 1}) s.select(grp_convo_slot, slot, 1, cnv_on);
    s.select(grp_convo_slot, 1, 1, cnv_tf0_on);
    s.settle();
    testing::internal::CaptureStdout();
    c.timers().start_timer(Core::k_timer_update);
    std::atomic<bool> stop{false};
    std::atomic<int> bad{0}, blocks{0};
    std::thread audio([&] {
        std::vector<float> l(256, 0.05f), r(256, -0.05f), ol(256), orr(256);
        while (!stop.load()) {
            const float* in[2] = {l.data(), r.data()};
            float* out[2] = {ol.data(), orr.data()};
            c.audio_proc(in, out, 256);
            for (float x : ol)
                if (!std::isfinite(x) || std::fabs(x) > 10.0f) bad.fetch_add(1);
            blocks.fetch_add(1);
        }
    });
    for (int k = 0; k < 16; ++k) {
        if (k % 8 == 3) c.set_audio_sample_rate(k % 16 == 3 ? 44100.0 : 48000.0);
        else c.mark_all_updates();
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    stop.store(true);
    audio.join();
    c.timers().stop_timer(Core::k_timer_update);
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(bad.load(), 0);
    EXPECT_GT(blocks.load(), 0);
    s.settle();
    EXPECT_EQ(s.p(grp_convo_st, 0, cnv_file_prop_info).get_text_value().rfind("2 channels", 0), 0u);
}

std::string loss_profile(int fq, float left, float right) {
    static const int k_fq[] = {125, 250, 500, 1000, 2000, 3000, 4000, 6000, 8000, 12500};
    std::string s = "frequency_hz,left_db_hl,right_db_hl\n";
    for (int f : k_fq)
        s += std::to_string(f) + "," + std::to_string(f == fq ? left : 0.0f) + "," +
             std::to_string(f == fq ? right : 0.0f) + "\n";
    return s;
}

// Edits made as the UI window's setters make them (a list, continuous values
// and a profile text, each processed at once under the parameter lock) while
// timer 0 runs the update functions they mark: those read the parameters,
// load profiles, design the correction filter and write the profile info
// texts the edits' own processing reads back.
TEST(ORVA_Threads, UIEditsWhileUpdatesRun) {
    Started_ORVA s;
    ORVA& c = *s.core;
    s.write_profile("User/Test/a", loss_profile(1000, 30.0f, 20.0f));
    s.write_profile("User/Test/b", loss_profile(4000, 10.0f, 40.0f));
    testing::internal::CaptureStdout();
    c.timers().start_timer(Core::k_timer_update);
    auto ui_edit = [&](Param& p, const std::function<void(Param&)>& write) {
        const std::lock_guard lock(c.param_mutex());
        write(p);
        c.flush_param_changes(p.flat_index, k_src_ui);
    };
    std::string seen;
    for (int k = 0; k < 24; ++k) {
        ui_edit(s.p(grp_hc, ht_mode), [&](Param& p) { p.set_index(k % 2); });
        ui_edit(s.p(grp_hc, filter_mode), [&](Param& p) { p.set_index(k % 3 == 0 ? 1 : 0); });
        ui_edit(s.p(grp_hc, max_corr_db), [&](Param& p) { p.set_value(20.0f + static_cast<float>(k)); });
        ui_edit(s.p(grp_band_p, mbe_ms_s, 0, 0), [&](Param& p) { p.set_value(static_cast<float>(k % 5) * 0.2f); });
        ui_edit(s.p(grp_user_ht, 0, ht_profile_loc),
                [&](Param& p) { p.set_str_val(sz::string(k % 2 ? "User/Test/b" : "User/Test/a")); });
        {
            // A view refresh reading the info text back.
            const std::lock_guard lock(c.param_mutex());
            seen = s.p(grp_user_ht, 0, ht_profile_info).get_display_text(0).c_str();
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(3));
    }
    c.timers().stop_timer(Core::k_timer_update);
    s.settle();
    testing::internal::GetCapturedStdout();
    // The last edits won: profile b with the mode's slot prefix.
    const std::string info = s.p(grp_user_ht, 0, ht_profile_info).get_text_value().c_str();
    EXPECT_EQ(info.rfind("P1 | ", 0), 0u) << info;
    EXPECT_NE(info.find('b'), std::string::npos) << info;
    EXPECT_FALSE(seen.empty());
}

// Commands as the UI's command views send them (copy, undo, paste, a page
// switch) and undo points, while timer 0 runs the update functions their
// changes mark: each command is one piece, and each took effect.
TEST(ORVA_Threads, UICommandsWhileUpdatesRun) {
    Started_ORVA s;
    ORVA& c = *s.core;
    testing::internal::CaptureStdout();
    c.timers().start_timer(Core::k_timer_update);
    Param& limit = s.p(grp_hc, max_corr_db);
    for (int k = 0; k < 20; ++k) {
        c.push_undo(limit.flat_index);
        {
            const std::lock_guard lock(c.param_mutex());
            limit.set_value(20.0f + static_cast<float>(k));
            c.flush_param_changes(limit.flat_index, k_src_ui);
        }
        c.process_cmd({"PRESET.BAR.COPY"});
        c.process_cmd({"PRESET.BAR.UNDO"});
        c.process_cmd({"PRESET.BAR.PASTE"});
        c.show_view_page("content", k % 2 ? "fx" : "correct", "");
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    c.timers().stop_timer(Core::k_timer_update);
    s.settle();
    testing::internal::GetCapturedStdout();
    EXPECT_FLOAT_EQ(limit.cur.value, 39.0f) << "the last paste did not win";
}

} // namespace
} // namespace producttest
