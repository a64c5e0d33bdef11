#include "toolbox/farray.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <stdexcept>
#include <string>
#include <utility>

namespace vlk {
namespace {

TEST(FArray, KeepsLowerBoundsAndColumnMajorOrder) {
    FArray<float, 3> a;
    a.allocate("a", Bounds{0, 2}, Bounds{-1, 1}, 2);  // (0:2, -1:1, 1:2)
    EXPECT_EQ(a.size(), 3u * 3u * 2u);
    EXPECT_EQ(a.lbound(1), 0);
    EXPECT_EQ(a.ubound(2), 1);
    EXPECT_EQ(a.lbound(3), 1);
    // First index fastest: a(0,-1,1) is element 0, a(1,-1,1) element 1, a(0,0,1) element 3.
    a(1, -1, 1) = 1.f;
    a(0, 0, 1) = 3.f;
    a(2, 1, 2) = 17.f;
    EXPECT_EQ(a.data()[1], 1.f);
    EXPECT_EQ(a.data()[3], 3.f);
    EXPECT_EQ(a.data()[17], 17.f);
}

// A named slot (an unscoped enumerator) indexes like its number; a scoped enumerator is no
// index until it is converted, so a code of another kind cannot slip in as one.
enum TestSlot : int { kFirstSlot = 1, kThirdSlot = 3 };
enum class TestCode : int { kThree = 3 };
static_assert(ArrayIndex<TestSlot> && ArrayIndex<int> && ArrayIndex<std::int64_t>);
static_assert(!ArrayIndex<TestCode> && !ArrayIndex<float>);

TEST(FArray, NamedSlotIndexesLikeItsNumber) {
    FArray<float, 2> a;
    a.allocate("a", 3, 2);
    a(3, 2) = 5.f;
    EXPECT_EQ(a(kThirdSlot, 2), 5.f);
    a(kFirstSlot, 1) = 7.f;
    EXPECT_EQ(a.data()[0], 7.f);
}

// Last index fastest: the same indexing with the last index contiguous; an allocated array
// changed to it keeps its values, and a copy keeps the order.
TEST(FArray, LastFastestOrderKeepsIndexingAndValues) {
    FArray<float, 3> a;
    a.allocate("a", Bounds{0, 2}, Bounds{-1, 1}, 2);
    for (int i = 0; i <= 2; ++i)
        for (int j = -1; j <= 1; ++j)
            for (int k = 1; k <= 2; ++k) a(i, j, k) = static_cast<float>(100 * i + 10 * (j + 1) + k);
    a.set_storage_order(StorageOrder::last_fastest);
    EXPECT_EQ(a.storage_order(), StorageOrder::last_fastest);
    for (int i = 0; i <= 2; ++i)
        for (int j = -1; j <= 1; ++j)
            for (int k = 1; k <= 2; ++k) ASSERT_EQ(a(i, j, k), static_cast<float>(100 * i + 10 * (j + 1) + k));
    // a(0,-1,1) is element 0, a(0,-1,2) element 1, a(0,0,1) element 2, a(1,-1,1) element 6.
    EXPECT_EQ(a.data()[1], a(0, -1, 2));
    EXPECT_EQ(a.data()[2], a(0, 0, 1));
    EXPECT_EQ(a.data()[6], a(1, -1, 1));
    EXPECT_THROW(a.column(0, 1), std::logic_error);

    FArray<float, 3> b = a;
    EXPECT_EQ(b.storage_order(), StorageOrder::last_fastest);
    EXPECT_EQ(b(2, 1, 2), 222.f);
    FArray<float, 2> c;  // chosen before allocation
    c.set_storage_order(StorageOrder::last_fastest);
    c.allocate("c", 2, Bounds{0, 3});
    c(2, 0) = 5.f;
    EXPECT_EQ(c.data()[4], 5.f);
}

TEST(FArray, ValueInitialisesAndFills) {
    FArray<int, 2> n;
    n.allocate("n", 3, 4);
    for (int v : n.flat()) EXPECT_EQ(v, 0);
    n.fill(7);
    EXPECT_EQ(n(3, 4), 7);
    FArray<std::string, 1> s;
    s.allocate("s", Bounds{0, 5});
    EXPECT_EQ(s(5), "");
}

TEST(FArray, ColumnIsTheContiguousFirstDimension) {
    FArray<double, 2> a;
    a.allocate("a", Bounds{-2, 2}, Bounds{1, 3});
    for (int j = 1; j <= 3; ++j)
        for (int i = -2; i <= 2; ++i) a(i, j) = 10 * j + i;
    auto col = a.column(2);
    ASSERT_EQ(col.size(), 5u);
    EXPECT_EQ(col[0], 18.0);  // a(-2, 2)
    EXPECT_EQ(col[4], 22.0);  // a(2, 2)
}

TEST(FArray, EmptyDimensionAndDeallocate) {
    FArray<float, 1> a;
    EXPECT_FALSE(a.allocated());
    a.allocate("a", Bounds{1, 0});
    EXPECT_TRUE(a.allocated());
    EXPECT_EQ(a.size(), 0u);
    a.deallocate();
    EXPECT_FALSE(a.allocated());
}

TEST(FArray, CopyIsDeep) {
    FArray<float, 1> a;
    a.allocate("a", Bounds{0, 3});
    a(0) = 1.f;
    FArray<float, 1> b = a;
    b(0) = 2.f;
    EXPECT_EQ(a(0), 1.f);
    EXPECT_EQ(b.lbound(1), 0);
    EXPECT_EQ(b(0), 2.f);
}

// A snapshot and its revert copy arrays of one shape: the storage is kept, the values,
// bounds and name are the source's; another size gets a new block.
TEST(FArray, AssignmentReusesStorageOfTheSameSize) {
    FArray<float, 2> trial;
    trial.allocate("trial", Bounds{0, 2}, 3);
    for (int j = 1; j <= 3; ++j)
        for (int i = 0; i <= 2; ++i) trial(i, j) = static_cast<float>(10 * i + j);
    FArray<float, 2> best;
    best.allocate("best", 3, Bounds{-1, 1});
    const float* storage = best.data();
    best = trial;
    EXPECT_EQ(best.data(), storage);
    EXPECT_EQ(best.lbound(1), 0);
    EXPECT_EQ(best.lbound(2), 1);
    EXPECT_EQ(best(2, 3), 23.f);
    trial(2, 3) = -1.f;
    EXPECT_EQ(best(2, 3), 23.f);

    FArray<float, 2> small;
    small.allocate("small", 1, 1);
    best = small;
    EXPECT_EQ(best.size(), 1u);
    FArray<float, 2> none;
    best = none;
    EXPECT_FALSE(best.allocated());
}

// A move hands the storage over; the array moved from is left unallocated (its indexing
// is then refused in checked builds), and can be allocated again.
TEST(FArray, MoveHandsTheStorageOverAndLeavesTheSourceUnallocated) {
    FArray<float, 2> a;
    a.allocate("a", Bounds{-1, 1}, 2);
    a(-1, 2) = 7.f;
    const float* storage = a.data();
    FArray<float, 2> b(std::move(a));
    EXPECT_EQ(b.data(), storage);
    EXPECT_EQ(b(-1, 2), 7.f);
    EXPECT_EQ(b.lbound(1), -1);
    EXPECT_EQ(b.name(), "a");
    EXPECT_FALSE(a.allocated());  // NOLINT(bugprone-use-after-move)
    EXPECT_EQ(a.size(), 0u);
    EXPECT_EQ(a.data(), nullptr);
    FArray<float, 2> c;
    c.allocate("c", 1, 1);
    c = std::move(b);
    EXPECT_EQ(c.data(), storage);
    EXPECT_EQ(c(-1, 2), 7.f);
    EXPECT_FALSE(b.allocated());  // NOLINT(bugprone-use-after-move)
    FArray<float, 2>& self = c;
    c = std::move(self);
    EXPECT_EQ(c(-1, 2), 7.f);
#ifdef VLK_BOUNDS_CHECK
    EXPECT_THROW(a(-1, 2), std::out_of_range);
#endif
    a.allocate("a", 2, 2);
    a(2, 2) = 1.f;
    EXPECT_EQ(a(2, 2), 1.f);
}

TEST(FArray, ImpossibleAllocationEndsTheRunWithTheArrayName) {
    FArray<double, 3> y_sc;
    try {
        y_sc.allocate("y_sc", 1 << 20, 1 << 20, 1 << 20);
        FAIL() << "allocation should have failed";
    } catch (const RunStop& stop) {
        EXPECT_STREQ(stop.what(), "Memory allocation problem with y_sc");
        EXPECT_EQ(stop.status(), 1);
    }
    EXPECT_FALSE(y_sc.allocated());
}

#ifdef VLK_BOUNDS_CHECK
TEST(FArray, IndexOutsideTheBoundsIsCaughtInCheckedBuilds) {
    FArray<float, 2> a;
    a.allocate("thick", Bounds{0, 100}, 2);
    EXPECT_NO_THROW(a(0, 1));
    EXPECT_THROW(a(101, 1), std::out_of_range);
    EXPECT_THROW(a(-1, 1), std::out_of_range);
    EXPECT_THROW(a(5, 0), std::out_of_range);
    try {
        a(5, 3);
        FAIL() << "index 3 of dimension 2 is outside";
    } catch (const std::out_of_range& e) {
        EXPECT_STREQ(e.what(), "array thick: index 3 of dimension 2 outside 1..2");
    }
    FArray<float, 1> never;
    EXPECT_THROW(never(1), std::out_of_range);
    try {
        never(1);
    } catch (const std::out_of_range& e) {
        EXPECT_STREQ(e.what(), "array  used while not allocated");
    }
}
#endif

}  // namespace
}  // namespace vlk
