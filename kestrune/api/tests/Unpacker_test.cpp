/*
 * Tests the one-thread 12-to-16-bit unpacker against hand-built groups, against the independent
 * packer of UnpackerReference.h and against the plain loop. It then checks how Unpacker splits a
 * frame into per-thread stripes and when it keeps them. A group is 12 source bytes, three 32-bit
 * words, holding 8 samples.
 */
#include "api/Unpacker.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "UnpackerReference.h"

namespace {

using ZariRarPrivate::Unpacker;

std::vector<uint16_t> unpackSingle(const std::vector<unsigned char>& packed, int32_t width,
                                   int32_t height) {
    std::vector<uint16_t> out(size_t(width) * height, 0xBEEF);
    ZariRarPrivate::unpack12To16(packed.data(), out.data(), width, height);
    return out;
}

TEST(UnpackerTest, GroupsFollowTheBitTable) {
    struct Case {
        const char* what;
        std::vector<unsigned char> bytes;
        std::vector<uint16_t> samples;
    };
    // Worked trace: byte 0 set is bit 0 of the first word, which holds bits 4 to 11 of sample 3,
    // hence 0x010. Byte 11 = 0x80 is bit 31 of the last word, the top bit of sample 4's low byte,
    // hence 0x080.
    const Case cases[] = {
        {"reference words",
         {0x78, 0x56, 0x34, 0x12, 0xF0, 0xDE, 0xBC, 0x9A, 0xDF, 0x9B, 0x57, 0x13},
         {0x456, 0x123, 0xABC, 0x789, 0x013, 0xDEF, 0xBDF, 0x579}},
        {"all ones", std::vector<unsigned char>(12, 0xFF), std::vector<uint16_t>(8, 0xFFF)},
        {"bit 0 of the first word",
         {1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
         {0, 0, 0, 0x010, 0, 0, 0, 0}},
        {"bit 31 of the last word",
         {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x80},
         {0, 0, 0, 0, 0x080, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(c.samples, unpackSingle(c.bytes, 8, 1));
        // Any byte alignment of the source.
        std::vector<unsigned char> shifted(c.bytes.size() + 1, 0xAA);
        std::memcpy(shifted.data() + 1, c.bytes.data(), c.bytes.size());
        std::vector<uint16_t> out(8);
        ZariRarPrivate::unpack12To16(shifted.data() + 1, out.data(), 8, 1);
        EXPECT_EQ(c.samples, out);
    }
}

TEST(UnpackerTest, MatchesAnIndependentPackerAndZeroesAnIncompleteGroup) {
    for (int32_t width : {2, 4, 6, 8, 14, 96}) {
        SCOPED_TRACE(width);
        const int32_t height = 2;
        const std::vector<uint16_t> samples = referenceSamples(size_t(width) * height);
        const std::vector<unsigned char> packed = referencePack(samples);
        // Worked example: width 6 and height 2 give 12 samples. The reference packs two groups and
        // keeps 2 * (36 / 4) = 18 bytes. The loop below zeroes from 12 / 8 * 8 = 8, the 4 samples
        // of the partial group.
        std::vector<uint16_t> expected = samples;
        for (size_t i = expected.size() / 8 * 8; i < expected.size(); ++i) {
            expected[i] = 0;
        }
        EXPECT_EQ(expected, unpackSingle(packed, width, height));
    }
}

// The vector body against the plain loop on arbitrary bytes: every group
// count up to a few vectors, each ending exactly at the source's last byte,
// at every source alignment.
TEST(UnpackerTest, VectorBodyMatchesThePlainLoop) {
    uint32_t state = 99;
    for (int32_t groups = 0; groups <= 41; ++groups) {
        for (size_t shift = 0; shift < 4; ++shift) {
            SCOPED_TRACE(std::to_string(groups) + " groups, shift " + std::to_string(shift));
            // Exactly the bytes of the whole groups after the shift, so the source ends where the
            // last group does.
            std::vector<unsigned char> bytes(shift + 12 * size_t(groups));
            for (unsigned char& b : bytes) {
                state = state * 1103515245u + 12345u;
                b = static_cast<unsigned char>(state >> 16);
            }
            // Three extra samples make an incomplete group with no bytes in the buffer; the width
            // is 3 even when there are no groups.
            const int32_t width = 8 * groups + 3;
            std::vector<uint16_t> plain(size_t(width), 0xBEEF);
            std::vector<uint16_t> fast(size_t(width), 0xBEEF);
            ZariRarPrivate::unpack12To16Plain(bytes.data() + shift, plain.data(), width, 1);
            ZariRarPrivate::unpack12To16(bytes.data() + shift, fast.data(), width, 1);
            EXPECT_EQ(plain, fast);
        }
    }
}

TEST(UnpackerTest, StripesCoverWholeGroups) {
    struct Case {
        int32_t threads;
        size_t stripe;
        Unpacker::Stripe expected;
    };
    // 2880 x 1620 has 583,200 groups.
    const Case cases[] = {
        {4, 0, {0, 0, 8 * 145800}},
        {4, 1, {437400, 583200, 1166400}},
        {4, 3, {3 * 437400, 3 * 583200, 8 * 145800}},
        {7, 0, {0, 0, 8 * 83315}},
        {7, 6, {3 * 6 * 83315, 4 * 6 * 83315, 8 * 83310}},
        {1, 0, {0, 0, 2880 * 1620}},
    };
    // Worked: 583,200 groups over 4 threads is 145,800 each, so stripe 1 starts at source word 3 *
    // 145,800 and destination word 4 * 145,800, since each group reads three words and writes
    // four. Over 7 threads each stripe gets 83,315 groups, rounded up, and the last gets the
    // 83,310 left.
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.threads) + " threads, stripe " + std::to_string(c.stripe));
        Unpacker unpacker;
        ASSERT_FALSE(unpacker.setupStripes(c.threads, 2880, 1620).isError());
        ASSERT_EQ(size_t(c.threads), unpacker.stripes().size());
        const Unpacker::Stripe& s = unpacker.stripes()[c.stripe];
        EXPECT_EQ(c.expected.sourceWord, s.sourceWord);
        EXPECT_EQ(c.expected.destinationWord, s.destinationWord);
        EXPECT_EQ(c.expected.sampleCount, s.sampleCount);
    }

    // More threads than groups: the surplus stripes do nothing.
    Unpacker unpacker;
    // One group for five threads: stripe 0 takes it, and a surplus stripe's count may be zero or
    // below, so only "at most 0" is required.
    ASSERT_FALSE(unpacker.setupStripes(5, 4, 2).isError());
    EXPECT_EQ(8, unpacker.stripes()[0].sampleCount);
    for (size_t i = 1; i < 5; ++i) {
        EXPECT_LE(unpacker.stripes()[i].sampleCount, 0);
    }
}

TEST(UnpackerTest, StripesStayForTheSameGeometry) {
    Unpacker unpacker;
    ASSERT_FALSE(unpacker.setupStripes(3, 96, 72).isError());
    const Unpacker::Stripe* first = unpacker.stripes().data();
    ASSERT_FALSE(unpacker.setupStripes(3, 96, 72).isError());
    // The same geometry keeps the same array; with height 74 the 888 groups split into 296 per
    // stripe, which is 2368 samples.
    EXPECT_EQ(first, unpacker.stripes().data());
    ASSERT_FALSE(unpacker.setupStripes(3, 96, 74).isError());
    EXPECT_EQ(2368, unpacker.stripes()[0].sampleCount);
}

TEST(UnpackerTest, AThreadBeyondTheStripesIsAnInternalError) {
    Unpacker unpacker;
    ASSERT_FALSE(unpacker.setupStripes(2, 96, 72).isError());
    // An id equal to the stripe count and an id below zero are both refused.
    EXPECT_EQ("Internal error: thread id out of range", unpacker.runThread(2).getMsg());
    EXPECT_EQ("Internal error: thread id out of range", unpacker.runThread(-1).getMsg());
}

}  // namespace
