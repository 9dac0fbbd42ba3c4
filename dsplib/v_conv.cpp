// Configuration side of the convolver: plan, IR loading, reset, texts.
// Block processing is in v_conv_zd.cpp.

#include "dsplib/v_conv.h"

#include "foundation/Format.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace vdsp {

namespace {

bool is_pow2(int64_t n) { return n > 0 && (n & (n - 1)) == 0; }

int32_t saturate(int64_t v) {
    return v > std::numeric_limits<int32_t>::max() ? std::numeric_limits<int32_t>::max() : static_cast<int32_t>(v);
}

// Channel c of a caller's IR buffer, read safely: missing storage and samples
// past the channel's own length read as 0, non-finite samples as 0.
struct Ir_Channel {
    const float* p = nullptr;
    int64_t len = 0;
    float at(int64_t i) const {
        if (p == nullptr || i < 0 || i >= len) return 0.0f;
        const float v = p[i];
        return std::isfinite(v) ? v : 0.0f;
    }
};

template <class M>
Ir_Channel ir_channel(M& buf, int c) {
    Ir_Channel ch;
    if (c < buf.ne() && buf.count_for_dims() == buf.ne()) {
        auto& e = buf.elem_i(c);
        ch.p = e.ptr();
        ch.len = e.length();
    }
    return ch;
}

} // namespace

// ---------------------------------------------------------------------------
// pending_queue

pending_queue::pending_queue() : storage_(1) { storage_.resize_ne(); }
pending_queue::~pending_queue() = default;

bool pending_queue::reserve(int32_t blocks, int32_t block_len) {
    clear();
    capacity_ = 0;
    block_len_ = block_len;
    const int64_t n = static_cast<int64_t>(std::max(blocks, 0)) * std::max(block_len, 0);
    if (n == 0) {
        // Released outright: a length of 0 alone would keep the old size allocated.
        storage_.elem_i(0).free();
        storage_.elem_i(0).set_len(0);
        return true;
    }
    storage_.set_elem_len(n);
    storage_.mb_sync();
    if (n > 0 && !storage_.ok()) return false;
    capacity_ = n > 0 ? blocks : 0;
    return true;
}

float* pending_queue::push() noexcept {
    if (count_ >= capacity_) return nullptr;
    const int32_t slot = (head_ + count_) % capacity_;
    ++count_;
    return storage_.elem_i(0).ptr() + static_cast<int64_t>(slot) * block_len_;
}

float* pending_queue::front() noexcept {
    if (count_ == 0) return nullptr;
    return storage_.elem_i(0).ptr() + static_cast<int64_t>(head_) * block_len_;
}

void pending_queue::pop() noexcept {
    if (count_ == 0) return;
    head_ = (head_ + 1) % capacity_;
    --count_;
}

// ---------------------------------------------------------------------------
// v_conv_fdl

v_conv_fdl::v_conv_fdl() : planes(2, PLANES) {
    planes.resize_ne();
    planes.set_name("fdl");
}

v_conv_fdl::~v_conv_fdl() = default;

int32_t v_conv_fdl::alloc() {
    const int64_t P = part_size, S = spectrum_stride(), np = num_part;
    for (int c = 0; c < 2; ++c) {
        planes.elem_i(c, FRAME).set_len(2 * P);
        planes.elem_i(c, X_RING).set_len(np * S);
        planes.elem_i(c, Y).set_len(S);
        planes.elem_i(c, OUT).set_len(2 * P);
        planes.elem_i(c, H).set_len(np * S);
    }
    planes.mb_sync();
    if (!planes.ok()) {
        for (auto& row : ptrs_)
            for (float*& p : row) p = nullptr;
        return -1;
    }
    planes.zero();
    for (int c = 0; c < 2; ++c)
        for (int k = 0; k < PLANES; ++k) ptrs_[c][k] = planes.elem_i(c, k).ptr();
    return planes.alloc_bytes();
}

void v_conv_fdl::clear() noexcept {
    // Runs on the audio thread during a reset: planes without storage (only
    // after a failed setup, which leaves the convolver unusable) are skipped
    // without a line.
    for (int c = 0; c < 2; ++c)
        for (Plane k : {FRAME, X_RING, Y, OUT}) planes.elem_i(c, k).zero();
    pos = 0;
}

// ---------------------------------------------------------------------------
// v_conv_base

template <class vt, int channels>
v_conv_base<vt, channels>::v_conv_base() : scratch(2, 1) {
    scratch.resize_ne();
    scratch.set_name("scratch");
}

template <class vt, int channels>
v_conv_base<vt, channels>::~v_conv_base() = default;

template <class vt, int channels>
void v_conv_base<vt, channels>::on_part(int32_t, int32_t, int32_t) noexcept {}
template <class vt, int channels>
void v_conv_base<vt, channels>::on_reserved1() noexcept {}
template <class vt, int channels>
void v_conv_base<vt, channels>::on_reserved2() noexcept {}
template <class vt, int channels>
void v_conv_base<vt, channels>::on_block_begin() noexcept {}
template <class vt, int channels>
void v_conv_base<vt, channels>::on_block_end() noexcept {}

template <class vt, int channels>
int32_t v_conv_base<vt, channels>::plan_partitions(int32_t B, int32_t imp, int32_t maxir) {
    block_size = B;
    imp_size = imp;
    max_ir = maxir;
    fdl_count = 0;
    fdl_bytes = 0;
    block_count = 0;

    const int32_t limit = (imp >= 1 && imp <= 999) ? 2 : k_max_fdls;
    int32_t n = 0;
    int64_t sum = 0;
    while (n < limit) {
        sum += (2 * static_cast<int64_t>(B)) << n;
        if (sum > imp) break;
        ++n;
    }

    int64_t sum_nb = 0, covered = 0;
    for (int32_t i = 0; i < n; ++i) {
        v_conv_fdl& f = fdls[i];
        f.block_size = B;
        f.index = i;
        f.num_part = 2;
        f.blocks_per_part = 1 << i;
        f.part_size = B << i;
        f.td_ps = 2 * f.part_size;
        f.fd_bins = f.part_size + 1;
        f.pos = 0;
        f.sum_nb = static_cast<int32_t>(sum_nb);
        sum_nb += static_cast<int64_t>(f.num_part) * f.blocks_per_part;
        if (i < n - 1) covered += 2 * static_cast<int64_t>(f.part_size);
    }
    if (n > 0) {
        // The last FDL covers what is left of max_ir (at least one part).
        v_conv_fdl& last = fdls[n - 1];
        const int64_t rest = static_cast<int64_t>(maxir) - covered, P = last.part_size;
        int64_t parts = rest / P;
        if (parts * P != rest) ++parts;
        last.num_part = static_cast<int32_t>(std::max<int64_t>(parts, 1));
    }

    int64_t bytes = 0;
    for (int32_t i = 0; i < n; ++i) {
        v_conv_fdl& f = fdls[i];
        if (!f.transform.setup(f.td_ps)) return -1;
        const int32_t b = f.alloc();
        if (b < 0) return -1;
        bytes += b;
    }
    scratch.elem_i(0, 0).set_len(n > 0 ? 2 * static_cast<int64_t>(fdls[n - 1].part_size) : 0);
    scratch.mb_sync();
    if (!scratch.ok()) return -1;
    bytes += scratch.alloc_bytes();
    fdl_count = static_cast<uint32_t>(n);
    for (int32_t i = 0; i < n; ++i) fdls[i].clear();
    fdl_bytes = saturate(bytes);
    return fdl_bytes;
}

// ---------------------------------------------------------------------------
// v_conv

template <class vt, int channels>
v_conv<vt, channels>::v_conv()
    : ir_parts(0, 2, 1), head_ir(2), history(2), blk(2, 2), tail_ir(2), head_bc_(2), head_fd_(2, 3) {
    ir_parts.set_name("ir_parts");
    head_ir.resize_ne();
    head_ir.set_name("head_ir");
    history.resize_ne();
    history.set_name("history");
    blk.resize_ne();
    blk.set_name("blk");
    tail_ir.resize_ne();
    tail_ir.set_name("tail_ir");
    head_bc_.resize_ne();
    head_bc_.set_name("head_bc");
    head_fd_.resize_ne();
    head_fd_.set_name("head_fd");
}

template <class vt, int channels>
v_conv<vt, channels>::~v_conv() = default;

template <class vt, int channels>
int32_t v_conv<vt, channels>::alloc_head(int32_t h) {
    const int64_t taps = std::max(h, 1);
    head_ir.set_elem_len(taps);
    head_bc_.set_elem_len(4 * taps);
    // The last H - 1 inputs, room for at least one chunk of up to B samples,
    // and a margin so the window is shifted back at most once per max(B, H).
    history_cap_ = static_cast<int32_t>(taps - 1 + std::max<int64_t>(block, taps));
    history.set_elem_len(history_cap_ + 8);
    head_ir.mb_sync();
    head_bc_.mb_sync();
    history.mb_sync();
    if (!head_ir.ok() || !head_bc_.ok() || !history.ok()) return k_no_memory;
    head_ir.zero();
    head_bc_.zero();
    history.zero();
    history_pos[0] = history_pos[1] = 0;
    return k_ok;
}

template <class vt, int channels>
void v_conv<vt, channels>::load_head(buf_type& ir, int32_t L) {
    for (int c = 0; c < 2; ++c) {
        const Ir_Channel src = ir_channel(ir, c);
        float* hr = head_ir.ptr_i(c);
        float* hb = head_bc_.ptr_i(c);
        for (int32_t k = 0; k < head_len; ++k) {
            const float v = k < L ? src.at(head_len - 1 - k) : 0.0f;
            hr[k] = v;
            for (int lane = 0; lane < 4; ++lane) hb[4 * k + lane] = v;
        }
        history.elem_i(c).zero();
        history_pos[c] = 0;
    }
}

template <class vt, int channels>
void v_conv<vt, channels>::load_head_spectrum() {
    if (!fft_head_) return;
    // The head taps in the second half of a zero frame, as the FDL parts are,
    // so the first B samples of the inverse are the current block's output.
    const int64_t B = block;
    float* frame = this->scratch.ptr_i(0, 0);
    for (int c = 0; c < 2; ++c) {
        std::memset(frame, 0, static_cast<std::size_t>(2 * B) * sizeof(float));
        const float* hr = head_ir.ptr_i(c);
        for (int32_t k = 0; k < head_len; ++k) frame[B + k] = hr[head_len - 1 - k];
        float* spectrum = head_fd_.ptr_i(c, 0);
        std::memset(spectrum, 0, static_cast<std::size_t>(2 * B + 8) * sizeof(float));
        this->fdls[0].transform.forward(frame, spectrum);
    }
}

template <class vt, int channels>
int32_t v_conv<vt, channels>::setup(int32_t m, int32_t B, int32_t imp, int32_t maxir, int32_t head) {
    ready_ = false;
    mode = static_cast<uint32_t>(m);
    block = B;
    this->imp_size = imp;
    this->max_ir = maxir;
    fill = 0;
    pending_offset = 0;
    pending[0].clear();
    pending[1].clear();

    const bool direct = m == MODE_DIRECT, aligned = m == MODE_ALIGNED;
    if (m < 0 || m > 3 || B < 1 || B > k_max_block) return k_rejected;
    if (imp < 0 || imp > k_max_ir || maxir < 0 || maxir > k_max_ir || head > k_max_ir) return k_rejected;
    if (!direct && (B < 8 || !is_pow2(B))) return k_rejected;
    if (aligned && (B < 64 || imp < 2 * static_cast<int64_t>(B))) return k_rejected;
    const bool no_fdl = !direct && imp < 2 * static_cast<int64_t>(B);
    if (no_fdl && maxir >= 2 * static_cast<int64_t>(B)) return k_rejected;

    if (direct) {
        this->fdl_count = 0;
        this->fdl_bytes = 0;
        this->block_count = 0;
    } else if (this->plan_partitions(B, imp, maxir) < 0) {
        return k_no_memory;
    }

    int32_t H = direct ? head : (m == MODE_HEAD_FFT ? B : head);
    if (H < 0) H = 0;
    if (!direct && !aligned && H < B) H = B;
    if (static_cast<uint32_t>(H) > static_cast<uint32_t>(maxir)) H = maxir;
    if (no_fdl) H = maxir; // no partitions: the whole response is the head
    if (aligned) H = 0;
    head_len = H;
    setup_head_ = H;
    if (alloc_head(H) != k_ok) return k_no_memory;

    blk.set_elem_len(B);
    blk.mb_sync();
    if (!blk.ok()) return k_no_memory;
    blk.zero();
    delay = direct ? 0 : H;
    tail_ir.set_dims(2);
    tail_ir.resize_ne();

    fft_head_ = !direct && !aligned && this->fdl_count > 0 && H <= B && B >= k_fft_head_min;
    if (fft_head_) {
        head_fd_.set_elem_len(2 * static_cast<int64_t>(B) + 8);
        head_fd_.mb_sync();
        if (!head_fd_.ok()) return k_no_memory;
        head_fd_.zero();
    } else {
        for (int c = 0; c < 2; ++c)
            for (int k = 0; k < 3; ++k) {
                head_fd_.elem_i(c, k).free();
                head_fd_.elem_i(c, k).set_len(0);
            }
    }

    // Kernel output waits at most ceil(H / B) blocks; two more for margin.
    const bool head_mode = !direct && !aligned;
    const int32_t queued = head_mode ? static_cast<int32_t>((static_cast<int64_t>(H) + B - 1) / B + 2) : 0;
    for (auto& q : pending)
        if (!q.reserve(queued, B)) return k_no_memory;
    ready_ = true;
    return k_ok;
}

template <class vt, int channels>
int32_t v_conv<vt, channels>::load_fdls(buf_type& src, int32_t R) {
    const uint32_t n = this->fdl_count;
    ir_parts.set_dims(n, 2, 1);
    ir_parts.resize_ne();
    for (uint32_t i = 0; i < n; ++i)
        for (int c = 0; c < 2; ++c)
            ir_parts.elem_i(i, c, 0).set_len(static_cast<int64_t>(this->fdls[i].part_size) * this->fdls[i].num_part);
    ir_parts.mb_sync();
    if (!ir_parts.ok()) return k_no_memory;

    // Split the source into the FDLs' shares; taps beyond the plan are dropped.
    int64_t a = 0;
    for (uint32_t i = 0; i < n; ++i) {
        const v_conv_fdl& f = this->fdls[i];
        const int64_t share = static_cast<int64_t>(f.part_size) * f.num_part;
        const int64_t count = std::min(std::max<int64_t>(R - a, 0), share);
        for (int c = 0; c < 2; ++c) {
            const Ir_Channel ch = ir_channel(src, c);
            float* dst = ir_parts.ptr_i(i, c, 0);
            std::memset(dst, 0, static_cast<std::size_t>(share) * sizeof(float));
            for (int64_t k = 0; k < count; ++k) dst[k] = ch.at(a + k);
        }
        a += share;
    }

    // Transform every part, placed in the second half of a zero frame.
    float* frame = this->scratch.ptr_i(0, 0);
    for (uint32_t i = 0; i < n; ++i) {
        v_conv_fdl& f = this->fdls[i];
        const int64_t P = f.part_size, S = f.spectrum_stride();
        for (int c = 0; c < 2; ++c) {
            const float* parts = ir_parts.ptr_i(i, c, 0);
            float* H = f.plane(c, v_conv_fdl::H);
            std::memset(H, 0, static_cast<std::size_t>(S * f.num_part) * sizeof(float));
            for (int32_t j = 0; j < f.num_part; ++j) {
                std::memset(frame, 0, static_cast<std::size_t>(P) * sizeof(float));
                std::memcpy(frame + P, parts + j * P, static_cast<std::size_t>(P) * sizeof(float));
                f.transform.forward(frame, H + j * S);
            }
        }
    }
    return k_ok;
}

template <class vt, int channels>
int32_t v_conv<vt, channels>::set_ir(buf_type& ir) {
    if (!ready_) return k_not_ready;
    int64_t L64 = (ir.ne() >= 1 && ir.count_for_dims() == ir.ne()) ? ir.elem_i(0).length() : 0;
    const int32_t L = static_cast<int32_t>(std::clamp<int64_t>(L64, 0, k_max_ir));
    fill = 0;
    pending[0].clear();
    pending[1].clear();
    pending_offset = 0;

    if (mode == MODE_DIRECT) {
        head_len = L;
        if (alloc_head(L) != k_ok) {
            ready_ = false;
            return k_no_memory;
        }
        load_head(ir, L);
        delay = 0;
        return k_ok;
    }
    if (mode == MODE_ALIGNED) {
        head_len = 0;
        delay = 0;
        history_pos[0] = history_pos[1] = 0;
        const int32_t r = load_fdls(ir, L);
        if (r != k_ok) ready_ = false;
        return r;
    }

    // Head modes.
    int32_t H = std::min(L, setup_head_);
    if (H < block) H = std::min(L, block);
    head_len = H;
    tail_ir.set_elem_len(L);
    tail_ir.mb_sync();
    if (alloc_head(H) != k_ok || !tail_ir.ok()) {
        ready_ = false;
        return k_no_memory;
    }
    for (int c = 0; c < 2; ++c) {
        const Ir_Channel ch = ir_channel(ir, c);
        float* t = tail_ir.ptr_i(c);
        if (t == nullptr) continue; // L == 0
        for (int32_t k = 0; k < L - H; ++k) t[k] = ch.at(H + static_cast<int64_t>(k));
        for (int32_t k = std::max(L - H, 0); k < L; ++k) t[k] = 0.0f;
    }
    load_head(ir, L);
    load_head_spectrum();
    delay = H;
    const int32_t r = load_fdls(tail_ir, L);
    if (r != k_ok) ready_ = false;
    return r;
}

template <class vt, int channels>
void v_conv<vt, channels>::reset() noexcept {
    if (mode != MODE_DIRECT) {
        this->block_count = 0;
        for (uint32_t i = 0; i < this->fdl_count; ++i) this->fdls[i].pos = 0;
    }
    pending[0].clear();
    pending[1].clear();
    pending_offset = 0;
    fill = 0;
    delay = mode == MODE_DIRECT ? 0 : head_len;
    history_pos[0] = history_pos[1] = 0;
    if (ready_) history.zero();
}

template <class vt, int channels>
int32_t v_conv<vt, channels>::mem_bytes() noexcept {
    int64_t sum = (mode != MODE_DIRECT) ? this->fdl_bytes : 0;
    sum += head_ir.alloc_bytes();
    sum += head_bc_.alloc_bytes();
    sum += history.alloc_bytes();
    sum += pending[0].alloc_bytes();
    sum += pending[1].alloc_bytes();
    if (fft_head_) sum += head_fd_.alloc_bytes();
    return saturate(sum);
}

template <class vt, int channels>
sz::string v_conv<vt, channels>::dump_config() const {
    sz::string s;
    s += format_str("FDL NUM = %d\n", static_cast<int>(this->fdl_count));
    s += format_str("BLK SIZE = %d\n", this->block_size);
    s += format_str("IMP SIZE = [%d, %d]\n", this->imp_size, this->max_ir);
    for (uint32_t i = 0; i < this->fdl_count; ++i) {
        const v_conv_fdl& f = this->fdls[i];
        s += format_str("FDL[%d]\n", static_cast<int>(i));
        s += format_str("\tNUM PART = %d\n", f.num_part);
        s += format_str("\tBLOCKS PER PART = %d\n", f.blocks_per_part);
        s += format_str("\tPART SIZE = %d\n", f.part_size);
        s += format_str("\tTD_PS   = %d\n", f.td_ps);
        s += format_str("\tFD_BINS = %d\n", f.fd_bins);
        s += format_str("\tSUM_NB = %d\n", f.sum_nb);
    }
    return s;
}

template <class vt, int channels>
sz::string v_conv<vt, channels>::mode_str() const {
    sz::string s = mode == MODE_DIRECT ? sz::string("MODE_DIRECT") : dump_config();
    switch (mode) {
        case MODE_ALIGNED: s += " | MODE_ALIGNED"; break;
        case MODE_HEAD_TD: s += " | MODE_HEAD_TD"; break;
        case MODE_HEAD_FFT: s += " | MODE_HEAD_FFT"; break;
        case MODE_DIRECT: s += " | MODE_DIRECT"; break;
        default: break;
    }
    return s;
}

template class v_conv_base<vtt::f32x4, 2>;
template class v_conv<vtt::f32x4, 2>;

} // namespace vdsp
