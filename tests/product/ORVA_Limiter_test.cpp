// The limiter nodes: parameter changes reach the running limiter through
// "CONF" (reconfigured, look-ahead reported) or "PROP" (drive and link
// copied), and the chain's output stays below the limiter's ceiling.

#include "product/Product_Fixture.h"

#include "engine/ORVA_DSP_CTX_LIM.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <random>
#include <vector>

namespace producttest {
namespace {

using QEV::DSP::k_grp_lim;
using QEV::DSP::IMPL::LIM_PARAM;
using QEV::DSP::IMPL::ORVA_DSP_CTX_LIM;

// Keeps the last latency the core reported, so a test can read it back; the sample rate and block
// size are fixed answers.
class Latency_Host : public I_AudioPlugin {
public:
    int32_t get_latency() const override { return latency; }
    void set_latency(int32_t samples) override { latency = samples; }
    double get_host_sample_rate() const override { return 48000.0; }
    int32_t get_host_block_size() const override { return 256; }
    // Starts at a value that differs from each expected latency, so a report that never came
    // cannot pass for a correct one.
    int32_t latency = -1;
};

/// A started core whose limiter changes are taken over by one short block.
struct Limiter_Core {
    // The members are built before this body runs, so the core has already started when the host
    // is attached.
    Limiter_Core() { s.core->plugin_host = &host; }
    ~Limiter_Core() { s.core->plugin_host = nullptr; }
    /// Processes a block of silence, which takes pending changes over.
    void block() {
        // The same silent buffer feeds both channels; 16 samples are enough because the take-over
        // needs a block, not a signal.
        std::vector<float> z(16, 0.0f), ol, orr;
        s.process(z, z, ol, orr, 16);
    }
    // The cast holds only for the limiter's group, whose block is a LIM_PARAM. It refers to live
    // data, so copy the result when a value from before a change is needed.
    const LIM_PARAM& running() { return *static_cast<const LIM_PARAM*>(s.engine().cur_param(k_grp_lim)); }
    // These counters keep growing, so tests compare them with a reading taken earlier.
    uint32_t confs() { return s.core->audio_events.take_over_conf.load(); }
    uint32_t props() { return s.core->audio_events.take_over_prop.load(); }

    // Must stay declared before `host`: members are destroyed in reverse, so the host goes first,
    // after the destructor body has cleared the core's pointer to it.
    Started_ORVA s;
    Latency_Host host;
};

// The factor is 10^(dB/20): 6 dB gives 10^0.3 = 1.99526 and 60 dB gives 1000. At 0 dB the
// tolerance is zero, because unity gain has to be exact.
TEST(LimiterNodes, DriveInDecibelsBecomesALinearFactor) {
    Limiter_Core c;
    struct Case {
        float db;
        double factor, tolerance;
    } cases[] = {{0.0f, 1.0, 0.0}, {6.0f, 1.99526, 1e-5}, {60.0f, 1000.0, 1e-2}, {20.0f, 10.0, 1e-5}};
    for (const Case& k : cases) {
        // The order matters: settle carries the new value through the update procedures, and the
        // block then makes the engine take it over.
        c.s.set_value(grp_limiter, lim_drive, k.db);
        c.s.settle();
        c.block();
        EXPECT_NEAR(c.running().drive, k.factor, k.tolerance) << k.db << " dB";
    }
    EXPECT_EQ(limiter_drive_factor(0.0f), 1.0f);
}

TEST(LimiterNodes, DriveAndLinkOnlyCopyTheBlock) {
    Limiter_Core c;
    c.block();
    // A copy, not a reference, since the running block is about to change.
    const LIM_PARAM before = c.running();
    ASSERT_EQ(before.look_ahead, 298); // the defaults: character 50 %, 48 kHz
    const int32_t pos = c.s.engine().group(k_grp_lim)->pos.load();
    const uint32_t confs = c.confs(), props = c.props();

    // Both changes are made before a single settle, so they arrive together and "PROP" rises by
    // one, not two.
    c.s.set_value(grp_limiter, lim_drive, 12.0f);
    c.s.set_value(grp_limiter, lim_ch_link, 0.25f);
    c.s.settle();
    c.block();
    EXPECT_EQ(c.confs(), confs);
    EXPECT_EQ(c.props(), props + 1);
    EXPECT_EQ(c.s.engine().group(k_grp_lim)->pos.load(), pos) << "no switch of the contexts";
    const LIM_PARAM& now = c.running();
    EXPECT_NEAR(now.drive, std::pow(10.0, 12.0 / 20.0), 1e-5);
    // 0.25 is exact in binary, so the float setting can be compared for equality.
    EXPECT_EQ(now.link, 0.25);
    EXPECT_EQ(now.character, before.character);
    EXPECT_EQ(now.transient, before.transient);
    EXPECT_EQ(now.on, before.on);
    EXPECT_EQ(now.look_ahead, 298);
}

TEST(LimiterNodes, SettingsReconfigureAndReportTheLookAhead) {
    Limiter_Core c;
    c.block();
    // The reported latency is the whole delay: the look-ahead plus the
    // linear-phase correction filter's N/2 (N = 4096 by default).
    constexpr int32_t hc = 2048;
    EXPECT_EQ(c.host.latency, 298 + hc);
    // Set before the cases so that each reconfiguration can be checked for keeping the drive.
    c.s.set_value(grp_limiter, lim_drive, 6.0f);
    c.s.settle();
    c.block();
    // The cases build on each other: character stays at 1 after the second, which is why the later
    // ones expect 956, and "on" returns to it after "off" gave 0.
    struct Case {
        const char* what;
        std::function<void(Started_ORVA&)> change;
        int32_t latency;
    } cases[] = {
        {"character 0", [](Started_ORVA& s) { s.set_value(grp_limiter, lim_character, 0.0f); }, 34},
        {"character 1", [](Started_ORVA& s) { s.set_value(grp_limiter, lim_character, 1.0f); }, 956},
        {"transient", [](Started_ORVA& s) { s.set_value(grp_limiter, lim_transients, 0.1f); }, 956},
        {"automatic envelope", [](Started_ORVA& s) { s.select(grp_limiter, lim_auto_env, 1); }, 956},
        {"off", [](Started_ORVA& s) { s.select(grp_module, lim_on, 0); }, 0},
        {"on", [](Started_ORVA& s) { s.select(grp_module, lim_on, 1); }, 956},
    };
    for (const Case& k : cases) {
        // Read again for each case, so each change must cause exactly one reconfiguration.
        const uint32_t confs = c.confs();
        k.change(c.s);
        c.s.settle();
        c.block();
        EXPECT_EQ(c.confs(), confs + 1) << k.what;
        // With the correction's share added, character 0 reports 34 + 2048 = 2082, and "off" still
        // reports 2048.
        EXPECT_EQ(c.host.latency, k.latency + hc) << k.what;
        EXPECT_NEAR(c.running().drive, 1.99526, 1e-5) << k.what << ": the drive stays";
    }
    // The correction's share: none in minimum phase, none while it is off.
    c.s.select(grp_hc, filter_mode, 1);
    c.s.settle();
    c.block();
    EXPECT_EQ(c.host.latency, 956) << "minimum phase";
    c.s.select(grp_hc, filter_mode, 0);
    c.s.settle();
    c.block();
    EXPECT_EQ(c.host.latency, 956 + hc) << "linear phase";
    c.s.select(grp_module, hc_on, 0);
    c.s.settle();
    c.block();
    EXPECT_EQ(c.host.latency, 956) << "correction off";
    const LIM_PARAM& now = c.running();
    EXPECT_EQ(now.character, 1.0);
    // 0.1 has no exact binary form, so the stored float differs slightly from the double.
    EXPECT_NEAR(now.transient, 0.1, 1e-7);
    EXPECT_EQ(now.auto_env, 1);
    EXPECT_EQ(now.sample_rate, 48000.0);
}

TEST(LimiterNodes, TheChainDelaysByTheLookAheadAndKeepsTheCeiling) {
    Started_ORVA s;
    s.select(grp_module, hc_on, 0); // the limiter alone
    s.settle();
    std::vector<float> in(1024, 0.0f), ol, orr;
    // A single impulse of 0.5: the output must be zero except at sample 298, which falls in the
    // second block of 256, so the delay line is checked across a block boundary.
    in[0] = 0.5f;
    s.process(in, in, ol, orr, 256);
    for (std::size_t i = 0; i < ol.size(); ++i)
        ASSERT_NEAR(ol[i], i == 298 ? 0.5 * ORVA_DSP_CTX_LIM::k_out_scale : 0.0, 1e-6) << i;

    s.set_value(grp_limiter, lim_drive, 60.0f);
    s.settle();
    std::mt19937 rng(6);
    std::uniform_real_distribution<float> u(-1.0f, 1.0f);
    std::vector<float> l(48000), r(48000);
    for (std::size_t i = 0; i < l.size(); ++i) {
        l[i] = u(rng);
        // The right channel switches between a sine and silence every 4800 samples while the left
        // carries steady noise, so the limiter meets both sudden onsets and unequal channels.
        r[i] = (i / 4800) % 2 ? 0.0f : std::sin(0.13f * static_cast<float>(i));
    }
    s.process(l, r, ol, orr, 480);
    float peak = 0.0f;
    for (const auto* v : {&ol, &orr})
        for (float x : *v) peak = std::max(peak, std::fabs(x));
    // The upper bound alone would also accept silence; the lower one proves that the heavily
    // driven signal still comes through near the ceiling.
    EXPECT_LE(peak, static_cast<float>(ORVA_DSP_CTX_LIM::k_out_scale));
    EXPECT_GT(peak, 0.9f);
    EXPECT_EQ(s.core->audio_events.safety_count.load(), 0u);
}

} // namespace
} // namespace producttest
