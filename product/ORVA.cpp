// The product core object: construction and close, the parameter
// declarations with the start-up loaders, marking, and the file slots.

#include "product/ORVA.h"

#include "engine/ORVA_DSP.h"
#include "engine/ORVA_DSP_CTX_CNV_PLG.h"
#include "engine/ORVA_DSP_CTX_HC_PLG.h"
#include "foundation/Debug_Log.h"

namespace QEV::CORE::IMPL {

ORVA::ORVA(Deliverable deliverable) : Core(k_orva_proc_count, deliverable) {
    MB_XS.sync(); // a table of 32 empty planes until "XS" allocates them
    debug_mode = 1;
    for (const char* area : {"core", "core-audio", "sys", "iplug2"}) dlog().set_echo(area, true);
}

ORVA::~ORVA() {
    // Timer 0 runs the update operations on the members below: it stops (and
    // the engine goes) before any of them is released.
    close();
}

void ORVA::impl_init_param() {
    load_sub_profiles();
    Str_List names;
    names.reserve(sub_profiles_.size());
    for (const Sub_Profile& sp : sub_profiles_) names.push_back(sp.name);
    if (!init_orva_param_table(*this, names, *this))
        dlog().print_tag("core", 0, "error: the product parameters could not be declared");
    load_ref_data();
}

DSP::IMPL::ORVA_DSP* ORVA::engine() const noexcept { return dynamic_cast<DSP::IMPL::ORVA_DSP*>(dsp()); }

namespace {

/// The one context of group `group` as `Ctx`; null without it or when it is
/// of another type.
template <class Ctx>
Ctx* designer_ctx(DSP::IMPL::ORVA_DSP* dsp, int32_t group) noexcept {
    DSP::DSP_CTX_GROUP* g = dsp ? dsp->group(group) : nullptr;
    return g ? dynamic_cast<Ctx*>(g->spare()) : nullptr;
}

} // namespace

DSP::IMPL::ORVA_DSP_CTX_HC_PLG* ORVA::hc_designer() const noexcept {
    return designer_ctx<DSP::IMPL::ORVA_DSP_CTX_HC_PLG>(engine(), DSP::k_grp_hc_plg);
}

DSP::IMPL::ORVA_DSP_CTX_CNV_PLG* ORVA::cnv_designer() const noexcept {
    return designer_ctx<DSP::IMPL::ORVA_DSP_CTX_CNV_PLG>(engine(), DSP::k_grp_cnv_plg);
}

PRM::Param& ORVA::param(int32_t group, int32_t i, int32_t j, int32_t k) {
    return params().get_param(group, i, j, k);
}

double ORVA::sample_rate_now() {
    std::lock_guard lock(audio_mutex);
    return audio.sample_rate;
}

void ORVA::mark(int32_t proc, int32_t fn, int32_t entry) { upd_proc(static_cast<std::size_t>(proc)).set_flag(fn, entry, 0); }

void ORVA::mark_fn(int32_t proc, int32_t fn) { upd_proc(static_cast<std::size_t>(proc)).set_all(fn, 1); }

void ORVA::mark_filter_chain() {
    mark(proc_hc, hc_flt_len);
    mark(proc_hc, hc_flt_data);
    mark(proc_hc, hc_flt_dsp_sync);
    mark_fn(proc_ui, ui_data_display);
}

void ORVA::mark_all_updates() {
    for (int32_t p : {proc_hc, proc_cnv, proc_lim, proc_mix, proc_ui}) upd_proc(static_cast<std::size_t>(p)).set_all(-1, 1);
}

int32_t ORVA::get_file_slot_param(int32_t slot) {
    if (slot == 0 || slot == 1) return params().calc_index(2, grp_user_ht, slot, ht_profile_loc);
    if (slot >= 2 && slot <= 5) return params().calc_index(2, grp_convo_st, slot - 2, cnv_file_loc);
    return -1;
}

bool ORVA::set_file_slot(int32_t slot) {
    if (slot == 0 || slot == 1) set_user_profile_file(slot);
    else if (slot >= 2 && slot <= 5) set_convo_file(slot - 2);
    return true;
}

bool ORVA::grid_ready() const noexcept {
    return MB_XS.elem_len() == k_xs_len_fd && MB_XS.elem_i(k_xs_plane_count - 1) != nullptr;
}

const sz::string& ORVA::slot_root(int32_t slot) const {
    return file_slots_[static_cast<std::size_t>(slot)].root;
}

} // namespace QEV::CORE::IMPL
