#pragma once
// A counting allocator for the dsplib test program: it replaces the global
// operator new/delete (see Alloc_Count.cpp) and counts the allocations made
// on the current thread while an `Alloc_Count` scope is open. A
// `Fail_Allocations` scope makes every allocation on this thread fail
// (nothrow forms return null, the others throw std::bad_alloc).

#include <cstdint>

namespace testsupport {

class Alloc_Count {
public:
    Alloc_Count();
    ~Alloc_Count();
    Alloc_Count(const Alloc_Count&) = delete;
    Alloc_Count& operator=(const Alloc_Count&) = delete;
    int64_t allocations() const;

private:
    int64_t start_;
    bool outer_;
};

class Fail_Allocations {
public:
    Fail_Allocations();
    ~Fail_Allocations();
    Fail_Allocations(const Fail_Allocations&) = delete;
    Fail_Allocations& operator=(const Fail_Allocations&) = delete;
};

} // namespace testsupport
