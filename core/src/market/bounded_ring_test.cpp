/*
 * Checks which items a BoundedRing keeps, and in what order, as pushes overflow it and as its
 * capacity changes. Rings are filled with 1, 2, 3 and so on, so each value shows when it was
 * pushed, and their contents are copied into a vector for comparison.
 */
#include "market/bounded_ring.hpp"

#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace velquor {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

std::vector<int> items(const BoundedRing<int>& ring) {
    return {ring.begin(), ring.end()};
}

BoundedRing<int> filled(std::size_t capacity, int count) {
    BoundedRing<int> ring(capacity);
    for (int i = 1; i <= count; ++i) {
        ring.push_back(i);
    }
    return ring;
}

TEST(BoundedRing, KeepsTheNewestCapacityItemsOldestFirst) {
    struct Case {
        std::size_t capacity;
        int pushed;
        std::vector<int> kept;
    };
    // Ten pushes into capacity 3 evict 1 to 7 and leave 8, 9, 10; capacity 0 ignores every push.
    const Case cases[] = {
        {3, 2, {1, 2}},      {3, 3, {1, 2, 3}}, {3, 4, {2, 3, 4}},
        {3, 10, {8, 9, 10}}, {1, 5, {5}},       {0, 5, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.capacity << " after " << c.pushed);
        const auto ring = filled(c.capacity, c.pushed);
        EXPECT_EQ(items(ring), c.kept);
        EXPECT_EQ(ring.size(), c.kept.size());
        // back() and operator[] need at least one item, which capacity 0 never has.
        if (!c.kept.empty()) {
            EXPECT_EQ(ring.back(), c.kept.back());
            EXPECT_EQ(ring[0], c.kept.front());
        }
    }
}

TEST(BoundedRing, ShrinkingDropsTheOldestAndGrowingKeepsAll) {
    auto ring = filled(5, 5);
    ring.set_capacity(2);
    EXPECT_THAT(items(ring), ElementsAre(4, 5));
    // Growing brings back nothing already dropped: 6 and 7 fill the two free places, then 8 pushes
    // out 4.
    ring.set_capacity(4);
    ring.push_back(6);
    ring.push_back(7);
    EXPECT_THAT(items(ring), ElementsAre(4, 5, 6, 7));
    ring.push_back(8);
    EXPECT_THAT(items(ring), ElementsAre(5, 6, 7, 8));
    ring.set_capacity(0);
    EXPECT_THAT(items(ring), IsEmpty());
}

}  // namespace
}  // namespace velquor
