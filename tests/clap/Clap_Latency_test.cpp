// The latency a CLAP host reads: right after the first activate it equals
// the delay of an impulse through the plug-in, at each rate, filter size and
// phase; a state load that changes the delay while active asks for a
// restart, and the next activate tells the new value, again equal to the
// measured delay. A host that names no block sizes at the activation (0 and
// 0: outside the protocol's range, but sent all the same) is served as one
// that does.

#include "Clap_Test_Host.h"
#include "support/Impulse_Delay.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>

namespace {

using namespace claptest;

struct Delay_Case {
    double rate;
    const char* fir;  ///< "4096" or "16384"
    const char* mode; ///< "STD" linear phase, "HQ" minimum phase
    uint32_t max_frames = 512; ///< 0: the host names no block sizes
};

void PrintTo(const Delay_Case& c, std::ostream* os) {
    *os << c.rate << " Hz, " << c.fir << ", " << c.mode << ", at most " << c.max_frames << " frames";
}

class ClapLatency : public ::testing::TestWithParam<Delay_Case> {
protected:
    /// The impulse delay once the engine runs its settings (the core designs
    /// the filter on its own timer); the last value measured when it never
    /// reaches `want`.
    int32_t measured_delay(int32_t want) {
        Stereo_Block block(512);
        const clap_plugin_t* p = s.plugin();
        const testsupport::Stereo_Process run = [&](float* const* in, float* const* out, int32_t n) {
            for (int c = 0; c < 2; ++c) std::copy(in[c], in[c] + n, block.in[c].begin());
            p->process(p, &block.process());
            for (int c = 0; c < 2; ++c) std::copy(block.out[c].begin(), block.out[c].begin() + n, out[c]);
        };
        int32_t got = -1;
        for (int k = 0; k < 200; ++k) {
            got = testsupport::measure_impulse_delay(run, 512, want + 4096);
            if (std::abs(got - want) <= 1) break;
            s.host.run_main_loop(p, GetParam().rate, 512);
            std::this_thread::sleep_for(std::chrono::milliseconds(25));
        }
        return got;
    }
    Session s;
};

TEST_P(ClapLatency, ToldAtTheFirstActivateAndAfterAStateLoad) {
    const Delay_Case& c = GetParam();
    const clap_plugin_t* p = s.plugin();
    ASSERT_NE(p, nullptr);
    const std::string text = with_value(with_value(chunk_text(s.save()), "fir_size", c.fir), "filter_mode", c.mode);
    ASSERT_TRUE(s.load(make_chunk(text)));

    ASSERT_TRUE(s.host.activate(p, c.rate, c.max_frames == 0 ? 0 : 1, c.max_frames));
    EXPECT_EQ(s.host.latency_changed.load(), 1) << "told inside the first activate";
    const auto first = static_cast<int32_t>(s.latency()->get(p));
    EXPECT_GT(first, 0);
    ASSERT_TRUE(p->start_processing(p));
    EXPECT_EQ(measured_delay(first), first) << "read right after the first activate";
    EXPECT_EQ(s.host.restart_requests.load(), 0);

    // A state load that changes the filter's size while active: a restart
    // is asked for when the delay changes (linear phase), and the host's
    // next activate tells the new value.
    const char* other = std::string(c.fir) == "4096" ? "16384" : "4096";
    ASSERT_TRUE(s.load(make_chunk(with_value(text, "fir_size", other))));
    const bool linear = std::string(c.mode) == "STD";
    EXPECT_EQ(s.host.restart_requests.load(), linear ? 1 : 0);
    s.host.run_main_loop(p, c.rate, 512);
    EXPECT_EQ(s.host.latency_changed.load(), linear ? 2 : 1);
    const auto now = static_cast<int32_t>(s.latency()->get(p));
    EXPECT_EQ(now != first, linear);
    EXPECT_EQ(measured_delay(now), now) << "after the state load";
    EXPECT_EQ(s.host.latency_changed_outside_activate.load(), 0);
    EXPECT_EQ(s.host.off_main_thread_calls.load(), 0);
    p->stop_processing(p);
    p->deactivate(p);
}

INSTANTIATE_TEST_SUITE_P(Cases, ClapLatency,
                         ::testing::Values(Delay_Case{44100.0, "4096", "STD"}, Delay_Case{44100.0, "16384", "HQ"},
                                           Delay_Case{48000.0, "16384", "STD"}, Delay_Case{48000.0, "4096", "HQ"},
                                           Delay_Case{96000.0, "4096", "STD"}, Delay_Case{96000.0, "16384", "HQ"},
                                           Delay_Case{96000.0, "16384", "STD"}, Delay_Case{44100.0, "4096", "HQ"},
                                           Delay_Case{48000.0, "4096", "STD", 0}),
                         [](const auto& info) {
                             return std::to_string(static_cast<int>(info.param.rate)) + "_" + info.param.fir + "_" +
                                    info.param.mode + (info.param.max_frames == 0 ? "_no_block_sizes" : "");
                         });

} // namespace
