#pragma once
// One context group of the engine, and the hand-over of parameter changes
// between the update side and the audio thread.
//
// A group holds one or two contexts. The spare context is ctx[pos], the
// running one ctx[(pos + n - 1) mod n]; with one context both are ctx[0].
//
// Hand-over of a group of two, told once:
// 1. The update side opens a spare write (`begin_write`; the engine's
//    `Spare_Write` does it). It waits, briefly, while the audio thread is in
//    the middle of a take-over of this group, and keeps other writers out.
// 2. It writes the spare context's block and raises flags of the spare's
//    update functions: "CONF" (type 0) when the running context must be
//    switched and reconfigured, "PROP" (type 1) when copying the block is
//    enough.
// 3. `end_write`: when a "CONF" flag is raised it first runs the spare's
//    `prepare_take_over` (allocation, transforms), then publishes the spare
//    with a release store. A write that raised nothing publishes nothing.
// 4. At the start of the next block the audio thread (`take_over`) claims a
//    published spare with an acquire exchange; a spare that is being written
//    is left for a later block. With a "CONF" flag: the spare block is copied
//    over the running block, all spare flags are cleared, the contexts switch
//    (pos advances), the new running context runs its "CONF" functions and
//    its `reset`, and its flags are cleared. With "PROP" flags only: they are
//    cleared and the block is copied. Then the spare is free again.
// The audio side never waits: a claim it cannot get costs one atomic load.
// Designer results (filters, impulse responses) reach the audio thread
// through their own double buffers and flip words, not through this.

#include "engine/I_DSP_CTX_BASE.h"
#include "foundation/Str.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>

namespace QEV::DSP {

struct DSP_CTX_GROUP {
    /// States of the spare context.
    enum : int32_t { k_idle = 0, k_writing = 1, k_published = 2, k_taking = 3 };

    DSP_CTX_GROUP() = default;
    DSP_CTX_GROUP(const DSP_CTX_GROUP&) = delete;
    DSP_CTX_GROUP& operator=(const DSP_CTX_GROUP&) = delete;

    int32_t n = 2;
    /// Owned contexts; ctx[1] stays empty when n = 1 (destroyed ctx[1] first).
    std::unique_ptr<I_DSP_CTX_BASE> ctx[2];
    /// Position of the spare context; changed only by the audio thread's
    /// switch, inside a take-over.
    std::atomic<int32_t> pos{0};
    bool double_buffered = true;
    sz::string name;
    /// Size of the group's parameter block in bytes.
    std::size_t param_bytes = 0;
    /// k_idle ... k_taking: who holds the spare context.
    std::atomic<int32_t> state{k_idle};

    I_DSP_CTX_BASE* spare() const noexcept;
    I_DSP_CTX_BASE* running() const noexcept;

    /// Takes over a published spare (see above). [audio-thread]
    Take_Over take_over() noexcept;
    /// Copies the spare block over the running block through the running
    /// context's `take_over_block` (nothing for a group of one, whose two are
    /// the same). [audio-thread & take-over]
    void sync_data() noexcept;
    /// pos = (pos + 1) mod n. [audio-thread & take-over]
    void swap() noexcept;

    /// Opens a spare write; waits while the audio thread takes this group
    /// over or another writer holds it. Not re-entrant. [main-thread, timer-thread & update side]
    void begin_write() noexcept;
    /// Closes it: prepares a raised "CONF" and publishes (see above).
    /// [main-thread, timer-thread & update side]
    void end_write() noexcept;
};

} // namespace QEV::DSP
