#pragma once
// The hearing-correction filter designer ("HC_PLG", one context). It runs on
// the update side only: the product core fills `HC_PLG_PARAM` and calls the
// update functions "XS" (size the target planes for the grid), "LEN" (size
// the FFT and buffers for the FIR length) and "DATA" (design and publish)
// directly (`UPD_PROC::call_fn`).
//
// Design of one channel, FIR length N: the target curve (dB on the grid) is
// sampled at the N/2 + 1 bins (spacing sr / (N - 1), each bin taking the
// grid point at or below it, the last grid value beyond the grid), turned
// into magnitudes, inverse transformed with zero phase, centred at N/2,
// windowed (symmetric three-term Nuttall) and, in minimum-phase mode,
// converted to minimum phase. Both channels are scaled by the inverse RMS of
// the target magnitudes, so a common level in the targets does not change
// the filters.
//
// Publication: the pair goes into the output buffer that is not published
// (flip bit 0 names the published one), non-finite samples as 0, and the flip
// bit changes only after the complete copy. The hearing-correction
// convolution copies the published pair into its own convolver when it
// prepares a take-over, on the update side; the audio thread never reads this
// context.
//
// Minimum phase: each channel has its own conversion plan, set up at the
// first minimum-phase design of a length and reused after that, so repeated
// designs allocate nothing. The two conversions are independent; the right
// one runs on a helper thread of this context (started at the first
// minimum-phase design, joined when the context goes) while the calling
// thread converts the left one, and the design waits for both before it
// goes on.

#include "dsplib/fft_hc.h"
#include "dsplib/v_mbuf.h"
#include "engine/DSP_Params.h"
#include "engine/I_DSP_CTX_BASE.h"

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace QEV::DSP::IMPL {

class ORVA_DSP_CTX_HC_PLG final : public Param_Ctx<HC_PLG_PARAM> {
public:
    enum : int32_t { k_fn_xs = 0, k_fn_len = 1, k_fn_data = 2 };
    /// Stages of the work buffer [channel][stage].
    enum Stage : int32_t {
        k_target_spec = 0, ///< target magnitudes, interleaved then half-complex (N + 8)
        k_zero_phase = 1,  ///< zero-phase response (N)
        k_linear = 2,      ///< centred, windowed: the linear-phase FIR (N)
        k_minimum = 3,     ///< its minimum-phase version (N)
        k_fir_spec = 4,    ///< spectrum of the final FIR, half-complex then interleaved (N + 8)
        k_response = 5,    ///< its magnitude in dB (N/2 + 1)
        k_bin_fq = 6,      ///< bin frequencies, Hz (N/2 + 1)
        k_stage_count = 7,
    };

    ORVA_DSP_CTX_HC_PLG();

    /// Names the procedure "dsp(hc)" and registers "XS", "LEN", "DATA" (one
    /// flag each, called directly); FIR length and flip bit start at 0.
    void init_upd_proc() override;
    /// Flag 0: plane `channel` (0 left, 1 right) of the published filter
    /// pair, N floats; null for other flags or channels and before a buffer
    /// has storage. [main-thread, timer-thread & update side]
    float* get_buf(int32_t flag, int32_t channel, int32_t j) noexcept override;

    /// Sizes and clears the target planes for the grid and stores their
    /// pointers in the block. [main-thread, timer-thread & update side]
    void setup_xs();
    /// Sizes the FFT and the filter buffers for the block's FIR length; the
    /// same length again does nothing. [main-thread, timer-thread & update side]
    void update_fir_len();
    /// Designs the filter pair from the block's targets and publishes it.
    /// [main-thread, timer-thread & update side]
    void update_fir_data();

    /// Bit 0 names the published output buffer.
    int32_t flip() const noexcept { return flip_.load(std::memory_order_acquire); }
    /// Length of the published filters (0 when none has storage).
    int32_t published_length() const noexcept;
    /// The delay the published pair adds: N/2 for the linear-phase design,
    /// 0 for minimum phase. [main-thread, timer-thread & update side]
    int32_t published_delay() const noexcept { return out_delay_[flip() & 1]; }
    /// The delay a pair of length `n` adds: n/2 in linear phase (the centred
    /// design), 0 in minimum phase. [any-thread]
    static constexpr int32_t delay_for(int32_t n, bool min_phase) noexcept { return min_phase ? 0 : n / 2; }
    /// A stage of the work buffer (null when not sized).
    float* stage(int32_t channel, Stage k) noexcept;


private:
    /// A thread that runs one job at a time for the designer.
    /// [main-thread, timer-thread & update side]
    class Side_Worker {
    public:
        Side_Worker() = default;
        ~Side_Worker();
        Side_Worker(const Side_Worker&) = delete;
        Side_Worker& operator=(const Side_Worker&) = delete;
        /// Starts job(arg) on the thread (starting the thread when there is
        /// none); false when no thread could be had, and the caller runs the
        /// job itself.
        bool start(void (*job)(void*), void* arg) noexcept;
        /// Returns when the started job has finished.
        void wait() noexcept;

    private:
        void loop() noexcept;
        std::mutex mutex_;
        std::condition_variable cv_;
        std::thread thread_;
        void (*job_)(void*) = nullptr;
        void* arg_ = nullptr;
        bool busy_ = false;
        bool stop_ = false;
    };

    /// Stage 3 of channel c from its stage 2 (allocates only when the plan
    /// is not yet set up for N); false when the conversion failed.
    /// [any-thread & update side or its side worker]
    bool design_minimum(int32_t c, int32_t n) noexcept;

    vbuf::v_mbuf<vtt::f32x4> fir_{2, k_stage_count};
    vbuf::v_mbuf<vtt::f32x4> out_[2]; ///< the two filter pairs, one plane per channel
    int32_t out_delay_[2] = {0, 0};   ///< the delay each pair adds
    std::atomic<int32_t> flip_{0};
    vbuf::v_mbuf<vtt::f32x4> xs_{2, 1};
    vdsp::fft_hc fft_;
    /// The design window of the current length (shared by the process).
    std::shared_ptr<const std::vector<double>> window_;
    vdsp::min_phase_plan min_phase_[2];
    Side_Worker worker_; ///< last member: joined before the plans go
    /// True when the buffers hold storage for the FFT's size.
    bool sized_ = false;
};

} // namespace QEV::DSP::IMPL
