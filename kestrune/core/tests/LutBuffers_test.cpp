/*
 * Checks how LUT buffers own and size their storage, the identity tables that pre- and post-LUT
 * slot records start with, and that Lut16Record copies and slot record assignment give each copy
 * its own table instead of sharing the source's.
 */
#include "core/LutBuffers.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// A new Lut16Buffer owns 65536 zeroed entries. Resizing to the current count keeps the contents,
// and any other count gives zeroed storage. Resizing to zero leaves null data and no ownership,
// and allocate with a negative count leaves the count at 0.
TEST(LutBuffersTest, BufferDefaultsAndResize) {
    Lut16Buffer buffer;
    ASSERT_EQ(buffer.count(), 65536u);
    EXPECT_TRUE(buffer.owns());
    EXPECT_EQ(buffer.data()[65535], 0);

    buffer.data()[7] = 70;
    buffer.resize(65536);
    EXPECT_EQ(buffer.data()[7], 70);
    buffer.resize(10);
    ASSERT_EQ(buffer.count(), 10u);
    EXPECT_EQ(buffer.data()[7], 0);

    buffer.resize(0);
    EXPECT_EQ(buffer.count(), 0u);
    EXPECT_EQ(buffer.data(), nullptr);
    EXPECT_FALSE(buffer.owns());
    buffer.allocate(-3);
    EXPECT_EQ(buffer.count(), 0u);
}

// assign and the copy constructor copy the values into storage the target owns, and
// self-assignment keeps the values.
TEST(LutBuffersTest, BufferAssign) {
    Lut32Buffer source;
    source.resize(4);
    source.data()[3] = 2.5f;
    Lut32Buffer target;
    target.assign(source);
    ASSERT_EQ(target.count(), 4u);
    EXPECT_NE(target.data(), source.data());
    EXPECT_EQ(target.data()[3], 2.5f);

    target.assign(target);
    EXPECT_EQ(target.data()[3], 2.5f);

    const Lut32Buffer copied(source);
    source.data()[3] = 9.0f;
    EXPECT_EQ(copied.data()[3], 2.5f);
}

TEST(LutBuffersTest, SlotRecordsAreIdentities) {
    const PreLutRecord pre;
    const PostLutRecord post;
    EXPECT_EQ(pre.table.data()[1234], 1234.0f);
    EXPECT_EQ(pre.table.data()[65535], 65535.0f);
    EXPECT_EQ(post.table.data()[1000], 1000);
    EXPECT_EQ(post.table.data()[65535], 65535);
    for (const int32_t* values : {pre.intValues, post.intValues}) {
        EXPECT_EQ(values[0], -1);
        EXPECT_EQ(values[1], 0);
    }
}

TEST(LutBuffersTest, RecordDefaults) {
    const Lut16Record record;
    EXPECT_EQ(record.shortValue, 0);
    const double expected[5] = {2.2250738585072014e-308, 0.0, 0.0, 0.0, 0.025};
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(record.doubleValues[i], expected[i]) << i;
    }
    ASSERT_EQ(record.table->size(), 65536u);
    EXPECT_EQ(*record.table, std::vector<unsigned short>(65536, 0));
}

// Assignment gives the target a new table instead of writing into the one it had, so oldTable,
// still held here, keeps its zeros.
TEST(LutBuffersTest, RecordCopiesHaveTablesOfTheirOwn) {
    Lut16Record source;
    (*source.table)[12] = 34;
    source.shortValue = 3;
    source.doubleValues[4] = 1.5;
    Lut16Record assigned;
    const std::shared_ptr<std::vector<unsigned short>> oldTable = assigned.table;
    assigned = source;
    const Lut16Record constructed(source);
    for (const Lut16Record* copy : {static_cast<const Lut16Record*>(&assigned), &constructed}) {
        EXPECT_NE(copy->table, source.table);
        EXPECT_EQ(*copy->table, *source.table);
        EXPECT_EQ(copy->shortValue, 3);
        EXPECT_EQ(copy->doubleValues[4], 1.5);
    }
    EXPECT_EQ(*oldTable, std::vector<unsigned short>(65536, 0));
}

// reset accepts only a table of exactly 65536 entries. A wrong size returns an error naming both
// counts and leaves the earlier table in place.
TEST(LutBuffersTest, RecordResetChecksTheTableSize) {
    Lut16Record record;
    std::vector<unsigned short> full(65536, 5);
    ASSERT_FALSE(record.reset(std::move(full)).isError());
    EXPECT_EQ((*record.table)[65535], 5);

    std::vector<unsigned short> shortTable(1024, 9);
    EXPECT_EQ(record.reset(std::move(shortTable)).getMsg(),
              "Lut16Record::reset: table of 1024 entries, 65536 needed");
    EXPECT_EQ((*record.table)[0], 5);
}

TEST(LutBuffersTest, SlotRecordAssignment) {
    PostLutRecord source;
    source.table.resize(16);
    source.table.data()[15] = 77;
    source.record.shortValue = 8;
    source.intValues[1] = 3;
    PostLutRecord target;
    target = source;
    ASSERT_EQ(target.table.count(), 16u);
    EXPECT_EQ(target.table.data()[15], 77);
    EXPECT_EQ(target.record.shortValue, 8);
    EXPECT_EQ(target.intValues[0], -1);
    EXPECT_EQ(target.intValues[1], 3);
    // The nested Lut16Record is copied deeply here too, so the two slot records never share a
    // table.
    EXPECT_NE(target.record.table, source.record.table);
}

}  // namespace
