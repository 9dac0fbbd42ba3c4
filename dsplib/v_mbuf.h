#pragma once
// `vbuf::v_mbuf<vt>`: a named multi-dimensional array (up to five dimensions)
// of `v_buf` vectors of one common length.
//
// Use: construct with the dims, `resize_ne`, set the name, `set_elem_len`,
// `mb_sync` (allocates), then read and write through `ptr_i` / `elem_i`.
// Planes of different lengths get their length per element (`elem_i(...)
// .set_len(n)`) before `mb_sync`.
//
// Element count: NE = d0 x P, P = the product of d1..d4 up to the last
// non-zero one (1 when d1..d4 are 0); a zero between non-zero dimensions gives
// NE 0. Flat index of (i, j, k, l): by the innermost non-zero dimension,
// ((i*d1 + j)*d2 + k)*d3 + l for four dimensions, i*d1 + j for two, i for
// one; a fifth dimension multiplies the index by d4 (the accessors reach the
// first vector of each innermost run).
//
// Threads: no locks; one owning thread resizes and allocates (setup code).
// `ptr_i`, `elem_i` and `zero` allocate nothing. Ownership: the array owns
// its elements; their storage is owned unless borrowed.

#include "dsplib/v_buf.h"

#include <cstdint>
#include <memory>

namespace vbuf {

template <class vt>
class v_mbuf {
public:
    using value_type = typename vt::value_type;
    using elem_type = v_buf<vt>;

    /// Records the dims (rank = the number of leading non-zero dims given).
    explicit v_mbuf(int64_t d0 = 0, int64_t d1 = 0, int64_t d2 = 0, int64_t d3 = 0, int64_t d4 = 0);
    ~v_mbuf();
    v_mbuf(const v_mbuf&) = delete;
    v_mbuf& operator=(const v_mbuf&) = delete;

    /// New dims; takes effect on the elements with the next `resize_ne`.
    void set_dims(int64_t d0, int64_t d1 = 0, int64_t d2 = 0, int64_t d3 = 0, int64_t d4 = 0) noexcept;
    /// Recomputes NE from the dims; when it changed, replaces every element by
    /// a fresh empty one (content and names are lost). True when NE changed.
    bool resize_ne();
    /// Gives every element the length n (marks changed ones dirty).
    void set_elem_len(int64_t n) noexcept;
    /// Names unnamed elements "<name>[i]" and allocates dirty ones; true when
    /// any element allocated. Check `ok()` for failed allocations.
    bool mb_sync();
    /// True when every element is clean and holds storage for its length.
    [[nodiscard]] bool ok() const noexcept;

    elem_type& elem_i(int64_t i, int64_t j = 0, int64_t k = 0, int64_t l = 0) noexcept;
    /// Pointer to the element's values; null past NE (with a trace line) or
    /// without storage.
    value_type* ptr_i(int64_t i, int64_t j = 0, int64_t k = 0, int64_t l = 0) noexcept;
    /// Zeroes every element over its padded length. [any-thread & owner only]
    void zero() noexcept;
    /// Sum of the elements' allocated bytes (saturates at INT32_MAX).
    int32_t alloc_bytes() noexcept;

    int32_t ne() const noexcept { return ne_; }
    int32_t rank() const noexcept { return rank_; }
    int64_t declared_count() const noexcept { return declared_; }
    int64_t dim(int i) const noexcept { return (i >= 0 && i < 5) ? dims_[i] : 0; }
    int64_t elem_len() const noexcept { return elem_len_; }
    /// Records a length value without touching the elements (the convolver's
    /// io buffers carry their sample count here).
    void set_elem_len_value(int64_t n) noexcept { elem_len_ = n; }
    const sz::string& name() const noexcept { return name_; }
    void set_name(const sz::string& n) { name_ = n; }

    int64_t flat_index(int64_t i, int64_t j, int64_t k, int64_t l) const noexcept;
    /// NE for the current dims by the element count rule.
    int64_t count_for_dims() const noexcept;

private:
    /// Runs the shape check for flat index f and returns the element to use.
    elem_type& checked(int64_t f) noexcept;

    int64_t dims_[5] = {0, 0, 0, 0, 0};
    int32_t rank_ = 0;
    int64_t declared_ = 0;
    int32_t ne_ = 0;
    std::unique_ptr<elem_type[]> elems_;
    elem_type fallback_;
    sz::string name_;
    int64_t elem_len_ = 0;
};

extern template class v_mbuf<vtt::f32x4>;
extern template class v_mbuf<vtt::f64x2>;

/// The element count rule shared with `raw_mbuf`: NE for the dims (0 for a
/// negative dim or a count beyond 32 bits).
int64_t element_count(const int64_t dims[5]) noexcept;
/// The flat index rule shared with `raw_mbuf`.
int64_t flat_index(const int64_t dims[5], int64_t i, int64_t j, int64_t k, int64_t l) noexcept;

} // namespace vbuf
