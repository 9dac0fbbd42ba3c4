#pragma once
// One aligned sample vector: `vbuf::s_buf` (untyped storage with a name) and
// `vbuf::v_buf<vt>` (the same typed by a vector format of vtt.h).
//
// Storage is 16-byte aligned and padded to whole 16-byte vectors, so vector
// loops may run over the padded length without a scalar tail. Allocation is
// lazy: `set_len` only marks the vector dirty and `alloc` allocates (and
// discards the old content) when it is dirty. A vector may instead borrow
// storage owned elsewhere; borrowed storage is never allocated or freed here.
//
// Threads: no locks. A vector is resized and allocated by the thread that owns
// it; `alloc` allocates and belongs to setup code, never to `process_` code.
// Ownership: owned storage lives until `free`, the next reallocation or the
// `v_buf` destructor; borrowed storage must outlive its use through the vector.

#include "dsplib/vtt.h"
#include "foundation/Str.h"

#include <cstdint>

namespace vbuf {

/// Build-time trace switch of the buffer library (off). When compiled in, the
/// buffers print their allocations with `print_line` and keep a byte count.
#ifdef ORVA_VBUF_TRACE
inline constexpr bool k_trace = true;
#else
inline constexpr bool k_trace = false;
#endif

/// Sum of allocated bytes; maintained only while tracing.
int64_t traced_bytes() noexcept;

class s_buf {
public:
    /// An empty vector for values of `value_size` bytes, `lanes` per vector.
    s_buf(uint64_t value_size, uint32_t lanes) noexcept : val_size_(value_size), lanes_(lanes) {}
    /// Releases only the name; storage is released by `v_buf`'s destructor.
    virtual ~s_buf();
    s_buf(const s_buf&) = delete;
    s_buf& operator=(const s_buf&) = delete;

    /// Allocates `padded_bytes()` when the vector is dirty and not borrowed,
    /// after freeing the old storage (its content is not kept). Returns true
    /// when the vector is now clean with storage for its padded length (or a
    /// padded length of 0). Returns false when it was clean already, and when
    /// the allocation failed: then `data()` is null and the vector stays dirty,
    /// so the next `alloc` tries again. May allocate; never on the audio thread.
    bool alloc() noexcept;
    /// Releases owned storage; true when storage was released. Borrowed
    /// storage is left alone (false). `allocated_bytes()` keeps its value.
    bool free() noexcept;
    /// Gives the vector the length n (values). Marks it dirty when n differs
    /// from the current length; for n != 0 recomputes the byte fields (for
    /// n == 0 they keep their previous values). Does not allocate.
    void set_len(int64_t n) noexcept;
    /// Wraps storage owned elsewhere: borrowed, clean, data = p and the given
    /// length (the current length when `len` is -1). Owned storage the vector
    /// held before is released first. `p` should be 16-byte aligned and hold
    /// the padded length when vector loops run over it.
    void borrow(void* p, int64_t len) noexcept;
    /// Gives up a borrow: no data, not borrowed, dirty when the length is not 0.
    void unborrow() noexcept;

    int64_t length() const noexcept { return len_; }
    int64_t padded_length() const noexcept { return pad_len_; }
    int64_t bytes() const noexcept { return bytes_; }
    int64_t padded_bytes() const noexcept { return pad_bytes_; }
    uint64_t value_size() const noexcept { return val_size_; }
    uint32_t alignment() const noexcept { return align_; }
    uint32_t lanes() const noexcept { return lanes_; }
    int64_t index() const noexcept { return index_; }
    void set_index(int64_t i) noexcept { index_ = i; }
    void* raw_data() const noexcept { return data_; }
    int64_t allocated_bytes() const noexcept { return allocated_; }
    bool is_borrowed() const noexcept { return borrowed_; }
    bool is_dirty() const noexcept { return dirty_; }
    /// Clean and holding storage for the padded length (or nothing to hold).
    bool is_ready() const noexcept { return !dirty_ && (pad_len_ == 0 || len_ == 0 || data_ != nullptr); }
    const sz::string& name() const noexcept { return name_; }
    void set_name(const sz::string& n) { name_ = n; }

    /// Sets the padded length of values to zero (for borrowed storage only the
    /// length, which is all the owner has to provide); false without storage.
    bool zero() noexcept;

private:
    int64_t len_ = 0;
    int64_t pad_len_ = 0;
    int64_t bytes_ = 0;
    int64_t pad_bytes_ = 0;
    uint64_t val_size_ = 4;
    uint32_t align_ = 16;
    uint32_t lanes_ = 4;
    int64_t index_ = 0;
    void* data_ = nullptr;
    int64_t allocated_ = 0;
    bool borrowed_ = false;
    sz::string name_;
    bool dirty_ = false;
};

template <class vt>
class v_buf : public s_buf {
public:
    using value_type = typename vt::value_type;

    v_buf() noexcept : s_buf(vt::value_size, vt::lanes) {}
    /// Frees owned storage.
    ~v_buf() override;

    value_type* ptr() const noexcept { return static_cast<value_type*>(raw_data()); }
    /// Borrows `len` values at `p` (see `s_buf::borrow`).
    void borrow_values(value_type* p, int64_t len) noexcept { borrow(p, len); }
};

extern template class v_buf<vtt::f32x4>;
extern template class v_buf<vtt::f64x2>;

} // namespace vbuf
