// Block processing of the convolver: the time-domain head, the block kernel
// over the FDL chain, and the queues of pending tail output. Everything here
// runs on the audio thread: no allocation, no locks, no logging.

#include "dsplib/v_conv.h"

#include <algorithm>
#include <cstring>

namespace vdsp {

namespace {

using O = vtt::f4_sse;
using V = O::V;

void add_into(float* dst, const float* src, int64_t n) noexcept {
    int64_t i = 0;
    for (; i + 4 <= n; i += 4) O::storeu(dst + i, O::add(O::loadu(dst + i), O::loadu(src + i)));
    for (; i < n; ++i) dst[i] += src[i];
}

// Complex products of half-complex spectra over the floats [from, to) (whole
// blocks of four bins): y = X0*H0 (+ X1*H1), written, or added when !write.
// The rows of the next pair (`next`, any of them may be null) are fetched
// along the way: rows are short streams the hardware would only start to
// fetch after a miss each.
struct Pair {
    const float *x0, *h0, *x1, *h1;
};

void mac(const Pair& p, const Pair& next, float* y, int64_t from, int64_t to, bool write) noexcept {
    const float *x0 = p.x0, *h0 = p.h0, *x1 = p.x1, *h1 = p.h1;
    auto fetch = [&](int64_t f) {
        if ((f & 15) != 0) return;
        for (const float* r : {next.x0, next.h0, next.x1, next.h1})
            if (r != nullptr) O::prefetch(r + f);
    };
    if (x1 != nullptr) {
        for (int64_t f = from; f < to; f += 8) {
            fetch(f);
            const V ar = O::load(x0 + f), ai = O::load(x0 + f + 4), br = O::load(h0 + f), bi = O::load(h0 + f + 4);
            const V cr = O::load(x1 + f), ci = O::load(x1 + f + 4), dr = O::load(h1 + f), di = O::load(h1 + f + 4);
            V re = O::add(O::sub(O::mul(ar, br), O::mul(ai, bi)), O::sub(O::mul(cr, dr), O::mul(ci, di)));
            V im = O::add(O::add(O::mul(ar, bi), O::mul(ai, br)), O::add(O::mul(cr, di), O::mul(ci, dr)));
            if (!write) {
                re = O::add(O::load(y + f), re);
                im = O::add(O::load(y + f + 4), im);
            }
            O::store(y + f, re);
            O::store(y + f + 4, im);
        }
    } else {
        for (int64_t f = from; f < to; f += 8) {
            fetch(f);
            const V ar = O::load(x0 + f), ai = O::load(x0 + f + 4), br = O::load(h0 + f), bi = O::load(h0 + f + 4);
            V re = O::sub(O::mul(ar, br), O::mul(ai, bi));
            V im = O::add(O::mul(ar, bi), O::mul(ai, br));
            if (!write) {
                re = O::add(O::load(y + f), re);
                im = O::add(O::load(y + f + 4), im);
            }
            O::store(y + f, re);
            O::store(y + f + 4, im);
        }
    }
}

// y[i] = sum_k hr[k] * x[i + k] for i < n (hr: the head taps reversed; hb: the
// same broadcast to four lanes). Written to out, or added when `acc`.
void fir_block(const float* x, const float* hr, const float* hb, int32_t H, float* out, int32_t n, bool acc) noexcept {
    auto put = [&](int32_t i, V v) { O::storeu(out + i, acc ? O::add(O::loadu(out + i), v) : v); };
    int32_t i = 0;
    for (; i + 32 <= n; i += 32) {
        V a0 = O::zero(), a1 = O::zero(), a2 = O::zero(), a3 = O::zero();
        V a4 = O::zero(), a5 = O::zero(), a6 = O::zero(), a7 = O::zero();
        const float* w = x + i;
        for (int32_t k = 0; k < H; ++k) {
            const V hk = O::load(hb + 4 * k);
            const float* p = w + k;
            a0 = O::madd(hk, O::loadu(p), a0);
            a1 = O::madd(hk, O::loadu(p + 4), a1);
            a2 = O::madd(hk, O::loadu(p + 8), a2);
            a3 = O::madd(hk, O::loadu(p + 12), a3);
            a4 = O::madd(hk, O::loadu(p + 16), a4);
            a5 = O::madd(hk, O::loadu(p + 20), a5);
            a6 = O::madd(hk, O::loadu(p + 24), a6);
            a7 = O::madd(hk, O::loadu(p + 28), a7);
        }
        put(i, a0);
        put(i + 4, a1);
        put(i + 8, a2);
        put(i + 12, a3);
        put(i + 16, a4);
        put(i + 20, a5);
        put(i + 24, a6);
        put(i + 28, a7);
    }
    for (; i + 4 <= n; i += 4) {
        V a0 = O::zero(), a1 = O::zero();
        const float* w = x + i;
        int32_t k = 0;
        for (; k + 2 <= H; k += 2) {
            a0 = O::madd(O::load(hb + 4 * k), O::loadu(w + k), a0);
            a1 = O::madd(O::load(hb + 4 * k + 4), O::loadu(w + k + 1), a1);
        }
        if (k < H) a0 = O::madd(O::load(hb + 4 * k), O::loadu(w + k), a0);
        put(i, O::add(a0, a1));
    }
    for (; i < n; ++i) {
        const float* w = x + i;
        V s = O::zero();
        int32_t k = 0;
        for (; k + 4 <= H; k += 4) s = O::madd(O::loadu(w + k), O::load(hr + k), s);
        float y = O::hsum(s);
        for (; k < H; ++k) y += w[k] * hr[k];
        out[i] = acc ? out[i] + y : y;
    }
}

} // namespace

template <class vt, int channels>
const float* v_conv<vt, channels>::history_append(int32_t c, const float* in, int32_t n) noexcept {
    // The window holds the last H - 1 inputs and then the new ones; it moves
    // back to the start of the buffer once it reaches the end.
    const int32_t H = head_len_;
    float* hist = history_.elem_i(c).ptr();
    int32_t start = history_pos_[c];
    if (start + H - 1 + n > history_cap_) {
        std::memmove(hist, hist + start, static_cast<std::size_t>(H - 1) * sizeof(float));
        start = 0;
    }
    std::memcpy(hist + start + H - 1, in, static_cast<std::size_t>(n) * sizeof(float));
    history_pos_[c] = start + n;
    return hist + start;
}

template <class vt, int channels>
void v_conv<vt, channels>::fir(int32_t c, const float* in, float* out, int32_t n, bool acc) noexcept {
    const int32_t H = head_len_;
    if (H <= 0) {
        if (!acc) std::memset(out, 0, static_cast<std::size_t>(n) * sizeof(float));
        return;
    }
    // The input goes into the window first, so `out` may be the input itself.
    const float* x = history_append(c, in, n);
    fir_block(x, head_ir_.elem_i(c).ptr(), head_bc_.elem_i(c).ptr(), H, out, n, acc);
}

template <class vt, int channels>
void v_conv<vt, channels>::fft_head_block(const float* const in[2], float* const out[2], bool acc) noexcept {
    // Called right after the kernel ran on this very block: FDL 0's newest
    // spectrum is the transform of [previous block, this block].
    v_conv_fdl& f = fdls_[0];
    const int64_t B = block_, S = f.spectrum_stride();
    const int32_t newest = (f.pos - 1 + f.num_part) % f.num_part;
    for (int c = 0; c < 2; ++c) {
        history_append(c, in[c], static_cast<int32_t>(B)); // keeps the window for partial blocks
        const float* x = f.plane(c, v_conv_fdl::X_RING) + newest * S;
        float* y = head_fd_.elem_i(c, 1).ptr();
        float* res = head_fd_.elem_i(c, 2).ptr();
        mac(Pair{x, head_fd_.elem_i(c, 0).ptr(), nullptr, nullptr}, Pair{nullptr, nullptr, nullptr, nullptr}, y, 0,
            2 * B + 8, true);
        f.transform.inverse(y, res);
        if (acc)
            add_into(out[c], res, B);
        else
            std::memcpy(out[c], res, static_cast<std::size_t>(B) * sizeof(float));
    }
}

template <class vt, int channels>
void v_conv<vt, channels>::kernel(const float* const in[2], float* const out[2], bool accumulate) noexcept {
    const int64_t B = block_;
    const uint32_t count = block_count_;
    const uint32_t n = fdl_count_;

    // Frames first: the input is consumed before any output is written.
    for (uint32_t i = 0; i < n; ++i) {
        v_conv_fdl& f = fdls_[i];
        const int64_t P = f.part_size, k = count % static_cast<uint32_t>(f.blocks_per_part);
        for (int c = 0; c < 2; ++c) {
            float* frame = f.plane(c, v_conv_fdl::FRAME);
            std::memcpy(frame + k * B, frame + P + k * B, static_cast<std::size_t>(B) * sizeof(float));
            std::memcpy(frame + P + k * B, in[c], static_cast<std::size_t>(B) * sizeof(float));
        }
    }
    if (!accumulate)
        for (int c = 0; c < 2; ++c) std::memset(out[c], 0, static_cast<std::size_t>(B) * sizeof(float));

    for (uint32_t i = 0; i < n; ++i) {
        v_conv_fdl& f = fdls_[i];
        const uint32_t b = static_cast<uint32_t>(f.blocks_per_part);
        const int64_t P = f.part_size, S = f.spectrum_stride();
        const uint32_t k1 = (count + 1) % b;
        const bool last_slice = k1 == b - 1;
        const int32_t np = f.num_part;
        if (count >= b - 1) {
            if (k1 == 0) // this block completed a part: its spectrum joins the ring
                for (int c = 0; c < 2; ++c)
                    f.transform.forward(f.plane(c, v_conv_fdl::FRAME), f.plane(c, v_conv_fdl::X_RING) + f.pos * S);
            // The products of one part are spread over the b calls of the
            // part, so every block costs about the same: with at least b IR
            // parts each call takes whole parts (long, contiguous streams),
            // otherwise each call takes one slice of B bins of every part (the
            // Nyquist block rides with the last slice).
            const bool by_part = np >= static_cast<int32_t>(b);
            const int32_t j0 = by_part ? static_cast<int32_t>(static_cast<int64_t>(k1) * np / b) : 0;
            const int32_t j1 = by_part ? static_cast<int32_t>((static_cast<int64_t>(k1) + 1) * np / b) : np;
            const int64_t from = by_part ? 0 : 2 * B * k1;
            const int64_t to = by_part ? 2 * P + 8 : from + 2 * B;
            for (int c = 0; c < 2; ++c) {
                float* y = f.plane(c, v_conv_fdl::Y);
                const float* ring = f.plane(c, v_conv_fdl::X_RING);
                const float* hp = f.plane(c, v_conv_fdl::H);
                // Parts in pairs: the spectrum of the frame j parts back times
                // the spectrum of IR part j. Part 0 writes, the others add.
                auto pair = [&](int32_t j) {
                    if (j >= j1) return Pair{nullptr, nullptr, nullptr, nullptr};
                    const bool two = j + 1 < j1;
                    return Pair{ring + ((f.pos - j + 2 * np) % np) * S, hp + j * S,
                                two ? ring + ((f.pos - j - 1 + 2 * np) % np) * S : nullptr,
                                two ? hp + (j + 1) * S : nullptr};
                };
                Pair cur = pair(j0);
                for (int32_t j = j0; j < j1; j += 2) {
                    const Pair next = pair(j + 2);
                    mac(cur, next, y, from, to, j == 0);
                    if (last_slice && !by_part) mac(cur, next, y, 2 * P, 2 * P + 8, j == 0);
                    cur = next;
                }
                if (last_slice) f.transform.inverse(y, f.plane(c, v_conv_fdl::OUT));
            }
            if (last_slice) f.pos = (f.pos + 1) % np;
        }
        const int64_t o = k1 < b - 1 ? (k1 + 1) * B : 0;
        for (int c = 0; c < 2; ++c) add_into(out[c], f.plane(c, v_conv_fdl::OUT) + o, B);
    }
    ++block_count_;
}

template <class vt, int channels>
void v_conv<vt, channels>::pop_front_block() noexcept {
    if (!pending_[0].empty() && !pending_[1].empty()) {
        pending_[0].pop();
        pending_[1].pop();
    } else {
        // The queues went out of step (cannot happen with paired pushes):
        // both start over.
        pending_[0].clear();
        pending_[1].clear();
    }
    pending_offset_ = 0;
}

template <class vt, int channels>
void v_conv<vt, channels>::drain_pending(int32_t a, int32_t n) noexcept {
    float* o0 = cur_out_[0];
    float* o1 = cur_out_[1];
    if (o0 == nullptr || o1 == nullptr) return;
    while (n > 0) {
        int32_t m;
        if (delay_ > 0) {
            m = std::min(delay_, n); // these samples get nothing from the queues
            delay_ -= m;
        } else {
            const int32_t s0 = pending_[0].size(), s1 = pending_[1].size();
            if (s0 == 0 || s1 == 0 || s0 != s1) {
                if (s0 != s1) { // out of step: both start over
                    pending_[0].clear();
                    pending_[1].clear();
                    pending_offset_ = 0;
                }
                return;
            }
            const int32_t f = pending_[0].block_len();
            if (pending_offset_ >= f) {
                pop_front_block();
                if (pending_[0].empty() || pending_[1].empty()) return;
            }
            m = std::min(n, f - pending_offset_);
            if (m < 1) return;
            add_into(o0 + a, pending_[0].front() + pending_offset_, m);
            add_into(o1 + a, pending_[1].front() + pending_offset_, m);
            pending_offset_ += m;
            if (pending_offset_ == f) pop_front_block();
        }
        a += m;
        n -= m;
    }
}

template <class vt, int channels>
void v_conv<vt, channels>::run_head_mode(const float* const in[2], float* const out[2], int32_t ns,
                                         bool acc) noexcept {
    const int32_t B = block_;
    float* collect[2] = {blk_.elem_i(0, 0).ptr(), blk_.elem_i(1, 0).ptr()};
    int32_t d = 0;
    while (d < ns) {
        int32_t a = B - fill_;
        if (a < 1 || a > ns - d) a = ns - d;
        if (fft_head_ && fill_ == 0 && a == B && head_len_ > 0) {
            // A whole block: collect it, run the kernel, and take the head
            // from FDL 0's transform of the same frame.
            const float* src[2] = {in[0] + d, in[1] + d};
            float* dst[2] = {out[0] + d, out[1] + d};
            for (int c = 0; c < 2; ++c) std::memcpy(collect[c], src[c], static_cast<std::size_t>(B) * sizeof(float));
            float* q[2] = {pending_[0].push(), pending_[1].push()};
            if (q[0] == nullptr || q[1] == nullptr) {
                pop_front_block();
                q[0] = pending_[0].push();
                q[1] = pending_[1].push();
            }
            const float* blk_in[2] = {collect[0], collect[1]};
            if (q[0] != nullptr && q[1] != nullptr) kernel(blk_in, q, false);
            fft_head_block(blk_in, dst, acc);
            drain_pending(d, a);
            d += a;
            continue;
        }
        for (int c = 0; c < 2; ++c) {
            std::memcpy(collect[c] + fill_, in[c] + d, static_cast<std::size_t>(a) * sizeof(float));
            fir(c, in[c] + d, out[c] + d, a, acc);
        }
        drain_pending(d, a);
        fill_ += a;
        if (fill_ >= B) {
            if (fdl_count_ > 0) {
                float* q[2] = {pending_[0].push(), pending_[1].push()};
                if (q[0] == nullptr || q[1] == nullptr) { // cannot happen with the reserved depth
                    pop_front_block();
                    q[0] = pending_[0].push();
                    q[1] = pending_[1].push();
                }
                if (q[0] != nullptr && q[1] != nullptr) {
                    const float* src[2] = {collect[0], collect[1]};
                    kernel(src, q, false);
                }
            }
            fill_ = 0;
        }
        d += a;
    }
}

template <class vt, int channels>
void v_conv<vt, channels>::v_conv_zd(buf_type& io, v_conv_output output) noexcept {
    const bool shaped = io.ne() == 4 && io.count_for_dims() == 4 && io.dim(1) == 2;
    int64_t ns = io.elem_len();
    if (ns < 1 && shaped) ns = io.elem_i(0, 0).length();
    io.set_elem_len_value(ns);
    if (ns < 1) return;
    if (ns > k_max_ir) ns = k_max_ir;

    float* p[2][2] = {{nullptr, nullptr}, {nullptr, nullptr}};
    if (shaped)
        for (int c = 0; c < 2; ++c)
            for (int k = 0; k < 2; ++k) p[c][k] = io.elem_i(c, k).ptr();
    for (int c = 0; c < 2; ++c)
        if (!p[c][0] || !p[c][1]) return;
    const float* in[2] = {p[0][0], p[1][0]};
    float* out[2] = {p[0][1], p[1][1]};
    const int32_t n = static_cast<int32_t>(ns);
    const bool acc = output == v_conv_output::add;
    auto silence = [&] {
        if (!acc)
            for (int c = 0; c < 2; ++c) std::memset(out[c], 0, static_cast<std::size_t>(n) * sizeof(float));
    };
    if (!ready_) return silence();

    switch (mode_) {
        case v_conv_mode::aligned: {
            if (n % block_ != 0) return silence();
            for (int32_t s = 0; s < n; s += block_) {
                const float* bi[2] = {in[0] + s, in[1] + s};
                float* bo[2] = {out[0] + s, out[1] + s};
                kernel(bi, bo, acc);
            }
            return;
        }
        case v_conv_mode::direct:
            for (int c = 0; c < 2; ++c)
                for (int32_t s = 0; s < n; s += block_) fir(c, in[c] + s, out[c] + s, std::min(block_, n - s), acc);
            return;
        default: {
            // Head modes: per chunk the FIR writes (or adds) and the queued
            // tail adds.
            cur_out_[0] = out[0];
            cur_out_[1] = out[1];
            run_head_mode(in, out, n, acc);
            cur_out_[0] = cur_out_[1] = nullptr;
            return;
        }
    }
}

template class v_conv<vtt::f32x4, 2>;

} // namespace vdsp
