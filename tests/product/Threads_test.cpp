// The product core with its threads running: timer 0 rebuilding curves and
// filters and handing them over while the audio thread runs blocks and
// another thread changes the rate and the block size (run under
// ThreadSanitizer).

#include "product/Product_Fixture.h"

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

} // namespace
} // namespace producttest
