// The multiband-edit curves ("MBE") and the hearing-correction filter:
// length ("FLT LEN"), target and design ("FLT DATA") and the hand-over to the
// convolution context ("FLT DSP SYNC").

#include "product/ORVA.h"

#include "engine/ORVA_DSP.h"
#include "engine/ORVA_DSP_CTX_HC_PLG.h"
#include "engine/ORVA_DSP_CTX_HC_PROC.h"
#include "foundation/Debug_Log.h"
#include "params/List_Index.h"
#include "product/MBE_Band_Set.h"

#include <algorithm>
#include <cmath>
#include <mutex>

namespace QEV::CORE::IMPL {
namespace {

// Indexed by the set number in the closing log line of update_mbe(), so the order has to follow
// the numbering of the EQ sets.
constexpr const char* k_eq_set_names[k_eq_set_count] = {"REF", "HTB", "MS_M", "MS_S", "LR-P", "LR-L", "LR-R", "CR"};
// Indexed by the clamped stereo mode when update_hc_flt_data() logs its settings; a new mode needs
// a name here and a wider clamp in both functions that read the mode.
constexpr const char* k_stereo_mode_names[3] = {"MS", "LR_C", "LR_S"};

// A parameter that is not a list reads as entry 0, so callers get the first choice rather than an
// unrelated value.
int32_t list_index(const PRM::Param& p) { return p.type == PRM::Param::k_list ? p.cur.list_index : 0; }

} // namespace

// The block is a quarter of the filter, capped at the base block and never below 64. With a base
// block of 512, a 4096-tap filter gives min(512, 1024) = 512, a 1024-tap one gives 256, and a
// 128-tap one gives 32, raised to 64.
int32_t hc_block_size_for(int32_t base_block, int32_t fir_len) noexcept {
    return std::max(64, std::min(base_block, fir_len / 4));
}

// Fills the set's weight plane over the whole grid: a constant for fewer than two bands, otherwise
// a curve copied from an identical set or evaluated from the bands. Does nothing until the grid's
// planes exist.
void ORVA::update_mbe(int set) {
    if (set < 0 || set >= k_eq_set_count || !grid_ready()) return;
    auto& log = dlog();
    const bool detail = log.is_enabled("MBE", 1);
    const int32_t b = read_band_count(param(grp_band_num, set));
    float* curve = xs_plane(xs_mbe + set);
    const auto s = static_cast<std::size_t>(set);
    // Dropped before the plane is rewritten, so that no other set copies from it on the strength
    // of old bands. The single-band return below leaves it null, which keeps flat sets out of the
    // sharing.
    mbe_evaluated_plane_[s] = nullptr;
    if (b < 2) {
        const float v = param(grp_band_p, set, 0, 0).get_plain_value();
        std::fill(curve, curve + xs_len_fd, v);
        if (detail) log.print(0, "B[0] P = %g", static_cast<double>(v));
        return;
    }
    MBE_Band_Set bands;
    bands.resize(b);
    for (int32_t i = 0; i < b; ++i) {
        const auto u = static_cast<std::size_t>(i);
        // Only the first b - 1 bands have an edge parameter; the last one ends at the top of the
        // grid. With b = 3, bands 0 and 1 read theirs and band 2 gets k_xs_max_fq.
        bands.edge[u] = i < b - 1 ? param(grp_band_fq, set, i).get_plain_value() : k_xs_max_fq;
        bands.value[u] = param(grp_band_p, set, i, 0).get_plain_value();
        bands.q_lo[u] = param(grp_band_p, set, i, 1).get_plain_value();
        bands.q_hi[u] = param(grp_band_p, set, i, 2).get_plain_value();
        if (detail) {
            log.print(0, "B[%02d]", i);
            log.print(1, "fq = %g, mx = %g", static_cast<double>(bands.edge[u]), static_cast<double>(bands.value[u]));
            log.print(1, "q = %g, %g", static_cast<double>(bands.q_lo[u]), static_cast<double>(bands.q_hi[u]));
        }
    }
    // The sets of a new instance (and sets left alike) have equal bands:
    // one evaluation serves them all.
    const float* same = nullptr;
    // A set qualifies only if its recorded plane is still its current one and its bands compare
    // equal. The pointer check rejects sets that are flat or not yet evaluated since the grid was
    // last run.
    for (int32_t other = 0; other < k_eq_set_count && !same; ++other) {
        const auto o = static_cast<std::size_t>(other);
        if (other != set && mbe_evaluated_plane_[o] == xs_plane(xs_mbe + other) && mbe_evaluated_[o] == bands)
            same = mbe_evaluated_plane_[o];
    }
    if (same) std::copy(same, same + xs_len_fd, curve);
    else bands.eval(xs_plane(xs_grid), curve, xs_len_fd);
    // Recorded only once the curve is complete. `bands` is moved from here, so the log line below
    // uses `b`.
    mbe_evaluated_[s] = std::move(bands);
    mbe_evaluated_plane_[s] = curve;
    if (detail) log.print(0, "MBE[%d][%s] NB = %d", set, k_eq_set_names[set], b);
}

// Both lengths are stored even when there is no designer, because the grid update and the
// hand-over to the processing context read fir_len_ themselves.
void ORVA::update_fir_len() {
    const int32_t k = read_fir_size_index(param(grp_hc, fir_size));
    const int32_t n = read_fir_length(param(grp_hc, fir_size));
    fir_len_ = n;
    // A real signal of n samples has n / 2 + 1 distinct frequency bins, e.g. 2049 for 4096.
    fd_len_ = n / 2 + 1;
    const double rate = sample_rate_now();
    auto& log = dlog();
    if (log.is_enabled("HC.FLT.LEN", 1)) {
        log.print(0, "ORVA::update_fir_len()");
        log.print(1, "TD LEN = %d (%d)", n, k);
        log.print(1, "FD LEN(CX) = %d", fd_len_);
    }
    DSP::IMPL::ORVA_DSP_CTX_HC_PLG* designer = hc_designer();
    if (!designer) return;
    designer->param.fir_len = n;
    designer->param.sample_rate = rate;
    designer->upd.call_fn(DSP::IMPL::ORVA_DSP_CTX_HC_PLG::k_fn_len, 0, 0);
}

// Gathers the settings, computes the corrected curves on the grid, smooths them and passes the
// result to the designer. The planes are updated even if there is no designer to take them.
void ORVA::update_hc_flt_data() {
    if (!grid_ready()) return;
    HC_Target_Settings s;
    const float stereo_corr = param(grp_hc, max_stereo_corr).get_plain_value();
    // Turns the decibel limit into a linear ratio; 0 dB gives 1.
    s.stereo_limit = std::exp2(k_db_to_log2 * stereo_corr);
    // Any list entry other than the first means two profiles.
    s.profiles = list_index(param(grp_hc, ht_mode)) != 0 ? 2 : 1;
    const bool min_phase = list_index(param(grp_hc, filter_mode)) == 1;
    s.stereo_mode = clamped_list_index(param(grp_hc, stereo_mode), stereo_ms, stereo_lr_s, stereo_ms);
    s.ht_blend = param(grp_hc, ht_blend).get_plain_value();
    s.lr_mono = param(grp_hc, glob_lr_mono).get_plain_value();
    s.max_corr_db = param(grp_hc, max_corr_db).get_plain_value();
    s.corr_up = param(grp_hc, glob_corr_up).get_plain_value();
    s.corr_down = param(grp_hc, glob_corr_down).get_plain_value();
    const float smooth_amount = param(grp_hc, smooth).get_plain_value();
    const double rate = sample_rate_now();

    auto& log = dlog();
    if (log.is_enabled("HC.FLT", 1)) {
        print_line(0, "[FIR FLT]");
        log.print(1, "MIN PHASE = %d", min_phase ? 1 : 0);
        log.print(1, "STEREO MODE = [%s]", k_stereo_mode_names[s.stereo_mode]);
        log.print(1, "GLOBAL CORR = %g (UP), %g (DOWN) dB", static_cast<double>(s.corr_up),
                  static_cast<double>(s.corr_down));
        log.print(1, "MAX CORR DIFF = %g dB", static_cast<double>(s.max_corr_db));
        log.print(1, "MAX LR CORR DIFF = %g, %g dB", static_cast<double>(s.stereo_limit),
                  static_cast<double>(stereo_corr));
        log.print(1, "GLOBAL MONO = %g %%", 100.0 * s.lr_mono);
        log.print(1, "SMOOTH = %g %%", 100.0 * smooth_amount);
        log.print(1, "HT NUM = %d", s.profiles);
        log.print(1, "HT BLEND = %g %%", 100.0 * s.ht_blend);
        log.print(1, "SR = %g", rate);
    }

    HC_Profile_Start start;
    for (int p = 0; p < 2; ++p)
        for (int e = 0; e < 2; ++e) {
            start.usr_fq_min[p][e] = usr_fq_min[p][e];
            start.ref_min_usr_mag[p][e] = ref_min_usr_mag[p][e];
        }
    float* planes[k_xs_plane_count];
    // The table includes the grid plane, which is shared by every instance in the process, so code
    // given these pointers must not write to that one.
    for (int32_t k = 0; k < k_xs_plane_count; ++k) planes[k] = xs_plane(k);
    compute_hc_target(s, start, planes, xs_len_fd);
    // Smoothing reads the corrected planes and writes separate ones, so the unsmoothed curves stay
    // available.
    for (int e = 0; e < 2; ++e)
        smooth_curve(planes[xs_corrected + e], planes[xs_smoothed + e], xs_len_fd, smooth_amount,
                     static_cast<float>(rate));

    DSP::IMPL::ORVA_DSP_CTX_HC_PLG* designer = hc_designer();
    if (!designer) return;
    DSP::IMPL::HC_PLG_PARAM& block = designer->param;
    // The designer's length is set by the grid update; the smaller of the two keeps the copy
    // inside both buffers.
    const int32_t n = std::min(xs_len_fd, block.xs_len_fd);
    for (int e = 0; e < 2; ++e)
        if (block.target[e] && n > 0) std::copy(planes[xs_smoothed + e], planes[xs_smoothed + e] + n, block.target[e]);
    // The designer is told only MS or not MS. The difference between the two LR modes has already
    // gone into the target through s.stereo_mode.
    block.stereo = s.stereo_mode != stereo_ms ? 1 : 0;
    block.min_phase = min_phase;
    designer->upd.call_fn(DSP::IMPL::ORVA_DSP_CTX_HC_PLG::k_fn_data, 0, 0);
}

// Hands length, block size and stereo settings to the processing context. It relies on fir_len_,
// so update_fir_len() has to come first when the filter size changes.
void ORVA::update_hc_flt_dsp_sync() {
    const bool on = read_switch(param(grp_module, hc_on));
    const int32_t sp = clamped_list_index(param(grp_hc, stereo_mode), stereo_ms, stereo_lr_s, stereo_ms);
    const float beta = param(grp_hc, ms_blend).get_plain_value();
    const int32_t n = fir_len_;
    const int32_t b0 = base_block_size();
    const int32_t b = hc_block_size_for(b0, n);
    // Maps the blend linearly and in reverse: -1 gives 1, 0 gives 0.5 and 1 gives 0.
    const float rotation = static_cast<float>(0.5 - 0.5 * static_cast<double>(beta));
    const double rate = sample_rate_now(); // before the spare write: it takes the audio mutex

    auto& log = dlog();
    if (log.is_enabled("HC.FLT.DSP.SYNC", 1)) {
        log.print(0, "ORVA::update_hc_flt_dsp_sync()");
        log.print(1, "ON = %s", on ? "[X]" : "[ ]");
        log.print(1, "HC FLT LEN = %d", n);
        log.print(1, "MAX BLK SIZE = %d", n / 4);
        log.print(1, "BASE BLK SIZE = %d", b0);
        log.print(1, "BLK SIZE = %d", b);
        log.print(1, "SP_MODE = %d", sp);
        log.print(1, "MS BLEND = %g, DSP = %g", static_cast<double>(beta), static_cast<double>(rotation));
        log.print(1, "SP_MODE(DSP) = %s", sp != stereo_ms ? "LR" : "MS");
    }

    DSP::IMPL::ORVA_DSP* dsp = engine();
    if (!dsp) return;
    int32_t capacity = 0;
    {
        // The lock covers just this read and is released before the spare write opens; like the
        // sample rate above, nothing that needs audio_mutex is fetched during the write.
        std::lock_guard lock(audio_mutex); // the capacity changes under it
        capacity = dsp->block_capacity();
    }
    if (capacity < 1) {
        // Until the engine has block buffers every block passes through
        // unchanged, so a convolver built now would only be built again:
        // a plug-in's are sized at its activation, which runs this node
        // again with the host's block size.
        if (log.is_enabled("HC.FLT.DSP.SYNC", 1)) log.print(1, "[NO BLOCK BUFFERS YET]");
        return;
    }
    // Closing the write prepares the spare context's convolver from the
    // designer's published pair and hands it to the audio thread.
    DSP::IMPL::Spare_Write write(*dsp, DSP::k_grp_hc_proc);
    auto* block = write.block<DSP::IMPL::HC_PROC_PARAM>();
    if (!block) return;
    block->block_size = b;
    block->fir_len = n;
    block->sp_mode = sp != stereo_ms ? 1 : 0;
    block->rotation = rotation;
    block->on = on;
    block->sample_rate = rate;
    // The write closes when `write` goes out of scope, so every field of the block has to be set
    // by this point.
    write.raise(DSP::IMPL::ORVA_DSP_CTX_HC_PROC::k_fn_sync);
}

} // namespace QEV::CORE::IMPL
