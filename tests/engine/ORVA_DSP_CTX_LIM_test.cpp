// The limiter context in the engine: configuration through the hand-over,
// look-ahead delay, ceiling, gain-reduction taps and the states before a
// usable configuration.

#include "engine/ORVA_DSP_CTX_LIM.h"

#include "dsplib/Alloc_Count.h"
#include "engine/ORVA_DSP.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <limits>
#include <random>
#include <thread>
#include <vector>

namespace enginetest {
namespace {

using namespace QEV::DSP;
using namespace QEV::DSP::IMPL;

// The engine puts out floats, so the scale is rounded to float here and peaks are compared with it
// in the same type.
const float k_ceiling = static_cast<float>(ORVA_DSP_CTX_LIM::k_out_scale);

// Fields not set here stay zero because of the value initialisation, so a test that wants the
// automatic envelope or a channel link sets it afterwards.
LIM_PARAM settings(double character, double rate = 48000.0, double drive = 1.0) {
    LIM_PARAM p{};
    p.sample_rate = rate;
    p.on = 1;
    p.drive = drive;
    p.character = character;
    p.transient = 0.5;
    return p;
}

struct Stereo {
    explicit Stereo(std::size_t n = 0) : ch{std::vector<float>(n, 0.0f), std::vector<float>(n, 0.0f)} {}
    std::size_t size() const { return ch[0].size(); }
    std::vector<float> ch[2];
};

/// An engine whose limiter group is driven through the hand-over.
struct Lim_Engine {
    // No configuration is applied here: until the first configure the running limiter is an
    // unconfigured one, which one of the tests relies on.
    Lim_Engine() {
        dsp.init();
        EXPECT_TRUE(dsp.prepare_block_size(ORVA_DSP::k_default_block));
    }

    /// Writes `p` into the spare block, raises "CONF" and takes it over.
    Take_Over configure(const LIM_PARAM& p) {
        {
            // The write has to be closed before take_over is called, hence the inner scope; with w
            // still open take_over would only return deferred.
            Spare_Write w(dsp, k_grp_lim);
            *w.block<LIM_PARAM>() = p;
            w.raise(ORVA_DSP_CTX_LIM::k_fn_conf);
        }
        return dsp.take_over(k_grp_lim);
    }
    /// Writes drive and link only, raises "PROP" and takes it over.
    Take_Over set_drive(double drive, double link) {
        {
            Spare_Write w(dsp, k_grp_lim);
            // The remaining fields of the spare block are left as they are, so what they hold
            // depends on the changes made before.
            w.block<LIM_PARAM>()->drive = drive;
            w.block<LIM_PARAM>()->link = link;
            w.raise(ORVA_DSP_CTX_LIM::k_fn_prop);
        }
        return dsp.take_over(k_grp_lim);
    }
    // A conf take-over switches contexts, so the reference is good for the current one only and
    // must be fetched again after configure.
    ORVA_DSP_CTX_LIM& running() { return static_cast<ORVA_DSP_CTX_LIM&>(*dsp.running_ctx(k_grp_lim)); }
    const LIM_PARAM& running_block() { return *static_cast<const LIM_PARAM*>(dsp.cur_param(k_grp_lim)); }

    /// Runs the running limiter over samples [from, to) of `in` (to 0: the
    /// end) in blocks of `block` samples; `gr` receives the gain-reduction
    /// taps. Samples outside the range are 0 in the result.
    Stereo run(const Stereo& in, int32_t block, Stereo* gr = nullptr, std::size_t from = 0, std::size_t to = 0) {
        // The running context is called directly instead of through dsp.process, so the results
        // show the limiter alone. Its state carries on from one call to the next, which lets a
        // test feed one signal in several ranges.
        Stereo out(in.size()), taps(in.size());
        if (to == 0) to = in.size();
        for (std::size_t i = from; i < to; i += static_cast<std::size_t>(block)) {
            // The last block is cut to what is left of the range, so the range need not be a
            // multiple of the block size.
            const int32_t m = static_cast<int32_t>(std::min<std::size_t>(static_cast<std::size_t>(block), to - i));
            // DSP_IO holds writable pointers, so the const input needs the cast.
            const DSP_IO src{{const_cast<float*>(in.ch[0].data()) + i, const_cast<float*>(in.ch[1].data()) + i}};
            DSP_IO dst{{out.ch[0].data() + i, out.ch[1].data() + i}};
            DSP_TAPS t;
            t.tap[DSP_TAPS::k_lim_gr0] = taps.ch[0].data() + i;
            t.tap[DSP_TAPS::k_lim_gr1] = taps.ch[1].data() + i;
            running().process(src, dst, t, m);
        }
        if (gr) *gr = taps;
        return out;
    }

    ORVA_DSP dsp;
};

TEST(LimCtx, ImpulseIsDelayedByTheReportedLookAhead) {
    struct Case {
        double character, rate;
        int32_t look_ahead; // -1: whatever the limiter reports
    } cases[] = {{0.0, 48000, 34},     {0.5, 48000, 298},    {1.0, 48000, 956}, {1.0, 44100, 880},
                 {0.2501, 96000, -1}, {0.25, 44100, -1},    {0.7, 192000, -1}};
    for (const Case& c : cases) {
        Lim_Engine e;
        ASSERT_EQ(e.configure(settings(c.character, c.rate)), Take_Over::conf);
        const int32_t lat = e.dsp.limiter_latency();
        EXPECT_EQ(e.running_block().look_ahead, lat);
        if (c.look_ahead >= 0) {
            EXPECT_EQ(lat, c.look_ahead) << c.character << " at " << c.rate;
        }
        ASSERT_GT(lat, 0);
        // The 100 extra samples make room for the delayed impulse at index lat and show that
        // nothing follows it.
        Stereo in(static_cast<std::size_t>(lat) + 100);
        in.ch[0][0] = 0.5f;
        in.ch[1][0] = -0.25f;
        // With blocks of 37 samples the impulse leaves in a later block than it entered once the
        // look-ahead is longer than that: sample 298 lies in the ninth block. The delays must
        // therefore carry over between blocks.
        const Stereo out = e.run(in, 37);
        for (std::size_t i = 0; i < in.size(); ++i) {
            const bool at = i == static_cast<std::size_t>(lat);
            // At a drive of 1 neither impulse reaches full scale, so the gain stays 1 and the
            // expected value is just the input times the output scale, compared exactly.
            ASSERT_EQ(out.ch[0][i], at ? static_cast<float>(0.5 * ORVA_DSP_CTX_LIM::k_out_scale) : 0.0f)
                << c.character << " at " << c.rate << ", sample " << i;
            ASSERT_EQ(out.ch[1][i], at ? static_cast<float>(-0.25 * ORVA_DSP_CTX_LIM::k_out_scale) : 0.0f);
        }
    }
}

/// Test signals at full scale, 0.5 s at `rate`: 50 ms bursts of sines,
/// white noise, and bursts of square waves.
Stereo signal(int kind, double rate) {
    const std::size_t n = static_cast<std::size_t>(rate / 2);
    const std::size_t burst = static_cast<std::size_t>(rate / 20);
    Stereo s(n);
    // The generator is seeded anew in each call, so the noise is the same for each combination of
    // settings at a given rate.
    std::mt19937 rng(5);
    std::uniform_real_distribution<float> u(-1.0f, 1.0f);
    const double pi = 3.14159265358979323846;
    for (std::size_t i = 0; i < n; ++i) {
        // Bursts and pauses of equal length alternate, starting with a burst. At 48 kHz the 24000
        // samples split into ten parts of 2400, five of them on. The noise ignores this and runs
        // through.
        const bool on = (i / burst) % 2 == 0;
        const double t = static_cast<double>(i) / rate;
        switch (kind) {
        case 0:
            s.ch[0][i] = on ? static_cast<float>(std::sin(2 * pi * 1000 * t)) : 0.0f;
            s.ch[1][i] = on ? static_cast<float>(0.5 * std::sin(2 * pi * 3100 * t)) : 0.0f;
            break;
        case 1:
            s.ch[0][i] = u(rng);
            s.ch[1][i] = 0.3f * u(rng);
            break;
        default: {
            // The left channel is a slow square wave at full scale, while the right one is faster,
            // at 0.2 and starting with the opposite sign, so the channels need different gains.
            const float sq = std::sin(2 * pi * 100 * t) >= 0 ? 1.0f : -1.0f;
            s.ch[0][i] = on ? sq : 0.0f;
            s.ch[1][i] = on ? (std::sin(2 * pi * 1000 * t) >= 0 ? -0.2f : 0.2f) : 0.0f;
            break;
        }
        }
    }
    return s;
}

TEST(LimCtx, OutputPeakNeverExceedsTheCeilingAtMaximumDrive) {
    // 60 dB, the largest drive the parameter allows.
    const double drive = std::exp2(0.16609640419483185 * 60.0);
    struct Rate {
        double rate;
        std::vector<double> characters;
    } rates[] = {{48000, {0.0, 0.3, 0.5, 0.8, 1.0}}, {16000, {0.0, 1.0}}};
    for (const Rate& r : rates) {
        const Stereo sig[3] = {signal(0, r.rate), signal(1, r.rate), signal(2, r.rate)};
        for (double character : r.characters)
            for (double transient : {0.0, 1.0})
                for (uint8_t auto_env : {0, 1})
                    for (double link : {0.0, 1.0}) {
                        Lim_Engine e;
                        LIM_PARAM p = settings(character, r.rate, drive);
                        p.transient = transient;
                        p.auto_env = auto_env;
                        p.link = link;
                        ASSERT_EQ(e.configure(p), Take_Over::conf);
                        // The three signals go through the same engine without a reset, so the
                        // second and third begin with the delays and envelopes the previous one
                        // left. The crest check below therefore uses the first signal, which
                        // starts from a fresh state.
                        for (int k = 0; k < 3; ++k) {
                            const Stereo out = e.run(sig[k], 256);
                            float peak = 0.0f;
                            for (const auto& ch : out.ch)
                                for (float x : ch) {
                                    // std::max keeps its first argument when the second is NaN, so
                                    // without this check a NaN in the output would not show in the
                                    // peak.
                                    ASSERT_TRUE(std::isfinite(x));
                                    peak = std::max(peak, std::fabs(x));
                                }
                            EXPECT_LE(peak, k_ceiling) << "signal " << k << ", character " << character
                                                       << ", transient " << transient << ", auto " << int(auto_env)
                                                       << ", link " << link << " at " << r.rate;
                            // Silence would also stay below the ceiling, so the output must come
                            // close to it as well.
                            EXPECT_GT(peak, 0.9f * k_ceiling);
                            if (k != 0) continue;
                            // The gain, not the final clip, does the limiting:
                            // a steady stretch of the 1 kHz burst keeps the
                            // crest factor of a sine (a clipped one nears 1).
                            const std::size_t lat = static_cast<std::size_t>(e.dsp.limiter_latency());
                            const std::size_t burst = static_cast<std::size_t>(r.rate / 20);
                            // The first burst starts at sample 0 and leaves the limiter lat
                            // samples later. Its second half is measured, once the gain has
                            // settled; at 48 kHz that is 1200 samples, or 25 whole periods of the
                            // 1 kHz sine, so the mean square is not skewed.
                            const std::size_t from = lat + burst / 2, to = lat + burst;
                            double sum = 0.0;
                            float top = 0.0f;
                            for (std::size_t i = from; i < to; ++i) {
                                sum += static_cast<double>(out.ch[0][i]) * out.ch[0][i];
                                top = std::max(top, std::fabs(out.ch[0][i]));
                            }
                            // Crest factor is peak over RMS, about 1.414 for a sine and 1 for a
                            // square wave. A gain that moved within each period would also pull
                            // the result away from the sine's value.
                            const double crest = top / std::sqrt(sum / static_cast<double>(to - from));
                            EXPECT_NEAR(crest, std::sqrt(2.0), 0.1) << character << " " << transient;
                        }
                    }
    }
}

TEST(LimCtx, DataOnlyChangeKeepsTheRunningLookAheadAndState) {
    Lim_Engine e;
    ASSERT_EQ(e.configure(settings(0.5)), Take_Over::conf);
    EXPECT_EQ(e.dsp.limiter_latency(), 298);
    // Two stages to one: only stage 1 is reported. The other context (now
    // the spare) still carries 298 from its own configuration.
    ASSERT_EQ(e.configure(settings(0.0)), Take_Over::conf);
    EXPECT_EQ(e.dsp.limiter_latency(), 34);
    EXPECT_EQ(static_cast<const LIM_PARAM*>(e.dsp.next_param(k_grp_lim))->look_ahead, 298);

    // An impulse enters the delay, then drive and link change.
    Stereo in(80);
    in.ch[0][0] = 0.5f;
    // The impulse enters at sample 0 and is due at 34, so after these 20 samples it is still in
    // the delay when the parameters change.
    e.run(in, 20, nullptr, 0, 20);
    ASSERT_EQ(e.set_drive(1.5, 0.3), Take_Over::prop);
    // The spare block written by set_drive still held 298. The copy must not bring that along,
    // because the delays in use remain 34 samples long.
    EXPECT_EQ(e.running_block().look_ahead, 34);
    EXPECT_EQ(e.dsp.limiter_latency(), 34);
    EXPECT_EQ(e.running_block().drive, 1.5);
    EXPECT_EQ(e.running_block().link, 0.3);
    // No reset: the impulse comes out where it was due, as it entered.
    Stereo rest = e.run(in, 20, nullptr, 20, 40);
    EXPECT_EQ(rest.ch[0][34], static_cast<float>(0.5 * ORVA_DSP_CTX_LIM::k_out_scale));
    // The new drive applies to what enters now.
    in.ch[0][40] = 0.5f;
    rest = e.run(in, 80, nullptr, 40);
    // The second impulse enters at 40 and leaves at 40 + 34 = 74, with 0.5 * 1.5 = 0.75. The first
    // one left at 0.5 since the drive is applied on entry.
    EXPECT_EQ(rest.ch[0][74], static_cast<float>(0.75 * ORVA_DSP_CTX_LIM::k_out_scale));
    // Switched off: no latency.
    LIM_PARAM off = settings(0.0);
    off.on = 0;
    ASSERT_EQ(e.configure(off), Take_Over::conf);
    EXPECT_EQ(e.dsp.limiter_latency(), 0);
}

TEST(LimCtx, SilentBeforeAUsableConfiguration) {
    std::mt19937 rng(2);
    std::uniform_real_distribution<float> u(-1.0f, 1.0f);
    Stereo in(300);
    for (auto& ch : in.ch)
        for (float& x : ch) x = u(rng);
    const Stereo silence(300);
    Stereo ones(300);
    for (auto& ch : ones.ch) std::fill(ch.begin(), ch.end(), 1.0f);

    Lim_Engine e;
    // Never configured, yet switched on in its block.
    const_cast<LIM_PARAM&>(e.running_block()).on = 1;
    Stereo gr;
    // The block says on, but no setup has been run, so the output must be silent and the taps must
    // read 1, which stands for no reduction.
    EXPECT_EQ(e.run(in, 64, &gr).ch[0], silence.ch[0]);
    EXPECT_EQ(gr.ch[1], ones.ch[1]);

    for (double rate : {0.0, -1.0, std::numeric_limits<double>::quiet_NaN()}) {
        testing::internal::CaptureStdout();
        // An unusable rate does not stop the hand-over: the switch takes place and the new context
        // then stays silent. This differs from a failed preparation, where take_over returns none
        // and the old context goes on.
        ASSERT_EQ(e.configure(settings(0.5, rate)), Take_Over::conf);
        testing::internal::GetCapturedStdout();
        EXPECT_EQ(e.dsp.limiter_latency(), 0) << rate;
        const Stereo out = e.run(in, 64, &gr);
        EXPECT_EQ(out.ch[0], silence.ch[0]) << rate;
        EXPECT_EQ(out.ch[1], silence.ch[1]) << rate;
        EXPECT_EQ(gr.ch[0], ones.ch[0]) << rate;
    }
    ASSERT_EQ(e.configure(settings(0.0)), Take_Over::conf);
    EXPECT_EQ(e.dsp.limiter_latency(), 34);
    // A usable configuration after the refused ones must bring the limiter back with empty delays.
    // The noise is below full scale at a drive of 1, so its first sample appears at 34 changed
    // only by the output scale.
    EXPECT_EQ(e.run(in, 64).ch[0][34], static_cast<float>(in.ch[0][0] * ORVA_DSP_CTX_LIM::k_out_scale));
}

TEST(LimCtx, GainReductionTapsShowOneOverTheGain) {
    Lim_Engine e;
    ASSERT_EQ(e.configure(settings(0.5, 48000, 2.0)), Take_Over::conf);
    Stereo in(48000);
    for (auto& ch : in.ch) std::fill(ch.begin(), ch.end(), 1.0f);
    Stereo gr;
    const Stereo out = e.run(in, 480, &gr);
    for (int c = 0; c < 2; ++c) {
        // The taps carry 1 / gain, not the gain: an input of 1.0 driven by 2.0 settles at a gain
        // of 0.5, so the tap reads 2.
        EXPECT_NEAR(gr.ch[c].back(), 2.0f, 1e-5f);
        EXPECT_NEAR(out.ch[c].back(), k_ceiling, 1e-6f);
    }
    // Below full scale the taps stay exactly 1.
    ASSERT_EQ(e.configure(settings(0.5, 48000, 0.5)), Take_Over::conf);
    // All taps are checked from the first sample on, so the gain of 0.5 reached before must not
    // carry over into the new configuration.
    e.run(in, 480, &gr);
    for (int c = 0; c < 2; ++c)
        for (float t : gr.ch[c]) ASSERT_EQ(t, 1.0f);
}

TEST(LimCtx, NonFiniteInputIsTakenAsSilence) {
    std::mt19937 rng(9);
    std::uniform_real_distribution<float> u(-2.0f, 2.0f);
    Stereo dirty(2000), clean;
    for (auto& ch : dirty.ch)
        for (float& x : ch) x = u(rng);
    clean = dirty;
    const float bad[3] = {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                          -std::numeric_limits<float>::infinity()};
    for (int k = 0; k < 3; ++k) {
        // The bad values go to samples 100, 600 and 1100, on the left, right and left channel. The
        // clean copy has 0 in the same places.
        const std::size_t i = 100 + 500 * static_cast<std::size_t>(k);
        dirty.ch[k % 2][i] = bad[k];
        clean.ch[k % 2][i] = 0.0f;
    }
    // Inputs of up to 2 with a drive of 10 keep the limiter busy, and the automatic envelope and
    // half link are on, so a trace of a bad value would spread to later samples and to the other
    // channel.
    LIM_PARAM p = settings(0.7, 48000, 10.0);
    p.auto_env = 1;
    p.link = 0.5;
    Lim_Engine a, b;
    ASSERT_EQ(a.configure(p), Take_Over::conf);
    ASSERT_EQ(b.configure(p), Take_Over::conf);
    const Stereo from_dirty = a.run(dirty, 128), from_clean = b.run(clean, 128);
    // The vectors must match exactly. A NaN in either output would fail the comparison too,
    // because it is not equal to itself.
    EXPECT_EQ(from_dirty.ch[0], from_clean.ch[0]);
    EXPECT_EQ(from_dirty.ch[1], from_clean.ch[1]);
}

TEST(LimCtx, TakeOverAndBlocksAllocateNothing) {
    Lim_Engine e;
    Stereo in(4096);
    std::mt19937 rng(4);
    std::uniform_real_distribution<float> u(-1.0f, 1.0f);
    for (auto& ch : in.ch)
        for (float& x : ch) x = u(rng);
    // The output and tap buffers are made before the counting starts. Lim_Engine::run is not used
    // here because it allocates its results on each call.
    Stereo out(4096), gr(4096);
    DSP_IO src{{in.ch[0].data(), in.ch[1].data()}}, dst{{out.ch[0].data(), out.ch[1].data()}};
    DSP_TAPS taps;
    taps.tap[DSP_TAPS::k_lim_gr0] = gr.ch[0].data();
    taps.tap[DSP_TAPS::k_lim_gr1] = gr.ch[1].data();
    int64_t allocations = 0;
    double character = 0.0;
    // The sizes include an empty block, a single sample and the whole buffer. Only 1 is odd, so
    // the first change is a conf and the other five are prop.
    for (int32_t n : {1, 64, 0, 512, 4096, 100}) {
        {
            // Built on the update side.
            Spare_Write w(e.dsp, k_grp_lim);
            LIM_PARAM* p = w.block<LIM_PARAM>();
            *p = settings(character += 0.2, 48000, 30.0);
            p->auto_env = 1;
            w.raise(n % 2 ? ORVA_DSP_CTX_LIM::k_fn_conf : ORVA_DSP_CTX_LIM::k_fn_prop);
        }
        // The counter is created after the write has closed, so whatever preparing the spare
        // allocates stays out of it; take_over and process must manage without.
        testsupport::Alloc_Count count;
        e.dsp.take_over(k_grp_lim);
        e.running().process(src, dst, taps, n);
        allocations += count.allocations();
    }
    EXPECT_EQ(allocations, 0);
}

// The update side reconfigures the spare limiter (allocating its delays)
// while the audio side takes changes over and limits blocks; the latency
// read after each take-over is always the running limiter's. Run it under
// ThreadSanitizer to check that the spare's preparation races with nothing.
TEST(LimCtx, ReconfigurationRunsBesideTheAudioSide) {
    Lim_Engine e;
    constexpr int32_t k_writes = 400;
    std::atomic<bool> writer_done{false};
    std::thread writer([&] {
        for (int32_t k = 1; k <= k_writes; ++k) {
            Spare_Write w(e.dsp, k_grp_lim);
            LIM_PARAM* p = w.block<LIM_PARAM>();
            // Odd writes replace the whole block and move the character through 0, 0.25, 0.5, 0.75
            // and 1, so the number of stages and the delay lengths keep changing. Even writes
            // touch drive and link alone.
            if (k % 2) {
                *p = settings(0.25 * (k % 5), 48000, 1.0 + k);
                p->auto_env = static_cast<uint8_t>(k % 3 == 0);
                w.raise(ORVA_DSP_CTX_LIM::k_fn_conf);
            } else {
                p->drive = 1.0 + k;
                p->link = 0.5;
                w.raise(ORVA_DSP_CTX_LIM::k_fn_prop);
            }
        }
        writer_done.store(true, std::memory_order_release);
    });

    Stereo in(128);
    std::mt19937 rng(8);
    std::uniform_real_distribution<float> u(-1.0f, 1.0f);
    for (auto& ch : in.ch)
        for (float& x : ch) x = u(rng);
    int32_t wrong_latency = 0, blocks = 0;
    float peak = 0.0f;
    for (;;) {
        // As done is read first, a none from the take_over after it means that the last write has
        // been taken in. A deferred result keeps the loop going.
        const bool done = writer_done.load(std::memory_order_acquire);
        const Take_Over t = e.dsp.take_over(k_grp_lim);
        // A limiter that is switched off reports a latency of 0, so the comparison with the core
        // is made only while it is on.
        if (e.running_block().on && e.dsp.limiter_latency() != e.running().core().look_ahead()) ++wrong_latency;
        const Stereo out = e.run(in, 128);
        for (const auto& ch : out.ch)
            for (float x : ch) peak = std::max(peak, std::fabs(x));
        ++blocks;
        if (done && t == Take_Over::none) break;
    }
    writer.join();
    // The counters are plain variables because only the audio loop on this thread touches them;
    // the writer shares nothing with it but the engine and writer_done.
    EXPECT_EQ(wrong_latency, 0);
    EXPECT_LE(peak, k_ceiling);
    EXPECT_GT(blocks, 0);
}

} // namespace
} // namespace enginetest
