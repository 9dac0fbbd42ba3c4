/*
 * Replaces the global operator new and delete so that a test can count heap allocations or make
 * them fail. All forms of new end in allocate(), which reads switches that the two scope classes
 * turn on and off. These are thread-local, so work on other threads is neither counted nor
 * refused. Memory comes from malloc or posix_memalign, and free accepts both, which is why all
 * forms of delete can be alike.
 */
#include "Alloc_Count.h"

#include <cstddef>
#include <cstdlib>
#include <new>

namespace {

thread_local bool t_counting = false;
thread_local bool t_failing = false;
// This only ever grows; each scope remembers where it began and reports the difference.
thread_local int64_t t_count = 0;

void* allocate(std::size_t size, std::size_t align, bool nothrow) {
    // Counting comes before the failure switch, so a refused request is counted too.
    if (t_counting) ++t_count;
    if (t_failing) {
        if (nothrow) return nullptr;
        throw std::bad_alloc();
    }
    // malloc(0) may return null, which would look like a failure here, while operator new must
    // return a real pointer even for size 0.
    if (size == 0) size = 1;
    void* p = nullptr;
    // The plain forms pass 0 and end up in malloc. This also keeps small alignments away from
    // posix_memalign, which rejects those below the size of a pointer.
    if (align <= alignof(std::max_align_t)) {
        p = std::malloc(size);
    } else if (posix_memalign(&p, align, size) != 0) {
        // After a failure the pointer's content is not dependable, so it is set to null for the
        // check below.
        p = nullptr;
    }
    if (p == nullptr && !nothrow) throw std::bad_alloc();
    return p;
}

} // namespace

namespace testsupport {

// outer_ is true only for the scope that found counting off, and must be read before the body
// turns it on. Scopes can nest: if the outer opens at count 10 and the inner at 12, one more
// allocation gives 3 and 1, and closing the inner leaves counting on.
Alloc_Count::Alloc_Count() : start_(t_count), outer_(!t_counting) { t_counting = true; }
Alloc_Count::~Alloc_Count() {
    if (outer_) t_counting = false;
}
// Reads the calling thread's counter, so it has to be called on the thread that made the scope.
int64_t Alloc_Count::allocations() const { return t_count - start_; }

// Everything that allocates on this thread now fails, including a test assertion that has to build
// a message, so results are best checked after the scope ends.
Fail_Allocations::Fail_Allocations() { t_failing = true; }
Fail_Allocations::~Fail_Allocations() { t_failing = false; }

} // namespace testsupport

void* operator new(std::size_t n) { return allocate(n, 0, false); }
void* operator new[](std::size_t n) { return allocate(n, 0, false); }
// The nothrow forms are noexcept, so an exception from allocate() would end the program; passing
// true makes it return null.
void* operator new(std::size_t n, const std::nothrow_t&) noexcept { return allocate(n, 0, true); }
void* operator new[](std::size_t n, const std::nothrow_t&) noexcept { return allocate(n, 0, true); }
void* operator new(std::size_t n, std::align_val_t a) { return allocate(n, static_cast<std::size_t>(a), false); }
void* operator new[](std::size_t n, std::align_val_t a) { return allocate(n, static_cast<std::size_t>(a), false); }
void* operator new(std::size_t n, std::align_val_t a, const std::nothrow_t&) noexcept {
    return allocate(n, static_cast<std::size_t>(a), true);
}
void* operator new[](std::size_t n, std::align_val_t a, const std::nothrow_t&) noexcept {
    return allocate(n, static_cast<std::size_t>(a), true);
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete(void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete(void* p, std::size_t, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept { std::free(p); }
void operator delete(void* p, std::align_val_t, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, std::align_val_t, const std::nothrow_t&) noexcept { std::free(p); }
