/*
 * Binds the product core's update operations to the core's first five update procedures from two
 * constant tables. One gives the name, kind, start flag and function count of a procedure; the
 * other lists the functions, with a member pointer to the operation behind each. The registration
 * walks both in step with one running row number, so a row's place in the list decides which
 * procedure and function index it serves.
 */
#include "params/ORVA_Update_Procs.h"

#include "foundation/Debug_Log.h"

#include <iterator>

namespace QEV::CORE::IMPL {

namespace {

using Op0 = void (I_ORVA_Update_Ops::*)();
using Op1 = void (I_ORVA_Update_Ops::*)(int);

struct Proc_Row {
    const char* name;
    int32_t kind;
    int32_t initial_flag;
    int32_t fn_count;
};

// Exactly one of f0 and f1 is set, in line with the extent. The registration tests f0 and takes f1
// otherwise, so a row with both null would bind a null member pointer.
struct Fn_Row {
    int32_t proc;
    const char* name;
    int32_t extent; ///< 1: called as f(); above 1: f(i) for i < extent
    Op0 f0;
    Op1 f1;
};

using O = I_ORVA_Update_Ops;

// The counts cut the function list into rows 0 to 8, 9 to 10, 11 to 14, 15, and 16 to 18.
constexpr Proc_Row k_procs[k_orva_proc_count] = {
    {"HC", UPD_PROC::k_kind_dsp, 1, 9},  {"LIM", UPD_PROC::k_kind_dsp, 0, 2}, {"CNV", UPD_PROC::k_kind_dsp, 0, 4},
    {"MIX", UPD_PROC::k_kind_dsp, 0, 1}, {"UI", UPD_PROC::k_kind_ui, 0, 3},
};

// In procedure order, then function order: the row's position within its
// procedure is the function index of the enums in the header.
constexpr Fn_Row k_fns[] = {
    {proc_hc, "XS", 1, &O::update_xs_buffer, nullptr},
    {proc_hc, "HT User Data", 2, nullptr, &O::load_user_profile},
    {proc_hc, "PP User Data", 2, nullptr, &O::process_user_profile},
    {proc_hc, "SP User Data", 2, nullptr, &O::make_user_sub_profile},
    {proc_hc, "XS User Data", 2, nullptr, &O::interpolate_user_data},
    {proc_hc, "MBE", 8, nullptr, &O::update_mbe},
    {proc_hc, "FLT LEN", 1, &O::update_fir_len, nullptr},
    {proc_hc, "FLT DATA", 1, &O::update_hc_flt_data, nullptr},
    {proc_hc, "FLT DSP SYNC", 1, &O::update_hc_flt_dsp_sync, nullptr},
    {proc_lim, "CONF", 1, &O::update_limiter_conf, nullptr},
    {proc_lim, "PROP", 1, &O::update_limiter_prop, nullptr},
    {proc_cnv, "FILE", 4, nullptr, &O::update_convo_file},
    {proc_cnv, "PROP", 4, nullptr, &O::update_convo_dsp_prop},
    {proc_cnv, "TF", 4, nullptr, &O::update_convo_tf_prop},
    {proc_cnv, "DSP SYNC", 1, &O::update_convo_dsp_sync, nullptr},
    {proc_mix, "MIX", 1, &O::update_mix_prop, nullptr},
    {proc_ui, "DATA DISPLAY", 2, nullptr, &O::update_ui_data_display},
    {proc_ui, "MBE DISPLAY", 8, nullptr, &O::update_ui_mbe_display},
    {proc_ui, "CNV DISPLAY", 4, nullptr, &O::update_ui_cnv_display},
};

// 19 is 9 + 2 + 4 + 1 + 3, the sum of the counts above; a changed count needs a matching change
// here and in the list, or the running row leaves its procedure.
static_assert(std::size(k_fns) == 19);

} // namespace

bool register_update_procs(Core& core, I_ORVA_Update_Ops& ops) {
    if (core.upd_proc_count() < static_cast<std::size_t>(k_orva_proc_count)) {
        dlog().print_tag("core", 0, "error: the product needs %d update procedures, the core holds %d",
                         static_cast<int>(k_orva_proc_count), static_cast<int>(core.upd_proc_count()));
        return false;
    }
    // Carries on from one procedure to the next: function 0 of "CNV" is row 9 + 2 = 11.
    std::size_t row = 0;
    for (int32_t p = 0; p < k_orva_proc_count; ++p) {
        const Proc_Row& pr = k_procs[p];
        UPD_PROC& proc = core.upd_proc(static_cast<std::size_t>(p));
        proc.resize(static_cast<std::size_t>(pr.fn_count));
        proc.name = pr.name;
        for (int32_t f = 0; f < pr.fn_count; ++f, ++row) {
            const Fn_Row& fr = k_fns[row];
            UPD_FN& fn = proc.fn(static_cast<std::size_t>(f));
            fn.init(fr.name, fr.extent, 1);
            fn.type = -1; // never reached by the calls by DSP type
            fn.f0 = nullptr;
            fn.f1 = nullptr;
            fn.f2 = nullptr;
            if (fr.f0) fn.f0 = [&ops, op = fr.f0] { (ops.*op)(); };
            else fn.f1 = [&ops, op = fr.f1](int i) { (ops.*op)(i); };
        }
        proc.set_all(-1, pr.initial_flag);
        proc.kind = pr.kind;
    }
    return true;
}

} // namespace QEV::CORE::IMPL
