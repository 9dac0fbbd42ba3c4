/*
 * Manages one 16-byte aligned block that is either owned or borrowed. set_len records sizes and
 * marks the vector dirty, and alloc acts on that mark by replacing the storage. The borrowed flag
 * decides who may release the block: free and alloc leave borrowed storage alone, while borrow and
 * unborrow switch between the two states. The byte counter changes only when tracing is compiled
 * in.
 */
#include "dsplib/v_buf.h"

#include "foundation/Format.h"

#include <atomic>
#include <cstring>
#include <new>

namespace vbuf {

namespace {

std::atomic<int64_t> g_traced_bytes{0};

constexpr std::align_val_t k_align{16};

// Adding 15 and clearing the low four bits turns 20 into 32 and leaves 32 unchanged.
int64_t round_up_16(int64_t bytes) noexcept { return (bytes + 15) & ~int64_t(15); }

} // namespace

int64_t traced_bytes() noexcept { return g_traced_bytes.load(std::memory_order_relaxed); }

s_buf::~s_buf() = default;

bool s_buf::alloc() noexcept {
    if (!dirty_) return false;
    free();
    if (!borrowed_ && data_ == nullptr && pad_bytes_ > 0) {
        // Aligned nothrow allocation; released by the matching aligned delete.
        data_ = ::operator new(static_cast<std::size_t>(pad_bytes_), k_align, std::nothrow);
        if (data_ == nullptr) return false; // stays dirty: the next alloc retries
        allocated_ = pad_bytes_;
        if constexpr (k_trace) {
            // fetch_add returns the total before the addition, so the size is added again for the
            // printed value.
            int64_t total = g_traced_bytes.fetch_add(allocated_, std::memory_order_relaxed) + allocated_;
            print_line(1, "buf::alloc[%s] <%p>", name_.c_str(), data_);
            print_line(2, "size = +%lld bytes | %lld", static_cast<long long>(allocated_), static_cast<long long>(total));
        }
    }
    dirty_ = false;
    return true;
}

bool s_buf::free() noexcept {
    if (borrowed_) return false;
    if (data_ == nullptr) {
        if constexpr (k_trace) print_line(1, "buf::free[%s] <%p> [NULL]", name_.c_str(), static_cast<void*>(nullptr));
        return false;
    }
    if constexpr (k_trace) {
        int64_t total = g_traced_bytes.fetch_sub(allocated_, std::memory_order_relaxed) - allocated_;
        print_line(1, "buf::free[%s] <%p>", name_.c_str(), data_);
        print_line(2, "size = -%lld bytes | %lld", static_cast<long long>(allocated_), static_cast<long long>(total));
    }
    ::operator delete(data_, k_align);
    data_ = nullptr;
    return true;
}

void s_buf::set_len(int64_t n) noexcept {
    if (n < 0) n = 0;
    // An earlier mark is kept, so setting the same length twice before alloc does not lose the
    // pending allocation.
    dirty_ = dirty_ || n != len_;
    align_ = 16;
    len_ = n;
    if (n != 0) {
        bytes_ = n * static_cast<int64_t>(val_size_);
        pad_bytes_ = round_up_16(bytes_);
        // Five 4-byte values take 20 bytes, padded to 32, which gives a padded length of 8.
        pad_len_ = pad_bytes_ / static_cast<int64_t>(val_size_);
    }
}

void s_buf::borrow(void* p, int64_t len) noexcept {
    // Owned storage must go before data_ is overwritten, or its only pointer would be lost. A
    // previous borrow is simply replaced.
    if (!borrowed_) free();
    borrowed_ = true;
    dirty_ = false;
    data_ = p;
    align_ = 16;
    if (len >= 0) len_ = len;
    if (len_ != 0) {
        bytes_ = len_ * static_cast<int64_t>(val_size_);
        pad_bytes_ = round_up_16(bytes_);
        pad_len_ = pad_bytes_ / static_cast<int64_t>(val_size_);
    }
}

void s_buf::unborrow() noexcept {
    if (!borrowed_) return;
    borrowed_ = false;
    // The pointer is dropped without a delete because the storage belongs to someone else; the
    // dirty mark lets the next alloc provide owned storage.
    data_ = nullptr;
    dirty_ = len_ != 0;
}

bool s_buf::zero() noexcept {
    if (data_ == nullptr) return false;
    // Borrowed storage may hold only the unpadded values.
    std::memset(data_, 0, static_cast<std::size_t>(borrowed_ ? bytes_ : pad_bytes_));
    return true;
}

template <class vt>
v_buf<vt>::~v_buf() {
    // Storage is released here because the base destructor does not do it. Running it before the
    // trace line makes the printed total exclude this vector.
    free();
    if constexpr (k_trace) print_line(1, "~v_buf[%s] %lld", name().c_str(), static_cast<long long>(traced_bytes()));
}

// These match the extern template declarations in the header; the destructor body is visible only
// here, so a further format needs its own line in both places.
template class v_buf<vtt::f32x4>;
template class v_buf<vtt::f64x2>;

} // namespace vbuf
