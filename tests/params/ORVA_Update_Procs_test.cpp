// Registration of the product's update procedures: names, extents, kinds,
// initial flags, the calls they make and the first run's order.

#include "params/Params_Fixture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace paramstest {
namespace {

using namespace QEV::CORE;
using namespace QEV::CORE::IMPL;

struct Fn_Expect {
    int32_t proc;
    int32_t fn;
    const char* name;
    int32_t rows;
};

const Fn_Expect k_expected[] = {
    {0, 0, "XS", 1},          {0, 1, "HT User Data", 2}, {0, 2, "PP User Data", 2}, {0, 3, "SP User Data", 2},
    {0, 4, "XS User Data", 2}, {0, 5, "MBE", 8},          {0, 6, "FLT LEN", 1},      {0, 7, "FLT DATA", 1},
    {0, 8, "FLT DSP SYNC", 1}, {1, 0, "CONF", 1},         {1, 1, "PROP", 1},         {2, 0, "FILE", 4},
    {2, 1, "PROP", 4},         {2, 2, "TF", 4},           {2, 3, "DSP SYNC", 1},     {3, 0, "MIX", 1},
    {4, 0, "DATA DISPLAY", 2}, {4, 1, "MBE DISPLAY", 8},  {4, 2, "CNV DISPLAY", 4},
};

class Registered : public testing::Test {
protected:
    Decl_Core core;
    Recording_Ops& ops = core.ops;
    void SetUp() override {
        // A procedure that already holds more functions ends with the listed ones.
        core.upd_proc(proc_lim).resize(7);
        core.upd_proc(proc_lim).fn(6).init("stale", 3, 1);
        ASSERT_TRUE(register_update_procs(core, ops));
    }
};

TEST_F(Registered, NamesExtentsKindsAndFlags) {
    const char* names[5] = {"HC", "LIM", "CNV", "MIX", "UI"};
    const std::size_t counts[5] = {9, 2, 4, 1, 3};
    for (int p = 0; p < 5; ++p) {
        EXPECT_EQ(std::string(as_view(core.upd_proc(p).name)), names[p]);
        EXPECT_EQ(core.upd_proc(p).size(), counts[p]);
        EXPECT_EQ(core.upd_proc(p).kind, p == 4 ? 1 : 0);
    }
    for (const Fn_Expect& e : k_expected) {
        const UPD_FN& f = core.upd_proc(e.proc).fn(e.fn);
        SCOPED_TRACE(e.name);
        EXPECT_EQ(std::string(as_view(f.name)), e.name);
        EXPECT_EQ(f.rows, e.rows);
        EXPECT_EQ(f.cols, 1);
        EXPECT_EQ(f.arity, e.rows == 1 ? 0 : 1);
        EXPECT_EQ(f.type, -1);
        for (int32_t i = 0; i < f.rows; ++i) EXPECT_EQ(f.flag_value(i, 0), e.proc == proc_hc ? 1 : 0);
    }
}

TEST_F(Registered, FunctionsCallTheirOperationWithTheIndex) {
    core.upd_proc(proc_hc).set_all(-1, 0);
    core.upd_proc(proc_hc).set_all(hc_mbe, 1);
    core.upd_proc(proc_hc).run();
    core.upd_proc(proc_ui).set_all(ui_data_display, 1);
    core.upd_proc(proc_ui).run();
    core.upd_proc(proc_cnv).set_flag(cnv_tf, 3, 0);
    core.upd_proc(proc_cnv).set_flag(cnv_dsp_sync, 0, 0);
    core.upd_proc(proc_cnv).run();
    core.upd_proc(proc_lim).set_flag(lim_prop, 0, 0);
    core.upd_proc(proc_lim).run();
    core.upd_proc(proc_mix).set_all(mix_mix, 1);
    core.upd_proc(proc_mix).run();
    const std::vector<std::string> expected = {
        "update_mbe(0)",          "update_mbe(1)",         "update_mbe(2)",        "update_mbe(3)",
        "update_mbe(4)",          "update_mbe(5)",         "update_mbe(6)",        "update_mbe(7)",
        "update_ui_data_display(0)", "update_ui_data_display(1)", "update_convo_tf_prop(3)",
        "update_convo_dsp_sync",  "update_limiter_prop",   "update_mix_prop",
    };
    EXPECT_EQ(ops.calls, expected);
}

TEST_F(Registered, FirstRunComputesEveryHearingCorrectionFunctionInOrder) {
    for (int p = 0; p < 5; ++p) core.upd_proc(p).run();
    const std::vector<std::string> expected = {
        "update_xs_buffer",      "load_user_profile(0)",     "load_user_profile(1)",  "process_user_profile(0)",
        "process_user_profile(1)", "make_user_sub_profile(0)", "make_user_sub_profile(1)",
        "interpolate_user_data(0)", "interpolate_user_data(1)", "update_mbe(0)", "update_mbe(1)", "update_mbe(2)",
        "update_mbe(3)",         "update_mbe(4)",            "update_mbe(5)",         "update_mbe(6)",
        "update_mbe(7)",         "update_fir_len",           "update_hc_flt_data",    "update_hc_flt_dsp_sync",
    };
    EXPECT_EQ(ops.calls, expected);
}

TEST(Update_Registration, RefusedWhenTheCoreHasTooFewProcedures) {
    struct Small_Core : Core {
        Small_Core() : Core(2) {}
        ~Small_Core() override { close(); }
        QEV::DSP::I_DSP* create_dsp() override { return nullptr; }
    } core;
    Recording_Ops ops;
    EXPECT_FALSE(register_update_procs(core, ops));
    EXPECT_EQ(core.upd_proc(0).size(), 0u);
}

} // namespace
} // namespace paramstest
