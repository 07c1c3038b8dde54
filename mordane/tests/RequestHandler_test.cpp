/*
 * Drives RequestHandler directly over a byte buffer laid out like the channel mapping, with the
 * record at the front and the data area after it. Each run zeroes the record, sets the command,
 * and lets a fill function write the parameters and data. It then executes the request and returns
 * the status. The toolkit calls are checked through ToolkitRecording. Tests cover requests made
 * before the toolkit loads, out-of-range counts, unterminated texts, unknown commands, toolkit
 * failures and a failed close.
 */
#include "mordane/RequestHandler.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "mordane/AmtToolkit.h"
#include "mordane/AmtTrackManager.h"
#include "encoder-channel/tests/support/ChannelTestEnvironment.h"
#include "mordane/tests/support/ToolkitRecording.h"

namespace {

using Calls = std::vector<std::string>;
using Fill = std::function<void(EncodeRequest&, uint8_t*)>;

// The handler over a mapping-sized buffer, as the process runs it on the channel.
class RequestHandlerTest : public ::testing::Test {
protected:
    // Runs `command` with the record's parameters and the data area set by `fill`.
    int32_t run(int32_t command, const Fill& fill = {}) {
        // Zeroing leaves 0 in every parameter a fill does not set, so a bare WRITE_FRAME asks for
        // track 0 with 0 bytes.
        std::memset(&request(), 0, ENCODE_REQUEST_SIZE);
        request().command = command;
        if (fill) {
            fill(request(), data());
        }
        // The whole data area is offered, so every bound in these tests is measured against
        // ENCODE_DATA_SIZE.
        handler_.execute(request(), data(), ENCODE_DATA_SIZE);
        return request().status;
    }

    void load() {
        ASSERT_EQ(run(ENCODE_INIT,
                      [](EncodeRequest& r, uint8_t*) {
                          copyFieldText(r.init.toolkitDirectory, RECORDING_TOOLKIT_DIR);
                      }),
                  ENCODE_STATUS_OK);
    }

    int32_t open(uint32_t audioTracks) {
        const int32_t status = run(ENCODE_OPEN_TRACK, [&](EncodeRequest& r, uint8_t* d) {
            copyFieldText(r.openTrack.path, environment_.PathOf("out").c_str());
            r.openTrack.audioTrackCount = static_cast<int32_t>(audioTracks);
            // Two terminated texts, "C" and "U", are the compressed and uncompressed descriptions.
            std::memcpy(d, "C\0U", 4);
        });
        return status == ENCODE_STATUS_OK ? request().openTrack.trackId : -1;
    }

    EncodeRequest& request() { return *reinterpret_cast<EncodeRequest*>(mapping_.data()); }
    uint8_t* data() { return mapping_.data() + ENCODE_REQUEST_SIZE; }
    std::string errorText() { return fieldText(request().errorText); }

    ChannelTestEnvironment environment_;
    ToolkitRecording recording_{environment_.Directory()};
    AmtToolkit toolkit_;
    AmtTrackManager tracks_{toolkit_};
    // Members are declared in the order they depend on each other: the handler keeps references to
    // toolkit_ and tracks_.
    RequestHandler handler_{toolkit_, tracks_};
    std::vector<uint8_t> mapping_ = std::vector<uint8_t>(ENCODE_MAPPING_SIZE);
};

TEST_F(RequestHandlerTest, RequestsThatNeedTheToolkitWaitForIt) {
    // All three need the toolkit and get the same text. CLOSE_TRACK does not wait for the toolkit;
    // it fails instead because zeroed id 0 names no track.
    for (const int32_t command : {ENCODE_OPEN_TRACK, ENCODE_WRITE_FRAME, ENCODE_WRITE_AUDIO}) {
        SCOPED_TRACE(command);
        EXPECT_EQ(run(command), ENCODE_STATUS_FAILED);
        EXPECT_EQ(errorText(), "AMT dll not loaded");
    }
    EXPECT_EQ(run(ENCODE_CLOSE_TRACK), ENCODE_STATUS_FAILED);
    EXPECT_EQ(errorText(), "Track 0 is not open");
    EXPECT_EQ(run(ENCODE_INIT,
                  [](EncodeRequest& r, uint8_t*) {
                      // The directory fills the whole field with no terminator, and the bind fails
                      // before any toolkit call.
                      std::memset(r.init.toolkitDirectory, 'd', sizeof r.init.toolkitDirectory);
                  }),
              ENCODE_STATUS_FAILED);
    EXPECT_EQ(errorText(), "Error loading AMT dll");
    EXPECT_EQ(recording_.Take(), Calls{});
}

struct HostileCase {
    const char* what;
    int32_t command;
    Fill fill;
    std::string errorText;
};

TEST_F(RequestHandlerTest, HostileCountsAndTextsAreRefusedWithoutCallingTheToolkit) {
    load();
    ASSERT_EQ(open(4), 0);
    recording_.Take();
    const auto audioChunk = [](int64_t bytes) {
        return [bytes](EncodeRequest& r, uint8_t*) { r.writeAudio.chunkByteCount = bytes; };
    };
    const auto frameBytes = [](int32_t bytes) {
        return [bytes](EncodeRequest& r, uint8_t*) { r.writeFrame.byteCount = bytes; };
    };
    const auto audioTracks = [](int32_t count) {
        return [count](EncodeRequest& r, uint8_t* d) {
            r.openTrack.audioTrackCount = count;
            std::memcpy(d, "C\0U", 4);
        };
    };
    // Each case breaks one count or text, and it must be refused before the toolkit is reached.
    // Counts of -1 and 17 audio tracks are both refused, while 4 is accepted.
    const HostileCase cases[] = {
        {"negative audio tracks", ENCODE_OPEN_TRACK, audioTracks(-1),
         "Invalid audio track count -1"},
        {"too many audio tracks", ENCODE_OPEN_TRACK, audioTracks(17),
         "Invalid audio track count 17"},
        {"descriptions fill the data area", ENCODE_OPEN_TRACK,
         [](EncodeRequest&, uint8_t* d) { std::memset(d, 'x', ENCODE_DATA_SIZE); },
         "Media descriptions not terminated"},
        {"second description runs to the end", ENCODE_OPEN_TRACK,
         [](EncodeRequest&, uint8_t* d) {
             std::memset(d, 'x', ENCODE_DATA_SIZE);
             // The first description "xxx" ends at byte 3; the second starts at byte 4 and never
             // ends.
             d[3] = '\0';
         },
         "Media descriptions not terminated"},
        {"negative frame", ENCODE_WRITE_FRAME, frameBytes(-1), "Invalid frame byte count -1"},
        {"frame beyond the data area", ENCODE_WRITE_FRAME, frameBytes(ENCODE_DATA_SIZE + 1),
         "Invalid frame byte count 16587777"},
        {"negative chunk", ENCODE_WRITE_AUDIO, audioChunk(-1), "Invalid audio chunk byte count -1"},
        {"chunk above 32 bits", ENCODE_WRITE_AUDIO, audioChunk((int64_t{1} << 32) + 16),
         "Invalid audio chunk byte count 4294967312"},
        {"chunks beyond the data area", ENCODE_WRITE_AUDIO, audioChunk(ENCODE_DATA_SIZE / 4 + 1),
         "Invalid audio chunk byte count 4146945"},
        {"no such track", ENCODE_WRITE_FRAME,
         [](EncodeRequest& r, uint8_t*) { r.writeFrame.trackId = -1; }, "Track -1 is not open"},
    };
    for (const HostileCase& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(run(c.command, c.fill), ENCODE_STATUS_FAILED);
        EXPECT_EQ(errorText(), c.errorText);
        EXPECT_EQ(recording_.Take(), Calls{});
    }
    // A frame that fills the data area exactly is accepted.
    EXPECT_EQ(run(ENCODE_WRITE_FRAME, frameBytes(ENCODE_DATA_SIZE)), ENCODE_STATUS_OK);
    EXPECT_EQ(run(ENCODE_WRITE_AUDIO, audioChunk(ENCODE_DATA_SIZE / 4)), ENCODE_STATUS_OK);
    // One frame write plus four audio chunk writes make 5 calls.
    EXPECT_EQ(recording_.Take().size(), 5u);
}

TEST_F(RequestHandlerTest, AnUnterminatedPathEndsAtItsFieldsEnd) {
    load();
    recording_.Take();
    EXPECT_EQ(run(ENCODE_OPEN_TRACK,
                  [](EncodeRequest& r, uint8_t* d) {
                      // The path fills its field with no terminator. The text used is 255 'p's,
                      // one byte short of the field.
                      std::memset(r.openTrack.path, 'p', sizeof r.openTrack.path);
                      r.openTrack.audioTrackCount = 0;
                      std::memcpy(d, "C\0U", 4);
                  }),
              ENCODE_STATUS_OK);
    const Calls calls = recording_.Take();
    ASSERT_FALSE(calls.empty());
    EXPECT_EQ(calls.front(), "CreateAmtFile file=1 path=" + std::string(255, 'p') +
                                 " compressed=C uncompressed=U 0 0 -> 0");
}

TEST_F(RequestHandlerTest, UnknownCommandsAreAnsweredAndChangeNothing) {
    load();
    for (const int32_t command : {0, 7, -5, INT_MAX}) {
        SCOPED_TRACE(command);
        // The record and the first 64 data bytes are set to 0x5a, so any stray write shows.
        std::memset(mapping_.data(), 0x5a, ENCODE_REQUEST_SIZE + 64);
        request().command = command;
        const std::vector<uint8_t> before(mapping_.begin(),
                                          mapping_.begin() + ENCODE_REQUEST_SIZE + 64);
        EXPECT_FALSE(handler_.execute(request(), data(), ENCODE_DATA_SIZE));
        EXPECT_EQ(request().status, ENCODE_STATUS_OK);
        // Resets the one field the handler may change, so the comparison checks all the other
        // bytes.
        request().status = 0x5a5a5a5a;
        EXPECT_TRUE(std::equal(before.begin(), before.end(), mapping_.begin()));
    }
    request().command = ENCODE_QUIT;
    // Only QUIT makes execute return true.
    EXPECT_TRUE(handler_.execute(request(), data(), ENCODE_DATA_SIZE));
}

TEST_F(RequestHandlerTest, ToolkitFailuresAnswerWithTheirText) {
    load();
    ASSERT_EQ(open(0), 0);
    recording_.Script("WriteAmtTrackSample:0 1000\n");
    EXPECT_EQ(run(ENCODE_WRITE_FRAME), ENCODE_STATUS_FAILED);
    // The long toolkit text is cut to the field's 63 characters.
    EXPECT_EQ(errorText().size(), 63u);
    recording_.Script("WriteAmtTrackSample:0 throw\n");
    EXPECT_EQ(run(ENCODE_WRITE_FRAME), ENCODE_STATUS_FAILED);
    // An exception in the toolkit call is answered with the text "Exception".
    EXPECT_EQ(errorText(), "Exception");
    recording_.Script("CreateAmtFile 4\n");
    EXPECT_EQ(open(0), -1);
    EXPECT_EQ(errorText(), "Recorded error 4");
}

TEST_F(RequestHandlerTest, AFileTheToolkitCouldNotFinishIsNoSuccess) {
    load();
    ASSERT_EQ(open(0), 0);
    const auto id = [](int32_t track) {
        return [track](EncodeRequest& r, uint8_t*) { r.closeTrack.trackId = track; };
    };
    recording_.Script("CloseAmtFile 3\n");
    EXPECT_EQ(run(ENCODE_CLOSE_TRACK, id(0)), ENCODE_STATUS_FAILED);
    EXPECT_EQ(errorText(), "Recorded error 3");
    recording_.Take();
    // The id is closed all the same: closing it again, or an id that names nothing, is refused.
    EXPECT_EQ(run(ENCODE_CLOSE_TRACK, id(0)), ENCODE_STATUS_FAILED);
    EXPECT_EQ(errorText(), "Track 0 is not open");
    EXPECT_EQ(run(ENCODE_CLOSE_TRACK, id(99)), ENCODE_STATUS_FAILED);
    EXPECT_EQ(errorText(), "Track 99 is not open");
    EXPECT_EQ(recording_.Take(), Calls{});
}

}  // namespace
