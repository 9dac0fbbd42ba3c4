/*
 * Builds the contexts that process audio and runs stereo blocks through them, each stage reading
 * the plane that the stage before it filled. `init` fills the groups from one table; until then
 * blocks are copied through. A larger block size is first staged in each context, and the commit
 * then raises the capacity by which `process` splits long blocks. `process_block` looks up the
 * running contexts and parameter blocks afresh for each piece, so take-overs belong before
 * `process`, not during it. `Spare_Write` brackets parameter changes on the other side of that
 * hand-over.
 */
#include "engine/ORVA_DSP.h"

#include "engine/Ctx_Copy.h"
#include "engine/ORVA_DSP_CTX_CNV_PLG.h"
#include "engine/ORVA_DSP_CTX_CNV_PROC.h"
#include "engine/ORVA_DSP_CTX_HC_PLG.h"
#include "engine/ORVA_DSP_CTX_HC_PROC.h"
#include "engine/ORVA_DSP_CTX_LIM.h"
#include "engine/ORVA_DSP_CTX_MIX.h"
#include "foundation/Debug_Log.h"

#include <algorithm>

namespace QEV::DSP::IMPL {
namespace {

struct Group_Def {
    const char* name;
    int32_t n;
    int32_t lanes;
    int32_t bits;
    std::size_t param_bytes;
};

// Indexed by group number, so the rows must stay in the order of the `k_grp_` values that
// `new_ctx` switches on. The byte sizes also act as type tags: `block_of` and `Spare_Write` return
// null when a record's size differs.
constexpr Group_Def k_group_defs[k_group_count] = {
    {"HC_PLG", 1, 4, 32, sizeof(HC_PLG_PARAM)}, {"HC_PROC", 2, 4, 32, sizeof(HC_PROC_PARAM)},
    {"CNV_PLG", 1, 4, 32, sizeof(CNV_PLG_PARAM)}, {"CNV_PROC", 2, 4, 32, sizeof(CNV_PROC_PARAM)},
    {"LIM", 2, 2, 64, sizeof(LIM_PARAM)},          {"MIX", 1, 4, 32, sizeof(MIX_PARAM)},
};

// Skips absent taps and sources, and a tap that is the source buffer itself, where there is
// nothing to copy.
void set_taps(DSP_TAPS& taps, int first, const float* left, const float* right, int32_t n) noexcept {
    const float* src[2] = {left, right};
    for (int c = 0; c < 2; ++c)
        if (float* t = taps.tap[first + c]; t && src[c] && t != src[c])
            std::copy(src[c], src[c] + n, t);
}

void scale(float* x, int32_t n, float gain) noexcept {
    for (int32_t i = 0; i < n; ++i) x[i] *= gain;
}

} // namespace

ORVA_DSP::ORVA_DSP() { groups_.push_back(std::make_unique<DSP_CTX_GROUP>()); }

ORVA_DSP::~ORVA_DSP() = default;

// The bound is the current number of groups, so before `init` only index 0 gives a group.
DSP_CTX_GROUP* ORVA_DSP::group(int32_t g) noexcept {
    return g >= 0 && g < group_count() ? groups_[static_cast<std::size_t>(g)].get() : nullptr;
}

I_DSP_CTX_BASE* ORVA_DSP::running_ctx(int32_t g) noexcept {
    DSP_CTX_GROUP* gr = group(g);
    return gr ? gr->running() : nullptr;
}

int32_t ORVA_DSP::limiter_latency() noexcept {
    const LIM_PARAM* p = running_block<k_grp_lim>();
    return p && p->on != 0 ? std::max(p->look_ahead, 0) : 0;
}

// The two delays add up because the stages run in series: a look-ahead of 96 samples and a filter
// delay of 2048 give 2144. The cast relies on this group holding the context type that `new_ctx`
// makes for it.
int32_t ORVA_DSP::latency() noexcept {
    int32_t total = limiter_latency();
    if (auto* hc = static_cast<ORVA_DSP_CTX_HC_PROC*>(running_ctx(k_grp_hc_proc)); hc && hc->param.on)
        total += hc->delay();
    return total;
}

void* ORVA_DSP::next_param(int32_t g) {
    DSP_CTX_GROUP* gr = group(g);
    I_DSP_CTX_BASE* c = gr ? gr->spare() : nullptr;
    return c ? c->get_param() : nullptr;
}

void* ORVA_DSP::cur_param(int32_t g) {
    I_DSP_CTX_BASE* c = running_ctx(g);
    return c ? c->get_param() : nullptr;
}

std::size_t ORVA_DSP::param_size(int32_t g) {
    // The unsigned comparison also rejects negative numbers, which turn into very large ones. The
    // size comes from the table, so it is known before `init` too.
    return static_cast<uint32_t>(g) < static_cast<uint32_t>(k_group_count)
               ? k_group_defs[static_cast<std::size_t>(g)].param_bytes
               : 0;
}

I_DSP_CTX_BASE* ORVA_DSP::new_ctx(int32_t type, int32_t /*lanes*/, int32_t /*bits*/) {
    switch (type) {
    case k_grp_hc_plg: return new ORVA_DSP_CTX_HC_PLG();
    case k_grp_hc_proc: return new ORVA_DSP_CTX_HC_PROC();
    case k_grp_cnv_plg: return new ORVA_DSP_CTX_CNV_PLG();
    case k_grp_cnv_proc: return new ORVA_DSP_CTX_CNV_PROC();
    case k_grp_lim: return new ORVA_DSP_CTX_LIM();
    case k_grp_mix: return new ORVA_DSP_CTX_MIX();
    default: return nullptr;
    }
}

void ORVA_DSP::init() {
    while (groups_.size() < static_cast<std::size_t>(k_group_count))
        groups_.push_back(std::make_unique<DSP_CTX_GROUP>());
    for (int32_t g = 0; g < k_group_count; ++g) {
        const Group_Def& def = k_group_defs[g];
        DSP_CTX_GROUP& gr = *groups_[static_cast<std::size_t>(g)];
        gr.name = def.name;
        gr.n = def.n;
        gr.double_buffered = def.n == 2;
        gr.param_bytes = def.param_bytes;
        gr.pos.store(0, std::memory_order_relaxed);
        gr.state.store(DSP_CTX_GROUP::k_idle, std::memory_order_relaxed);
        for (int32_t i = 0; i < 2; ++i) {
            // Replaces a context left from an earlier `init`, so no pointer to a context or its
            // block may be kept across this call.
            gr.ctx[i].reset(i < def.n ? new_ctx(g, def.lanes, def.bits) : nullptr);
            I_DSP_CTX_BASE* c = gr.ctx[i].get();
            if (!c) continue;
            c->owner = this;
            c->init_upd_proc();
            c->upd.kind = -1;
            c->lanes = def.lanes;
            c->bits = def.bits;
        }
    }
    // An earlier capacity does not hold for the new contexts: left at 4096, it would make
    // `stage_block_size(512)` return early with nothing staged.
    capacity_ = 0;
    post_init();
    // No block buffers yet: the owner sizes them for its blocks
    // (`prepare_block_size`) before the first one, so an engine of a plug-in
    // holds buffers of its host's block size, not of a default size.
}

Take_Over ORVA_DSP::take_over(int32_t g) noexcept {
    DSP_CTX_GROUP* gr = group(g);
    return gr ? gr->take_over() : Take_Over::none;
}

bool ORVA_DSP::stage_block_size(int32_t max_frames) {
    staged_capacity_ = 0;
    if (max_frames <= capacity_) return true;
    bool ok = true;
    // The call stands before `&& ok` so that each context is asked even after one has failed.
    // After a failure the staged capacity stays 0, and a commit then leaves `capacity_` as it was.
    for (auto& gr : groups_)
        for (auto& c : gr->ctx)
            if (c) ok = c->stage_block_size(max_frames) && ok;
    if (ok) staged_capacity_ = max_frames;
    return ok;
}

void ORVA_DSP::commit_block_size() noexcept {
    for (auto& gr : groups_)
        for (auto& c : gr->ctx)
            if (c) c->commit_block_size();
    // The capacity only grows here; a smaller request leaves 0 staged and changes nothing.
    if (staged_capacity_ > capacity_) capacity_ = staged_capacity_;
    staged_capacity_ = 0;
}

int32_t ORVA_DSP::vector_size() const {
    const I_DSP_CTX_BASE* c = groups_.empty() ? nullptr : groups_.front()->running();
    return c ? c->lanes : 0;
}

void ORVA_DSP::process(const DSP_IO& in, DSP_IO& out, DSP_TAPS& taps, int32_t n, bool bypass) noexcept {
    if (!in.ch[0] || !in.ch[1] || !out.ch[0] || !out.ch[1]) return;
    if (n < 0) n = 0;
    if (n <= capacity_) {
        process_block(in, out, taps, n, bypass);
        return;
    }
    if (capacity_ < 1) {
        // Never prepared (or its storage failed): the signal passes unchanged.
        copy_io(in, out, n);
        set_taps(taps, DSP_TAPS::k_in0, in.ch[0], in.ch[1], n);
        set_taps(taps, DSP_TAPS::k_out0, out.ch[0], out.ch[1], n);
        return;
    }
    // With a capacity of 512, a block of 1200 runs as 512, 512 and 176 samples. A capacity below 1
    // has returned above, since the loop would never advance with it.
    for (int32_t done = 0; done < n; done += capacity_) {
        const int32_t m = std::min(capacity_, n - done);
        const DSP_IO chunk_in{{in.ch[0] + done, in.ch[1] + done}};
        DSP_IO chunk_out{{out.ch[0] + done, out.ch[1] + done}};
        DSP_TAPS chunk_taps;
        // An absent tap must stay null: with an offset added it would pass the null check in
        // `set_taps` and be written to.
        for (int j = 0; j < DSP_TAPS::k_count; ++j) chunk_taps.tap[j] = taps.tap[j] ? taps.tap[j] + done : nullptr;
        process_block(chunk_in, chunk_out, chunk_taps, m, bypass);
    }
}

void ORVA_DSP::process_block(const DSP_IO& in, DSP_IO& out, DSP_TAPS& taps, int32_t n, bool bypass) noexcept {
    I_DSP_CTX_BASE* hc = running_ctx(k_grp_hc_proc);
    I_DSP_CTX_BASE* cnv = running_ctx(k_grp_cnv_proc);
    I_DSP_CTX_BASE* lim = running_ctx(k_grp_lim);
    I_DSP_CTX_BASE* mix = running_ctx(k_grp_mix);
    const HC_PROC_PARAM* hc_block = running_block<k_grp_hc_proc>();
    const CNV_PROC_PARAM* cnv_block = running_block<k_grp_cnv_proc>();
    const LIM_PARAM* lim_block = running_block<k_grp_lim>();
    const MIX_PARAM* mix_block = running_block<k_grp_mix>();
    if (!hc || !cnv || !lim || !mix || !hc_block || !cnv_block || !lim_block || !mix_block) {
        // Not initialised: nothing to run.
        copy_io(in, out, n);
        set_taps(taps, DSP_TAPS::k_in0, in.ch[0], in.ch[1], n);
        set_taps(taps, DSP_TAPS::k_out0, out.ch[0], out.ch[1], n);
        return;
    }
    const HC_PROC_PARAM& hc_p = *hc_block;
    const MIX_PARAM& mix_p = *mix_block;
    const LIM_PARAM& lim_p = *lim_block;
    const CNV_PROC_PARAM& cnv_p = *cnv_block;

    mix->set_block_len(n);
    // Both gains are read once, so a change made during the block cannot split it.
    const float in_gain = load_shared(mix_p.in_gain);
    const float out_gain = load_shared(mix_p.out_gain);

    // Taken before any output is written, so the input tap stays right when `out` shares its
    // buffers with `in`.
    set_taps(taps, DSP_TAPS::k_in0, in.ch[0], in.ch[1], n);
    // A gain of 1 means no reduction, which is what these taps show when the limiter does not run.
    for (int k = DSP_TAPS::k_lim_gr0; k <= DSP_TAPS::k_lim_gr1; ++k)
        if (taps.tap[k]) std::fill(taps.tap[k], taps.tap[k] + n, 1.0f);

    if (bypass) {
        if (n < 1) return;
        float gain = out_gain;
        // Input gain counts here only when it lowers the level and the limiter is on. With an
        // output gain of 0.5, an input gain of 0.5 gives 0.25, while an input gain of 2 leaves
        // 0.5.
        if (in_gain < 1.0f && lim_p.on == 1) gain *= in_gain;
        for (int c = 0; c < 2; ++c)
            for (int32_t i = 0; i < n; ++i) out.ch[c][i] = in.ch[c][i] * gain;
        set_taps(taps, DSP_TAPS::k_out0, out.ch[0], out.ch[1], n);
        return;
    }

    DSP_IO a{{mix->get_buf(0, ORVA_DSP_CTX_MIX::k_stage_a, 0), mix->get_buf(0, ORVA_DSP_CTX_MIX::k_stage_a, 1)}};
    DSP_IO b{{mix->get_buf(0, ORVA_DSP_CTX_MIX::k_stage_b, 0), mix->get_buf(0, ORVA_DSP_CTX_MIX::k_stage_b, 1)}};
    if (n > 0 && (!a.ch[0] || !a.ch[1] || !b.ch[0] || !b.ch[1])) {
        copy_io(in, out, n);
        set_taps(taps, DSP_TAPS::k_out0, out.ch[0], out.ch[1], n);
        return;
    }

    // A stage that is off still has its input copied on, so the next one finds its signal in the
    // same plane either way.
    if (hc_p.on) hc->process(in, a, taps, n);
    else copy_io(in, a, n);

    if (n > 0) {
        scale(a.ch[0], n, in_gain);
        scale(a.ch[1], n, in_gain);
    }

    if (cnv_p.glob_on != 0) cnv->process(a, b, taps, n);
    else copy_io(a, b, n);

    if (lim_p.on == 1) lim->process(b, out, taps, n);
    else copy_io(b, out, n);

    if (n > 0) {
        // Comes after the limiter, so nothing holds the level down once this gain is applied.
        scale(out.ch[0], n, out_gain);
        scale(out.ch[1], n, out_gain);
    }
    set_taps(taps, DSP_TAPS::k_out0, out.ch[0], out.ch[1], n);
}

Spare_Write::Spare_Write(ORVA_DSP& dsp, int32_t g) noexcept : group_(dsp.group(g)) {
    if (group_) group_->begin_write();
}

Spare_Write::~Spare_Write() {
    if (group_) group_->end_write();
}

void Spare_Write::raise(int32_t fn, int32_t i, int32_t j) {
    // The flag belongs to the spare context, so raise it while the write is open; closing the
    // write is what acts on it.
    if (I_DSP_CTX_BASE* c = spare()) c->upd.set_flag(fn, i, j);
}

} // namespace QEV::DSP::IMPL
