#pragma once
// `vbuf::raw_mbuf`: a named multi-dimensional table of plain float blocks
// whose owner allocates them. The table takes ownership of a block once it is
// stored and deletes it (`delete[]`) in `free_elems`, on a reshape and on
// destruction; blocks must therefore come from `new float[]`.
//
// Shape rules (element count, flat index) are those of `v_mbuf`.
// Threads: no locks; used by one owning thread, off the audio thread.

#include "foundation/Str.h"

#include <cstdint>

namespace vbuf {

class raw_mbuf {
public:
    explicit raw_mbuf(int64_t d0 = 0, int64_t d1 = 0, int64_t d2 = 0, int64_t d3 = 0, int64_t d4 = 0);
    /// `free_elems`.
    ~raw_mbuf();
    raw_mbuf(const raw_mbuf&) = delete;
    raw_mbuf& operator=(const raw_mbuf&) = delete;

    void set_dims(int64_t d0, int64_t d1 = 0, int64_t d2 = 0, int64_t d3 = 0, int64_t d4 = 0) noexcept;
    /// Recomputes NE; when it changed or no table exists, deletes every block
    /// and the table and makes a new table of NE null blocks. True when it did
    /// so: the caller then allocates and stores the blocks.
    bool sync();
    /// Deletes every block and the table.
    void free_elems() noexcept;

    /// The block at (i, j, k, l); null when empty or outside the table.
    float* elem_i(int64_t i, int64_t j = 0, int64_t k = 0, int64_t l = 0) const noexcept;
    /// Stores a block (from `new float[]`) at (i, j, k, l); the table owns it
    /// from now on and deletes the block it replaces. Outside the table the
    /// block is deleted and false returned.
    bool set_elem(int64_t i, int64_t j, int64_t k, int64_t l, float* block) noexcept;

    int32_t ne() const noexcept { return ne_; }
    int32_t elem_len() const noexcept { return elem_len_; }
    void set_elem_len(int32_t n) noexcept { elem_len_ = n; }
    int32_t rank() const noexcept { return rank_; }
    int64_t declared_count() const noexcept { return declared_; }
    bool has_table() const noexcept { return table_ != nullptr; }
    bool trace = false; ///< Per-table trace lines in `free_elems`.
    const sz::string& name() const noexcept { return name_; }
    void set_name(const sz::string& n) { name_ = n; }

private:
    int32_t ne_ = 0;
    int32_t elem_len_ = 0;
    int64_t dims_[5] = {0, 0, 0, 0, 0};
    int32_t rank_ = 0;
    int64_t declared_ = 0;
    float** table_ = nullptr;
    sz::string name_;
};

} // namespace vbuf
