/*
 * Runs a whole engine, or one of its contexts, on seeded noise and compares output planes, taps
 * and call counters with values worked out in the test. Outputs start at -7 and taps at -9, both
 * outside the ±0.5 noise, so a plane that was never written can be told from one written with
 * zeros or with the input. An engine test builds through make_engine, installs counting contexts
 * where it wants to watch stages, sets flags and gains, then processes a Block. Sample comparisons
 * are mostly exact, which works because the gains used there are powers of two.
 */
#include "engine/ORVA_DSP.h"

#include "dsplib/Alloc_Count.h"
#include "engine/Engine_Fakes.h"
#include "engine/ORVA_DSP_CTX_CNV_PLG.h"
#include "engine/ORVA_DSP_CTX_HC_PROC.h"
#include "engine/ORVA_DSP_CTX_MIX.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace enginetest {
namespace {

/// One stereo block with its taps, filled with a test signal.
struct Block {
    // The taps, in and out members point into this object's own vectors, so a copied Block would
    // still read and write the buffers of the one it was copied from. The same seed gives the same
    // noise, which makes a failure repeatable.
    explicit Block(int32_t n, uint32_t seed = 1) : len(n) {
        std::mt19937 rng(seed);
        std::uniform_real_distribution<float> u(-0.5f, 0.5f);
        // One generator fills the left channel and then the right, so the two differ and swapped
        // channels show up in the comparisons.
        for (auto* v : {&in_l, &in_r}) {
            v->resize(static_cast<std::size_t>(n));
            for (auto& x : *v) x = u(rng);
        }
        out_l.assign(static_cast<std::size_t>(n), -7.0f);
        out_r.assign(static_cast<std::size_t>(n), -7.0f);
        for (auto& t : tap_store) t.assign(static_cast<std::size_t>(n), -9.0f);
        for (int j = 0; j < DSP_TAPS::k_count; ++j) taps.tap[j] = tap_store[j].data();
        in = DSP_IO{{in_l.data(), in_r.data()}};
        out = DSP_IO{{out_l.data(), out_r.data()}};
    }
    int32_t len;
    std::vector<float> in_l, in_r, out_l, out_r;
    std::vector<float> tap_store[DSP_TAPS::k_count];
    DSP_IO in, out;
    DSP_TAPS taps;
};

// Calls init before prepare_block_size. The returned engine still has zero gains, so a test that
// wants to hear its input must call set_gains first. The EXPECT does not stop the test when
// preparing fails; the engine is returned either way.
std::unique_ptr<ORVA_DSP> make_engine() {
    auto dsp = std::make_unique<ORVA_DSP>();
    dsp->init();
    EXPECT_TRUE(dsp->prepare_block_size(ORVA_DSP::k_default_block));
    return dsp;
}

// One contract for every processing context: with a missing input or
// output channel the input passes through to each output that has a
// channel (an output without its input stays as it was), and a block of
// 0 samples changes nothing.
TEST(ProcessingContexts, MissingChannelPassesTheInputThrough) {
    auto dsp = make_engine();
    struct Missing {
        const char* what;
        bool in_l, in_r, out_l, out_r;
    } cases[] = {{"input left", false, true, true, true},
                 {"input right", true, false, true, true},
                 {"output left", true, true, false, true},
                 {"output right", true, true, true, false},
                 {"everything", false, false, false, false}};
    for (int32_t g : {k_grp_hc_proc, k_grp_cnv_proc, k_grp_lim}) {
        I_DSP_CTX_BASE* ctx = dsp->running_ctx(g);
        ASSERT_NE(ctx, nullptr) << "group " << g;
        for (const Missing& m : cases) {
            // A new Block per case restores the -7 filler, so output from the case before cannot
            // pass for this one.
            Block b(64);
            const DSP_IO in{{m.in_l ? b.in.ch[0] : nullptr, m.in_r ? b.in.ch[1] : nullptr}};
            DSP_IO out{{m.out_l ? b.out.ch[0] : nullptr, m.out_r ? b.out.ch[1] : nullptr}};
            ctx->process(in, out, b.taps, 64);
            const std::vector<float>* inputs[2] = {&b.in_l, &b.in_r};
            const std::vector<float>* outputs[2] = {&b.out_l, &b.out_r};
            for (int c = 0; c < 2; ++c) {
                // With "input left" missing, the left output must keep its -7 filler while the
                // right output equals the right input, so one missing channel does not stop the
                // other.
                const std::vector<float> want =
                    in.ch[c] && out.ch[c] ? *inputs[c] : std::vector<float>(64, -7.0f);
                EXPECT_EQ(*outputs[c], want) << "group " << g << ", missing " << m.what << ", channel " << c;
            }
        }
        Block b(64);
        ctx->process(b.in, b.out, b.taps, 0);
        EXPECT_EQ(b.out_l, std::vector<float>(64, -7.0f)) << "group " << g << ", 0 samples";
    }
}

TEST(OrvaDsp, GroupsContextsAndRegistrations) {
    ORVA_DSP fresh;
    EXPECT_EQ(fresh.group_count(), 1);
    // Index 6 is one past the last group of an initialized engine and -1 lies before the first.
    // Both must give a size of 0 and a null context.
    EXPECT_EQ(fresh.param_size(6), 0u);
    EXPECT_EQ(fresh.param_size(-1), 0u);
    EXPECT_EQ(fresh.new_ctx(6, 4, 32), nullptr);
    EXPECT_EQ(fresh.new_ctx(-1, 4, 32), nullptr);

    struct Fn {
        const char* name;
        int32_t type, rows;
    };
    // The rows stand in group index order, because the loop below reads cases[g] for group g. An n
    // of 2 also means double buffered. LIM runs 2 lanes of 64 bits and the others 4 of 32, which
    // is 128 bits in each case.
    struct Case {
        const char* name;
        int32_t n, lanes, bits;
        std::size_t bytes;
        const char* proc;
        std::vector<Fn> fns;
    } cases[] = {
        {"HC_PLG", 1, 4, 32, sizeof(HC_PLG_PARAM), "dsp(hc)", {{"XS", -1, 1}, {"LEN", -1, 1}, {"DATA", -1, 1}}},
        {"HC_PROC", 2, 4, 32, sizeof(HC_PROC_PARAM), "dsp(hc_proc)", {{"SYNC", 0, 1}}},
        {"CNV_PLG", 1, 4, 32, sizeof(CNV_PLG_PARAM), "dsp(cn)", {{"LEN", -1, 4}, {"DATA", -1, 4}}},
        {"CNV_PROC", 2, 4, 32, sizeof(CNV_PROC_PARAM), "dsp(hc_proc)", {{"SYNC", 0, 1}}},
        {"LIM", 2, 2, 64, sizeof(LIM_PARAM), "dsp(lim)", {{"CONF", 0, 1}, {"PROP", 1, 1}}},
        {"MIX", 1, 4, 32, sizeof(MIX_PARAM), "", {}},
    };
    auto dsp = make_engine();
    // This has to be fatal: the loop dereferences six groups and would go past the end if there
    // were fewer.
    ASSERT_EQ(dsp->group_count(), 6);
    EXPECT_EQ(dsp->vector_size(), 4);
    for (int32_t g = 0; g < 6; ++g) {
        const Case& c = cases[g];
        SCOPED_TRACE(c.name);
        DSP_CTX_GROUP& gr = *dsp->group(g);
        EXPECT_EQ(std::string(gr.name.c_str()), c.name);
        EXPECT_EQ(gr.n, c.n);
        EXPECT_EQ(gr.double_buffered, c.n == 2);
        EXPECT_EQ(gr.pos.load(), 0);
        EXPECT_EQ(dsp->param_size(g), c.bytes);
        EXPECT_EQ(gr.ctx[1] != nullptr, c.n == 2);
        for (int32_t i = 0; i < c.n; ++i) {
            I_DSP_CTX_BASE& ctx = *gr.ctx[i];
            EXPECT_EQ(ctx.owner, dsp.get());
            EXPECT_EQ(ctx.lanes, c.lanes);
            EXPECT_EQ(ctx.bits, c.bits);
            EXPECT_EQ(ctx.upd.kind, -1);
            EXPECT_EQ(std::string(ctx.upd.name.c_str()), c.proc);
            // Fatal as well, since fn(f) is indexed below by the length of the expected list.
            ASSERT_EQ(ctx.upd.size(), c.fns.size());
            for (std::size_t f = 0; f < c.fns.size(); ++f) {
                EXPECT_EQ(std::string(ctx.upd.fn(f).name.c_str()), c.fns[f].name);
                EXPECT_EQ(ctx.upd.fn(f).type, c.fns[f].type);
                EXPECT_EQ(ctx.upd.fn(f).rows, c.fns[f].rows);
            }
        }
        // At pos 0 the next block is context 0 and the current one is the last context. In a
        // double-buffered group that is context 1, so writer and reader use different blocks; in a
        // single group both calls give context 0.
        EXPECT_EQ(dsp->next_param(g), gr.ctx[0]->get_param());
        EXPECT_EQ(dsp->cur_param(g), gr.ctx[c.n - 1]->get_param());
    }
    // Blocks start at zero except what the contexts set.
    const auto* hc = static_cast<const HC_PROC_PARAM*>(dsp->cur_param(k_grp_hc_proc));
    EXPECT_EQ(hc->block_size, 512);
    EXPECT_EQ(hc->rotation, 1.0f);
    EXPECT_EQ(hc->fir_len, 0);
    EXPECT_FALSE(hc->on);
    const auto* cnv = static_cast<const CNV_PLG_PARAM*>(dsp->cur_param(k_grp_cnv_plg));
    for (const CNV_PLG_SLOT& s : cnv->slot) EXPECT_EQ(s.nch, 2);
    const auto* mix = static_cast<const MIX_PARAM*>(dsp->cur_param(k_grp_mix));
    EXPECT_EQ(mix->in_gain, 0.0f);
    EXPECT_EQ(mix->out_gain, 0.0f);
}

TEST(OrvaDsp, ChainWithEveryStageOffIsTheIdentity) {
    auto dsp = make_engine();
    // Gains start at zero, so without this the output would be silence and not the input.
    set_gains(*dsp, 1.0f, 1.0f);
    // 1 and 333 are not multiples of the 4 lanes, so the samples left after the last full vector
    // are covered too.
    for (int32_t n : {1, 64, 333, ORVA_DSP::k_default_block}) {
        Block b(n);
        dsp->process(b.in, b.out, b.taps, n, false);
        EXPECT_EQ(b.out_l, b.in_l) << n;
        EXPECT_EQ(b.out_r, b.in_r) << n;
        // Taps 0 and 1 carry the input, 2 and 3 the output. Taps 4 and 5 read 1.0 throughout while
        // the limiter is off.
        EXPECT_EQ(b.tap_store[0], b.in_l);
        EXPECT_EQ(b.tap_store[1], b.in_r);
        EXPECT_EQ(b.tap_store[2], b.out_l);
        EXPECT_EQ(b.tap_store[3], b.out_r);
        for (int k : {4, 5}) EXPECT_EQ(b.tap_store[k], std::vector<float>(static_cast<std::size_t>(n), 1.0f));
    }
}

TEST(OrvaDsp, GainsZeroUntilTheMixBlockIsWritten) {
    auto dsp = make_engine();
    Block b(32);
    dsp->process(b.in, b.out, b.taps, 32, false);
    // Zeros, not the -7 filler: the engine does write the block, only with a gain of zero.
    EXPECT_EQ(b.out_l, std::vector<float>(32, 0.0f));
    EXPECT_EQ(b.tap_store[2], std::vector<float>(32, 0.0f));
}

// Each stage adds its own offset, so the result shows which stages ran and
// in which order: ((x + hc) * in_gain + cnv + lim) * out_gain.
TEST(OrvaDsp, StagesRunInChainOrderWhenOn) {
    struct Case {
        bool hc, cnv, lim;
    } cases[] = {{false, false, false}, {true, false, false}, {false, true, false},
                 {false, false, true},  {true, true, true}};
    for (const Case& c : cases) {
        auto dsp = make_engine();
        // The counting contexts go in before the references below are taken, so that the
        // references name the installed objects. Index 1 is the running one while pos is 0.
        install_counting<HC_PROC_PARAM>(*dsp, k_grp_hc_proc);
        install_counting<CNV_PROC_PARAM>(*dsp, k_grp_cnv_proc);
        install_counting<LIM_PARAM>(*dsp, k_grp_lim);
        auto& hc = counting<HC_PROC_PARAM>(*dsp, k_grp_hc_proc, 1);
        auto& cnv = counting<CNV_PROC_PARAM>(*dsp, k_grp_cnv_proc, 1);
        auto& lim = counting<LIM_PARAM>(*dsp, k_grp_lim, 1);
        hc.add = 1.0f;
        cnv.add = 10.0f;
        lim.add = 100.0f;
        hc.param.on = c.hc;
        cnv.param.glob_on = c.cnv ? 1 : 0;
        lim.param.on = c.lim ? 1 : 0;
        set_gains(*dsp, 2.0f, 3.0f);
        Block b(48);
        dsp->process(b.in, b.out, b.taps, 48, false);
        for (std::size_t i = 0; i < 48; ++i) {
            const float x = b.in_l[i];
            // With all stages on, x = 0.25 gives ((0.25 + 1) * 2 + 10 + 100) * 3 = 337.5. An hc
            // offset added after the input gain would give 334.5 instead.
            const float want = ((x + (c.hc ? 1.0f : 0.0f)) * 2.0f + (c.cnv ? 10.0f : 0.0f) + (c.lim ? 100.0f : 0.0f)) * 3.0f;
            ASSERT_FLOAT_EQ(b.out_l[i], want) << c.hc << c.cnv << c.lim << " at " << i;
        }
        EXPECT_EQ(b.tap_store[2], b.out_l);
        EXPECT_EQ(hc.processes, c.hc ? 1 : 0);
        EXPECT_EQ(cnv.processes, c.cnv ? 1 : 0);
        EXPECT_EQ(lim.processes, c.lim ? 1 : 0);

        // A block of 0 samples runs the stages that are on, with 0 samples.
        Block empty(1);
        dsp->process(empty.in, empty.out, empty.taps, 0, false);
        EXPECT_EQ(hc.processes, c.hc ? 2 : 0);
        // last_n is 0 after the empty block when the limiter is on, and stays at -1 when it has
        // never run.
        EXPECT_EQ(lim.last_n, c.lim ? 0 : -1);
        EXPECT_EQ(empty.out_l[0], -7.0f);
        EXPECT_EQ(empty.tap_store[0][0], -9.0f);
    }
}

TEST(OrvaDsp, BypassAppliesOnlyTheGains) {
    struct Case {
        float in_gain, out_gain;
        bool lim_on;
        // The expected product of gains. With the limiter on, 0.5 * 2 gives 1; with it off the
        // input gain drops out and 2 remains. An input gain of 2 does not raise the level either,
        // so the last row gives 2 and not 4.
        float factor;
    } cases[] = {{0.5f, 2.0f, true, 1.0f}, {0.5f, 2.0f, false, 2.0f}, {2.0f, 2.0f, true, 2.0f}};
    for (const Case& c : cases) {
        auto dsp = make_engine();
        install_counting<LIM_PARAM>(*dsp, k_grp_lim);
        auto& lim = counting<LIM_PARAM>(*dsp, k_grp_lim, 1);
        lim.param.on = c.lim_on ? 1 : 0;
        set_gains(*dsp, c.in_gain, c.out_gain);
        Block b(40);
        dsp->process(b.in, b.out, b.taps, 40, true);
        for (std::size_t i = 0; i < 40; ++i) ASSERT_EQ(b.out_r[i], b.in_r[i] * c.factor) << c.in_gain << c.lim_on;
        EXPECT_EQ(b.tap_store[3], b.out_r);
        EXPECT_EQ(b.tap_store[0], b.in_l);
        EXPECT_EQ(b.tap_store[4], std::vector<float>(40, 1.0f));
        // The limiter flag only affects the choice of gain here; the stage itself is not run in
        // bypass, even when it is on.
        EXPECT_EQ(lim.processes, 0);
    }
}

TEST(OrvaDsp, MissingChannelLeavesEverythingUntouched) {
    auto dsp = make_engine();
    // Nonzero gains are not what keeps the buffers intact: a processed block would overwrite the
    // fillers at any gain.
    set_gains(*dsp, 1.0f, 1.0f);
    for (int which = 0; which < 4; ++which) {
        Block b(16);
        DSP_IO in = b.in, out = b.out;
        // 0 and 1 remove an input channel, 2 and 3 an output channel. Unlike a single context, the
        // engine then passes nothing through, not even the channel that is complete.
        if (which < 2) in.ch[which] = nullptr;
        else out.ch[which - 2] = nullptr;
        dsp->process(in, out, b.taps, 16, false);
        EXPECT_EQ(b.out_l, std::vector<float>(16, -7.0f)) << which;
        for (const auto& t : b.tap_store) EXPECT_EQ(t, std::vector<float>(16, -9.0f)) << which;
    }
}

TEST(OrvaDsp, BlocksLongerThanThePreparedSizeRunInChunks) {
    auto dsp = make_engine();
    install_counting<LIM_PARAM>(*dsp, k_grp_lim);
    auto& lim = counting<LIM_PARAM>(*dsp, k_grp_lim, 1);
    lim.param.on = 1;
    set_gains(*dsp, 0.5f, 1.0f);
    // Two full chunks and a rest of 37 samples make the three limiter calls expected below.
    const int32_t n = 2 * ORVA_DSP::k_default_block + 37;
    Block b(n);
    dsp->process(b.in, b.out, b.taps, n, false);
    EXPECT_EQ(lim.processes, 3);
    for (std::size_t i = 0; i < static_cast<std::size_t>(n); ++i) ASSERT_EQ(b.out_l[i], b.in_l[i] * 0.5f) << i;
    // Taps must move on with each chunk. If a later chunk started again at offset 0, the end of
    // the plane would keep its -9 filler.
    EXPECT_EQ(b.tap_store[3], b.out_r);
    EXPECT_EQ(b.tap_store[5], std::vector<float>(static_cast<std::size_t>(n), 1.0f));
}

TEST(OrvaDsp, SteadyStateProcessingAllocatesNothing) {
    auto dsp = make_engine();
    set_gains(*dsp, 1.0f, 1.0f);
    auto* hc = static_cast<HC_PROC_PARAM*>(dsp->cur_param(k_grp_hc_proc));
    hc->on = true;
    // Built before the counter, because its vectors allocate.
    Block b(ORVA_DSP::k_default_block);
    testsupport::Alloc_Count count;
    // Sizes repeat, grow, shrink and reach 0, so a buffer resized on a change of length would be
    // counted. The bypass path follows under the same counter.
    for (int32_t n : {256, 256, 512, 17, 0, ORVA_DSP::k_default_block, 1})
        dsp->process(b.in, b.out, b.taps, n, false);
    dsp->process(b.in, b.out, b.taps, 128, true);
    EXPECT_EQ(count.allocations(), 0);
}

TEST(MixContext, PlanesAreSizedAheadAndIndexedByStageAndChannel) {
    ORVA_DSP_CTX_MIX mix;
    for (int32_t i = 0; i < 2; ++i)
        for (int32_t j = 0; j < 2; ++j) EXPECT_EQ(mix.get_buf(0, i, j), nullptr) << "before any storage";
    ASSERT_TRUE(mix.prepare_block_size(256));
    std::vector<float*> planes;
    for (int32_t i = 0; i < 2; ++i)
        for (int32_t j = 0; j < 2; ++j) {
            float* p = mix.get_buf(0, i, j);
            ASSERT_NE(p, nullptr);
            // 16 bytes is one vector of 4 floats.
            EXPECT_EQ(reinterpret_cast<std::uintptr_t>(p) % 16, 0u);
            for (float* q : planes) EXPECT_NE(p, q);
            // Planes are stored stage first, so planes[3] is stage 1, channel 1, which the pointer
            // check further down relies on.
            planes.push_back(p);
        }
    struct Bad {
        // A kind other than 0, an index past 1 and a negative index each give null.
        int32_t kind, i, j;
    } bad[] = {{1, 0, 0}, {0, 2, 0}, {0, 0, 2}, {0, -1, 0}};
    for (const Bad& c : bad) EXPECT_EQ(mix.get_buf(c.kind, c.i, c.j), nullptr) << c.kind << c.i << c.j;

    // Blocks up to the prepared size neither allocate nor move the planes;
    // a smaller prepare keeps them.
    {
        testsupport::Alloc_Count count;
        for (int32_t n : {256, 256, 128, 0, 256}) mix.set_block_len(n);
        EXPECT_EQ(count.allocations(), 0);
    }
    // Checked before the prepare for 512, since growing the storage may move the planes.
    EXPECT_EQ(mix.get_buf(0, 1, 1), planes[3]);
    EXPECT_TRUE(mix.prepare_block_size(64));
    EXPECT_EQ(mix.capacity(), 256);
    EXPECT_TRUE(mix.prepare_block_size(512));
    EXPECT_EQ(mix.capacity(), 512);
    // A length above the capacity is clamped, here from 9999 to 512.
    mix.set_block_len(9999);
    EXPECT_EQ(mix.block_len(), 512);
}

} // namespace
} // namespace enginetest
