#pragma once
// `vdsp::v_conv`: zero-latency partitioned convolution of a two-channel signal
// with a two-channel impulse response (IR).
//
// The IR is split into a head of H taps, convolved directly in the time
// domain, and a tail convolved in the frequency domain by a chain of up to
// four frequency-domain delay lines (FDLs). FDL i cuts its share of the tail
// into parts of P = B * 2^i samples (two parts each, the last FDL as many as
// the IR needs) and starts 2 * (P - B) taps into the tail, which is exactly
// how late it can deliver; so output sample n holds every tap applied to the
// input up to n. In the head modes the kernel's output waits in two queues
// (one per channel) until its samples come due, H samples later.
//
// Life cycle (setup and set_ir may allocate; none of the steps may overlap
// processing):
//   setup(mode, B, imp_size, max_ir, head)  -> plan, head and buffer shapes
//   set_ir(ir)                              -> head taps, tail spectra
//   reset()                                 -> silence: history, queues and
//                                              partitions cleared
//   v_conv_zd(io, output) per block         -> [audio-thread], no allocation
// A new IR of the same length and block size needs only set_ir and reset
// again; a new block size, mode or length needs setup first.
//
// Threads: no locks, no threads of its own; one thread at a time.
// Ownership: the convolver owns all its buffers; `set_ir` copies the taps, so
// the caller's IR buffer may change afterwards. Io buffers passed to
// `v_conv_zd` usually borrow the caller's arrays (`s_buf::borrow`).

#include "dsplib/fft_hc.h"
#include "dsplib/v_mbuf.h"
#include "foundation/Str.h"

#include <cstdint>

namespace vdsp {

/// Convolver modes (`setup`, `mode()`).
enum class v_conv_mode : uint32_t {
    aligned = 0,  ///< no head; the whole IR in the FDLs; blocks must be whole multiples of B
    head_td = 1,  ///< head of H >= B taps in the time domain, the rest in the FDLs
    head_fft = 2, ///< as head_td with H = B whatever head length is asked for
    direct = 3,   ///< the whole IR in the time domain; no FDLs
};

/// What `v_conv_zd` does with its output buffers.
enum class v_conv_output : uint8_t {
    write = 0, ///< the convolution replaces the output
    add = 1,   ///< the convolution is added to the output
};

/// A fixed-capacity first-in-first-out queue of blocks of B floats, with its
/// storage prepared by `reserve` so pushing and popping never allocate.
class pending_queue {
public:
    pending_queue();
    ~pending_queue();
    pending_queue(const pending_queue&) = delete;
    pending_queue& operator=(const pending_queue&) = delete;

    /// Storage for `blocks` blocks of `block_len` floats; empties the queue.
    /// False when the storage could not be had. [any-thread & not audio-thread]
    [[nodiscard]] bool reserve(int32_t blocks, int32_t block_len);
    // The rest runs on the audio thread and never allocates. [audio-thread]
    void clear() noexcept { head_ = count_ = 0; }
    int32_t size() const noexcept { return count_; }
    bool empty() const noexcept { return count_ == 0; }
    int32_t capacity() const noexcept { return capacity_; }
    int32_t block_len() const noexcept { return block_len_; }
    /// Appends a block and returns its storage (content undefined); null
    /// when the queue is full or has no storage.
    float* push() noexcept;
    float* front() noexcept;
    void pop() noexcept;
    int32_t alloc_bytes() noexcept { return capacity_ > 0 ? storage_.alloc_bytes() : 0; }

private:
    vbuf::v_mbuf<vtt::f32x4> storage_;
    int32_t capacity_ = 0;
    int32_t block_len_ = 0;
    int32_t head_ = 0;
    int32_t count_ = 0;
};

/// One frequency-domain delay line. Spectra are kept in the half-complex
/// layout of `fft_hc` (2P + 8 floats each), so products and sums run on the
/// block layout directly. Planned and owned by `v_conv`; read-only elsewhere.
struct v_conv_fdl {
    /// Planes per channel c: element (c, k).
    enum Plane : int32_t {
        FRAME = 0, ///< 2P: [previous part][current part] of the input
        X_RING = 1, ///< num_part spectra of the last input frames, row r at r * stride
        Y = 2,     ///< spectrum of the part being accumulated
        OUT = 3,   ///< last inverse transform; the first P samples are emitted
        H = 4,     ///< spectra of the FDL's IR parts, part j at j * stride
        PLANES = 5,
    };

    v_conv_fdl();
    ~v_conv_fdl();
    v_conv_fdl(const v_conv_fdl&) = delete;
    v_conv_fdl& operator=(const v_conv_fdl&) = delete;

    /// Sizes and allocates the planes; the allocated bytes, or -1 when
    /// storage could not be had. [any-thread & not audio-thread]
    [[nodiscard]] int32_t alloc();
    /// Zeroes the running planes (FRAME, X_RING, Y, OUT; the IR spectra stay)
    /// and sets pos to 0. Allocates and prints nothing. [audio-thread]
    void clear() noexcept;
    /// Floats between two spectra in X_RING and H.
    int32_t spectrum_stride() const noexcept { return td_ps + 8; }

    fft_hc transform; ///< set up for size td_ps
    int32_t part_size = 0;       ///< P = B * 2^i
    int32_t blocks_per_part = 0; ///< 2^i
    int32_t td_ps = 0;           ///< transform size 2P
    int32_t fd_bins = 0;         ///< P + 1
    int32_t sum_nb = 0;          ///< start in the tail, in blocks
    int32_t num_part = 0;        ///< number of parts
    vbuf::v_mbuf<vtt::f32x4> planes; ///< [2][PLANES]
    int32_t pos = 0;             ///< ring row of the newest input spectrum

    float* plane(int32_t c, Plane k) const noexcept { return ptrs_[c][k]; }

private:
    float* ptrs_[2][PLANES] = {};
};

template <class vt, int channels>
class v_conv {
    static_assert(channels == 2, "the convolver is built for two channels");

public:
    using buf_type = vbuf::v_mbuf<vt>;
    static constexpr int32_t k_max_fdls = 4;

    /// Results of `setup` and `set_ir`.
    enum : int32_t {
        k_ok = 0,
        k_rejected = -1,  ///< arguments outside what the convolver takes (see setup)
        k_no_memory = -2, ///< storage could not be had; the convolver is unusable
        k_not_ready = -3, ///< set_ir before a successful setup
    };
    /// Largest block size and IR length taken.
    static constexpr int32_t k_max_block = 1 << 16;
    static constexpr int32_t k_max_ir = 1 << 24;
    /// Smallest block size whose head is convolved by FFT when a call hands
    /// over a whole block (below it the time-domain loop is cheaper).
    static constexpr int32_t k_fft_head_min = 256;

    v_conv();
    ~v_conv();
    v_conv(const v_conv&) = delete;
    v_conv& operator=(const v_conv&) = delete;

    /// Plans the convolver. Rejected (k_rejected, and the convolver stays
    /// unusable until a later setup succeeds): a mode outside v_conv_mode;
    /// B < 1 or above k_max_block; outside direct mode a B that is not a
    /// power of two of at least 8; aligned mode with B < 64 or with an
    /// impulse size below 2B (no FDL would hold the IR); impulse size, max_ir
    /// or head length outside 0 .. k_max_ir; a head mode with an impulse size
    /// below 2B and a max_ir of 2B or more. A head mode with an impulse size
    /// below 2B has no FDL and convolves the whole IR (up to max_ir taps) in
    /// the time domain. The FDL chain: FDL i has parts of B * 2^i samples,
    /// two each but the last, which covers max_ir; the number of FDLs grows
    /// with imp_size (at most 2 for 1 <= imp_size <= 999, else 4). Head
    /// length H: direct the given head; head_td the head clamped to
    /// B .. max_ir; head_fft B (at most max_ir); aligned 0. Allocates
    /// everything processing needs, including the output queues. [any-thread & not audio-thread]
    [[nodiscard]] int32_t setup(v_conv_mode mode, int32_t B, int32_t imp_size, int32_t max_ir, int32_t head);
    /// Loads the IR: element c of `ir` is channel c, L = the length of element
    /// 0 (channel 1 is read up to its own length, zeros beyond). Non-finite
    /// taps count as 0; taps beyond what the plan covers are dropped. Empties
    /// the queues; the caller then runs `reset`. Returns k_ok, k_not_ready or
    /// k_no_memory. [any-thread & not audio-thread]
    [[nodiscard]] int32_t set_ir(buf_type& ir);
    /// Back to silence with the loaded IR: block count, ring positions,
    /// queues, fill, delay, the head's history and the FDLs' running planes.
    /// Allocates nothing. [any-thread & owner only]
    void reset() noexcept;

    /// Convolves ns samples: element (c, 0) of the [2][2] io buffer is the
    /// input of channel c, (c, 1) its output (at least ns floats each). ns is
    /// io's element-length value, or the length of element (0, 0) when that
    /// is below 1; it is recorded back as the element-length value. The
    /// output is written or added to (`output`). Any ns, 0 included. A
    /// missing input or output leaves both outputs untouched; an unusable
    /// convolver (no successful setup) outputs silence (or adds nothing).
    /// Aligned mode takes only whole multiples of B (else silence or nothing
    /// added, and the input is dropped). [audio-thread]
    void v_conv_zd(buf_type& io, v_conv_output output) noexcept;

    bool is_ready() const noexcept { return ready_; }
    v_conv_mode mode() const noexcept { return mode_; }
    /// H: taps convolved in the time domain.
    int32_t head_len() const noexcept { return head_len_; }
    /// FDLs in use; `fdl(i)` for i below it is the plan of FDL i.
    uint32_t fdl_count() const noexcept { return fdl_count_; }
    const v_conv_fdl& fdl(uint32_t i) const noexcept { return fdls_[i]; }
    /// Bytes of all FDL planes plus the transform scratch.
    int32_t fdl_bytes() const noexcept { return fdl_bytes_; }
    /// Channel c's head taps in reversed order (head_len() values) and its
    /// IR from tap H on followed by H zeros, as loaded (head modes).
    const float* head_taps(int32_t c) noexcept { return head_ir_.ptr_i(c); }
    const float* tail_taps(int32_t c) noexcept { return tail_ir_.ptr_i(c); }
    /// Bytes held: FDL planes and scratch (not in direct mode), head taps,
    /// history and the output queues' storage.
    int32_t mem_bytes() noexcept;
    /// The plan, one item per line.
    sz::string dump_config() const;
    /// "MODE_DIRECT" or the plan, then " | " and the mode's name.
    sz::string mode_str() const;

private:
    [[nodiscard]] int32_t plan_partitions(int32_t B, int32_t imp_size, int32_t max_ir);
    [[nodiscard]] int32_t alloc_head(int32_t h);
    void load_head_spectrum();
    const float* history_append(int32_t c, const float* in, int32_t n) noexcept;
    void fft_head_block(const float* const in[2], float* const out[2], bool acc) noexcept;
    void load_head(buf_type& ir, int32_t L);
    [[nodiscard]] int32_t load_fdls(buf_type& src, int32_t R);
    void fir(int32_t c, const float* in, float* out, int32_t n, bool acc) noexcept;
    void kernel(const float* const in[2], float* const out[2], bool accumulate) noexcept;
    void run_head_mode(const float* const in[2], float* const out[2], int32_t ns, bool acc) noexcept;
    /// Adds the queued tail output due at output indices [a, a + n) of
    /// cur_out_ (only inside `v_conv_zd`).
    void drain_pending(int32_t a, int32_t n) noexcept;
    void pop_front_block() noexcept;

    // The plan.
    v_conv_mode mode_ = v_conv_mode::head_td;
    int32_t block_ = 0;     // B given to setup
    int32_t imp_size_ = 0;
    int32_t max_ir_ = 0;
    uint32_t fdl_count_ = 0;
    int32_t fdl_bytes_ = 0;
    v_conv_fdl fdls_[k_max_fdls]; // the first fdl_count_ are in use
    buf_type scratch_;      // [2][1]; (0, 0): work frame of the IR part transforms
    buf_type ir_parts_;     // [fdl_count][2][1]: per FDL and channel its share of the tail
    buf_type tail_ir_;      // [2]: the IR from tap H on, then H zeros (length L)
    int32_t head_len_ = 0;  // H
    int32_t setup_head_ = 0; // H as set up (set_ir may shorten it for short IRs)
    buf_type head_ir_;      // [2]: the first H taps in reversed order
    buf_type head_bc_;      // [2]: head taps broadcast to four lanes, 4H floats
    // Whole blocks on the block grid take the head through FDL 0's transform
    // instead of the time-domain loop (for B >= k_fft_head_min and H <= B):
    // [2][3]: (c, 0) head spectrum, (c, 1) product, (c, 2) inverse transform.
    buf_type head_fd_;
    bool fft_head_ = false;
    bool ready_ = false;

    // The running state (`reset`).
    uint32_t block_count_ = 0;  // kernel runs since the last plan or reset
    buf_type history_;          // [2]: the last H - 1 inputs followed by the current chunk
    int32_t history_cap_ = 0;
    int32_t history_pos_[2] = {0, 0}; // per channel: start of the history window
    buf_type blk_;              // [2][2]: (c, 0) input being collected, (c, 1) kernel output
    int32_t fill_ = 0;          // input samples collected in blk_
    pending_queue pending_[2];  // per channel: kernel output waiting to be added
    int32_t pending_offset_ = 0; // read position inside the front blocks
    int32_t delay_ = 0;         // output samples still to pass before queued blocks are read
    float* cur_out_[2] = {nullptr, nullptr};
};

extern template class v_conv<vtt::f32x4, 2>;

} // namespace vdsp
