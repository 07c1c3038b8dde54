/*
 * These tests drive ToolkitFile directly, without the encoder process. A clip is made with create
 * from a directory and two description texts, tracks are added with createTrack, samples go in
 * through writeSample, and close finishes the clip. Each test then checks either the files close
 * leaves, probed with ffprobe through the shared helpers, or the status code and text of a
 * refusal. Track 0 is video and tracks from 1 are audio, and track files sit under temporary names
 * until close succeeds. Most failure cases also check that nothing is left in the directory.
 */
#include "amt-toolkit/ToolkitFile.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>

#include "amt-toolkit/tests/support/ExportRows.h"
#include "amt-toolkit/tests/support/TestMedia.h"

namespace {

using amt::ToolkitFile;
using amt::ToolkitStatus;
using amt_test::DescriptionOptions;
using amt_test::ExportRow;
using amt_test::TempDirectory;
using Entries = std::vector<std::string>;

// Builds both description texts for the row and creates the clip. A refused create records a test
// failure and returns null, which callers catch with ASSERT_TRUE(file).
std::unique_ptr<ToolkitFile> createFile(const std::string& directory, const ExportRow& row,
                                        const DescriptionOptions& options = {}) {
    const auto texts = amt_test::describe(row, options);
    std::unique_ptr<ToolkitFile> file;
    const ToolkitStatus status =
        ToolkitFile::create(directory.c_str(), texts.first.c_str(), texts.second.c_str(), file);
    EXPECT_TRUE(status.ok()) << status.text();
    return file;
}

// For each frame, the video sample goes to track 0 and then one chunk to each audio track
// 1..audioTracks, each starting at the running sample offset. An ASSERT failure returns from this
// helper only, so the caller's later checks still run.
void writeFrames(ToolkitFile& file, const ExportRow& row, int frames, int audioTracks,
                 int audioBits) {
    int64_t samples = 0;
    for (int frame = 0; frame < frames; ++frame) {
        const std::vector<uint8_t> video = amt_test::makeFrame(row, frame);
        ToolkitStatus status = file.writeSample(0, video.data(), int64_t(video.size()));
        ASSERT_TRUE(status.ok()) << status.text();
        const int count = amt_test::audioSamplesOfFrame(row, frame);
        for (int track = 1; track <= audioTracks; ++track) {
            const auto chunk = amt_test::makeAudioChunk(track, samples, count, audioBits);
            status = file.writeSample(track, chunk.data(), int64_t(chunk.size()));
            ASSERT_TRUE(status.ok()) << status.text();
        }
        samples += count;
    }
}

// The entries with each temporary name shown as "<final name>.partial".
Entries shownEntries(const TempDirectory& temp) {
    Entries shown;
    for (std::string entry : temp.entries()) {
        // Everything from the mark on is cut, so the changing suffix of a temporary name never
        // reaches a comparison. A temporary ClipV01.mxf is shown as Clip/ClipV01.mxf.partial.
        const size_t mark = entry.find(amt::MxfTrackWriter::kTemporaryMark);
        if (mark != std::string::npos) {
            entry = entry.substr(0, mark) + ".partial";
        }
        shown.push_back(entry);
    }
    return shown;
}

std::string clipFrames(const std::string& path) {
    return amt_test::probeStream(path).at("nb_read_frames");
}

// Subsampling of the planar layout each row's media decodes to.
struct DecodedLayout {
    const char* pixelFormat;
    // The chroma plane's width is the picture width divided by this. With 4, as in yuv411p, a
    // 720-wide picture has 180-wide chroma.
    int chromaWidthDivisor;
    int chromaHeightDivisor;
    // This is 2 for the 10-bit format, whose samples are read as little-endian byte pairs.
    int bytesPerSample;
};

TEST(ToolkitFileTest, DecodedPicturesShowWhatWasSent) {
    struct Case {
        const char* row;
        DecodedLayout layout;
        // Largest allowed difference between a decoded sample and the colour sent, in the decoded
        // format's own sample units.
        int tolerance;
    } cases[] = {
        {"1080i/50 DNxHD 185x", {"yuv422p10le", 2, 1, 2}, 8},
        {"720p/59.94 DNxHD 145", {"yuv422p", 2, 1, 1}, 3},
        {"576i/25 DV", {"yuv420p", 2, 2, 1}, 4},
        {"480i/29.97 DVCPRO 25", {"yuv411p", 4, 1, 1}, 4},
        {"576i/25 DVCPRO 50", {"yuv422p", 2, 1, 1}, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.row);
        const ExportRow& row = amt_test::exportRow(c.row);
        TempDirectory temp;
        auto file = createFile(temp.path() + "/Clip", row);
        ASSERT_TRUE(file);
        ASSERT_TRUE(file->createTrack(ToolkitFile::kVideoKind, 0).ok());
        // Two frames are written, but only the first is decoded and compared.
        writeFrames(*file, row, 2, 0, 16);
        ASSERT_TRUE(file->close().ok());
        const std::vector<uint8_t> decoded =
            amt_test::decodeFirstFrame(file->trackPath(0), c.layout.pixelFormat);
        const int width = row.width;
        const int height = row.height;
        const int chromaWidth = width / c.layout.chromaWidthDivisor;
        const int chromaHeight = height / c.layout.chromaHeightDivisor;
        // The decoded buffer holds the three planes back to back: luma, then Cb, then Cr. A 720 x
        // 480 yuv411p picture gives 345600 luma bytes plus two chroma planes of 180 x 480 = 86400
        // bytes each.
        const size_t lumaBytes = size_t(width * height * c.layout.bytesPerSample);
        const size_t chromaBytes = size_t(chromaWidth * chromaHeight * c.layout.bytesPerSample);
        ASSERT_EQ(decoded.size(), lumaBytes + 2 * chromaBytes);
        // Reads the sample at (x, y) in the plane starting at planeStart. For 16-bit samples it
        // joins two bytes, low byte first.
        auto sample = [&](size_t planeStart, int planeWidth, int x, int y) {
            const uint8_t* at = decoded.data() + planeStart +
                                size_t(y * planeWidth + x) * size_t(c.layout.bytesPerSample);
            return c.layout.bytesPerSample == 2 ? at[0] | at[1] << 8 : at[0];
        };
        // Bar centres near the top (the pad lines must not show), both sides of
        // the bars' lower edge, and the ramp.
        const int boundary = height * 2 / 3;
        for (int y : {2, height / 3, boundary - 4, boundary + 4, height - 3}) {
            for (int column = 0; column < 8; ++column) {
                // x is the centre of one of eight equal columns; width 720 gives 45, 135 and so on
                // up to 675. Chroma is compared at the subsampled position that covers the same
                // pixel.
                const int x = width * (2 * column + 1) / 16;
                const amt_test::Ycc expected = amt_test::frameColour(row, 0, x, y);
                const int cx = x / c.layout.chromaWidthDivisor;
                const int cy = y / c.layout.chromaHeightDivisor;
                EXPECT_NEAR(sample(0, width, x, y), expected.y, c.tolerance) << x << "," << y;
                EXPECT_NEAR(sample(lumaBytes, chromaWidth, cx, cy), expected.cb, c.tolerance)
                    << x << "," << y;
                EXPECT_NEAR(sample(lumaBytes + chromaBytes, chromaWidth, cx, cy), expected.cr,
                            c.tolerance)
                    << x << "," << y;
            }
        }
    }
}

TEST(ToolkitFileTest, FilesCarryTimecodeTapeNameAndFieldOrder) {
    struct Case {
        const char* row;
        const char* timecode;
        const char* tapeName;
        const char* reelName;     // as UTF-8
        const char* frameFields;  // interlaced_frame,top_field_first
    } cases[] = {
        {"576i/25 DV", "10:00:00:00", "Roll &amp; \xE9t\xE9", "Roll & \xC3\xA9t\xC3\xA9", "1,1"},
        {"480i/29.97 DV", "01:00:00;00", "B002", "B002", "1,0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.row);
        const ExportRow& row = amt_test::exportRow(c.row);
        TempDirectory temp;
        DescriptionOptions options;
        options.audioTracks = 1;
        options.timecode = c.timecode;
        options.tapeName = c.tapeName;
        auto file = createFile(temp.path() + "/Clip", row, options);
        ASSERT_TRUE(file);
        ASSERT_TRUE(file->createTrack(ToolkitFile::kVideoKind, 0).ok());
        ASSERT_TRUE(file->createTrack(ToolkitFile::kAudioKind, 1).ok());
        writeFrames(*file, row, 2, 1, 16);
        ASSERT_TRUE(file->close().ok());
        // Both the video and the audio file must carry the timecode and the reel name. The field
        // flags are checked on the video file only.
        for (int track : {0, 1}) {
            const auto stream = amt_test::probeStream(file->trackPath(track));
            EXPECT_EQ(stream.at("TAG:timecode"), c.timecode) << track;
            EXPECT_EQ(stream.at("TAG:reel_name"), c.reelName) << track;
        }
        EXPECT_EQ(amt_test::probeFrames(file->trackPath(0), "interlaced_frame,top_field_first"),
                  Entries(2, c.frameFields));
    }
}

// An audio file holds exactly the samples sent to it, in chunks of any size, never filled up to
// whole frames of the cadence of its edit rate.
TEST(ToolkitFileTest, AudioFilesHoldExactlyTheSamplesSent) {
    const ExportRow& row = amt_test::exportRow("480i/29.97 DV");
    DescriptionOptions options;
    options.audioTracks = 1;
    // Each list gives the chunk size sent with each frame. The 1602 and 1601 lists follow the
    // 29.97 cadence, {1601} is a single chunk, and {1000, 3, 5000} ignores the cadence altogether.
    const std::vector<int> cases[] = {
        {1602, 1601}, {1601}, {1602, 1601, 1602, 1602}, {1000, 3, 5000}};
    for (const std::vector<int>& chunks : cases) {
        SCOPED_TRACE(chunks.size());
        TempDirectory temp;
        auto file = createFile(temp.path() + "/Clip", row, options);
        ASSERT_TRUE(file);
        ASSERT_TRUE(file->createTrack(ToolkitFile::kVideoKind, 0).ok());
        ASSERT_TRUE(file->createTrack(ToolkitFile::kAudioKind, 1).ok());
        std::vector<uint8_t> sent;
        for (size_t frame = 0; frame < chunks.size(); ++frame) {
            const std::vector<uint8_t> video = amt_test::makeFrame(row, int(frame));
            ASSERT_TRUE(file->writeSample(0, video.data(), int64_t(video.size())).ok());
            const auto chunk =
                amt_test::makeAudioChunk(1, int64_t(sent.size() / 2), chunks[frame], 16);
            ASSERT_TRUE(file->writeSample(1, chunk.data(), int64_t(chunk.size())).ok());
            sent.insert(sent.end(), chunk.begin(), chunk.end());
        }
        ASSERT_TRUE(file->close().ok());
        std::vector<uint8_t> stored;
        // The stored packet bytes are gathered so they can be compared byte for byte with
        // everything sent, which rules out both padding and loss.
        amt_test::readStoredPackets(file->trackPath(1), &stored);
        EXPECT_EQ(stored.size(), sent.size());
        EXPECT_TRUE(stored == sent);
    }
}

TEST(ToolkitFileTest, RefusedDescriptionsLeaveNothingOnDisk) {
    TempDirectory temp;
    auto texts = amt_test::describe(amt_test::exportRow("576i/25 DV"));
    // Replaces the first SS_625_50_I, which is 11 characters long, with SS_9, which the parser
    // refuses as a description error.
    const std::string bad = texts.first.substr(0, texts.first.find("SS_625_50_I")) + "SS_9" +
                            texts.first.substr(texts.first.find("SS_625_50_I") + 11);
    std::unique_ptr<ToolkitFile> file;
    const std::string directory = temp.path() + "/Clip";
    EXPECT_EQ(
        ToolkitFile::create(directory.c_str(), bad.c_str(), texts.second.c_str(), file).code(),
        amt::kBadDescription);
    // A refused create leaves the out-parameter empty.
    EXPECT_FALSE(file);
    // A clip under a missing parent fails with kFileError and the system's error text, so only the
    // last path element is created.
    const std::string missingParent = temp.path() + "/no/Clip";
    const ToolkitStatus status =
        ToolkitFile::create(missingParent.c_str(), texts.first.c_str(), texts.second.c_str(), file);
    EXPECT_EQ(status.code(), amt::kFileError);
    EXPECT_EQ(status.text(), "cannot make the output directory: No such file or directory");
    // "/" is refused for giving no clip name, and an empty string for giving no directory.
    EXPECT_EQ(ToolkitFile::create("/", texts.first.c_str(), texts.second.c_str(), file).text(),
              "the output directory has no name");
    EXPECT_EQ(ToolkitFile::create("", texts.first.c_str(), texts.second.c_str(), file).text(),
              "no output directory");
    // None of the four refusals created anything under temp.
    EXPECT_EQ(temp.entries(), Entries());
}

TEST(ToolkitFileTest, UnfinishedClipsAreRemoved) {
    const ExportRow& row = amt_test::exportRow("576i/25 DV");
    DescriptionOptions options;
    options.audioTracks = 2;
    struct Case {
        const char* what;
        int videoFrames;
        bool audioWritten;
        const char* expected;
    } cases[] = {
        {"no samples", 0, false, "nothing written to ClipV01.mxf; files removed"},
        {"no audio", 2, false, "nothing written to ClipA01.mxf; files removed"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDirectory temp;
        auto file = createFile(temp.path() + "/Clip", row, options);
        ASSERT_TRUE(file);
        // Track 0 is created with kind 0 (video), and tracks 1 and 2 with kind 1 (audio), matching
        // the two audio tracks in the description.
        for (int track = 0; track <= 2; ++track) {
            ASSERT_TRUE(file->createTrack(track == 0 ? 0 : 1, track).ok());
        }
        // Each track appears under a temporary name as soon as it is created, before any sample is
        // written.
        EXPECT_EQ(shownEntries(temp),
                  (Entries{"Clip", "Clip/ClipA01.mxf.partial", "Clip/ClipA02.mxf.partial",
                           "Clip/ClipV01.mxf.partial"}));
        // No audio is written in either case, so close refuses. With no samples at all it names
        // the video file first; with video only it names the first audio file.
        writeFrames(*file, row, c.videoFrames, c.audioWritten ? 2 : 0, 16);
        const ToolkitStatus status = file->close();
        EXPECT_EQ(status.code(), amt::kBadSample);
        EXPECT_EQ(status.text(), c.expected);
        // A refused close removes the temporary files and the Clip directory as well.
        EXPECT_EQ(temp.entries(), Entries());
        // Once closed, the file accepts no more samples.
        EXPECT_FALSE(file->writeSample(0, "", 0).ok());
    }
}

// The texts of the field Mordane hands on shorten a long clip name, never the cause.
TEST(ToolkitFileTest, LongClipNamesKeepTheCauseOfAFailure) {
    const ExportRow& row = amt_test::exportRow("576i/25 DV");
    const std::string clip = "AVeryLongClipNameForTheEveningNews_Monday_Take_12";
    TempDirectory temp;
    auto file = createFile(temp.path() + "/" + clip, row, DescriptionOptions());
    ASSERT_TRUE(file);
    ASSERT_TRUE(file->createTrack(ToolkitFile::kVideoKind, 0).ok());
    // The clip name is shortened by keeping its start and end around "...". The two messages here
    // cut it by different amounts, but the V01.mxf suffix and the cause always survive.
    EXPECT_EQ(file->close().text(),
              "nothing written to AVeryLongClip...ake_12V01.mxf; files removed");

    const std::string folder = temp.path() + "/" + clip;
    // A directory under the video file's final name takes that name, so create is refused before
    // it writes anything.
    ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
    ASSERT_EQ(mkdir((folder + "/" + clip + "V01.mxf").c_str(), 0700), 0);
    const auto texts = amt_test::describe(row, DescriptionOptions());
    std::unique_ptr<ToolkitFile> refused;
    EXPECT_EQ(
        ToolkitFile::create(folder.c_str(), texts.first.c_str(), texts.second.c_str(), refused)
            .text(),
        "AVeryLongClipNameForThe..._Monday_Take_12V01.mxf exists already");
    // This text names no clip, so nothing in it needs shortening.
    const std::string missing = temp.path() + "/no/" + clip;
    EXPECT_EQ(
        ToolkitFile::create(missing.c_str(), texts.first.c_str(), texts.second.c_str(), refused)
            .text(),
        "cannot make the output directory: No such file or directory");
}

TEST(ToolkitFileTest, AClipNeverReplacesOrRemovesAnother) {
    const ExportRow& row = amt_test::exportRow("576i/25 DV");
    DescriptionOptions options;
    options.audioTracks = 1;
    TempDirectory temp;
    const std::string directory = temp.path() + "/Clip";
    ASSERT_EQ(mkdir(directory.c_str(), 0700), 0);
    // notes is a directory the clip did not make, and it must survive every close below.
    ASSERT_EQ(mkdir((directory + "/notes").c_str(), 0700), 0);
    auto open = [&] {
        auto file = createFile(directory, row, options);
        EXPECT_TRUE(file && file->createTrack(ToolkitFile::kVideoKind, 0).ok() &&
                    file->createTrack(ToolkitFile::kAudioKind, 1).ok());
        return file;
    };
    // Three clips at once into one folder: the first to close takes the names.
    auto first = open();
    auto late = open();
    auto empty = open();
    ASSERT_TRUE(first && late && empty);
    // late gets one frame and empty gets none, so the two fail at close for different reasons.
    writeFrames(*first, row, 3, 1, 16);
    writeFrames(*late, row, 1, 1, 16);
    // first closes with 3 frames and takes both final names, ClipV01.mxf and ClipA01.mxf.
    ASSERT_TRUE(first->close().ok());
    struct Case {
        const char* what;
        ToolkitFile& file;
        int32_t code;
        const char* expected;
    } cases[] = {
        {"late", *late, amt::kFileError, "ClipV01.mxf exists already; files removed"},
        {"empty", *empty, amt::kBadSample, "nothing written to ClipV01.mxf; files removed"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const ToolkitStatus status = c.file.close();
        EXPECT_EQ(status.code(), c.code);
        EXPECT_EQ(status.text(), c.expected);
    }
    EXPECT_EQ(temp.entries(),
              (Entries{"Clip", "Clip/ClipA01.mxf", "Clip/ClipV01.mxf", "Clip/notes"}));
    // The kept video file is first's, with 3 frames, not late's single frame.
    EXPECT_EQ(clipFrames(directory + "/ClipV01.mxf"), "3");

    // A clip whose final names are taken is refused before it writes anything.
    for (const char* taken : {"ClipV01.mxf", "ClipA01.mxf"}) {
        SCOPED_TRACE(taken);
        TempDirectory other;
        const std::string folder = other.path() + "/Clip";
        ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
        // The taken name is made into a directory. The refusal must leave it in place and add
        // nothing else.
        ASSERT_EQ(mkdir((folder + "/" + taken).c_str(), 0700), 0);
        const auto texts = amt_test::describe(row, options);
        std::unique_ptr<ToolkitFile> refused;
        const ToolkitStatus status =
            ToolkitFile::create(folder.c_str(), texts.first.c_str(), texts.second.c_str(), refused);
        EXPECT_EQ(status.code(), amt::kFileError);
        EXPECT_EQ(status.text(), std::string(taken) + " exists already");
        EXPECT_EQ(other.entries(), (Entries{"Clip", "Clip/" + std::string(taken)}));
    }
}

TEST(ToolkitFileTest, AClipThatFailedSaysSoAtClose) {
    TempDirectory temp;
    const std::string directory = temp.path() + "/Clip";
    auto file = createFile(directory, amt_test::exportRow("480i/29.97 DV"));
    ASSERT_TRUE(file);
    // The folder going away under the clip makes its track fail.
    ASSERT_EQ(rmdir(directory.c_str()), 0);
    // After a track fails the file stays failed, so a second createTrack is refused without a
    // retry. close then reports the failure and removes what the clip made, leaving temp empty.
    EXPECT_EQ(file->createTrack(ToolkitFile::kVideoKind, 0).text(),
              "cannot create ClipV01.mxf: No such file or directory");
    EXPECT_EQ(file->createTrack(ToolkitFile::kVideoKind, 0).text(), "file is failed");
    const ToolkitStatus status = file->close();
    EXPECT_EQ(status.code(), amt::kFileError);
    EXPECT_EQ(status.text(), "Clip was removed after a failure");
    EXPECT_EQ(temp.entries(), Entries());
}

TEST(ToolkitFileTest, WrongRequestsAreRefusedWithoutHarm) {
    const ExportRow& row = amt_test::exportRow("480i/29.97 DVCPRO 50");
    TempDirectory temp;
    DescriptionOptions options;
    options.audioTracks = 1;
    options.audioBits = 24;
    auto file = createFile(temp.path() + "/Clip", row, options);
    ASSERT_TRUE(file);
    // With one audio track in the description, audio indexes run only to 1 and video takes only
    // index 0. Kind 2 matches neither kind.
    EXPECT_EQ(file->createTrack(1, 2).text(), "no track of kind 1 and index 2 (1 audio)");
    EXPECT_EQ(file->createTrack(0, 1).text(), "no track of kind 0 and index 1 (1 audio)");
    EXPECT_EQ(file->createTrack(2, 0).code(), amt::kBadArgument);
    const std::vector<uint8_t> frame = amt_test::makeFrame(row, 0);
    // A sample for track 0 is refused while no video track exists.
    EXPECT_EQ(file->writeSample(0, frame.data(), int64_t(frame.size())).text(), "no video track");
    ASSERT_TRUE(file->createTrack(0, 0).ok());
    EXPECT_EQ(file->createTrack(0, 0).text(), "video track exists");
    ASSERT_TRUE(file->createTrack(1, 1).ok());
    EXPECT_EQ(file->createTrack(1, 1).text(), "audio track 1 exists");

    struct Case {
        int track;
        int64_t bytes;
        int32_t code;
        const char* expected;
    } cases[] = {
        // 720 x 480 at 2 bytes a pixel after 28 x 720 bytes of pad lines.
        {0, 691200, amt::kBadSample, "video sample of 691200 bytes, expected 711360"},
        {0, 711361, amt::kBadSample, "video sample of 711361 bytes, expected 711360"},
        {1, 3 * 1601 + 1, amt::kBadSample, "audio chunk of 4804 bytes, not 24-bit samples"},
        {2, 3 * 1601, amt::kBadArgument, "no audio track 2"},
        {-1, 3 * 1601, amt::kBadArgument, "no audio track -1"},
        {1, -3, amt::kBadArgument, "no sample data for track 1"},
    };
    // The buffer is 8 bytes longer than a frame, so the 711361-byte case has memory to read, all
    // zero. 4804 bytes is not a multiple of 3, the size of a 24-bit sample. Tracks 2 and -1 lie
    // outside the single audio track, and a negative length counts as no data.
    std::vector<uint8_t> data(frame.size() + 8);
    for (const Case& c : cases) {
        const ToolkitStatus status = file->writeSample(c.track, data.data(), c.bytes);
        EXPECT_EQ(status.code(), c.code) << c.expected;
        EXPECT_EQ(status.text(), c.expected);
    }
    EXPECT_EQ(file->writeSample(0, nullptr, 10).text(), "no sample data for track 0");
    // The refused requests above left the file usable: three frames of video with 24-bit audio
    // still go through, and close succeeds.
    writeFrames(*file, row, 3, 1, 24);
    // After the first sample has been written, no more tracks can be added.
    EXPECT_EQ(file->createTrack(1, 1).text(), "tracks come before the first sample");
    ASSERT_TRUE(file->close().ok());
    EXPECT_EQ(amt_test::probeStream(file->trackPath(0)).at("nb_read_frames"), "3");
    EXPECT_EQ(amt_test::decodeErrors(file->trackPath(0)), "");
}

}  // namespace
