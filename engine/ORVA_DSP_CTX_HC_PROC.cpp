/*
 * Filters stereo blocks with a loaded FIR pair, keeping the costly loading apart from the audio
 * path. `prepare_take_over` clears the state flags, copies the designer's pair into `conv_` and
 * sets `loaded_` last. `convolve_block` reads that flag to choose between filtering and plain
 * copying, and marks the context dirty so that `reset` clears the convolver only after it has been
 * used.
 */
#include "engine/ORVA_DSP_CTX_HC_PROC.h"

#include "engine/Ctx_Copy.h"
#include "engine/ORVA_DSP.h"
#include "engine/ORVA_DSP_CTX_HC_PLG.h"
#include "foundation/Debug_Log.h"

#include <algorithm>
#include <cmath>

namespace QEV::DSP::IMPL {

ORVA_DSP_CTX_HC_PROC::ORVA_DSP_CTX_HC_PROC() {
    param.block_size = 512;
    param.rotation = 1.0f;
    io_lr_.resize_ne();
    ir_view_.resize_ne();
}

// True means the context may take over, even as a pass-through with `loaded_` false; false means
// the convolver could not be prepared.
bool ORVA_DSP_CTX_HC_PROC::prepare_take_over() {
    loaded_ = false;
    dirty_ = false;
    delay_ = 0;
    const int32_t n = param.fir_len;
    const int32_t b = param.block_size;
    auto& log = dlog();
    const bool detail = log.is_enabled("DSP.HC.SYNC.FLT", 1);
    if (detail) {
        log.print(0, "ORVA_DSP_CTX_HC_PROC::prepare_take_over()");
        log.print(0, "FLT SIZE = %d", n);
        log.print(0, "BLK SIZE = %d", b);
    }
    auto* engine = dynamic_cast<ORVA_DSP*>(owner);
    DSP_CTX_GROUP* group = engine ? engine->group(k_grp_hc_plg) : nullptr;
    auto* designer = group ? dynamic_cast<ORVA_DSP_CTX_HC_PLG*>(group->spare()) : nullptr;
    float* h[2] = {designer ? designer->get_buf(0, 0, 0) : nullptr, designer ? designer->get_buf(0, 1, 0) : nullptr};
    const int32_t published = designer ? designer->published_length() : 0;
    // A block of 512 needs at least 1024 taps. The published length must also match, since the
    // designer may hold a pair for another length than this block asks for.
    if (n <= 0 || b < k_min_block || n < 2 * b || !h[0] || !h[1] || published != n) {
        // Nothing to load: the new context passes the signal through.
        log.print_tag("dsp", 0, "warning: no hearing-correction filter handed over (N = %d, B = %d, published %d)", n,
                      b, published);
        conv_.reset();
        return true;
    }

    const int32_t m0 = conv_.mem_bytes();
    if (conv_.setup(vdsp::v_conv_mode::head_td, b, n, n, b) != vdsp::v_conv<vtt::f32x4, 2>::k_ok) {
        log.print_tag("dsp", 0, "error: hearing-correction convolver not set up (N = %d, B = %d)", n, b);
        return false;
    }
    ir_view_.elem_i(0, 0).borrow(h[0], n);
    ir_view_.elem_i(1, 0).borrow(h[1], n);
    const int32_t r = conv_.set_ir(ir_view_);
    // Returned before the result is checked, so no exit leaves the view pointing into the
    // designer's storage.
    ir_view_.elem_i(0, 0).unborrow();
    ir_view_.elem_i(1, 0).unborrow();
    if (r != vdsp::v_conv<vtt::f32x4, 2>::k_ok) {
        log.print_tag("dsp", 0, "error: hearing-correction filter not loaded (N = %d, B = %d)", n, b);
        return false;
    }
    conv_.reset();
    const int32_t m1 = conv_.mem_bytes();
    if (m1 != m0) {
        if (log.is_enabled("DSP.MEM.REALLOC", 1)) log.print(0, "[MEM][HC CNV] %d -> %d", m0, m1);
        if (detail) log.print(1, "[MEM RE-ALLOC] %d -> %d", m0, m1);
    }
    delay_ = designer->published_delay();
    loaded_ = true;
    return true;
}

void ORVA_DSP_CTX_HC_PROC::reset() noexcept {
    if (!dirty_) return; // prepared contexts start clean
    conv_.reset();
    dirty_ = false;
}

// The length is set for each call because the last piece of a block can be shorter than the
// planes.
void ORVA_DSP_CTX_HC_PROC::convolve(vbuf::v_mbuf<vtt::f32x4>& io, int32_t n) noexcept {
    io.set_elem_len_value(n);
    conv_.v_conv_zd(io, vdsp::v_conv_output::write);
}

void ORVA_DSP_CTX_HC_PROC::convolve_block(const DSP_IO& in, DSP_IO& out, int32_t n) noexcept {
    if (!loaded_) {
        copy_io(in, out, n);
        return;
    }
    dirty_ = true;
    if (param.sp_mode != 0) {
        for (int ch = 0; ch < 2; ++ch) {
            io_lr_.elem_i(ch, 0).borrow(const_cast<float*>(in.ch[ch]), n);
            io_lr_.elem_i(ch, 1).borrow(out.ch[ch], n);
        }
        convolve(io_lr_, n);
        return;
    }
    const int32_t capacity = io_.capacity();
    // Without work planes the signal is copied. This also keeps the loop below from stepping by
    // zero forever.
    if (capacity < 1) {
        copy_io(in, out, n);
        return;
    }
    // Rotation 0.5 gives c = s = 0.7071: L = R = 1 becomes a = 1.414 and b = 0.
    const float theta = param.rotation * 1.5707964f;
    const float c = std::cos(theta), s = std::sin(theta);
    vbuf::v_mbuf<vtt::f32x4>& io = io_.planes();
    float* a = io.ptr_i(0, 0);
    float* b = io.ptr_i(1, 0);
    const float* y0 = io.ptr_i(0, 1);
    const float* y1 = io.ptr_i(1, 1);
    // Blocks longer than the planes are split: 1200 frames with a capacity of 512 run as 512, 512
    // and 176.
    for (int32_t done = 0; done < n; done += capacity) {
        const int32_t m = std::min(capacity, n - done);
        const float* l = in.ch[0] + done;
        const float* r = in.ch[1] + done;
        for (int32_t i = 0; i < m; ++i) {
            a[i] = c * l[i] + s * r[i];
            b[i] = c * r[i] - s * l[i];
        }
        convolve(io, m);
        float* ol = out.ch[0] + done;
        float* orr = out.ch[1] + done;
        for (int32_t i = 0; i < m; ++i) {
            // The inverse rotation. As c² + s² = 1, an unfiltered pair would come back as the
            // original left and right, up to rounding.
            ol[i] = c * y0[i] - s * y1[i];
            orr[i] = c * y1[i] + s * y0[i];
        }
    }
}

} // namespace QEV::DSP::IMPL
