// The convolution slots on the audio path: identity, delay, mix, series,
// quad, hand-over and real-time promises, against a direct reference.

#include "engine/CNV_Fixture.h"

#include "dsplib/Alloc_Count.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace cnvtest {
namespace {

/// How one slot is filled for a case.
struct Slot_Fill {
    // A slot of kind none is not loaded at all, which differs from loading a silent response.
    enum Kind { none, delta, noise } kind = none;
    int32_t len = 0;
    int32_t at = 0; ///< delta position or noise seed
    // Two channels make a stereo response and four make two pairs that are averaged; with three,
    // the last one takes no part in the convolution.
    int32_t nch = 2;
};

// The braces in the table may name fewer slots than there are; the remaining fills are
// value-initialised and so have kind none.
struct Proc_Case {
    const char* name;
    Slot_Fill fill[k_cnv_slots];
    Slot_Play play[k_cnv_slots];
    int32_t host_block;
    int32_t signal_len;
    // Goes to both the engine and the reference, so the two agree on whether the chain as a whole
    // is active.
    uint8_t glob_on = 1;
};

// GoogleTest finds this overload by argument lookup and prints the case name; otherwise it would
// dump the raw bytes of the struct.
void PrintTo(const Proc_Case& c, std::ostream* os) { *os << c.name; }

// Noise channels get seeds 7 apart, for example 8, 15, 22 and 29 for seed 8, so swapped or wrongly
// paired channels change the result. Delta responses are the same in each channel.
Channels make_ir(const Slot_Fill& f) {
    Channels ir;
    for (int32_t c = 0; c < f.nch; ++c)
        ir.push_back(f.kind == Slot_Fill::delta ? impulse(f.len, f.at) : decaying_noise(f.len, f.at + 7 * c));
    return ir;
}

Slot_Fill delta(int32_t len, int32_t at, int32_t nch = 2) { return {Slot_Fill::delta, len, at, nch}; }
Slot_Fill noise(int32_t len, int32_t seed, int32_t nch = 2) { return {Slot_Fill::noise, len, seed, nch}; }
Slot_Play on(int32_t block, float mix = 1.0f) { return {true, mix, block}; }

class SlotChain : public testing::TestWithParam<Proc_Case> {};

// Slots are loaded first, then the play settings are handed over, and the engine output is
// compared with a direct computation from the same engine's responses and the same settings.
TEST_P(SlotChain, MatchesTheDirectReference) {
    const Proc_Case& c = GetParam();
    auto dsp = make_engine();
    for (int32_t s = 0; s < k_cnv_slots; ++s)
        if (c.fill[s].kind != Slot_Fill::none) load_slot(*dsp, s, make_ir(c.fill[s]));
    sync_slots(*dsp, c.play, c.glob_on);
    // With a decay of 0.5 the input only falls to about 0.61 of its starting level, so late blocks
    // carry enough signal to expose errors in them. The two seeds keep left and right distinct.
    const Channels in = {decaying_noise(c.signal_len, 100, 0.5), decaying_noise(c.signal_len, 101, 0.5)};
    const Channels out = run(*dsp, in, c.host_block);
    const Channels want = reference(*dsp, in, c.play, c.glob_on);
    double peak = 0.0;
    for (const Signal& ch : want)
        for (float v : ch) peak = std::max(peak, double(std::fabs(v)));
    // The tolerance grows with the loudest expected sample but never drops below 2e-5: a peak of 3
    // allows 6e-5, while a peak of 0.2 still allows 2e-5. Float rounding grows with level, and a
    // purely relative limit would be too strict for quiet results.
    for (int ch = 0; ch < 2; ++ch) EXPECT_LE(max_abs_diff(out[ch], want[ch]), 2e-5 * std::max(peak, 1.0)) << ch;
}

// The delays are placed around the block size: 10 lies within a block of 64, 99 beyond it, and
// 7000 many blocks of 512 later. Host blocks of 100 and 1000 are not multiples of the slot's 512,
// so input and output have to be buffered across calls.
const Proc_Case k_chain_cases[] = {
    {"identity_unit_impulse", {delta(256, 0)}, {on(64)}, 64, 2000},
    {"delay_inside_the_head", {delta(256, 10)}, {on(64)}, 64, 2000},
    {"delay_short_response_beyond_one_block", {delta(100, 99)}, {on(64)}, 64, 2000},
    {"delay_in_the_partitions", {delta(48000, 7000)}, {on(512)}, 512, 12000},
    {"delay_with_odd_host_blocks", {delta(4096, 3000)}, {on(512)}, 100, 8000},
    {"noise_response_block_64", {noise(6000, 1)}, {on(64)}, 64, 9000},
    {"noise_response_host_blocks_of_1000", {noise(6000, 2)}, {on(512)}, 1000, 9000},
    {"mix_half", {noise(2000, 3)}, {on(64, 0.5f)}, 256, 5000},
    {"series_of_two_slots", {delta(256, 10), delta(512, 20)}, {on(64), on(128)}, 64, 2000},
    {"four_slots_with_mixes", {noise(500, 4), delta(300, 33), noise(900, 5), delta(64, 1)},
     {on(64, 0.3f), on(64, 0.8f), on(256, 1.0f), on(64, 0.6f)}, 128, 4000},
    {"third_channel_not_convolved", {noise(700, 6, 3)}, {on(64)}, 64, 3000},
    {"quad_averages_two_pairs", {noise(700, 8, 4)}, {on(64)}, 64, 3000},
    {"slot_off_passes", {noise(700, 9)}, {Slot_Play{false, 1.0f, 64}}, 64, 3000},
    {"mix_zero_passes", {noise(700, 10)}, {on(64, 0.0f)}, 64, 3000},
    {"global_off_passes", {noise(700, 11)}, {on(64)}, 64, 3000, 0},
    {"slot_without_data_passes", {}, {on(64)}, 64, 3000},
};

// The case names become part of the test names, so they must be unique and hold only letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(Cases, SlotChain, testing::ValuesIn(k_chain_cases),
                         [](const testing::TestParamInfo<Proc_Case>& i) { return std::string(i.param.name); });

TEST(CnvProc, QuadWithRepeatedPairEqualsStereo) {
    const Channels pair = {decaying_noise(900, 1), decaying_noise(900, 2)};
    // Both pairs are equal, so averaging them must give back the single pair.
    const Channels quad = {pair[0], pair[1], pair[0], pair[1]};
    const Channels in = {decaying_noise(3000, 3, 0.5), decaying_noise(3000, 4, 0.5)};
    Channels out[2];
    for (int k = 0; k < 2; ++k) {
        auto dsp = make_engine();
        load_slot(*dsp, 0, k == 0 ? pair : quad);
        sync_slots(*dsp, {on(64)});
        // Checks that the second run really takes the four-channel path; without this, equal
        // outputs would prove nothing.
        EXPECT_EQ(running_proc(*dsp).slot_quad(0), k == 1);
        out[k] = run(*dsp, in, 64);
    }
    // Quad normalises over four channels of the same energy: same scale.
    for (int c = 0; c < 2; ++c) EXPECT_LE(max_abs_diff(out[0][c], out[1][c]), 1e-5);
}

TEST(CnvProc, EveryHandOverStartsFromSilence) {
    auto dsp = make_engine();
    load_slot(*dsp, 0, {decaying_noise(3000, 5), decaying_noise(3000, 6)});
    sync_slots(*dsp, {on(64)});
    // The impulse excites a response of 3000 samples but only 512 are run, so most of the tail is
    // still pending at the next hand-over.
    Channels hit = {impulse(512, 0), impulse(512, 0)};
    run(*dsp, hit, 64);
    // A change of the mix alone is handed over as a whole: the tail of the
    // impulse does not continue.
    sync_slots(*dsp, {on(64, 0.9f)});
    // The input is silent, so any non-zero sample could only come from the earlier impulse. The
    // comparison is exact because cleared state yields true zeros, not small remainders.
    const Channels quiet = run(*dsp, {Signal(4000, 0.0f), Signal(4000, 0.0f)}, 64);
    for (const Signal& ch : quiet)
        for (float v : ch) ASSERT_EQ(v, 0.0f);
    // The prepared context is the running one, and it still convolves.
    const Channels again = run(*dsp, hit, 64);
    // The reference uses the new mix of 0.9, which also shows that the changed setting took
    // effect.
    const Channels want = reference(*dsp, hit, {on(64, 0.9f)});
    EXPECT_LE(max_abs_diff(again[0], want[0]), 1e-5);
}

TEST(CnvProc, TakeOverAndBlocksAllocateNothing) {
    auto dsp = make_engine();
    load_slot(*dsp, 0, {decaying_noise(20000, 1), decaying_noise(20000, 2)});
    load_slot(*dsp, 1, {decaying_noise(3000, 3), decaying_noise(3000, 4), decaying_noise(3000, 5), decaying_noise(3000, 6)});
    const Channels in = {decaying_noise(8192, 7), decaying_noise(8192, 8)};
    // Output buffers are sized before any counting starts, so the test's own vectors do not add to
    // the count.
    Channels out(2, Signal(8192));
    int64_t allocations = 0;
    for (int32_t block : {64, 512, 4096}) {
        {
            // The inner scope ends the writer before the counter is created, so neither filling
            // the parameter block nor finishing the write is counted.
            Spare_Write w(*dsp, k_grp_cnv_proc);
            CNV_PROC_PARAM* b = w.block<CNV_PROC_PARAM>();
            b->glob_on = 1;
            for (int32_t s = 0; s < 2; ++s) {
                // Length and channel count are copied from the designer's record, so the hand-over
                // describes exactly the responses loaded above.
                b->slot[s] = CNV_PROC_SLOT{designer(*dsp).param.slot[s].len, designer(*dsp).param.slot[s].nch, 1, 0.7f, block};
            }
            w.raise(ORVA_DSP_CTX_CNV_PROC::k_fn_sync);
        }
        // From here to the end of the pass, only the take-over and the processing calls run.
        testsupport::Alloc_Count count;
        EXPECT_EQ(dsp->take_over(k_grp_cnv_proc), Take_Over::conf);
        // Covers a full block, a single sample, no samples, an odd size and a large one. The
        // largest, 4096, stays inside the 8192-sample buffers.
        for (int32_t n : {block, 1, 0, 333, 4096}) {
            DSP_IO i{{const_cast<float*>(in[0].data()), const_cast<float*>(in[1].data())}};
            DSP_IO o{{out[0].data(), out[1].data()}};
            DSP_TAPS taps;
            dsp->process(i, o, taps, n, false);
        }
        allocations += count.allocations();
    }
    EXPECT_EQ(allocations, 0);
    // Confirms that both slots were really convolving, the second with two pairs; a chain that
    // merely passed the signal would also allocate nothing.
    EXPECT_TRUE(running_proc(*dsp).slot_ready(0));
    EXPECT_TRUE(running_proc(*dsp).slot_quad(1));
}

// Slots that never held a response keep no convolver and pass the signal;
// a slot's first response, handed over between blocks, is convolved from
// the hand-over on, and only the convolvers it needs are made.
TEST(CnvProc, ConvolversAreMadeByTheFirstResponseOfTheirSlot) {
    auto dsp = make_engine();
    // Writes one digit per convolver of the given context, '1' where it exists, so a failed
    // comparison shows at once which ones are held.
    auto convolvers_held = [&](int32_t ctx) {
        std::string held;
        auto& proc = *static_cast<ORVA_DSP_CTX_CNV_PROC*>(dsp->group(k_grp_cnv_proc)->ctx[ctx].get());
        for (int32_t i = 0; i < ORVA_DSP_CTX_CNV_PROC::k_convolvers; ++i) held += proc.convolver(i) ? '1' : '0';
        return held;
    };
    sync_slots(*dsp, {on(64), on(64)});
    const Channels in = {decaying_noise(3000, 1, 0.5), decaying_noise(3000, 2, 0.5)};
    const Channels passed = run(*dsp, in, 64);
    // Exact equality is required: a slot without a response must copy the samples and not run them
    // through a transform, which would leave rounding errors.
    EXPECT_EQ(passed[0], in[0]);
    EXPECT_EQ(passed[1], in[1]);
    EXPECT_EQ(convolvers_held(0), "00000000");
    EXPECT_EQ(convolvers_held(1), "00000000");

    // Slot 1 is loaded while slot 0 stays empty, so a convolver made for the wrong slot would
    // show.
    load_slot(*dsp, 1, {decaying_noise(900, 3), decaying_noise(900, 4), decaying_noise(900, 5), decaying_noise(900, 6)});
    sync_slots(*dsp, {on(64), on(64)});
    const Channels out = run(*dsp, in, 64);
    const Channels want = reference(*dsp, in, {on(64), on(64)});
    for (int c = 0; c < 2; ++c) EXPECT_LE(max_abs_diff(out[c], want[c]), 1e-5) << c;
    const auto* running = dsp->running_ctx(k_grp_cnv_proc);
    // The two contexts take turns, so the test looks up which index is running now instead of
    // assuming one.
    const int32_t r = running == dsp->group(k_grp_cnv_proc)->ctx[0].get() ? 0 : 1;
    // Positions 1 and 5 are set: the second pair of a slot sits four places after its first.
    EXPECT_EQ(convolvers_held(r), "01000100") << "slot 1's two pairs";
    EXPECT_EQ(convolvers_held(1 - r), "00000000") << "the spare loads at its next hand-over";
}

TEST(CnvProc, BlockSizesAreMadeUsable) {
    // Sizes between the usable ones go down, so 100 becomes 64 and not 128; anything below 64,
    // negative values included, becomes 64, and anything above 4096 becomes 4096.
    struct Row {
        int32_t asked, used;
    } rows[] = {{0, 64}, {-7, 64}, {64, 64}, {100, 64}, {128, 128}, {512, 512}, {4096, 4096}, {65536, 4096}};
    for (const Row& r : rows) EXPECT_EQ(ORVA_DSP_CTX_CNV_PROC::usable_block(r.asked), r.used) << r.asked;
}

TEST(CnvProc, ZeroSamplesAndUnpreparedBlocks) {
    ORVA_DSP_CTX_CNV_PROC proc; // never prepared: blocks pass through
    // The outputs start at 9 so that "not written" and "written with the input" can be told apart.
    Signal l = decaying_noise(100, 1), r = decaying_noise(100, 2), ol(100, 9.0f), or_(100, 9.0f);
    const DSP_IO in{{l.data(), r.data()}};
    DSP_IO out{{ol.data(), or_.data()}};
    DSP_TAPS taps;
    // A call with zero samples must leave the output buffers untouched.
    proc.process(in, out, taps, 0);
    EXPECT_EQ(ol, Signal(100, 9.0f));
    proc.process(in, out, taps, 100);
    EXPECT_EQ(ol, l);
    EXPECT_EQ(or_, r);
    EXPECT_TRUE(proc.prepare_take_over()) << "no owner: no slot is ready, nothing fails";
    EXPECT_FALSE(proc.slot_ready(0));
    proc.reset();
}

} // namespace
} // namespace cnvtest
