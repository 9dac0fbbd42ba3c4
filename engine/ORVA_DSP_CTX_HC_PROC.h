#pragma once
// The hearing-correction convolution ("HC_PROC", two contexts): applies the
// designer's published filter pair to the signal on the audio thread with a
// zero-latency partitioned convolver (head of B taps in the time domain, the
// rest in frequency-domain partitions).
//
// Stereo processing: SP mode 1 ("LR") filters left and right as they are;
// SP mode 0 ("MS") rotates the pair by rotation * pi/2 before the convolver
// (a = c L + s R, b = c R - s L) and back after it, so with rotation 0.5 the
// left filter acts on the mid and the right filter on the side signal.
//
// Hand-over: the product core writes the spare block and raises "SYNC"
// ("CONF"). Closing that write runs `prepare_take_over` on the spare on the
// update side: the convolver is set up for the block's B and N and loaded
// with a copy of the designer's published pair, its state cleared. The audio
// thread's take-over then only switches the contexts; "SYNC" and `reset`
// cost nothing more there. A block whose filter cannot be loaded (length 0,
// N below 2B, no published pair of that length) hands over a context that
// passes the signal through; a convolver that cannot get its storage keeps
// the running context as it is.

#include "dsplib/v_conv.h"
#include "dsplib/v_mbuf.h"
#include "engine/Block_Planes.h"
#include "engine/Conv_Proc_Ctx.h"
#include "engine/DSP_Params.h"

namespace QEV::DSP::IMPL {

class ORVA_DSP_CTX_HC_PROC final : public Conv_Proc_Ctx<HC_PROC_PARAM> {
public:
    /// Smallest convolver block taken.
    static constexpr int32_t k_min_block = 64;

    /// Block size 512 and rotation 1.0; everything else 0.
    ORVA_DSP_CTX_HC_PROC();

    /// Restarts the convolver's running state (history, queues, partitions).
    /// [audio-thread]
    void reset() noexcept override;
    /// Builds mid/side work planes of `max_frames` samples.
    /// [main-thread, timer-thread & update side]
    bool stage_block_size(int32_t max_frames) override { return io_.stage(max_frames); }
    /// [main-thread, timer-thread & update side & core audio mutex]
    void commit_block_size() noexcept override { io_.commit(); }
    /// Sets the convolver up and loads the published pair (see above).
    /// [main-thread, timer-thread & update side]
    bool prepare_take_over() override;

    /// True when a filter pair is loaded (otherwise the signal passes).
    bool loaded() const noexcept { return loaded_; }
    /// The delay the loaded pair adds (N/2 in linear phase, 0 in minimum
    /// phase or when nothing is loaded).
    int32_t delay() const noexcept { return loaded_ ? delay_ : 0; }
    const vdsp::v_conv<vtt::f32x4, 2>& convolver() const noexcept { return conv_; }


private:
    /// The correction of one block. [audio-thread]
    void convolve_block(const DSP_IO& in, DSP_IO& out, int32_t n) noexcept override;
    /// Convolves [0, n) of the io buffer's inputs into its outputs.
    void convolve(vbuf::v_mbuf<vtt::f32x4>& io, int32_t n) noexcept;

    Block_Planes io_{2, 2, "HC_PROC io"}; ///< mid/side work: (channel, 0 in / 1 out)
    vbuf::v_mbuf<vtt::f32x4> io_lr_{2, 2}; ///< left/right: borrows the caller's arrays
    vbuf::v_mbuf<vtt::f32x4> ir_view_{2, 1}; ///< borrows the published pair while it loads
    vdsp::v_conv<vtt::f32x4, 2> conv_;
    bool loaded_ = false;
    int32_t delay_ = 0;
    /// Blocks ran since the state was last cleared.
    bool dirty_ = false;
};

} // namespace QEV::DSP::IMPL
