/*
 * Tests the frame-header readers, which take a frame either from a memory buffer or from a
 * `FILE*`. They check version and look-LUT validation, the conversion of legacy headers, and the
 * frame-rate helpers. They also cover 12-bit LUT unpacking and the equality, comparison and
 * copying of `RawImageMetadata`. Frames come from `frameOf`, which fills bytes with a position
 * pattern and lays a header over the start. Where the two readers word an error differently, each
 * case carries one expected text per reader.
 */
#include "api/RawImageMetadata.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace {

using ZariRar::ErrorValue;
using ZariRar::RawImageMetadata;
using ZariRarMeta::OxelFileHeaderV3;
using ZariRarMeta::OxelLegacyHeader;

std::vector<char> frameOf(size_t size, const OxelFileHeaderV3& header) {
    std::vector<char> frame(size);
    // Every byte is i*7+3 truncated to char, so a LUT copied from the wrong offset differs. The
    // header is copied over the start, and it is cut off when the frame is shorter than the
    // header.
    for (size_t i = 0; i < size; ++i) {
        frame[i] = static_cast<char>(i * 7 + 3);
    }
    std::memcpy(frame.data(), &header, std::min(size, sizeof header));
    return frame;
}

OxelFileHeaderV3 headerWithLut(uint32_t flag, uint32_t size, uint32_t offset) {
    // All header fields not set here are zero.
    OxelFileHeaderV3 header{};
    header.version = 3;
    header.lookLutFlag = flag;
    header.lookLutSize = size;
    header.lookLutOffset = offset;
    return header;
}

// Reads a frame with the file reader through an in-memory stream.
ErrorValue readThroughFile(RawImageMetadata& meta, std::vector<char>& frame) {
    // `fmemopen` gives a `FILE*` over the vector, so the file reader runs without touching the
    // disk.
    FILE* file = fmemopen(frame.data(), frame.size(), "rb");
    if (file == nullptr) {
        return ErrorValue("fmemopen failed");
    }
    const ErrorValue result = ZariRar::readFileHeaderFromFile(meta, file);
    fclose(file);
    return result;
}

ErrorValue readThroughMemory(RawImageMetadata& meta, std::vector<char>& frame) {
    return ZariRar::readFileHeaderFromMemory(meta, frame.data(), frame.size());
}

struct ReaderCase {
    const char* what;
    OxelFileHeaderV3 header;
    size_t size;
    const char* memoryMessage;  // "" for success
    const char* fileMessage;
};

TEST(FrameHeaderReaderTest, BothReadersCheckVersionAndLookLut) {
    // The LUT cases use an offset of 4096 and a size of 6144, which end at byte 10240, so 10239 is
    // one byte short. 0xFFFFF000 + 6144 is reported as 4294969344: the sum does not wrap at 32
    // bits. A cleared flag skips every LUT check. Version 0 and version 4 are refused, and only
    // the memory reader names the version. A 4095-byte frame cannot hold the header.
    const ReaderCase cases[] = {
        {"LUT one byte beyond the frame", headerWithLut(1, 6144, 4096), 10239,
         "Error reading meta data from file. Incorrect file size: 10239. Should be: 10240",
         "Error reading meta data from file. Incorrect file size: 10239. Should be: 10240"},
        {"LUT ends with the frame", headerWithLut(1, 6144, 4096), 10240, "", ""},
        {"LUT offset invalid", headerWithLut(1, 6144, 0xFFFFFFFF), 20000,
         "Error reading meta data from file. Look LUT offset set invalid 0xFFFFFFFF",
         "Error reading meta data from file. Look LUT offset set invalid 0xFFFFFFFF"},
        {"LUT offset overflows 32 bits", headerWithLut(1, 6144, 0xFFFFF000), 20000,
         "Error reading meta data from file. Incorrect file size: 20000. Should be: 4294969344",
         "Error reading meta data from file. Incorrect file size: 20000. Should be: 4294969344"},
        {"LUT size 6143", headerWithLut(1, 6143, 4096), 20000,
         "Error reading meta data from file. Incorrect LUT size: 6143 when expecting LUT with "
         "size of 6144. Corrupt header?",
         "Error reading meta data from file. Incorrect LUT size: 6143 when expecting LUT with "
         "size of 6144. Corrupt header?"},
        {"no LUT: its fields are not looked at", headerWithLut(0, 1, 0xFFFFFFFF), 4096, "", ""},
        {"version 0",
         [] {
             auto h = headerWithLut(0, 0, 0);
             h.version = 0;
             return h;
         }(),
         8192, "Error reading meta data from file. Incorrect version 0 of ZARIRAR data",
         "Error reading meta data from file. Incorrect version of ZARIRAR data"},
        {"version 4",
         [] {
             auto h = headerWithLut(0, 0, 0);
             h.version = 4;
             return h;
         }(),
         8192, "Error reading meta data from file. Incorrect version 4 of ZARIRAR data",
         "Error reading meta data from file. Incorrect version of ZARIRAR data"},
        {"header cut short", headerWithLut(0, 0, 0), 4095,
         "Input file is too small, please check your input data!",
         "Error reading meta data from file (result from fread =  0)"},
    };
    using Reader = std::function<ErrorValue(RawImageMetadata&, std::vector<char>&)>;
    const std::pair<const char*, Reader> readers[] = {{"memory", readThroughMemory},
                                                      {"file", readThroughFile}};
    for (const ReaderCase& c : cases) {
        for (const auto& [name, read] : readers) {
            SCOPED_TRACE(std::string(c.what) + ", " + name);
            std::vector<char> frame = frameOf(c.size, c.header);
            RawImageMetadata meta;
            const ErrorValue result = read(meta, frame);
            // Picks that reader's expected text; "" means success.
            const char* expected = std::string(name) == "memory" ? c.memoryMessage : c.fileMessage;
            EXPECT_STREQ(expected, result.getMsg());
            EXPECT_EQ(*expected != '\0', result.isError());
            // A fresh metadata object has no LUT, and an error or a cleared flag must leave it
            // that way. On success, the LUT equals the frame bytes from 4096 on, and the stored
            // header equals the first 4096 bytes.
            if (result.isError() || c.header.lookLutFlag != 1) {
                EXPECT_EQ(nullptr, meta.lookLut());
                continue;
            }
            ASSERT_NE(nullptr, meta.lookLut());
            EXPECT_EQ(6144, meta.lookLutBytes());
            EXPECT_EQ(0, std::memcmp(frame.data() + 4096, meta.lookLut(), 6144));
            EXPECT_EQ(0, std::memcmp(frame.data(), &meta.oxelFileHeader(), 4096));
        }
    }
}

TEST(FrameHeaderReaderTest, FileReaderWorksFromTheFramesOwnStart) {
    // A frame that starts 100 bytes into the file: its LUT offset counts from there.
    std::vector<char> file(100, 'p');
    // The file holds 100 filler bytes ahead of the frame, and the stream is positioned at 100. The
    // LUT at frame offset 4096 therefore lies at file offset 4196.
    const std::vector<char> frame = frameOf(10240, headerWithLut(1, 6144, 4096));
    file.insert(file.end(), frame.begin(), frame.end());
    FILE* stream = fmemopen(file.data(), file.size(), "rb");
    ASSERT_NE(nullptr, stream);
    ASSERT_EQ(0, fseek(stream, 100, SEEK_SET));
    RawImageMetadata meta;
    const ErrorValue result = ZariRar::readFileHeaderFromFile(meta, stream);
    fclose(stream);
    ASSERT_FALSE(result.isError()) << result.getMsg();
    ASSERT_NE(nullptr, meta.lookLut());
    EXPECT_EQ(0, std::memcmp(frame.data() + 4096, meta.lookLut(), 6144));
}

TEST(FrameHeaderReaderTest, AFrameWithoutAValidBlockKeepsTheOldOne) {
    std::vector<char> withLut = frameOf(10240, headerWithLut(1, 6144, 4096));
    std::vector<char> withoutLut = frameOf(4096, headerWithLut(0, 0, 0));
    std::vector<char> badLut = frameOf(4096, headerWithLut(1, 6144, 4096));
    RawImageMetadata meta;
    ASSERT_FALSE(readThroughMemory(meta, withLut).isError());
    // A frame without a LUT leaves the earlier block in place. So does a 4096-byte frame whose
    // header asks for 10240 bytes. That failed read still overwrites the header fields.
    ASSERT_FALSE(readThroughMemory(meta, withoutLut).isError());
    ASSERT_NE(nullptr, meta.lookLut());
    EXPECT_TRUE(readThroughMemory(meta, badLut).isError());
    ASSERT_NE(nullptr, meta.lookLut());
    EXPECT_EQ(0, std::memcmp(withLut.data() + 4096, meta.lookLut(), 6144));
    // The header is what was copied before the failure.
    EXPECT_EQ(4096u, meta.oxelFileHeader().lookLutOffset);
    EXPECT_EQ(1u, meta.oxelFileHeader().lookLutFlag);
}

std::vector<char> legacyFrame(uint32_t version, uint32_t rate, uint32_t timecode) {
    // A legacy header at the start of a 4096-byte header area, followed by 96×72 two-byte samples.
    // Every byte the struct does not cover is 0x5a.
    OxelLegacyHeader legacy{};
    legacy.dataOffset = 512;
    legacy.version = version;
    legacy.width = 96;
    legacy.height = 72;
    legacy.frameRate = rate;
    legacy.timecode = timecode;
    std::vector<char> frame(4096 + 96 * 72 * 2, '\x5a');
    std::memcpy(frame.data(), &legacy, sizeof legacy);
    return frame;
}

TEST(FrameHeaderReaderTest, LegacyHeadersAreConverted) {
    std::vector<char> frame = legacyFrame(2, 25, 0x01020304);
    for (bool fromFile : {false, true}) {
        SCOPED_TRACE(fromFile ? "file" : "memory");
        RawImageMetadata meta;
        const ErrorValue result =
            fromFile ? readThroughFile(meta, frame) : readThroughMemory(meta, frame);
        ASSERT_FALSE(result.isError()) << result.getMsg();
        const OxelFileHeaderV3& h = meta.oxelFileHeader();
        // A converted legacy header gets version 0 and fixed defaults for fields the legacy format
        // lacks. Reserved bytes are zeroed rather than taking the 0x5a filler.
        EXPECT_EQ(0u, h.version);
        EXPECT_EQ(512u, h.dataOffset);
        EXPECT_EQ(96u, h.width);
        EXPECT_EQ(72u, h.height);
        EXPECT_EQ(2u, h.dataType);
        EXPECT_EQ(200u, h.exposureIndex);
        EXPECT_EQ(1.0f, h.pixelAspect);
        EXPECT_EQ(100u, h.sharpness);
        EXPECT_EQ(5600u, h.colorTemperature);
        EXPECT_EQ(1u, h.whiteBalanceBurntIn);
        EXPECT_EQ(0.0f, h.whiteBalance[0]);
        EXPECT_EQ(1u, h.cameraKind);
        EXPECT_EQ(0u, h.processingVersion);
        EXPECT_EQ(0u, h.reserved32);
        // Bytes the legacy header does not describe are zero.
        EXPECT_EQ(0u, h.reserved0[0]);
        EXPECT_EQ(0u, h.imageDataOffset);
        // The file reader does not derive rate and timecode.
        EXPECT_EQ(fromFile ? 0u : 25000u, h.frameRate);
        EXPECT_EQ(fromFile ? 0u : 0x01020304u, h.timecode);
        EXPECT_EQ(fromFile ? 0u : 93079u, h.timecodeFrameCount);
        EXPECT_EQ(fromFile ? 0u : 25000u, h.timecodeRate);
    }
}

TEST(FrameHeaderReaderTest, LegacyRatesSnapToKnownOnes) {
    struct Case {
        uint32_t rate;
        uint32_t frameRate;
        uint32_t timecodeRate;
    };
    // The frame rate snaps to the nearest known rate: 48 to 59.94, and 12, 15 or 0 to 23.976. The
    // timecode rate keeps the legacy value times 1000.
    const Case cases[] = {
        {25, 25000, 25000}, {24, 24000, 24000}, {48, 59940, 48000},
        {12, 23976, 12000}, {15, 23976, 15000}, {0, 23976, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rate);
        std::vector<char> frame = legacyFrame(1, c.rate, 0x00000010);
        RawImageMetadata meta;
        ASSERT_FALSE(readThroughMemory(meta, frame).isError());
        EXPECT_EQ(c.frameRate, meta.oxelFileHeader().frameRate);
        EXPECT_EQ(c.timecodeRate, meta.oxelFileHeader().timecodeRate);
        // The frame count keeps the legacy rate: 10 frames.
        EXPECT_EQ(10u, meta.oxelFileHeader().timecodeFrameCount);
    }
}

TEST(FrameRateTest, KnownAndNearestRates) {
    struct Case {
        double rate;
        bool known;
        double nearest;
    };
    // A tiny difference (23.9760009) is still known, but 23.977 is not. The nearest rate is taken
    // from the known ones: 24.5 gives 24, 27.4 gives 25, 1000 gives 60, and -5 gives 23.976.
    const Case cases[] = {
        {23.976, true, 23.976}, {23.9760009, true, 23.976}, {23.977, false, 23.976},
        {29.97, true, 29.97},   {59.94, true, 59.94},       {48, false, 59.94},
        {12, false, 23.976},    {12.5, false, 23.976},      {15, false, 23.976},
        {24.5, false, 24},      {27.4, false, 25},          {1000, false, 60},
        {-5, false, 23.976},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rate);
        EXPECT_EQ(c.known, ZariRar::isKnownFrameRate(c.rate));
        EXPECT_EQ(c.nearest, ZariRar::nearestFrameRate(c.rate));
    }
}

TEST(LookLutTest, UnpacksTwoBigEndianEntriesPerThreeBytes) {
    std::vector<unsigned char> block(6144);
    std::vector<unsigned short> expected(4096);
    // Each pair of 12-bit entries packs into three bytes, high bits first. Byte 0 is the even
    // entry's top 8 bits; byte 1 holds its low nibble above the odd entry's top nibble; byte 2 is
    // the odd entry's low byte.
    for (int j = 0; j < 2048; ++j) {
        const unsigned short even = static_cast<unsigned short>((j * 37) & 0xFFF);
        const unsigned short odd = static_cast<unsigned short>(4095 - ((j * 11) & 0xFFF));
        expected[2 * j] = even;
        expected[2 * j + 1] = odd;
        block[3 * j] = static_cast<unsigned char>(even >> 4);
        block[3 * j + 1] = static_cast<unsigned char>(((even & 0xF) << 4) | (odd >> 8));
        block[3 * j + 2] = static_cast<unsigned char>(odd & 0xFF);
    }
    // The explicit first triple AB CD EF must unpack to 0xABC and 0xDEF. The output is prefilled
    // with 0xFFFF, which no 12-bit entry can equal, so an unwritten slot shows.
    block[0] = 0xAB;
    block[1] = 0xCD;
    block[2] = 0xEF;
    expected[0] = 0xABC;
    expected[1] = 0xDEF;
    std::vector<unsigned short> out(4096, 0xFFFF);
    ZariRar::unpackLookLut(block.data(), out.data());
    EXPECT_EQ(expected, out);
}

TEST(RawImageMetadataTest, ComparesHeadersAndBlocks) {
    RawImageMetadata a;
    a.oxelFileHeader().version = 3;
    const char block[6] = {1, 2, 3, 4, 5, 6};

    struct Case {
        const char* what;
        std::function<void(RawImageMetadata&)> change;
        bool equal;
        bool sameContent;
    };
    // Flips every bit of one header byte in the copy.
    auto byteAt = [](size_t offset) {
        return [offset](RawImageMetadata& m) {
            reinterpret_cast<unsigned char*>(&m.oxelFileHeader())[offset] ^= 0xFF;
        };
    };
    // `==` sees every header byte and the LUT block. The content comparison changes from equal to
    // unequal between bytes 83 and 84 and from unequal to equal between bytes 351 and 352, but
    // bytes 83, 352 and 4095, and a block on one side only, do not change it.
    const Case cases[] = {
        {"unchanged", [](RawImageMetadata&) {}, true, true},
        {"byte 83", byteAt(83), false, true},
        {"byte 84", byteAt(84), false, false},
        {"byte 351", byteAt(351), false, false},
        {"byte 352", byteAt(352), false, true},
        {"byte 4095", byteAt(4095), false, true},
        {"a block on one side", [&](RawImageMetadata& m) { m.setLookLut(block, 6); }, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RawImageMetadata b(a);
        c.change(b);
        EXPECT_EQ(c.equal, a == b);
        EXPECT_EQ(!c.equal, a != b);
        EXPECT_EQ(c.sameContent, a.compareByContentInformation(b));
    }
}

TEST(RawImageMetadataTest, CopiesOwnTheirBlocks) {
    RawImageMetadata a;
    const char block[6] = {1, 2, 3, 4, 5, 6};
    // Copy construction and assignment, the latter onto an object that already held a 3-byte
    // block, must each end with their own block: a different pointer, equal content. A later
    // change to one copy's block leaves `a` unchanged.
    a.setLookLut(block, 6);
    RawImageMetadata b(a);
    RawImageMetadata c;
    c.setLookLut(block, 3);
    c = a;
    for (const RawImageMetadata* copy : {&b, &c}) {
        ASSERT_NE(nullptr, copy->lookLut());
        EXPECT_NE(a.lookLut(), copy->lookLut());
        EXPECT_TRUE(a == *copy);
    }
    const char other[6] = {1, 2, 3, 4, 5, 7};
    c.setLookLut(other, 6);
    EXPECT_FALSE(a == c);

    RawImageMetadata empty;
    // Assigning a metadata object without a block clears the LUT. Self-assignment must leave the
    // object equal to an empty one.
    c = empty;
    EXPECT_EQ(nullptr, c.lookLut());
    c = c;
    EXPECT_TRUE(c == empty);
}

}  // namespace
