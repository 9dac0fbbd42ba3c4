// The core's audio entry driving the real engine.

#include "core/Core_Fixture.h"
#include "core/Core_Startup.h"
#include "dsplib/Alloc_Count.h"
#include "engine/Engine_Fakes.h"
#include "engine/ORVA_DSP_CTX_LIM.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace enginetest {
namespace {

using coretest::Test_Core;

// Checks what the core's audio_proc does to buffers, meters, host latency and event counters, with
// the real engine behind it or none. Entry starts a core in a temporary directory and stops its
// update timer, so each test decides when something changes. Tests that change settings edit a
// spare parameter block, raise a function on it and then run audio_proc, which takes the change
// over, processes the samples and calls post_proc_sync. The probing classes near the end share the
// core's audio mutex and count the calls that find it taken.
class Engine_Core : public Test_Core {
public:
    explicit Engine_Core(bool with_engine) : with_engine_(with_engine) {}
    QEV::DSP::I_DSP* create_dsp() override { return with_engine_ ? new ORVA_DSP : nullptr; }
    /// As the product core does: the limiter's look-ahead becomes the host's
    /// latency when it changed.
    void post_proc_sync() override {
        ++post_syncs;
        const int32_t latency = engine().limiter_latency();
        // The host's own figure is compared, not a remembered one, so an unchanged look-ahead
        // sends no report.
        if (plugin_host && plugin_host->get_latency() != latency) notify_latency(latency);
    }
    ORVA_DSP& engine() { return *static_cast<ORVA_DSP*>(dsp()); }
    int post_syncs = 0;

private:
    bool with_engine_;
};

class Fake_Host : public QEV::CORE::I_AudioPlugin {
public:
    int32_t get_latency() const override { return latency; }
    void set_latency(int32_t samples) override {
        latency = samples;
        reports.push_back(samples);
    }
    double get_host_sample_rate() const override { return 48000.0; }
    int32_t get_host_block_size() const override { return 512; }
    int32_t latency = 0;
    std::vector<int32_t> reports;
};

class Meter_UI_Wnd : public coretest::Fake_UI_Wnd {
public:
    // Gives each meter the same timing whatever its index, 300 ms release and 1000 ms hold. The
    // meter test runs well past both.
    bool meter_view_settings(int32_t, float& release_ms, float& hold_ms) override {
        release_ms = 300.0f;
        hold_ms = 1000.0f;
        return true;
    }
};

/// A started core with (or without) the engine, at 48 kHz, gains 1.
struct Entry {
    explicit Entry(bool with_engine = true) {
        coretest::write_skin(dir);
        core = std::make_unique<Engine_Core>(with_engine);
        testing::internal::CaptureStdout();
        QEV::CORE::Start_Hooks hooks;
        hooks.start_sample_rate = 48000.0;
        (void)QEV::CORE::start_core(*core, hooks);
        core->timers().stop_timer(QEV::CORE::Core::k_timer_update);
        testing::internal::GetCapturedStdout();
        if (with_engine) set_gains(core->engine(), 1.0f, 1.0f);
    }
    ~Entry() {
        testing::internal::CaptureStdout();
        // Reset here, not left to the member's destructor, so that what the shutdown prints stays
        // inside the capture.
        core.reset();
        testing::internal::GetCapturedStdout();
    }
    // Members are built in this order and destroyed in reverse: env needs dir, and the window has
    // to outlive the core that was given it.
    testsupport::Temp_Dir dir;
    coretest::Xdg_Env env{dir};
    Meter_UI_Wnd wnd;
    std::unique_ptr<Engine_Core> core;
};

struct Planar {
    Planar(int32_t n, float l, float r) : ch{std::vector<float>(static_cast<std::size_t>(n), l),
                                             std::vector<float>(static_cast<std::size_t>(n), r)} {}
    // Refills the pointers from the vectors on each call, so they stay right after a copy. Passing
    // one Planar as both input and output gives the in-place case.
    float* const* ptrs() {
        p[0] = ch[0].data();
        p[1] = ch[1].data();
        return p;
    }
    std::vector<float> ch[2];
    float* p[2] = {};
};

TEST(AudioProc, WithoutEngineTheInputIsCopied) {
    Entry e(false);
    ASSERT_EQ(e.core->dsp(), nullptr);
    // The 9.0 fill is a marker: a sample the call fails to write keeps a value that neither the
    // input nor silence has.
    Planar in(32, 0.25f, -0.5f), out(32, 9.0f, 9.0f);
    e.core->audio_proc(in.ptrs(), out.ptrs(), 32);
    EXPECT_EQ(out.ch[0], in.ch[0]);
    EXPECT_EQ(out.ch[1], in.ch[1]);
    // No input reads as silence; in-place buffers stay as they are.
    e.core->audio_proc(nullptr, out.ptrs(), 32);
    EXPECT_EQ(out.ch[1], std::vector<float>(32, 0.0f));
    e.core->audio_proc(in.ptrs(), in.ptrs(), 32);
    EXPECT_EQ(in.ch[0], std::vector<float>(32, 0.25f));
    e.core->audio_proc(in.ptrs(), nullptr, 32);
}

TEST(AudioProc, PassThroughChainAddsOnlyTheNoiseFloor) {
    Entry e;
    Planar in(256, 0.25f, -0.125f), out(256, 9.0f, 9.0f);
    e.core->audio_proc(in.ptrs(), out.ptrs(), 256);
    // Exact equality holds although noise is added: floats near 0.125 are about 7e-9 apart at the
    // closest, so an addition of at most 1e-10 rounds away.
    EXPECT_EQ(out.ch[0], in.ch[0]);
    EXPECT_EQ(out.ch[1], in.ch[1]);
    EXPECT_EQ(in.ch[0], std::vector<float>(256, 0.25f)) << "the caller's input is never written";
    EXPECT_EQ(e.core->post_syncs, 1);
    // Silence comes out as the noise floor, different on each channel.
    Planar zero(64, 0.0f, 0.0f);
    e.core->audio_proc(zero.ptrs(), out.ptrs(), 64);
    // Only the first 64 samples belong to the silent block; the other 192 still hold the earlier
    // 256-sample result.
    for (int c = 0; c < 2; ++c)
        for (float x : std::vector<float>(out.ch[c].begin(), out.ch[c].begin() + 64)) {
            EXPECT_LE(std::fabs(x), 1e-10f);
            EXPECT_NE(x, 0.0f);
        }
    EXPECT_NE(out.ch[0][0], out.ch[1][0]);
    EXPECT_EQ(e.core->audio.dsp_block_size, 64);
    EXPECT_EQ(e.core->audio.frame_count, 320);
}

TEST(AudioProc, ZeroSampleBlockTakesChangesOverAndWritesNothing) {
    Entry e;
    install_counting<LIM_PARAM>(e.core->engine(), k_grp_lim);
    {
        Spare_Write w(e.core->engine(), k_grp_lim);
        w.block<LIM_PARAM>()->drive = 2.0;
        w.raise(Counting_Ctx<LIM_PARAM>::k_fn_conf);
    }
    Planar in(8, 0.5f, 0.5f), out(8, 9.0f, 9.0f);
    // Zero frames still count as a block for hand-overs: the raised change is configured once and
    // counted once, but no sample is touched.
    e.core->audio_proc(in.ptrs(), out.ptrs(), 0);
    EXPECT_EQ(e.core->engine().group(k_grp_lim)->pos.load(), 1);
    EXPECT_EQ(counting<LIM_PARAM>(e.core->engine(), k_grp_lim, 0).conf_calls, 1);
    EXPECT_EQ(e.core->audio_events.take_over_conf.load(), 1u);
    EXPECT_EQ(out.ch[0], std::vector<float>(8, 9.0f));
    EXPECT_EQ(e.core->safety.envelope(), 0.0f);
    EXPECT_FALSE(e.core->dsp()->is_busy());
    e.core->audio_proc(in.ptrs(), out.ptrs(), -5);
    EXPECT_EQ(out.ch[0], std::vector<float>(8, 9.0f));
}

TEST(AudioProc, LimiterLookAheadReachesTheHostInTheBlockOfItsTakeOver) {
    Entry e;
    Fake_Host host;
    e.core->plugin_host = &host;
    // Edits the spare limiter block and raises fn. Later calls set a single field and count on the
    // rest carrying over from earlier changes: character = 1.0 gives a new latency only because on
    // is still 1.
    auto change = [&](int32_t fn, auto&& edit) {
        Spare_Write w(e.core->engine(), k_grp_lim);
        edit(*w.block<LIM_PARAM>());
        w.raise(fn);
    };
    change(ORVA_DSP_CTX_LIM::k_fn_conf, [](LIM_PARAM& p) {
        p.sample_rate = 48000.0;
        p.on = 1;
        p.drive = 1.0;
        p.character = 0.5;
        p.transient = 0.5;
    });
    Planar in(512, 0.0f, 0.0f), out(512, 9.0f, 9.0f);
    // A single 0.5 sample at index 0 makes the delay readable: it has to come out at the index
    // equal to the reported latency, 298.
    in.ch[0][0] = 0.5f;
    e.core->audio_proc(in.ptrs(), out.ptrs(), 512);
    EXPECT_EQ(host.reports, (std::vector<int32_t>{298}));
    for (std::size_t i = 0; i < 298; ++i) ASSERT_EQ(out.ch[0][i], 0.0f) << i;
    EXPECT_NEAR(out.ch[0][298], 0.5 * ORVA_DSP_CTX_LIM::k_out_scale, 1e-6);

    // Drive and link only: no new report.
    change(ORVA_DSP_CTX_LIM::k_fn_prop, [](LIM_PARAM& p) { p.drive = 2.0; });
    e.core->audio_proc(in.ptrs(), out.ptrs(), 512);
    EXPECT_EQ(host.reports.size(), 1u);
    change(ORVA_DSP_CTX_LIM::k_fn_conf, [](LIM_PARAM& p) { p.character = 1.0; });
    e.core->audio_proc(in.ptrs(), out.ptrs(), 64);
    change(ORVA_DSP_CTX_LIM::k_fn_conf, [](LIM_PARAM& p) { p.on = 0; });
    e.core->audio_proc(in.ptrs(), out.ptrs(), 64);
    // This block has no change pending. The list must still end with a single 0, so switching off
    // is reported once.
    e.core->audio_proc(in.ptrs(), out.ptrs(), 64);
    EXPECT_EQ(host.reports, (std::vector<int32_t>{298, 956, 0}));
    // host is declared after e and so dies first; the core must not keep its address through the
    // shutdown in ~Entry.
    e.core->plugin_host = nullptr;
}

TEST(AudioProc, InPlaceHostBuffersStillGuardRunawayGain) {
    Entry e;
    // 0.05 times 100 would give 5.0, a hundred times the input. The input level has to be measured
    // before the output overwrites the shared buffer, or the guard would compare 5.0 with itself.
    set_gains(e.core->engine(), 1.0f, 100.0f);
    Planar io(128, 0.05f, -0.05f);
    e.core->audio_proc(io.ptrs(), io.ptrs(), 128);
    // Scaled back to ten times the input level (0.5), then soft clipped.
    for (float x : io.ch[0]) ASSERT_NEAR(x, 0.6875f, 1e-6f);
    // The value fits a soft clip of 1.5x - 0.5x^3 at x = 0.5: 0.75 - 0.0625 = 0.6875, with the
    // sign kept.
    for (float x : io.ch[1]) ASSERT_NEAR(x, -0.6875f, 1e-6f);
    EXPECT_EQ(e.core->audio_events.safety_count.load(), 1u);
    testing::internal::CaptureStdout();
    e.core->log_audio_events();
    testing::internal::GetCapturedStdout();
}

TEST(AudioProc, LongHostBlocksRunInChunksOfThePreparedSize) {
    Entry e;
    const int32_t cap = e.core->audio_work.capacity();
    ASSERT_EQ(cap, QEV::CORE::Core::k_default_audio_block);
    const int32_t n = 2 * cap + 5;
    Planar in(n, 0.3f, 0.4f), out(n, 9.0f, 9.0f);
    const int64_t blocks = e.core->audio.block_count;
    e.core->audio_proc(in.ptrs(), out.ptrs(), n);
    EXPECT_EQ(out.ch[0], in.ch[0]);
    EXPECT_EQ(out.ch[1], in.ch[1]);
    // The chunks are cap, cap and 5. Each counts as a block, but the host call counts as one split
    // and gets one post_proc_sync.
    EXPECT_EQ(e.core->audio.block_count - blocks, 3);
    EXPECT_EQ(e.core->audio_events.split_blocks.load(), 1u);
    EXPECT_EQ(e.core->post_syncs, 1);
    // A larger size prepared off the audio thread takes the block whole.
    ASSERT_TRUE(e.core->set_audio_proc_buf_size(n));
    e.core->audio_proc(in.ptrs(), out.ptrs(), n);
    EXPECT_EQ(e.core->audio.block_count - blocks, 4);
    EXPECT_EQ(e.core->engine().block_capacity(), n);
}

TEST(AudioProc, SteadyStateAllocatesNothing) {
    Entry e;
    e.core->set_ui_wnd(&e.wnd);
    testing::internal::CaptureStdout();
    e.core->on_ui_created();
    testing::internal::GetCapturedStdout();
    install_counting<LIM_PARAM>(e.core->engine(), k_grp_lim);
    const int32_t cap = e.core->audio_work.capacity();
    Planar in(3 * cap, 0.2f, 0.1f), out(3 * cap, 0.0f, 0.0f);
    int64_t allocations = 0;
    int32_t k = 0;
    // Covers short, full, empty and split blocks. k runs from 1 to 8, so odd blocks raise the conf
    // function and even ones the prop function, and the empty fifth block takes a change over as
    // well.
    for (int32_t n : {64, 512, cap, 100, 0, 3 * cap, 1, 512}) {
        {
            // The update side raises a change before each block.
            Spare_Write w(e.core->engine(), k_grp_lim);
            w.block<LIM_PARAM>()->drive = ++k;
            w.raise(k % 2 ? Counting_Ctx<LIM_PARAM>::k_fn_conf : Counting_Ctx<LIM_PARAM>::k_fn_prop);
        }
        // Counting starts after the writer's scope has closed, so only audio_proc is measured.
        testsupport::Alloc_Count count;
        e.core->audio_proc(in.ptrs(), out.ptrs(), n);
        allocations += count.allocations();
    }
    EXPECT_EQ(allocations, 0);
    // Eight calls, eight take-overs: the 3 * cap block is split but takes its change over once.
    EXPECT_EQ(e.core->audio_events.take_over_conf.load() + e.core->audio_events.take_over_prop.load(), 8u);
    e.core->on_ui_closed();
}

TEST(AudioProc, MetersAreFedFromTheTapsAndHandedToTheUI) {
    Entry e;
    e.core->set_ui_wnd(&e.wnd);
    testing::internal::CaptureStdout();
    e.core->on_ui_created();
    testing::internal::GetCapturedStdout();
    ASSERT_EQ(e.core->meters.size(), 3u); // IN0, IN1, CPU
    Planar in(480, 0.5f, 0.25f), out(480, 0.0f, 0.0f);
    // 400 blocks of 480 samples are 192000 samples, 4 s at 48 kHz, which outlasts release and
    // hold, so the readings have settled.
    for (int b = 0; b < 400; ++b) e.core->audio_proc(in.ptrs(), out.ptrs(), 480);
    QEV::CORE::Vum_Snapshot s;
    ASSERT_TRUE(e.core->take_meter_snapshot(0, s));
    EXPECT_TRUE(s.meter.ready);
    EXPECT_NEAR(s.meter.value, 0.5, 1e-3);
    ASSERT_TRUE(e.core->take_meter_snapshot(1, s));
    EXPECT_NEAR(s.text.rms, 0.25, 1e-3);
    // A report is handed over once.
    ASSERT_TRUE(e.core->take_meter_snapshot(0, s));
    EXPECT_FALSE(s.meter.ready);
    EXPECT_FALSE(e.core->take_meter_snapshot(3, s));

    // Reset by name: the first meter name the text contains.
    struct Case {
        const char* text;
        int32_t index;
    } cases[] = {{"IN1(PEAK)", 1}, {"CPU", 2}, {"IN0", 0}, {"OUT9", -1}, {"", -1}};
    for (const Case& c : cases) EXPECT_EQ(e.core->find_vum(c.text), c.index) << c.text;
    e.core->reset_vum(e.core->find_vum("IN0(HOLD)"));
    e.core->reset_vum(-1);
    e.core->reset_vum(7);
    // Only 1 ms of signal follows the reset: meter 0 has no time to climb back towards 0.5, while
    // meter 1, not reset, keeps its level.
    e.core->audio_proc(in.ptrs(), out.ptrs(), 48);
    EXPECT_LT(e.core->meters[0].value, 0.1);
    EXPECT_GT(e.core->meters[1].value, 0.2);

    // Without a UI no meter is fed.
    e.core->on_ui_closed();
    e.core->audio_proc(in.ptrs(), out.ptrs(), 48);
    EXPECT_FALSE(e.core->take_meter_snapshot(0, s));
}

/// True when another thread can take `m` right now (the caller must not hold
/// it for this to be defined).
bool free_for_another_thread(std::mutex& m) {
    // try_lock on a std::mutex the calling thread already owns is undefined, so a separate thread
    // probes. join() makes its write to free visible here before the value is read.
    bool free = false;
    std::thread probe([&] {
        if (m.try_lock()) {
            free = true;
            m.unlock();
        }
    });
    probe.join();
    return free;
}

/// An engine whose buffer growth checks that the core audio mutex is free
/// while it allocates.
class Probing_DSP : public ORVA_DSP {
public:
    explicit Probing_DSP(std::mutex& m) : mutex_(m) {}
    bool stage_block_size(int32_t max_frames) override {
        ++stages;
        // Probes before the base class grows its buffers. A failed probe is counted, not asserted,
        // so the test can check the total at the end.
        if (!free_for_another_thread(mutex_)) ++staged_under_mutex;
        return ORVA_DSP::stage_block_size(max_frames);
    }
    int stages = 0, staged_under_mutex = 0;

private:
    std::mutex& mutex_;
};

class Probing_Core : public Test_Core {
public:
    QEV::DSP::I_DSP* create_dsp() override { return new Probing_DSP(audio_mutex); }
    void update_dsp_buf_size(int32_t, int32_t) override {
        ++hooks;
        if (!free_for_another_thread(audio_mutex)) ++hooks_under_mutex;
    }
    Probing_DSP& engine() { return *static_cast<Probing_DSP*>(dsp()); }
    int hooks = 0, hooks_under_mutex = 0;
};

class Probing_UI_Wnd : public coretest::Fake_UI_Wnd {
public:
    // Holds a reference to the caller's pointer, because the window is built before the core
    // exists. While the pointer is null the mutex check is skipped.
    explicit Probing_UI_Wnd(std::mutex*& m) : mutex_(m) {}
    bool meter_view_settings(int32_t, float& release_ms, float& hold_ms) override {
        ++calls;
        if (mutex_ && !free_for_another_thread(*mutex_)) ++calls_under_mutex;
        release_ms = 300.0f;
        hold_ms = 1000.0f;
        return true;
    }
    int calls = 0, calls_under_mutex = 0;

private:
    std::mutex*& mutex_;
};

// The update side prepares buffers, asks the UI and calls the product's
// hooks without the core audio mutex, so a block never waits on them.
TEST(AudioProc, UpdateSideHoldsTheAudioMutexOnlyToSwap) {
    testsupport::Temp_Dir dir;
    coretest::write_skin(dir);
    coretest::Xdg_Env env{dir};
    std::mutex* audio_mutex = nullptr;
    Probing_UI_Wnd wnd(audio_mutex);
    auto core = std::make_unique<Probing_Core>();
    audio_mutex = &core->audio_mutex;
    testing::internal::CaptureStdout();
    QEV::CORE::Start_Hooks hooks;
    hooks.start_sample_rate = 48000.0;
    (void)QEV::CORE::start_core(*core, hooks);
    core->timers().stop_timer(QEV::CORE::Core::k_timer_update);
    core->set_ui_wnd(&wnd);
    core->on_ui_created();
    core->set_audio_sample_rate(44100.0);  // the rate changes while the UI is open
    ASSERT_TRUE(core->set_audio_proc_buf_size(2 * QEV::CORE::Core::k_default_audio_block));
    core->audio.requested_buffer_mode = 0;
    core->audio.host_block_size = 3 * QEV::CORE::Core::k_default_audio_block;
    core->sync_buf_prop();
    testing::internal::GetCapturedStdout();

    // Checked first, since a zero count under the mutex would prove nothing if no growth had been
    // staged.
    EXPECT_GE(core->engine().stages, 2);
    EXPECT_EQ(core->engine().staged_under_mutex, 0);
    EXPECT_EQ(core->hooks, 1);
    EXPECT_EQ(core->hooks_under_mutex, 0);
    EXPECT_GT(wnd.calls, 0) << "the meters asked the UI for their settings";
    EXPECT_EQ(wnd.calls_under_mutex, 0);
    EXPECT_EQ(core->audio_work.capacity(), 3 * QEV::CORE::Core::k_default_audio_block);
    EXPECT_EQ(core->engine().block_capacity(), 3 * QEV::CORE::Core::k_default_audio_block);

    testing::internal::CaptureStdout();
    core->on_ui_closed();
    core.reset();
    testing::internal::GetCapturedStdout();
}

} // namespace
} // namespace enginetest
