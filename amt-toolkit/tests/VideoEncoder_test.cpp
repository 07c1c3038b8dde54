/*
 * Encodes one frame for each distinct encoder setup in the export table and checks the coded
 * packet size. For DNxHD it also checks the compression id written into the frame. A second test
 * alters table rows into class, height and rate combinations that no profile holds, and checks
 * that chooseVideoCodec refuses them with kBadDescription and an exact message. Each row goes
 * through describe and parseMediaDescriptions before the codec is chosen.
 */
#include "amt-toolkit/VideoEncoder.h"

extern "C" {
#include <libavcodec/avcodec.h>
}

#include <gtest/gtest.h>

#include <set>
#include <vector>

#include "amt-toolkit/tests/support/ExportRows.h"
#include "amt-toolkit/MxfTrackWriter.h"
#include "amt-toolkit/tests/support/TestMedia.h"
#include "video-packing/VideoPacking.h"

namespace {

using amt::ToolkitStatus;
using amt_test::ExportRow;

// A sink that copies each packet's bytes out of the AVPacket, so they stay readable after the
// encoder reuses the packet. It always reports success.
struct CollectedPackets : amt::PacketSink {
    ToolkitStatus write(AVPacket& packet) override {
        packets.emplace_back(packet.data, packet.data + packet.size);
        return ToolkitStatus();
    }
    std::vector<std::vector<uint8_t>> packets;
};

// Reads 4 bytes, most significant first. For example, 00 00 04 D0 gives 1232.
uint32_t readBigEndian32(const uint8_t* bytes) {
    return uint32_t(bytes[0]) << 24 | uint32_t(bytes[1]) << 16 | uint32_t(bytes[2]) << 8 | bytes[3];
}

// Builds the two description texts of a row and parses them back. A parse failure is reported as a
// non-fatal test failure with its text, and the possibly partial description is still returned.
amt::MediaDescription describedRow(const ExportRow& row) {
    const auto texts = amt_test::describe(row);
    amt::MediaDescription description;
    const ToolkitStatus status =
        amt::parseMediaDescriptions(texts.first.c_str(), texts.second.c_str(), description);
    EXPECT_TRUE(status.ok()) << status.text();
    return description;
}

// Rows that set the encoder up alike (DNxHD ignores the rate) are encoded once.
std::string encoderKey(const ExportRow& row) {
    // DNxHD keys leave out the rate. "1080i/59.94 DNxHD 220x" and "1080i/50 DNxHD 185x" both give
    // "HD::DNxHD 1080i 10 220 ", so only the first of them is encoded.
    const bool dnxhd = row.dnxhdClass > 0;
    return std::string(row.compressionFamily) + " " + std::to_string(row.height) +
           (row.interlaced ? "i " : "p ") + std::to_string(row.componentBits) + " " +
           std::to_string(row.dnxhdClass) + " " + (dnxhd ? "" : row.framesPerSecond);
}

TEST(VideoEncoderTest, EveryExportRowEncodesAtItsCodedSize) {
    std::set<std::string> encoded;
    for (const ExportRow& row : amt_test::exportRows()) {
        // insert returns false in .second for a key already seen, and that row is skipped.
        if (!encoded.insert(encoderKey(row)).second) {
            continue;
        }
        SCOPED_TRACE(row.name);
        const amt::MediaDescription description = describedRow(row);
        amt::VideoCodecSettings settings;
        ASSERT_TRUE(amt::chooseVideoCodec(description, settings).ok());
        amt::VideoEncoder encoder;
        const ToolkitStatus opened = encoder.open(description, settings);
        ASSERT_TRUE(opened.ok()) << opened.text();
        // The frame buffer starts with video_packing::padBytes(width, height) bytes before the
        // picture. The encoder is handed the address past them.
        const std::vector<uint8_t> frame = amt_test::makeFrame(row, 0);
        CollectedPackets sink;
        ASSERT_TRUE(
            encoder.encode(frame.data() + video_packing::padBytes(row.width, row.height), sink)
                .ok());
        // Flushing after the single encode call drains any packet the encoder held back. Without
        // it, the count below could come out as zero.
        ASSERT_TRUE(encoder.flush(sink).ok());
        ASSERT_EQ(sink.packets.size(), 1u);
        const std::vector<uint8_t>& packet = sink.packets[0];
        // The size comes from the table's own formula, so each DNxHD class and DV family must give
        // exactly its fixed frame size.
        EXPECT_EQ(packet.size(), amt_test::codedFrameBytes(row));
        if (settings.codec == AV_CODEC_ID_DNXHD) {
            // The compression id sits at byte 0x28 of every coded frame.
            ASSERT_GT(packet.size(), 0x2Cu);
            EXPECT_EQ(readBigEndian32(packet.data() + 0x28), uint32_t(settings.compressionId));
            EXPECT_EQ(packet.size(), size_t(settings.dnxhdFrameBytes));
        }
    }
}

// Each case takes a real row and swaps in a DNxHD class or a frame rate that no profile holds for
// that height and bit depth. A null framesPerSecond keeps the row's own rate.
TEST(VideoEncoderTest, CodecChoiceRefusesWhatNoProfileHolds) {
    struct Case {
        const char* row;
        int dnxhdClass;
        const char* framesPerSecond;
        const char* expected;
    } cases[] = {
        {"1080i/50 DNxHD 185x", 145, nullptr, "no DNxHD 145 at 1080i and 10 bits"},
        {"1080p/25 DNxHD 185x", 36, nullptr, "no DNxHD 36 at 1080p and 10 bits"},
        {"720p/50 DNxHD 175", 36, nullptr, "no DNxHD 36 at 720p and 8 bits"},
        {"1080p/25 DNxHD 185", 185, nullptr, "no DNxHD 185 at 1080p and 8 bits"},
        {"576i/25 DV", 0, "29.97", "DV at 576 lines takes 25 frames per second"},
        {"480i/29.97 DVCPRO 50", 0, "25",
         "DV at 480 lines takes 29.97 or 23.976 frames per second"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.row);
        // row is a copy of the table entry, so the edits below leave the shared table untouched
        // for other tests.
        ExportRow row = amt_test::exportRow(c.row);
        row.dnxhdClass = c.dnxhdClass;
        row.framesPerSecond =
            c.framesPerSecond != nullptr ? c.framesPerSecond : row.framesPerSecond;
        amt::VideoCodecSettings settings;
        const ToolkitStatus status = amt::chooseVideoCodec(describedRow(row), settings);
        EXPECT_EQ(status.code(), amt::kBadDescription);
        EXPECT_EQ(status.text(), c.expected);
    }
}

}  // namespace
