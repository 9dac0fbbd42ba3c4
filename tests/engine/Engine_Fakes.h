#pragma once
// Test helpers for the engine: a counting context with a two-field block and
// one "CONF" and one "PROP" update function, and a way to put such contexts
// into a group of a real engine.

#include "engine/Ctx_Copy.h"
#include "engine/ORVA_DSP.h"

#include <cstdint>

namespace enginetest {

using namespace QEV::DSP;
using namespace QEV::DSP::IMPL;

struct Fake_Block {
    int32_t a = 0;
    int32_t b = 0;
};

/// A context with block type `Block` whose `process` adds `add` to every
/// sample and counts its calls.
template <class Block = Fake_Block>
class Counting_Ctx final : public I_DSP_CTX_BASE {
public:
    enum : int32_t { k_fn_conf = 0, k_fn_prop = 1, k_fn_direct = 2 };

    void init_upd_proc() override {
        upd.name = "fake";
        upd.resize(3);
        upd.fn(k_fn_conf).init("CONF", 1, 1);
        upd.fn(k_fn_conf).type = k_type_conf;
        upd.fn(k_fn_conf).f0 = [this] {
            ++conf_calls;
            conf_saw = param;
        };
        upd.fn(k_fn_prop).init("PROP", 2, 1);
        upd.fn(k_fn_prop).type = k_type_prop;
        upd.fn(k_fn_direct).init("DIRECT", 1, 1);
    }
    void reset() noexcept override { ++resets; }
    bool prepare_take_over() override {
        ++prepares;
        return prepare_ok;
    }
    void process(const DSP_IO& in, DSP_IO& out, DSP_TAPS&, int32_t n) noexcept override {
        ++processes;
        last_n = n;
        for (int c = 0; c < 2; ++c)
            for (int32_t i = 0; i < n; ++i) out.ch[c][i] = in.ch[c][i] + add;
    }
    void* get_param() noexcept override { return &param; }

    Block param{};
    Block conf_saw{};
    float add = 0.0f;
    int conf_calls = 0, resets = 0, prepares = 0, processes = 0;
    int32_t last_n = -1;
    bool prepare_ok = true;
};

/// Replaces the contexts of group `g` by counting contexts (after `init`).
template <class Block = Fake_Block>
void install_counting(ORVA_DSP& dsp, int32_t g) {
    DSP_CTX_GROUP& gr = *dsp.group(g);
    gr.param_bytes = sizeof(Block);
    for (int32_t i = 0; i < gr.n; ++i) {
        auto* c = new Counting_Ctx<Block>;
        gr.ctx[i].reset(c);
        c->owner = &dsp;
        c->init_upd_proc();
    }
}

template <class Block = Fake_Block>
Counting_Ctx<Block>& counting(ORVA_DSP& dsp, int32_t g, int32_t i) {
    return *static_cast<Counting_Ctx<Block>*>(dsp.group(g)->ctx[i].get());
}

/// Sets both gains of the mix block.
inline void set_gains(ORVA_DSP& dsp, float in_gain, float out_gain) {
    auto* mix = static_cast<MIX_PARAM*>(dsp.next_param(k_grp_mix));
    store_shared(mix->in_gain, in_gain);
    store_shared(mix->out_gain, out_gain);
}

} // namespace enginetest
