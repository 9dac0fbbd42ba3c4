#pragma once
// The product's DSP engine: six context groups and the block chain
//   hearing correction (HC_PROC, in -> A) -> input gain -> convolution slots
//   (CNV_PROC, A -> B) -> limiter (LIM, B -> out) -> output gain,
// with the meter taps filled on the way. A and B are the mix context's planes.
//
// Life cycle: construct (one default group) -> `init` (six groups, every
// context created and registered) -> `prepare_block_size` (the owner's
// largest block) -> blocks -> `close` -> delete. Until a block size is
// prepared, blocks pass through unchanged. The core owns the engine through `I_DSP`.
//
// Threads: the update side writes the spare parameter blocks through
// `Spare_Write` (see DSP_CTX_GROUP.h for the hand-over); the audio thread,
// holding the core audio mutex, calls `take_over` for every group and then
// `process`. A larger block size is staged off the audio thread and
// committed with the core audio mutex held (`stage_block_size`,
// `commit_block_size`).

#include "core/I_DSP.h"
#include "engine/DSP_CTX_GROUP.h"
#include "engine/DSP_Params.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace QEV::DSP::IMPL {

class ORVA_DSP : public I_DSP {
public:
    /// A block size owners without one of their own prepare the engine for.
    static constexpr int32_t k_default_block = 4096;

    ORVA_DSP();
    ~ORVA_DSP() override;
    ORVA_DSP(const ORVA_DSP&) = delete;
    ORVA_DSP& operator=(const ORVA_DSP&) = delete;

    /// The spare context's block of group `g` (for a group of two, use it
    /// only inside a `Spare_Write`); null for an unknown group.
    void* next_param(int32_t g) override;
    /// The running context's block of group `g` (read it on the update side
    /// only inside a `Spare_Write` of that group).
    void* cur_param(int32_t g) override;
    /// Size of group `g`'s block for g = 0..5, else 0.
    std::size_t param_size(int32_t g) override;
    /// A new zero-filled context of group type `type` (0..5), owned by the
    /// caller; null for any other type. The format arguments are recorded by
    /// `init`, not here.
    I_DSP_CTX_BASE* new_ctx(int32_t type, int32_t lanes, int32_t bits) override;
    void init() override;

    int32_t group_count() const noexcept override { return static_cast<int32_t>(groups_.size()); }
    Take_Over take_over(int32_t g) noexcept override;
    bool stage_block_size(int32_t max_frames) override;
    void commit_block_size() noexcept override;
    void process(const DSP_IO& in, DSP_IO& out, DSP_TAPS& taps, int32_t n, bool bypass) noexcept override;
    int32_t vector_size() const override;

    /// The spare and the running block of group `g`, typed by the group
    /// (null when the group's block is not of that type, as with test
    /// contexts); same rules as `next_param` and `cur_param`.
    template <DSP_GROUP g>
    Group_Block_t<g>* spare_block() noexcept {
        return block_of<Group_Block_t<g>>(g, next_param(g));
    }
    template <DSP_GROUP g>
    const Group_Block_t<g>* running_block() noexcept {
        return block_of<Group_Block_t<g>>(g, cur_param(g));
    }

    /// Group `g`, null outside the groups. Contexts reach other groups
    /// through their owner with it.
    DSP_CTX_GROUP* group(int32_t g) noexcept;
    /// The running context of group `g` (null when none).
    I_DSP_CTX_BASE* running_ctx(int32_t g) noexcept;
    /// The latency the engine adds: the running limiter's look-ahead delay
    /// while it is on, else 0. Read it right after the take-over of a block.
    /// [audio-thread & core audio mutex]
    int32_t limiter_latency() noexcept;
    /// The whole delay the engine adds: the limiter's look-ahead plus the
    /// hearing-correction filter's delay while the correction runs (N/2 in
    /// linear phase). [audio-thread & core audio mutex]
    int32_t latency() noexcept;
    /// Block size the buffers are prepared for (0 before any). It changes
    /// only with the core audio mutex held (`commit_block_size`); read it
    /// there or on the thread that prepares. [any-thread & core audio mutex]
    int32_t block_capacity() const noexcept { return capacity_; }

private:
    template <class T>
    T* block_of(int32_t g, void* p) noexcept {
        const DSP_CTX_GROUP* gr = group(g);
        return gr && gr->param_bytes == sizeof(T) ? static_cast<T*>(p) : nullptr;
    }
    void process_block(const DSP_IO& in, DSP_IO& out, DSP_TAPS& taps, int32_t n, bool bypass) noexcept;

    std::vector<std::unique_ptr<DSP_CTX_GROUP>> groups_;
    int32_t capacity_ = 0;
    int32_t staged_capacity_ = 0;
};

/// The update side's access to one group's spare context: opens a spare
/// write on construction (waiting while the audio thread takes the group
/// over) and closes it on destruction, which prepares a raised "CONF" change
/// and publishes the spare to the audio thread. Not nested for one group,
/// and never held while taking the core audio mutex (a writer that holds
/// the mutex, such as a buffer-size change, may be waiting for this write
/// to end). [main-thread, timer-thread & update side]
class Spare_Write {
public:
    Spare_Write(ORVA_DSP& dsp, int32_t g) noexcept;
    ~Spare_Write();
    Spare_Write(const Spare_Write&) = delete;
    Spare_Write& operator=(const Spare_Write&) = delete;

    /// False for an unknown group (every other call then does nothing).
    bool valid() const noexcept { return group_ != nullptr; }
    I_DSP_CTX_BASE* spare() const noexcept { return group_ ? group_->spare() : nullptr; }
    /// The spare block as its record type (null when `T` is not the group's).
    template <class T>
    T* block() const noexcept {
        return group_ && sizeof(T) == group_->param_bytes && spare() ? static_cast<T*>(spare()->get_param())
                                                                     : nullptr;
    }
    /// The running block, stable while the write is open.
    template <class T>
    const T* running_block() const noexcept {
        I_DSP_CTX_BASE* r = group_ ? group_->running() : nullptr;
        return r && sizeof(T) == group_->param_bytes ? static_cast<const T*>(r->get_param()) : nullptr;
    }
    /// Raises flag [i][j] of the spare's update function `fn`.
    void raise(int32_t fn, int32_t i = 0, int32_t j = 0);

private:
    DSP_CTX_GROUP* group_ = nullptr;
};

} // namespace QEV::DSP::IMPL
