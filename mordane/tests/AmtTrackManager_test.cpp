/*
 * Tests the table of open tracks that AmtTrackManager keeps over a bound toolkit: handing out ids,
 * refusing a clip that is already open, cleaning up after a failed open, stopping audio at the
 * first refused write, and closing. The fixture binds the recording toolkit in SetUp and clears
 * its log, so each test starts with no calls. Each test then compares the logged toolkit calls
 * line by line. File numbers in those lines are the recording's own handles, counted from 1 for
 * each file created; a failed create shows file=0.
 */
#include "mordane/AmtTrackManager.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <memory>
#include <string>
#include <vector>

#include "mordane/AmtToolkit.h"
#include "encoder-channel/tests/support/ChannelTestEnvironment.h"
#include "mordane/tests/support/ToolkitRecording.h"

namespace {

using Calls = std::vector<std::string>;

class AmtTrackManagerTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(toolkit_.load_amt_dll(RECORDING_TOOLKIT_DIR));
        tracks_ = std::make_unique<AmtTrackManager>(toolkit_);
        // Drops the LoadAmtPlugins line, so later Take() calls hold only the test's own calls.
        recording_.Take();
    }

    // The new id, or -1 when the open failed.
    int32_t open(const std::string& name, uint32_t audioTracks) {
        int32_t id = -1;
        const AmtTrack* track =
            tracks_->open_track(environment_.PathOf(name), "C", "U", audioTracks, &id, errorText_);
        // The id means something only when a track came back, so a null track maps to -1 whatever
        // was written to id.
        return track != nullptr ? id : -1;
    }

    ChannelTestEnvironment environment_;
    // This is built from environment_'s directory, so it must be declared after environment_.
    ToolkitRecording recording_{environment_.Directory()};
    AmtToolkit toolkit_;
    // It is declared after toolkit_ and so destroyed before it: the manager closes its files while
    // the toolkit is still bound.
    std::unique_ptr<AmtTrackManager> tracks_;
    char errorText_[ENCODE_ERROR_TEXT_SIZE] = {};
};

// A requester that still holds a closed id must never reach the file of another.
TEST_F(AmtTrackManagerTest, AClosedIdIsNeverGivenAgain) {
    EXPECT_EQ(open("a", 0), 0);
    EXPECT_EQ(open("b", 0), 1);
    // Kept so the test can check that opens and closes of other ids leave id 1 on the same track.
    AmtTrack* second = tracks_->get_track(1);
    EXPECT_TRUE(tracks_->close_track(0, errorText_));
    EXPECT_EQ(tracks_->get_track(0), nullptr);
    // Id 0 is free again, yet the next open gets 2, because ids only grow.
    EXPECT_EQ(open("c", 0), 2);
    EXPECT_EQ(tracks_->get_track(0), nullptr);
    EXPECT_EQ(tracks_->get_track(1), second);
    EXPECT_EQ(recording_.Take(),
              (Calls{"CreateAmtFile file=1 path=" + environment_.PathOf("a") +
                         " compressed=C uncompressed=U 0 0 -> 0",
                     "CreateAmtTrack file=1 kind=0 index=0 -> 0",
                     "CreateAmtFile file=2 path=" + environment_.PathOf("b") +
                         " compressed=C uncompressed=U 0 0 -> 0",
                     "CreateAmtTrack file=2 kind=0 index=0 -> 0", "CloseAmtFile file=1 -> 0",
                     "CreateAmtFile file=3 path=" + environment_.PathOf("c") +
                         " compressed=C uncompressed=U 0 0 -> 0",
                     "CreateAmtTrack file=3 kind=0 index=0 -> 0"}));
}

// The files of a clip are named after its folder: one folder, however it is written, is one clip,
// which only one open track may hold. A second open is refused before the toolkit is called, with
// a text that leaves the path to the requester; once the clip is closed the path is free again. A
// link of another name to the folder is another clip, whose files take that name.
TEST_F(AmtTrackManagerTest, AClipPathThatAnOpenTrackHoldsIsRefused) {
    const std::string directory = environment_.Directory();
    const std::string folder = environment_.PathOf("clip");
    ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
    // "link" is a symlink to the clip folder, used later as a clip of another name.
    ASSERT_EQ(symlink(folder.c_str(), environment_.PathOf("link").c_str()), 0);
    ASSERT_EQ(open("clip", 2), 0);
    recording_.Take();
    const std::string long_name(80, 'x');
    ASSERT_EQ(mkdir((folder + "/" + long_name).c_str(), 0700), 0);
    // A subfolder of the open clip is a clip of its own, so it opens beside it as id 1.
    ASSERT_EQ(open("clip/" + long_name, 0), 1);
    recording_.Take();
    // Every spelling resolves to the folder of id 0 or of id 1; "/../clip" leaves the folder and
    // comes back into it.
    for (const std::string& spelling :
         {folder, folder + "/", directory + "/./clip", directory + "//clip//", folder + "/../clip",
          folder + "/./" + long_name}) {
        SCOPED_TRACE(spelling);
        int32_t id = -1;
        EXPECT_EQ(tracks_->open_track(spelling, "C", "U", 1, &id, errorText_), nullptr);
        EXPECT_STREQ(errorText_, "the clip is open already");
    }
    // Every refusal comes before any toolkit call.
    EXPECT_EQ(recording_.Take(), Calls{});
    EXPECT_EQ(open("link", 0), 2);
    EXPECT_TRUE(tracks_->close_track(0, errorText_));
    // Once id 0 is closed its folder opens again, with the fresh id 3, and id 1 stays open.
    EXPECT_EQ(open("clip/", 0), 3);
    EXPECT_NE(tracks_->get_track(1), nullptr);
}

TEST_F(AmtTrackManagerTest, IdsOutsideTheTableChangeNothing) {
    ASSERT_EQ(open("a", 0), 0);
    ASSERT_EQ(open("b", 0), 1);
    recording_.Take();
    // These cover just past the two ids in use, far past them, and negative ids.
    for (const int32_t id : {2, 99, -1, INT_MIN}) {
        SCOPED_TRACE(id);
        EXPECT_EQ(tracks_->get_track(id), nullptr);
        // Closing an id that names no track reports success and calls nothing.
        EXPECT_TRUE(tracks_->close_track(id, errorText_));
    }
    EXPECT_EQ(recording_.Take(), Calls{});
    EXPECT_NE(tracks_->get_track(0), nullptr);
    EXPECT_NE(tracks_->get_track(1), nullptr);
}

struct FailedOpenCase {
    const char* script;
    Calls calls;
};

TEST_F(AmtTrackManagerTest, AFailedOpenClosesWhatItMadeAndKeepsNoEntry) {
    // Each case fails a different step of opening "a" with three audio tracks: the file, the video
    // track (kind 0, index 0), or the second audio track (index 2). As the traces show, the number
    // after the colon in a script is the track index that fails. Once the file exists, any later
    // failure closes it.
    const FailedOpenCase cases[] = {
        {"CreateAmtFile 4\n",
         {"CreateAmtFile file=0 path=" + environment_.PathOf("a") +
              " compressed=C uncompressed=U 0 0 -> 4",
          "GetAmtErrorString code=4"}},
        {"CreateAmtTrack:0 4\n",
         {"CreateAmtFile file=1 path=" + environment_.PathOf("a") +
              " compressed=C uncompressed=U 0 0 -> 0",
          "CreateAmtTrack file=1 kind=0 index=0 -> 4", "GetAmtErrorString code=4",
          "CloseAmtFile file=1 -> 0"}},
        {"CreateAmtTrack:2 4\n",
         {"CreateAmtFile file=2 path=" + environment_.PathOf("a") +
              " compressed=C uncompressed=U 0 0 -> 0",
          "CreateAmtTrack file=2 kind=0 index=0 -> 0", "CreateAmtTrack file=2 kind=1 index=1 -> 0",
          "CreateAmtTrack file=2 kind=1 index=2 -> 4", "GetAmtErrorString code=4",
          "CloseAmtFile file=2 -> 0"}},
    };
    for (const FailedOpenCase& c : cases) {
        SCOPED_TRACE(c.script);
        recording_.Script(c.script);
        EXPECT_EQ(open("a", 3), -1);
        EXPECT_STREQ(errorText_, "Recorded error 4");
        EXPECT_EQ(recording_.Take(), c.calls);
        EXPECT_EQ(tracks_->get_track(0), nullptr);
    }
    recording_.Script("");
    // Failed opens took no id, so the first success gets 0.
    EXPECT_EQ(open("b", 0), 0);
}

TEST_F(AmtTrackManagerTest, AudioStopsAtTheFirstTrackTheToolkitRefuses) {
    ASSERT_EQ(open("a", 4), 0);
    ASSERT_EQ(open("silent", 0), 1);
    recording_.Take();
    recording_.Script("WriteAmtTrackSample:2 7\n");
    // Four 3-byte chunks, one for each audio track of "a": aaa goes to track 1, bbb to track 2.
    const std::string chunks = "aaabbbcccddd";
    const auto* data = reinterpret_cast<const uint8_t*>(chunks.data());

    // A file with no audio tracks takes the call without writing anything.
    EXPECT_TRUE(tracks_->get_track(1)->write_audio(data, 3, errorText_));
    EXPECT_EQ(recording_.Take(), Calls{});
    // Track 2 refuses bbb, so ccc and ddd are never sent.
    EXPECT_FALSE(tracks_->get_track(0)->write_audio(data, 3, errorText_));
    EXPECT_STREQ(errorText_, "Recorded error 7");
    EXPECT_EQ(recording_.Take(), (Calls{"WriteAmtTrackSample file=1 track=1 bytes=3 data=" +
                                            ToolkitRecording::Checksum("aaa") + " -> 0",
                                        "WriteAmtTrackSample file=1 track=2 bytes=3 data=" +
                                            ToolkitRecording::Checksum("bbb") + " -> 7",
                                        "GetAmtErrorString code=7"}));
}

TEST_F(AmtTrackManagerTest, ToolkitTextsAreCutToTheField) {
    ASSERT_EQ(open("a", 1), 0);
    recording_.Script("WriteAmtTrackSample:1 1000\n");
    const uint8_t chunk[2] = {1, 2};
    EXPECT_FALSE(tracks_->get_track(0)->write_audio(chunk, 2, errorText_));
    // The recorded text for code 1000 is longer than the field, which keeps its first 63
    // characters.
    EXPECT_EQ(std::string(errorText_),
              ("Recorded error 1000" + std::string(81, '.')).substr(0, 63));
}

TEST_F(AmtTrackManagerTest, AFailedCloseIsReportedAndFreesTheIdOnce) {
    ASSERT_EQ(open("a", 0), 0);
    recording_.Take();
    recording_.Script("CloseAmtFile 3\n");
    EXPECT_FALSE(tracks_->close_track(0, errorText_));
    EXPECT_STREQ(errorText_, "Recorded error 3");
    // The id is freed even though the toolkit failed the close.
    EXPECT_EQ(tracks_->get_track(0), nullptr);
    EXPECT_TRUE(tracks_->close_track(0, errorText_));
    tracks_.reset();
    // Neither the second close nor the manager's destruction closes file 1 again.
    EXPECT_EQ(recording_.Take(), (Calls{"CloseAmtFile file=1 -> 3", "GetAmtErrorString code=3"}));
}

TEST_F(AmtTrackManagerTest, TheTableClosesEveryOpenFileWhenItGoes) {
    ASSERT_EQ(open("a", 0), 0);
    ASSERT_EQ(open("b", 0), 1);
    ASSERT_EQ(open("c", 0), 2);
    EXPECT_TRUE(tracks_->close_track(1, errorText_));
    recording_.Take();
    tracks_.reset();
    // Destruction closes the files of ids 0 and 2 (files 1 and 3), in id order, and not the
    // already closed id 1.
    EXPECT_EQ(recording_.Take(), (Calls{"CloseAmtFile file=1 -> 0", "CloseAmtFile file=3 -> 0"}));
}

}  // namespace
