#pragma once
// The product core's update graph: five update procedures with nineteen
// update functions, each bound to one operation of the product core. A
// parameter change marks functions by procedure and function index (the
// enums below), and timer 0 runs the marked ones; the positions are the
// interface between the parameter mapping and the registration.
//
// The operations belong to the product core, which implements
// `I_ORVA_Update_Ops`; the registration only binds them. The core keeps the
// procedures for its lifetime; the bound callbacks point at the operations
// object without owning it, so it must outlive the core's update timer.

#include "core/Core.h"

#include <cstdint>

namespace QEV::CORE::IMPL {

enum ORVA_Proc : int32_t { proc_hc = 0, proc_lim = 1, proc_cnv = 2, proc_mix = 3, proc_ui = 4, k_orva_proc_count = 5 };

enum HC_Fn : int32_t {
    hc_xs = 0,
    hc_ht_user_data = 1,
    hc_pp_user_data = 2,
    hc_sp_user_data = 3,
    hc_xs_user_data = 4,
    hc_mbe = 5,
    hc_flt_len = 6,
    hc_flt_data = 7,
    hc_flt_dsp_sync = 8,
};
enum LIM_Fn : int32_t { lim_conf = 0, lim_prop = 1 };
enum CNV_Fn : int32_t { cnv_file = 0, cnv_prop = 1, cnv_tf = 2, cnv_dsp_sync = 3 };
enum MIX_Fn : int32_t { mix_mix = 0 };
enum UI_Fn : int32_t { ui_data_display = 0, ui_mbe_display = 1, ui_cnv_display = 2 };

/// The product core's update operations. f() operations take no index;
/// f(i) operations take the profile (0..1), EQ set (0..7), convolution slot
/// (0..3) or display (0 hearing correction, 1 hearing test). Called on timer
/// 0's thread ("UI" ones only while the UI is open), and once on the thread
/// that runs `Core::post_init`.
class I_ORVA_Update_Ops {
public:
    virtual ~I_ORVA_Update_Ops() = default;
    virtual void update_xs_buffer() = 0;
    virtual void load_user_profile(int profile) = 0;
    virtual void process_user_profile(int profile) = 0;
    virtual void make_user_sub_profile(int profile) = 0;
    virtual void interpolate_user_data(int profile) = 0;
    virtual void update_mbe(int set) = 0;
    virtual void update_fir_len() = 0;
    virtual void update_hc_flt_data() = 0;
    virtual void update_hc_flt_dsp_sync() = 0;
    virtual void update_limiter_conf() = 0;
    virtual void update_limiter_prop() = 0;
    virtual void update_convo_file(int slot) = 0;
    virtual void update_convo_dsp_prop(int slot) = 0;
    virtual void update_convo_tf_prop(int slot) = 0;
    virtual void update_convo_dsp_sync() = 0;
    virtual void update_mix_prop() = 0;
    virtual void update_ui_data_display(int display) = 0;
    virtual void update_ui_mbe_display(int set) = 0;
    virtual void update_ui_cnv_display(int slot) = 0;
};

/// Names the core's first five procedures "HC", "LIM", "CNV", "MIX" and
/// "UI", gives each exactly its functions (extra ones are dropped) bound to
/// `ops`, sets every "HC" flag (so the first run computes everything) and
/// clears the others, and sets the kinds (the "UI" one runs only with an
/// open UI). False, with a log line and nothing changed, when the core holds
/// fewer than five procedures. [main-thread & start-up, before the update timer runs]
[[nodiscard]] bool register_update_procs(Core& core, I_ORVA_Update_Ops& ops);

} // namespace QEV::CORE::IMPL
