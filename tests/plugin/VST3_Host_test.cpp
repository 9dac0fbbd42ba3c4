// The VST3 bundle as a host sees it: loaded with dlopen from the build tree,
// discovered through its factory, instantiated, set up, processed, saved,
// restored and unloaded.

#include "plugin/Plugin_Fixture.h"
#include "plugin/VST3_Host.h"
#include "support/Impulse_Delay.h"

#include "engine/ORVA_DSP.h"

#include "pluginterfaces/vst/ivstunits.h"
#include "pluginterfaces/vst/vstspeaker.h"

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <set>
#include <tuple>
#include <thread>

namespace plugintest {
namespace {

using namespace vst3host;
using QEV::PLUG::Host_Param;

// ORVA_VST3_BUNDLE must expand to a string literal, because the path is joined to it by literal
// concatenation at compile time.
const std::string k_bundle_so = ORVA_VST3_BUNDLE "/Contents/x86_64-linux/QK_Orva.so";

// The class id in the byte order hosts store: words 0x7A3C91E4 and
// 0x5D0B62F8, then 'VntV' and 'OrvO'.
constexpr TUID k_cid = {'\xE4', '\x91', '\x3C', '\x7A', '\x0B', '\x5D', '\xF8', '\x62',
                        'V',    'n',    't',    'V',    'O',    'r',    'v',    'O'};
// Core parameters use their index, 0 to 627, as their id, so this value cannot collide with one of
// them.
constexpr Vst::ParamID k_bypass_id = 0x62797073; // 'byps'

/// A loaded bundle on the fixture's folders.
struct Host_Fixture : ::testing::Test {
    // The members are already constructed when SetUp runs, so env is in place before the bundle is
    // loaded.
    void SetUp() override { module = std::make_unique<Module>(k_bundle_so); }
    // Instances are locals of the test bodies and are gone by now. The module must outlive them,
    // since their code lives in it.
    void TearDown() override { module.reset(); }
    IPluginFactory* factory() { return module->factory(); }

    // Declared before module so that it is also destroyed after it, even if TearDown did not run.
    Plugin_Env env;
    std::unique_ptr<Module> module;
};

// Returns a sine of 0.03 radians per sample, a period of about 209 samples or roughly 229 Hz at 48
// kHz. Sample 0 is zero whatever the scale, and a negative scale flips the phase, which makes left
// and right easy to tell apart.
std::vector<float> tone(int32_t n, float scale) {
    std::vector<float> v(static_cast<std::size_t>(n));
    for (int32_t i = 0; i < n; ++i) v[static_cast<std::size_t>(i)] = scale * static_cast<float>(std::sin(0.03 * i));
    return v;
}

TEST_F(Host_Fixture, FactoryAndClassInfoAreByteExact) {
    ASSERT_TRUE(module->ok());
    // The entry point is called a second time by hand. By VST 3 convention it hands out a counted
    // reference, so the pointer is released once compared.
    IPluginFactory* second = reinterpret_cast<IPluginFactory* (*)()>(module->symbol("GetPluginFactory"))();
    EXPECT_EQ(second, factory()) << "one factory per module";
    second->release();

    PFactoryInfo fi{};
    ASSERT_EQ(factory()->getFactoryInfo(&fi), kResultOk);
    EXPECT_STREQ(fi.vendor, "Vantrel");
    EXPECT_STREQ(fi.url, "https://vantrel.example");
    EXPECT_STREQ(fi.email, "info@vantrel.example");
    EXPECT_EQ(fi.flags, 16);
    ASSERT_EQ(factory()->countClasses(), 1);

    void* f2 = nullptr;
    // A successful queryInterface adds a reference, so the result is released right after its one
    // use; a leftover count would keep the factory referenced at unload. The IPluginFactory3 query
    // below follows the same pattern.
    ASSERT_EQ(factory()->queryInterface(IPluginFactory2::iid, &f2), kResultOk);
    PClassInfo2 ci{};
    ASSERT_EQ(static_cast<IPluginFactory2*>(f2)->getClassInfo2(0, &ci), kResultOk);
    static_cast<IPluginFactory2*>(f2)->release();
    EXPECT_EQ(std::memcmp(ci.cid, k_cid, 16), 0);
    EXPECT_EQ(ci.cardinality, 0x7FFFFFFF);
    EXPECT_STREQ(ci.category, "Audio Module Class");
    EXPECT_STREQ(ci.name, "ORVA");
    EXPECT_EQ(ci.classFlags, 2u);
    EXPECT_STREQ(ci.subCategories, "Fx|Filter");
    EXPECT_STREQ(ci.vendor, "");
    EXPECT_STREQ(ci.version, "1.0.0");
    EXPECT_STREQ(ci.sdkVersion, "VST 3.8.0");

    void* f3 = nullptr;
    ASSERT_EQ(factory()->queryInterface(IPluginFactory3::iid, &f3), kResultOk);
    PClassInfoW cw{};
    ASSERT_EQ(static_cast<IPluginFactory3*>(f3)->getClassInfoUnicode(0, &cw), kResultOk);
    static_cast<IPluginFactory3*>(f3)->release();
    EXPECT_EQ(std::memcmp(cw.cid, k_cid, 16), 0);
    EXPECT_EQ(cw.name[0], u'O');
    // "ORVA" has four characters, so index 4 must hold the UTF-16 terminator.
    EXPECT_EQ(cw.name[4], 0);

    PClassInfo c1{};
    // With one class in the factory, index 1 is the first one out of range.
    EXPECT_NE(factory()->getClassInfo(1, &c1), kResultOk);
    // The pointer starts out non-null, so the null check below proves that createInstance cleared
    // it on failure rather than leaving it alone.
    void* obj = reinterpret_cast<void*>(1);
    TUID other{};
    EXPECT_NE(factory()->createInstance(other, Vst::IComponent::iid, &obj), kResultOk);
    EXPECT_EQ(obj, nullptr);
}

TEST(VST3_Module, ExportsOnlyItsEntryPoints) {
    // nm lists the dynamic symbols the library defines itself. The path is quoted because popen
    // passes the command through a shell.
    const std::string cmd = "nm -D --defined-only '" + k_bundle_so + "'";
    FILE* p = popen(cmd.c_str(), "r");
    ASSERT_NE(p, nullptr);
    std::set<std::string> names;
    char line[512];
    while (std::fgets(line, sizeof line, p)) {
        std::string s(line);
        while (!s.empty() && (s.back() == '\n' || s.back() == ' ')) s.pop_back();
        // The symbol name is the last space-separated field: "0000000000001120 T ModuleExit"
        // yields "ModuleExit".
        const auto sp = s.rfind(' ');
        if (sp != std::string::npos) names.insert(s.substr(sp + 1));
    }
    pclose(p);
    // Comparing whole sets catches an extra export as well as a missing one. If nm fails to run or
    // prints nothing, the set is empty and the test fails too.
    EXPECT_EQ(names, (std::set<std::string>{"GetPluginFactory", "ModuleEntry", "ModuleExit"}));
}

TEST_F(Host_Fixture, ParametersMirrorTheCoreWithABypassSwitch) {
    Instance inst(factory(), k_cid);
    ASSERT_TRUE(inst.ok());
    Started_Plugin ref; // the same layer in process, for the core's keys
    // 628 core parameters plus the bypass, which sits last at index 628.
    ASSERT_EQ(inst.controller->getParameterCount(), 629);
    // The id is asserted to equal the index; the other tests rely on this when they pass a loop
    // counter as a ParamID.
    for (int32 i = 0; i < 628; ++i) {
        Vst::ParameterInfo pi{};
        ASSERT_EQ(inst.controller->getParameterInfo(i, pi), kResultOk);
        const Host_Param& h = ref.plugin->param(i);
        ASSERT_EQ(pi.id, static_cast<Vst::ParamID>(i));
        // One element longer than the 128 characters copied at most, so the text stays terminated
        // even for a full title. The narrowing cast keeps the characters intact for ASCII titles.
        char title[129] = {};
        for (int k = 0; k < 128 && pi.title[k]; ++k) title[k] = static_cast<char>(pi.title[k]);
        ASSERT_EQ(std::string(title), h.name) << i;
        // Host writes are refused, so the flags must agree: not automatable and marked read-only.
        EXPECT_EQ(pi.flags & Vst::ParameterInfo::kCanAutomate, 0) << h.name;
        EXPECT_NE(pi.flags & Vst::ParameterInfo::kIsReadOnly, 0) << h.name;
        EXPECT_EQ(pi.stepCount, h.step_count()) << h.name;
        EXPECT_EQ((pi.flags & Vst::ParameterInfo::kIsList) != 0, h.shape == Host_Param::Shape::enumerated) << h.name;
        EXPECT_DOUBLE_EQ(pi.defaultNormalizedValue, h.to_normalized(h.def)) << h.name;
    }
    Vst::ParameterInfo bp{};
    ASSERT_EQ(inst.controller->getParameterInfo(628, bp), kResultOk);
    EXPECT_EQ(bp.id, k_bypass_id);
    EXPECT_NE(bp.flags & Vst::ParameterInfo::kIsBypass, 0);
    EXPECT_EQ(bp.stepCount, 1);
    Vst::ParameterInfo none{};
    // Index 629 is one past the bypass and must be refused.
    EXPECT_NE(inst.controller->getParameterInfo(629, none), kResultOk);

}

/// Every exported parameter's normalised value as the host reads it.
std::vector<double> values(Instance& inst) {
    // The bypass is left out: it is the one parameter a host may write, and the callers compare
    // values that come from the core.
    std::vector<double> v(628);
    for (int32 i = 0; i < 628; ++i) v[static_cast<std::size_t>(i)] = inst.controller->getParamNormalized(i);
    return v;
}

TEST_F(Host_Fixture, ReadOnlyParametersIgnoreHostWritesAndStateCarriesTheCoresValues) {
    Instance a(factory(), k_cid);
    ASSERT_TRUE(a.ok());
    // A state the core holds, different from the defaults.
    const std::string text = with_value(with_value(chunk_text(a.state()), "outlier_threshold_db", "42.000000"),
                                        "stereo_mode", "LR-S");
    // The edited text is wrapped back into the instance's own state bytes, so the parts around the
    // text stay as the plug-in wrote them.
    ASSERT_EQ(a.set_state(with_chunk_text(a.state(), text)), kResultOk);
    const std::vector<double> core = values(a);
    const std::vector<uint8_t> saved = a.state();

    // The host writes every parameter, as a generic editor or a
    // controller-to-processor sync would; each write is refused.
    for (int32 i = 0; i < 628; ++i) {
        // Picks the far end of the range, so the attempted value differs from the current one by
        // at least 0.5: 0.7 tries 0.0, while 0.5 tries 1.0. A write that slipped through could not
        // go unnoticed.
        const double other = core[static_cast<std::size_t>(i)] > 0.5 ? 0.0 : 1.0;
        EXPECT_NE(a.controller->setParamNormalized(i, other), kResultOk) << i;
    }
    EXPECT_EQ(values(a), core) << "a host write changed what the host reads";
    // The values read through the controller could stay put while the core changed, so the saved
    // text is compared as well.
    EXPECT_EQ(chunk_text(a.state()), chunk_text(saved)) << "host writes reached the core";
    EXPECT_EQ(a.controller->setParamNormalized(k_bypass_id, 1.0), kResultOk) << "the bypass stays the host's";
    EXPECT_EQ(a.controller->setParamNormalized(k_bypass_id, 0.0), kResultOk);

    // Save -> load into a second instance: every value equal.
    Instance b(factory(), k_cid);
    ASSERT_TRUE(b.ok());
    // The fresh instance has to differ first, or the equality after the load would prove nothing.
    ASSERT_NE(values(b), core);
    ASSERT_EQ(b.set_state(a.state()), kResultOk);
    EXPECT_EQ(values(b), core);
}

TEST_F(Host_Fixture, TwoInstancesAreIndependent) {
    Instance a(factory(), k_cid), b(factory(), k_cid);
    ASSERT_TRUE(a.ok() && b.ok());
    EXPECT_NE(a.component, b.component);
    // Taken before a is touched, so the byte comparison at the end shows any leak from one
    // instance to the other.
    const std::vector<uint8_t> b_state = b.state();
    std::string text = chunk_text(a.state());
    // Confirms that the limiter starts ON; otherwise writing OFF would not be a change.
    ASSERT_NE(text.find("\n  lim_on: ON"), std::string::npos);
    ASSERT_EQ(a.set_state(with_chunk_text(a.state(), with_value(text, "lim_on", "OFF"))), kResultOk);
    EXPECT_NE(chunk_text(a.state()).find("\n  lim_on: OFF"), std::string::npos);
    EXPECT_EQ(b.state(), b_state);
}

// ---- processing ------------------------------------------------------------------

class Host_Processing : public Host_Fixture, public ::testing::WithParamInterface<double> {};

TEST_P(Host_Processing, BlockSizesGiveFiniteOutput) {
    Instance inst(factory(), k_cid);
    ASSERT_TRUE(inst.ok());
    constexpr int32 k_max = 1024;
    ASSERT_EQ(inst.start(GetParam(), k_max), kResultOk);
    // Covers an empty block, the announced maximum and, with 3 * 1024 + 7 = 3079 samples, a block
    // well beyond what start() announced.
    for (int32 n : {0, 1, 64, 512, k_max, 3 * k_max + 7}) {
        // At least one sample is allocated, because data() of an empty vector may be null and the
        // zero-length block is meant to arrive with real pointers.
        std::vector<float> l = tone(std::max(n, 1), 0.4f), r = tone(std::max(n, 1), -0.3f);
        // NaN marks samples that were not written: any gap the plug-in leaves fails the isfinite
        // checks.
        std::vector<float> ol(l.size(), NAN), orr(l.size(), NAN);
        float* in[2] = {l.data(), r.data()};
        float* out[2] = {ol.data(), orr.data()};
        for (int rep = 0; rep < 3; ++rep) ASSERT_EQ(inst.process(in, out, n), kResultOk) << n;
        for (int32 i = 0; i < n; ++i) {
            ASSERT_TRUE(std::isfinite(ol[static_cast<std::size_t>(i)])) << n << " @" << i;
            ASSERT_TRUE(std::isfinite(orr[static_cast<std::size_t>(i)])) << n << " @" << i;
        }
    }
}

// GoogleTest allows only letters, digits and underscores in these names, so the rate is cut to an
// integer, as in "44100".
INSTANTIATE_TEST_SUITE_P(Rates, Host_Processing, ::testing::Values(44100.0, 48000.0, 96000.0),
                         [](const auto& info) { return std::to_string(static_cast<int>(info.param)); });

TEST_F(Host_Fixture, ArrangementsAndSampleSizesOtherThanStereo32AreRefused) {
    Instance inst(factory(), k_cid);
    ASSERT_TRUE(inst.ok());
    Vst::SpeakerArrangement mono = Vst::SpeakerArr::kMono, stereo = Vst::SpeakerArr::kStereo;
    EXPECT_NE(inst.processor->setBusArrangements(&mono, 1, &stereo, 1), kResultTrue);
    EXPECT_NE(inst.processor->setBusArrangements(&stereo, 1, &mono, 1), kResultTrue);
    EXPECT_EQ(inst.processor->setBusArrangements(&stereo, 1, &stereo, 1), kResultTrue);
    EXPECT_EQ(inst.processor->canProcessSampleSize(Vst::kSample64), kResultFalse);
    Vst::ProcessSetup s64{Vst::kRealtime, Vst::kSample64, 512, 48000.0};
    // The refused 64-bit setup must leave the instance usable: the start below has to succeed on
    // the same object.
    EXPECT_NE(inst.processor->setupProcessing(s64), kResultOk);
    ASSERT_EQ(inst.start(48000.0, 512), kResultOk);

    // Mono and missing buffers never reach the core and never crash.
    std::vector<float> l(64, 0.5f), ol(64, 7.0f);
    // One-pointer arrays go with the channel count of 1 passed below; with a count of 2 the
    // plug-in would read past their end.
    float* in1[1] = {l.data()};
    float* out1[1] = {ol.data()};
    EXPECT_EQ(inst.process(in1, out1, 64, 120.0, nullptr, 1), kResultOk);
    // The fill value 7 must survive, which shows that the mono call left the output untouched
    // while still returning kResultOk.
    EXPECT_EQ(ol, std::vector<float>(64, 7.0f));
    float* nulls[2] = {nullptr, nullptr};
    EXPECT_EQ(inst.process(nulls, nulls, 64), kResultOk);
    EXPECT_EQ(inst.process(nullptr, nullptr, 64), kResultOk);
}

TEST_F(Host_Fixture, BypassOutputEqualsInput) {
    Instance inst(factory(), k_cid);
    ASSERT_TRUE(inst.ok());
    ASSERT_EQ(inst.start(48000.0, 512), kResultOk);
    std::vector<float> l = tone(512, 0.5f), r = tone(512, -0.25f), ol(512), orr(512);
    float* in[2] = {l.data(), r.data()};
    float* out[2] = {ol.data(), orr.data()};
    // The switch travels as a parameter change inside the block. All 512 samples are then
    // compared, so bypass has to hold from the first sample, without a fade.
    Changes on;
    on.queues.emplace_back(k_bypass_id, 1.0);
    ASSERT_EQ(inst.process(in, out, 512, 120.0, &on), kResultOk);
    EXPECT_EQ(ol, l);
    EXPECT_EQ(orr, r);
    EXPECT_EQ(inst.controller->getParamNormalized(k_bypass_id), 1.0);
    // The bypass word travels after the chunk.
    const std::vector<uint8_t> st = inst.state();
    // Guards the iterator arithmetic below, which steps back four bytes from the end.
    ASSERT_GE(st.size(), 4u);
    // The last four bytes are a little-endian 32-bit word, so bypass on reads 1, 0, 0, 0.
    EXPECT_EQ(std::vector<uint8_t>(st.end() - 4, st.end()), (std::vector<uint8_t>{1, 0, 0, 0}));
    Changes off;
    off.queues.emplace_back(k_bypass_id, 0.0);
    ASSERT_EQ(inst.process(in, out, 512, 120.0, &off), kResultOk);
    EXPECT_EQ(inst.controller->getParamNormalized(k_bypass_id), 0.0);
}

// The output's silence flags name the channels that came out all zeros, so
// a host can skip work on them: bypassed (output = input) with silence in
// either channel, in both or in neither.
TEST_F(Host_Fixture, OutputSilenceFlagsNameTheSilentChannels) {
    Instance inst(factory(), k_cid);
    ASSERT_TRUE(inst.ok());
    ASSERT_EQ(inst.start(48000.0, 256), kResultOk);
    const std::vector<float> sound = tone(256, 0.5f), silence(256, 0.0f);
    struct Case {
        const char* name;
        const std::vector<float>* left;
        const std::vector<float>* right;
        // Bit 0 stands for the left channel and bit 1 for the right, so both silent gives 1 + 2 =
        // 3.
        uint64_t flags;
    };
    const Case cases[] = {
        {"both sound", &sound, &sound, 0},
        {"left silent", &silence, &sound, 1},
        {"right silent", &sound, &silence, 2},
        {"both silent", &silence, &silence, 3},
    };
    Changes on;
    on.queues.emplace_back(k_bypass_id, 1.0);
    for (const Case& c : cases) {
        // The outputs start at 1, so zeros left over from an earlier case cannot pass for silence.
        std::vector<float> l = *c.left, r = *c.right, ol(256, 1.0f), orr(256, 1.0f);
        float* in[2] = {l.data(), r.data()};
        float* out[2] = {ol.data(), orr.data()};
        ASSERT_EQ(inst.process(in, out, 256, 120.0, &on), kResultOk) << c.name;
        EXPECT_EQ(inst.out_silence_flags, c.flags) << c.name;
    }
    // Processed (not bypassed), a tone comes out: no channel is silent.
    Changes off;
    off.queues.emplace_back(k_bypass_id, 0.0);
    std::vector<float> l = sound, r = sound, ol(256), orr(256);
    float* in[2] = {l.data(), r.data()};
    float* out[2] = {ol.data(), orr.data()};
    // Past the latency (the look-ahead and the filters): 100 blocks.
    for (int block = 0; block < 100; ++block) ASSERT_EQ(inst.process(in, out, 256, 120.0, &off), kResultOk);
    // The flags are those of the last block. By then 100 * 256 = 25600 samples, about 533 ms at 48
    // kHz, have gone through.
    EXPECT_EQ(inst.out_silence_flags, 0u);
}

// ---- latency -------------------------------------------------------------------------

TEST_F(Host_Fixture, LatencyIsReportedOnceFromTheMainThreadAfterAStateChange) {
    // Loop, context and handler are declared before the instance, so they are destroyed after it
    // and the pointers it was given stay valid to the end.
    Run_Loop loop;
    Host_Context context(&loop);
    Handler handler;
    Instance inst(factory(), k_cid, &context, &handler);
    ASSERT_TRUE(inst.ok());
    ASSERT_EQ(loop.timers(), 1u) << "the plug-in asked for a main-thread timer";
    ASSERT_EQ(inst.start(48000.0, 512), kResultOk);

    // The expected delay, from the same layer in process: the limiter's
    // look-ahead plus N/2 of the linear-phase correction filter.
    Started_Plugin ref;
    // The reference gets the same rate and block size as the hosted instance, since the look-ahead
    // in samples is compared exactly.
    ASSERT_TRUE(ref.plugin->setup_processing(48000.0, 512));
    ref.settle();
    ref.run(2, 512);
    const int32_t look_ahead = ref.plugin->core().engine()->limiter_latency();
    ASSERT_GT(look_ahead, 0);
    const int32_t full = ref.plugin->get_latency();
    // 2048 is N/2 for a filter of 4096 taps.
    EXPECT_EQ(full, look_ahead + 2048);

    std::vector<float> l = tone(512, 0.3f), r = l, ol(512), orr(512);
    float* in[2] = {l.data(), r.data()};
    float* out[2] = {ol.data(), orr.data()};
    // The audio thread runs blocks; the test's thread is the host's main
    // thread and fires the run loop's timer between them.
    auto run_until = [&](auto done, int max_blocks = 2000) {
        for (int k = 0; k < max_blocks && !done(); ++k) {
            std::thread audio([&] { inst.process(in, out, 512); });
            audio.join();
            loop.fire();
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    };
    auto latency = [&] { return static_cast<int32_t>(inst.processor->getLatencySamples()); };
    run_until([&] { return latency() == full; });
    ASSERT_EQ(latency(), full);

    const std::string text = chunk_text(inst.state());
    ASSERT_EQ(inst.set_state(with_chunk_text(inst.state(), with_value(text, "lim_on", "OFF"))), kResultOk);
    // With the limiter off its look-ahead drops out and just the filter's delay remains, 2048
    // samples.
    run_until([&] { return latency() == full - look_ahead; });
    ASSERT_EQ(latency(), full - look_ahead);

    // Forgets the reports from the start and from switching the limiter off, so the count below
    // belongs to the ON change alone.
    handler.clear();
    ASSERT_EQ(inst.set_state(with_chunk_text(inst.state(), with_value(text, "lim_on", "ON"))), kResultOk);
    run_until([&] { return latency() == full; });
    run_until([] { return false; }, 50); // more blocks and timer ticks: no further report
    EXPECT_EQ(latency(), full);
    const auto restarts = handler.restarts();
    // Asserted rather than expected, because restarts[0] is read next.
    ASSERT_EQ(restarts.size(), 1u);
    EXPECT_EQ(restarts[0].flags, Vst::kLatencyChanged);
    EXPECT_EQ(restarts[0].thread, std::this_thread::get_id()) << "reported on the main thread";
}

/// A latency case: the host's rate, the filter's size and phase as the state
/// document spells them.
struct Delay_Case {
    double rate;
    const char* fir;  ///< "4096" or "16384"
    const char* mode; ///< "STD" linear phase, "HQ" minimum phase
};

// GoogleTest finds this overload by argument-dependent lookup and prints the case readably instead
// of as raw bytes.
void PrintTo(const Delay_Case& c, std::ostream* os) { *os << c.rate << " Hz, " << c.fir << ", " << c.mode; }

// Tells whether the host offers the plug-in a run loop; without one no timer is registered, and
// the latency must still be right.
enum class Host_Loop { run_loop, none };

class Host_Latency : public Host_Fixture,
                     public ::testing::WithParamInterface<std::tuple<Host_Loop, Delay_Case>> {
protected:
    /// The impulse delay through the started instance once the engine runs
    /// its settings (the core designs the filter on its own timer); the last
    /// value measured when it never reaches `want`.
    static int32_t measured_delay(Instance& inst, Run_Loop* loop, int32_t want) {
        const testsupport::Stereo_Process run = [&](float* const* in, float* const* out, int32_t n) {
            inst.process(in, out, n);
        };
        // Stays -1 only until the first measurement, which is always made.
        int32_t got = -1;
        for (int k = 0; k < 200; ++k) {
            got = testsupport::measure_impulse_delay(run, 512, want + 4096);
            // The polling stops within one sample of the target, yet the callers compare exactly:
            // for a target of 2100, a reading of 2101 is returned at once and fails the test.
            if (std::abs(got - want) <= 1) break;
            if (loop) loop->fire();
            // 200 rounds of 25 ms allow the filter design at least 5 s before the last reading is
            // returned.
            std::this_thread::sleep_for(std::chrono::milliseconds(25));
        }
        return got;
    }
};

TEST_P(Host_Latency, ReadAtActivationEqualsTheImpulseDelayAndAStateLoadIsTold) {
    const auto [kind, c] = GetParam();
    Run_Loop loop;
    // The loop object exists in both variants but is handed over in one, so a null pointer here
    // stands for a host without it.
    Run_Loop* run_loop = kind == Host_Loop::run_loop ? &loop : nullptr;
    Host_Context context(run_loop);
    Handler handler;
    Instance inst(factory(), k_cid, &context, &handler);
    ASSERT_TRUE(inst.ok());
    ASSERT_EQ(loop.timers(), run_loop ? 1u : 0u);
    // The filter settings are loaded before start(), so the latency at activation has to reflect
    // them already.
    const std::string text = with_value(with_value(chunk_text(inst.state()), "fir_size", c.fir), "filter_mode", c.mode);
    ASSERT_EQ(inst.set_state(with_chunk_text(inst.state(), text)), kResultOk);

    ASSERT_EQ(inst.start(c.rate, 512), kResultOk);
    // Read before any block or timer tick, as a host does when it sets up its delay compensation.
    const auto first = static_cast<int32_t>(inst.processor->getLatencySamples());
    EXPECT_GT(first, 0);
    EXPECT_EQ(measured_delay(inst, run_loop, first), first) << "read right after activation";

    // A state load that changes the filter's size, with no editor: the host
    // is told from the load itself when the delay changes (linear phase).
    handler.clear();
    // Picks the other of the two sizes, so the load always changes the filter.
    const char* other = std::string(c.fir) == "4096" ? "16384" : "4096";
    ASSERT_EQ(inst.set_state(with_chunk_text(inst.state(), with_value(text, "fir_size", other))), kResultOk);
    // Read with no block or timer in between: the load itself must have updated the value.
    const auto now = static_cast<int32_t>(inst.processor->getLatencySamples());
    const bool linear = std::string(c.mode) == "STD";
    // A linear-phase filter delays by half its length, so its size changes the latency. The
    // minimum-phase one must report the same value for both sizes and send no restart.
    EXPECT_EQ(now != first, linear);
    const auto restarts = handler.restarts();
    ASSERT_EQ(restarts.size(), linear ? 1u : 0u);
    if (linear) {
        EXPECT_EQ(restarts[0].flags, Vst::kLatencyChanged);
        EXPECT_EQ(restarts[0].thread, std::this_thread::get_id());
    }
    EXPECT_EQ(measured_delay(inst, run_loop, now), now) << "after the state load";
}

// Eight of the twelve combinations of rate, size and phase, split evenly between linear and
// minimum phase, with both sizes in each.
const Delay_Case k_delay_cases[] = {
    {44100.0, "4096", "STD"},  {44100.0, "16384", "HQ"}, {48000.0, "16384", "STD"},
    {48000.0, "4096", "HQ"},   {96000.0, "4096", "STD"}, {96000.0, "16384", "HQ"},
    {96000.0, "16384", "STD"}, {44100.0, "4096", "HQ"},
};

// Two host kinds times eight cases make sixteen tests.
INSTANTIATE_TEST_SUITE_P(Cases, Host_Latency,
                         ::testing::Combine(::testing::Values(Host_Loop::run_loop, Host_Loop::none),
                                            ::testing::ValuesIn(k_delay_cases)),
                         [](const auto& info) {
                             const Host_Loop kind = std::get<0>(info.param);
                             const Delay_Case& c = std::get<1>(info.param);
                             // Gives names such as "run_loop_44100_4096_STD".
                             return std::string(kind == Host_Loop::run_loop ? "run_loop_" : "no_run_loop_") +
                                    std::to_string(static_cast<int>(c.rate)) + "_" + c.fir + "_" + c.mode;
                         });

// ---- state ------------------------------------------------------------------------------

TEST_F(Host_Fixture, StateSavedInOneInstanceLoadsIntoAnotherThroughShortReads) {
    Instance a(factory(), k_cid), b(factory(), k_cid);
    ASSERT_TRUE(a.ok() && b.ok());
    const std::string text = with_value(chunk_text(a.state()), "lim_on", "OFF");
    ASSERT_EQ(a.set_state(with_chunk_text(a.state(), text)), kResultOk);
    const std::vector<uint8_t> saved = a.state();
    // The two instances must differ beforehand, or the load could do nothing and still pass.
    ASSERT_NE(chunk_text(saved), chunk_text(b.state()));
    // A count of 4 bytes comes before the text, so the first read already ends inside the text and
    // the loader has to keep reading until it has everything.
    ASSERT_EQ(b.set_state(saved, 7), kResultOk) << "a stream that answers 7 bytes per read";
    EXPECT_EQ(chunk_text(b.state()), chunk_text(saved));
}

struct Bad_State {
    const char* name;
    // A plain function pointer is enough because the lambdas in the table capture nothing. The
    // argument is a loadable state, and the result is the damaged copy.
    std::vector<uint8_t> (*make)(const std::vector<uint8_t>& good);
};

void PrintTo(const Bad_State& c, std::ostream* os) { *os << c.name; }

class Host_Bad_State : public Host_Fixture, public ::testing::WithParamInterface<Bad_State> {};

TEST_P(Host_Bad_State, IsRefusedAndChangesNothing) {
    Instance inst(factory(), k_cid);
    ASSERT_TRUE(inst.ok());
    const std::vector<uint8_t> good = inst.state();
    // The damage below reaches up to byte 59, so the state has to be long enough for it to land
    // inside the text.
    ASSERT_GT(good.size(), 100u);
    const std::string text = with_value(chunk_text(good), "lim_on", "OFF");
    // The damaged stream is built from a state with the limiter OFF. If any part of it were
    // applied, the instance would no longer match its original bytes.
    const std::vector<uint8_t> changed = with_chunk_text(good, text);
    const std::vector<uint8_t> bad = GetParam().make(changed);
    EXPECT_NE(inst.set_state(bad), kResultOk);
    EXPECT_EQ(inst.state(), good);
}

INSTANTIATE_TEST_SUITE_P(
    Streams, Host_Bad_State,
    ::testing::Values(
        Bad_State{"empty", [](const std::vector<uint8_t>&) { return std::vector<uint8_t>{}; }},
        Bad_State{"truncated",
                  [](const std::vector<uint8_t>& g) { return std::vector<uint8_t>(g.begin(), g.begin() + g.size() / 2); }},
        Bad_State{"oversized_count",
                  [](const std::vector<uint8_t>& g) {
                      auto b = g;
                      // Byte 2 of the little-endian count alone adds 0x7F0000, over 8 million
                      // bytes, far more than the stream holds.
                      b[2] = 0x7F;
                      return b;
                  }},
        Bad_State{"negative_count",
                  [](const std::vector<uint8_t>& g) {
                      auto b = g;
                      // Byte 3 is the highest byte of the count; 0xFF sets the sign bit, so a
                      // signed 32-bit read is negative.
                      b[3] = 0xFF;
                      return b;
                  }},
        Bad_State{"garbage_text",
                  [](const std::vector<uint8_t>& g) {
                      auto b = g;
                      // Overwrites the 56 bytes from 4 to 59 with a cycle of '{', '|' and '}' and
                      // leaves the count intact, so the text itself has to be rejected, not its
                      // length.
                      for (std::size_t i = 4; i < 60 && i < b.size(); ++i) b[i] = static_cast<uint8_t>('{' + (i % 3));
                      return b;
                  }}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- threads and lifetime ---------------------------------------------------------

TEST_F(Host_Fixture, StateCallsWhileAudioRuns) {
    Instance inst(factory(), k_cid);
    ASSERT_TRUE(inst.ok());
    ASSERT_EQ(inst.start(48000.0, 256), kResultOk);
    const std::vector<uint8_t> on = inst.state();
    const std::vector<uint8_t> off = with_chunk_text(on, with_value(chunk_text(on), "lim_on", "OFF"));
    // Both variables are shared between the two threads, hence atomic; the audio buffers live
    // inside the audio thread.
    std::atomic<bool> stop{false};
    std::atomic<int> blocks{0};
    std::thread audio([&] {
        std::vector<float> l = tone(256, 0.3f), r = l, ol(256), orr(256);
        float* in[2] = {l.data(), r.data()};
        float* out[2] = {ol.data(), orr.data()};
        while (!stop.load()) {
            inst.process(in, out, 256, 100.0 + blocks.load() % 7);
            blocks.fetch_add(1);
        }
    });
    for (int k = 0; k < 6; ++k) {
        // Even rounds load OFF and odd rounds ON, so the last one, k = 5, ends on ON. The checks
        // are EXPECT because an ASSERT would return while the audio thread is still joinable, and
        // its destructor would end the process.
        EXPECT_EQ(inst.set_state(k % 2 ? on : off), kResultOk);
        EXPECT_FALSE(inst.state().empty());
    }
    while (blocks.load() < 20) std::this_thread::yield();
    // Reached once at least 20 blocks have run, so the test cannot pass without audio having been
    // processed.
    stop.store(true);
    audio.join();
    // Compared after the join, with no audio running: six loads under way must leave exactly the
    // bytes saved at the start.
    EXPECT_EQ(inst.state(), on);
}

TEST_F(Host_Fixture, CreateProcessDestroyCyclesLeaveNoThread) {
    // Counted with the module already loaded, so a thread the bundle may start on loading belongs
    // to the baseline.
    const int before = testsupport::thread_count();
    std::vector<float> l = tone(128, 0.2f), r = l, ol(128), orr(128);
    float* in[2] = {l.data(), r.data()};
    float* out[2] = {ol.data(), orr.data()};
    for (int k = 0; k < 100; ++k) {
        // Scoped to the loop body, so each round destroys its instance before the next one is
        // created. One thread left behind per round would add up to 100.
        Instance inst(factory(), k_cid);
        ASSERT_TRUE(inst.ok()) << k;
        ASSERT_EQ(inst.start(48000.0, 128), kResultOk);
        ASSERT_EQ(inst.process(in, out, 128), kResultOk);
    }
    EXPECT_EQ(testsupport::thread_count_settled(before), before);
}

TEST(VST3_Module, ConcurrentInstanceCreationAndUnload) {
    Plugin_Env env;
    {
        // The inner scope unloads the module before the second load. made is declared after m, so
        // its instances are destroyed first, while their code is still mapped.
        Module m(k_bundle_so);
        ASSERT_TRUE(m.ok());
        // Sized up front so that each thread fills its own element and the vector never
        // reallocates; no lock is needed.
        std::vector<std::unique_ptr<Instance>> made(4);
        std::vector<std::thread> threads;
        for (std::size_t k = 0; k < made.size(); ++k)
            threads.emplace_back([&, k] { made[k] = std::make_unique<Instance>(m.factory(), k_cid); });
        // All threads are joined before made is read, which makes their writes visible here.
        for (auto& t : threads) t.join();
        for (auto& i : made) EXPECT_TRUE(i->ok());
    }
    // A second load after the unload starts from a clean module.
    Module again(k_bundle_so);
    EXPECT_TRUE(again.ok());
}

} // namespace
} // namespace plugintest
