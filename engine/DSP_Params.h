#pragma once
// The parameter blocks of the engine's context groups: plain records that the
// update side fills and the audio thread copies by assignment
// (`Param_Ctx::take_over_block`). Each group's record type is
// `Group_Block_t<group>`; `ORVA_DSP::spare_block` / `running_block` hand them
// out typed. Every context starts with its block all zeros.
//
// Groups of two ("HC_PROC", "CNV_PROC", "LIM") hand their blocks over through
// the spare context (DSP_CTX_GROUP.h). In the groups of one the block is the
// running one: the designer blocks ("HC_PLG", "CNV_PLG") are used on the
// update side only, and the mix block is written field by field while blocks
// run, through `store_shared` (the engine reads it with `load_shared`).

#include <atomic>
#include <cstdint>
#include <type_traits>

namespace QEV::DSP {

/// Context groups, in index order; the index is also the context type of
/// `new_ctx` and the group argument of `next_param` / `cur_param`.
enum DSP_GROUP : int32_t {
    k_grp_hc_plg = 0,
    k_grp_hc_proc = 1,
    k_grp_cnv_plg = 2,
    k_grp_cnv_proc = 3,
    k_grp_lim = 4,
    k_grp_mix = 5,
    k_group_count = 6,
};

/// Number of convolution slots.
inline constexpr int32_t k_cnv_slots = 4;
/// Most impulse-response channels a slot prepares and convolves.
inline constexpr int32_t k_cnv_max_channels = 4;
/// Longest impulse response a slot takes, in samples per channel (about
/// 21.8 s at 48 kHz); bounds the memory of the designer and the convolvers.
inline constexpr int32_t k_cnv_max_len = 1 << 20;

/// Relaxed atomic store / load of one field of a block that another thread
/// reads / writes at the same time (the mix block). [any-thread]
template <class T>
void store_shared(T& field, T value) noexcept {
    std::atomic_ref<T>(field).store(value, std::memory_order_relaxed);
}
template <class T>
T load_shared(const T& field) noexcept {
    return std::atomic_ref<T>(const_cast<T&>(field)).load(std::memory_order_relaxed);
}

namespace IMPL {

/// Hearing-correction filter designer ("HC_PLG").
struct HC_PLG_PARAM {
    double sample_rate = 0.0;
    int32_t xs_len_td = 0;      ///< grid length in the time domain (not used by the designer)
    int32_t xs_len_fd = 0;      ///< grid points per target curve (XS-N)
    float xs_max_fq = 0.0f;     ///< Hz, frequency of the last grid point
    float xs_fq_step = 0.0f;    ///< Hz (not used by the designer)
    int32_t fir_len = 0;        ///< FIR length N: 4096, 8192 or 16384
    int32_t stereo = 0;         ///< 1 when the stereo mode is not "MS" (not used by the designer)
    bool min_phase = false;     ///< design minimum-phase filters
    float* target[2] = {};      ///< target curves in dB (left, right), one value per grid point
    float* response[2] = {};    ///< dB response of the published filters, N/2 + 1 values
    float* bin_fq = nullptr;    ///< frequency of each response value, Hz
};

/// Hearing-correction convolution ("HC_PROC").
struct HC_PROC_PARAM {
    double sample_rate = 0.0;
    int32_t block_size = 0; ///< convolver block and head length
    int32_t fir_len = 0;    ///< length of the filter pair to load
    int32_t sp_mode = 0;    ///< 0 "MS" (rotate around the convolver), 1 "LR"
    float rotation = 0.0f;  ///< quarter turns, 0..1
    bool on = false;
};

/// One convolution slot of the designer's block.
struct CNV_PLG_SLOT {
    int32_t len = 0;       ///< impulse-response length in samples, 0 = no data
    int32_t nch = 0;       ///< channels to prepare and convolve (at most 4)
    int32_t nch_f = 0;     ///< channels of the file
    uint8_t on = 0;        ///< the slot plays
    float mix = 0.0f;      ///< wet share 0..1
    float sr = 0.0f;       ///< Hz, for the transforms
    uint32_t tf[2] = {};   ///< transform kinds
    uint8_t tf_on[2] = {}; ///< transforms on
    float p[2][8] = {};    ///< normalised transform parameters
    int32_t fd_n = 0;      ///< spectrum bins of the slot's display buffer
};

/// The block of a group of the four convolution slots.
template <class Slot>
struct CNV_SLOTS_PARAM {
    double sample_rate = 0.0;
    Slot slot[k_cnv_slots];
    uint8_t glob_on = 0; ///< the slots play at all
};

/// Convolution designer ("CNV_PLG").
using CNV_PLG_PARAM = CNV_SLOTS_PARAM<CNV_PLG_SLOT>;

/// One convolution slot of the processing block.
struct CNV_PROC_SLOT {
    int32_t len = 0;
    int32_t nch = 0;
    uint8_t on = 0;
    float mix = 0.0f;
    int32_t block_size = 0; ///< block and head length of the slot's convolvers
};

/// Convolution processing ("CNV_PROC").
using CNV_PROC_PARAM = CNV_SLOTS_PARAM<CNV_PROC_SLOT>;

/// Look-ahead limiter ("LIM").
struct LIM_PARAM {
    double sample_rate = 0.0;
    uint8_t on = 0;
    double drive = 0.0; ///< linear gain ahead of the limiter
    double character = 0.0;
    double transient = 0.0;
    double link = 0.0; ///< channel link 0..1
    uint8_t auto_env = 0;
    int32_t look_ahead = 0; ///< samples; written by the limiter's configuration
};

/// Gain stage ("MIX"); written field by field with `store_shared`.
struct MIX_PARAM {
    double sample_rate = 0.0;
    float in_gain = 0.0f;  ///< linear
    float out_gain = 0.0f; ///< linear
};

/// The block type of each group: `Group_Block_t<k_grp_lim>` is `LIM_PARAM`.
template <DSP_GROUP g>
struct Group_Block;
template <> struct Group_Block<k_grp_hc_plg> { using type = HC_PLG_PARAM; };
template <> struct Group_Block<k_grp_hc_proc> { using type = HC_PROC_PARAM; };
template <> struct Group_Block<k_grp_cnv_plg> { using type = CNV_PLG_PARAM; };
template <> struct Group_Block<k_grp_cnv_proc> { using type = CNV_PROC_PARAM; };
template <> struct Group_Block<k_grp_lim> { using type = LIM_PARAM; };
template <> struct Group_Block<k_grp_mix> { using type = MIX_PARAM; };
template <DSP_GROUP g>
using Group_Block_t = typename Group_Block<g>::type;

static_assert(std::is_trivially_copyable_v<HC_PLG_PARAM> && std::is_trivially_copyable_v<HC_PROC_PARAM> &&
              std::is_trivially_copyable_v<CNV_PLG_PARAM> && std::is_trivially_copyable_v<CNV_PROC_PARAM> &&
              std::is_trivially_copyable_v<LIM_PARAM> && std::is_trivially_copyable_v<MIX_PARAM>);

} // namespace IMPL
} // namespace QEV::DSP
