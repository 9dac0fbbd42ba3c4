/*
 * Runs stereo audio through the four slots in series, each convolving the previous slot's output
 * and mixing it with its own dry input. prepare_take_over does the costly part ahead of time: it
 * fetches the designer's published responses, loads them into convolvers unless they are already
 * held, and clears all history. convolve_block then relies on the ready and quad flags left by
 * that pass, and records which convolvers ran so that reset clears only those. Block planes have
 * to be staged and committed first, as until then blocks are passed through.
 */
#include "engine/ORVA_DSP_CTX_CNV_PROC.h"

#include "engine/Ctx_Copy.h"
#include "engine/ORVA_DSP.h"
#include "engine/ORVA_DSP_CTX_CNV_PLG.h"
#include "foundation/Debug_Log.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace QEV::DSP::IMPL {
namespace {

// The source comes first, the reverse of memcpy's order. The ranges must not overlap.
void copy_n(const float* from, float* to, int32_t n) noexcept {
    std::memcpy(to, from, static_cast<std::size_t>(n) * sizeof(float));
}

/// The designer context of the engine that owns `owner`, or null.
ORVA_DSP_CTX_CNV_PLG* designer_of(I_DSP* owner) noexcept {
    // A dynamic_cast of null gives null, so a missing or different owner and a missing designer
    // all end in null, which prepare_take_over treats as nothing published.
    auto* dsp = dynamic_cast<ORVA_DSP*>(owner);
    I_DSP_CTX_BASE* c = dsp ? dsp->running_ctx(k_grp_cnv_plg) : nullptr;
    return dynamic_cast<ORVA_DSP_CTX_CNV_PLG*>(c);
}

} // namespace

ORVA_DSP_CTX_CNV_PROC::ORVA_DSP_CTX_CNV_PROC() = default;

ORVA_DSP_CTX_CNV_PROC::~ORVA_DSP_CTX_CNV_PROC() = default;

int32_t ORVA_DSP_CTX_CNV_PROC::usable_block(int32_t requested) noexcept {
    // A request of 1000 doubles 64 up to 512, because 1024 would exceed it. Requests of 0 and
    // 10000 give 64 and 4096.
    const int32_t b = std::clamp(requested, k_min_block, k_max_block);
    int32_t p = k_min_block;
    while (p * 2 <= b) p *= 2;
    return p;
}

bool ORVA_DSP_CTX_CNV_PROC::stage_block_size(int32_t max_frames) {
    bool ok = true;
    // stage is called before ok is tested, so the remaining planes are still staged after one has
    // failed.
    for (Block_Planes* b : {&signal_, &dry_, &io_a_, &io_b_}) ok = b->stage(max_frames) && ok;
    return ok;
}

void ORVA_DSP_CTX_CNV_PROC::commit_block_size() noexcept {
    for (Block_Planes* b : {&signal_, &dry_, &io_a_, &io_b_}) b->commit();
}

int32_t ORVA_DSP_CTX_CNV_PROC::capacity() const noexcept {
    // Blocks pass through when any of the planes is shorter than the block.
    return std::min({signal_.capacity(), dry_.capacity(), io_a_.capacity(), io_b_.capacity()});
}

// Makes convolver `index` hold this response pair and returns false after logging if it can't.
// Set-up is skipped when generation, block, length and first channel all match what is held, so
// handing over a mere mix change costs no reload.
bool ORVA_DSP_CTX_CNV_PROC::load(int32_t index, const float* ch0, const float* ch1, int32_t len,
                                 uint64_t generation, int32_t first_channel, int32_t block) {
    Loaded& held = loaded_[index];
    if (held.ready && held.generation == generation && held.block == block && held.len == len &&
        held.first_channel == first_channel)
        return true; // already holds this response
    // Cleared before anything is touched, so a failure further down leaves the convolver marked as
    // not loaded and the next call tries again from the start.
    held.ready = false;
    if (!conv_[index]) {
        try {
            conv_[index] = std::make_unique<conv_type>();
        } catch (const std::bad_alloc&) {
            dlog().print_error(0, "error: convolver %d: no memory", index);
            return false;
        }
    }
    conv_type& conv = *conv_[index];
    const int32_t set = conv.setup(vdsp::v_conv_mode::head_td, block, len, len, block);
    if (set != conv_type::k_ok) {
        dlog().print_error(0, "error: convolver %d: set-up for %d samples, block %d failed (%d)", index, len, block,
                           set);
        return false;
    }
    buf_type ir(2);
    ir.resize_ne();
    // The wrapper borrows the designer's samples instead of copying them. The cast only satisfies
    // the non-const parameter.
    ir.elem_i(0).borrow_values(const_cast<float*>(ch0), len);
    ir.elem_i(1).borrow_values(const_cast<float*>(ch1), len);
    if (const int32_t r = conv.set_ir(ir); r != conv_type::k_ok) {
        dlog().print_error(0, "error: convolver %d: loading %d samples failed (%d)", index, len, r);
        return false;
    }
    held = Loaded{generation, block, len, first_channel, true};
    return true;
}

bool ORVA_DSP_CTX_CNV_PROC::prepare_take_over() {
    ORVA_DSP_CTX_CNV_PLG* designer = designer_of(owner);
    Debug_Log& log = dlog();
    const bool logging = log.is_enabled("DSP.CNV.LEN", 1);
    if (logging) log.print(0, "ORVA_DSP_CTX_CNV_PROC::prepare_take_over()");
    for (int32_t s = 0; s < k_cnv_slots; ++s) {
        const CNV_PROC_SLOT& sl = param.slot[s];
        const bool on = param.glob_on != 0 && sl.on != 0;
        if (logging) {
            log.print(1, "CNV[%d]", s);
            log.print(2, "BLK SIZE = %d", sl.block_size);
            log.print(2, "[%d] M = %d, (%d & %d = %d) MIX = %g", sl.nch, sl.len, param.glob_on, sl.on, on ? 1 : 0,
                      static_cast<double>(sl.mix));
        }
        // The slot's own length only tells whether there is data; the length used for loading is
        // the published one.
        if (sl.len == 0) {
            if (logging) log.print(2, "[NO DATA]");
            ready_[s] = false;
            continue;
        }
        // An off slot keeps its convolvers and its ready flag. convolve_block tests the on
        // switches itself, so the flag alone can't make the slot sound.
        if (!on) {
            if (logging) log.print(2, "[SLOT IS OFF]");
            continue;
        }
        const ORVA_DSP_CTX_CNV_PLG::Published pub =
            designer ? designer->published(s) : ORVA_DSP_CTX_CNV_PLG::Published{};
        if (pub.len < 1 || pub.nch < 1 || !pub.ch[0]) {
            if (logging) log.print(2, "[NOTHING PUBLISHED]");
            ready_[s] = false;
            continue;
        }
        const int32_t block = usable_block(sl.block_size);
        // A mono response is used for both sides. With three channels the first two are taken.
        const float* c1 = pub.nch > 1 ? pub.ch[1] : pub.ch[0];
        bool ok = load(s, pub.ch[0], c1, pub.len, pub.generation, 0, block);
        const bool quad = pub.nch == k_cnv_max_channels;
        if (ok && quad) ok = load(s + k_cnv_slots, pub.ch[2], pub.ch[3], pub.len, pub.generation, 2, block);
        // A four-channel slot is ready only if both loads succeeded; half of it would give a wrong
        // average.
        ready_[s] = ok;
        quad_[s] = quad;
        if (ok && log.is_enabled("DSP.CNV.LEN.FDL", 1)) {
            log.print(0, "CNV[%d]", s);
            log.print(1, "%s", conv_[s]->mode_str().c_str());
        }
    }
    // load returns early for a response it already holds, so this is where the tail from the
    // context's previous run is dropped. It also clears every ran flag.
    for (int32_t i = 0; i < k_convolvers; ++i) clear(i);
    // A slot that failed is left out through its ready flag, so it does not block the hand-over of
    // the others.
    return true;
}

void ORVA_DSP_CTX_CNV_PROC::clear(int32_t index) noexcept {
    conv_type* conv = conv_[index].get();
    ran_[index] = false;
    if (!conv || !conv->is_ready()) return;
    conv->reset();
}

void ORVA_DSP_CTX_CNV_PROC::reset() noexcept {
    // Directly after a take-over no convolver has run yet, so this does nothing then; later the
    // cost depends on the slots in use.
    for (int32_t s = 0; s < k_cnv_slots; ++s)
        for (int32_t i : {s, s + k_cnv_slots})
            if (ran_[i]) clear(i);
}

void ORVA_DSP_CTX_CNV_PROC::convolve_block(const DSP_IO& in, DSP_IO& out, int32_t n) noexcept {
    if (n > capacity()) {
        copy_io(in, out, n);
        return;
    }
    buf_type& io_a = io_a_.planes();
    buf_type& io_b = io_b_.planes();
    float* const sig[2] = {signal_.planes().ptr_i(0), signal_.planes().ptr_i(1)};
    float* const dry[2] = {dry_.planes().ptr_i(0), dry_.planes().ptr_i(1)};
    // The first index is the channel; in the second, 0 is the convolver's input and 1 its output.
    float* const a_in[2] = {io_a.ptr_i(0, 0), io_a.ptr_i(1, 0)};
    float* const a_out[2] = {io_a.ptr_i(0, 1), io_a.ptr_i(1, 1)};
    float* const b_in[2] = {io_b.ptr_i(0, 0), io_b.ptr_i(1, 0)};
    float* const b_out[2] = {io_b.ptr_i(0, 1), io_b.ptr_i(1, 1)};
    // The input is read completely before out is written at the end, so on this path both may
    // share the same buffers.
    for (int c = 0; c < 2; ++c) copy_n(in.ch[c], sig[c], n);

    for (int32_t s = 0; s < k_cnv_slots; ++s) {
        const CNV_PROC_SLOT& sl = param.slot[s];
        // Written as a negated comparison so that a NaN mix skips the slot too. A skipped slot
        // leaves sig untouched and so passes its input on.
        if (sl.on != 1 || param.glob_on == 0 || !(sl.mix > 0.0f) || !ready_[s]) continue;
        const float mix = std::min(sl.mix, 1.0f);
        for (int c = 0; c < 2; ++c) {
            copy_n(sig[c], a_in[c], n);
            // The dry signal needs its own copy because sig is overwritten with the wet result
            // before the mix.
            copy_n(sig[c], dry[c], n);
        }
        io_a.set_elem_len_value(n);
        conv_[s]->v_conv_zd(io_a, vdsp::v_conv_output::write);
        ran_[s] = true;
        if (quad_[s]) {
            const int32_t q = s + k_cnv_slots;
            // sig still holds the slot's input here, so both convolvers get the same signal; the
            // average below overwrites it.
            for (int c = 0; c < 2; ++c) copy_n(sig[c], b_in[c], n);
            io_b.set_elem_len_value(n);
            conv_[q]->v_conv_zd(io_b, vdsp::v_conv_output::write);
            ran_[q] = true;
            for (int c = 0; c < 2; ++c)
                for (int32_t i = 0; i < n; ++i) sig[c][i] = 0.5f * (b_out[c][i] + a_out[c][i]);
        } else {
            for (int c = 0; c < 2; ++c) copy_n(a_out[c], sig[c], n);
        }
        const auto dry_share = static_cast<float>(1.0 - static_cast<double>(mix));
        // A mix of 0.25 gives a quarter wet and three quarters dry. The result stays in sig as the
        // next slot's input.
        for (int c = 0; c < 2; ++c)
            for (int32_t i = 0; i < n; ++i) sig[c][i] = sig[c][i] * mix + dry[c][i] * dry_share;
    }
    for (int c = 0; c < 2; ++c) copy_n(sig[c], out.ch[c], n);
}

} // namespace QEV::DSP::IMPL
