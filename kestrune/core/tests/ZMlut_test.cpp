/*
 * Exercises ZMlut<unsigned short> through its public calls: construction and resizing,
 * bounds-checked writes, copy and assign between tables of equal or different sizes, deep copying,
 * and resampling by interpolate. It also covers the error paths that must leave a table either
 * empty or untouched. Small helpers build tables with known values, so whole channels can be
 * compared as vectors.
 */
#include "core/ZMlut.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Lut16 = ZMlut<unsigned short>;

// Both asserts require a four-byte Entry whatever the element type, for a type as wide as unsigned
// long and for float alike.
static_assert(sizeof(ZMlut<unsigned long>::Entry) == 4, "4-byte entries on every platform");
static_assert(sizeof(ZMlut<float>::Entry) == 4, "4-byte entries");

// Copies the depth() values of channel c so that whole channels compare with one EXPECT_EQ; c must
// be below channels() on a non-empty table.
std::vector<unsigned short> entries(const Lut16& lut, uint32_t c) {
    return std::vector<unsigned short>(lut.channel(c), lut.channel(c) + lut.depth());
}

// Entry i of channel c holds base + 100*c + i, so filled(3, 5, 2) has 103 at channel 1, index 1;
// the name "filled" shows whether copies carry the name along.
Lut16 filled(uint32_t channels, uint32_t depth, unsigned short base) {
    Lut16 lut(channels, depth);
    for (uint32_t c = 0; c < channels; ++c) {
        for (uint32_t i = 0; i < depth; ++i) {
            lut.setValue(c, i, static_cast<unsigned short>(base + 100 * c + i));
        }
    }
    lut.setName("filled");
    return lut;
}

// A 3-channel table of 8 entries whose depth an indexed read lowered to 4.
Lut16 lowered() {
    Lut16 lut(3, 8);
    // Each line gives an index and then one value per channel; the lines run from index 3 down to
    // 0, yet the channels read back as 1..4, 10..40 and 100..400 in index order.
    const std::string text = "3 4 40 400\n2 3 30 300\n1 2 20 200\n0 1 10 100\n";
    EXPECT_FALSE(lut.readFromString(text, false, true).isError());
    EXPECT_EQ(lut.depth(), 4u);
    return lut;
}

// The default table is 3 channels of 65536 zeroed entries; a 0 x 0 table is empty and hands out a
// null channel pointer.
TEST(ZMlutTest, ConstructorsGiveZeroTables) {
    const Lut16 standard;
    EXPECT_EQ(standard.channels(), 3u);
    EXPECT_EQ(standard.depth(), 65536u);
    EXPECT_EQ(standard.name(), "");
    EXPECT_EQ(standard.channel(2)[65535], 0);

    const ZMlut<float> sized(4, 10);
    EXPECT_FALSE(sized.isEmpty());
    EXPECT_EQ(sized.channel(3)[9], 0.0f);

    const ZMlut<unsigned long> empty(0, 0);
    EXPECT_TRUE(empty.isEmpty());
    EXPECT_EQ(empty.channel(0), nullptr);
}

// setValue returns 0 on success and -1 when either the channel or the index is one past the end,
// and a refused write changes no entry.
TEST(ZMlutTest, SetValueChecksBothIndexes) {
    Lut16 lut(3, 4);
    EXPECT_EQ(lut.setValue(2, 3, 77), 0);
    EXPECT_EQ(lut.channel(2)[3], 77);
    EXPECT_EQ(lut.setValue(3, 0, 1), -1);
    EXPECT_EQ(lut.setValue(0, 4, 1), -1);
    EXPECT_EQ(entries(lut, 0), std::vector<unsigned short>(4, 0));
}

// Even an unchanged size zeroes every entry and clears the name.
TEST(ZMlutTest, ResizeToTheSameSizeStillClears) {
    Lut16 lut = filled(3, 16, 5);
    ASSERT_FALSE(lut.resize(3, 16).isError());
    EXPECT_EQ(lut.name(), "");
    for (uint32_t c = 0; c < 3; ++c) {
        EXPECT_EQ(entries(lut, c), std::vector<unsigned short>(16, 0));
    }
}

TEST(ZMlutTest, OversizedTablesAreRefusedAndLeftEmpty) {
    struct Case {
        uint32_t channels;
        uint32_t depth;
    } cases[] = {{1025, 4}, {4, 1u << 23}, {65537, 65536}, {1, (1u << 24) + 1}};
    for (const Case& c : cases) {
        Lut16 lut(3, 4);
        const ErrorValue result = lut.resize(c.channels, c.depth);
        EXPECT_TRUE(result.isError()) << c.channels << " x " << c.depth;
        EXPECT_NE(result.getMsg().find("failed to allocate ZMLut of depth"), std::string::npos);
        EXPECT_TRUE(lut.isEmpty());
        EXPECT_EQ(lut.channel(0), nullptr);
        EXPECT_EQ(lut.setValue(0, 0, 1), -1);
    }
    const ZMlut<float> constructed(2000, 2000);
    EXPECT_TRUE(constructed.isEmpty());
    EXPECT_EQ(constructed.channel(0), nullptr);
}

TEST(ZMlutTest, CopyNeedsTheSameSize) {
    const Lut16 source = filled(3, 8, 1);
    Lut16 other = filled(3, 4, 9);
    // A size mismatch (depth 8 into depth 4) and a null source give the same message, and both
    // leave the destination's entries as they were.
    EXPECT_EQ(other.copy(&source).getMsg(), "ZMlut<T>::copy: Failed.");
    EXPECT_EQ(other.copy(nullptr).getMsg(), "ZMlut<T>::copy: Failed.");
    EXPECT_EQ(entries(other, 1), entries(filled(3, 4, 9), 1));

    Lut16 same(3, 8);
    ASSERT_FALSE(same.copy(&source).isError());
    EXPECT_EQ(entries(same, 2), entries(source, 2));
    // A successful copy also takes the source's name.
    EXPECT_EQ(same.name(), "filled");
}

TEST(ZMlutTest, AssignTakesSizeEntriesAndName) {
    const Lut16 source = filled(4, 6, 3);
    Lut16 lut;
    ASSERT_FALSE(lut.assign(&source).isError());
    EXPECT_EQ(lut.channels(), 4u);
    EXPECT_EQ(lut.depth(), 6u);
    EXPECT_EQ(entries(lut, 3), entries(source, 3));
    EXPECT_EQ(lut.name(), "filled");

    // A null source is not an error: it leaves a 0 x 0 empty table.
    ASSERT_FALSE(lut.assign(nullptr).isError());
    EXPECT_EQ(lut.channels(), 0u);
    EXPECT_EQ(lut.depth(), 0u);
    EXPECT_TRUE(lut.isEmpty());
}

TEST(ZMlutTest, CopiesAreDeep) {
    const Lut16 source = filled(3, 5, 2);
    Lut16 constructed(source);
    Lut16 assigned(1, 1);
    assigned = source;
    constructed.setValue(1, 1, 999);
    assigned.setValue(1, 1, 999);
    // 103 is 2 + 100*1 + 1, the value filled wrote, so neither copy shares storage with the
    // source.
    EXPECT_EQ(source.channel(1)[1], 103);
    EXPECT_EQ(entries(assigned, 2), entries(source, 2));
    EXPECT_EQ(assigned.name(), "filled");
}

// The lowered table keeps storage for 8 entries per channel but reports depth 4, so copies,
// interpolation and clear must step through it channel by channel and see only the first four
// entries of each.
TEST(ZMlutTest, LoweredDepthIsCopiedChannelByChannel) {
    const Lut16 source = lowered();
    const std::vector<unsigned short> expected[] = {
        {1, 2, 3, 4}, {10, 20, 30, 40}, {100, 200, 300, 400}};

    Lut16 constructed(source);
    Lut16 assigned;
    ASSERT_FALSE(assigned.assign(&source).isError());
    Lut16 copied(3, 4);
    ASSERT_FALSE(copied.copy(&source).isError());
    for (uint32_t c = 0; c < 3; ++c) {
        EXPECT_EQ(entries(source, c), expected[c]) << c;
        EXPECT_EQ(entries(constructed, c), expected[c]) << c;
        EXPECT_EQ(entries(assigned, c), expected[c]) << c;
        EXPECT_EQ(entries(copied, c), expected[c]) << c;
    }

    Lut16 resampled;
    // Channel 2 holds 100..400 over 4 entries; resampling to 7 places the new entries half a
    // source step apart, giving 100, 150, ..., 400.
    ASSERT_FALSE(resampled.interpolate(source, 7, Lut16::LINEAR).isError());
    EXPECT_EQ(entries(resampled, 2),
              (std::vector<unsigned short>{100, 150, 200, 250, 300, 350, 400}));

    Lut16 cleared = lowered();
    cleared.clear();
    for (uint32_t c = 0; c < 3; ++c) {
        EXPECT_EQ(entries(cleared, c), std::vector<unsigned short>(4, 0)) << c;
    }
}

// A two-entry source {0, 100} is resampled to 5 entries. LINEAR places entry i at i/4 of the span,
// giving steps of 25. NEAREST_BELOW takes the lower source entry, so only the last new entry
// reaches 100. Either way the name is cleared.
TEST(ZMlutTest, InterpolateModes) {
    Lut16 source(1, 2);
    source.setValue(0, 1, 100);
    struct Case {
        int32_t mode;
        std::vector<unsigned short> expected;
    } cases[] = {
        {Lut16::LINEAR, {0, 25, 50, 75, 100}},
        {Lut16::NEAREST_BELOW, {0, 0, 0, 0, 100}},
    };
    for (const Case& c : cases) {
        Lut16 lut;
        lut.setName("old");
        ASSERT_FALSE(lut.interpolate(source, 5, c.mode).isError());
        EXPECT_EQ(entries(lut, 0), c.expected) << c.mode;
        EXPECT_EQ(lut.name(), "");
    }

    Lut16 invalid(2, 3);
    invalid.setValue(0, 0, 9);
    // Mode 2 is rejected, but by then the destination has already taken the source's channel count
    // and the new depth, with every entry zero.
    EXPECT_EQ(invalid.interpolate(source, 5, 2).getMsg(), "invalid lut interpolation mode 2");
    EXPECT_EQ(invalid.channels(), 1u);
    EXPECT_EQ(entries(invalid, 0), std::vector<unsigned short>(5, 0));
}

TEST(ZMlutTest, InterpolateOfItselfKeepsTheSource) {
    Lut16 lut(1, 2);
    lut.setValue(0, 1, 100);
    // The table is read as its own source; the result matches that of a separate source holding
    // the same values.
    ASSERT_FALSE(lut.interpolate(lut, 5, Lut16::LINEAR).isError());
    EXPECT_EQ(entries(lut, 0), (std::vector<unsigned short>{0, 25, 50, 75, 100}));
}

TEST(ZMlutTest, InterpolateNeedsTwoEntriesAndASource) {
    const Lut16 source = filled(1, 4, 0);
    const Lut16 emptySource(0, 0);
    struct Case {
        const Lut16* source;
        uint32_t newDepth;
    } cases[] = {{&source, 1}, {&source, 0}, {&emptySource, 5}};
    for (const Case& c : cases) {
        Lut16 lut = filled(2, 3, 7);
        const ErrorValue result = lut.interpolate(*c.source, c.newDepth, Lut16::LINEAR);
        EXPECT_TRUE(result.isError()) << c.newDepth;
        EXPECT_NE(result.getMsg().find("lut interpolation needs a new depth of at least 2"),
                  std::string::npos);
        EXPECT_EQ(lut.depth(), 3u);
        EXPECT_EQ(entries(lut, 1), entries(filled(2, 3, 7), 1));
    }
}

}  // namespace
