#pragma once
// A product core that builds the real parameter table: its update
// operations only record their calls, its run-time inputs (colour names,
// preset kinds, file slots, view-page groups, sub-profiles, scale estimate)
// are small fixtures set in code.

#include "core/Core_Fixture.h"
#include "params/ORVA_Params.h"

#include <memory>
#include <string>
#include <vector>

namespace paramstest {

using QEV::CORE::Core;
using QEV::PRM::Param;
using QEV::PRM::Param_Table;

/// Records each update call as "name" or "name(i)".
class Recording_Ops : public QEV::CORE::IMPL::I_ORVA_Update_Ops {
public:
    void update_xs_buffer() override { rec("update_xs_buffer"); }
    void load_user_profile(int i) override { rec("load_user_profile", i); }
    void process_user_profile(int i) override { rec("process_user_profile", i); }
    void make_user_sub_profile(int i) override { rec("make_user_sub_profile", i); }
    void interpolate_user_data(int i) override { rec("interpolate_user_data", i); }
    void update_mbe(int i) override { rec("update_mbe", i); }
    void update_fir_len() override { rec("update_fir_len"); }
    void update_hc_flt_data() override { rec("update_hc_flt_data"); }
    void update_hc_flt_dsp_sync() override { rec("update_hc_flt_dsp_sync"); }
    void update_limiter_conf() override { rec("update_limiter_conf"); }
    void update_limiter_prop() override { rec("update_limiter_prop"); }
    void update_convo_file(int i) override { rec("update_convo_file", i); }
    void update_convo_dsp_prop(int i) override { rec("update_convo_dsp_prop", i); }
    void update_convo_tf_prop(int i) override { rec("update_convo_tf_prop", i); }
    void update_convo_dsp_sync() override { rec("update_convo_dsp_sync"); }
    void update_mix_prop() override { rec("update_mix_prop"); }
    void update_ui_data_display(int i) override { rec("update_ui_data_display", i); }
    void update_ui_mbe_display(int i) override { rec("update_ui_mbe_display", i); }
    void update_ui_cnv_display(int i) override { rec("update_ui_cnv_display", i); }

    std::vector<std::string> calls;

private:
    void rec(const char* name, int i = -1) {
        calls.push_back(i < 0 ? std::string(name) : std::string(name) + "(" + std::to_string(i) + ")");
    }
};

/// What the table is built from.
struct Table_Inputs {
    Str_List colors;        ///< colour names in colour-map order
    Str_List sub_profiles;  ///< names of the sub-profile list
    float scale_estimate = 0.75f;
};

Table_Inputs default_inputs();

class Decl_Core : public Core {
public:
    explicit Decl_Core(QEV::CORE::Deliverable deliverable = {})
        : Core(QEV::CORE::IMPL::k_orva_proc_count, deliverable) {}
    ~Decl_Core() override {
        testing::internal::CaptureStdout(); // the timers' stop notice
        close();
        testing::internal::GetCapturedStdout();
    }

    QEV::DSP::I_DSP* create_dsp() override { return new coretest::Fake_DSP; }
    void impl_init_info() override;
    void impl_init_file_types() override;
    void impl_init_param() override;

    Str_List sub_profiles;
    Recording_Ops ops;
    bool table_ok = false;
};

/// A core whose table is built without the core's start-up (no files, no
/// timers): the inputs are placed as `Core::init` would leave them.
struct Built_Table {
    explicit Built_Table(const Table_Inputs& in = default_inputs(), QEV::CORE::Deliverable deliverable = {});
    ~Built_Table();
    Decl_Core core;
    Param_Table& t() { return core.params(); }
    /// The parameter with this key; fails the test when there is none.
    Param& p(const std::string& key);
    float saved_estimate;
};

} // namespace paramstest
