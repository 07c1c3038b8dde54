/*
 * Tests qv_vector growth, removal and failure handling with a 16-byte Record. Capacity starts at
 * 16, doubles up to 1024 and then grows by 128; removal closes the gap; and when memory is
 * refused, the existing records stay in place and error messages are logged.
 */
#include "host/qv_vector.h"

#include <gtest/gtest.h>

#include <vector>

#include "standin/StandinHost.h"

namespace {

struct Record {
    int value;
    char padding[12];
};

class QvVectorTest : public ::testing::Test {
protected:
    // reset clears refusal rules and the message log, so each test starts with none.
    void SetUp() override { standin::reset(); }
    void TearDown() override { standin::reset(); }
};

TEST_F(QvVectorTest, CapacityGrowsBySixteenThenDoublesThenBy128) {
    qv_vector<Record> vector;
    std::vector<uint32_t> capacities;
    for (int i = 0; i < 1500; ++i) {
        ASSERT_TRUE(vector.append({i, {}}));
        // Only changes of capacity are kept, giving the sequence of growth steps.
        if (capacities.empty() || capacities.back() != vector.capacity) {
            capacities.push_back(vector.capacity);
        }
    }
    EXPECT_EQ(capacities,
              (std::vector<uint32_t>{16, 32, 64, 128, 256, 512, 1024, 1152, 1280, 1408, 1536}));
    EXPECT_EQ(vector.count, 1500u);
    EXPECT_EQ(vector.end, vector.data + 1500);
    for (int i = 0; i < 1500; ++i) {
        ASSERT_EQ(vector[i].value, i);
    }
    // Room for many at once is made in one step.
    qv_vector<Record> bulk;
    // ensure(100) on an empty vector goes straight to 128, the first step at or above 100, and
    // returns the new capacity.
    EXPECT_EQ(bulk.ensure(100), 128u);
    EXPECT_EQ(bulk.capacity, 128u);
}

TEST_F(QvVectorTest, RemoveClosesTheGapAndRefusesBadIndexes) {
    qv_vector<Record> vector;
    // Removing from an empty vector, or at an index equal to count, fails.
    EXPECT_FALSE(vector.remove(0));
    for (int i = 0; i < 4; ++i) {
        vector.append({i, {}});
    }
    EXPECT_TRUE(vector.remove(1));
    EXPECT_FALSE(vector.remove(3));
    ASSERT_EQ(vector.count, 3u);
    EXPECT_EQ(vector.end, vector.data + 3);
    EXPECT_EQ(vector[0].value, 0);
    EXPECT_EQ(vector[1].value, 2);
    EXPECT_EQ(vector[2].value, 3);
}

TEST_F(QvVectorTest, FailedGrowthKeepsTheRecordsAndSaysSo) {
    qv_vector<Record> vector;
    for (int i = 0; i < 16; ++i) {
        vector.append({i, {}});
    }
    Record* storage = vector.data;
    standin::refuse_memory([](size_t) { return true; });
    // ensure returns 0 when growth is refused, and append then fails with data, count and capacity
    // unchanged.
    EXPECT_EQ(vector.ensure(1), 0u);
    EXPECT_FALSE(vector.append({99, {}}));
    EXPECT_EQ(vector.data, storage);
    EXPECT_EQ(vector.count, 16u);
    EXPECT_EQ(vector.capacity, 16u);
    EXPECT_EQ(vector[15].value, 15);
    standin::refuse_memory(nullptr);
    // A count that cannot be held at all fails the same way, without asking for memory.
    EXPECT_EQ(vector.ensure(UINT32_MAX), 0u);
    const auto messages = standin::messages();
    ASSERT_EQ(messages.size(), 3u);
    EXPECT_EQ(messages[0].level, standin::Level::error);
    EXPECT_EQ(messages[0].text, "Vector ensure: Not enough memory..(16 + 1 * 16)");
}

}  // namespace
