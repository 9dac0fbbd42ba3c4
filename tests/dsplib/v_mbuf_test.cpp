/*
 * Checks how arrays of vector-padded buffers are sized, allocated, indexed, zeroed and released,
 * and how the plainer pointer table of raw_mbuf keeps its blocks. The steps have a fixed order:
 * resize_ne turns the dimensions into an element count, set_elem_len gives the elements a length,
 * and mb_sync allocates. Several tests repeat a step, leave it out or make it fail, and pin down
 * what the next access returns or prints.
 */
#include "dsplib/raw_mbuf.h"
#include "dsplib/v_mbuf.h"

#include "Alloc_Count.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

using testing::internal::CaptureStdout;
using testing::internal::GetCapturedStdout;
using f_mbuf = vbuf::v_mbuf<vtt::f32x4>;
using d_mbuf = vbuf::v_mbuf<vtt::f64x2>;

// The length has to follow resize_ne, because elements made by a resize start at length 0, and has
// to precede mb_sync, which allocates from it.
template <class M>
void make(M& m, int64_t len, const char* name = "t") {
    m.resize_ne();
    m.set_name(name);
    m.set_elem_len(len);
    m.mb_sync();
}

// Sizes round up to 16-byte vectors: 5 floats are 20 bytes, padded to 32, which is room for 8
// floats.
TEST(VBuf, LengthsArePaddedToWholeVectors) {
    struct Case {
        bool dbl;
        int64_t n, bytes, padded_bytes, padded_len;
    } cases[] = {{false, 5, 20, 32, 8}, {false, 8, 32, 32, 8}, {true, 3, 24, 32, 4}, {true, 2, 16, 16, 2}};
    for (const auto& c : cases) {
        f_mbuf f(1);
        d_mbuf d(1);
        // The comma operator runs make first and then yields the element, so only the array picked
        // by dbl is filled; the casts give both branches one type.
        vbuf::s_buf& e = c.dbl ? static_cast<vbuf::s_buf&>((make(d, c.n), d.elem_i(0)))
                               : static_cast<vbuf::s_buf&>((make(f, c.n), f.elem_i(0)));
        EXPECT_EQ(e.bytes(), c.bytes) << c.n;
        EXPECT_EQ(e.padded_bytes(), c.padded_bytes) << c.n;
        EXPECT_EQ(e.padded_length(), c.padded_len) << c.n;
        EXPECT_EQ(e.allocated_bytes(), c.padded_bytes);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(e.raw_data()) % 16, 0u);
    }
}

// Zeros after the last used dimension are ignored, so {2, 2, 0, 0, 0} counts 4, but a zero between
// used ones, as in {2, 0, 3}, or a negative one makes the count 0.
TEST(VBuf, ElementCountSkipsOnlyTrailingZeroDims) {
    struct Case {
        int64_t d[5];
        int32_t ne;
    } cases[] = {{{2, 2, 0, 0, 0}, 4}, {{4, 0, 0, 0, 0}, 4}, {{2, 0, 3, 0, 0}, 0}, {{2, 3, 4, 0, 0}, 24},
                 {{1, 2, 1, 1, 3}, 6},  {{-1, 2, 0, 0, 0}, 0}, {{0, 0, 0, 0, 0}, 0}};
    for (const auto& c : cases) {
        f_mbuf m(c.d[0], c.d[1], c.d[2], c.d[3], c.d[4]);
        m.resize_ne();
        EXPECT_EQ(m.ne(), c.ne) << c.d[0] << "," << c.d[1] << "," << c.d[2];
    }
}

TEST(VBuf, FlatIndexIsRowMajor) {
    f_mbuf m(2, 2);
    make(m, 4);
    for (int i = 0; i < 2; ++i)
        for (int j = 0; j < 2; ++j) EXPECT_EQ(m.elem_i(i, j).index(), i * 2 + j);
    f_mbuf planes(4);
    make(planes, 4);
    EXPECT_EQ(planes.elem_i(3).index(), 3);
    EXPECT_EQ(planes.elem_i(1).name(), "t[1]");
}

TEST(VBuf, SameLengthAgainAllocatesNothing) {
    f_mbuf m(2, 2);
    make(m, 100);
    float* before = m.ptr_i(1, 1);
    // The counter starts after make, so the first allocation is left out and 0 covers just the
    // repeated length and sync.
    testsupport::Alloc_Count count;
    m.set_elem_len(100);
    EXPECT_FALSE(m.mb_sync());
    EXPECT_EQ(count.allocations(), 0);
    EXPECT_EQ(m.ptr_i(1, 1), before);
}

// Setting an equal length again must not cancel the allocation still pending from the first call.
TEST(VBuf, LengthSetTwiceBeforeSyncStillAllocates) {
    f_mbuf m(1);
    m.resize_ne();
    m.set_elem_len(10);
    m.set_elem_len(10);
    EXPECT_TRUE(m.mb_sync());
    EXPECT_NE(m.ptr_i(0), nullptr);
}

TEST(VBuf, IndexPastTheEndIsNullOrFirstElement) {
    f_mbuf m(4);
    make(m, 8);
    CaptureStdout();
    EXPECT_EQ(m.ptr_i(4), nullptr);
    std::string out = GetCapturedStdout();
    EXPECT_EQ(out, "v_mbuf::ptr_i: k=4 >= NE=4\n");
    // Unlike ptr_i, elem_i falls back to element 0, so a write through a bad index would land
    // there.
    EXPECT_EQ(&m.elem_i(4), &m.elem_i(0));
}

TEST(VBuf, ChangedDimsWithoutResizeWarnOnAccess) {
    f_mbuf m(2);
    make(m, 4);
    m.set_dims(3);
    CaptureStdout();
    m.elem_i(1);
    EXPECT_EQ(GetCapturedStdout(), "elem[1]\n");
}

TEST(VBuf, BorrowedStorageIsZeroedButNeverFreed) {
    alignas(16) std::vector<float> outside(8, 3.0f);
    {
        f_mbuf m(2);
        make(m, 8);
        // Only 6 of the 8 floats are lent, so zero() clears indices 0 to 5 and leaves index 6 at
        // 3.
        m.elem_i(1).borrow_values(outside.data(), 6);
        m.mb_sync();
        EXPECT_EQ(m.ptr_i(1), outside.data());
        m.zero();
        EXPECT_EQ(outside[5], 0.0f);
        EXPECT_EQ(outside[6], 3.0f) << "only the borrowed length is the owner's to give";
    }
    outside[0] = 1.0f; // still ours after the array went away
    EXPECT_EQ(outside[0], 1.0f);
}

TEST(VBuf, FailedAllocationIsReportedAndRetried) {
    f_mbuf m(2);
    m.resize_ne();
    m.set_elem_len(64);
    {
        // Allocations fail only inside this scope; the element stays dirty afterwards, which lets
        // the later mb_sync try again.
        testsupport::Fail_Allocations fail;
        m.mb_sync();
    }
    EXPECT_FALSE(m.ok());
    EXPECT_EQ(m.ptr_i(0), nullptr);
    EXPECT_TRUE(m.elem_i(0).is_dirty());
    CaptureStdout();
    m.zero(); // no storage: a line, no crash
    EXPECT_NE(GetCapturedStdout().find("zero: m = null"), std::string::npos);
    EXPECT_TRUE(m.mb_sync());
    EXPECT_TRUE(m.ok());
    EXPECT_NE(m.ptr_i(1), nullptr);
}

TEST(VBuf, ResizeKeepsOrDropsElements) {
    f_mbuf m(2);
    make(m, 4);
    EXPECT_FALSE(m.resize_ne());
    m.set_dims(3);
    EXPECT_TRUE(m.resize_ne());
    EXPECT_EQ(m.ne(), 3);
    EXPECT_EQ(m.elem_i(2).length(), 0);
    EXPECT_EQ(m.alloc_bytes(), 0);
    m.set_elem_len(5);
    m.mb_sync();
    // 5 floats pad to 32 bytes in each of the 3 elements.
    EXPECT_EQ(m.alloc_bytes(), 3 * 32);
}

TEST(RawMbuf, SyncMakesATableOnceAndKeepsBlocks) {
    vbuf::raw_mbuf r(2, 3);
    EXPECT_TRUE(r.sync());
    EXPECT_EQ(r.ne(), 6);
    EXPECT_TRUE(r.set_elem(1, 2, 0, 0, new float[4]{1, 2, 3, 4}));
    // With unchanged dimensions sync reports false and keeps the table, so the block just stored
    // at (1, 2) is still found.
    EXPECT_FALSE(r.sync());
    ASSERT_NE(r.elem_i(1, 2), nullptr);
    EXPECT_EQ(r.elem_i(1, 2)[3], 4.0f);
    EXPECT_EQ(r.elem_i(2, 0), nullptr);
    EXPECT_FALSE(r.set_elem(5, 0, 0, 0, new float[1]));
    r.set_dims(4);
    EXPECT_TRUE(r.sync());
    EXPECT_EQ(r.elem_i(1), nullptr);

    vbuf::raw_mbuf fresh(1); // same NE as "before", but no table yet
    EXPECT_TRUE(fresh.sync());
}

} // namespace
