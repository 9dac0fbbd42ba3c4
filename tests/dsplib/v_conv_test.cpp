/*
 * Checks the two-channel convolver v_conv against a plain double-precision convolution. A
 * convolver is prepared by setup, which plans a head and a chain of partitioned delay lines
 * (FDLs), then set_ir, which loads the response, then reset; load does all three, and run feeds a
 * signal through in calls of chosen sizes. The ConvPlan tests read the plan, ConvLoad the stored
 * taps, ConvMatchesDirect and ConvTiming the output, and ConvProcess the behaviour around errors,
 * resets and memory. All modes keep history between calls, so the split of the input must not
 * change the result.
 */
#include "dsplib/v_conv.h"

#include "Alloc_Count.h"

#include <gtest/gtest.h>

#include <ostream>

#include <cmath>
#include <limits>
#include <random>
#include <string>
#include <vector>

namespace {

using Conv = vdsp::v_conv<vtt::f32x4, 2>;
using Buf = vbuf::v_mbuf<vtt::f32x4>;
using Chans = std::vector<std::vector<float>>;

// A two-element IR buffer holding copies of the given channels.
struct Ir {
    // The two channels may differ in length, so each element gets its own before mb_sync, and
    // samples are copied only after that call.
    explicit Ir(const Chans& ch) : m(2) {
        m.resize_ne();
        for (int c = 0; c < 2; ++c) m.elem_i(c).set_len(static_cast<int64_t>(ch[c].size()));
        m.mb_sync();
        for (int c = 0; c < 2; ++c)
            for (size_t i = 0; i < ch[c].size(); ++i) m.ptr_i(c)[i] = ch[c][i];
    }
    Buf m;
};

// Noise with an exponential decay: the envelope falls from 1 to about e^-3 = 0.05 at the end, so
// late taps still weigh enough for a fault in the last partitions to show.
Chans random_ir(int len, unsigned seed) {
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> u(-1.0f, 1.0f);
    Chans h(2, std::vector<float>(len));
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < len; ++i) h[c][i] = u(rng) * static_cast<float>(std::exp(-3.0 * i / len));
    return h;
}

Chans random_input(int len, unsigned seed) {
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> u(-1.0f, 1.0f);
    Chans x(2, std::vector<float>(len));
    for (auto& ch : x)
        for (auto& v : ch) v = u(rng);
    return x;
}

// The reference: y[n] sums h[k] * x[n - k], with k stopping at n because the signal is silent
// before its first sample. The output has the length of x, so the ringing after its end is cut
// off.
std::vector<double> direct(const std::vector<float>& h, const std::vector<float>& x) {
    std::vector<double> y(x.size(), 0.0);
    for (size_t n = 0; n < x.size(); ++n) {
        double s = 0;
        for (size_t k = 0; k < h.size() && k <= n; ++k) s += double(h[k]) * x[n - k];
        y[n] = s;
    }
    return y;
}

// Runs the whole input through the convolver in calls of the given sizes
// (cycled), with the io elements borrowing the caller's arrays.
Chans run(Conv& conv, const Chans& x, const std::vector<int>& splits, bool accumulate = false, float prefill = 0.0f) {
    const int n = static_cast<int>(x[0].size());
    // The io elements point into this copy, so the caller's x is never handed to the convolver.
    Chans in = x;
    Chans out(2, std::vector<float>(n, prefill));
    Buf io(2, 2);
    io.resize_ne();
    int pos = 0;
    for (size_t s = 0; pos < n; ++s) {
        const int len = std::min(splits[s % splits.size()], n - pos);
        for (int c = 0; c < 2; ++c) {
            // Element (c, 0) is the input of channel c and (c, 1) its output. Both move along with
            // pos, so nothing is copied between calls.
            io.elem_i(c, 0).borrow_values(in[c].data() + pos, len);
            io.elem_i(c, 1).borrow_values(out[c].data() + pos, len);
        }
        io.set_elem_len_value(len);
        conv.v_conv_zd(io, accumulate ? vdsp::v_conv_output::add : vdsp::v_conv_output::write);
        pos += len;
    }
    return out;
}

// The order is fixed: set_ir is refused before a successful setup, and reset then starts from
// silence. A failed ASSERT leaves only this helper, not the test that called it.
void load(Conv& conv, const Chans& h, vdsp::v_conv_mode mode, int B, int imp, int max_ir, int head) {
    ASSERT_EQ(conv.setup(mode, B, imp, max_ir, head), Conv::k_ok);
    Ir ir(h);
    ASSERT_EQ(conv.set_ir(ir.m), Conv::k_ok);
    conv.reset();
}

// Sizes from 0 to 3B inclusive give empty calls, calls inside one block and calls that cross
// several block borders. run cycles through the 64 values.
std::vector<int> random_splits(int B, unsigned seed) {
    std::mt19937 rng(seed);
    std::uniform_int_distribution<int> u(0, 3 * B);
    std::vector<int> s(64);
    for (auto& v : s) v = u(rng);
    return s;
}

// Returns the largest deviation over both channels and puts the largest reference magnitude into
// peak, so callers can set a limit relative to the signal level. peak is valid only after the
// call.
double max_error(const Chans& h, const Chans& x, const Chans& y, double& peak) {
    double err = 0;
    peak = 0;
    for (int c = 0; c < 2; ++c) {
        const auto ref = direct(h[c], x[c]);
        for (size_t i = 0; i < ref.size(); ++i) {
            peak = std::max(peak, std::fabs(ref[i]));
            err = std::max(err, std::fabs(ref[i] - y[c][i]));
        }
    }
    return err;
}

// ---------------------------------------------------------------------------

struct Plan_Case {
    // L is the planned response length and fdls the expected number of delay lines; the vectors
    // hold one entry for each of them.
    int B, L, fdls;
    std::vector<int> parts, num_part, sum_nb;
};

// Partition sizes double from one FDL to the next, and those before the last hold two partitions
// each. The partitions alone cover L: for B = 64 and L = 500, 2 * 64 + 3 * 128 = 512. A second
// size appears once six blocks are filled: 383 keeps a single size, 384 does not.
TEST(ConvPlan, PartitionTable) {
    const Plan_Case cases[] = {
        {512, 48000, 4, {512, 1024, 2048, 4096}, {2, 2, 2, 10}, {0, 2, 6, 14}},
        {64, 500, 2, {64, 128}, {2, 3}, {0, 2}},
        {64, 383, 1, {64}, {6}, {0}},
        {64, 384, 2, {64, 128}, {2, 2}, {0, 2}},
        {128, 999, 2, {128, 256}, {2, 3}, {0, 2}},
        {1024, 4096, 1, {1024}, {4}, {0}},
        {512, 1024, 1, {512}, {2}, {0}},
        {32, 65536, 4, {32, 64, 128, 256}, {2, 2, 2, 255}, {0, 2, 6, 14}},
    };
    for (const auto& c : cases) {
        Conv conv;
        ASSERT_EQ(conv.setup(vdsp::v_conv_mode::head_td, c.B, c.L, c.L, c.B), 0) << c.B << "/" << c.L;
        ASSERT_EQ(conv.fdl_count(), uint32_t(c.fdls)) << c.B << "/" << c.L;
        for (int i = 0; i < c.fdls; ++i) {
            EXPECT_EQ(conv.fdl(i).part_size, c.parts[i]) << c.B << "/" << c.L << " fdl " << i;
            EXPECT_EQ(conv.fdl(i).num_part, c.num_part[i]) << c.B << "/" << c.L << " fdl " << i;
            // sum_nb counts the blocks of B samples covered by the earlier FDLs. For B = 512 it
            // goes 0, then 2, then 2 + 2 * 2 = 6, then 6 + 2 * 4 = 14.
            EXPECT_EQ(conv.fdl(i).sum_nb, c.sum_nb[i]) << c.B << "/" << c.L << " fdl " << i;
            // Each partition is transformed at twice its length, which yields part_size + 1 bins:
            // 512 gives 1024 and 513.
            EXPECT_EQ(conv.fdl(i).td_ps, 2 * c.parts[i]);
            EXPECT_EQ(conv.fdl(i).fd_bins, c.parts[i] + 1);
        }
    }
}

TEST(ConvPlan, DumpAndModeTexts) {
    Conv conv;
    ASSERT_EQ(conv.setup(vdsp::v_conv_mode::head_td, 512, 48000, 48000, 512), 0);
    // Copying into a std::string keeps this text for the comparison with mode_str() further down,
    // whatever the later call does to the convolver's own text.
    const std::string dump(conv.dump_config());
    EXPECT_EQ(dump.find("FDL NUM = 4\nBLK SIZE = 512\nIMP SIZE = [48000, 48000]\nFDL[0]\n"), 0u);
    EXPECT_NE(dump.find("FDL[0]\n\tNUM PART = 2\n\tBLOCKS PER PART = 1\n\tPART SIZE = 512\n\tTD_PS   = 1024\n\tFD_BINS = 513\n\tSUM_NB = 0\n"),
              std::string::npos);
    EXPECT_NE(dump.find("FDL[3]\n\tNUM PART = 10\n\tBLOCKS PER PART = 8\n\tPART SIZE = 4096\n\tTD_PS   = 8192\n\tFD_BINS = 4097\n\tSUM_NB = 14\n"),
              std::string::npos);
    EXPECT_EQ(std::string(conv.mode_str()), dump + " | MODE_HEAD_TD");

    Conv direct_conv;
    ASSERT_EQ(direct_conv.setup(vdsp::v_conv_mode::direct, 64, 100, 100, 100), 0);
    EXPECT_EQ(std::string(direct_conv.mode_str()), "MODE_DIRECT | MODE_DIRECT");
}

// With a time-domain head the requested length is raised to B (100 becomes 256) and cut to the
// response (1000 becomes 800). The transform head is exactly one block, the aligned mode has no
// head, and the direct mode takes the request as it is.
TEST(ConvPlan, HeadLengthRules) {
    struct Case {
        vdsp::v_conv_mode mode;
        int B, imp, max_ir, head, want;
    } cases[] = {
        {vdsp::v_conv_mode::head_td, 256, 800, 800, 100, 256},
        {vdsp::v_conv_mode::head_td, 256, 800, 800, 1000, 800},
        {vdsp::v_conv_mode::head_fft, 256, 800, 800, 1000, 256},
        {vdsp::v_conv_mode::aligned, 64, 1000, 1000, 0, 0},
        {vdsp::v_conv_mode::direct, 64, 1000, 1000, 300, 300},
    };
    for (const auto& c : cases) {
        Conv conv;
        ASSERT_EQ(conv.setup(c.mode, c.B, c.imp, c.max_ir, c.head), 0) << int(c.mode) << " " << c.head;
        EXPECT_EQ(conv.head_len(), c.want) << int(c.mode) << " " << c.head;
    }
}

TEST(ConvPlan, RejectedArguments) {
    struct Case {
        vdsp::v_conv_mode mode;
        int B, imp, max_ir, head;
    } cases[] = {
        {vdsp::v_conv_mode::aligned, 63, 1000, 1000, 0},   // aligned blocks below 64
        {vdsp::v_conv_mode::aligned, 64, 100, 100, 0},     // no partition would hold the IR
        {vdsp::v_conv_mode::head_td, 100, 1000, 1000, 100}, // not a power of two
        {vdsp::v_conv_mode::head_td, 4, 1000, 1000, 4},    // below the smallest transform
        {vdsp::v_conv_mode::head_td, 64, -1, 1000, 64},    // negative size
        {vdsp::v_conv_mode::head_td, 64, 100, 5000, 64},   // max_ir far beyond a plan without partitions
        {vdsp::v_conv_mode::head_td, 64, Conv::k_max_ir + 1, Conv::k_max_ir + 1, 64},
        {static_cast<vdsp::v_conv_mode>(7), 64, 1000, 1000, 64}, // no such mode
        {vdsp::v_conv_mode::direct, 0, 10, 10, 10},
    };
    for (const auto& c : cases) {
        Conv conv;
        EXPECT_EQ(conv.setup(c.mode, c.B, c.imp, c.max_ir, c.head), Conv::k_rejected) << int(c.mode) << " " << c.B;
        Ir ir(random_ir(100, 1));
        EXPECT_EQ(conv.set_ir(ir.m), Conv::k_not_ready);
        // The output starts at 3.0, so the zero found afterwards proves that a rejected convolver
        // actively writes silence instead of leaving old samples in place.
        auto y = run(conv, random_input(200, 2), {50}, false, 3.0f);
        EXPECT_EQ(y[0][10], 0.0f) << "an unusable convolver outputs silence";
    }
    Conv fresh;
    Ir ir(random_ir(10, 1));
    EXPECT_EQ(fresh.set_ir(ir.m), Conv::k_not_ready);
}

// 200 taps fit inside the planned head of 256, so the head shrinks to 200 and no taps remain for
// the partitions.
TEST(ConvLoad, ShortIrShrinksTheHeadAndLeavesAZeroTail) {
    Conv conv;
    ASSERT_EQ(conv.setup(vdsp::v_conv_mode::head_td, 256, 1024, 1024, 256), 0);
    Ir ir(random_ir(200, 3));
    ASSERT_EQ(conv.set_ir(ir.m), 0);
    EXPECT_EQ(conv.head_len(), 200);
    for (int c = 0; c < 2; ++c)
        for (int k = 0; k < 200; ++k) EXPECT_EQ(conv.tail_taps(c)[k], 0.0f);
}

TEST(ConvLoad, TailAndHeadLayout) {
    const auto h = random_ir(1000, 4);
    Conv conv;
    ASSERT_EQ(conv.setup(vdsp::v_conv_mode::head_td, 128, 1000, 1000, 300), 0);
    Ir ir(h);
    ASSERT_EQ(conv.set_ir(ir.m), 0);
    const int H = conv.head_len();
    ASSERT_EQ(H, 300);
    for (int c = 0; c < 2; ++c) {
        // The tail is stored in natural order from tap H on, with zeros up to the planned length;
        // the head is stored reversed. With H = 300, tail_taps[0] is h[300], head_taps[0] is
        // h[299] and head_taps[299] is h[0].
        for (int k = 0; k < 1000 - H; ++k) ASSERT_EQ(conv.tail_taps(c)[k], h[c][H + k]) << k;
        for (int k = 1000 - H; k < 1000; ++k) ASSERT_EQ(conv.tail_taps(c)[k], 0.0f) << k;
        for (int k = 0; k < H; ++k) ASSERT_EQ(conv.head_taps(c)[k], h[c][H - 1 - k]) << k;
    }
}

TEST(ConvLoad, DirectModeConvolvesWithTheWholeIrLongerThanPlanned) {
    // Planned for 10 taps with a head of 5, loaded with 77: the direct mode
    // takes every tap, so an impulse gives the whole response and a signal
    // its full convolution, with no partitions behind it.
    const auto h = random_ir(77, 5);
    Conv conv;
    ASSERT_EQ(conv.setup(vdsp::v_conv_mode::direct, 64, 10, 10, 5), 0);
    Ir ir(h);
    ASSERT_EQ(conv.set_ir(ir.m), 0);
    conv.reset();
    EXPECT_EQ(conv.head_len(), 77);
    Chans impulse(2, std::vector<float>(200, 0.0f));
    impulse[0][0] = impulse[1][0] = 1.0f;
    // The three calls add up to exactly 200 samples and cross the block size of 64 unevenly.
    const auto y = run(conv, impulse, {64, 7, 129});
    for (int c = 0; c < 2; ++c)
        for (int n = 0; n < 200; ++n) ASSERT_NEAR(y[c][n], n < 77 ? h[c][n] : 0.0f, 1e-6) << "ch " << c << " n " << n;
    conv.reset();
    const auto x = random_input(300, 6);
    double peak = 0;
    const double err = max_error(h, x, run(conv, x, {1, 64, 33}), peak);
    EXPECT_LT(err, 1e-5 * peak) << "peak " << peak;
    // A partitioned convolver for the same 77 taps serves as the yardstick: the direct one must
    // need less memory in total and none for delay lines.
    Conv fdl_conv;
    ASSERT_EQ(fdl_conv.setup(vdsp::v_conv_mode::head_td, 64, 77, 77, 64), 0);
    EXPECT_GT(fdl_conv.mem_bytes(), conv.mem_bytes());
    EXPECT_EQ(conv.fdl_bytes(), 0);
}

// ---------------------------------------------------------------------------

struct Conv_Case {
    const char* what;
    vdsp::v_conv_mode mode;
    // L is the length of the response actually loaded, imp the length passed to setup as both
    // planned and maximum size. They differ only in the case of a response shorter than planned.
    int B, L, imp, head;
    std::vector<int> splits; // empty: random splits of 0 .. 3B
};
// GoogleTest finds this overload by name and prints the description for a failing case instead of
// the raw bytes of the struct.
void PrintTo(const Conv_Case& c, std::ostream* os) { *os << c.what; }

class ConvMatchesDirect : public testing::TestWithParam<Conv_Case> {};

TEST_P(ConvMatchesDirect, ForRandomResponsesAndCallSplits) {
    const Conv_Case& c = GetParam();
    const auto h = random_ir(c.L, 11u + c.L);
    // A whole number of 3B-sample calls, as the aligned mode needs.
    const int n = (c.L + 5 * c.B + 700) / (3 * c.B) * (3 * c.B);
    const auto x = random_input(n, 17u + c.B);
    Conv conv;
    load(conv, h, c.mode, c.B, c.imp, c.imp, c.head);
    const auto splits = c.splits.empty() ? random_splits(c.B, 23u + c.L) : c.splits;
    const auto y = run(conv, x, splits);
    double peak = 0;
    const double err = max_error(h, x, y, peak);
    EXPECT_LT(err, 1e-5 * peak) << c.what << ": error " << err << " peak " << peak;
}

INSTANTIATE_TEST_SUITE_P(
    Modes, ConvMatchesDirect,
    testing::Values(Conv_Case{"head td, one sample per call", vdsp::v_conv_mode::head_td, 64, 1000, 1000, 64, {1}},
                    Conv_Case{"head td, B per call", vdsp::v_conv_mode::head_td, 64, 1000, 1000, 64, {64}},
                    Conv_Case{"head td, 3.5 B per call", vdsp::v_conv_mode::head_td, 64, 1000, 1000, 64, {224}},
                    Conv_Case{"head td, random calls", vdsp::v_conv_mode::head_td, 64, 1000, 1000, 64, {}},
                    Conv_Case{"four FDLs, long last", vdsp::v_conv_mode::head_td, 16, 3000, 3000, 16, {}},
                    Conv_Case{"head longer than B", vdsp::v_conv_mode::head_td, 128, 2500, 2500, 300, {}},
                    Conv_Case{"head fft", vdsp::v_conv_mode::head_fft, 32, 700, 700, 100, {}},
                    Conv_Case{"large blocks, whole-block calls", vdsp::v_conv_mode::head_td, 256, 5000, 5000, 256, {256}},
                    Conv_Case{"large blocks, mixed calls", vdsp::v_conv_mode::head_td, 256, 5000, 5000, 256, {256, 100, 156, 512, 7}},
                    Conv_Case{"IR shorter than planned", vdsp::v_conv_mode::head_td, 64, 900, 4000, 64, {}},
                    Conv_Case{"no partition: head only", vdsp::v_conv_mode::head_td, 64, 100, 100, 64, {}},
                    Conv_Case{"direct", vdsp::v_conv_mode::direct, 64, 300, 300, 0, {}},
                    Conv_Case{"aligned, one block", vdsp::v_conv_mode::aligned, 64, 2000, 2000, 0, {64}},
                    Conv_Case{"aligned, three blocks", vdsp::v_conv_mode::aligned, 64, 2000, 2000, 0, {192}}),
    [](const testing::TestParamInfo<Conv_Case>& info) { return "case" + std::to_string(info.index); });

TEST(ConvTiming, ImpulseAtTapDDelaysTheInputByD) {
    // B = 512, L = 48000: the head ends at 512 and the FDLs begin at H, H + 1024,
    // H + 3072 and H + 7168.
    const int B = 512, L = 48000;
    // The taps sit on and around the joints: 511 is the last of the head, 512 the first of the
    // tail, 512 + 1024 and 512 + 7168 open the second and fourth FDL, and 512 + 3072 + 5 lies just
    // inside the third. A partition scheduled one block early or late would shift its echo.
    const int taps[] = {0, 100, 511, 512, 513, 512 + 1024, 512 + 3072 + 5, 512 + 7168, 40000, L - 1};
    for (int d : taps) {
        Chans h(2, std::vector<float>(L, 0.0f));
        h[0][d] = 1.0f;
        // The second channel has another sign and gain, so swapped or mixed channels cannot pass.
        h[1][d] = -0.5f;
        Conv conv;
        load(conv, h, vdsp::v_conv_mode::head_td, B, L, L, B);
        const auto x = random_input(d + 3000, 5);
        const auto y = run(conv, x, {700, 1, 333});
        for (int n = 0; n < static_cast<int>(x[0].size()); ++n) {
            const float want0 = n >= d ? x[0][n - d] : 0.0f;
            const float want1 = n >= d ? -0.5f * x[1][n - d] : 0.0f;
            ASSERT_NEAR(y[0][n], want0, 2e-5) << "d=" << d << " n=" << n;
            ASSERT_NEAR(y[1][n], want1, 2e-5) << "d=" << d << " n=" << n;
        }
    }
}

TEST(ConvTiming, TailReachesTheOutputExactlyAtH) {
    // After reset the first H outputs carry only the head.
    const int B = 64, L = 1000;
    Chans h(2, std::vector<float>(L, 0.0f));
    for (int c = 0; c < 2; ++c) h[c][B] = 1.0f; // first tail tap
    Conv conv;
    load(conv, h, vdsp::v_conv_mode::head_td, B, L, L, B);
    Chans x(2, std::vector<float>(400, 0.0f));
    x[0][0] = x[1][0] = 1.0f;
    const auto y = run(conv, x, {400});
    // Exact equality also rules out small residue from the transforms before and after the echo.
    for (int n = 0; n < 400; ++n) EXPECT_EQ(y[0][n], n == B ? 1.0f : 0.0f) << n;
}

// The 2560 samples of noise fill every stage before the reset.
TEST(ConvProcess, ResetAloneReturnsToSilence) {
    // After noise, reset() must clear the head history, the queued tail and
    // every partition: an impulse then gives the IR and nothing older.
    for (vdsp::v_conv_mode mode : {vdsp::v_conv_mode::head_td, vdsp::v_conv_mode::direct, vdsp::v_conv_mode::aligned}) {
        const int B = 64, L = 3000;
        const auto h = random_ir(L, 31);
        Conv conv;
        load(conv, h, mode, B, L, L, B);
        (void)run(conv, random_input(40 * B, 32), {B});
        conv.reset();
        // The final call has only 3128 - 48 * 64 = 56 samples, which the aligned mode refuses.
        // That does not matter, since the comparison ends at sample 3000, inside the whole blocks.
        Chans x(2, std::vector<float>(L + 2 * B, 0.0f));
        x[0][0] = x[1][0] = 1.0f;
        const auto y = run(conv, x, {B});
        for (int c = 0; c < 2; ++c)
            for (int n = 0; n < L; ++n) ASSERT_NEAR(y[c][n], h[c][n], 1e-5) << int(mode) << " ch " << c << " n " << n;
    }
}

// Two convolvers with the same response and input are needed, because a second run on one of them
// would start from the history of the first. The calls of 128 are whole blocks, as the aligned
// mode demands.
TEST(ConvProcess, AccumulateAddsToTheOutput) {
    for (vdsp::v_conv_mode mode : {vdsp::v_conv_mode::head_td, vdsp::v_conv_mode::direct, vdsp::v_conv_mode::aligned}) {
        const auto h = random_ir(500, 8);
        const auto x = random_input(1280, 9);
        Conv a, b;
        load(a, h, mode, 64, 500, 500, 64);
        load(b, h, mode, 64, 500, 500, 64);
        const auto plain = run(a, x, {128});
        const auto added = run(b, x, {128}, true, 2.0f);
        for (int n = 0; n < 1280; ++n) ASSERT_NEAR(added[1][n], plain[1][n] + 2.0f, 1e-5) << int(mode) << " " << n;
    }
}

// 65 samples are not a multiple of 64, so the whole call is refused. Writing then gives silence,
// while adding contributes nothing and leaves the 3.0 in place.
TEST(ConvProcess, AlignedModeTakesOnlyWholeBlocks) {
    const auto h = random_ir(500, 8);
    Conv conv;
    load(conv, h, vdsp::v_conv_mode::aligned, 64, 500, 500, 0);
    const auto x = random_input(65, 1);
    EXPECT_EQ(run(conv, x, {65}, false, 3.0f)[0][7], 0.0f);
    EXPECT_EQ(run(conv, x, {65}, true, 3.0f)[0][7], 3.0f);
}

TEST(ConvProcess, MissingOutputLeavesBothOutputsAlone) {
    Conv conv;
    load(conv, random_ir(300, 2), vdsp::v_conv_mode::head_td, 64, 300, 300, 64);
    std::vector<float> in(64, 1.0f), out0(64, 4.0f);
    Buf io(2, 2);
    io.resize_ne();
    io.elem_i(0, 0).borrow_values(in.data(), 64);
    io.elem_i(1, 0).borrow_values(in.data(), 64);
    io.elem_i(0, 1).borrow_values(out0.data(), 64);
    io.set_elem_len_value(64); // (1, 1) has no storage
    conv.v_conv_zd(io, vdsp::v_conv_output::write);
    // Channel 0 has a valid output, yet it must stay untouched: the buffers are checked as a set
    // before anything is written.
    EXPECT_EQ(out0[0], 4.0f);
    // This call and the empty one after it have no expected values; they only have to return
    // normally.
    Buf wrong(4); // not a [2][2] buffer
    wrong.resize_ne();
    wrong.set_elem_len_value(64);
    conv.v_conv_zd(wrong, vdsp::v_conv_output::write);
    Buf empty(2, 2);
    empty.resize_ne();
    conv.v_conv_zd(empty, vdsp::v_conv_output::write); // ns 0
}

// Input and output share the same storage, so each input sample must be read before its output
// overwrites it. Both runs use the same sequence of call sizes, 100 and 300, which makes exact
// equality a fair demand.
TEST(ConvProcess, InPlaceGivesTheSameResult) {
    const auto h = random_ir(1500, 12);
    const auto x = random_input(4000, 13);
    Conv a, b;
    load(a, h, vdsp::v_conv_mode::head_td, 128, 1500, 1500, 128);
    load(b, h, vdsp::v_conv_mode::head_td, 128, 1500, 1500, 128);
    const auto ref = run(a, x, {100, 300});
    Chans data = x;
    Buf io(2, 2);
    io.resize_ne();
    int pos = 0;
    for (int s = 0; pos < 4000; ++s) {
        const int len = std::min(s % 2 ? 300 : 100, 4000 - pos);
        for (int c = 0; c < 2; ++c) {
            io.elem_i(c, 0).borrow_values(data[c].data() + pos, len);
            io.elem_i(c, 1).borrow_values(data[c].data() + pos, len);
        }
        io.set_elem_len_value(len);
        b.v_conv_zd(io, vdsp::v_conv_output::write);
        pos += len;
    }
    for (int n = 0; n < 4000; ++n) ASSERT_EQ(data[0][n], ref[0][n]) << n;
}

TEST(ConvProcess, NonFiniteValuesDoNotPoisonForever) {
    auto h = random_ir(800, 14);
    h[0][5] = std::numeric_limits<float>::quiet_NaN(); // a broken tap counts as 0
    h[1][600] = std::numeric_limits<float>::infinity();
    Conv conv;
    load(conv, h, vdsp::v_conv_mode::head_td, 64, 800, 800, 64);
    auto x = random_input(6000, 15);
    x[0][100] = std::numeric_limits<float>::quiet_NaN();
    // The NaN at input 100 has to show in output 100, since it passes through tap 0. It may spread
    // over 800 taps and the blocks around them, but by sample 3000 all history holding it must
    // have been replaced.
    const auto y = run(conv, x, {64});
    EXPECT_TRUE(std::isfinite(y[1][50]));
    EXPECT_FALSE(std::isfinite(y[0][100]));
    for (int n = 3000; n < 6000; ++n) ASSERT_TRUE(std::isfinite(y[0][n])) << n;
}

TEST(ConvProcess, ProcessingAllocatesNothing) {
    const auto h = random_ir(5000, 16);
    const auto x = random_input(20000, 17);
    for (vdsp::v_conv_mode mode : {vdsp::v_conv_mode::head_td, vdsp::v_conv_mode::direct, vdsp::v_conv_mode::aligned}) {
        Conv conv;
        load(conv, h, mode, 64, 5000, 5000, 64);
        Chans out(2, std::vector<float>(20000));
        Chans in = x;
        Buf io(2, 2);
        io.resize_ne();
        const int splits[] = {64, 1, 17, 300, 0, 128, 1000};
        // Counting begins once all buffers exist, so it covers borrowing the arrays, processing
        // and the reset at the end.
        testsupport::Alloc_Count count;
        int pos = 0;
        // Stopping 1000 samples before the end leaves room for the largest call in the list
        // without trimming any length.
        for (int s = 0; pos + 1000 < 20000; ++s) {
            int len = splits[s % 7];
            // The aligned mode refuses partial blocks, so it gets two whole ones per call; the
            // mixed sizes would leave most of its work undone and the count meaningless.
            if (mode == vdsp::v_conv_mode::aligned) len = 128;
            for (int c = 0; c < 2; ++c) {
                io.elem_i(c, 0).borrow_values(in[c].data() + pos, len);
                io.elem_i(c, 1).borrow_values(out[c].data() + pos, len);
            }
            io.set_elem_len_value(len);
            conv.v_conv_zd(io, vdsp::v_conv_output::write);
            pos += len;
        }
        conv.reset();
        EXPECT_EQ(count.allocations(), 0) << "mode " << int(mode);
    }
}

TEST(ConvProcess, FailedAllocationIsReported) {
    Conv conv;
    {
        // Allocations fail only while this object lives. The scope ends before the Ir buffer and
        // the second setup need memory.
        testsupport::Fail_Allocations fail;
        EXPECT_EQ(conv.setup(vdsp::v_conv_mode::head_td, 64, 1000, 1000, 64), Conv::k_no_memory);
    }
    EXPECT_FALSE(conv.is_ready());
    Ir ir(random_ir(1000, 1));
    EXPECT_EQ(conv.set_ir(ir.m), Conv::k_not_ready);
    auto y = run(conv, random_input(300, 2), {100}, false, 3.0f);
    EXPECT_EQ(y[1][299], 0.0f);
    // A later setup works.
    EXPECT_EQ(conv.setup(vdsp::v_conv_mode::head_td, 64, 1000, 1000, 64), Conv::k_ok);
    EXPECT_EQ(conv.set_ir(ir.m), Conv::k_ok);
}

TEST(ConvProcess, ReconfiguringBetweenModesKeepsWorking) {
    // Direct (no queues, no transform head) and back to a large-block head
    // mode: storage released on the way must come back.
    const auto h = random_ir(3000, 20);
    const auto x = random_input(3072, 21);
    Conv conv;
    load(conv, h, vdsp::v_conv_mode::head_td, 256, 3000, 3000, 256);
    load(conv, h, vdsp::v_conv_mode::direct, 256, 3000, 3000, 0);
    load(conv, h, vdsp::v_conv_mode::head_td, 256, 3000, 3000, 256);
    // Only the last configuration is run, so the result depends on nothing from the direct mode
    // surviving in it.
    const auto y = run(conv, x, {256});
    double peak = 0;
    const double err = max_error(h, x, y, peak);
    EXPECT_LT(err, 1e-5 * peak);
}

TEST(ConvProcess, IrLongerThanThePlanIsCutAtTheCoveredLength) {
    const auto h = random_ir(3000, 18);
    Conv conv;
    load(conv, h, vdsp::v_conv_mode::head_td, 64, 1000, 1000, 64);
    // The convolver can hold the head plus each FDL's partition size times its partition count.
    // Taps past that sum are dropped, so the reference has to use the response cut to the same
    // length; the assertion makes sure that something really is cut.
    int covered = conv.head_len();
    for (uint32_t i = 0; i < conv.fdl_count(); ++i) covered += conv.fdl(i).part_size * conv.fdl(i).num_part;
    ASSERT_LT(covered, 3000);
    Chans cut = h;
    for (auto& c : cut) c.resize(covered);
    const auto x = random_input(4000, 19);
    const auto y = run(conv, x, {64});
    double peak = 0;
    const double err = max_error(cut, x, y, peak);
    EXPECT_LT(err, 1e-5 * peak);
}

} // namespace
