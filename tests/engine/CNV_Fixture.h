#pragma once
// Drives the convolution contexts of a real engine the way the product
// core's slot nodes do: a response into a slot's source buffer, "LEN" and
// "DATA" on the designer, then the slot settings into the spare processing
// block with "SYNC" raised, and the take-over as the audio thread does it.
// Plus a direct double-precision reference of the slot chain.

#include "engine/CNV_Test_Signals.h"
#include "engine/ORVA_DSP.h"
#include "engine/ORVA_DSP_CTX_CNV_PLG.h"
#include "engine/ORVA_DSP_CTX_CNV_PROC.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>

namespace cnvtest {

using namespace QEV::DSP;
using namespace QEV::DSP::IMPL;
using Channels = std::vector<Signal>;

inline ORVA_DSP_CTX_CNV_PLG& designer(ORVA_DSP& dsp) {
    return *static_cast<ORVA_DSP_CTX_CNV_PLG*>(dsp.group(k_grp_cnv_plg)->ctx[0].get());
}
inline ORVA_DSP_CTX_CNV_PROC& running_proc(ORVA_DSP& dsp) {
    return *static_cast<ORVA_DSP_CTX_CNV_PROC*>(dsp.running_ctx(k_grp_cnv_proc));
}

/// Transform settings of a slot (both off by default).
struct Slot_TF {
    uint32_t kind[2] = {0, 0};
    bool on[2] = {false, false};
    float p[2][8] = {};
};

/// Puts `ir` into slot s of the designer and runs "LEN" and "DATA".
inline void load_slot(ORVA_DSP& dsp, int32_t s, const Channels& ir, float sr = 48000.0f, const Slot_TF& tf = {}) {
    ORVA_DSP_CTX_CNV_PLG& plg = designer(dsp);
    plg.param.sample_rate = sr;
    CNV_PLG_SLOT& sl = plg.param.slot[s];
    sl.len = ir.empty() ? 0 : static_cast<int32_t>(ir[0].size());
    sl.nch = static_cast<int32_t>(ir.size());
    sl.nch_f = sl.nch;
    sl.sr = sr;
    for (int t = 0; t < 2; ++t) {
        sl.tf[t] = tf.kind[t];
        sl.tf_on[t] = tf.on[t] ? 1 : 0;
        std::memcpy(sl.p[t], tf.p[t], sizeof sl.p[t]);
    }
    plg.update_conv_len(s);
    for (std::size_t c = 0; c < ir.size() && c < 4; ++c)
        if (float* d = plg.get_buf(ORVA_DSP_CTX_CNV_PLG::k_buf_ir_s, s, static_cast<int32_t>(c)))
            std::memcpy(d, ir[c].data(), ir[c].size() * sizeof(float));
    plg.update_conv_data(s);
}

/// Settings of one slot in the processing block.
struct Slot_Play {
    bool on = false;
    float mix = 1.0f;
    int32_t block = 64;
};

inline Slot_Play play_on(int32_t block, float mix = 1.0f) { return Slot_Play{true, mix, block}; }

/// Writes the processing block from the designer's slots and `play`, raises
/// "SYNC" and takes the change over as the audio thread does.
inline void sync_slots(ORVA_DSP& dsp, const Slot_Play (&play)[k_cnv_slots], uint8_t glob_on = 1) {
    {
        Spare_Write w(dsp, k_grp_cnv_proc);
        CNV_PROC_PARAM* b = w.block<CNV_PROC_PARAM>();
        ASSERT_NE(b, nullptr);
        const CNV_PLG_PARAM& plg = designer(dsp).param;
        b->sample_rate = plg.sample_rate;
        b->glob_on = glob_on;
        for (int32_t s = 0; s < k_cnv_slots; ++s) {
            b->slot[s].len = plg.slot[s].len;
            b->slot[s].nch = plg.slot[s].nch;
            b->slot[s].on = play[s].on && plg.slot[s].len > 0 ? 1 : 0;
            b->slot[s].mix = play[s].mix;
            b->slot[s].block_size = play[s].block;
        }
        w.raise(ORVA_DSP_CTX_CNV_PROC::k_fn_sync);
    }
    EXPECT_EQ(dsp.take_over(k_grp_cnv_proc), Take_Over::conf);
}

/// Runs a stereo signal through the engine in host blocks of `host_block`.
inline Channels run(ORVA_DSP& dsp, const Channels& in, int32_t host_block) {
    const auto n = static_cast<int32_t>(in[0].size());
    Channels out(2, Signal(static_cast<std::size_t>(n), 0.0f));
    for (int32_t at = 0; at < n; at += host_block) {
        const int32_t m = std::min(host_block, n - at);
        const DSP_IO i{{const_cast<float*>(in[0].data()) + at, const_cast<float*>(in[1].data()) + at}};
        DSP_IO o{{out[0].data() + at, out[1].data() + at}};
        DSP_TAPS taps;
        dsp.process(i, o, taps, m, false);
    }
    return out;
}

/// A started engine with unit gains.
inline std::unique_ptr<ORVA_DSP> make_engine() {
    auto dsp = std::make_unique<ORVA_DSP>();
    dsp->init();
    EXPECT_TRUE(dsp->prepare_block_size(ORVA_DSP::k_default_block));
    auto* mix = static_cast<MIX_PARAM*>(dsp->next_param(k_grp_mix));
    store_shared(mix->in_gain, 1.0f);
    store_shared(mix->out_gain, 1.0f);
    return dsp;
}

/// y = x * h (direct, double), the first x.size() samples.
inline std::vector<double> convolve(const std::vector<double>& x, const float* h, int32_t len) {
    std::vector<double> y(x.size(), 0.0);
    for (std::size_t i = 0; i < x.size(); ++i) {
        if (x[i] == 0.0) continue;
        for (int32_t j = 0; j < len && i + static_cast<std::size_t>(j) < x.size(); ++j)
            y[i + static_cast<std::size_t>(j)] += x[i] * h[j];
    }
    return y;
}

/// The slot chain in double from the designer's published responses.
inline Channels reference(ORVA_DSP& dsp, const Channels& in, const Slot_Play (&play)[k_cnv_slots],
                          uint8_t glob_on = 1) {
    std::vector<double> x[2];
    for (int c = 0; c < 2; ++c) x[c].assign(in[c].begin(), in[c].end());
    for (int32_t s = 0; s < k_cnv_slots && glob_on; ++s) {
        const ORVA_DSP_CTX_CNV_PLG::Published pub = designer(dsp).published(s);
        if (!play[s].on || !(play[s].mix > 0.0f) || pub.len < 1) continue;
        for (int c = 0; c < 2; ++c) {
            const float* h = pub.ch[pub.nch > 1 ? c : 0];
            std::vector<double> wet = convolve(x[c], h, pub.len);
            if (pub.nch == 4) {
                const std::vector<double> wet2 = convolve(x[c], pub.ch[c + 2], pub.len);
                for (std::size_t i = 0; i < wet.size(); ++i) wet[i] = 0.5 * (wet[i] + wet2[i]);
            }
            for (std::size_t i = 0; i < wet.size(); ++i) x[c][i] = wet[i] * play[s].mix + x[c][i] * (1.0 - play[s].mix);
        }
    }
    Channels out(2);
    for (int c = 0; c < 2; ++c) out[c].assign(x[c].begin(), x[c].end());
    return out;
}

} // namespace cnvtest
