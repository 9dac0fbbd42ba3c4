/*
 * Turns a slot's source impulse response into a normalised, published one and computes the curves
 * displayed for it. The LEN step sizes the source buffer and the slot's spare copy. The DATA step
 * copies source to spare, runs up to two transforms there, scales by the spectral RMS, flips the
 * slot to the finished copy and then analyses whatever is published. Both steps work out spare and
 * published afresh from the flip word. LEN has to run before DATA whenever the spare copy has a
 * different length, because DATA does not resize response buffers itself.
 */
#include "engine/ORVA_DSP_CTX_CNV_PLG.h"

#include "dsplib/fft_spectrum.h"
#include "engine/CNV_Transforms.h"
#include "foundation/Debug_Log.h"
#include "foundation/Format.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace QEV::DSP::IMPL {
namespace {

// The public methods that take a slot test this before indexing, so a bad slot ends in a quiet
// return, a zero or a null instead of an out-of-bounds access.
bool valid_slot(int32_t slot) noexcept { return slot >= 0 && slot < k_cnv_slots; }

/// Smallest power of two not below n (1 for n <= 1).
int64_t pow2_ceil(int64_t n) noexcept {
    // Doubles from 1, so 1000 gives 1024 and 1024 stays 1024. The 64-bit type lets a 32-bit length
    // round up past 2^31 without overflow.
    int64_t p = 1;
    while (p < n) p *= 2;
    return p;
}

} // namespace

ORVA_DSP_CTX_CNV_PLG::ORVA_DSP_CTX_CNV_PLG() {
    // Only the element counts are fixed here; lengths come later through size_buffer, whose loops
    // run over these elements.
    for (int32_t s = 0; s < k_cnv_slots; ++s) {
        ui_[s].set_dims(k_ui_planes);
        ui_[s].resize_ne();
        ir_s_[s].set_dims(k_cnv_max_channels);
        ir_s_[s].resize_ne();
    }
    for (buf_type& t : ir_t_) {
        t.set_dims(k_cnv_max_channels);
        t.resize_ne();
    }
}

ORVA_DSP_CTX_CNV_PLG::~ORVA_DSP_CTX_CNV_PLG() = default;

void ORVA_DSP_CTX_CNV_PLG::init_upd_proc() {
    upd.resize(2);
    upd.name = "dsp(cn)";
    upd.fn(k_fn_len).init("LEN", k_cnv_slots, 1);
    upd.fn(k_fn_len).f1 = [this](int slot) { update_conv_len(slot); };
    upd.fn(k_fn_data).init("DATA", k_cnv_slots, 1);
    upd.fn(k_fn_data).f1 = [this](int slot) { update_conv_data(slot); };
    for (int32_t s = 0; s < k_cnv_slots; ++s) {
        CNV_PLG_SLOT& slot = param.slot[s];
        slot.len = 0;
        slot.nch = 2;
        slot.on = 0;
        slot.mix = 0.0f;
        flip_[s].store(0, std::memory_order_release);
    }
}

int32_t ORVA_DSP_CTX_CNV_PLG::flip(int32_t slot) const noexcept {
    // The acquire load pairs with the release store in transform_conv_data: whoever sees the new
    // value also sees the samples, length and channel count written before it.
    return valid_slot(slot) ? flip_[slot].load(std::memory_order_acquire) : 0;
}

int32_t ORVA_DSP_CTX_CNV_PLG::processor_count() const noexcept {
    return processors_ > 0 ? processors_ : dsp::system_processor_count();
}

ORVA_DSP_CTX_CNV_PLG::Published ORVA_DSP_CTX_CNV_PLG::published(int32_t slot) const noexcept {
    Published p;
    // The defaults (length 0, null pointers) are the answer for a bad slot. A slot that never
    // published gives the same, because its stored length and channel count start at 0.
    if (!valid_slot(slot)) return p;
    const int32_t i = copy_index(slot, flip(slot) & 1);
    p.len = t_len_[i];
    p.nch = t_nch_[i];
    p.generation = t_gen_[i];
    // The cast is needed because this method is const while the buffer is reached through a
    // non-const reference. Callers get const pointers back, and entries from nch upwards stay
    // null.
    auto& copy = const_cast<buf_type&>(ir_t_[i]);
    for (int32_t c = 0; c < p.nch; ++c) p.ch[c] = copy.ptr_i(c);
    return p;
}

float* ORVA_DSP_CTX_CNV_PLG::get_buf(int32_t kind, int32_t slot, int32_t channel) noexcept {
    if (!valid_slot(slot) || channel < 0) return nullptr;
    switch (kind) {
    case k_buf_ui: return channel < k_ui_planes ? ui_[slot].ptr_i(channel) : nullptr;
    case k_buf_ir_s: return channel < k_cnv_max_channels ? ir_s_[slot].ptr_i(channel) : nullptr;
    case k_buf_ir_t:
        // Resolves to the copy published at the time of the call. After the next flip the same
        // pointer addresses the spare copy, which later LEN and DATA calls rewrite, so fetch it
        // again after each DATA.
        return channel < k_cnv_max_channels ? ir_t_[copy_index(slot, flip(slot) & 1)].ptr_i(channel) : nullptr;
    default: return nullptr;
    }
}

// On success with a non-zero length the contents are zero only if storage was newly allocated;
// otherwise old samples remain and the caller must overwrite or clear them. Length 0 is a success
// that releases the storage.
bool ORVA_DSP_CTX_CNV_PLG::size_buffer(buf_type& b, int32_t len) {
    b.set_elem_len(len);
    const bool allocated = b.mb_sync();
    if (!b.ok()) {
        // Nothing half-sized stays behind: the slot reads as unsized.
        b.set_elem_len(0);
        for (int32_t c = 0; c < b.ne(); ++c) b.elem_i(c).free();
        return false;
    }
    if (len == 0) {
        for (int32_t c = 0; c < b.ne(); ++c) b.elem_i(c).free();
    } else if (allocated) {
        b.zero();
    }
    return true;
}

void ORVA_DSP_CTX_CNV_PLG::update_conv_len(int32_t slot) {
    if (!valid_slot(slot)) return;
    const CNV_PLG_SLOT& sl = param.slot[slot];
    Debug_Log& log = dlog();
    if (log.is_enabled("DSP.CNV.LEN", 1)) {
        log.print(0, "dsp::update_conv_len(%d)", slot);
        log.print(1, "LEN = %d", sl.len);
        log.print(1, "ON = %d | %d", sl.on, param.glob_on);
        log.print(1, "NCH = %d", sl.nch);
    }
    // A refused length leaves both buffers as they were. DATA compares their lengths with the
    // slot's LEN, so it does not publish from them either.
    if (sl.len < 0 || sl.len > k_cnv_max_len) {
        log.print_error(0, "error: convolution slot %d: length %d outside 0..%d, not prepared", slot, sl.len,
                        k_cnv_max_len);
        return;
    }
    // With flip bit 0 the spare is copy 1, with bit 1 it is copy 0. Resizing the other one would
    // pull the samples from under a reader of the published response.
    const int32_t spare = 1 - (flip(slot) & 1);
    buf_type& s = ir_s_[slot];
    buf_type& t = ir_t_[copy_index(slot, spare)];
    s.set_name(format_str("MB_CNV_IR_S[%d]", slot));
    t.set_name(format_str("MB_CNV_IR_T[%d][%d]", slot, spare));
    // The source is sized first and a failure there skips the copy. The source then has length 0,
    // which makes the next DATA refuse the slot.
    if (!size_buffer(s, sl.len) || !size_buffer(t, sl.len))
        log.print_error(0, "error: convolution slot %d: no storage for %d samples", slot, sl.len);
}

void ORVA_DSP_CTX_CNV_PLG::update_conv_data(int32_t slot) {
    if (!valid_slot(slot)) return;
    const CNV_PLG_SLOT& sl = param.slot[slot];
    Debug_Log& log = dlog();
    const bool logging = log.is_enabled("DSP.CNV.DATA", 1);
    if (logging) {
        log.print(0, "dsp::update_conv_data(%d)", slot);
        log.print(1, "LEN = %d", sl.len);
        log.print(1, "ON = %d & %d = %d", sl.on, param.glob_on, sl.on && param.glob_on ? 1 : 0);
        log.print(1, "NCH = %d", sl.nch);
    }
    if (sl.len == 0) {
        if (logging) log.print(1, "[NO DATA]");
        return;
    }
    transform_conv_data(slot);
    // Runs even if the transform published nothing; the display then shows the response that is
    // still published, not the rejected one.
    update_conv_data_ui(slot);
}

void ORVA_DSP_CTX_CNV_PLG::transform_conv_data(int32_t slot) {
    if (!valid_slot(slot)) return;
    const CNV_PLG_SLOT& sl = param.slot[slot];
    Debug_Log& log = dlog();
    if (log.is_enabled("DSP.CNV.TF", 1)) {
        log.print(0, "dsp::transform_conv_data(%d)", slot);
        log.print(1, "SR = %g", static_cast<double>(sl.sr));
        log.print(1, "LEN = %d", sl.len);
        log.print(1, "ON = %d", sl.on);
        log.print(1, "NCH = %d", sl.nch);
        for (int t = 0; t < 2; ++t) {
            const float* p = sl.p[t];
            log.print(1, "TF%d = %u [%s]", t, sl.tf[t], sl.tf_on[t] ? "ON" : "OFF");
            log.print(1, "P = [%g, %g, %g, %g, %g, %g, %g, %g]", p[0], p[1], p[2], p[3], p[4], p[5], p[6], p[7]);
        }
    }
    if (sl.len == 0) {
        if (log.is_enabled("DSP.CNV.TF", 1)) log.print(1, "[NO FILE DATA LOADED]");
        return;
    }
    const int32_t len = sl.len;
    // A count outside the range is used clamped, with a warning: 6 channels become
    // k_cnv_max_channels and -1 becomes 0. Zero channels end further down without publishing.
    const int32_t nch = std::clamp(sl.nch, 0, k_cnv_max_channels);
    if (nch != sl.nch)
        log.print_error(0, "warning: convolution slot %d: %d channels, using %d", slot, sl.nch, nch);
    const int32_t spare = 1 - (flip(slot) & 1);
    const int32_t ti = copy_index(slot, spare);
    buf_type& src = ir_s_[slot];
    buf_type& dst = ir_t_[ti];
    // Guards the copies below, which trust len for both buffers. It also catches a DATA without
    // LEN after a flip: the copy that has just become spare may still have the length of an older
    // response.
    if (len < 0 || len > k_cnv_max_len || src.elem_len() != len || dst.elem_len() != len || !src.ok() ||
        !dst.ok()) {
        log.print_error(0, "error: convolution slot %d: buffers not prepared for %d samples, not published", slot,
                        len);
        return;
    }

    float* ch[k_cnv_max_channels] = {};
    for (int32_t c = 0; c < k_cnv_max_channels; ++c) {
        ch[c] = dst.ptr_i(c);
        // The transforms work in the spare copy, so the source stays intact and DATA can be
        // repeated with other settings. Channels from nch upwards are cleared because get_buf can
        // hand them out too, and they would otherwise show an older response.
        if (c < nch) std::memcpy(ch[c], src.ptr_i(c), static_cast<std::size_t>(len) * sizeof(float));
        else std::memset(ch[c], 0, static_cast<std::size_t>(len) * sizeof(float));
    }

    for (int t = 0; t < 2; ++t) {
        // TF0 and TF1 are chained in place, so the second one works on the output of the first.
        if (!sl.tf_on[t]) continue;
        const uint32_t kind = sl.tf[t];
        bool ok = true;
        // Kinds below k_tf_hrtf treat channels one by one, and k_tf_hrtf itself works on channel
        // pairs. A higher kind leaves ok true and the samples unchanged, so the slot is still
        // published.
        if (kind < dsp::k_tf_hrtf) {
            ok = dsp::run_tf_on_channels(kind, ch, nch, len, sl.sr, sl.p[t], processor_count());
        } else if (kind == dsp::k_tf_hrtf) {
            ok = dsp::run_tf_on_pairs(ch, nch, len, sl.sr, sl.p[t]);
        } else if (log.is_enabled("DSP.CNV.TF", 1)) {
            log.print(1, "TF[%d]=%u (unsupported) -> bypass", t, kind);
        }
        if (!ok) {
            log.print_error(0, "error: convolution slot %d: transform %d ran out of memory, not published", slot, t);
            // The spare copy may be partly transformed at this point. That does no harm, as the
            // next DATA copies the source over it again.
            return;
        }
    }

    // Normalise the mean of |X|^2 over every bin and channel to 1.
    float sum = 0.0f;
    int32_t bins = 0;
    for (int32_t c = 0; c < nch; ++c) {
        vdsp::fft_spectrum sp;
        if (!sp.analyse(len, ch[c])) {
            log.print_error(0, "error: convolution slot %d: no storage for the spectrum, not published", slot);
            return;
        }
        // One bin count serves for all channels, since each is analysed at the same length.
        if (c == 0) bins = sp.bins;
        const float* il = sp.planes.ptr_i(vdsp::fft_spectrum::SPECTRUM_IL);
        for (int32_t k = 0; k < sp.bins; ++k) sum += il[2 * k] * il[2 * k] + il[2 * k + 1] * il[2 * k + 1];
    }
    if (bins < 1 || nch < 1) return;
    const bool rms_log = log.is_enabled("DSP.CNV.TF.RMS", 1);
    // One NaN or infinite sample, or an overflowing sum, makes the total non-finite, so this
    // single test covers all bins. The lower bound rejects silence, which would otherwise lead to
    // a division by nearly zero.
    if (!std::isfinite(sum) || sum <= 1e-20f) {
        if (rms_log) log.print(1, "fq_sq_sum = %g -> not published", static_cast<double>(sum));
        return;
    }
    // If |X|^2 is 4 in every bin of every channel, the mean is 4, rms is 2 and the samples are
    // halved, which brings the mean to 1. One factor for all channels keeps their relative levels.
    const float rms = std::sqrt(sum / static_cast<float>(bins * nch));
    if (rms_log) {
        log.print(1, "fq_sq_sum = %g", static_cast<double>(sum));
        log.print(1, "RMS_T = %g (%g)", static_cast<double>(rms), 20.0 * std::log10(static_cast<double>(rms)));
    }
    // Still needed after the sum test: a sum of 1.6e-20 over 40000 values passes there but gives
    // an rms of about 6e-13.
    if (!std::isfinite(rms) || rms < 1e-12f) return;
    const float scale = 1.0f / rms;
    for (int32_t c = 0; c < nch; ++c)
        for (int32_t i = 0; i < len; ++i) {
            const float v = ch[c][i] * scale;
            ch[c][i] = std::isfinite(v) ? v : 0.0f;
        }

    t_len_[ti] = len;
    t_nch_[ti] = nch;
    // The counter is shared by all slots and incremented before use, so no two publications carry
    // the same number and 0 means never published.
    t_gen_[ti] = ++generation_;
    // Must stay last. Storing the flip earlier would let a reader pick up the new copy with the
    // old length, channel count or generation.
    flip_[slot].store(spare, std::memory_order_release);
}

void ORVA_DSP_CTX_CNV_PLG::update_conv_data_ui(int32_t slot) {
    if (!valid_slot(slot)) return;
    CNV_PLG_SLOT& sl = param.slot[slot];
    const Published pub = published(slot);
    // For 1000 samples this gives 1024 and 513 bins, unless k_min_size is larger. With nothing
    // published both are 0 and the display buffer is released.
    const int64_t n_fft = pub.len > 0 ? std::max<int64_t>(pow2_ceil(pub.len), vdsp::fft_hc::k_min_size) : 0;
    const int32_t fd_n = n_fft > 0 ? static_cast<int32_t>(n_fft / 2 + 1) : 0;
    sl.fd_n = fd_n;
    Debug_Log& log = dlog();
    const bool logging = log.is_enabled("DSP.CNV.DATA.UI", 1);
    if (logging) {
        log.print(0, "dsp::update_conv_data_ui(%d)", slot);
        log.print(1, "M = %d | %lld", pub.len, static_cast<long long>(n_fft));
        log.print(1, "NCH = %d", pub.nch);
        log.print(1, "FD_N = %d", fd_n);
    }
    buf_type& ui = ui_[slot];
    ui.set_name(format_str("MB_CNV_UI[%d]", slot));
    if (!size_buffer(ui, fd_n)) {
        log.print_error(0, "error: convolution slot %d: no storage for the spectrum display", slot);
        sl.fd_n = 0;
        return;
    }
    if (fd_n < 1) return;
    // size_buffer keeps old samples when no new storage was needed, so without this the curves of
    // channels missing from the new response would remain visible.
    ui.zero();

    float* axis = ui.ptr_i(0);
    const double step = param.sample_rate / static_cast<double>(n_fft - 1);
    for (int32_t i = 0; i < fd_n; ++i) axis[i] = static_cast<float>(i * step);

    for (int32_t c = 0; c < pub.nch; ++c) {
        vdsp::fft_spectrum sp;
        if (!sp.analyse(pub.len, pub.ch[c])) {
            log.print_error(0, "error: convolution slot %d: no storage for the spectrum display", slot);
            return;
        }
        sp.calc_mag_phase();
        const float* mag = sp.planes.ptr_i(vdsp::fft_spectrum::MAG);
        float* db = ui.ptr_i(c + 1);
        // Bounded by both the display plane and the analysed spectrum, so neither is overrun
        // should their bin counts differ.
        const int32_t n = std::min(fd_n, sp.bins);
        for (int32_t i = 0; i < n; ++i) db[i] = 20.0f * std::log10(mag[i]);
        if (c == 0 && log.is_enabled("DSP.CNV.DATA.UI", 2)) {
            log.print(1, "TD[0,1] = [%g, %g]", static_cast<double>(pub.ch[0][0]),
                      static_cast<double>(pub.len > 1 ? pub.ch[0][1] : 0.0f));
            log.print(1, "FD[0,1] = [%g, %g]", static_cast<double>(db[0]), static_cast<double>(n > 1 ? db[1] : 0.0f));
        }
    }
}

} // namespace QEV::DSP::IMPL
