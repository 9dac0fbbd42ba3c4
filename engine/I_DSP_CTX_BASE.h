#pragma once
// The base of every processing context of the engine. A context carries its
// parameter block (the first member of each concrete context), its update
// procedure and its working buffers; the engine creates it zero-filled, sets
// its owner, calls `init_upd_proc` and records its vector format.
//
// The update procedure (kind -1, never run by the core's timer) holds the
// context's update functions. Their type says what the hand-over does when
// one of their flags is raised on the spare context (DSP_CTX_GROUP.h):
// 0 "CONF" switches the contexts and runs the function on the new running
// one, 1 "PROP" copies the block, -1 is called directly by the update side
// (`UPD_PROC::call_fn`) and ignored by the hand-over. Functions of type 0 run
// on the audio thread: they must not allocate, wait or throw; what they need
// is built beforehand by `prepare_take_over` on the update side.

#include "core/I_DSP.h"
#include "core/Update_Proc.h"
#include "engine/Ctx_Copy.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <utility>

namespace QEV::DSP {

class I_DSP_CTX_BASE {
public:
    /// Update-function types of the hand-over.
    enum : int32_t { k_type_direct = -1, k_type_conf = 0, k_type_prop = 1 };

    I_DSP_CTX_BASE() = default;
    virtual ~I_DSP_CTX_BASE() = default;
    I_DSP_CTX_BASE(const I_DSP_CTX_BASE&) = delete;
    I_DSP_CTX_BASE& operator=(const I_DSP_CTX_BASE&) = delete;

    /// Names the update procedure and registers its functions. [main-thread & start-up]
    virtual void init_upd_proc() {}
    /// A release hook. [main-thread, timer-thread & update side]
    virtual void release() {}
    /// Called after the context became the running one through a "CONF"
    /// take-over, after its take-over functions ran. [audio-thread]
    virtual void reset() noexcept {}
    /// One block, `n` samples (0 allowed) from `in` to `out`; `in` is only
    /// read and does not alias `out`. [audio-thread]
    virtual void process(const DSP_IO& /*in*/, DSP_IO& /*out*/, DSP_TAPS& /*taps*/, int32_t /*n*/) noexcept {}
    /// Records the length `n` of the coming block (at most the prepared block
    /// size); never allocates. [audio-thread]
    virtual void set_block_len(int32_t /*n*/) noexcept {}
    /// A plane of one of the context's buffers (each context defines its
    /// kinds); null for anything it does not have. [any-thread & owner only]
    virtual float* get_buf(int32_t /*kind*/, int32_t /*i*/, int32_t /*j*/) noexcept { return nullptr; }
    /// The parameter block. Owned by the context.
    virtual void* get_param() noexcept { return nullptr; }

    /// Builds working buffers for blocks of up to `max_frames` samples beside
    /// the ones in use (grow-only; may allocate). False when storage could
    /// not be had: the buffers in use stay. [main-thread, timer-thread & update side]
    virtual bool stage_block_size(int32_t /*max_frames*/) { return true; }
    /// Swaps the staged buffers in; allocates nothing.
    /// [main-thread, timer-thread & update side & core audio mutex]
    virtual void commit_block_size() noexcept {}
    /// `stage_block_size` then `commit_block_size`, for a context no block
    /// runs on meanwhile. [main-thread, timer-thread & update side]
    bool prepare_block_size(int32_t max_frames) {
        const bool ok = stage_block_size(max_frames);
        commit_block_size();
        return ok;
    }
    /// Builds, in this spare context and from its parameter block, everything
    /// its "CONF" take-over functions need (allocation, transforms), so that
    /// the take-over on the audio thread only swaps and copies. Runs when a
    /// spare write that raised a "CONF" flag ends. False when it could not:
    /// the change is then not handed over. [main-thread, timer-thread & update side]
    virtual bool prepare_take_over() { return true; }
    /// Copies the block of `spare` (the other context of this group, of the
    /// same type; `bytes` is the group's block size) over this context's
    /// block in a take-over. The default copies the bytes through the owner;
    /// `Param_Ctx` assigns the typed block, and a context whose block also
    /// carries results of its own configuration keeps them.
    /// [audio-thread & take-over]
    virtual void take_over_block(I_DSP_CTX_BASE& spare, std::size_t bytes) noexcept {
        const void* src = spare.get_param();
        void* dst = get_param();
        if (owner && src && dst && src != dst) owner->copy_param(src, dst, bytes);
    }

    /// Registers update function `fn` (one flag) of hand-over type `type`,
    /// called as `f0` (none for a flag whose raising alone asks for the
    /// hand-over). [main-thread & start-up, from init_upd_proc]
    void add_update_fn(int32_t fn, const char* name, int32_t type, std::function<void()> f0 = {}) {
        if (upd.size() <= static_cast<std::size_t>(fn)) upd.resize(static_cast<std::size_t>(fn) + 1);
        upd.fn(static_cast<std::size_t>(fn)).init(name, 1, 1);
        upd.fn(static_cast<std::size_t>(fn)).type = type;
        upd.fn(static_cast<std::size_t>(fn)).f0 = std::move(f0);
    }

    /// The contract of every processing context for what it cannot process:
    /// a block of n < 1 changes nothing, and with a missing input or output
    /// channel the input passes through to each output that has a channel
    /// (see `copy_io`). True when it handled the block. [audio-thread]
    static bool pass_through_unprocessable(const DSP_IO& in, DSP_IO& out, int32_t n) noexcept {
        if (n < 1) return true;
        if (in.ch[0] && in.ch[1] && out.ch[0] && out.ch[1]) return false;
        copy_io(in, out, n);
        return true;
    }

    CORE::UPD_PROC upd;
    I_DSP* owner = nullptr;
    int32_t lanes = 0;
    int32_t bits = 0;
};

/// A context whose parameter block is a `Block` record: the update side and
/// the hand-over reach it typed (`param`), `get_param` only for the
/// byte-level group code.
template <class Block>
class Param_Ctx : public I_DSP_CTX_BASE {
public:
    using block_type = Block;

    void* get_param() noexcept final { return &param; }
    /// Assigns the spare's block (both contexts of a group are of one type).
    /// [audio-thread & take-over]
    void take_over_block(I_DSP_CTX_BASE& spare, std::size_t /*bytes*/) noexcept override {
        if (&spare != this) param = static_cast<const Param_Ctx&>(spare).param;
    }

    Block param{};
};

} // namespace QEV::DSP
