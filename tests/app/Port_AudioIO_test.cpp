// The audio device layer without an audio server: operations without a
// stream, refused settings, and the stream callback's block work.

#include "app/App_Test_Core.h"
#include "app/Port_AudioIO.h"

#include <gtest/gtest.h>
#include <malloc.h>
#include <portaudio.h>

#include <cmath>
#include <limits>
#include <vector>

namespace apptest {
namespace {

using QEV::CORE::Port_AudioIO;

TEST(Port_AudioIO, OperationsWithoutStream) {
    Port_AudioIO io;
    EXPECT_FALSE(io.open_stream());
    EXPECT_EQ(io.last_error_code, paNotInitialized);
    ASSERT_TRUE(io.init());
    EXPECT_FALSE(io.is_stream_open());
    EXPECT_TRUE(io.stop_stream(false));
    EXPECT_TRUE(io.stop_stream(true));
    EXPECT_FALSE(io.close_stream());
    EXPECT_FALSE(io.start_stream());
    EXPECT_EQ(std::string(io.last_error_text), "stream == null");
    io.last_error_text.clear();
    EXPECT_FALSE(io.reset_stream()); // the stop succeeds, the start cannot
    EXPECT_EQ(std::string(io.last_error_text), "stream == null");
    // A second initialisation keeps the library and the map as they are.
    const auto drivers = io.drivers;
    EXPECT_TRUE(io.init());
    EXPECT_EQ(io.drivers.size(), drivers.size());
}

TEST(Port_AudioIO, RefusedSettingsOpenNothing) {
    struct Case {
        const char* what;
        bool linked;
        double rate;
        int32_t frames;
        int32_t input;
        int32_t code;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    const Case cases[] = {
        {"no core", false, 48000, 256, 0, Port_AudioIO::k_error_no_core},
        {"rate 0", true, 0, 256, 0, paInvalidSampleRate},
        {"rate NaN", true, nan, 256, 0, paInvalidSampleRate},
        {"rate inf", true, inf, 256, 0, paInvalidSampleRate},
        {"negative rate", true, -48000, 256, 0, paInvalidSampleRate},
        {"negative buffer", true, 48000, -1, 0, paBufferTooSmall},
        {"huge buffer", true, 48000, 1 << 24, 0, paBufferTooBig},
        {"unknown input", true, 48000, 256, 9999, paInvalidDevice},
        {"no input", true, 48000, 256, -1, paInvalidDevice},
    };
    App_Test_Core core;
    Port_AudioIO io;
    ASSERT_TRUE(io.init());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        io.core = c.linked ? &core : nullptr;
        io.settings.sample_rate = c.rate;
        io.settings.frames_per_buffer = c.frames;
        io.settings.input_device = c.input;
        io.settings.output_device = c.input;
        io.last_error_text.clear();
        EXPECT_FALSE(io.open_stream());
        EXPECT_EQ(io.last_error_code, c.code);
        EXPECT_FALSE(io.last_error_text.empty());
        EXPECT_FALSE(io.is_stream_open());
    }
    EXPECT_EQ(core.blocks(), 0);
}

/// Interleaved stereo frames: left k + 1, right -(k + 1).
std::vector<float> interleaved(int64_t frames) {
    std::vector<float> v(static_cast<std::size_t>(2 * frames));
    for (int64_t k = 0; k < frames; ++k) {
        v[static_cast<std::size_t>(2 * k)] = static_cast<float>(k + 1);
        v[static_cast<std::size_t>(2 * k + 1)] = -static_cast<float>(k + 1);
    }
    return v;
}

TEST(Port_AudioIO, CallbackRunsTheCoreOnPreparedPlanes) {
    // The core's audio entry needs nothing but its mutex: the core is not started.
    App_Test_Core core;
    Port_AudioIO io;
    io.core = &core;
    ASSERT_TRUE(io.setup_planes(64));
    struct Case {
        int64_t frames;
        int32_t block_size; ///< what the core is told
        int config_calls;   ///< total calls of its configuration hook
        int64_t split;      ///< total blocks handed over in pieces
        int64_t blocks;     ///< total calls of the audio entry
    };
    const Case cases[] = {
        {200, 64, 1, 1, 4}, // longer than the planes: 64 + 64 + 64 + 8
        {64, 64, 1, 1, 5},  {32, 32, 2, 1, 6}, {32, 32, 2, 1, 7},
        {0, 0, 3, 1, 8},    {129, 64, 4, 2, 11},
    };
    constexpr std::size_t k_guard = 16;
    const float sentinel = -1234.5f;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.frames);
        const std::vector<float> in = interleaved(c.frames);
        std::vector<float> out(in.size() + k_guard, sentinel);
        io.process_block(in.data(), out.data(), c.frames);
        core.run_audio_config_request(); // timer 0's part of a block-size change
        for (std::size_t i = 0; i < in.size(); ++i) ASSERT_EQ(out[i], in[i]) << "sample " << i;
        for (std::size_t i = in.size(); i < out.size(); ++i) ASSERT_EQ(out[i], sentinel) << "written past the block";
        EXPECT_EQ(core.device_block_size(), c.block_size);
        EXPECT_EQ(core.config_calls.load(), c.config_calls);
        EXPECT_EQ(io.split_block_count(), c.split);
        EXPECT_EQ(core.blocks(), c.blocks);
    }
    EXPECT_EQ(core.audio.prev_device_block_size, 0);

    // No input reads as silence; no output is simply not written.
    std::vector<float> out(2 * 16, sentinel);
    io.process_block(nullptr, out.data(), 16);
    for (float v : out) EXPECT_EQ(v, 0.0f);
    const std::vector<float> in = interleaved(16);
    io.process_block(in.data(), nullptr, 16);

    // Steady state allocates nothing, whatever the block length.
    const std::vector<float> big = interleaved(300);
    std::vector<float> big_out(big.size());
    io.process_block(big.data(), big_out.data(), 300);
    const auto before = mallinfo2();
    for (int i = 0; i < 200; ++i) io.process_block(big.data(), big_out.data(), 300 - (i % 3) * 100);
    const auto after = mallinfo2();
    EXPECT_EQ(after.uordblks, before.uordblks);
    EXPECT_EQ(after.hblkhd, before.hblkhd);
}

TEST(Port_AudioIO, CallbackWithoutCoreOutputsSilence) {
    Port_AudioIO io;
    ASSERT_TRUE(io.setup_planes(32)); // no core linked
    const std::vector<float> in = interleaved(8);
    std::vector<float> out(in.size(), 1.0f);
    io.process_block(in.data(), out.data(), 8);
    for (float v : out) EXPECT_EQ(v, 0.0f);
    EXPECT_FALSE(io.setup_planes(0));
}

} // namespace
} // namespace apptest
