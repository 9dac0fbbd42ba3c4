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
    EXPECT_EQ(s.p(grp_convo_st, 0, cnv_file_prop_info).get_text_value().rfind("2CH", 0), 0u);
}

} // namespace
} // namespace producttest
