/*
 * Runs the real mordane binary as a child process and talks to it over the shared-memory channel,
 * as the export node would. The fixture creates the mapping before any server starts. Helpers fill
 * the request record and data area, signal the server and wait for its answer. Tests cover a whole
 * export, a second instance, the debug lines, a server killed during a request, a missing mapping,
 * a bad channel name and another user's lock file. The server binds the recording toolkit, whose
 * logged calls the test reads through ToolkitRecording; MordaneProcess captures the server's
 * output.
 */
#include "mordane/EncoderProcess.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/mman.h>

#include "encoder-channel/InstanceLock.h"
#include "encoder-channel/tests/support/ChannelTestEnvironment.h"
#include "encoder-channel/tests/support/OtherUser.h"
#include "mordane/tests/support/MordaneProcess.h"
#include "encoder-channel/MordaneShMem.h"
#include "mordane/tests/support/ToolkitRecording.h"

namespace {

using Calls = std::vector<std::string>;
using Fill = std::function<void(EncodeRequest&, uint8_t*)>;

// Long waits for answers and exits. The short wait is for requests that should get no answer, so
// those tests do not stall.
constexpr uint32_t kAnswerWaitMs = 20000;
constexpr uint32_t kShortWaitMs = 300;
constexpr int kExitWaitMs = 20000;

// The test plays the export node: it creates the channel and sends requests to a real `mordane`
// that binds the recording toolkit.
class EncoderProcessTest : public ::testing::Test {
protected:
    void SetUp() override {
        client_ = MordaneShMem::GetInstance();
        ASSERT_NE(client_, nullptr);
        // The mapping must exist before a server starts, because the server opens it rather than
        // creating it.
        ASSERT_TRUE(client_->Create(ENCODE_MAPPING_SIZE));
    }

    // Drops the client singleton, so each test creates its own channel.
    void TearDown() override { MordaneShMem::Destroy(); }

    // Each started server writes its output to its own file: mordane1, mordane2 and so on.
    std::string outputPath() { return environment_.PathOf("mordane" + std::to_string(++started_)); }

    // True when the request was answered in time; the answer is in record().
    bool send(int32_t command, const Fill& fill = {}, uint32_t waitMs = kAnswerWaitMs) {
        // BeginRequest fails while an earlier request is still unanswered, as the killed-server
        // test shows.
        if (!client_->BeginRequest(command)) {
            return false;
        }
        if (fill) {
            fill(record(), client_->DataArea());
        }
        // Start is signalled only after the record and data are filled, so the server never reads
        // a half-written request.
        return client_->SignalStart() && client_->WaitForDone(waitMs);
    }

    int32_t status(int32_t command, const Fill& fill = {}) {
        // -1 stands for "no answer in time", which no real status uses here.
        return send(command, fill) ? record().status : -1;
    }

    int32_t init(int32_t debugFlag, const std::string& directory = RECORDING_TOOLKIT_DIR) {
        return status(ENCODE_INIT, [&](EncodeRequest& r, uint8_t*) {
            r.init.debugFlag = debugFlag;
            copyFieldText(r.init.toolkitDirectory, directory.c_str());
        });
    }

    // The answered track id, or -1 when the open failed.
    int32_t open(const std::string& name, int32_t audioTracks) {
        const int32_t answer = status(ENCODE_OPEN_TRACK, [&](EncodeRequest& r, uint8_t* data) {
            copyFieldText(r.openTrack.path, environment_.PathOf(name).c_str());
            r.openTrack.audioTrackCount = audioTracks;
            // Two texts, "C" and "U", each with its terminator, fill 4 bytes; the server passes
            // them as the compressed and uncompressed descriptions.
            std::memcpy(data, "C\0U", 4);
        });
        return answer == ENCODE_STATUS_OK ? record().openTrack.trackId : -1;
    }

    int32_t writeFrame(int32_t id, int32_t frame, const std::string& bytes = "frame") {
        return status(ENCODE_WRITE_FRAME, [&](EncodeRequest& r, uint8_t* data) {
            r.writeFrame.trackId = id;
            r.writeFrame.frameNumber = frame;
            r.writeFrame.byteCount = static_cast<int32_t>(bytes.size());
            std::memcpy(data, bytes.data(), bytes.size());
        });
    }

    int32_t writeAudio(int32_t id, int64_t frame, const std::string& chunks, int64_t chunkBytes) {
        return status(ENCODE_WRITE_AUDIO, [&](EncodeRequest& r, uint8_t* data) {
            r.writeAudio.trackId = id;
            r.writeAudio.frameNumber = frame;
            r.writeAudio.chunkByteCount = chunkBytes;
            std::memcpy(data, chunks.data(), chunks.size());
        });
    }

    int32_t closeTrack(int32_t id) {
        return status(ENCODE_CLOSE_TRACK,
                      [&](EncodeRequest& r, uint8_t*) { r.closeTrack.trackId = id; });
    }

    // Builds the logged CreateAmtFile line for a file number; the file numbers keep counting
    // across closes.
    std::string created(int file, const std::string& name) {
        return "CreateAmtFile file=" + std::to_string(file) + " path=" + environment_.PathOf(name) +
               " compressed=C uncompressed=U 0 0 -> 0";
    }

    EncodeRequest& record() { return *client_->Record(); }

    ChannelTestEnvironment environment_;
    ToolkitRecording recording_{environment_.Directory()};
    ShMem* client_ = nullptr;
    int started_ = 0;
};

TEST_F(EncoderProcessTest, ServesAnExportAndClosesItsFilesOnQuit) {
    MordaneProcess mordane(outputPath());
    ASSERT_TRUE(mordane.Started());

    ASSERT_EQ(init(0), ENCODE_STATUS_OK);
    EXPECT_EQ(recording_.Take(), Calls{"LoadAmtPlugins -> 0"});
    EXPECT_EQ(open("a", 0), 0);
    // Four audio tracks follow the video track as kind 1, indices 1 to 4.
    EXPECT_EQ(open("b", 4), 1);
    EXPECT_EQ(closeTrack(0), ENCODE_STATUS_OK);
    // Id 0 was closed, yet the new track gets 2.
    EXPECT_EQ(open("c", 0), 2);
    EXPECT_EQ(recording_.Take(),
              (Calls{created(1, "a"), "CreateAmtTrack file=1 kind=0 index=0 -> 0", created(2, "b"),
                     "CreateAmtTrack file=2 kind=0 index=0 -> 0",
                     "CreateAmtTrack file=2 kind=1 index=1 -> 0",
                     "CreateAmtTrack file=2 kind=1 index=2 -> 0",
                     "CreateAmtTrack file=2 kind=1 index=3 -> 0",
                     "CreateAmtTrack file=2 kind=1 index=4 -> 0", "CloseAmtFile file=1 -> 0",
                     created(3, "c"), "CreateAmtTrack file=3 kind=0 index=0 -> 0"}));

    // Id 0 was closed above, so the write is refused with its text.
    EXPECT_EQ(writeFrame(0, 5, "frame"), ENCODE_STATUS_FAILED);
    EXPECT_EQ(fieldText(record().errorText), "Track 0 is not open");
    EXPECT_EQ(writeFrame(2, 5, "frame"), ENCODE_STATUS_OK);
    recording_.Script("WriteAmtTrackSample:2 7\n");
    // Four 3-byte chunks go to file 2; track 2 fails with 7, so the chunks ccc and ddd are never
    // sent.
    EXPECT_EQ(writeAudio(1, 5, "aaabbbcccddd", 3), ENCODE_STATUS_FAILED);
    EXPECT_EQ(fieldText(record().errorText), "Recorded error 7");
    EXPECT_EQ(recording_.Take(), (Calls{"WriteAmtTrackSample file=3 track=0 bytes=5 data=" +
                                            ToolkitRecording::Checksum("frame") + " -> 0",
                                        "WriteAmtTrackSample file=2 track=1 bytes=3 data=" +
                                            ToolkitRecording::Checksum("aaa") + " -> 0",
                                        "WriteAmtTrackSample file=2 track=2 bytes=3 data=" +
                                            ToolkitRecording::Checksum("bbb") + " -> 7",
                                        "GetAmtErrorString code=7"}));

    EXPECT_EQ(closeTrack(99), ENCODE_STATUS_FAILED);
    EXPECT_EQ(status(0), ENCODE_STATUS_OK);
    // Commands 0 and 7 are unknown: they are answered OK and touch no file.
    EXPECT_EQ(status(7), ENCODE_STATUS_OK);
    EXPECT_EQ(recording_.Take(), Calls{});

    EXPECT_EQ(status(ENCODE_QUIT), ENCODE_STATUS_OK);
    EXPECT_EQ(mordane.WaitForExit(kExitWaitMs), 0);
    EXPECT_EQ(recording_.Take(),
              (Calls{"CloseAmtFile file=2 -> 0", "CloseAmtFile file=3 -> 0", "UnloadAmtPlugins"}));
    // With debug flag 0, the server prints only its start lines.
    EXPECT_EQ(mordane.Output(), "Mordane\nOpening shared memory\n");
}

TEST_F(EncoderProcessTest, ASecondInstanceRefusesToRun) {
    MordaneProcess first(outputPath());
    ASSERT_EQ(init(0), ENCODE_STATUS_OK);
    MordaneProcess second(outputPath());
    // The second server exits with 1 while the first holds the channel; the first still answers
    // QUIT.
    EXPECT_EQ(second.WaitForExit(kExitWaitMs), 1);
    EXPECT_EQ(second.Output(), "Mordane\nMordane already running\n");
    EXPECT_EQ(status(ENCODE_QUIT), ENCODE_STATUS_OK);
    EXPECT_EQ(first.WaitForExit(kExitWaitMs), 0);
}

TEST_F(EncoderProcessTest, TheDebugFlagSwitchesTheRequestLines) {
    MordaneProcess mordane(outputPath());
    const std::string toolkit = RECORDING_TOOLKIT_DIR;
    EXPECT_EQ(init(0), ENCODE_STATUS_OK);
    // The first init, with flag 0, prints nothing; the second turns the lines on and is answered
    // OK with the toolkit already bound.
    EXPECT_EQ(init(1), ENCODE_STATUS_OK);
    EXPECT_EQ(open("a", 1), 0);
    EXPECT_EQ(writeFrame(0, 7), ENCODE_STATUS_OK);
    // The frame is 2^32 + 9; the output line shows only its low 32 bits, 9.
    EXPECT_EQ(writeAudio(0, (int64_t{1} << 32) + 9, "au", 2), ENCODE_STATUS_OK);
    // Id 3 was never opened, so the output adds "Error getting track id: 3".
    EXPECT_EQ(writeFrame(3, 8), ENCODE_STATUS_FAILED);
    recording_.Script("WriteAmtTrackSample:0 5\n");
    EXPECT_EQ(writeFrame(0, 9), ENCODE_STATUS_FAILED);
    recording_.Script("CreateAmtFile 4\n");
    EXPECT_EQ(open("b", 0), -1);
    recording_.Script("CreateAmtTrack:0 6\n");
    EXPECT_EQ(open("c", 0), -1);
    // A thrown exception in the toolkit call prints "*** Exception ***".
    recording_.Script("WriteAmtTrackSample:0 throw\n");
    EXPECT_EQ(writeFrame(0, 10), ENCODE_STATUS_FAILED);
    EXPECT_EQ(closeTrack(0), ENCODE_STATUS_OK);
    EXPECT_EQ(init(0), ENCODE_STATUS_OK);
    // Init with 0 turns the lines off again, so this failing write to the closed id 0 prints
    // nothing.
    EXPECT_EQ(writeFrame(0, 11), ENCODE_STATUS_FAILED);
    EXPECT_EQ(status(ENCODE_QUIT), ENCODE_STATUS_OK);
    EXPECT_EQ(mordane.WaitForExit(kExitWaitMs), 0);

    EXPECT_EQ(mordane.Output(),
              "Mordane\n"
              "Opening shared memory\n"
              "Init AMT: " +
                  toolkit +
                  "\n"
                  "Open track: " +
                  environment_.PathOf("a") +
                  "\n"
                  "Open track id: 0\n"
                  "Write frame id: 0 frame: 7\n"
                  "Write audio id: 0 frame: 9\n"
                  "Write frame id: 3 frame: 8\n"
                  "Error getting track id: 3\n"
                  "Write frame id: 0 frame: 9\n"
                  "Error in WriteAmtTrackSample: Recorded error 5\n"
                  "Open track: " +
                  environment_.PathOf("b") +
                  "\n"
                  "Error in CreateAmtFile: Recorded error 4\n"
                  "Error opening track: " +
                  environment_.PathOf("b") +
                  "\n"
                  "Open track: " +
                  environment_.PathOf("c") +
                  "\n"
                  "Error in CreateAmtTrack: Recorded error 6\n"
                  "Error opening track: " +
                  environment_.PathOf("c") +
                  "\n"
                  "Write frame id: 0 frame: 10\n"
                  "*** Exception ***\n"
                  "Close track id: 0\n");
}

TEST_F(EncoderProcessTest, AServerKilledInARequestFailsItAndANewOneStartsOnTheStaleNames) {
    MordaneProcess killed(outputPath());
    ASSERT_EQ(init(0), ENCODE_STATUS_OK);
    ASSERT_EQ(open("a", 0), 0);
    // The sleep holds the server inside the toolkit call, so it is killed in the middle of a
    // request.
    recording_.Script("WriteAmtTrackSample:0 sleep 60000\n");
    ASSERT_TRUE(client_->BeginRequest(ENCODE_WRITE_FRAME));
    record().writeFrame.trackId = 0;
    record().writeFrame.byteCount = 4;
    ASSERT_TRUE(client_->SignalStart());
    // Waits until the call is logged, so the kill is sure to land inside it.
    ASSERT_TRUE(recording_.WaitForCall("WriteAmtTrackSample", kExitWaitMs));
    killed.Kill();
    // The killed server can never signal done.
    EXPECT_FALSE(client_->WaitForDone(kShortWaitMs));
    // No answer will ever come for the abandoned request.
    EXPECT_FALSE(client_->BeginRequest(ENCODE_INIT));

    recording_.Script("");
    // The new server starts while the old channel's names still exist. Only then does the client
    // recreate the channel.
    MordaneProcess next(outputPath());
    MordaneShMem::Destroy();
    client_ = MordaneShMem::GetInstance();
    ASSERT_NE(client_, nullptr);
    ASSERT_TRUE(client_->Create(ENCODE_MAPPING_SIZE));
    EXPECT_EQ(init(0), ENCODE_STATUS_OK);
    // A new process has a new table, so ids start at 0 again.
    EXPECT_EQ(open("b", 0), 0);
    EXPECT_EQ(status(ENCODE_QUIT), ENCODE_STATUS_OK);
    EXPECT_EQ(next.WaitForExit(kExitWaitMs), 0);
    EXPECT_EQ(next.Output(), "Mordane\nOpening shared memory\n");
}

TEST_F(EncoderProcessTest, AServerThatCannotMapTheChannelGivesNoAnswer) {
    // Removes the mapping, so the server has nothing to open.
    shm_unlink(ShMem::MappingName(environment_.ChannelName()).c_str());
    MordaneProcess mordane(outputPath());
    EXPECT_FALSE(send(ENCODE_INIT, {}, kShortWaitMs));
    EXPECT_TRUE(mordane.WaitForOutput("Error opening shared memory\n", kExitWaitMs));
    // The server gives no answer and does not exit, so the test ends it once the error is printed.
    mordane.Kill();
    EXPECT_EQ(
        mordane.Output(),
        "Mordane\nOpening shared memory\nError opening shared memory\n  - cannot open /ShMem_" +
            environment_.ChannelName() + ": No such file or directory\n");
}

TEST_F(EncoderProcessTest, WithoutItsEventsItCannotServe) {
    setenv("MORDANE_TEST_CHANNEL", "no/events", 1);
    MordaneProcess mordane(outputPath());
    // The child takes the bad name when it starts; the test's name is put back right after.
    setenv("MORDANE_TEST_CHANNEL", environment_.ChannelName().c_str(), 1);
    // A name containing '/' is refused before any event is made, and the server exits with 1.
    EXPECT_EQ(mordane.WaitForExit(kExitWaitMs), 1);
    EXPECT_EQ(
        mordane.Output(),
        "Mordane\nError creating shared memory object\n  - invalid channel name 'no/events'\n");
}

// A server of another user could be serving the channel's names: the process says so and ends at
// once rather than serve beside it.
TEST_F(EncoderProcessTest, AnotherUsersLockEndsItAtOnce) {
    if (!CanActAsOtherUser()) {
        GTEST_SKIP() << kNeedsRootToActAsOtherUser;
    }
    const std::string lock = InstanceLock(environment_.ChannelName()).Path();
    // The client's Create made it; the other user's takes its place.
    ASSERT_EQ(unlink(lock.c_str()), 0);
    // The other user creates the lock file with mode 0600, so the server cannot use it.
    ASSERT_TRUE(RunAsOtherUser([&] { return ::open(lock.c_str(), O_CREAT | O_RDWR, 0600) >= 0; }));
    MordaneProcess mordane(outputPath());
    EXPECT_EQ(mordane.WaitForExit(kExitWaitMs), 1);
    EXPECT_EQ(mordane.Output(), "Mordane\nError: lock file " + lock + " belongs to another user\n");
}

}  // namespace
