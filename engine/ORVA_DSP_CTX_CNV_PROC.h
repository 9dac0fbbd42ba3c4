#pragma once
// The convolution slots ("CNV_PROC", two contexts): applies the four slots'
// published impulse responses to the signal in series, each slot with its
// own linear wet/dry mix, on the audio thread.
//
// Hand-over: the product core writes the spare block (slot LEN, NCH, ON,
// MIX, block size, global ON) and raises "SYNC" ("CONF"). Closing that
// write runs `prepare_take_over` on the update side: the spare context sets
// up and loads the convolvers of every slot that is on and has data from
// the designer's published copies, and starts them all from silence. The
// take-over on the audio thread then only switches the contexts; "SYNC"
// and `reset` find the convolvers ready and allocate nothing. The running
// context's convolvers and buffers are never touched by the update side.
//
// Storage: a convolver exists from the first response it is loaded with on;
// a context whose slots never held one keeps none (made on the update side
// in `prepare_take_over`, before the hand-over publishes the context).
//
// Convolver s (0..3) holds channels 0 and 1 of slot s's response,
// convolver s + 4 channels 2 and 3 of a four-channel response (each input
// channel is then convolved with both of its channels and the two results
// averaged); a third channel alone is not convolved.

#include "dsplib/v_conv.h"
#include "dsplib/v_mbuf.h"
#include "engine/Block_Planes.h"
#include "engine/Conv_Proc_Ctx.h"
#include "engine/DSP_Params.h"

#include <cstdint>
#include <memory>

namespace QEV::DSP::IMPL {

class ORVA_DSP_CTX_CNV_PROC final : public Conv_Proc_Ctx<CNV_PROC_PARAM> {
public:
    using conv_type = vdsp::v_conv<vtt::f32x4, 2>;
    /// Convolvers: two per slot.
    static constexpr int32_t k_convolvers = 2 * k_cnv_slots;
    /// Range of the convolvers' block (and head) length; a handed-over block
    /// size is clamped into it and rounded down to a power of two.
    static constexpr int32_t k_min_block = 64;
    static constexpr int32_t k_max_block = 4096;

    ORVA_DSP_CTX_CNV_PROC();
    ~ORVA_DSP_CTX_CNV_PROC() override;

    /// Restarts every convolver that ran since it was last cleared, in the
    /// order 0, 4, 1, 5, 2, 6, 3, 7. [audio-thread & take-over]
    void reset() noexcept override;

    /// Builds signal, dry and convolver io planes of `max_frames` samples.
    /// [main-thread, timer-thread & update side]
    bool stage_block_size(int32_t max_frames) override;
    /// [main-thread, timer-thread & update side & core audio mutex]
    void commit_block_size() noexcept override;
    /// Sets up and loads the slots of this (spare) context from its block and
    /// the designer's published responses, then clears every convolver. A
    /// slot whose set-up fails is left out (error line) and passes its input
    /// on; the other slots are handed over. [main-thread, timer-thread & update side]
    bool prepare_take_over() override;

    /// True when slot s has a loaded response in this context.
    bool slot_ready(int32_t s) const noexcept { return s >= 0 && s < k_cnv_slots && ready_[s]; }
    /// True when slot s convolves a four-channel response.
    bool slot_quad(int32_t s) const noexcept { return slot_ready(s) && quad_[s]; }
    /// Convolver i (0 .. k_convolvers - 1); null until it is first loaded.
    const conv_type* convolver(int32_t i) const noexcept { return conv_[i].get(); }
    /// Longest block the prepared planes take. [any-thread & owner only]
    int32_t capacity() const noexcept;
    /// Block size a handed-over value is used as.
    static int32_t usable_block(int32_t requested) noexcept;


private:
    using buf_type = vbuf::v_mbuf<vtt::f32x4>;

    /// What a convolver holds: the publication, block size and channels.
    struct Loaded {
        uint64_t generation = 0;
        int32_t block = 0;
        int32_t len = 0;
        int32_t first_channel = 0;
        bool ready = false;
    };

    /// The four slots over one block of n <= the prepared size samples (a
    /// longer block, or one before any preparation, passes through).
    /// [audio-thread]
    void convolve_block(const DSP_IO& in, DSP_IO& out, int32_t n) noexcept override;
    bool load(int32_t index, const float* ch0, const float* ch1, int32_t len, uint64_t generation,
              int32_t first_channel, int32_t block);
    void clear(int32_t index) noexcept;

    Block_Planes signal_{2, 0, "CNV_PROC signal"};
    Block_Planes dry_{2, 0, "CNV_PROC dry"};
    Block_Planes io_a_{2, 2, "CNV_PROC io A"};
    Block_Planes io_b_{2, 2, "CNV_PROC io B"};
    std::unique_ptr<conv_type> conv_[k_convolvers];
    Loaded loaded_[k_convolvers];
    bool ran_[k_convolvers] = {};
    bool ready_[k_cnv_slots] = {};
    bool quad_[k_cnv_slots] = {};
};

} // namespace QEV::DSP::IMPL
