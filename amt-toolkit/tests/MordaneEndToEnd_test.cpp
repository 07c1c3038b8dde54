// The encoder process with this toolkit writes real media: the test plays the
// export node over the encoder channel and checks the files with ffprobe.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <numeric>
#include <string>
#include <vector>

#include <sys/stat.h>

#include "encoder-channel/tests/support/ChannelTestEnvironment.h"
#include "amt-toolkit/tests/support/ExportClient.h"
#include "amt-toolkit/tests/support/ExportRows.h"
#include "mordane/tests/support/MordaneProcess.h"
#include "encoder-channel/MordaneShMem.h"
#include "amt-toolkit/tests/support/TestMedia.h"

namespace {

using amt_test::DescriptionOptions;
using amt_test::ExportClient;
using amt_test::ExportRow;
using Entries = std::vector<std::string>;

// Time allowed for the encoder process to exit after quit. TearDown uses it, and so does the
// full-disk test between its two runs.
constexpr int kExitWaitMs = 60000;

// Each test gets a fresh shared-memory channel in SetUp and must call start() itself, so it can
// choose the file size cap. TearDown handles tests that never started, that killed the process, or
// that already quit it.
class MordaneEndToEndTest : public ::testing::Test {
protected:
    // The channel is created before start() launches the encoder process and is kept across
    // restarts. A failed ASSERT here stops the test before any process runs.
    void SetUp() override {
        channel_ = MordaneShMem::GetInstance();
        ASSERT_NE(channel_, nullptr);
        ASSERT_TRUE(channel_->Create(ENCODE_MAPPING_SIZE));
    }

    // Starts the encoder process (its files capped at `fileSizeLimit` bytes when non-zero) and
    // loads the toolkit.
    void start(uint64_t fileSizeLimit = 0) {
        // Assigning a new process replaces any earlier one, so a test may call start() twice. The
        // client is then rebuilt over the same channel.
        mordane_ =
            std::make_unique<MordaneProcess>(environment_.PathOf("mordane.out"), fileSizeLimit);
        ASSERT_TRUE(mordane_->Started());
        client_ = std::make_unique<ExportClient>(*channel_);
        // init must answer OK before any openTrack. An ASSERT failure here returns only from
        // start(), so the test body carries on with whatever was already set up.
        const ExportClient::Answer init = client_->init(AMT_TOOLKIT_DIR);
        ASSERT_TRUE(init.answered);
        ASSERT_EQ(init.status, ENCODE_STATUS_OK) << init.errorText;
    }

    void TearDown() override {
        // Quit is sent only when start() built a client and a zero-length wait gives a negative
        // result. After Kill or an earlier quit, no second quit goes out. The exit code must then
        // be 0, and the process output is printed when it is not.
        if (client_ && mordane_->WaitForExit(0) < 0) {
            EXPECT_EQ(client_->quit().status, ENCODE_STATUS_OK);
            EXPECT_EQ(mordane_->WaitForExit(kExitWaitMs), 0) << mordane_->Output();
        }
        mordane_.reset();
        // Destroy runs after the process is dropped, so the next test's SetUp creates its mapping
        // anew.
        MordaneShMem::Destroy();
    }

    // Opens a clip of `row` in `directory` and writes `frames` video frames; the track id.
    int32_t exportFrames(const std::string& directory, const ExportRow& row, int frames) {
        // Failures here are EXPECTs, not ASSERTs, so the track id is returned even when openTrack
        // failed. The empty-clip case depends on a zero-frame call still giving it a track to
        // close.
        const ExportClient::Answer open = client_->openTrack(directory, 0, amt_test::describe(row));
        EXPECT_EQ(open.status, ENCODE_STATUS_OK) << open.errorText;
        for (int frame = 0; frame < frames; ++frame) {
            EXPECT_EQ(
                client_->writeFrame(open.trackId, frame, amt_test::makeFrame(row, frame)).status,
                ENCODE_STATUS_OK);
        }
        return open.trackId;
    }

    ChannelTestEnvironment environment_;
    // Every export writes under this directory. entries() gives paths relative to it, with
    // directories included, such as "Clip" and "Clip/ClipV01.mxf".
    amt_test::TempDirectory output_;
    // Points at the instance from GetInstance. The fixture does not own it, and it lasts across
    // restarts until TearDown destroys it.
    ShMem* channel_ = nullptr;
    std::unique_ptr<MordaneProcess> mordane_;
    std::unique_ptr<ExportClient> client_;
};

// One export row, the audio layout to request for it, and what ffprobe must report for its video
// file. The rate is a rational string such as 30000/1001.
struct ExportCase {
    const char* row;
    int audioTracks;
    int audioBits;
    const char* codec;
    const char* pixelFormat;
    const char* rate;
    const char* streamFieldOrder;  // null: the frames tell (MXF labels DV by raster)
    const char* frameFields;       // interlaced_frame,top_field_first of every frame
};

// Besides the stream fields, every frame must carry the same interlace pair and every packet must
// have the size codedFrameBytes gives for the row. A missing, extra or wrongly sized frame
// therefore fails, and a full decode must report no errors.
void expectVideoFile(const std::string& path, const ExportCase& c, const ExportRow& row,
                     int frames) {
    SCOPED_TRACE(path);
    const auto stream = amt_test::probeStream(path);
    EXPECT_EQ(stream.at("codec_name"), c.codec);
    EXPECT_EQ(stream.at("width"), std::to_string(row.width));
    EXPECT_EQ(stream.at("height"), std::to_string(row.height));
    EXPECT_EQ(stream.at("pix_fmt"), c.pixelFormat);
    EXPECT_EQ(stream.at("r_frame_rate"), c.rate);
    if (c.streamFieldOrder != nullptr) {
        EXPECT_EQ(stream.at("field_order"), c.streamFieldOrder);
    }
    EXPECT_EQ(stream.at("nb_read_frames"), std::to_string(frames));
    EXPECT_EQ(amt_test::probeFrames(path, "interlaced_frame,top_field_first"),
              Entries(size_t(frames), c.frameFields));
    EXPECT_EQ(amt_test::probePackets(path, "size"),
              Entries(size_t(frames), std::to_string(amt_test::codedFrameBytes(row))));
    EXPECT_EQ(amt_test::decodeErrors(path), "");
}

// Audio files are mono PCM at 48000 Hz. Both duration_ts and the sum of nb_samples over decoded
// frames must equal the samples sent, so padding and dropped samples each fail one of the checks.
void expectAudioFile(const std::string& path, int bits, int64_t samples) {
    SCOPED_TRACE(path);
    const auto stream = amt_test::probeStream(path);
    EXPECT_EQ(stream.at("codec_name"), bits == 24 ? "pcm_s24le" : "pcm_s16le");
    EXPECT_EQ(stream.at("sample_rate"), "48000");
    EXPECT_EQ(stream.at("channels"), "1");
    EXPECT_EQ(stream.at("duration_ts"), std::to_string(samples));
    int64_t decoded = 0;
    for (const std::string& count : amt_test::probeFrames(path, "nb_samples")) {
        decoded += std::atoll(count.c_str());
    }
    EXPECT_EQ(decoded, samples);
    EXPECT_EQ(amt_test::decodeErrors(path), "");
}

TEST_F(MordaneEndToEndTest, ExportRowsBecomeReadableMedia) {
    start();
    // Each case exports into its own ClipN directory under output_. The 480i DV case requests no
    // audio tracks, so it writes video only.
    const ExportCase cases[] = {
        {"1080i/50 DNxHD 185", 2, 24, "dnxhd", "yuv422p", "25/1", "tt", "1,1"},
        {"1080p/23.976 DNxHD 175x", 1, 16, "dnxhd", "yuv422p10le", "24000/1001", "progressive",
         "0,0"},
        {"720p/59.94 DNxHD 145", 1, 24, "dnxhd", "yuv422p", "60000/1001", "progressive", "0,0"},
        {"576i/25 DV", 2, 16, "dvvideo", "yuv420p", "25/1", nullptr, "1,1"},
        {"480i/29.97 DV", 0, 16, "dvvideo", "yuv411p", "30000/1001", nullptr, "1,0"},
        {"480i/29.97 DVCPRO 50", 1, 24, "dvvideo", "yuv422p", "30000/1001", nullptr, "1,0"},
    };
    constexpr int kFrames = 10;
    int clip = 0;
    for (const ExportCase& c : cases) {
        SCOPED_TRACE(c.row);
        const ExportRow& row = amt_test::exportRow(c.row);
        DescriptionOptions options;
        options.audioTracks = c.audioTracks;
        options.audioBits = c.audioBits;
        // Numbering is pre-incremented, so the first case writes into Clip1.
        const std::string name = "Clip" + std::to_string(++clip);
        const std::string directory = output_.path() + "/" + name;
        const ExportClient::Answer open =
            client_->openTrack(directory, c.audioTracks, amt_test::describe(row, options));
        ASSERT_EQ(open.status, ENCODE_STATUS_OK) << open.errorText;

        // Running count of samples sent per audio track. It is the start offset of each new chunk,
        // and after the loop it is the length every audio file must have.
        int64_t samples = 0;
        for (int frame = 0; frame < kFrames; ++frame) {
            const ExportClient::Answer video =
                client_->writeFrame(open.trackId, frame, amt_test::makeFrame(row, frame));
            ASSERT_EQ(video.status, ENCODE_STATUS_OK) << video.errorText;
            if (c.audioTracks == 0) {
                continue;
            }
            // Every audio track gets the same number of samples for a frame, taken from the row
            // for that frame. They go out in one writeAudio call after the frame's video.
            const int count = amt_test::audioSamplesOfFrame(row, frame);
            std::vector<std::vector<uint8_t>> chunks;
            for (int track = 1; track <= c.audioTracks; ++track) {
                chunks.push_back(amt_test::makeAudioChunk(track, samples, count, c.audioBits));
            }
            const ExportClient::Answer audio = client_->writeAudio(open.trackId, frame, chunks);
            ASSERT_EQ(audio.status, ENCODE_STATUS_OK) << audio.errorText;
            samples += count;
        }
        // The files are inspected only after closeTrack answers OK.
        ASSERT_EQ(client_->closeTrack(open.trackId).status, ENCODE_STATUS_OK);

        // Two audio tracks, for example, give Clip1V01.mxf, Clip1A01.mxf and Clip1A02.mxf. The
        // prefix filter below drops the directory entry itself and the files of earlier clips.
        Entries expected = {name + "/" + name + "V01.mxf"};
        for (int track = 1; track <= c.audioTracks; ++track) {
            expected.push_back(name + "/" + name + "A0" + std::to_string(track) + ".mxf");
        }
        std::vector<std::string> written;
        for (const std::string& entry : output_.entries()) {
            if (entry.rfind(name + "/", 0) == 0) {
                written.push_back(entry);
            }
        }
        // Sorting puts A01 before V01, to match the order in which entries() lists the written
        // files.
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(written, expected);
        expectVideoFile(directory + "/" + name + "V01.mxf", c, row, kFrames);
        for (int track = 1; track <= c.audioTracks; ++track) {
            expectAudioFile(directory + "/" + name + "A0" + std::to_string(track) + ".mxf",
                            c.audioBits, samples);
        }
    }
}

TEST_F(MordaneEndToEndTest, BadDescriptionsComeBackAsTextsWithNothingOnDisk) {
    start();
    struct Case {
        const char* row;
        const char* from;
        const char* to;
        const char* expected;
    } cases[] = {
        {"1080i/50 DNxHD 185", "SS_274M_I", "SS_1035M_I",
         "compressed XML: unknown signalStandard 'SS_1035M_I'"},
        {"576i/25 DV", "<audioBitRate>48000", "<audioBitRate>44100",
         "compressed XML: audio at 44100 Hz, only 48000"},
        {"1080p/25 DNxHD 185x", "<dnxhdComponentBits>10", "<dnxhdComponentBits>12",
         "compressed XML: unknown dnxhdComponentBits '12'"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.row);
        DescriptionOptions options;
        options.audioTracks = 1;
        auto texts = amt_test::describe(amt_test::exportRow(c.row), options);
        // The substitution is made in both texts at every occurrence, searching on from one past
        // each match.
        for (std::string* text : {&texts.first, &texts.second}) {
            for (size_t at = text->find(c.from); at != std::string::npos;
                 at = text->find(c.from, at + 1)) {
                text->replace(at, strlen(c.from), c.to);
            }
        }
        // All three cases share the Bad directory. Each must be refused before anything is made,
        // so entries() stays empty after every case.
        const ExportClient::Answer open = client_->openTrack(output_.path() + "/Bad", 1, texts);
        ASSERT_TRUE(open.answered);
        EXPECT_EQ(open.status, ENCODE_STATUS_FAILED);
        EXPECT_EQ(open.errorText, c.expected);
        EXPECT_EQ(output_.entries(), Entries());
    }
}

// Whatever happens to a later export, an exported clip stays as it was, and no
// file shows under a final name unless the whole clip is there.
TEST_F(MordaneEndToEndTest, AnExportNeverHarmsAnotherAndShowsOnlyWholeClips) {
    start();
    const ExportRow& row = amt_test::exportRow("576i/25 DV");
    const std::string first = output_.path() + "/Clip";
    // Closing a 10-frame clip makes Clip/ClipV01.mxf final. Opening the same directory again is
    // then refused by file name.
    ASSERT_EQ(client_->closeTrack(exportFrames(first, row, 10)).status, ENCODE_STATUS_OK);
    const ExportClient::Answer again = client_->openTrack(first, 0, amt_test::describe(row));
    EXPECT_EQ(again.status, ENCODE_STATUS_FAILED);
    EXPECT_EQ(again.errorText, "ClipV01.mxf exists already");

    // An empty clip is answered as a failure and leaves nothing.
    const int32_t empty = exportFrames(output_.path() + "/Empty", row, 0);
    const ExportClient::Answer closed = client_->closeTrack(empty);
    EXPECT_EQ(closed.status, ENCODE_STATUS_FAILED);
    EXPECT_EQ(closed.errorText, "nothing written to EmptyV01.mxf; files removed");

    // A killed export leaves its partial files only under temporary names.
    exportFrames(output_.path() + "/Killed", row, 3);
    // The process is killed while Killed is still open. The listing may then hold only the first
    // clip, the Killed directory, and a video file starting with the .partial- prefix, whatever
    // suffix follows it.
    mordane_->Kill();
    for (const std::string& entry : output_.entries()) {
        EXPECT_TRUE(entry == "Clip" || entry == "Clip/ClipV01.mxf" ||
                    entry.rfind("Killed/KilledV01.mxf.partial-", 0) == 0 || entry == "Killed")
            << entry;
    }
    // The earlier clip must still read as 10 frames after the kill.
    EXPECT_EQ(amt_test::probeStream(first + "/ClipV01.mxf").at("nb_read_frames"), "10");
}

// A disk that fills while the footer is written fails the close, and nothing
// of the clip is left.
TEST_F(MordaneEndToEndTest, AFullDiskFailsTheCloseAndLeavesNothing) {
    const ExportRow& row = amt_test::exportRow("576i/25 DV");
    constexpr int kFrames = 4;
    // The size the clip has when the disk has room: the last byte will not fit.
    uint64_t clipBytes = 0;
    {
        // The first run exports with no cap, then quits and waits for the exit, so the second
        // start() replaces a finished process.
        start();
        const std::string sized = output_.path() + "/Sized";
        ASSERT_EQ(client_->closeTrack(exportFrames(sized, row, kFrames)).status, ENCODE_STATUS_OK);
        struct stat status {};
        ASSERT_EQ(stat((sized + "/SizedV01.mxf").c_str(), &status), 0);
        clipBytes = uint64_t(status.st_size);
        ASSERT_EQ(client_->quit().status, ENCODE_STATUS_OK);
        ASSERT_EQ(mordane_->WaitForExit(kExitWaitMs), 0);
    }
    // A cap one byte below the measured size lets the frames be written but not the whole file. If
    // the clip measured N bytes, the cap is N - 1. The failed close must remove Full entirely
    // while Sized stays.
    start(clipBytes - 1);
    const int32_t id = exportFrames(output_.path() + "/Full", row, kFrames);
    const ExportClient::Answer closed = client_->closeTrack(id);
    EXPECT_EQ(closed.status, ENCODE_STATUS_FAILED);
    EXPECT_EQ(closed.errorText, "cannot finish FullV01.mxf: File too large; files removed");
    EXPECT_EQ(output_.entries(), (Entries{"Sized", "Sized/SizedV01.mxf"}));
}

// Descriptions that would crash the parser or keep it busy past the client's
// time-out are answered with a text.
TEST_F(MordaneEndToEndTest, HostileDescriptionsAreAnswered) {
    start();
    const auto texts = amt_test::describe(amt_test::exportRow("576i/25 DV"));
    std::string deep;
    std::string wide = "<AmtMediaAttributes";
    // deep is 50000 nested "<a>" tags, 150000 bytes. wide is one start tag with 500000 empty
    // attributes, 19 + 2500000 bytes. Both exceed 65536, so each is refused on length while the
    // second text stays valid.
    for (int i = 0; i < 50000; ++i) {
        deep += "<a>";
    }
    for (int i = 0; i < 500000; ++i) {
        wide += " a=''";
    }
    for (const std::string* text : {&deep, &wide}) {
        const ExportClient::Answer open =
            client_->openTrack(output_.path() + "/Hostile", 0, {*text, texts.second});
        ASSERT_TRUE(open.answered);
        EXPECT_EQ(open.status, ENCODE_STATUS_FAILED);
        EXPECT_EQ(open.errorText, "compressed XML: longer than 65536 bytes");
    }
    EXPECT_EQ(output_.entries(), Entries());
}

}  // namespace
