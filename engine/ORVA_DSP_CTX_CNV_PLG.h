#pragma once
// The convolution designer ("CNV_PLG", one context). It runs on the update
// side only: the product core fills `CNV_PLG_PARAM`, copies a slot's impulse
// response into the slot's source buffer and calls "LEN" (sizes the slot's
// buffers) and "DATA" (transforms, normalises, publishes and analyses the
// result for the display) directly (`UPD_PROC::call_fn`).
//
// Publication: each slot has two response copies and a flip word whose bit 0
// names the published one. "DATA" writes only the other copy and flips only
// after a successful normalisation; "LEN" resizes only the unpublished copy,
// so the published copy keeps its samples, length and channel count until a
// new result replaces it. The processing context loads the published copy
// into its convolvers on the update side (`published`), so no buffer here is
// ever read by the audio thread.
//
// Threads: every function runs on the update side (timer 0); the transforms
// may fan out over worker threads that are joined before "DATA" returns.

#include "dsplib/v_mbuf.h"
#include "engine/DSP_Params.h"
#include "engine/I_DSP_CTX_BASE.h"

#include <atomic>
#include <cstdint>

namespace QEV::DSP::IMPL {

class ORVA_DSP_CTX_CNV_PLG final : public Param_Ctx<CNV_PLG_PARAM> {
public:
    enum : int32_t { k_fn_len = 0, k_fn_data = 1 };
    /// `get_buf` kinds: slot spectrum (UI), source response, published response.
    enum : int32_t { k_buf_ui = 0, k_buf_ir_s = 1, k_buf_ir_t = 2 };
    /// Elements of a slot's spectrum buffer: the frequency axis, then the dB
    /// magnitude of channels 0..3.
    static constexpr int32_t k_ui_planes = 1 + k_cnv_max_channels;

    /// A slot's published response as the processing context loads it; the
    /// pointers stay valid until the next "DATA" of the slot publishes.
    struct Published {
        const float* ch[k_cnv_max_channels] = {};
        int32_t len = 0;         ///< samples per channel (0: nothing published)
        int32_t nch = 0;         ///< channels
        uint64_t generation = 0; ///< changes with every publication
    };

    ORVA_DSP_CTX_CNV_PLG();
    ~ORVA_DSP_CTX_CNV_PLG() override;

    /// Names the procedure "dsp(cn)" and registers "LEN" and "DATA" with one
    /// entry per slot (called directly); every slot starts with LEN 0,
    /// NCH 2, ON 0, MIX 0 and flip word 0.
    void init_upd_proc() override;
    /// Kind 0: element `channel` (0..4) of the slot's spectrum; kind 1:
    /// channel `channel` (0..3) of the source buffer; kind 2: that channel
    /// of the published copy. Null for anything else, also for a slot or
    /// channel out of range. [main-thread, timer-thread & update side]
    float* get_buf(int32_t kind, int32_t slot, int32_t channel) noexcept override;

    /// "LEN": gives the slot's source buffer and its unpublished copy LEN
    /// samples per channel (zeroed when storage was allocated; a buffer of
    /// unchanged length keeps its samples). A LEN beyond k_cnv_max_len is
    /// refused with an error line. [main-thread, timer-thread & update side]
    void update_conv_len(int32_t slot);
    /// "DATA": nothing for LEN 0 ("[NO DATA]"); otherwise transforms the
    /// slot (`transform_conv_data`) and analyses the published copy for the
    /// display (`update_conv_data_ui`), whether or not the slot is on.
    /// [main-thread, timer-thread & update side]
    void update_conv_data(int32_t slot);
    /// Copies the source into the unpublished copy, runs TF0 then TF1,
    /// normalises the mean |X|^2 over all bins and channels to 1 and
    /// publishes. A silent or non-finite result, buffers not sized for LEN,
    /// or a transform that ran out of storage publish nothing: the previous
    /// copy stays published. [main-thread, timer-thread & update side]
    void transform_conv_data(int32_t slot);
    /// The published copy's spectrum: frequency axis (step rate / (N - 1))
    /// and 20 log10 |X| per channel for N/2 + 1 bins, N = the analysed FFT
    /// size; FD_N of the slot record takes N/2 + 1 (0 with nothing
    /// published). [main-thread, timer-thread & update side]
    void update_conv_data_ui(int32_t slot);

    /// Bit 0 names the slot's published response copy.
    int32_t flip(int32_t slot) const noexcept;
    Published published(int32_t slot) const noexcept;

    /// Processors the transform fan-out assumes; 0 (the default) asks the
    /// system. Tests pin it to compare serial and threaded runs.
    void set_processor_count(int32_t n) noexcept { processors_ = n; }
    int32_t processor_count() const noexcept;


private:
    using buf_type = vbuf::v_mbuf<vtt::f32x4>;

    /// Copy index of (slot, copy): copy 0 of slots 0..3, then copy 1.
    static int32_t copy_index(int32_t slot, int32_t copy) noexcept { return copy * k_cnv_slots + slot; }
    /// Sizes every element of `b` to len samples; false without storage.
    static bool size_buffer(buf_type& b, int32_t len);

    buf_type ui_[k_cnv_slots];
    buf_type ir_s_[k_cnv_slots];
    buf_type ir_t_[2 * k_cnv_slots];
    int32_t t_len_[2 * k_cnv_slots] = {};
    int32_t t_nch_[2 * k_cnv_slots] = {};
    uint64_t t_gen_[2 * k_cnv_slots] = {};
    uint64_t generation_ = 0;
    int32_t processors_ = 0;
    std::atomic<int32_t> flip_[k_cnv_slots] = {};
};

} // namespace QEV::DSP::IMPL
