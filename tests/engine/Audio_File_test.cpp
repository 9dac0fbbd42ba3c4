// The impulse-response file reader: good WAV and AIFF files at any rate,
// and a table of broken files that are refused without a crash.

#include "engine/Audio_File.h"

#include "engine/Wav_Fixture.h"
#include "support/Temp_Dir.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace cnvtest {
namespace {

using QEV::DSP::Audio_File;

// A sawtooth from -0.5 up to just below 0.5, so it stays inside full scale for 16-bit files; with
// step 0.01, sample 25 is about -0.25.
std::vector<float> ramp(std::size_t n, float step) {
    std::vector<float> x(n);
    for (std::size_t i = 0; i < n; ++i) x[i] = std::fmod(static_cast<float>(i) * step, 1.0f) - 0.5f;
    return x;
}

// Shared by the fresh reader and the failed loads, so a refused file must leave exactly what
// construction gives: one channel, not zero, with no frames.
void expect_default_state(const Audio_File& f) {
    EXPECT_EQ(f.num_channels(), 1);
    EXPECT_EQ(f.num_frames(), 0);
    EXPECT_EQ(f.sample_rate, 44100u);
}

TEST(AudioFile, FreshReaderHoldsOneEmptyChannel) { expect_default_state(Audio_File()); }

TEST(AudioFile, ReadsWavAndAiffAtAnyRate) {
    testsupport::Temp_Dir dir;
    struct Case {
        const char* name;
        bool aiff, float32;
        uint32_t rate;
        int channels;
    } cases[] = {
        {"pcm16 stereo 44.1k", false, false, 44100, 2}, {"float mono 48k", false, true, 48000, 1},
        {"pcm16 quad 96k", false, false, 96000, 4},     {"aiff stereo 22.05k", true, false, 22050, 2},
        {"aiff mono 192k", true, false, 192000, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Wav_Layout w;
        // Each channel gets its own slope, so swapped or wrongly interleaved channels fail: at
        // frame 13 the first holds about -0.37 and the second about -0.24.
        for (int ch = 0; ch < c.channels; ++ch) w.channels.push_back(ramp(300, 0.01f * (ch + 1)));
        w.rate = c.rate;
        w.float32 = c.float32;
        const std::string path = dir / (std::string(c.name) + (c.aiff ? ".aiff" : ".wav"));
        write_file(path, c.aiff ? aiff_bytes(w) : wav_bytes(w));
        Audio_File f;
        ASSERT_EQ(f.load(path), Audio_File::k_ok) << f.error().c_str();
        EXPECT_TRUE(f.error().empty());
        EXPECT_EQ(f.sample_rate, c.rate);
        // This has to stop the test on a mismatch, since the loop below indexes samples by the
        // expected channel count.
        ASSERT_EQ(f.num_channels(), c.channels);
        EXPECT_EQ(f.num_frames(), 300);
        // Float samples must come back bit for bit in value, while 16-bit ones may be off by one
        // quantization step.
        const float tol = c.float32 ? 0.0f : 1.0f / 32768.0f;
        for (int ch = 0; ch < c.channels; ++ch)
            for (std::size_t i = 0; i < 300; i += 13) ASSERT_NEAR(f.samples[ch][i], w.channels[ch][i], tol);
    }
}

// A cut in the header and a cut in the sample data give different codes: 30 bytes end inside the
// fmt chunk and are k_unreadable, while a file whose header is whole but whose samples run out is
// k_truncated.
TEST(AudioFile, BrokenFilesAreRefusedAndLeaveTheDefaultState) {
    testsupport::Temp_Dir dir;
    const std::vector<float> one_second(48000, 0.25f);
    auto stereo = [](std::size_t n) { return std::vector<std::vector<float>>{ramp(n, 0.01f), ramp(n, 0.02f)}; };
    // The file is written as float because 16-bit integers cannot hold a NaN; one bad sample among
    // 100 is enough for refusal.
    auto nan_float = [] {
        Wav_Layout w{{std::vector<float>(100, 0.1f)}};
        w.channels[0][50] = NAN;
        w.float32 = true;
        return wav_bytes(w);
    };
    // Rows without limits use the reader's defaults. The time-limit row allows 1 << 24 frames, far
    // more than its 48000, so only the 0.5 seconds can refuse it.
    struct Case {
        const char* name;
        std::string bytes; // empty: no file at all
        int32_t status;
        Audio_File::Limits limits = {};
    } cases[] = {
        {"missing file", "", Audio_File::k_unreadable},
        {"not audio", "hello, this is text", Audio_File::k_unreadable},
        {"header cut inside fmt", wav_bytes(Wav_Layout{stereo(100)}).substr(0, 30), Audio_File::k_unreadable},
        {"data cut short", wav_bytes(Wav_Layout{stereo(1000), 48000, false, -1, -1, 1000}), Audio_File::k_truncated},
        {"data size beyond the file", wav_bytes(Wav_Layout{stereo(1000), 48000, false, -1, 8000}), Audio_File::k_truncated},
        {"aiff cut short", aiff_bytes(Wav_Layout{stereo(1000), 44100, false, -1, -1, 501}), Audio_File::k_truncated},
        {"no samples", wav_bytes(Wav_Layout{stereo(0)}), Audio_File::k_no_samples},
        {"zero channels", wav_bytes(Wav_Layout{stereo(100), 48000, false, 0}), Audio_File::k_unreadable},
        {"five channels", wav_bytes(Wav_Layout{{ramp(100, 0.1f), ramp(100, 0.1f), ramp(100, 0.1f), ramp(100, 0.1f),
                                              ramp(100, 0.1f)}}),
         Audio_File::k_bad_channels},
        {"sample rate 0", wav_bytes(Wav_Layout{stereo(100), 0}), Audio_File::k_unreadable},
        {"sample rate above the limit", wav_bytes(Wav_Layout{stereo(100), 1000000}), Audio_File::k_bad_rate},
        {"longer than the time limit", wav_bytes(Wav_Layout{{one_second}}), Audio_File::k_too_long,
         Audio_File::Limits{4, 768000, int64_t(1) << 24, 0.5}},
        {"more frames than the limit", wav_bytes(Wav_Layout{{one_second}}), Audio_File::k_too_long,
         Audio_File::Limits{4, 768000, 1000, 0.0}},
        {"non-finite sample", nan_float(), Audio_File::k_bad_samples},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = dir / (std::string(c.name) + ".wav");
        // The missing-file row skips the write, so its path names nothing in the new directory.
        // Case names become file names and therefore have to differ from each other and from
        // "good".
        if (!c.bytes.empty()) write_file(path, c.bytes);
        Audio_File f;
        // A previous good load is replaced by the default state.
        write_file(dir / "good.wav", wav_bytes(Wav_Layout{stereo(64)}));
        // This must succeed first, or the default-state check below would pass on a reader that
        // had never held any samples.
        ASSERT_EQ(f.load(dir / "good.wav"), Audio_File::k_ok);
        // The same reader is used again, so channels, frames and rate from the good file must all
        // be gone after the refusal. The case's limits apply to this call alone; the good load ran
        // with the defaults.
        EXPECT_EQ(f.load(path, c.limits), c.status) << f.error().c_str();
        EXPECT_FALSE(f.error().empty());
        expect_default_state(f);
    }
}

} // namespace
} // namespace cnvtest
