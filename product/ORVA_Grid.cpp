// The frequency grid ("XS") and the start-up loaders of the reference curve
// and the sub-profile list.

#include "product/ORVA.h"

#include "dsplib/intp_monotone_cubic.h"
#include "engine/ORVA_DSP.h"
#include "engine/ORVA_DSP_CTX_HC_PLG.h"
#include "foundation/Debug_Log.h"

#include <algorithm>
#include <exception>
#include <new>
#include <vector>

namespace QEV::CORE::IMPL {

namespace {

/// The grid's frequencies, alike in every instance: made once for the
/// process and never changed, so every instance's grid plane is this one.
const float* shared_grid_plane() {
    static const std::vector<float> grid = [] {
        std::vector<float> g(static_cast<std::size_t>(ORVA::k_xs_len_fd));
        for (int32_t i = 0; i < ORVA::k_xs_len_fd; ++i) g[static_cast<std::size_t>(i)] = static_cast<float>(i) * ORVA::k_xs_fq_step;
        return g;
    }();
    return grid.data();
}

} // namespace

float* ORVA::xs_plane(int32_t k) const noexcept {
    // Read-only, shared by every instance (nothing writes the grid plane).
    if (k == xs_grid) return MB_XS.elem_len() == k_xs_len_fd ? const_cast<float*>(shared_grid_plane()) : nullptr;
    return MB_XS.elem_i(k);
}

void ORVA::update_xs_buffer() {
    xs_len_td = k_xs_len_td;
    xs_len_fd = k_xs_len_fd;
    xs_max_fq = k_xs_max_fq;
    xs_fq_step = k_xs_fq_step;
    MB_XS.set_name("MB_XS");
    // A run of the grid writes the planes anew: the EQ sets' weights are
    // evaluated again (the first set of each kind) before any is copied.
    mbe_evaluated_plane_.fill(nullptr);
    if (MB_XS.elem_len() != xs_len_fd || !MB_XS.elem_i(k_xs_plane_count - 1)) {
        MB_XS.set_elem_len(xs_len_fd);
        for (int32_t k = 0; k < k_xs_plane_count; ++k) {
            if (k == xs_grid) continue; // the process's one grid plane

            float* block = new (std::nothrow) float[static_cast<std::size_t>(xs_len_fd)];
            if (!block) {
                // The grid stays incomplete: every node that needs it does nothing.
                dlog().print_tag("core", 0, "error: no memory for the frequency grid");
                MB_XS.set_elem_len(0);
                return;
            }
            MB_XS.set_elem(k, 0, 0, 0, block);
        }
    }
    // Every plane but these is written whole next: the reference below, the
    // user curves, the multiband-edit weights and the target's planes by the
    // functions that follow this one in its procedure (all marked with it).
    // The second profile's planes are written only while two profiles are in
    // use, so they start at 0 dB. Writing zeros into the others first would
    // only touch 1 MiB per instance.
    const auto n = static_cast<std::size_t>(xs_len_fd);
    for (int32_t k : {xs_ref_adj + 2, xs_ref_adj + 3, xs_loss + 2, xs_loss + 3})
        std::fill(xs_plane(k), xs_plane(k) + n, 0.0f);
    const float* grid = xs_plane(xs_grid);
    vdsp::intp_monotone_cubic(1, ref_.fq.data(), ref_.mag.data(), static_cast<int32_t>(ref_.fq.size()), grid,
                              xs_plane(xs_ref), xs_len_fd, 1);

    auto& log = dlog();
    if (log.is_enabled("XS.BUF", 1)) {
        log.print(0, "[XS BUF]");
        log.print(1, "FQ = [%g, %g]", 0.0, static_cast<double>(xs_max_fq));
        log.print(1, "XS LEN = %d (TIME DOMAIN)", xs_len_td);
        log.print(1, "XS LEN = %d (FREQ DOMAIN)", xs_len_fd);
    }

    const double rate = sample_rate_now();
    DSP::IMPL::ORVA_DSP* dsp = engine();
    DSP::DSP_CTX_GROUP* group = dsp ? dsp->group(DSP::k_grp_hc_plg) : nullptr;
    DSP::I_DSP_CTX_BASE* designer = group ? group->spare() : nullptr;
    DSP::IMPL::HC_PLG_PARAM* block = dsp ? dsp->spare_block<DSP::k_grp_hc_plg>() : nullptr;
    if (!designer || !block) return;
    block->fir_len = fir_len_;
    block->xs_len_td = xs_len_td;
    block->xs_len_fd = xs_len_fd;
    block->xs_max_fq = xs_max_fq;
    block->xs_fq_step = xs_fq_step;
    block->sample_rate = rate;
    designer->upd.call_fn(DSP::IMPL::ORVA_DSP_CTX_HC_PLG::k_fn_xs, 0, 0);
}

void ORVA::load_ref_data() {
    sz::string path = folder(res_dir);
    path.append("/h_ref.csv");
    path = readable_data_file(path);
    std::string error;
    Ref_Curve curve;
    int32_t status = k_data_invalid;
    try {
        status = load_ref_curve(path, curve, error);
    } catch (const std::exception& e) {
        error = e.what();
    }
    if (status != k_data_ok) {
        // Without a reference the grid holds 0 dB: profiles are corrected
        // against normal hearing.
        dlog().print_tag("core", 0, "error: reference curve [%s] not loaded: %s", path.c_str(), error.c_str());
        curve = Ref_Curve{};
    }
    ref_ = std::move(curve);
    auto& log = dlog();
    if (log.is_enabled("LOAD.REF.DATA", 1)) {
        log.print(0, "[REF DATA][%d]", static_cast<int>(ref_.fq.size()));
        log.print(1, "MAG  = [%g, %g] dB", static_cast<double>(ref_.mag_min), static_cast<double>(ref_.mag_max));
        log.print(1, "FREQ = [%g, %g] hz", static_cast<double>(ref_.fq_min), static_cast<double>(ref_.fq_max));
    }
}

bool ORVA::load_sub_profiles() {
    sz::string path = folder(res_dir);
    path.append("/sub_profiles.yaml");
    path = readable_data_file(path);
    auto& log = dlog();
    const bool detail = log.is_enabled("LOAD.HT.SUBPROFILES", 1);
    if (detail) {
        log.print(0, "Loading sub profiles from");
        log.print(1, "[%s]", path.c_str());
    }
    std::string error;
    int32_t status = k_data_invalid;
    try {
        status = load_sub_profiles_file(path, sub_profiles_, error);
    } catch (const std::exception& e) {
        error = e.what();
    }
    if (status != k_data_ok) {
        log.print_tag("core", 0, "error: sub-profile list [%s] not loaded: %s", path.c_str(), error.c_str());
        return false;
    }
    if (!error.empty()) log.print_tag("core", 0, "warning: sub-profile list [%s]: %s", path.c_str(), error.c_str());
    if (log.is_enabled("LOAD.HT.SUBPROFILES", 2)) {
        for (std::size_t e = 0; e < sub_profiles_.size(); ++e) {
            log.print(1, "[%s][%03d]", sub_profiles_[e].name.c_str(), static_cast<int>(e));
            for (std::size_t k = 0; k < sub_profiles_[e].fq.size(); ++k)
                log.print(2, "[%02d] = %g", static_cast<int>(k), static_cast<double>(sub_profiles_[e].fq[k]));
        }
    }
    return true;
}

void ORVA::on_factory_data_changed() {
    // The reference curve is read again and every curve rebuilt from it; the
    // profiles are read again by their update functions. The sub-profile
    // choices stay as declared.
    load_ref_data();
    mark_all_updates();
}

} // namespace QEV::CORE::IMPL
