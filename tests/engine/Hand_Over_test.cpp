/*
 * Checks how a parameter change passes from the side that writes a group's spare context to the
 * side that runs the other one. A write fills the spare block through a Spare_Write, raises update
 * functions, and is published when that object goes out of scope. take_over then either switches
 * to the prepared spare context or copies its block across, and returns which of these happened.
 * The fixture cases run both steps on one thread with counting fakes, so the states in between can
 * be checked; the last case runs the two sides on separate threads.
 */
#include "engine/ORVA_DSP.h"

#include "engine/Engine_Fakes.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

namespace enginetest {
namespace {

using Ctx = Counting_Ctx<Fake_Block>;

// The group starts at pos 0 with context 0 as the spare and context 1 running; a conf take-over
// swaps the roles. The cases index contexts by this fixed number, not by role.
struct HandOver : ::testing::Test {
    void SetUp() override {
        dsp.init();
        EXPECT_TRUE(dsp.prepare_block_size(ORVA_DSP::k_default_block));
        install_counting(dsp, k_grp_lim);
    }
    Ctx& ctx(int32_t i) { return counting(dsp, k_grp_lim, i); }
    DSP_CTX_GROUP& group() { return *dsp.group(k_grp_lim); }
    /// Writes the spare block and raises the given update functions.
    void write(int32_t a, int32_t b, std::initializer_list<int32_t> fns) {
        Spare_Write w(dsp, k_grp_lim);
        Fake_Block* blk = w.block<Fake_Block>();
        // A failed ASSERT leaves this helper, not the calling test, so the test goes on without
        // the write.
        ASSERT_NE(blk, nullptr);
        blk->a = a;
        blk->b = b;
        for (int32_t fn : fns) w.raise(fn);
    }
    ORVA_DSP dsp;
};

TEST_F(HandOver, ConfSwitchesPreparedContextAndRunsItsTakeOver) {
    write(5, 6, {Ctx::k_fn_conf});
    // Prepared on the update side, before the audio thread sees the flag.
    EXPECT_EQ(ctx(0).prepares, 1);
    EXPECT_EQ(ctx(0).conf_calls, 0);
    EXPECT_EQ(group().state.load(), DSP_CTX_GROUP::k_published);

    EXPECT_EQ(dsp.take_over(k_grp_lim), Take_Over::conf);
    EXPECT_EQ(group().pos.load(), 1);
    EXPECT_EQ(group().running(), &ctx(0));
    EXPECT_EQ(group().spare(), &ctx(1));
    EXPECT_EQ(ctx(0).conf_calls, 1);
    EXPECT_EQ(ctx(0).conf_saw.a, 5);
    EXPECT_EQ(ctx(0).resets, 1);
    // The context that was running must be left alone. The counts cannot be negative, so a sum of
    // 0 means that both are 0.
    EXPECT_EQ(ctx(1).conf_calls + ctx(1).resets, 0);
    // Both blocks hold the new values, so the next write starts from them.
    EXPECT_EQ(ctx(1).param.b, 6);
    EXPECT_FALSE(ctx(0).upd.has_pending() || ctx(1).upd.has_pending());
    EXPECT_EQ(dsp.take_over(k_grp_lim), Take_Over::none);

    // A "PROP" change now only copies the new spare's block over the running one.
    write(7, 6, {Ctx::k_fn_prop});
    EXPECT_EQ(ctx(1).prepares, 0);
    EXPECT_EQ(dsp.take_over(k_grp_lim), Take_Over::prop);
    // pos stays at 1: context 0 keeps running with its state, and its reset count below is still
    // the 1 from the conf.
    EXPECT_EQ(group().pos.load(), 1);
    EXPECT_EQ(ctx(0).param.a, 7);
    EXPECT_EQ(ctx(0).conf_calls, 1);
    EXPECT_EQ(ctx(0).resets, 1);
    EXPECT_FALSE(ctx(1).upd.has_pending());
}

TEST_F(HandOver, MixedFlagsTakeTheConfPathAndClearEveryFlag) {
    // Conf decides the path although it is raised second. The switch brings the whole block with
    // it, so the prop flag has nothing left to do and the next take_over must return none.
    write(1, 2, {Ctx::k_fn_prop, Ctx::k_fn_conf});
    EXPECT_EQ(dsp.take_over(k_grp_lim), Take_Over::conf);
    EXPECT_EQ(ctx(0).conf_calls, 1);
    EXPECT_FALSE(ctx(0).upd.has_pending());
    EXPECT_EQ(dsp.take_over(k_grp_lim), Take_Over::none);
    EXPECT_EQ(group().pos.load(), 1);
}

TEST_F(HandOver, FlagsOfDirectFunctionsAreNotHandedOver) {
    write(3, 3, {Ctx::k_fn_direct});
    EXPECT_EQ(group().state.load(), DSP_CTX_GROUP::k_idle);
    EXPECT_EQ(dsp.take_over(k_grp_lim), Take_Over::none);
    EXPECT_TRUE(ctx(0).upd.has_pending(I_DSP_CTX_BASE::k_type_direct));
    // The running block still has its initial 0, since a direct flag alone does not publish the
    // write of 3.
    EXPECT_EQ(ctx(1).param.a, 0);
}

TEST_F(HandOver, OpenWriteIsLeftForALaterBlock) {
    {
        Spare_Write w(dsp, k_grp_lim);
        w.block<Fake_Block>()->a = 9;
        w.raise(Ctx::k_fn_conf);
        // The block may be half written while w is open, so take_over must leave it and report
        // deferred instead of waiting or switching.
        EXPECT_EQ(dsp.take_over(k_grp_lim), Take_Over::deferred);
        EXPECT_EQ(group().pos.load(), 0);
    }
    EXPECT_EQ(dsp.take_over(k_grp_lim), Take_Over::conf);
    EXPECT_EQ(ctx(0).conf_saw.a, 9);

    // A published change the update side amends is taken over once, whole.
    write(10, 0, {Ctx::k_fn_prop});
    // No take_over runs between these two writes, so this one reopens a change that is already
    // published as 10 and 0.
    write(11, 12, {Ctx::k_fn_prop});
    EXPECT_EQ(dsp.take_over(k_grp_lim), Take_Over::prop);
    EXPECT_EQ(ctx(0).param.a, 11);
    EXPECT_EQ(ctx(0).param.b, 12);
}

TEST_F(HandOver, FailedPreparationHandsNothingOver) {
    ctx(0).prepare_ok = false;
    testing::internal::CaptureStdout();
    write(4, 4, {Ctx::k_fn_conf, Ctx::k_fn_prop});
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(group().state.load(), DSP_CTX_GROUP::k_idle);
    // The prop flag raised with the conf is dropped too; otherwise the running block would get
    // values from a change that was refused.
    EXPECT_FALSE(ctx(0).upd.has_pending());
    EXPECT_EQ(dsp.take_over(k_grp_lim), Take_Over::none);
    EXPECT_EQ(ctx(1).param.a, 0);
    EXPECT_EQ(group().pos.load(), 0);
}

TEST_F(HandOver, UnknownGroupsAndGroupsOfOneNeverAct) {
    EXPECT_EQ(dsp.take_over(-1), Take_Over::none);
    EXPECT_EQ(dsp.take_over(6), Take_Over::none);
    Spare_Write bad(dsp, 7);
    EXPECT_FALSE(bad.valid());
    bad.raise(0);
    for (int32_t g : {k_grp_hc_plg, k_grp_cnv_plg, k_grp_mix}) {
        { Spare_Write w(dsp, g); }
        EXPECT_EQ(dsp.take_over(g), Take_Over::none) << g;
        // With a single context the spare block and the running block are the same object, so
        // there is nothing to hand over.
        EXPECT_EQ(dsp.next_param(g), dsp.cur_param(g));
    }
}

// The update side writes spare blocks and raises flags as fast as it can
// while the audio side takes changes over and processes blocks; every block
// the audio side runs with must be one the update side wrote whole. Run it
// under ThreadSanitizer to check the hand-over for data races.
TEST(HandOverStress, UpdateAndAudioSidesRunConcurrently) {
    ORVA_DSP dsp;
    dsp.init();
    EXPECT_TRUE(dsp.prepare_block_size(ORVA_DSP::k_default_block));
    install_counting<LIM_PARAM>(dsp, k_grp_lim);
    set_gains(dsp, 1.0f, 1.0f);
    constexpr int32_t k_writes = 3000;
    std::atomic<bool> writer_done{false};
    std::atomic<int32_t> torn{0};
    std::atomic<int32_t> started{0};
    // Each side counts itself in and yields until both have arrived, which makes the two loops
    // overlap. It works for exactly one call per side.
    auto start_together = [&] {
        started.fetch_add(1);
        while (started.load() < 2) std::this_thread::yield();
    };

    std::thread writer([&] {
        start_together();
        for (int32_t k = 1; k <= k_writes; ++k) {
            if (k % 4 == 0) std::this_thread::yield();
            Spare_Write w(dsp, k_grp_lim);
            LIM_PARAM* p = w.block<LIM_PARAM>();
            const LIM_PARAM* cur = w.running_block<LIM_PARAM>();
            if (!p || !cur || cur->drive != cur->character) torn.fetch_add(1);
            p->on = 1;
            // One k goes into three fields, so a block mixed from two writes shows up as unequal
            // values. k only grows, so the reader can also reject a block older than the last one
            // it saw.
            p->drive = k;
            p->character = k;
            p->transient = k;
            w.raise(k % 3 == 0 ? Ctx::k_fn_conf : Ctx::k_fn_prop);
        }
        writer_done.store(true, std::memory_order_release);
    });

    int32_t conf = 0, prop = 0;
    double last = 0.0;
    std::vector<float> l(64, 0.25f), r(64, -0.25f), ol(64), orr(64);
    DSP_IO in{{l.data(), r.data()}}, out{{ol.data(), orr.data()}};
    DSP_TAPS taps;
    start_together();
    for (;;) {
        // done has to be read before take_over. Once it is true every write has been published, so
        // a none that follows means nothing is left; read afterwards, it could hide a write
        // published in between.
        const bool done = writer_done.load(std::memory_order_acquire);
        const Take_Over t = dsp.take_over(k_grp_lim);
        if (t == Take_Over::conf) {
            ++conf;
            const auto& now = static_cast<Counting_Ctx<LIM_PARAM>&>(*dsp.running_ctx(k_grp_lim));
            if (now.conf_saw.drive != now.conf_saw.transient) torn.fetch_add(1);
        }
        if (t == Take_Over::prop) ++prop;
        dsp.process(in, out, taps, 64, false);
        const auto* cur = static_cast<const LIM_PARAM*>(dsp.cur_param(k_grp_lim));
        if (cur->drive != cur->character || cur->drive != cur->transient || cur->drive < last) torn.fetch_add(1);
        last = cur->drive;
        if (done && t == Take_Over::none && cur->drive == k_writes) break;
    }
    writer.join();

    EXPECT_EQ(torn.load(), 0);
    EXPECT_GT(conf + prop, 0);
    // Several writes can merge into one take-over when the audio side is slower, so there may be
    // fewer take-overs than writes but not more.
    EXPECT_LE(conf + prop, k_writes);
    // The contexts swap roles at each conf, so the calls are spread over both and only their sum
    // can match.
    const int conf_runs = counting<LIM_PARAM>(dsp, k_grp_lim, 0).conf_calls + counting<LIM_PARAM>(dsp, k_grp_lim, 1).conf_calls;
    EXPECT_EQ(conf_runs, conf);
    EXPECT_EQ(ol[10], 0.25f);
}

} // namespace
} // namespace enginetest
