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

// Turns a mode, a block size and an impulse response into the buffers and spectra that block
// processing reads. Setup checks its arguments, lays out the FDL chain, sizes head, history and
// queues, and raises ready_ last. Loading an IR then splits the taps into a reversed head and a
// tail, and cuts the tail into zero-padded parts that are transformed into each FDL's H plane.
// Both steps lower ready_ when storage runs out, and v_conv_zd answers that with silence. Reset
// clears the running state and leaves the loaded spectra alone.
bool is_pow2(int64_t n) { return n > 0 && (n & (n - 1)) == 0; }

// Byte totals are summed in 64 bits and reported in 32; a sum of 3,000,000,000 comes back as
// 2,147,483,647. Only the upper end is clamped, so v must not lie below the int32_t range.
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

// Gives an empty channel, which reads as zeros, when c is out of range or the element count
// disagrees with the dimensions. The result points into buf and copies nothing, so buf must keep
// its storage while it is read.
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

// Capacity drops to 0 before the allocation, so after a failure push returns null instead of a
// slot without storage.
bool pending_queue::reserve(int32_t blocks, int32_t block_len) {
    clear();
    capacity_ = 0;
    block_len_ = block_len;
    // Widened before the multiplication, so large products cannot overflow; a negative argument
    // counts as 0.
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
    // The slots form a ring: with capacity 3, head_ 2 and one block queued, the next block goes to
    // slot (2 + 1) % 3 = 0.
    const int32_t slot = (head_ + count_) % capacity_;
    // The block counts as queued before the caller has filled it, so it must be written before
    // anything reads the queue.
    ++count_;
    return storage_.elem_i(0).ptr() + static_cast<int64_t>(slot) * block_len_;
}

float* pending_queue::front() noexcept {
    if (count_ == 0) return nullptr;
    return storage_.elem_i(0).ptr() + static_cast<int64_t>(head_) * block_len_;
}

void pending_queue::pop() noexcept {
    // Besides guarding an empty queue, this keeps the modulo below from dividing by a capacity of
    // 0.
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

// Reads part_size, num_part and, through spectrum_stride(), td_ps, so the plan has to fill these
// in first.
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
        // Pointers from an earlier plan would otherwise outlive the storage they pointed to.
        for (auto& row : ptrs_)
            for (float*& p : row) p = nullptr;
        return -1;
    }
    planes.zero();
    // Cached once the storage is settled, so plane() is a plain lookup during processing. A later
    // resize of planes has to refresh them.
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
// v_conv: plan

template <class vt, int channels>
int32_t v_conv<vt, channels>::plan_partitions(int32_t B, int32_t imp, int32_t maxir) {
    block_ = B;
    imp_size_ = imp;
    max_ir_ = maxir;
    // Stays 0 until every FDL has its storage, so a plan that fails halfway leaves no FDL in use.
    fdl_count_ = 0;
    fdl_bytes_ = 0;
    block_count_ = 0;

    const int32_t limit = (imp >= 1 && imp <= 999) ? 2 : k_max_fdls;
    int32_t n = 0;
    int64_t sum = 0;
    // Adds FDLs while two parts in each still fit into imp. With B = 64 and imp = 1000 the running
    // sums are 128, 384, 896 and 1920, so n ends at 3; with imp = 500 the limit of 2 stops it
    // after 384.
    while (n < limit) {
        sum += (2 * static_cast<int64_t>(B)) << n;
        if (sum > imp) break;
        ++n;
    }

    int64_t sum_nb = 0, covered = 0;
    for (int32_t i = 0; i < n; ++i) {
        v_conv_fdl& f = fdls_[i];
        f.num_part = 2;
        f.blocks_per_part = 1 << i;
        f.part_size = B << i;
        f.td_ps = 2 * f.part_size;
        f.fd_bins = f.part_size + 1;
        f.pos = 0;
        // The start in blocks equals the parts times blocks of the FDLs before it: 0, 2, 6, 14 for
        // a chain of four.
        f.sum_nb = static_cast<int32_t>(sum_nb);
        sum_nb += static_cast<int64_t>(f.num_part) * f.blocks_per_part;
        if (i < n - 1) covered += 2 * static_cast<int64_t>(f.part_size);
    }
    if (n > 0) {
        // The last FDL covers what is left of max_ir (at least one part).
        v_conv_fdl& last = fdls_[n - 1];
        // Continuing B = 64 and n = 3 with maxir = 1000: covered is 128 + 256 = 384, which leaves
        // 616 taps for parts of 256, rounded up to 3. When maxir is below covered the rest is
        // negative, and the clamp below still gives one part.
        const int64_t rest = static_cast<int64_t>(maxir) - covered, P = last.part_size;
        int64_t parts = rest / P;
        if (parts * P != rest) ++parts;
        last.num_part = static_cast<int32_t>(std::max<int64_t>(parts, 1));
    }

    int64_t bytes = 0;
    for (int32_t i = 0; i < n; ++i) {
        v_conv_fdl& f = fdls_[i];
        if (!f.transform.setup(f.td_ps)) return -1;
        const int32_t b = f.alloc();
        if (b < 0) return -1;
        bytes += b;
    }
    // One work frame serves every FDL, so it takes the size of the largest transform, that of the
    // last one.
    scratch_.elem_i(0, 0).set_len(n > 0 ? 2 * static_cast<int64_t>(fdls_[n - 1].part_size) : 0);
    scratch_.mb_sync();
    if (!scratch_.ok()) return -1;
    bytes += scratch_.alloc_bytes();
    fdl_count_ = static_cast<uint32_t>(n);
    for (int32_t i = 0; i < n; ++i) fdls_[i].clear();
    fdl_bytes_ = saturate(bytes);
    return fdl_bytes_;
}

// ---------------------------------------------------------------------------
// v_conv

template <class vt, int channels>
v_conv<vt, channels>::v_conv()
    : scratch_(2, 1), ir_parts_(0, 2, 1), tail_ir_(2), head_ir_(2), head_bc_(2), head_fd_(2, 3), history_(2),
      blk_(2, 2) {
    scratch_.resize_ne();
    scratch_.set_name("scratch");
    // Its first dimension is the FDL count, so its elements are made in load_fdls once the plan is
    // known.
    ir_parts_.set_name("ir_parts");
    head_ir_.resize_ne();
    head_ir_.set_name("head_ir");
    history_.resize_ne();
    history_.set_name("history");
    blk_.resize_ne();
    blk_.set_name("blk");
    tail_ir_.resize_ne();
    tail_ir_.set_name("tail_ir");
    head_bc_.resize_ne();
    head_bc_.set_name("head_bc");
    head_fd_.resize_ne();
    head_fd_.set_name("head_fd");
}

template <class vt, int channels>
v_conv<vt, channels>::~v_conv() = default;

// Sizes the head taps and the history for h taps, with block_ already set. One tap is the least
// allocated, so an empty head still has valid buffers. Contents are zeroed, so load_head has to
// run afterwards.
template <class vt, int channels>
int32_t v_conv<vt, channels>::alloc_head(int32_t h) {
    const int64_t taps = std::max(h, 1);
    head_ir_.set_elem_len(taps);
    // Each tap is stored four times, so the block loop can load a full vector of one tap directly.
    head_bc_.set_elem_len(4 * taps);
    // The last H - 1 inputs, room for at least one chunk of up to B samples,
    // and a margin so the window is shifted back at most once per max(B, H).
    history_cap_ = static_cast<int32_t>(taps - 1 + std::max<int64_t>(block_, taps));
    history_.set_elem_len(history_cap_ + 8);
    head_ir_.mb_sync();
    head_bc_.mb_sync();
    history_.mb_sync();
    if (!head_ir_.ok() || !head_bc_.ok() || !history_.ok()) return k_no_memory;
    head_ir_.zero();
    head_bc_.zero();
    history_.zero();
    history_pos_[0] = history_pos_[1] = 0;
    return k_ok;
}

// Copies the first head_len_ taps in reverse, so h0, h1, h2 become h2, h1, h0 and the FIR can walk
// taps and inputs upwards together. head_len_ must be set and alloc_head must have run for it.
template <class vt, int channels>
void v_conv<vt, channels>::load_head(buf_type& ir, int32_t L) {
    for (int c = 0; c < 2; ++c) {
        const Ir_Channel src = ir_channel(ir, c);
        float* hr = head_ir_.ptr_i(c);
        float* hb = head_bc_.ptr_i(c);
        for (int32_t k = 0; k < head_len_; ++k) {
            const float v = k < L ? src.at(head_len_ - 1 - k) : 0.0f;
            hr[k] = v;
            for (int lane = 0; lane < 4; ++lane) hb[4 * k + lane] = v;
        }
        history_.elem_i(c).zero();
        history_pos_[c] = 0;
    }
}

// Reads the taps back from head_ir_, so load_head must come first. It borrows the scratch frame,
// which holds at least 2B floats whenever there is an FDL.
template <class vt, int channels>
void v_conv<vt, channels>::load_head_spectrum() {
    if (!fft_head_) return;
    // The head taps in the second half of a zero frame, as the FDL parts are,
    // so the first B samples of the inverse are the current block's output.
    const int64_t B = block_;
    float* frame = scratch_.ptr_i(0, 0);
    for (int c = 0; c < 2; ++c) {
        std::memset(frame, 0, static_cast<std::size_t>(2 * B) * sizeof(float));
        const float* hr = head_ir_.ptr_i(c);
        // Undoes the reversal: frame[B] receives the first tap. The frame has room because the FFT
        // head is chosen only for H <= B, and set_ir keeps to that.
        for (int32_t k = 0; k < head_len_; ++k) frame[B + k] = hr[head_len_ - 1 - k];
        float* spectrum = head_fd_.ptr_i(c, 0);
        std::memset(spectrum, 0, static_cast<std::size_t>(2 * B + 8) * sizeof(float));
        fdls_[0].transform.forward(frame, spectrum);
    }
}

template <class vt, int channels>
int32_t v_conv<vt, channels>::setup(v_conv_mode m, int32_t B, int32_t imp, int32_t maxir, int32_t head) {
    // Lowered first, so every early return below leaves the convolver unusable until a later setup
    // succeeds.
    ready_ = false;
    mode_ = m;
    block_ = B;
    imp_size_ = imp;
    max_ir_ = maxir;
    fill_ = 0;
    pending_offset_ = 0;
    pending_[0].clear();
    pending_[1].clear();

    const bool direct = m == v_conv_mode::direct, aligned = m == v_conv_mode::aligned;
    if (static_cast<uint32_t>(m) > static_cast<uint32_t>(v_conv_mode::direct) || B < 1 || B > k_max_block)
        return k_rejected;
    if (imp < 0 || imp > k_max_ir || maxir < 0 || maxir > k_max_ir || head > k_max_ir) return k_rejected;
    if (!direct && (B < 8 || !is_pow2(B))) return k_rejected;
    if (aligned && (B < 64 || imp < 2 * static_cast<int64_t>(B))) return k_rejected;
    // Two parts of B samples are the smallest FDL, so a smaller imp plans none. The whole response
    // then runs in the time domain, which is why maxir is held below 2B.
    const bool no_fdl = !direct && imp < 2 * static_cast<int64_t>(B);
    if (no_fdl && maxir >= 2 * static_cast<int64_t>(B)) return k_rejected;

    // Direct mode skips plan_partitions, which would otherwise reset these counters.
    if (direct) {
        fdl_count_ = 0;
        fdl_bytes_ = 0;
        block_count_ = 0;
    } else if (this->plan_partitions(B, imp, maxir) < 0) {
        return k_no_memory;
    }

    int32_t H = direct ? head : (m == v_conv_mode::head_fft ? B : head);
    if (H < 0) H = 0;
    // The kernel can run only after B inputs are collected, and its output is due H samples after
    // the first of them. A head shorter than B would make the tail late.
    if (!direct && !aligned && H < B) H = B;
    // A response shorter than a block may still end up with H below B; its tail is empty, so
    // nothing comes late.
    if (static_cast<uint32_t>(H) > static_cast<uint32_t>(maxir)) H = maxir;
    if (no_fdl) H = maxir; // no partitions: the whole response is the head
    if (aligned) H = 0;
    head_len_ = H;
    // Kept apart from head_len_, which set_ir shortens for a short IR; a longer IR loaded later
    // starts again from this value.
    setup_head_ = H;
    if (alloc_head(H) != k_ok) return k_no_memory;

    blk_.set_elem_len(B);
    blk_.mb_sync();
    if (!blk_.ok()) return k_no_memory;
    blk_.zero();
    delay_ = direct ? 0 : H;
    tail_ir_.set_dims(2);
    tail_ir_.resize_ne();

    // The FFT head reuses FDL 0's transform and newest input spectrum, so it needs an FDL, and its
    // taps must fit in half of a 2B frame.
    fft_head_ = !direct && !aligned && fdl_count_ > 0 && H <= B && B >= k_fft_head_min;
    if (fft_head_) {
        head_fd_.set_elem_len(2 * static_cast<int64_t>(B) + 8);
        head_fd_.mb_sync();
        if (!head_fd_.ok()) return k_no_memory;
        head_fd_.zero();
    } else {
        // An earlier plan may have left spectra here; they are released, not just shortened.
        for (int c = 0; c < 2; ++c)
            for (int k = 0; k < 3; ++k) {
                head_fd_.elem_i(c, k).free();
                head_fd_.elem_i(c, k).set_len(0);
            }
    }

    // Kernel output waits at most ceil(H / B) blocks; two more for margin.
    const bool head_mode = !direct && !aligned;
    // For H = 600 and B = 256 this gives 3 + 2 = 5 blocks. The other modes write the kernel's
    // output straight out, so they reserve 0 and release old storage.
    const int32_t queued = head_mode ? static_cast<int32_t>((static_cast<int64_t>(H) + B - 1) / B + 2) : 0;
    for (auto& q : pending_)
        if (!q.reserve(queued, B)) return k_no_memory;
    ready_ = true;
    return k_ok;
}

// Takes the first R taps of src as the tail, spreads them over the FDLs and transforms them into
// the H planes. Both callers lower ready_ on failure.
template <class vt, int channels>
int32_t v_conv<vt, channels>::load_fdls(buf_type& src, int32_t R) {
    const uint32_t n = fdl_count_;
    ir_parts_.set_dims(n, 2, 1);
    ir_parts_.resize_ne();
    for (uint32_t i = 0; i < n; ++i)
        for (int c = 0; c < 2; ++c)
            ir_parts_.elem_i(i, c, 0).set_len(static_cast<int64_t>(fdls_[i].part_size) * fdls_[i].num_part);
    ir_parts_.mb_sync();
    if (!ir_parts_.ok()) return k_no_memory;

    // Split the source into the FDLs' shares; taps beyond the plan are dropped.
    int64_t a = 0;
    for (uint32_t i = 0; i < n; ++i) {
        const v_conv_fdl& f = fdls_[i];
        const int64_t share = static_cast<int64_t>(f.part_size) * f.num_part;
        // With shares of 128, 256 and 768 and R = 300 the counts are 128, 172 and 0; the rest of
        // each share stays zero.
        const int64_t count = std::min(std::max<int64_t>(R - a, 0), share);
        for (int c = 0; c < 2; ++c) {
            const Ir_Channel ch = ir_channel(src, c);
            float* dst = ir_parts_.ptr_i(i, c, 0);
            std::memset(dst, 0, static_cast<std::size_t>(share) * sizeof(float));
            for (int64_t k = 0; k < count; ++k) dst[k] = ch.at(a + k);
        }
        a += share;
    }

    // Transform every part, placed in the second half of a zero frame.
    float* frame = scratch_.ptr_i(0, 0);
    for (uint32_t i = 0; i < n; ++i) {
        v_conv_fdl& f = fdls_[i];
        const int64_t P = f.part_size, S = f.spectrum_stride();
        for (int c = 0; c < 2; ++c) {
            const float* parts = ir_parts_.ptr_i(i, c, 0);
            float* H = f.plane(c, v_conv_fdl::H);
            std::memset(H, 0, static_cast<std::size_t>(S * f.num_part) * sizeof(float));
            for (int32_t j = 0; j < f.num_part; ++j) {
                std::memset(frame, 0, static_cast<std::size_t>(P) * sizeof(float));
                // Input frames hold [previous part][current part]. With the taps in the second
                // half, the first P samples of the inverse are free of wrap-around and line up
                // with the current part.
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
    // Channel 0 sets the length for both channels, and the clamp keeps the index arithmetic below
    // within 32 bits.
    const int32_t L = static_cast<int32_t>(std::clamp<int64_t>(L64, 0, k_max_ir));
    fill_ = 0;
    // Queued blocks were computed with the former IR and must not be added to output of the new
    // one.
    pending_[0].clear();
    pending_[1].clear();
    pending_offset_ = 0;

    if (mode_ == v_conv_mode::direct) {
        // Direct mode ignores the head length given to setup: the head becomes the whole IR, and
        // its buffers are sized anew here.
        head_len_ = L;
        if (alloc_head(L) != k_ok) {
            ready_ = false;
            return k_no_memory;
        }
        load_head(ir, L);
        delay_ = 0;
        return k_ok;
    }
    if (mode_ == v_conv_mode::aligned) {
        head_len_ = 0;
        delay_ = 0;
        history_pos_[0] = history_pos_[1] = 0;
        const int32_t r = load_fdls(ir, L);
        if (r != k_ok) ready_ = false;
        return r;
    }

    // Head modes.
    int32_t H = std::min(L, setup_head_);
    // Applies when a small max_ir held the planned head below a block. With setup_head_ = 100, B =
    // 256 and L = 200 the head takes all 200 taps, since a tail starting at tap 100 would come
    // late.
    if (H < block_) H = std::min(L, block_);
    head_len_ = H;
    tail_ir_.set_elem_len(L);
    tail_ir_.mb_sync();
    if (alloc_head(H) != k_ok || !tail_ir_.ok()) {
        ready_ = false;
        return k_no_memory;
    }
    for (int c = 0; c < 2; ++c) {
        const Ir_Channel ch = ir_channel(ir, c);
        float* t = tail_ir_.ptr_i(c);
        if (t == nullptr) continue; // L == 0
        // For L = 1000 and H = 256, taps 256 to 999 move to positions 0 to 743, and the last 256
        // positions are zeroed below.
        for (int32_t k = 0; k < L - H; ++k) t[k] = ch.at(H + static_cast<int64_t>(k));
        for (int32_t k = std::max(L - H, 0); k < L; ++k) t[k] = 0.0f;
    }
    load_head(ir, L);
    load_head_spectrum();
    delay_ = H;
    const int32_t r = load_fdls(tail_ir_, L);
    if (r != k_ok) ready_ = false;
    return r;
}

template <class vt, int channels>
void v_conv<vt, channels>::reset() noexcept {
    // The kernel derives each FDL's place within its part from this count, so it has to restart
    // together with the cleared frames and rings.
    block_count_ = 0;
    for (uint32_t i = 0; i < fdl_count_; ++i) fdls_[i].clear();
    pending_[0].clear();
    pending_[1].clear();
    pending_offset_ = 0;
    fill_ = 0;
    // Queued tail blocks begin H samples into the output, so the wait is armed again for the
    // loaded head.
    delay_ = mode_ == v_conv_mode::direct ? 0 : head_len_;
    history_pos_[0] = history_pos_[1] = 0;
    // After a failed setup the history may have no storage.
    if (ready_) history_.zero();
}

// The IR copies in tail_ir_ and ir_parts_ and the collecting buffer blk_ are not part of the sum.
template <class vt, int channels>
int32_t v_conv<vt, channels>::mem_bytes() noexcept {
    int64_t sum = (mode_ != v_conv_mode::direct) ? fdl_bytes_ : 0;
    sum += head_ir_.alloc_bytes();
    sum += head_bc_.alloc_bytes();
    sum += history_.alloc_bytes();
    sum += pending_[0].alloc_bytes();
    sum += pending_[1].alloc_bytes();
    if (fft_head_) sum += head_fd_.alloc_bytes();
    return saturate(sum);
}

template <class vt, int channels>
sz::string v_conv<vt, channels>::dump_config() const {
    sz::string s;
    s += format_str("FDL NUM = %d\n", static_cast<int>(fdl_count_));
    s += format_str("BLK SIZE = %d\n", block_);
    // The first number decides how many FDLs there are, the second how many parts the last one
    // gets.
    s += format_str("IMP SIZE = [%d, %d]\n", imp_size_, max_ir_);
    for (uint32_t i = 0; i < fdl_count_; ++i) {
        const v_conv_fdl& f = fdls_[i];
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
    // The switch appends to this prefix in direct mode too, giving "MODE_DIRECT | MODE_DIRECT". In
    // the other modes the plan ends in a newline, so the mode name stands on its own line.
    sz::string s = mode_ == v_conv_mode::direct ? sz::string("MODE_DIRECT") : dump_config();
    switch (mode_) {
        case v_conv_mode::aligned: s += " | MODE_ALIGNED"; break;
        case v_conv_mode::head_td: s += " | MODE_HEAD_TD"; break;
        case v_conv_mode::head_fft: s += " | MODE_HEAD_FFT"; break;
        case v_conv_mode::direct: s += " | MODE_DIRECT"; break;
        // Setup stores the mode before checking it, so a rejected value can arrive here and adds
        // no name.
        default: break;
    }
    return s;
}

// Instantiates the members whose bodies appear above, so new ones in this file must be defined
// before this line. The block-processing members come from the same statement in v_conv_zd.cpp.
template class v_conv<vtt::f32x4, 2>;

} // namespace vdsp
