// The format-neutral plug-in instance: construction, processing set-up,
// block handling, tempo and latency hand-overs, and the state chunk.

#include "plugin/Plugin_Fixture.h"

#include "engine/ORVA_DSP.h"
#include "engine/ORVA_DSP_CTX_HC_PROC.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <clocale>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <sys/wait.h>
#include <thread>
#include <vector>

namespace plugintest {
namespace {

using namespace QEV::PLUG;
using QEV::PRM::Param;

/// A continuous parameter of the shared state among the host parameters.
int32_t state_float_param(Plugin_Instance& p) {
    auto& params = p.core().params();
    for (int32_t i = 0; i < p.param_count(); ++i) {
        const Param& q = params.at(static_cast<uint32_t>(i));
        // An empty range is skipped because the tests store a fraction of the range and need it to
        // differ from the default. Callers must check for -1, the answer when no parameter fits.
        if (q.type == Param::k_float && q.max > q.min && q.has_tag("shared", "state", "")) return i;
    }
    return -1;
}

// Writes the value and then flushes it as an edit from the user interface, so the core's change
// handling sees the new value. The index is the host's, which equals the core's flat index.
void set_core_value(Plugin_Instance& p, int32_t i, float v) {
    Param& q = p.core().params().at(static_cast<uint32_t>(i));
    q.set_value(v);
    p.core().flush_param_changes(i, QEV::CORE::k_src_ui);
}

TEST(Plugin_Instance, DeclaresTheCoreParametersInFlatOrder) {
    Started_Plugin s;
    ASSERT_NE(s.plugin, nullptr);
    ASSERT_TRUE(s.plugin->core_ready());
    ASSERT_EQ(s.plugin->param_count(), 628);
    EXPECT_EQ(s.plugin->core().params().count_params_of_kind(0), 628);
    int automatable = 0;
    for (int32_t i = 0; i < s.plugin->param_count(); ++i) {
        const Param& q = s.plugin->core().params().at(static_cast<uint32_t>(i));
        // Same name at the same index on both sides. The helpers above rely on this when they use
        // one index for the host's and the core's parameters.
        ASSERT_EQ(s.plugin->param(i).name, std::string(q.key.data(), q.key.size())) << i;
        if (!(s.plugin->param(i).flags & k_flag_cannot_automate)) ++automatable;
    }
    // Each of the parameters is declared with the cannot-automate flag.
    EXPECT_EQ(automatable, 0);
    EXPECT_EQ(s.plugin->core().app_flag(), 0);
    EXPECT_EQ(s.plugin->core().plugin_host, s.plugin.get());
}

TEST(Plugin_Instance, WithoutDataItPassesAudioThroughAndSaysWhy) {
    // The folders are set up before create, which looks for its data there, and as locals they
    // outlive the instance closed at the end of the test.
    Plugin_Env env(false);
    coretest::No_Factory_Data no_data(env.dir);
    testing::internal::CaptureStdout();
    auto p = Plugin_Instance::create(QEV::CORE::k_host_vst3);
    const std::string out = testing::internal::GetCapturedStdout();
    ASSERT_NE(p, nullptr);
    EXPECT_FALSE(p->core_ready());
    EXPECT_NE(out.find("product data was not found"), std::string::npos) << out;
    EXPECT_EQ(p->param_count(), 628) << "the host keeps its parameter ids";
    // The outputs start at 9, a value the inputs do not hold, so a call that wrote nothing would
    // be noticed.
    std::vector<float> l{0.1f, -0.2f, 0.3f}, r{0.4f, 0.5f, -0.6f}, ol(3, 9.0f), orr(3, 9.0f);
    const float* in[2] = {l.data(), r.data()};
    float* o[2] = {ol.data(), orr.data()};
    p->process(in, 2, o, 2, 3, 120.0);
    EXPECT_EQ(ol, l);
    EXPECT_EQ(orr, r);
    Byte_Buffer state;
    // Without a core there is no state to save: the call reports failure and leaves the buffer
    // empty.
    EXPECT_FALSE(p->save_state(state));
    EXPECT_TRUE(state.empty());
    testing::internal::CaptureStdout();
    // Closed by hand so that what the instance prints on closing falls inside the capture.
    p.reset();
    testing::internal::GetCapturedStdout();
}

struct Setup_Case {
    double rate;
    int32_t block;
};

void PrintTo(const Setup_Case& c, std::ostream* os) { *os << c.rate << " Hz, " << c.block << " frames"; }

class Plugin_Setup : public ::testing::TestWithParam<Setup_Case> {};

// The order is the point: a new instance has no buffers, setup_processing brings them to the
// host's size, and just then do blocks run. The engine's buffers must come out as large as the
// core's, which may exceed what the host asked for.
TEST_P(Plugin_Setup, HostRateAndBlockSizeReachTheCoreBeforeTheFirstBlock) {
    const Setup_Case c = GetParam();
    Started_Plugin s;
    auto& core = s.plugin->core();
    EXPECT_EQ(core.audio.sample_rate, 48000.0) << "the starting rate";
    EXPECT_EQ(core.audio_work.capacity(), 0) << "no audio buffers before the host's block size is known";
    EXPECT_EQ(core.engine()->block_capacity(), 0) << "no engine buffers before the host's block size is known";
    ASSERT_TRUE(s.plugin->setup_processing(c.rate, c.block));
    EXPECT_EQ(core.audio.sample_rate, c.rate);
    EXPECT_EQ(core.audio.host_block_size, c.block);
    EXPECT_GE(core.audio_work.capacity(), c.block);
    EXPECT_EQ(core.engine()->block_capacity(), core.audio_work.capacity()) << "the engine's at the host's size";
    EXPECT_EQ(s.plugin->get_host_sample_rate(), c.rate);
    EXPECT_EQ(s.plugin->get_host_block_size(), c.block);
    // The counter of calls into the core is still 0, so setting up ran no audio.
    EXPECT_EQ(core.audio.entry_count, 0);
    // Applies the pending engine updates, so that the blocks below run with a limiter made for the
    // new rate.
    s.settle();
    EXPECT_EQ(s.plugin->core().engine()->group(QEV::DSP::k_grp_lim) != nullptr, true);
    // The limiter is configured for the host's rate.
    s.run(2, 64);
    const auto* lim = static_cast<const QEV::DSP::IMPL::LIM_PARAM*>(core.engine()->cur_param(QEV::DSP::k_grp_lim));
    // The cast pointer is checked before its rate is read; a group without parameters in use would
    // give null.
    ASSERT_NE(lim, nullptr);
    EXPECT_EQ(lim->sample_rate, c.rate);
    // Refused set-ups change nothing.
    EXPECT_FALSE(s.plugin->setup_processing(std::numeric_limits<double>::quiet_NaN(), 64));
    EXPECT_FALSE(s.plugin->setup_processing(0.0, 64));
    // A rate past the engine's highest (found by fuzzing host calls: the
    // filter design's frequency grid overflowed to NaN and then to an index).
    EXPECT_FALSE(s.plugin->setup_processing(1.6e281, 64));
    EXPECT_FALSE(s.plugin->setup_processing(QEV::PLUG::Plugin_Instance::k_max_sample_rate * 2.0, 64));
    // A negative block size is refused, whereas 0 is accepted and means that the host named no
    // largest block.
    EXPECT_FALSE(s.plugin->setup_processing(44100.0, -1));
    EXPECT_EQ(core.audio.sample_rate, c.rate);
    EXPECT_EQ(core.audio.host_block_size, c.block);
}

// An instance that is created but not activated runs no block, so it
// builds no hearing-correction convolver; the activation builds one for the
// host's block size, and the blocks after it run through it. A host that
// gives no largest block size (0: VST3 leaves it open; CLAP forbids it, but
// a host may still send it) gets buffers of the core's default size and the
// smallest convolver blocks, which serve blocks of any length.
struct Activation_Case {
    const char* name;
    int32_t max_block;
    // The block size the convolver must end up with: 1024 for a host block of 1024, and 64 when
    // the host gives 0.
    int32_t convolver_block;
};

void PrintTo(const Activation_Case& c, std::ostream* os) { *os << c.name; }

class Plugin_Activation : public ::testing::TestWithParam<Activation_Case> {};

TEST_P(Plugin_Activation, BuildsTheCorrectionConvolverForTheHostsBlocks) {
    const Activation_Case& c = GetParam();
    Started_Plugin s;
    // The start-up updates are drained first. A convolver that is not ready after this is waiting
    // for the block size, not for an update that has yet to run.
    s.settle();
    auto& core = s.plugin->core();
    auto* engine = core.engine();
    // Looks at one of the group's two contexts. The cast is unchecked and relies on this group
    // holding contexts of this type, and the group must exist when the lambda is called.
    auto hc = [&](int32_t i) {
        return static_cast<const QEV::DSP::IMPL::ORVA_DSP_CTX_HC_PROC*>(
            engine->group(QEV::DSP::k_grp_hc_proc)->ctx[i].get());
    };
    for (int32_t i = 0; i < 2; ++i) EXPECT_FALSE(hc(i)->convolver().is_ready()) << "context " << i;
    ASSERT_TRUE(s.plugin->setup_processing(48000.0, c.max_block));
    EXPECT_EQ(s.plugin->get_host_block_size(), c.max_block) << "the host's word, as it gave it";
    EXPECT_GT(core.audio_work.capacity(), 0) << "buffers before the first block";
    EXPECT_EQ(engine->block_capacity(), core.audio_work.capacity());
    // Settling builds the convolver for the new block size, and the blocks then run with it, so
    // both have to come before the running context is examined.
    s.settle();
    s.run(2, 256);
    // Taken after the blocks, because the context in use must be the loaded one; a ready convolver
    // in the other context would not be enough.
    const auto* running = static_cast<const QEV::DSP::IMPL::ORVA_DSP_CTX_HC_PROC*>(
        engine->running_ctx(QEV::DSP::k_grp_hc_proc));
    EXPECT_TRUE(running->loaded());
    EXPECT_TRUE(running->convolver().is_ready());
    EXPECT_EQ(running->param.block_size, c.convolver_block) << "sized for the host's blocks";
}

INSTANTIATE_TEST_SUITE_P(HostBlocks, Plugin_Activation,
                         ::testing::Values(Activation_Case{"blocks_of_1024", 1024, 1024},
                                           Activation_Case{"no_largest_block", 0, 64}),
                         [](const auto& info) { return std::string(info.param.name); });

// The rate is turned into a whole number first, since the decimal point of a double's text is not
// allowed in a test name.
INSTANTIATE_TEST_SUITE_P(Rates, Plugin_Setup,
                         ::testing::Values(Setup_Case{44100.0, 512}, Setup_Case{48000.0, 64},
                                           Setup_Case{96000.0, 1024}),
                         [](const auto& info) { return std::to_string(static_cast<int>(info.param.rate)); });

// One way for a host to hand over unusable buffers: a channel count other than two, no input
// array, or an array with a missing channel.
struct Buffer_Case {
    const char* name;
    int32_t in_channels, out_channels;
    bool null_in_array, null_channel;
};

void PrintTo(const Buffer_Case& c, std::ostream* os) { *os << c.name; }

class Plugin_Buffers : public ::testing::TestWithParam<Buffer_Case> {};

TEST_P(Plugin_Buffers, UnusableBuffersNeverReachTheCore) {
    const Buffer_Case& c = GetParam();
    Started_Plugin s;
    // Inputs of 0.5 and outputs of 7 differ, so both a copy of the input and a silenced output
    // would be noticed.
    std::vector<float> l(64, 0.5f), r(64, 0.5f), ol(64, 7.0f), orr(64, 7.0f);
    // Just the right channel goes missing, so a check of the first pointer alone would not be
    // enough.
    const float* in[2] = {l.data(), c.null_channel ? nullptr : r.data()};
    float* out[2] = {ol.data(), orr.data()};
    s.plugin->process(c.null_in_array ? nullptr : in, c.in_channels, out, c.out_channels, 64, 120.0);
    // The block is dropped whole: the core is not called, and the outputs keep what they held.
    EXPECT_EQ(s.plugin->core().audio.entry_count, 0);
    EXPECT_EQ(ol, std::vector<float>(64, 7.0f));
    EXPECT_EQ(orr, std::vector<float>(64, 7.0f));
}

INSTANTIATE_TEST_SUITE_P(Shapes, Plugin_Buffers,
                         ::testing::Values(Buffer_Case{"mono_in", 1, 2, false, false},
                                           Buffer_Case{"mono_out", 2, 1, false, false},
                                           Buffer_Case{"null_array", 2, 2, true, false},
                                           Buffer_Case{"null_channel", 2, 2, false, true}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Plugin_Process, ZeroFramesBypassAndLongBlocks) {
    Started_Plugin s;
    auto& core = s.plugin->core();
    // The host promises at most 256 frames, and the blocks below have 10000, to show that a longer
    // block is still handled.
    ASSERT_TRUE(s.plugin->setup_processing(48000.0, 256));
    s.settle();
    std::vector<float> l(10000), r(10000), ol(10000, 3.0f), orr(10000, 3.0f);
    for (std::size_t i = 0; i < l.size(); ++i) {
        l[i] = 0.3f * static_cast<float>(std::sin(0.01 * static_cast<double>(i)));
        // The right channel is the left one negated, so exchanged channels would fail the bypass
        // comparison.
        r[i] = -l[i];
    }
    const float* in[2] = {l.data(), r.data()};
    float* out[2] = {ol.data(), orr.data()};

    s.plugin->process(in, 2, out, 2, 0, 120.0);
    EXPECT_EQ(core.audio.entry_count, 0) << "an empty block does nothing";
    EXPECT_EQ(ol[0], 3.0f);

    s.plugin->set_bypass(true);
    // Bypass copies the input exactly and in full, although the block is far longer than the
    // promised size.
    s.plugin->process(in, 2, out, 2, 10000, 120.0);
    EXPECT_EQ(ol, l);
    EXPECT_EQ(orr, r);
    EXPECT_EQ(core.audio.entry_count, 0) << "bypass does not call the core";

    s.plugin->set_bypass(false);
    // Read beforehand because the check below asks for growth, not for a fixed count of split
    // blocks.
    const uint32_t splits = core.audio_events.split_blocks.load();
    s.plugin->process(in, 2, out, 2, 10000, 120.0);
    // One host call counts as one entry however many pieces it runs in, and the frame count is
    // that of the whole call.
    EXPECT_EQ(core.audio.entry_count, 1);
    EXPECT_GT(core.audio_events.split_blocks.load(), splits) << "a block past the buffers runs in pieces";
    EXPECT_EQ(core.audio.frame_count, 10000);
    // The processed samples have no simple expected value, so the test asks just that none is
    // infinite or NaN.
    for (float v : ol) ASSERT_TRUE(std::isfinite(v));
}

// A block passes the host's tempo in, and run_main_thread_tasks later stores it in the parameter.
// Each step therefore sends one block and then runs the tasks.
TEST(Plugin_Tempo, AppliedOnTheMainThreadClampedAndOnlyOnAChange) {
    Started_Plugin s;
    const int32_t index = s.plugin->core().params().find_index("host_tempo", false);
    ASSERT_GE(index, 0);
    const Param& tempo = s.plugin->core().params().at(static_cast<uint32_t>(index));
    // The steps build on each other. 1500 is limited to 1000 and stored once; the same tempo again
    // is no change. NaN is stored as 0, and the -5 after it is limited to 0 as well, so nothing is
    // left to handle: what counts is the value after limiting. 93.5 then passes unaltered.
    struct Step {
        double host;
        float stored;
        bool handled;
    } steps[] = {
        {120.0, 120.0f, true}, // never synced: handled once even though equal to the default
        {120.0, 120.0f, false},
        {1500.0, 1000.0f, true},
        {1500.0, 1000.0f, false},
        {std::numeric_limits<double>::quiet_NaN(), 0.0f, true},
        {-5.0, 0.0f, false},
        {93.5, 93.5f, true},
    };
    for (const Step& st : steps) {
        s.run(1, 32, st.host);
        EXPECT_EQ(tempo.cur.value, st.handled ? tempo.cur.value : st.stored);
        const Main_Thread_Result r = s.plugin->run_main_thread_tasks();
        EXPECT_EQ(r.tempo_changed, st.handled) << st.host;
        EXPECT_EQ(tempo.cur.value, st.stored) << st.host;
    }
}

/// Sets list parameter `key` of the core to item `index` and runs its
/// change handling, as the editor does.
void set_core_index(Plugin_Instance& p, const char* key, int32_t index) {
    // An unknown key gives a negative index. The assertion leaves just this helper, not the
    // calling test, which goes on with a recorded failure.
    const int32_t i = p.core().params().find_index(key, false);
    ASSERT_GE(i, 0) << key;
    Param& q = p.core().params().at(static_cast<uint32_t>(i));
    q.set_index(index);
    p.core().flush_param_changes(i, QEV::CORE::k_src_ui);
}

TEST(Plugin_Latency, KnownAtActivationAndToldOnceFromTheMainThreadOnAChange) {
    Started_Plugin s;
    // Each notification is kept with the thread it came on, so both the count and the thread can
    // be checked.
    std::vector<std::pair<int32_t, std::thread::id>> told;
    s.plugin->set_host_hooks({.latency_changed = [&](int32_t n) { told.push_back({n, std::this_thread::get_id()}); },
                              .param_edited = {}});
    // The engine's report from the audio thread tells no host.
    std::thread audio([&] { s.plugin->set_latency(321); });
    // Joined before the check, so the engine's report has surely been made when reported_latency
    // is read and still found to be 0.
    audio.join();
    EXPECT_EQ(s.plugin->reported_latency(), 0);

    // Activation: the latency the parameters give, recorded without a
    // notification (the host reads it right after), before any block ran.
    ASSERT_TRUE(s.plugin->setup_processing(48000.0, 512));
    // No settle and no block comes before this, so the figure has to be worked out from the
    // parameters, not taken from a running engine.
    s.plugin->run_main_thread_tasks(Latency_Report::at_activation);
    const int32_t full = s.plugin->reported_latency();
    EXPECT_EQ(full, s.plugin->latency_for_parameters());
    EXPECT_GT(full, 2048) << "look-ahead plus N/2 of the 4096-tap linear-phase filter";
    EXPECT_TRUE(told.empty());
    // Nothing changed since activation, so there is nothing to report.
    EXPECT_FALSE(s.plugin->run_main_thread_tasks().latency_reported);

    // A change of the parameters is told once, on the main thread.
    set_core_index(*s.plugin, "filter_mode", 1);
    // The first run reports the change and the second finds it already told, which keeps the host
    // to one notification.
    EXPECT_TRUE(s.plugin->run_main_thread_tasks().latency_reported);
    EXPECT_FALSE(s.plugin->run_main_thread_tasks().latency_reported);
    ASSERT_EQ(told.size(), 1u);
    // The linear-phase filter of 4096 taps added 4096 / 2 = 2048 frames. Minimum phase drops them,
    // and the rest of the delay stays.
    EXPECT_EQ(told[0].first, full - 2048) << "minimum phase adds no delay";
    EXPECT_EQ(told[0].second, std::this_thread::get_id());
    EXPECT_EQ(s.plugin->reported_latency(), full - 2048);
}

struct Latency_Case {
    double rate;
    int32_t fir_index; ///< 0: 4096 taps, 2: 16384
    int32_t mode;      ///< 0: linear phase, 1: minimum phase
    int32_t limiter;   ///< 1: on
};

void PrintTo(const Latency_Case& c, std::ostream* os) {
    *os << c.rate << " Hz, FIR " << (c.fir_index == 0 ? 4096 : 16384) << (c.mode ? " min" : " lin")
        << (c.limiter ? ", limiter" : "");
}

class Plugin_Latency_Table : public ::testing::TestWithParam<Latency_Case> {};

// Compares two independent figures: the latency derived from the parameters, and the latency the
// engine reports once it has run with them.
TEST_P(Plugin_Latency_Table, ParametersGiveTheDelayTheEngineRuns) {
    const Latency_Case& c = GetParam();
    Started_Plugin s;
    set_core_index(*s.plugin, "fir_size", c.fir_index);
    set_core_index(*s.plugin, "filter_mode", c.mode);
    set_core_index(*s.plugin, "lim_on", c.limiter);
    ASSERT_TRUE(s.plugin->setup_processing(c.rate, 512));
    // Taken before the engine is updated or run, so it cannot be an echo of the engine's own
    // report.
    const int32_t predicted = s.plugin->latency_for_parameters();
    s.settle();
    // The engine's report is read after these blocks, when it has run with the chosen filter and
    // limiter.
    s.run(2, 512);
    auto* engine = s.plugin->core().engine();
    ASSERT_NE(engine, nullptr);
    EXPECT_EQ(predicted, s.plugin->get_latency()) << "the engine's own report";
    const int32_t n = c.fir_index == 0 ? 4096 : 16384;
    // What is left without the limiter's share is the filter's delay: 2048 or 8192 frames in
    // linear phase, 0 in minimum phase.
    EXPECT_EQ(predicted - engine->limiter_latency(), c.mode == 0 ? n / 2 : 0);
    // A limiter that is off must add no delay at all.
    EXPECT_EQ(engine->limiter_latency() > 0, c.limiter == 1);
}

INSTANTIATE_TEST_SUITE_P(Cases, Plugin_Latency_Table,
                         ::testing::Values(Latency_Case{44100.0, 0, 0, 1}, Latency_Case{44100.0, 2, 1, 1},
                                           Latency_Case{48000.0, 2, 0, 1}, Latency_Case{48000.0, 0, 1, 0},
                                           Latency_Case{96000.0, 0, 0, 1}, Latency_Case{96000.0, 2, 1, 1},
                                           Latency_Case{96000.0, 2, 0, 0}));

TEST(Plugin_Params, HostValuesAreTheCoresValues) {
    Started_Plugin s;
    const int32_t i = state_float_param(*s.plugin);
    ASSERT_GE(i, 0);
    const Param& q = s.plugin->core().params().at(static_cast<uint32_t>(i));
    // A float and a list are moved from where they started, so the loop does not compare untouched
    // defaults alone.
    set_core_value(*s.plugin, i, q.min + 0.37f * (q.max - q.min));
    set_core_index(*s.plugin, "stereo_mode", 2);
    for (int32_t k = 0; k < s.plugin->param_count(); ++k) {
        const Param& p = s.plugin->core().params().at(static_cast<uint32_t>(k));
        const Host_Param& h = s.plugin->param(k);
        // The host sees a list as its index and a float as its value; for a parameter of another
        // type the host's default is expected.
        const double core = p.type == Param::k_list ? p.cur.list_index : p.type == Param::k_float ? p.cur.value : h.def;
        // The core's value is sent through the normalised form and back, so the expected number
        // carries the same limits, rounding to entries and floating-point error as a value the
        // host handles.
        EXPECT_DOUBLE_EQ(s.plugin->param_value(k), h.from_normalized(h.to_normalized(core))) << h.name;
    }
}

// ---- state ---------------------------------------------------------------------

TEST(Plugin_State, SavedInOneInstanceRestoresAnother) {
    Started_Plugin a;
    const int32_t i = state_float_param(*a.plugin);
    ASSERT_GE(i, 0);
    const Param& qa = a.plugin->core().params().at(static_cast<uint32_t>(i));
    const float v = qa.min + 0.37f * (qa.max - qa.min);
    set_core_value(*a.plugin, i, v);
    // save_state appends, so the chunk starts at offset 3 behind these bytes.
    Byte_Buffer buf{1, 2, 3}; // appended after other data
    ASSERT_TRUE(a.plugin->save_state(buf));
    int32_t n = 0;
    ASSERT_TRUE(read_i32(buf.data(), buf.size(), 3, n));
    // The chunk is a 4-byte count followed by that many bytes of text: 3 bytes in front + 4 + n
    // gives the full size.
    EXPECT_EQ(static_cast<std::size_t>(n) + 7, buf.size());

    Started_Plugin b;
    const Param& qb = b.plugin->core().params().at(static_cast<uint32_t>(i));
    // The second instance has to differ beforehand, or the equality after loading would prove
    // nothing.
    EXPECT_NE(qb.cur.value, qa.cur.value);
    bool applied = false;
    testing::internal::CaptureStdout();
    // Loading starts at offset 3 and returns the offset just past the chunk, here the end of the
    // buffer.
    EXPECT_EQ(b.plugin->load_state(buf.data(), buf.size(), 3, &applied), static_cast<int64_t>(buf.size()));
    testing::internal::GetCapturedStdout();
    EXPECT_TRUE(applied);
    // Exact equality: the float must survive being written as text and read back without losing a
    // bit.
    EXPECT_EQ(qb.cur.value, qa.cur.value);
    EXPECT_EQ(b.plugin->param_value(i), static_cast<double>(qa.cur.value)) << "the host mirror follows";
    EXPECT_EQ(b.state_text(), a.state_text());
}

struct Damage_Case {
    const char* name;
    // A plain function pointer is enough because the lambdas in the table capture nothing. It
    // receives an undamaged chunk to spoil; some cases ignore it and build their own.
    Byte_Buffer (*make)(const Byte_Buffer& good);
};

void PrintTo(const Damage_Case& c, std::ostream* os) { *os << c.name; }

// Wraps the text in a chunk with a correct count, so such a case has to be refused for its content
// and not for its length.
Byte_Buffer with_text(const std::string& text) {
    Byte_Buffer b;
    EXPECT_TRUE(append_chunk(b, text));
    return b;
}

class Plugin_State_Damage : public ::testing::TestWithParam<Damage_Case> {};

TEST_P(Plugin_State_Damage, ChangesNothing) {
    Started_Plugin a;
    const int32_t i = state_float_param(*a.plugin);
    ASSERT_GE(i, 0);
    const Param& q = a.plugin->core().params().at(static_cast<uint32_t>(i));
    // The saved chunk holds 0.61 of the range and the instance is then moved to 0.12. A damaged
    // chunk that was applied even in part would bring the old value back and show in the state
    // text.
    set_core_value(*a.plugin, i, q.min + 0.61f * (q.max - q.min));
    Byte_Buffer good;
    ASSERT_TRUE(a.plugin->save_state(good));
    set_core_value(*a.plugin, i, q.min + 0.12f * (q.max - q.min));
    const std::string before = a.state_text();

    const Byte_Buffer bad = GetParam().make(good);
    // Starts as true, so the test fails unless load_state clears it.
    bool applied = true;
    testing::internal::CaptureStdout();
    const int64_t end = a.plugin->load_state(bad.data(), bad.size(), 0, &applied);
    testing::internal::GetCapturedStdout();
    EXPECT_FALSE(applied);
    // Whatever a damaged count claims, the returned offset must not lie past the buffer.
    EXPECT_LE(end, static_cast<int64_t>(bad.size()));
    EXPECT_EQ(a.state_text(), before);
}

// The cases fail at different stages. Cutting 40 bytes leaves fewer than the count promises, two
// bytes are too few for the count itself, and the text cases pass the length check but are broken
// YAML or a document of another type.
INSTANTIATE_TEST_SUITE_P(
    Chunks, Plugin_State_Damage,
    ::testing::Values(
        Damage_Case{"truncated", [](const Byte_Buffer& g) { return Byte_Buffer(g.begin(), g.end() - 40); }},
        Damage_Case{"count_too_large",
                    [](const Byte_Buffer& g) {
                        // The count is stored low byte first, so adding 1 to its second byte asks
                        // for 256 more bytes than the buffer has.
                        Byte_Buffer b = g;
                        b[1] = static_cast<uint8_t>(b[1] + 1);
                        return b;
                    }},
        Damage_Case{"negative_count",
                    [](const Byte_Buffer& g) {
                        // The top bit of the last count byte is the sign, so the count turns
                        // negative.
                        Byte_Buffer b = g;
                        b[3] = 0x80;
                        return b;
                    }},
        Damage_Case{"only_the_count", [](const Byte_Buffer&) { return Byte_Buffer{1, 0}; }},
        Damage_Case{"not_yaml", [](const Byte_Buffer&) { return with_text("data: {in: [1, 2\n  ::: }"); }},
        Damage_Case{"other_document",
                    [](const Byte_Buffer&) { return with_text("general: {scope: shared, type: preset}\ndata: {}\n"); }},
        Damage_Case{"binary_garbage",
                    [](const Byte_Buffer&) {
                        // The bytes are arbitrary but the count is set to 200. With its own 4
                        // bytes that fits in the 300, so the garbage gets as far as being read as
                        // text.
                        Byte_Buffer b;
                        for (int k = 0; k < 300; ++k) b.push_back(static_cast<uint8_t>(k * 37 + 11));
                        b[0] = 200;
                        b[1] = b[2] = b[3] = 0;
                        return b;
                    }}),
    [](const auto& info) { return std::string(info.param.name); });

/// Makes a comma-decimal locale in `dir` (glibc reads compiled locales from
/// LOCPATH); false when the machine cannot build one.
bool make_comma_locale(const std::string& dir) {
    const std::string cmd = "localedef -i de_DE -f UTF-8 " + dir + "/de_DE.UTF-8 >/dev/null 2>&1";
    const int rc = std::system(cmd.c_str());
    // localedef ends with 1 when it gave warnings but still wrote the locale, so just a higher
    // status counts as failure.
    if (rc == -1 || !WIFEXITED(rc) || WEXITSTATUS(rc) > 1) return false;
    // Has to be set before setlocale, which looks the locale up there.
    setenv("LOCPATH", dir.c_str(), 1);
    return std::setlocale(LC_NUMERIC, "de_DE.UTF-8") != nullptr;
}

TEST(Plugin_State, RoundTripUnderACommaDecimalLocale) {
    // Both instances start under the normal locale; saving and loading are what the comma locale
    // is meant to disturb.
    Started_Plugin a, b;
    testsupport::Temp_Dir loc;
    // Copied into a string, because a later setlocale call may overwrite the text this one
    // returned.
    const std::string old = std::setlocale(LC_NUMERIC, nullptr);
    if (!make_comma_locale(loc.path())) GTEST_SKIP() << "no comma-decimal locale could be made";
    char probe[16];
    // Proves that number formatting really uses the comma now; otherwise the round trip would pass
    // without testing anything.
    std::snprintf(probe, sizeof probe, "%.1f", 0.5);
    ASSERT_STREQ(probe, "0,5") << "the host's locale is active";

    const int32_t i = state_float_param(*a.plugin);
    const Param& qa = a.plugin->core().params().at(static_cast<uint32_t>(i));
    set_core_value(*a.plugin, i, qa.min + 0.37f * (qa.max - qa.min));
    Byte_Buffer buf;
    ASSERT_TRUE(a.plugin->save_state(buf));
    bool applied = false;
    testing::internal::CaptureStdout();
    b.plugin->load_state(buf.data(), buf.size(), 0, &applied);
    testing::internal::GetCapturedStdout();
    // The value is taken first and the locale is put back next, so the comparisons below, with
    // their state texts, run under the old one.
    const float restored = b.plugin->core().params().at(static_cast<uint32_t>(i)).cur.value;
    std::setlocale(LC_NUMERIC, old.c_str());
    unsetenv("LOCPATH");
    EXPECT_TRUE(applied);
    EXPECT_EQ(restored, qa.cur.value);
    EXPECT_EQ(b.state_text(), a.state_text());
}

TEST(Plugin_Create, ConcurrentCreationGivesIndependentInstances) {
    Plugin_Env env;
    // Sized before the threads start, so each thread writes its own element and the vector never
    // moves; no lock is needed.
    std::vector<std::unique_ptr<Plugin_Instance>> made(4);
    // One capture spans the threads, since gtest does not allow a second while one is active. That
    // rules out Started_Plugin here, which captures in its constructor.
    testing::internal::CaptureStdout();
    {
        std::vector<std::thread> threads;
        for (std::size_t k = 0; k < made.size(); ++k)
            threads.emplace_back([&made, k] { made[k] = Plugin_Instance::create(QEV::CORE::k_host_vst3); });
        // All threads have ended before the capture is closed and the pointers are read.
        for (auto& t : threads) t.join();
    }
    testing::internal::GetCapturedStdout();
    for (auto& p : made) {
        ASSERT_NE(p, nullptr);
        EXPECT_TRUE(p->core_ready());
    }
    EXPECT_NE(made[0]->core().instance_id(), made[1]->core().instance_id());
    // What is declared alike is held once: the host's view of the parameters.
    for (std::size_t k = 1; k < made.size(); ++k) EXPECT_EQ(&made[k]->param(0), &made[0]->param(0)) << k;
    const int32_t i = state_float_param(*made[0]);
    const Param& q0 = made[0]->core().params().at(static_cast<uint32_t>(i));
    // Remembered before the first instance is edited, to show afterwards that the edit stayed in
    // that instance.
    const float other = made[1]->core().params().at(static_cast<uint32_t>(i)).cur.value;
    set_core_value(*made[0], i, q0.min + 0.77f * (q0.max - q0.min));
    EXPECT_EQ(made[1]->core().params().at(static_cast<uint32_t>(i)).cur.value, other);
    testing::internal::CaptureStdout();
    // The instances are closed inside the capture and while the folders of env still exist.
    made.clear();
    testing::internal::GetCapturedStdout();
}

} // namespace
} // namespace plugintest
