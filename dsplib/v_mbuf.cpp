/*
 * Maps up to five dimensions onto one flat array of vectors and manages that array. Two free
 * functions hold the count and index rules, and the class applies them to its stored dims. Setting
 * dims changes no elements; resizing builds them, and only then can lengths be set and storage
 * allocated. Element access through the class funnels into one shape check, except in the
 * readiness test, which reads the array directly.
 */
#include "dsplib/v_mbuf.h"

#include "foundation/Format.h"

#include <cstdio>
#include <limits>

namespace vbuf {

int64_t element_count(const int64_t dims[5]) noexcept {
    for (int i = 0; i < 5; ++i)
        if (dims[i] < 0) return 0;
    // Dims {2,3,4,0,0} give last = 2, p = 12 and NE = 24; {2,0,4,0,0} also give last = 2, but the
    // inner zero makes p and NE 0.
    int last = 0; // innermost non-zero dimension among d1..d4
    for (int i = 1; i < 5; ++i)
        if (dims[i] != 0) last = i;
    int64_t p = 1;
    for (int i = 1; i <= last; ++i) {
        p *= dims[i];
        if (p > std::numeric_limits<int32_t>::max()) return 0;
    }
    int64_t ne = dims[0] * p;
    return ne > std::numeric_limits<int32_t>::max() ? 0 : ne;
}

int64_t flat_index(const int64_t dims[5], int64_t i, int64_t j, int64_t k, int64_t l) noexcept {
    const int64_t d1 = dims[1], d2 = dims[2], d3 = dims[3], d4 = dims[4];
    // With dims {2,3,4,0,0}, (1,2,3) maps to (1*3+2)*4+3 = 23, the last of 24. Single indices are
    // not range-checked: (0,3,0) lands on 12, the same as (1,0,0).
    if (d4 != 0) return (((i * d1 + j) * d2 + k) * d3 + l) * d4;
    if (d3 != 0) return ((i * d1 + j) * d2 + k) * d3 + l;
    if (d2 != 0) return (i * d1 + j) * d2 + k;
    if (d1 != 0) return i * d1 + j;
    return i;
}

template <class vt>
v_mbuf<vt>::v_mbuf(int64_t d0, int64_t d1, int64_t d2, int64_t d3, int64_t d4) {
    set_dims(d0, d1, d2, d3, d4);
    const int64_t given[5] = {d0, d1, d2, d3, d4};
    rank_ = 0;
    while (rank_ < 5 && given[rank_] != 0) ++rank_;
    // No elements exist yet: ne_ stays 0 until resize_ne. A later set_dims leaves rank_ and
    // declared_ at these constructor values.
    declared_ = element_count(dims_);
}

template <class vt>
v_mbuf<vt>::~v_mbuf() {
    if constexpr (k_trace) print_line(1, "~v_mbuf[%s] %lld", name_.c_str(), static_cast<long long>(traced_bytes()));
}

template <class vt>
void v_mbuf<vt>::set_dims(int64_t d0, int64_t d1, int64_t d2, int64_t d3, int64_t d4) noexcept {
    dims_[0] = d0;
    dims_[1] = d1;
    dims_[2] = d2;
    dims_[3] = d3;
    dims_[4] = d4;
}

template <class vt>
int64_t v_mbuf<vt>::count_for_dims() const noexcept {
    return element_count(dims_);
}

template <class vt>
int64_t v_mbuf<vt>::flat_index(int64_t i, int64_t j, int64_t k, int64_t l) const noexcept {
    return vbuf::flat_index(dims_, i, j, k, l);
}

template <class vt>
bool v_mbuf<vt>::resize_ne() {
    const auto n = static_cast<int32_t>(count_for_dims());
    // Only the count matters: going from 2x6 to 3x4 keeps the elements and their content, now
    // reached through the new index mapping.
    if (n == ne_) return false;
    elems_.reset();
    ne_ = n;
    if (n > 0) elems_.reset(new elem_type[static_cast<std::size_t>(n)]);
    return true;
}

template <class vt>
typename v_mbuf<vt>::elem_type& v_mbuf<vt>::checked(int64_t f) noexcept {
    // Dims changed without a resize_ne are only reported here; the lookup still goes ahead against
    // the old count.
    if (!elems_ || ne_ != count_for_dims()) print_line(0, "elem[%lld]", static_cast<long long>(f));
    if (f >= 0 && f < ne_ && elems_) return elems_[f];
    // The caller always gets a valid reference: fallback_ when there are no elements, element 0
    // for a bad index. Writes through it therefore land in shared data.
    if (ne_ <= 0 || !elems_) return fallback_;
    return elems_[0];
}

template <class vt>
void v_mbuf<vt>::set_elem_len(int64_t n) noexcept {
    // Elements created by a later resize_ne do not pick this length up, so call this after
    // resizing.
    elem_len_ = n;
    for (int32_t i = 0; i < ne_; ++i) {
        elem_type& e = checked(i);
        e.set_index(i);
        e.set_len(n);
    }
}

template <class vt>
bool v_mbuf<vt>::mb_sync() {
    if constexpr (k_trace) print_line(0, "mb_sync[ %s ] NE = %d", name_.c_str(), ne_);
    bool any = false;
    for (int32_t i = 0; i < ne_; ++i) {
        elem_type& e = checked(i);
        if (e.name().empty()) e.set_name(format_str("%s[%d]", name_.c_str(), i));
        // Borrowed elements are passed over, so their storage is never allocated here.
        if (!e.is_borrowed() && e.alloc()) {
            any = true;
            if constexpr (k_trace) print_line(1, "synced[ %s ] ne = %lld", e.name().c_str(), static_cast<long long>(e.length()));
        }
    }
    return any;
}

template <class vt>
bool v_mbuf<vt>::ok() const noexcept {
    if (ne_ > 0 && !elems_) return false;
    for (int32_t i = 0; i < ne_; ++i)
        if (!elems_[i].is_ready()) return false;
    return true;
}

template <class vt>
typename v_mbuf<vt>::elem_type& v_mbuf<vt>::elem_i(int64_t i, int64_t j, int64_t k, int64_t l) noexcept {
    return checked(flat_index(i, j, k, l));
}

template <class vt>
typename v_mbuf<vt>::value_type* v_mbuf<vt>::ptr_i(int64_t i, int64_t j, int64_t k, int64_t l) noexcept {
    const int64_t f = flat_index(i, j, k, l);
    // Rejected before checked(), which would otherwise hand back element 0 for a bad index.
    if (f >= ne_ || f < 0) {
        print_line(0, "v_mbuf::ptr_i: k=%lld >= NE=%d", static_cast<long long>(f), ne_);
        return nullptr;
    }
    if (!elems_) return nullptr;
    return checked(f).ptr();
}

template <class vt>
void v_mbuf<vt>::zero() noexcept {
    for (int32_t i = 0; i < ne_; ++i) {
        elem_type& e = checked(i);
        if (e.padded_length() == 0) continue;
        if (!e.zero()) print_line(0, "zero: m = null");
    }
}

template <class vt>
int32_t v_mbuf<vt>::alloc_bytes() noexcept {
    if (ne_ <= 0) return 0;
    int64_t sum = 0;
    for (int32_t i = 0; i < ne_; ++i) sum += checked(i).allocated_bytes();
    return sum > std::numeric_limits<int32_t>::max() ? std::numeric_limits<int32_t>::max() : static_cast<int32_t>(sum);
}

template class v_mbuf<vtt::f32x4>;
template class v_mbuf<vtt::f64x2>;

} // namespace vbuf
