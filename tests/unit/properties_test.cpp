/*
 * Checks the growing pointer array that collects properties. addItems resets the shared list and
 * adds a number of fixed texts; the tests then look at its capacity, its stored pointers and the
 * null entry that finishing appends.
 */
#include <gtest/gtest.h>

#include "cmdline/cmdline.h"

// Nine texts, one more than eight, so that the second doubling to 16 is reached. They are static
// because the list keeps the pointers.
static char texts[9][4] = {"p0", "p1", "p2", "p3", "p4", "p5", "p6", "p7", "p8"};

static PropertyList propertyList;

static void addItems(int count) {
    propertyList = {};
    for (int i = 0; i < count; i++)
        addProperty(&propertyList, texts[i]);
}

TEST(PropertyList, GrowsByDoublingFromFour) {
    struct Case {
        int added, capacity;
    } cases[] = {{1, 4}, {4, 4}, {5, 8}, {8, 8}, {9, 16}};
    for (const Case& c : cases) {
        addItems(c.added);
        EXPECT_EQ(propertyList.count, c.added);
        EXPECT_EQ(propertyList.capacity, c.capacity) << c.added << " added";
        for (int i = 0; i < c.added; i++)
            EXPECT_EQ(propertyList.items[i], texts[i]) << "pointers are kept, not copied";
    }
}

TEST(PropertyList, FinishesWithANullEntry) {
    // With 4 or 8 items the array has no room left for the null entry.
    for (int added : {1, 3, 4, 5, 8}) {
        addItems(added);
        char** before = propertyList.items;
        char** finished = finishPropertyList(&propertyList);
        ASSERT_NE(finished, nullptr);
        for (int i = 0; i < added; i++)
            EXPECT_EQ(finished[i], texts[i]);
        EXPECT_EQ(finished[added], nullptr) << added << " added";
        bool full = added == 4 || added == 8;
        EXPECT_EQ(finished != before, full) << "only a full array is replaced";
        releasePropertyList(&propertyList);
        EXPECT_EQ(propertyList.items, nullptr);
    }
}

// An empty list finishes as a null pointer, not as an array holding just a null entry.
TEST(PropertyList, FinishesEmptyAsNull) {
    propertyList = {};
    EXPECT_EQ(finishPropertyList(&propertyList), nullptr);
}
