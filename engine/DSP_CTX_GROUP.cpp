/*
 * Passes parameter changes from a writer to the audio thread through one atomic state word per
 * group. begin_write and take_over both claim the spare by compare-exchange, so one side holds it
 * at a time, and each gives it up with a release store that the next acquire claim sees. The
 * relaxed accesses to pos lean on that pairing, because take_over moves pos only while it holds
 * k_taking. Every begin_write needs its end_write, or later claims from both sides keep failing.
 */
#include "engine/DSP_CTX_GROUP.h"

#include "foundation/Debug_Log.h"

#include <thread>

namespace QEV::DSP {

I_DSP_CTX_BASE* DSP_CTX_GROUP::spare() const noexcept {
    if (n < 1 || n > 2) return nullptr;
    return ctx[pos.load(std::memory_order_relaxed) % n].get();
}

I_DSP_CTX_BASE* DSP_CTX_GROUP::running() const noexcept {
    if (n < 1 || n > 2) return nullptr;
    // Adding n before taking 1 away keeps the operand from going negative: n = 2 with pos = 0
    // gives ctx[1], and n = 1 gives ctx[0], the same context as the spare.
    return ctx[(pos.load(std::memory_order_relaxed) + n - 1) % n].get();
}

void DSP_CTX_GROUP::sync_data() noexcept {
    I_DSP_CTX_BASE* from = spare();
    I_DSP_CTX_BASE* to = running();
    if (!from || !to || from == to) return;
    to->take_over_block(*from, param_bytes);
}

void DSP_CTX_GROUP::swap() noexcept {
    if (n < 1) return;
    pos.store((pos.load(std::memory_order_relaxed) + 1) % n, std::memory_order_relaxed);
}

Take_Over DSP_CTX_GROUP::take_over() noexcept {
    int32_t s = state.load(std::memory_order_acquire);
    if (s == k_idle) return Take_Over::none;
    // The strong exchange cannot fail spuriously, so a change is put off to a later block only
    // when a writer really holds or has just reopened the spare.
    if (s != k_published ||
        !state.compare_exchange_strong(s, k_taking, std::memory_order_acquire, std::memory_order_relaxed))
        return Take_Over::deferred;
    Take_Over result = Take_Over::none;
    if (I_DSP_CTX_BASE* from = spare()) {
        if (from->upd.has_pending(I_DSP_CTX_BASE::k_type_conf)) {
            // The copy must come before the switch, which reverses the two roles. Afterwards the
            // outgoing context holds the new values too, so the next write starts from them.
            sync_data();
            from->upd.clear_flags();
            swap();
            if (I_DSP_CTX_BASE* now = running()) {
                now->upd.run_type_fns(I_DSP_CTX_BASE::k_type_conf);
                now->upd.clear_flags();
                now->reset();
            }
            result = Take_Over::conf;
        } else if (from->upd.has_pending(I_DSP_CTX_BASE::k_type_prop)) {
            from->upd.clear_flags(I_DSP_CTX_BASE::k_type_prop);
            sync_data();
            result = Take_Over::prop;
        }
    }
    state.store(k_idle, std::memory_order_release);
    return result;
}

void DSP_CTX_GROUP::begin_write() noexcept {
    for (;;) {
        int32_t s = state.load(std::memory_order_relaxed);
        // A published spare may be reopened before the audio thread takes it. Its flags stay
        // raised, so end_write publishes the earlier and the new change together.
        if ((s == k_idle || s == k_published) &&
            state.compare_exchange_weak(s, k_writing, std::memory_order_acquire, std::memory_order_relaxed))
            return;
        // The audio thread finishes a take-over within one block start.
        std::this_thread::yield();
    }
}

void DSP_CTX_GROUP::end_write() noexcept {
    I_DSP_CTX_BASE* sp = spare();
    bool conf = sp && sp->upd.has_pending(I_DSP_CTX_BASE::k_type_conf);
    bool pending = conf || (sp && sp->upd.has_pending(I_DSP_CTX_BASE::k_type_prop));
    if (conf) {
        bool prepared = false;
        // Preparation runs while the state is still k_writing, so the audio thread cannot claim a
        // half-built context. Exceptions stop here because one leaving this noexcept function
        // would end the program.
        try {
            prepared = sp->prepare_take_over();
        } catch (const std::exception& e) {
            dlog().print_tag("dsp", 0, "error: [%s] take-over preparation failed: %s", name.c_str(), e.what());
        } catch (...) {
            dlog().print_tag("dsp", 0, "error: [%s] take-over preparation failed", name.c_str());
        }
        if (!prepared) {
            // The running context keeps its configuration; the spare block
            // keeps the new values for the next write.
            dlog().print_tag("dsp", 0, "error: [%s] change not handed over", name.c_str());
            sp->upd.clear_flags();
            pending = false;
        }
    }
    state.store(pending ? k_published : k_idle, std::memory_order_release);
}

} // namespace QEV::DSP
