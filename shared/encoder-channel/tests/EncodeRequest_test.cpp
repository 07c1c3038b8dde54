/*
 * Checks the byte layout of EncodeRequest and its two text helpers. Each layout case writes one
 * field into a zeroed record and expects exactly its little-endian bytes at its offset and zero
 * everywhere else. The copy cases check that copyFieldText keeps room for a terminator, zero-fills
 * the rest and reports a cut. The last test checks that fieldText never reads past a field's final
 * byte.
 */
#include "encoder-channel/EncodeRequest.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace {

// One field under test: `write` sets it, and `bytes` must appear from `offset` on while every
// other byte of the record stays zero.
struct LayoutCase {
    const char* field;
    std::function<void(EncodeRequest&)> write;
    size_t offset;
    std::vector<uint8_t> bytes;
};

// The header takes 72 bytes (4 for command, 4 for status, 64 of error text, bytes 8 to 71), and
// every command's parameters start at 72, so they overlay one another. WRITE_AUDIO's 8-byte frame
// number sits at 76, not 80, so no alignment padding goes before it. 8294400 is 0x007E9000, which
// gives the bytes 00 90 7E 00.
TEST(EncodeRequestTest, EveryFieldLandsOnItsBytes) {
    const LayoutCase cases[] = {
        {"command", [](EncodeRequest& r) { r.command = 0x04030201; }, 0, {1, 2, 3, 4}},
        {"status", [](EncodeRequest& r) { r.status = -2; }, 4, {0xfe, 0xff, 0xff, 0xff}},
        {"error text", [](EncodeRequest& r) { r.errorText[0] = 'E'; }, 8, {'E'}},
        {"error text end", [](EncodeRequest& r) { r.errorText[63] = 'e'; }, 71, {'e'}},
        {"INIT debug flag", [](EncodeRequest& r) { r.init.debugFlag = 1; }, 72, {1, 0, 0, 0}},
        {"INIT directory", [](EncodeRequest& r) { r.init.toolkitDirectory[0] = 'D'; }, 76, {'D'}},
        {"INIT directory end",
         [](EncodeRequest& r) { r.init.toolkitDirectory[255] = 'd'; },
         331,
         {'d'}},
        {"OPEN_TRACK path", [](EncodeRequest& r) { r.openTrack.path[0] = 'P'; }, 72, {'P'}},
        {"OPEN_TRACK path end", [](EncodeRequest& r) { r.openTrack.path[255] = 'p'; }, 327, {'p'}},
        {"OPEN_TRACK answer",
         [](EncodeRequest& r) { r.openTrack.trackId = 0x0d0c0b0a; },
         328,
         {0x0a, 0x0b, 0x0c, 0x0d}},
        {"OPEN_TRACK audio tracks",
         [](EncodeRequest& r) { r.openTrack.audioTrackCount = 4; },
         332,
         {4, 0, 0, 0}},
        {"CLOSE_TRACK id", [](EncodeRequest& r) { r.closeTrack.trackId = 9; }, 72, {9, 0, 0, 0}},
        {"WRITE_FRAME id", [](EncodeRequest& r) { r.writeFrame.trackId = 2; }, 72, {2, 0, 0, 0}},
        {"WRITE_FRAME frame",
         [](EncodeRequest& r) { r.writeFrame.frameNumber = 0x0100; },
         76,
         {0, 1, 0, 0}},
        {"WRITE_FRAME bytes",
         [](EncodeRequest& r) { r.writeFrame.byteCount = 8294400; },
         80,
         {0x00, 0x90, 0x7e, 0x00}},
        {"WRITE_AUDIO id", [](EncodeRequest& r) { r.writeAudio.trackId = 3; }, 72, {3, 0, 0, 0}},
        {"WRITE_AUDIO frame",
         [](EncodeRequest& r) { r.writeAudio.frameNumber = 0x0807060504030201LL; },
         76,
         {1, 2, 3, 4, 5, 6, 7, 8}},
        {"WRITE_AUDIO chunk",
         [](EncodeRequest& r) { r.writeAudio.chunkByteCount = 0x1c2c; },
         84,
         {0x2c, 0x1c, 0, 0, 0, 0, 0, 0}},
        {"request serial",
         [](EncodeRequest& r) { r.requestSerial = 0x11223344; },
         336,
         {0x44, 0x33, 0x22, 0x11}},
        {"answer serial",
         [](EncodeRequest& r) { r.answerSerial = 0x55667788; },
         340,
         {0x88, 0x77, 0x66, 0x55}},
    };
    for (const LayoutCase& c : cases) {
        SCOPED_TRACE(c.field);
        // The record is laid over zeroed bytes, so any byte a write touches outside its field
        // shows up as non-zero.
        std::vector<uint8_t> bytes(ENCODE_REQUEST_SIZE, 0);
        c.write(*reinterpret_cast<EncodeRequest*>(bytes.data()));
        for (size_t i = 0; i < bytes.size(); ++i) {
            const bool inField = i >= c.offset && i < c.offset + c.bytes.size();
            // Inside the field the exact expected byte is required; outside it, zero.
            EXPECT_EQ(bytes[i], inField ? c.bytes[i - c.offset] : 0) << "byte " << i;
        }
    }
}

// `keptLength` is how much of `text` must survive in a field of `fieldSize` bytes; `fits` is
// copyFieldText's expected answer.
struct CopyCase {
    std::string text;
    size_t fieldSize;
    size_t keptLength;
    bool fits;
};

// A field of 8 bytes holds at most 7 characters plus the terminator. "seven77" fits, while
// "eight888" keeps "eight88" and returns false; a 300-character path is cut to 255.
TEST(EncodeRequestTest, CopyFieldTextFillsAndCuts) {
    const CopyCase cases[] = {
        {"", 8, 0, true},
        {"abc", 8, 3, true},
        {"seven77", 8, 7, true},
        {"eight888", 8, 7, false},
        {std::string(255, 'p'), ENCODE_PATH_SIZE, 255, true},
        {std::string(300, 'p'), ENCODE_PATH_SIZE, 255, false},
    };
    for (const CopyCase& c : cases) {
        SCOPED_TRACE(c.text.size());
        // The field is prefilled with 'x', so a byte left unwritten cannot pass for the zero fill.
        std::vector<char> field(c.fieldSize, 'x');
        EXPECT_EQ(copyFieldText(field.data(), field.size(), c.text.c_str()), c.fits);
        EXPECT_EQ(std::string(field.data(), c.keptLength), c.text.substr(0, c.keptLength));
        // Every byte from the kept text to the end of the field must be zero, the terminator
        // included.
        for (size_t i = c.keptLength; i < field.size(); ++i) {
            EXPECT_EQ(field[i], '\0') << "byte " << i;
        }
    }
}

// A field with no terminator yields its size minus one characters, 63 of the 64 here, so the last
// byte always counts as the end.
TEST(EncodeRequestTest, FieldTextStopsAtTheFieldsLastByte) {
    char unterminated[ENCODE_ERROR_TEXT_SIZE];
    std::memset(unterminated, 'u', sizeof unterminated);
    EXPECT_EQ(fieldText(unterminated), std::string(63, 'u'));

    // The text ends at the first NUL even though non-zero bytes follow it.
    const char shortText[8] = {'a', 'b', '\0', 'c', 'd', '\0', '\0', '\0'};
    EXPECT_EQ(fieldText(shortText), "ab");
}

}  // namespace
