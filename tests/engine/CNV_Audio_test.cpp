// The convolution slots through the core's audio entry: a delayed response,
// a 44.1 kHz file on a 48 kHz engine, and hand-overs racing the audio thread.

#include "core/Core_Fixture.h"
#include "core/Core_Startup.h"
#include "dsplib/fft_spectrum.h"
#include "engine/CNV_IR_File.h"
#include "engine/CNV_Fixture.h"
#include "engine/Wav_Fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <thread>

namespace cnvtest {
namespace {

class Engine_Core : public coretest::Test_Core {
public:
    QEV::DSP::I_DSP* create_dsp() override { return new ORVA_DSP; }
    ORVA_DSP& engine() { return *static_cast<ORVA_DSP*>(dsp()); }
};

/// A started core with the engine at 48 kHz, gains 1, timer 0 stopped.
struct Entry {
    Entry() {
        coretest::write_skin(dir);
        core = std::make_unique<Engine_Core>();
        testing::internal::CaptureStdout();
        QEV::CORE::Start_Hooks hooks;
        hooks.start_sample_rate = 48000.0;
        (void)QEV::CORE::start_core(*core, hooks);
        core->timers().stop_timer(QEV::CORE::Core::k_timer_update);
        testing::internal::GetCapturedStdout();
        auto* mix = static_cast<MIX_PARAM*>(core->engine().next_param(k_grp_mix));
        store_shared(mix->in_gain, 1.0f);
        store_shared(mix->out_gain, 1.0f);
    }
    ~Entry() {
        testing::internal::CaptureStdout();
        core.reset();
        testing::internal::GetCapturedStdout();
    }
    /// Runs `in` through the audio entry in blocks of `block`.
    Channels run(const Channels& in, int32_t block) {
        const auto n = static_cast<int32_t>(in[0].size());
        Channels out(2, Signal(static_cast<std::size_t>(n)));
        for (int32_t at = 0; at < n; at += block) {
            const float* i[2] = {in[0].data() + at, in[1].data() + at};
            float* o[2] = {out[0].data() + at, out[1].data() + at};
            core->audio_proc(i, o, std::min(block, n - at));
        }
        return out;
    }
    testsupport::Temp_Dir dir;
    coretest::Xdg_Env env{dir};
    std::unique_ptr<Engine_Core> core;
};

/// Hands the slot settings over without taking them over (the audio entry does).
void publish_slots(ORVA_DSP& dsp, const Slot_Play (&play)[k_cnv_slots]) {
    Spare_Write w(dsp, k_grp_cnv_proc);
    CNV_PROC_PARAM* b = w.block<CNV_PROC_PARAM>();
    const CNV_PLG_PARAM& plg = designer(dsp).param;
    b->sample_rate = plg.sample_rate;
    b->glob_on = 1;
    for (int32_t s = 0; s < k_cnv_slots; ++s)
        b->slot[s] = CNV_PROC_SLOT{plg.slot[s].len, plg.slot[s].nch, uint8_t(play[s].on ? 1 : 0), play[s].mix,
                                   play[s].block};
    w.raise(ORVA_DSP_CTX_CNV_PROC::k_fn_sync);
}

TEST(CnvAudio, DelayedResponseThroughTheAudioEntry) {
    Entry e;
    load_slot(e.core->engine(), 0, {impulse(4096, 480), impulse(4096, 480)});
    publish_slots(e.core->engine(), {play_on(512)});
    Channels in = {impulse(6000, 100, 0.5f), impulse(6000, 200, -0.25f)};
    const Channels out = e.run(in, 256);
    EXPECT_EQ(peak_index(out[0]), 580);
    EXPECT_EQ(peak_index(out[1]), 680);
    EXPECT_NEAR(out[0][580], 0.5f, 1e-5f);
    EXPECT_NEAR(out[1][680], -0.25f, 1e-5f);
}

// A stereo file at 44.1 kHz, read, brought to the engine rate as the slot
// loader does, prepared by the designer and played at 48 kHz.
TEST(CnvAudio, A44kFileOnA48kEngineComesOutResampledAndNormalised) {
    Entry e;
    Wav_Layout w{{impulse(4410, 441, 0.5f), impulse(4410, 441, 0.5f)}, 44100};
    const std::string path = e.dir / "ir.wav";
    write_file(path, wav_bytes(w));
    QEV::DSP::Audio_File file;
    std::vector<float> read[k_cnv_max_channels];
    std::string path_in_root;
    ASSERT_TRUE(QEV::DSP::ir_file_path(e.dir.path(), "ir", path_in_root));
    const QEV::DSP::IR_File_Read r = QEV::DSP::read_ir_file(path_in_root, 48000.0, file, read);
    ASSERT_EQ(r.status, QEV::DSP::Audio_File::k_ok) << r.why.c_str();
    EXPECT_STREQ(QEV::DSP::ir_property_text(file, 48000.0).c_str(), "2 channels, 100 ms, 44.1 kHz resampled to 48 kHz");
    const Channels ir = {read[0], read[1]};
    ASSERT_EQ(ir[0].size(), 4800u) << "ceil(4410 * 48000 / 44100)";
    load_slot(e.core->engine(), 0, ir);
    publish_slots(e.core->engine(), {play_on(512)});

    const Channels out = e.run({impulse(8192, 0), impulse(8192, 0)}, 512);
    for (int c = 0; c < 2; ++c) {
        EXPECT_EQ(peak_index(out[c]), 480) << "10 ms at the engine rate";
        // Normalised: the mean |X_k|^2 of the played response is 1 (the file
        // held 0.5; resampling and the level are both undone).
        vdsp::fft_spectrum sp;
        ASSERT_TRUE(sp.analyse(4800, out[c].data()));
        const float* il = sp.planes.ptr_i(vdsp::fft_spectrum::SPECTRUM_IL);
        double sum = 0.0;
        for (int32_t k = 0; k < sp.bins; ++k) sum += double(il[2 * k]) * il[2 * k] + double(il[2 * k + 1]) * il[2 * k + 1];
        EXPECT_NEAR(sum / sp.bins, 1.0, 1e-3);
        EXPECT_GT(out[c][480], 0.9f);
    }
}

// The update side republishes slots while the audio thread plays: a block
// sees the old or the new response, never a buffer being rebuilt. Run both
// with the slot loaded before the audio starts and with the slot empty, its
// convolvers made by the first response it gets while the audio runs.
class CnvAudioRace : public testing::TestWithParam<bool> {};

TEST_P(CnvAudioRace, HandOversRaceTheAudioThreadSafely) {
    const bool loaded_first = GetParam();
    Entry e;
    ORVA_DSP& dsp = e.core->engine();
    if (loaded_first) {
        load_slot(dsp, 0, {impulse(512, 3), impulse(512, 3)});
        publish_slots(dsp, {play_on(64)});
    }
    std::atomic<bool> stop{false};
    std::atomic<int> bad{0}, blocks{0};
    std::thread audio([&] {
        const Channels in = {Signal(64, 0.25f), Signal(64, -0.125f)};
        Channels out(2, Signal(64));
        while (!stop.load()) {
            const float* i[2] = {in[0].data(), in[1].data()};
            float* o[2] = {out[0].data(), out[1].data()};
            e.core->audio_proc(i, o, 64);
            for (float v : out[0])
                if (!(std::fabs(v) < 1e-6f || std::fabs(v - 0.25f) < 1e-5f)) ++bad;
            ++blocks;
        }
    });
    for (int round = 0; round < 60; ++round) {
        const int32_t len = 256 << (round % 4), at = round % 200;
        load_slot(dsp, 0, {impulse(len, at), impulse(len, at)});
        publish_slots(dsp, {play_on(64 << (round % 3), 1.0f)});
        std::this_thread::yield();
    }
    // A few blocks after the last hand-over: it has been taken over.
    const int after_last = blocks.load() + 3;
    while (blocks.load() < std::max(200, after_last)) std::this_thread::yield();
    stop = true;
    audio.join();
    EXPECT_EQ(bad.load(), 0);
    EXPECT_TRUE(running_proc(dsp).slot_ready(0));
}

INSTANTIATE_TEST_SUITE_P(SlotAtStart, CnvAudioRace, testing::Values(true, false),
                         [](const testing::TestParamInfo<bool>& i) { return i.param ? "Loaded" : "Empty"; });

} // namespace
} // namespace cnvtest
