/*
 * Keeps a table of float blocks that callers allocate and the table deletes. set_dims only records
 * a shape; sync then rebuilds the table when the element count differs, after which set_elem fills
 * the null slots. Lookup and storing share the same flat index and bounds test.
 */
#include "dsplib/raw_mbuf.h"

#include "dsplib/v_mbuf.h"
#include "foundation/Format.h"

#include <new>

namespace vbuf {

raw_mbuf::raw_mbuf(int64_t d0, int64_t d1, int64_t d2, int64_t d3, int64_t d4) {
    set_dims(d0, d1, d2, d3, d4);
    // Counts the dimensions before the first zero, so (2, 0, 3) has rank 1.
    const int64_t given[5] = {d0, d1, d2, d3, d4};
    while (rank_ < 5 && given[rank_] != 0) ++rank_;
    declared_ = element_count(dims_);
}

raw_mbuf::~raw_mbuf() { free_elems(); }

void raw_mbuf::set_dims(int64_t d0, int64_t d1, int64_t d2, int64_t d3, int64_t d4) noexcept {
    dims_[0] = d0;
    dims_[1] = d1;
    dims_[2] = d2;
    dims_[3] = d3;
    dims_[4] = d4;
}

bool raw_mbuf::sync() {
    const auto n = static_cast<int32_t>(element_count(dims_));
    // Only the count is compared: going from 2 x 3 to 3 x 2 keeps the table and its blocks at
    // their flat positions.
    if (table_ != nullptr && n == ne_) return false;
    free_elems();
    ne_ = n;
    if (n > 0) {
        // The trailing parentheses set all slots to null, which free_elems and set_elem rely on.
        table_ = new (std::nothrow) float*[static_cast<std::size_t>(n)]();
        if (table_ == nullptr) ne_ = 0;
    }
    return true;
}

void raw_mbuf::free_elems() noexcept {
    if (table_ != nullptr) {
        for (int32_t i = 0; i < ne_; ++i) {
            if (table_[i] == nullptr) continue;
            if (trace) print_text(0, "[ %s ] free elem[%d][%d] = %p", name_.c_str(), i, elem_len_ * 4, static_cast<void*>(table_[i]));
            delete[] table_[i];
            table_[i] = nullptr;
            if (trace) print_line(0, " | ok");
        }
        if (trace) print_text(0, "[ %s ] free obj = %p | NE = %d", name_.c_str(), static_cast<void*>(table_), ne_);
        delete[] table_;
        if (trace) print_line(0, " | ok");
    }
    table_ = nullptr;
}

float* raw_mbuf::elem_i(int64_t i, int64_t j, int64_t k, int64_t l) const noexcept {
    const int64_t f = flat_index(dims_, i, j, k, l);
    if (table_ == nullptr || f < 0 || f >= ne_) return nullptr;
    return table_[f];
}

bool raw_mbuf::set_elem(int64_t i, int64_t j, int64_t k, int64_t l, float* block) noexcept {
    const int64_t f = flat_index(dims_, i, j, k, l);
    if (table_ == nullptr || f < 0 || f >= ne_) {
        // Ownership passes even on failure, so the caller must not touch the block after a false
        // return.
        delete[] block;
        return false;
    }
    delete[] table_[f];
    table_[f] = block;
    return true;
}

} // namespace vbuf
