// The export road end to end: stand-in host -> Castrel.node -> the Mordane it starts -> the
// toolkit stand-in, with the written files checked by ffprobe.
#include <grp.h>
#include <sched.h>
#include <sys/fsuid.h>
#include <sys/mount.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <limits>
#include <map>
#include <thread>

#include "amt-toolkit/tests/support/TestMedia.h"
#include "host/TimeCode.h"
#include "host/TrackManager.h"
#include "castrel/tests/CastrelFixture.h"
#include "encoder-channel/tests/support/ChannelTestEnvironment.h"
#include "tools/testing/FatTestFolder.h"

namespace {

constexpr int kFrames = 10;

std::vector<std::string> names_in(const std::string& directory) {
    std::vector<std::string> names;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(directory, error)) {
        names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

// The process's current folder, taken back when the test ends: tests that move the host about.
class WorkingFolderRestored {
public:
    WorkingFolderRestored() : saved_(getcwd(path_, sizeof path_) != nullptr) {}
    ~WorkingFolderRestored() {
        if (saved_) {
            EXPECT_EQ(chdir(path_), 0);
        }
    }
    WorkingFolderRestored(const WorkingFolderRestored&) = delete;
    WorkingFolderRestored& operator=(const WorkingFolderRestored&) = delete;
    bool saved() const { return saved_; }

private:
    char path_[PATH_MAX];
    bool saved_;
};

// Decoded 16-bit samples of a mono audio file.
std::vector<int16_t> decoded_audio(const std::string& path) {
    int exit_code = 0;
    const std::string bytes =
        amt_test::runCommand("ffmpeg -v error -i '" + path + "' -f s16le -", exit_code);
    std::vector<int16_t> samples(bytes.size() / 2);
    std::memcpy(samples.data(), bytes.data(), samples.size() * 2);
    return samples;
}

// The MD5 of a track file's essence as stored, packet by packet: equal for equal frames or
// samples, whatever the file's identifiers and times.
std::string essence_md5(const std::string& path) {
    int exit_code = 0;
    const std::string md5 = amt_test::runCommand(
        "ffmpeg -v error -i '" + path + "' -map 0 -c copy -f md5 -", exit_code);
    EXPECT_EQ(exit_code, 0) << path;
    return md5;
}

// The essence MD5 of each track file of clip <directory>/<base>V01.mxf, A01.mxf ...
std::vector<std::string> clip_md5s(const std::string& directory, const std::string& base,
                                   int audio_tracks) {
    std::vector<std::string> md5s{essence_md5(directory + "/" + base + "V01.mxf")};
    for (int track = 1; track <= audio_tracks; ++track) {
        md5s.push_back(essence_md5(directory + "/" + base + "A0" + std::to_string(track) + ".mxf"));
    }
    return md5s;
}

class CastrelExportTest : public CastrelTest {
protected:
    // One whole export run of a row with the source's channels 1 and 3 ticked.
    void export_clip(SequentialOutputNode* node, int row, const std::string& clip, int frames) {
        export_to(node, row, output(clip), frames);
    }

    // The same for the clip folder the host names path, which the host lists so.
    void export_to(SequentialOutputNode* node, int row, const std::string& path, int frames) {
        choose(node, row, {1, 3});
        node->audio_source = &source_;
        ASSERT_TRUE(node->StartOutput()) << all_messages();
        TimeCode start(10, 0, 0, 0);
        ASSERT_TRUE(node->OpenTrack(path.c_str(), 0, &start, "Tape 1", nullptr, nullptr))
            << all_messages();
        node->file_table.push_back(path);
        int width = 0;
        int height = 0;
        node->get_size(width, height);
        TestFrame frame(width, height);
        for (int f = 0; f < frames; ++f) {
            frame.paint(f);
            ASSERT_TRUE(node->WriteFrame(f, &frame)) << all_messages();
        }
        node->CloseTrack();
        node->StopOutput();
        for (const standin::Message& message : standin::messages()) {
            EXPECT_NE(message.level, standin::Level::error) << message.text;
        }
    }

    // A run of row 40 (576i/25 DV, no audio) with clip open; null when it did not start.
    SequentialOutputNode* start_dv_clip(const std::string& clip) {
        SequentialOutputNode* node = make_node();
        choose(node, 40);
        return node->StartOutput() &&
                       node->OpenTrack(clip.c_str(), 0, nullptr, nullptr, nullptr, nullptr)
                   ? node
                   : nullptr;
    }

    standin::TestAudioSource source_{48000.0, 4, 16};
};

TEST_F(CastrelExportTest, WritesDnxhdAndDvClipsWithTwoAudioChannels) {
    const struct {
        int row;
        const char* clip;
        const char* codec;
        const char* rate;
        std::vector<int> samples;  // per frame at 48 kHz
    } cases[] = {
        {3, "HdClip", "dnxhd", "25/1", std::vector<int>(kFrames, 1920)},
        {43,
         "SdClip",
         "dvvideo",
         "30000/1001",
         {1602, 1601, 1602, 1601, 1602, 1602, 1601, 1602, 1601, 1602}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.clip);
        SequentialOutputNode* node = make_node();
        export_clip(node, c.row, c.clip, kFrames);
        const std::string directory = output(c.clip);
        const std::string base = directory + "/" + c.clip;
        EXPECT_EQ(names_in(directory), (std::vector<std::string>{std::string(c.clip) + "A01.mxf",
                                                                 std::string(c.clip) + "A02.mxf",
                                                                 std::string(c.clip) + "V01.mxf"}));
        const auto video = amt_test::probeStream(base + "V01.mxf");
        EXPECT_EQ(video.at("codec_name"), c.codec);
        int width = 0;
        int height = 0;
        node->get_size(width, height);
        EXPECT_EQ(video.at("width"), std::to_string(width));
        EXPECT_EQ(video.at("height"), std::to_string(height));
        EXPECT_EQ(video.at("r_frame_rate"), c.rate);
        EXPECT_EQ(video.at("nb_read_frames"), std::to_string(kFrames));
        EXPECT_EQ(amt_test::decodeErrors(base + "V01.mxf"), "");
        EXPECT_EQ(amt_test::probeFormatTags(base + "V01.mxf").at("TAG:timecode"), "10:00:00:00");

        // Track k holds the k-th ticked channel, sample for sample, with no drift.
        const int channels[] = {0, 2};
        for (int k = 0; k < 2; ++k) {
            const std::string path = base + "A0" + std::to_string(k + 1) + ".mxf";
            const auto audio = amt_test::probeStream(path);
            EXPECT_EQ(audio.at("codec_name"), "pcm_s16le");
            EXPECT_EQ(audio.at("sample_rate"), "48000");
            const std::vector<int16_t> samples = decoded_audio(path);
            int64_t total = 0;
            for (int count : c.samples) {
                total += count;
            }
            ASSERT_EQ(int64_t(samples.size()), total);
            for (int64_t i = 0; i < total; ++i) {
                ASSERT_EQ(samples[i], standin::TestAudioSource::sample_value(channels[k], i, 16))
                    << path << " sample " << i;
            }
        }

        // The written clip reads back through the host's track manager.
        track* clip = node->GetInputTrack(directory.c_str());
        ASSERT_NE(clip, nullptr);
        EXPECT_EQ(std::string(clip->GetPath()), base + "V01.mxf");
        EXPECT_TRUE(node->FreeInputTrack(clip));
    }
    EXPECT_TRUE(encoder_children().empty());
}

TEST_F(CastrelExportTest, OverlappingRunsShareOneMordane) {
    SequentialOutputNode* first = make_node();
    SequentialOutputNode* second = make_node();
    choose(first, 40);
    choose(second, 46);
    ASSERT_TRUE(first->StartOutput()) << all_messages();
    const std::vector<pid_t> running = encoder_children();
    ASSERT_EQ(running.size(), 1u);
    ASSERT_TRUE(second->StartOutput());
    EXPECT_EQ(encoder_children(), running);

    TestFrame pal(720, 576);
    TestFrame ntsc(720, 480);
    ASSERT_TRUE(first->OpenTrack(output("First").c_str(), 0, nullptr, nullptr, nullptr, nullptr));
    ASSERT_TRUE(second->OpenTrack(output("Second").c_str(), 0, nullptr, nullptr, nullptr, nullptr));
    for (int f = 0; f < 3; ++f) {
        ASSERT_TRUE(first->WriteFrame(f, &pal)) << all_messages();
        ASSERT_TRUE(second->WriteFrame(f, &ntsc)) << all_messages();
    }
    first->CloseTrack();
    first->StopOutput();
    // The first stop leaves Mordane to the second run.
    EXPECT_EQ(encoder_children(), running);
    second->CloseTrack();
    second->StopOutput();
    EXPECT_TRUE(encoder_children().empty());
    EXPECT_EQ(amt_test::probeStream(output("First") + "/FirstV01.mxf").at("nb_read_frames"), "3");
    EXPECT_EQ(amt_test::probeStream(output("Second") + "/SecondV01.mxf").at("nb_read_frames"), "3");
    EXPECT_EQ(all_messages(), "");
    // Nothing of the channel outlives the runs, its lock files included.
    EXPECT_EQ(ChannelLeftovers(channel_), std::vector<std::string>());
}

// Two nodes share one Mordane. A node whose file was closed or refused holds no track: its writes
// and closes are refused at once, and a new file never gets an id the other node still knows, so
// the other node's clip is exactly what it would be alone.
TEST_F(CastrelExportTest, ANodeWithoutAnOpenTrackNeverReachesTheOtherNodesClip) {
    constexpr int kRow = 40;
    TestFrame frame(720, 576);
    const auto write_frames = [&](SequentialOutputNode* node, int first, int count) {
        for (int f = first; f < first + count; ++f) {
            frame.paint(f);
            ASSERT_TRUE(node->WriteFrame(f, &frame)) << all_messages();
        }
    };
    const auto open = [&](SequentialOutputNode* node, const std::string& clip) {
        return node->OpenTrack(output(clip).c_str(), 0, nullptr, nullptr, nullptr, nullptr);
    };
    const auto export_alone = [&](SequentialOutputNode* node, const std::string& clip) {
        ASSERT_TRUE(open(node, clip)) << all_messages();
        write_frames(node, 0, 4);
        node->CloseTrack();
    };
    const auto refused = [&](SequentialOutputNode* node) {
        frame.paint(99);
        EXPECT_FALSE(node->WriteFrame(99, &frame));
        EXPECT_TRUE(has_message("Castrel: Failed to write frame: no track is open"))
            << all_messages();
        node->CloseTrack();
        EXPECT_TRUE(has_message("Castrel: Failed to close track: no track is open"))
            << all_messages();
    };

    SequentialOutputNode* reference_node = make_node();
    choose(reference_node, kRow);
    ASSERT_TRUE(reference_node->StartOutput());
    export_alone(reference_node, "Reference");
    reference_node->StopOutput();
    const std::string reference = essence_md5(output("Reference") + "/ReferenceV01.mxf");
    ASSERT_FALSE(reference.empty());

    const struct {
        const char* what;
        // What the second node does while the first one's clip is open; the second node's clip
        // "B<n>" was written and closed before the first opened its own.
        std::function<void(SequentialOutputNode*, const std::string&)> second_node;
    } cases[] = {
        {"write and close after a failed open",
         [&](SequentialOutputNode* node, const std::string& clip) {
             EXPECT_FALSE(open(node, clip));
             EXPECT_TRUE(has_message("Castrel: Failed to open track: \"" + output(clip) +
                                     "\": " + clip + "V01.mxf exists already"))
                 << all_messages();
             refused(node);
         }},
        {"write and close after a close",
         [&](SequentialOutputNode* node, const std::string&) { refused(node); }},
        {"a file opened again gets an id of its own",
         [&](SequentialOutputNode* node, const std::string& clip) {
             ASSERT_TRUE(open(node, clip + "Again")) << all_messages();
             write_frames(node, 10, 2);
             node->CloseTrack();
             EXPECT_EQ(amt_test::probeStream(output(clip + "Again") + "/" + clip + "AgainV01.mxf")
                           .at("nb_read_frames"),
                       "2");
             refused(node);
         }},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        standin::clear_messages();
        const std::string first_clip = "A" + std::to_string(n);
        const std::string second_clip = "B" + std::to_string(n++);
        SequentialOutputNode* first = make_node();
        SequentialOutputNode* second = make_node();
        choose(first, kRow);
        choose(second, kRow);
        ASSERT_TRUE(second->StartOutput());
        ASSERT_TRUE(first->StartOutput());
        ASSERT_TRUE(open(second, second_clip));
        write_frames(second, 20, 1);
        second->CloseTrack();

        ASSERT_TRUE(open(first, first_clip)) << all_messages();
        write_frames(first, 0, 2);
        c.second_node(second, second_clip);
        write_frames(first, 2, 2);
        first->CloseTrack();
        second->StopOutput();
        first->StopOutput();

        const std::string first_file = output(first_clip) + "/" + first_clip + "V01.mxf";
        EXPECT_EQ(amt_test::probeStream(first_file).at("nb_read_frames"), "4");
        EXPECT_EQ(essence_md5(first_file), reference);
        EXPECT_EQ(amt_test::probeStream(output(second_clip) + "/" + second_clip + "V01.mxf")
                      .at("nb_read_frames"),
                  "1");
        EXPECT_TRUE(encoder_children().empty());
    }
}

// Two nodes of one host name one clip path, however the folder is written: the node that opens
// it second is refused at once, and the clip of the node holding it is exactly what it would be
// alone, whichever node opened first, whichever closes first, and after the refused node has
// deleted its media.
TEST_F(CastrelExportTest, AClipPathThatAnOpenTrackHoldsIsRefusedAndTheHolderGoesOn) {
    constexpr int kRow = 40;
    constexpr int kFrames = 8;
    TestFrame frame(720, 576);
    const auto start = [&] {
        SequentialOutputNode* node = make_node();
        choose(node, kRow, {1, 3});
        node->audio_source = &source_;
        EXPECT_TRUE(node->StartOutput()) << all_messages();
        return node;
    };
    const auto open = [](SequentialOutputNode* node, const std::string& path) {
        return node->OpenTrack(path.c_str(), 0, nullptr, nullptr, nullptr, nullptr);
    };
    const auto write_frames = [&](SequentialOutputNode* node, int first, int count) {
        for (int f = first; f < first + count; ++f) {
            frame.paint(f);
            ASSERT_TRUE(node->WriteFrame(f, &frame)) << all_messages();
        }
    };

    SequentialOutputNode* reference_node = start();
    ASSERT_TRUE(open(reference_node, output("Reference"))) << all_messages();
    write_frames(reference_node, 0, kFrames);
    reference_node->CloseTrack();
    reference_node->StopOutput();
    const std::vector<std::string> reference = clip_md5s(output("Reference"), "Reference", 2);

    const struct {
        const char* what;
        bool second_node_holds;  // the node made second opens first
        // The refused node's path: the test's folder, infix, the clip's name, suffix.
        const char* infix;
        const char* suffix;
        bool refused_closes_first;
    } cases[] = {
        {"first holds, same spelling, refused closes last", false, "/", "", false},
        {"first holds, trailing slash, refused closes first", false, "/", "/", true},
        {"second holds, dot folder, refused closes last", true, "/./", "", false},
        {"second holds, doubled slashes, refused closes first", true, "//", "//", true},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string name = "Same" + std::to_string(n++);
        const std::string held = output(name);
        const std::string spelled = home_.path() + c.infix + name + c.suffix;
        SequentialOutputNode* first = start();
        SequentialOutputNode* second = start();
        SequentialOutputNode* holder = c.second_node_holds ? second : first;
        SequentialOutputNode* refused = c.second_node_holds ? first : second;
        standin::clear_messages();

        ASSERT_TRUE(open(holder, held)) << all_messages();
        holder->file_table.push_back(held);
        write_frames(holder, 0, kFrames / 2);
        EXPECT_FALSE(open(refused, spelled));
        refused->file_table.push_back(spelled);
        std::string headline;
        for (const standin::Message& message : standin::messages()) {
            if (message.level == standin::Level::error) {
                headline = message.text;
            }
        }
        EXPECT_EQ(headline,
                  "Castrel: Failed to open track: \"" + spelled + "\": the clip is open already")
            << all_messages();
        EXPECT_TRUE(has_message("For file: \"" + spelled + "\"")) << all_messages();
        frame.paint(99);
        EXPECT_FALSE(refused->WriteFrame(0, &frame));
        write_frames(holder, kFrames / 2, kFrames / 2);
        if (c.refused_closes_first) {
            refused->CloseTrack();
        }
        holder->CloseTrack();
        if (!c.refused_closes_first) {
            refused->CloseTrack();
        }
        refused->StopOutput();
        holder->StopOutput();
        standin::clear_messages();
        EXPECT_FALSE(refused->DeleteOutputFiles());
        EXPECT_EQ(all_messages(), "Castrel: failed to delete file: \"" + spelled +
                                      "\": the folder holds files the export did not write: \"" +
                                      name + "A01.mxf\", \"" + name + "A02.mxf\" and \"" + name +
                                      "V01.mxf\"\n");

        EXPECT_EQ(names_in(held),
                  (std::vector<std::string>{name + "A01.mxf", name + "A02.mxf", name + "V01.mxf"}));
        EXPECT_EQ(clip_md5s(held, name, 2), reference);
        EXPECT_TRUE(encoder_children().empty());
    }
}

// Mordane lost in the middle of an export: killed, or stopped so that it never answers.
TEST_F(CastrelExportTest, LosingMordaneEndsTheExportCleanlyAndTheNextExportStartsAfresh) {
    const struct {
        int signal;
        const char* failure;
    } cases[] = {
        {SIGKILL, "Castrel: Failed to write frame: Mordane has ended: killed by signal 9 (Killed)"},
        {SIGSTOP, "Castrel: Failed to write frame: no answer from Mordane within 500 ms"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.failure);
        standin::clear_messages();
        SequentialOutputNode* node = make_node();
        choose(node, 40, {1});
        node->audio_source = &source_;
        ASSERT_TRUE(node->StartOutput());
        const std::string clip = output("Lost" + std::to_string(c.signal));
        ASSERT_TRUE(node->OpenTrack(clip.c_str(), 0, nullptr, nullptr, nullptr, nullptr));
        TestFrame frame(720, 576);
        ASSERT_TRUE(node->WriteFrame(0, &frame));
        const std::vector<pid_t> running = encoder_children();
        ASSERT_EQ(running.size(), 1u);
        // A short wait for answers from here on, so that a stopped Mordane is given up soon.
        qvrv_set_key("QV_AMT_ENCODE_TIMEOUT_MS", "500");
        ASSERT_EQ(kill(running[0], c.signal), 0);
        // Wait until the signal has taken effect.
        const char settled = c.signal == SIGKILL ? 'Z' : 'T';
        while (process_state(running[0]) != settled) {
            usleep(1000);
        }
        EXPECT_FALSE(node->WriteFrame(1, &frame));
        EXPECT_TRUE(has_message(c.failure)) << all_messages();
        EXPECT_TRUE(has_message("For file: \"" + clip + "\"")) << all_messages();
        // Mordane is gone and reaped, and nothing half written is left.
        EXPECT_TRUE(encoder_children().empty());
        EXPECT_FALSE(std::filesystem::exists(clip)) << names_in(clip).size();
        // The run ends with clear errors, never continuing the clip.
        EXPECT_FALSE(node->WriteFrame(2, &frame));
        node->CloseTrack();
        node->StopOutput();
        EXPECT_EQ(ChannelLeftovers(channel_), std::vector<std::string>());
        qvrv_set_key("QV_AMT_ENCODE_TIMEOUT_MS", "");
    }

    standin::clear_messages();
    SequentialOutputNode* node = make_node();
    export_clip(node, 40, "Afterwards", 2);
    EXPECT_EQ(
        amt_test::probeStream(output("Afterwards") + "/AfterwardsV01.mxf").at("nb_read_frames"),
        "2");
}

// 24-bit audio in 4-byte containers goes out packed in 3 bytes, and a source that runs short
// is padded with silence to the frame's whole sample count.
TEST_F(CastrelExportTest, ShortTwentyFourBitAudioIsPaddedWithSilence) {
    standin::TestAudioSource source(48000.0, 3, 24);
    source.set_delivery_limit(1000);
    SequentialOutputNode* node = make_node();
    choose(node, 46, {1, 3});
    node->audio_source = &source;
    ASSERT_TRUE(node->StartOutput());
    ASSERT_TRUE(node->OpenTrack(output("Short").c_str(), 0, nullptr, nullptr, nullptr, nullptr));
    TestFrame frame(720, 480);
    for (int f = 0; f < 2; ++f) {
        ASSERT_TRUE(node->WriteFrame(f, &frame)) << all_messages();
    }
    // A frame of another raster is refused, and the run goes on.
    TestFrame wrong(1920, 1080);
    EXPECT_FALSE(node->WriteFrame(2, &wrong));
    EXPECT_TRUE(
        has_message("Castrel: Failed to write frame: the image is 1920 x 1080, the format "
                    "720 x 480"))
        << all_messages();
    node->CloseTrack();
    node->StopOutput();
    ASSERT_EQ(source.calls().size(), 2u);
    EXPECT_EQ(source.calls()[0].count, 1602);
    EXPECT_EQ(source.calls()[1].count, 1601);
    EXPECT_DOUBLE_EQ(source.calls()[1].seconds, 1001.0 / 30000.0);

    const int channels[] = {0, 2};
    for (int k = 0; k < 2; ++k) {
        const std::string path = output("Short") + "/ShortA0" + std::to_string(k + 1) + ".mxf";
        EXPECT_EQ(amt_test::probeStream(path).at("codec_name"), "pcm_s24le");
        int exit_code = 0;
        const std::string bytes =
            amt_test::runCommand("ffmpeg -v error -i '" + path + "' -f s24le -", exit_code);
        ASSERT_EQ(bytes.size(), size_t(1602 + 1601) * 3);
        const int64_t starts[] = {0, 1602};
        const int lengths[] = {1602, 1601};
        size_t at = 0;
        for (int f = 0; f < 2; ++f) {
            for (int j = 0; j < lengths[f]; ++j, at += 3) {
                const auto* b = reinterpret_cast<const uint8_t*>(bytes.data()) + at;
                int32_t value =
                    int32_t(uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16);
                value = (value ^ 0x800000) - 0x800000;
                const int32_t expected = j < 1000 ? standin::TestAudioSource::sample_value(
                                                        channels[k], starts[f] + j, 24)
                                                  : 0;
                ASSERT_EQ(value, expected) << path << " frame " << f << " sample " << j;
            }
        }
    }
}

// Every frame a write accepts adds its own frame's samples to every audio track, whatever its
// number: the count of frame f is s(f + 1) - s(f), negative numbers and the ends of the range
// included, so that the tracks stay in step with the video.
TEST_F(CastrelExportTest, EveryAcceptedFrameAddsItsOwnSamplesToEveryAudioTrack) {
    constexpr int kMin = std::numeric_limits<int>::min();
    constexpr int kMax = std::numeric_limits<int>::max();
    const struct {
        int row;
        int width;
        int height;
        std::vector<int> frames;
        std::vector<int> samples;  // asked of the source for each frame, in order
    } cases[] = {
        {40, 720, 576, {-1, kMax, kMin, 5}, {1920, 1920, 1920, 1920}},
        // 29.97: 1602, 1601, 1602, 1601, 1602 for frame numbers 0 to 4 modulo 5.
        {46, 720, 480, {-1, -2, kMin, kMax, -4, 0, 3}, {1602, 1601, 1602, 1602, 1601, 1602, 1601}},
        // One sample more than six frames from frame 0 carry: the tracks hold no padding frame.
        {46, 720, 480, {-1, 5, kMax, kMin, 0, 1}, {1602, 1602, 1602, 1602, 1602, 1601}},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.row);
        standin::clear_messages();
        standin::TestAudioSource source(48000.0, 2, 16);
        const std::string clip = "Numbers" + std::to_string(n++);
        SequentialOutputNode* node = make_node();
        choose(node, c.row, {1, 2});
        node->audio_source = &source;
        ASSERT_TRUE(node->StartOutput());
        ASSERT_TRUE(node->OpenTrack(output(clip).c_str(), 0, nullptr, nullptr, nullptr, nullptr));
        TestFrame frame(c.width, c.height);
        for (int f : c.frames) {
            EXPECT_TRUE(node->WriteFrame(f, &frame)) << f << "\n" << all_messages();
        }
        node->CloseTrack();
        node->StopOutput();
        EXPECT_EQ(all_messages(), "");
        std::vector<int> asked;
        for (const auto& call : source.calls()) {
            asked.push_back(call.count);
        }
        EXPECT_EQ(asked, c.samples);
        int64_t total = 0;
        for (int count : c.samples) {
            total += count;
        }
        const std::string base = output(clip) + "/" + clip;
        EXPECT_EQ(amt_test::probeStream(base + "V01.mxf").at("nb_read_frames"),
                  std::to_string(c.frames.size()));
        for (const char* track : {"A01.mxf", "A02.mxf"}) {
            EXPECT_EQ(int64_t(decoded_audio(base + track).size()), total) << track;
        }
    }
}

// Samples at 48 kHz before frame k >= 0 at numerator / denominator frames a second, rounded to
// the nearest.
int64_t samples_before(int64_t k, int64_t numerator, int64_t denominator) {
    return (2 * 48000 * denominator * k + numerator) / (2 * numerator);
}

// Checks that the 16-bit audio track file at path holds exactly `samples` values, the source's
// channel from its sample `first` on but where `silent` says a sample is silence.
void expect_track_samples(const std::string& path, int channel, int64_t first, int64_t samples,
                          const std::function<bool(int64_t)>& silent = nullptr) {
    std::vector<uint8_t> stored;
    amt_test::readStoredPackets(path, &stored);
    ASSERT_EQ(int64_t(stored.size()), samples * 2) << path;
    for (int64_t i = 0; i < samples; ++i) {
        int16_t value = 0;
        std::memcpy(&value, stored.data() + i * 2, 2);
        const int32_t expected =
            silent && silent(i) ? 0
                                : standin::TestAudioSource::sample_value(channel, first + i, 16);
        if (value != expected) {
            FAIL() << path << " sample " << i << " is " << value << ", not " << expected;
        }
    }
}

// An export row and its exact frame rate.
struct FrameRateOfRow {
    int row;
    int64_t numerator;
    int64_t denominator;
};

class CastrelCadenceTest : public CastrelExportTest {
protected:
    struct Run {
        int start;
        int frames;
    };

    // Exports each run as a clip of its own in one export run of the row, with the source's
    // channels 1 and 3 ticked, and checks that the clip's video has the run's frames and each
    // of its two audio tracks exactly their samples, the source's in order.
    void export_runs(const FrameRateOfRow& rate, const std::vector<Run>& runs) {
        standin::clear_messages();
        SequentialOutputNode* node = make_node();
        choose(node, rate.row, {1, 3});
        node->audio_source = &source_;
        ASSERT_TRUE(node->StartOutput()) << all_messages();
        int width = 0;
        int height = 0;
        node->get_size(width, height);
        TestFrame frame(width, height);
        const int channels[] = {0, 2};
        for (const Run& run : runs) {
            const std::string clip = "Cadence" + std::to_string(rate.numerator) + "_" +
                                     std::to_string(run.start) + "_" + std::to_string(run.frames);
            SCOPED_TRACE(clip);
            ASSERT_TRUE(
                node->OpenTrack(output(clip).c_str(), 0, nullptr, nullptr, nullptr, nullptr));
            for (int f = run.start; f < run.start + run.frames; ++f) {
                ASSERT_TRUE(node->WriteFrame(f, &frame)) << all_messages();
            }
            node->CloseTrack();
            const std::string base = output(clip) + "/" + clip;
            EXPECT_EQ(amt_test::readStoredPackets(base + "V01.mxf"), run.frames);
            const int64_t first = samples_before(run.start, rate.numerator, rate.denominator);
            const int64_t samples =
                samples_before(run.start + run.frames, rate.numerator, rate.denominator) - first;
            for (int k = 0; k < 2; ++k) {
                expect_track_samples(base + "A0" + std::to_string(k + 1) + ".mxf", channels[k],
                                     first, samples);
            }
            std::filesystem::remove_all(output(clip));
        }
        node->StopOutput();
        EXPECT_EQ(all_messages(), "");
    }

    // 480i/29.97 DV, the cheapest row of its rate, and 720p/59.94 DNxHD 145.
    static constexpr FrameRateOfRow ntsc{43, 30000, 1001};
    static constexpr FrameRateOfRow ntsc_double{24, 60000, 1001};
};

// A clip's audio tracks end with its video whatever frame it starts at: every track holds exactly
// the samples its frames carried, for every start of the five-frame cadence and every length up
// to 10 at 29.97 and 59.94.
TEST_F(CastrelCadenceTest, AudioTracksEndWithTheVideoWhateverFrameAClipStartsAt) {
    std::vector<Run> table;
    for (int start = 0; start < 5; ++start) {
        for (int frames = 1; frames <= 10; ++frames) {
            table.push_back({start, frames});
        }
    }
    for (const FrameRateOfRow& rate : {ntsc, ntsc_double}) {
        SCOPED_TRACE(rate.numerator);
        export_runs(rate, table);
    }
}

// And over a long run, without drift: 10,004 frames from frame 2 carry one sample more than
// 10,004 frames from frame 0.
TEST_F(CastrelCadenceTest, AudioTracksOfALongRunEndWithTheVideo) {
    export_runs(ntsc, {{2, 10004}});
}

// An audio source that answers an error for a frame gives that frame silence, and each export
// says so once, with the first such frame.
TEST_F(CastrelExportTest, AnAudioSourceErrorGivesSilenceAndOneWarningAnExport) {
    struct FailingSource : standin::TestAudioSource {
        FailingSource() : TestAudioSource(48000.0, 4, 16) {}
        int get_audio_samples(double seconds, void* buffer, int count,
                              qv_audio_info_str* format) override {
            // The samples are in the buffer, and yet the answer is an error.
            const int delivered =
                TestAudioSource::get_audio_samples(seconds, buffer, count, format);
            const long frame = std::lround(seconds * 30000.0 / 1001.0);
            return std::count(failing.begin(), failing.end(), frame) != 0 ? -1 : delivered;
        }
        std::vector<long> failing;
    } source;
    const struct {
        std::vector<long> failing;
        int frames;
        const char* warning;
    } exports[] = {
        {{3, 5},
         7,
         "Castrel: the audio source answered an error for frame 3; this and any later such frame "
         "of the export get silence"},
        {{1},
         2,
         "Castrel: the audio source answered an error for frame 1; this and any later such frame "
         "of the export get silence"},
    };
    const int channels[] = {0, 2};
    SequentialOutputNode* node = make_node();
    choose(node, 43, {1, 3});
    node->audio_source = &source;
    TestFrame frame(720, 480);
    int n = 0;
    for (const auto& e : exports) {
        SCOPED_TRACE(e.warning);
        standin::clear_messages();
        source.failing = e.failing;
        const std::string clip = "SourceError" + std::to_string(n++);
        ASSERT_TRUE(node->StartOutput());
        ASSERT_TRUE(node->OpenTrack(output(clip).c_str(), 0, nullptr, nullptr, nullptr, nullptr));
        for (int f = 0; f < e.frames; ++f) {
            ASSERT_TRUE(node->WriteFrame(f, &frame)) << all_messages();
        }
        node->CloseTrack();
        node->StopOutput();
        EXPECT_EQ(all_messages(), std::string(e.warning) + "\n");
        const auto silent = [&](int64_t i) {
            for (long f : e.failing) {
                if (i >= samples_before(f, 30000, 1001) && i < samples_before(f + 1, 30000, 1001)) {
                    return true;
                }
            }
            return false;
        };
        for (int k = 0; k < 2; ++k) {
            expect_track_samples(output(clip) + "/" + clip + "A0" + std::to_string(k + 1) + ".mxf",
                                 channels[k], 0, samples_before(e.frames, 30000, 1001), silent);
        }
    }
}

// Calls the export cannot carry out are refused with a text that says why, and leave the clip as
// it was.
TEST_F(CastrelExportTest, RefusedCallsSayWhatIsWrong) {
    struct NoImage : IBuffer {
        _image_str* get_image() override { return nullptr; }
    };
    SequentialOutputNode* node = make_node();
    choose(node, 40);
    const std::string clip = output("Refusals");
    EXPECT_FALSE(node->OpenTrack(clip.c_str(), 0, nullptr, nullptr, nullptr, nullptr));
    EXPECT_TRUE(has_message("Castrel: Failed to open track: no export is running"))
        << all_messages();
    EXPECT_TRUE(encoder_children().empty());

    ASSERT_TRUE(node->StartOutput());
    ASSERT_TRUE(node->OpenTrack(clip.c_str(), 0, nullptr, nullptr, nullptr, nullptr));
    TestFrame without_pixels(720, 576);
    uint16_t* const pixels = without_pixels.get_image()->pixels;
    without_pixels.get_image()->pixels = nullptr;
    NoImage no_image;
    const struct {
        IBuffer* buffer;
        const char* text;
    } cases[] = {
        {nullptr, "Castrel: Failed to write frame: no frame was given"},
        {&no_image, "Castrel: Failed to write frame: the frame holds no image"},
        {&without_pixels, "Castrel: Failed to write frame: the image has no pixels"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        standin::clear_messages();
        EXPECT_FALSE(node->WriteFrame(0, c.buffer));
        EXPECT_TRUE(has_message(c.text)) << all_messages();
        EXPECT_TRUE(has_message("For file: \"" + clip + "\"")) << all_messages();
    }
    without_pixels.get_image()->pixels = pixels;
    ASSERT_TRUE(node->WriteFrame(0, &without_pixels)) << all_messages();
    node->CloseTrack();
    node->StopOutput();
    EXPECT_EQ(amt_test::probeStream(clip + "/RefusalsV01.mxf").at("nb_read_frames"), "1");
}

// Written media is deleted again without touching what the directory held before; the folder
// stays for it, and the answer says so.
TEST_F(CastrelExportTest, DeletingTheMediaKeepsFilesThatWereThereBefore) {
    const std::string directory = output("Existing");
    std::filesystem::create_directory(directory);
    { std::ofstream(directory + "/notes.txt") << "mine"; }
    SequentialOutputNode* node = make_node();
    export_clip(node, 40, "Existing", 1);
    standin::clear_messages();
    EXPECT_EQ(names_in(directory).size(), 4u);
    EXPECT_FALSE(node->DeleteOutputFiles());
    EXPECT_EQ(names_in(directory), std::vector<std::string>{"notes.txt"});
    EXPECT_EQ(all_messages(),
              "Castrel: failed to delete file: \"" + directory +
                  "\": the folder holds files the export did not write: \"notes.txt\"\n");
}

// The folder an export made goes with its media, and with the host's flag for a parent it made
// (bit 27) the parent too, but only while nothing else is in it, however the folder's path ends.
TEST_F(CastrelExportTest, DeletingTheMediaRemovesTheFolderItMadeAndAnEmptyParent) {
    constexpr unsigned own_parent = 1u << 27;
    const struct {
        bool parent_holds_more;
        const char* ending;  // of the folder's path
    } cases[] = {{false, ""}, {true, ""}, {false, "/"}, {true, "/"}, {false, "//"}};
    for (const auto& c : cases) {
        const bool parent_holds_more = c.parent_holds_more;
        const std::string ending = c.ending;
        SCOPED_TRACE(std::string(parent_holds_more ? "parent holds another file" : "parent empty") +
                     ", ending '" + ending + "'");
        const std::string parent =
            output((parent_holds_more ? "Busy" : "Quiet") + std::to_string(ending.size()));
        std::filesystem::create_directory(parent);
        if (parent_holds_more) {
            std::ofstream(parent + "/notes.txt") << "mine";
        }
        SequentialOutputNode* node = make_node();
        export_clip(node, 40, std::filesystem::path(parent).filename().string() + "/Clip" + ending,
                    1);
        standin::clear_messages();
        node->set_flags(0, own_parent | 1u);
        EXPECT_TRUE(node->DeleteOutputFiles()) << all_messages();
        EXPECT_FALSE(std::filesystem::exists(parent + "/Clip"));
        EXPECT_EQ(std::filesystem::exists(parent), parent_holds_more);
        EXPECT_EQ(node->get_flags(0), 1u);
        EXPECT_TRUE(node->file_table.empty());
        EXPECT_EQ(all_messages(), "");
    }
}

// Another program's file in the clip's folder is not the export's, whatever its name and
// whenever it was saved: neither the discard after a lost Mordane, nor a close that fails over it,
// nor the deletion of the media removes it or changes it, nor its folder.
TEST_F(CastrelExportTest, AnotherProgramsFileInTheClipFolderSurvivesEveryEnding) {
    enum class Saved { before, during };
    enum class Ending { closed, mordane_killed, left_open_at_stop };
    const struct {
        const char* name;  // "@" stands for the clip's name
        Saved saved;
        bool folder_existed;
    } files[] = {
        {"saved.txt", Saved::during, false},
        {"saved.txt", Saved::during, true},
        {"notes.txt", Saved::before, true},
        {"@V01.mxf", Saved::during, false},
        {"@A01.mxf", Saved::before, true},
        {"@V01.mxf.partial-1-1", Saved::during, false},
        {"@A01.mxf.partial-1-1", Saved::before, true},
    };
    const struct {
        const char* what;
        Ending ending;
    } endings[] = {
        {"closed", Ending::closed},
        {"Mordane killed", Ending::mordane_killed},
        {"left open at the stop", Ending::left_open_at_stop},
    };
    int n = 0;
    for (const auto& file : files) {
        const std::string pattern = file.name;
        const size_t at = pattern.find('@');
        // A final name of the clip that is taken refuses the clip before it writes anything, so
        // one ending is enough there.
        const bool name_taken = file.saved == Saved::before && at != std::string::npos &&
                                pattern.find(".partial") == std::string::npos;
        for (const auto& e : endings) {
            const std::string name = "Saved" + std::to_string(n++);
            SCOPED_TRACE(pattern + ", " + e.what + ", " + name);
            const std::string foreign = at == std::string::npos
                                            ? pattern
                                            : pattern.substr(0, at) + name + pattern.substr(at + 1);
            const std::string clip = output(name);
            const auto save_foreign = [&] { std::ofstream(clip + "/" + foreign) << "mine"; };
            if (file.folder_existed) {
                std::filesystem::create_directory(clip);
            }
            if (file.saved == Saved::before) {
                save_foreign();
            }
            standin::clear_messages();
            SequentialOutputNode* node = make_node();
            choose(node, 40, {1});
            node->audio_source = &source_;
            ASSERT_TRUE(node->StartOutput());
            node->file_table.push_back(clip);
            const bool opened =
                node->OpenTrack(clip.c_str(), 0, nullptr, nullptr, nullptr, nullptr);
            ASSERT_EQ(opened, !name_taken) << all_messages();
            TestFrame frame(720, 576);
            for (int f = 0; opened && f < 3; ++f) {
                ASSERT_TRUE(node->WriteFrame(f, &frame)) << all_messages();
            }
            if (file.saved == Saved::during) {
                save_foreign();
            }
            if (opened && e.ending == Ending::mordane_killed) {
                const std::vector<pid_t> running = encoder_children();
                ASSERT_EQ(running.size(), 1u);
                ASSERT_EQ(kill(running[0], SIGKILL), 0);
                // Until every thread of it is gone, without reaping it.
                siginfo_t ended{};
                while (waitid(P_PID, id_t(running[0]), &ended, WEXITED | WNOHANG | WNOWAIT) == 0 &&
                       ended.si_pid != running[0]) {
                    usleep(1000);
                }
                EXPECT_FALSE(node->WriteFrame(3, &frame));
                EXPECT_TRUE(
                    has_message("Castrel: Failed to write frame: Mordane has ended: "
                                "killed by signal 9 (Killed)"))
                    << all_messages();
            } else {
                for (int f = 3; opened && f < 6; ++f) {
                    ASSERT_TRUE(node->WriteFrame(f, &frame)) << all_messages();
                }
            }
            if (e.ending != Ending::left_open_at_stop) {
                node->CloseTrack();
            }
            node->StopOutput();
            const bool clip_whole =
                opened && e.ending != Ending::mordane_killed && foreign != name + "V01.mxf";
            if (clip_whole) {
                // Closed by the node or by Mordane as it ended: the clip took its names.
                EXPECT_EQ(amt_test::probeStream(clip + "/" + name + "V01.mxf").at("nb_read_frames"),
                          "6");
            }
            node->DeleteOutputFiles();
            EXPECT_EQ(names_in(clip), std::vector<std::string>{foreign});
            std::ifstream saved(clip + "/" + foreign);
            EXPECT_EQ(std::string(std::istreambuf_iterator<char>(saved), {}), "mine");
            if (name_taken) {
                break;
            }
        }
    }
}

// A toolkit that cannot be loaded fails the start with Mordane's reason; the failed start
// leaves nothing behind, so the next one begins afresh.
TEST_F(CastrelExportTest, AFailedStartLeavesAFreshState) {
    qvrv_set_key("QV_AMT_BIN_PATH", (home_.path() + "/no-toolkit").c_str());
    SequentialOutputNode* node = make_node();
    choose(node, 40);
    EXPECT_FALSE(node->StartOutput());
    EXPECT_EQ(all_messages(), "Castrel: Failed to initialze AMT: Error loading AMT dll\n");
    EXPECT_TRUE(encoder_children().empty());
    node->StopOutput();

    standin::clear_messages();
    qvrv_set_key("QV_AMT_BIN_PATH", AMT_TOOLKIT_DIR);
    export_clip(node, 40, "Retried", 1);
    EXPECT_EQ(amt_test::probeStream(output("Retried") + "/RetriedV01.mxf").at("nb_read_frames"),
              "1");
}

// Another host process of the machine: a copy of this test process that runs `work` with the
// loaded plug-in and ends with its result as exit code. It can tell the test one number and wait
// for one from it.
class HostProcess {
public:
    explicit HostProcess(const std::function<bool(HostProcess&)>& work) {
        if (pipe(to_test_) != 0 || pipe(to_host_) != 0) {
            return;
        }
        pid_ = fork();
        if (pid_ == 0) {
            _exit(work(*this) ? 0 : 1);
        }
    }
    ~HostProcess() {
        if (pid_ > 0) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
        for (int fd : {to_test_[0], to_test_[1], to_host_[0], to_host_[1]}) {
            if (fd >= 0) {
                close(fd);
            }
        }
    }

    pid_t pid() const { return pid_; }
    // The host's side.
    void tell_test(long value) { send(to_test_[1], value); }
    long wait_for_test() { return receive(to_host_[0]); }
    // The test's side.
    void tell_host(long value) { send(to_host_[1], value); }
    long wait_for_host() { return receive(to_test_[0]); }
    // The exit code once it has ended: 128 + the signal for a killed host.
    int wait_for_end() {
        int status = 0;
        const pid_t ended = pid_ > 0 ? waitpid(pid_, &status, 0) : -1;
        pid_ = -1;
        return ended < 0 ? -1 : WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }

private:
    static void send(int fd, long value) {
        if (write(fd, &value, sizeof value) != ssize_t(sizeof value)) {
            value = -1;
        }
    }
    static long receive(int fd) {
        long value = -1;
        return read(fd, &value, sizeof value) == ssize_t(sizeof value) ? value : -1;
    }

    int to_test_[2] = {-1, -1};
    int to_host_[2] = {-1, -1};
    pid_t pid_ = -1;
};

// Each file of a folder with what it holds.
std::map<std::string, std::string> contents_of(const std::string& directory) {
    std::map<std::string, std::string> contents;
    for (const std::string& name : names_in(directory)) {
        std::ifstream file(directory + "/" + name, std::ios::binary);
        contents[name] = std::string(std::istreambuf_iterator<char>(file), {});
    }
    return contents;
}

// Each file of a folder with its size and a hash of what it holds, which a failure can show.
std::map<std::string, std::string> fingerprints_of(const std::string& directory) {
    std::map<std::string, std::string> fingerprints;
    for (const auto& file : contents_of(directory)) {
        fingerprints[file.first] = std::to_string(file.second.size()) + " bytes, hash " +
                                   std::to_string(std::hash<std::string>()(file.second));
    }
    return fingerprints;
}

// The host's way to clear a render of an earlier session: the clip's own media goes, known by its
// name and by what it holds, and then the clip can be rendered again. Nothing else in the folder
// goes (another program's text, a text named like a track file, another clip's media under the
// name of one of the clip's tracks or its own), and the answer says that the folder stays for it;
// a folder holding nothing else goes, and the answer is true. The same after an open refused over
// the earlier render.
TEST_F(CastrelExportTest, AnEarlierSessionsRenderIsDeletedAndRenderedAgain) {
    const struct {
        bool open_first;
        bool others;
    } cases[] = {{false, true}, {false, false}, {true, true}, {true, false}};
    int n = 0;
    for (const auto& c : cases) {
        const std::string name = "Earlier" + std::to_string(n);
        const std::string other = "Another" + std::to_string(n++);
        SCOPED_TRACE(name + (c.open_first ? ", opened first" : "") +
                     (c.others ? ", with other files" : ""));
        const std::string clip = output(name);
        HostProcess earlier([&](HostProcess&) {
            export_clip(make_node(), 40, name, 3);
            export_clip(make_node(), 40, other, 2);
            return !HasFailure();
        });
        ASSERT_EQ(earlier.wait_for_end(), 0);
        ASSERT_EQ(names_in(clip).size(), 3u);
        std::map<std::string, std::string> kept;
        if (c.others) {
            const std::string from = output(other) + "/" + other;
            std::filesystem::copy_file(from + "V01.mxf", clip + "/" + other + "V01.mxf");
            std::filesystem::copy_file(from + "A01.mxf", clip + "/" + name + "A03.mxf");
            { std::ofstream(clip + "/notes.txt") << "mine"; }
            { std::ofstream(clip + "/" + name + "A04.mxf") << "named like a track"; }
            kept = contents_of(clip);
            for (const char* track : {"V01.mxf", "A01.mxf", "A02.mxf"}) {
                kept.erase(name + track);
            }
        }

        standin::clear_messages();
        SequentialOutputNode* node = make_node();
        node->file_table.push_back(clip);
        if (c.open_first) {
            choose(node, 40, {1, 3});
            node->audio_source = &source_;
            ASSERT_TRUE(node->StartOutput());
            EXPECT_FALSE(node->OpenTrack(clip.c_str(), 0, nullptr, nullptr, nullptr, nullptr));
            EXPECT_TRUE(has_message("Castrel: Failed to open track: \"" + clip + "\": " + name +
                                    "V01.mxf exists already"))
                << all_messages();
            node->StopOutput();
            standin::clear_messages();
        }
        EXPECT_EQ(node->DeleteOutputFiles(), !c.others);
        EXPECT_EQ(all_messages(),
                  c.others ? "Castrel: failed to delete file: \"" + clip +
                                 "\": the folder holds files the export did not write: \"" + other +
                                 "V01.mxf\", \"" + name + "A03.mxf\", \"" + name +
                                 "A04.mxf\" and \"notes.txt\"\n"
                           : "");
        EXPECT_EQ(std::filesystem::exists(clip), c.others);
        EXPECT_EQ(contents_of(clip), kept);

        standin::clear_messages();
        export_clip(node, 40, name, 2);
        EXPECT_EQ(amt_test::probeStream(clip + "/" + name + "V01.mxf").at("nb_read_frames"), "2");
        EXPECT_EQ(names_in(clip).size(), kept.size() + 3);
    }
}

// This thread's file access as another user's, root's rights gone while it lasts, so that a test
// run as root meets permissions as that user does, in this very process.
class FileAccessAs {
public:
    explicit FileAccessAs(uid_t user)
        : user_(user), saved_group_(setfsgid(user)), saved_user_(setfsuid(user)) {}
    ~FileAccessAs() {
        setfsuid(uid_t(saved_user_));
        setfsgid(gid_t(saved_group_));
    }
    FileAccessAs(const FileAccessAs&) = delete;
    FileAccessAs& operator=(const FileAccessAs&) = delete;

    // Whether the change took (it needs CAP_SETUID and CAP_SETGID).
    bool taken() const { return setfsuid(uid_t(-1)) == int(user_); }

private:
    uid_t user_;
    int saved_group_;
    int saved_user_;
};

// A clip folder the user may list but not change (mode 0500, the user's own), may neither list
// nor search (0500, another user's), or cannot even look at (its parent cannot be searched): each
// of the export's files that stays, the node's own or an earlier session's, is named once, in its
// folder, with the system's reason, and none is called a file the export did not write; a folder
// that cannot be read or reached says so, with the reason, and that what it holds stays. Names are
// quoted, with what could break or blur the line escaped. The failed delete keeps the folder the
// node's: once the user has mended it, the same node's next delete removes the clip's files (and
// the parent the host's flag asked for at the failed one), and the clip renders again, all in this
// one host process. A test run as root deletes with the file access of the user, to whom the clip's
// folders belong.
TEST_F(CastrelExportTest, FilesThatCannotBeDeletedAreNamedWithTheReasonAndNeverCalledForeign) {
    enum class Lock { none, unwritable, unreadable, unreachable };
    constexpr uid_t user = 65534;
    constexpr uid_t stranger = 65533;
    constexpr unsigned own_parent = 1u << 27;
    const std::vector<std::string> odd_names{"a, b.txt", "esc\x1b[31m.txt", "line\nbreak.txt",
                                             "x and y.txt", "\xff\xfe.txt"};
    const std::string odd_listed =
        "\"a, b.txt\", \"esc\\x1B[31m.txt\", \"line\\nbreak.txt\", \"x and y.txt\" and "
        "\"\\xFF\\xFE.txt\"";
    const bool root = geteuid() == 0;
    if (root) {
        if (!FileAccessAs(user).taken()) {
            GTEST_SKIP() << "a test run as root cannot take another user's file access (it needs "
                            "CAP_SETUID and CAP_SETGID)";
        }
        ASSERT_EQ(chown(home_.path().c_str(), user, user), 0) << std::strerror(errno);
    }
    const auto delete_as_user = [&](SequentialOutputNode* node) {
        if (!root) {
            return node->DeleteOutputFiles();
        }
        const FileAccessAs access(user);
        return node->DeleteOutputFiles();
    };
    const struct {
        Lock lock;
        bool odd_names;
        bool earlier_session;
        bool own_parent;  // the clip's folder in a folder of its own, with the host's flag
    } cases[] = {
        {Lock::unwritable, false, false, false}, {Lock::unwritable, true, false, false},
        {Lock::none, true, false, false},        {Lock::unwritable, false, true, false},
        {Lock::unwritable, false, false, true},  {Lock::unreadable, false, false, true},
        {Lock::unreadable, true, true, false},   {Lock::unreachable, false, false, true},
    };
    int n = 0;
    for (const auto& c : cases) {
        const std::string name = "Kept" + std::to_string(n++);
        const std::string in_home = c.own_parent ? name + "Parent/" + name : name;
        const std::string parent = output(name + "Parent");
        const std::string clip = output(in_home);
        SCOPED_TRACE(in_home +
                     (c.lock == Lock::unwritable    ? ", folder of mode 0500"
                      : c.lock == Lock::unreadable  ? ", another user's folder of mode 0500"
                      : c.lock == Lock::unreachable ? ", in a folder of mode 0600"
                                                    : "") +
                     (c.odd_names ? ", with oddly named files" : "") +
                     (c.earlier_session ? ", rendered in an earlier session" : ""));
        if (c.own_parent) {
            std::filesystem::create_directory(parent);
            if (root) {
                ASSERT_EQ(chown(parent.c_str(), user, user), 0) << std::strerror(errno);
            }
        }
        SequentialOutputNode* node = make_node();
        if (c.earlier_session) {
            HostProcess earlier([&](HostProcess&) {
                export_clip(make_node(), 40, in_home, 1);
                return !HasFailure();
            });
            ASSERT_EQ(earlier.wait_for_end(), 0);
            node->file_table.push_back(clip);
        } else {
            export_clip(node, 40, in_home, 1);
        }
        if (c.odd_names) {
            for (const std::string& odd : odd_names) {
                std::ofstream(clip + "/" + odd) << "mine";
            }
        }
        if (root) {
            ASSERT_EQ(chown(clip.c_str(), user, user), 0) << std::strerror(errno);
        }
        const std::string foreign_warning = "Castrel: failed to delete file: \"" + clip +
                                            "\": the folder holds files the export did not "
                                            "write: " +
                                            odd_listed + "\n";
        const std::vector<std::string> before = names_in(clip);
        standin::clear_messages();
        if (c.own_parent) {
            node->set_flags(0, node->get_flags(0) | own_parent);
        }

        if (c.lock != Lock::none) {
            std::string warnings;
            if (c.lock == Lock::unwritable) {
                for (const char* track : {"A01.mxf", "A02.mxf", "V01.mxf"}) {
                    warnings += "Castrel: failed to delete file: \"" + clip + "/" + name + track +
                                "\": Permission denied\n";
                }
                warnings += c.odd_names ? foreign_warning
                                        : "Castrel: failed to delete file: \"" + clip +
                                              "\": the folder holds the export's own files that "
                                              "could not be deleted\n";
            } else {
                warnings = "Castrel: failed to delete file: \"" + clip +
                           "\": the folder cannot be " +
                           (c.lock == Lock::unreadable ? "read" : "reached") +
                           " (Permission denied), so what it holds stays\n";
            }
            if (c.lock == Lock::unreachable) {
                ASSERT_EQ(chmod(parent.c_str(), 0600), 0) << std::strerror(errno);
            } else {
                const uid_t owner = c.lock == Lock::unwritable ? user : stranger;
                if (root) {
                    ASSERT_EQ(chown(clip.c_str(), owner, owner), 0) << std::strerror(errno);
                }
                // The user's own folder stands for another's where the test cannot give it away.
                const mode_t locked = root || c.lock == Lock::unwritable ? 0500 : 0;
                ASSERT_EQ(chmod(clip.c_str(), locked), 0) << std::strerror(errno);
            }
            EXPECT_FALSE(delete_as_user(node));
            EXPECT_EQ(all_messages(), warnings);
            EXPECT_EQ(node->get_flags(0) & own_parent, 0u);
            if (c.lock == Lock::unreachable) {
                ASSERT_EQ(chmod(parent.c_str(), 0700), 0) << std::strerror(errno);
            } else {
                if (root) {
                    ASSERT_EQ(chown(clip.c_str(), user, user), 0) << std::strerror(errno);
                }
                ASSERT_EQ(chmod(clip.c_str(), 0700), 0) << std::strerror(errno);
            }
            EXPECT_EQ(names_in(clip), before);
            standin::clear_messages();
        }

        EXPECT_EQ(delete_as_user(node), !c.odd_names);
        EXPECT_EQ(all_messages(), c.odd_names ? foreign_warning : "");
        std::vector<std::string> foreign = c.odd_names ? odd_names : std::vector<std::string>{};
        std::sort(foreign.begin(), foreign.end());
        EXPECT_EQ(names_in(clip), foreign);
        EXPECT_EQ(std::filesystem::exists(clip), c.odd_names);
        EXPECT_EQ(std::filesystem::exists(parent), c.own_parent && c.odd_names);

        standin::clear_messages();
        std::filesystem::create_directories(std::filesystem::path(clip).parent_path());
        export_clip(node, 40, in_home, 2);
        EXPECT_EQ(amt_test::probeStream(clip + "/" + name + "V01.mxf").at("nb_read_frames"), "2");
        if (c.odd_names) {
            // The folder the host lists again is one folder, and once the user has moved the other
            // files out, the node's next delete removes it.
            standin::clear_messages();
            EXPECT_FALSE(delete_as_user(node));
            EXPECT_EQ(all_messages(), foreign_warning);
            for (const std::string& odd : odd_names) {
                std::filesystem::remove(clip + "/" + odd);
            }
            EXPECT_TRUE(delete_as_user(node)) << all_messages();
            EXPECT_FALSE(std::filesystem::exists(clip));
        }
    }
}

// A clip folder that the user locks (mode 0500), so that the node's delete fails and keeps it,
// and then mends. A test run as root deletes with the file access of an ordinary user, to whom the
// test's folders are given, for a folder of mode 0500 does not stop root.
class CastrelRetryTest : public CastrelExportTest {
protected:
    static constexpr uid_t user = 65534;
    static constexpr uid_t stranger = 65533;
    // How the clip folder is locked: the user's own of mode 0500, another user's of mode 0500
    // (which the user can neither list nor search), or in a folder of mode 0600 (which the user
    // cannot search).
    enum class Lock { unwritable, unreadable, unreachable };

    void SetUp() override {
        CastrelExportTest::SetUp();
        if (root_ && !FileAccessAs(user).taken()) {
            GTEST_SKIP() << "a test run as root cannot take another user's file access (it needs "
                            "CAP_SETUID and CAP_SETGID)";
        }
    }

    bool delete_as_user(SequentialOutputNode* node) {
        give_to_user(home_.path());
        return delete_with_users_access(node);
    }

    // The node's delete fails on the locked clip folder, which its owner then mends.
    void fail_delete_and_mend(SequentialOutputNode* node, const std::string& clip,
                              Lock lock = Lock::unwritable) {
        give_to_user(home_.path());
        const std::string parent = std::filesystem::path(clip).parent_path().string();
        if (lock == Lock::unreachable) {
            ASSERT_EQ(chmod(parent.c_str(), 0600), 0) << std::strerror(errno);
        } else {
            if (root_ && lock == Lock::unreadable) {
                ASSERT_EQ(chown(clip.c_str(), stranger, stranger), 0) << std::strerror(errno);
            }
            // The user's own folder stands for another's where the test cannot give it away.
            const mode_t locked = root_ || lock == Lock::unwritable ? 0500 : 0;
            ASSERT_EQ(chmod(clip.c_str(), locked), 0) << std::strerror(errno);
        }
        standin::clear_messages();
        EXPECT_FALSE(delete_with_users_access(node));
        EXPECT_NE(all_messages(), "");
        ASSERT_EQ(chmod(lock == Lock::unreachable ? parent.c_str() : clip.c_str(), 0700), 0)
            << std::strerror(errno);
        give_to_user(home_.path());
        standin::clear_messages();
    }

    // A node that exported clip <project>/C, whose delete of it then failed and was mended.
    SequentialOutputNode* node_after_failed_delete(const std::string& project) {
        std::filesystem::create_directories(output(project));
        SequentialOutputNode* node = make_node();
        export_clip(node, 40, project + "/C", 1);
        fail_delete_and_mend(node, output(project + "/C"));
        return node;
    }

    static std::string folder_warning(const std::string& folder, const std::string& why) {
        return "Castrel: failed to delete file: \"" + folder + "\": " + why + "\n";
    }

    const std::vector<std::string> tracks_{"CA01.mxf", "CA02.mxf", "CV01.mxf"};
    // Why a folder that holds another process's render of the clip stays.
    static constexpr const char* others_render =
        "the folder holds files the export did not write: \"CA01.mxf\", \"CA02.mxf\" and "
        "\"CV01.mxf\"";

    // The node's delete keeps the clip's tracks that clip holds now, answers false and warns once,
    // of the folder as the host's table names it (named), why it stays.
    void expect_delete_keeps(SequentialOutputNode* node, const std::string& clip,
                             const std::string& named, const std::string& why) {
        const std::map<std::string, std::string> arrived = fingerprints_of(clip);
        ASSERT_EQ(names_in(clip), tracks_);
        EXPECT_FALSE(delete_as_user(node));
        EXPECT_EQ(all_messages(), folder_warning(named, why));
        EXPECT_EQ(fingerprints_of(clip), arrived);
    }

    // Another host process's render of clip <project>/C, of one frame as the node's.
    void render_in_another_process(const std::string& project) {
        HostProcess other([&](HostProcess&) {
            export_clip(make_node(), 40, project + "/C", 1);
            return !HasFailure();
        });
        ASSERT_EQ(other.wait_for_end(), 0);
    }

private:
    bool delete_with_users_access(SequentialOutputNode* node) {
        if (!root_) {
            return node->DeleteOutputFiles();
        }
        const FileAccessAs access(user);
        return node->DeleteOutputFiles();
    }

    void give_to_user(const std::string& path) const {
        if (!root_) {
            return;
        }
        EXPECT_EQ(lchown(path.c_str(), user, user), 0) << path << ": " << std::strerror(errno);
        for (const auto& entry : std::filesystem::recursive_directory_iterator(path)) {
            EXPECT_EQ(lchown(entry.path().c_str(), user, user), 0) << entry.path();
        }
    }

    const bool root_ = geteuid() == 0;
};

// The entry a failed delete keeps is the folder it found: once the host has moved to another
// folder, where the same relative path holds another render of the clip, the retry removes the
// clip's files in the first folder alone, and the clip renders there again. The same for a clip of
// an earlier session that the host lists and for the node's own, which the host lists as another
// spelling of the relative path it was opened under.
TEST_F(CastrelRetryTest, ARelativeEntryIsTheFolderTheFailedDeleteFound) {
    const WorkingFolderRestored restored;
    ASSERT_TRUE(restored.saved());
    for (const bool earlier_session : {false, true}) {
        const std::string project = earlier_session ? "Earlier" : "Own";
        SCOPED_TRACE(earlier_session ? "an earlier session's clip" : "the node's own clip");
        const std::string relative = project + "/C";
        const std::string listed = earlier_session ? relative : "./" + relative;
        const std::string clip = output(relative);
        const std::string elsewhere = output("X/" + relative);
        std::filesystem::create_directories(output(project));
        std::filesystem::create_directories(output("X/" + project));
        HostProcess other([&](HostProcess&) {
            export_clip(make_node(), 40, "X/" + relative, 2);
            if (earlier_session) {
                export_clip(make_node(), 40, relative, 1);
            }
            return !HasFailure();
        });
        ASSERT_EQ(other.wait_for_end(), 0);
        const std::map<std::string, std::string> other_render = fingerprints_of(elsewhere);

        ASSERT_EQ(chdir(home_.path().c_str()), 0);
        standin::clear_messages();
        SequentialOutputNode* node = make_node();
        if (!earlier_session) {
            export_to(node, 40, relative, 1);
        }
        node->file_table = {listed};
        ASSERT_EQ(names_in(clip), tracks_);
        fail_delete_and_mend(node, clip);
        ASSERT_EQ(chdir(output("X").c_str()), 0);
        EXPECT_TRUE(delete_as_user(node)) << all_messages();
        EXPECT_EQ(all_messages(), "");
        EXPECT_FALSE(std::filesystem::exists(clip));
        EXPECT_EQ(fingerprints_of(elsewhere), other_render);

        ASSERT_EQ(chdir(home_.path().c_str()), 0);
        standin::clear_messages();
        export_clip(node, 40, relative, 2);
        EXPECT_EQ(amt_test::probeStream(clip + "/CV01.mxf").at("nb_read_frames"), "2");
    }
}

// What the retry may remove is what its failed delete could not: the export's files that stayed
// then, in the folder that stayed then. Another process's render in the mended folder, copies in a
// new folder at the path and a link at the path to a backup are not the export's: they stay,
// named, and the answer is false while they do; once they are gone, the entry is done.
TEST_F(CastrelRetryTest, WhatArrivesAtTheClipPathAfterAFailedDeleteStays) {
    enum class Arrival { other_render, copies_in_new_folder, link_to_backup };
    const struct {
        Arrival arrival;
        const char* why;
    } cases[] = {
        {Arrival::other_render, others_render},
        {Arrival::copies_in_new_folder,
         "the folder there now is not the one the export wrote into, so what it holds stays"},
        {Arrival::link_to_backup,
         "a link is there now instead of the folder the export wrote into, so what it leads to "
         "stays"},
    };
    int n = 0;
    for (const auto& c : cases) {
        const std::string project = "Arrival" + std::to_string(n++);
        SCOPED_TRACE(project);
        const std::string clip = output(project + "/C");
        const std::string aside = output(project + "/Aside");
        SequentialOutputNode* node = node_after_failed_delete(project);
        if (c.arrival == Arrival::other_render) {
            for (const std::string& track : tracks_) {
                std::filesystem::remove(clip + "/" + track);
            }
            HostProcess other([&](HostProcess&) {
                export_clip(make_node(), 40, project + "/C", 3);
                return !HasFailure();
            });
            ASSERT_EQ(other.wait_for_end(), 0);
        } else {
            std::filesystem::rename(clip, aside);
            if (c.arrival == Arrival::copies_in_new_folder) {
                std::filesystem::copy(aside, clip);
            } else {
                std::filesystem::create_directory_symlink(aside, clip);
            }
        }
        const std::map<std::string, std::string> arrived = fingerprints_of(clip);
        ASSERT_EQ(names_in(clip), tracks_);

        EXPECT_FALSE(delete_as_user(node));
        EXPECT_EQ(all_messages(), folder_warning(clip, c.why));
        EXPECT_EQ(fingerprints_of(clip), arrived);
        EXPECT_EQ(node->file_table, std::vector<std::string>{clip});
        if (c.arrival != Arrival::other_render) {
            EXPECT_EQ(fingerprints_of(aside), arrived);
        }

        standin::clear_messages();
        if (c.arrival == Arrival::other_render) {
            for (const std::string& track : tracks_) {
                std::filesystem::remove(clip + "/" + track);
            }
        } else {
            std::filesystem::remove_all(clip);
        }
        EXPECT_TRUE(delete_as_user(node)) << all_messages();
        EXPECT_EQ(all_messages(), "");
        EXPECT_TRUE(node->file_table.empty());
        EXPECT_FALSE(std::filesystem::exists(clip));
    }
}

// A new folder that the user makes at the clip's path after a failed delete, once the first one is
// moved away, is no obstacle while it is empty, nor once the node has rendered the clip into it:
// the retry removes it, with the node's render, and the answer is true. The folder moved away
// keeps what it holds.
TEST_F(CastrelRetryTest, ANewFolderAtTheClipPathGoesWhenEmptyOrHoldingTheNodesNextRender) {
    for (const bool rendered_again : {false, true}) {
        const std::string project = rendered_again ? "RenderedAgain" : "Empty";
        SCOPED_TRACE(project);
        const std::string clip = output(project + "/C");
        const std::string aside = output(project + "/Aside");
        SequentialOutputNode* node = node_after_failed_delete(project);
        std::filesystem::rename(clip, aside);
        const std::map<std::string, std::string> moved = fingerprints_of(aside);
        std::filesystem::create_directory(clip);
        if (rendered_again) {
            export_clip(node, 40, project + "/C", 2);
            standin::clear_messages();
        }
        EXPECT_TRUE(delete_as_user(node)) << all_messages();
        EXPECT_EQ(all_messages(), "");
        EXPECT_TRUE(node->file_table.empty());
        EXPECT_FALSE(std::filesystem::exists(clip));
        EXPECT_EQ(fingerprints_of(aside), moved);
    }
}

// A track is the export's while it is what the export closed: one that another program has
// written again in place since, with other media or with its very bytes, is that program's. It
// stays, named, and the answer is false; the clip's other tracks go.
TEST_F(CastrelExportTest, ATrackWrittenAgainInPlaceIsAnotherProgramsFile) {
    for (const bool same_bytes : {false, true}) {
        const std::string project = same_bytes ? "SameBytes" : "OtherMedia";
        SCOPED_TRACE(project);
        std::filesystem::create_directories(output(project));
        const std::string clip = output(project + "/C");
        const std::string track = clip + "/CA01.mxf";
        SequentialOutputNode* node = make_node();
        export_clip(node, 40, project + "/C", 1);
        std::string bytes = contents_of(clip).at("CA01.mxf");
        if (!same_bytes) {
            bytes = "RIFF another program's audio";
        }
        struct stat before {};
        ASSERT_EQ(stat(track.c_str(), &before), 0);
        // Later than the close by more than a tick of the file system's clock.
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        { std::ofstream(track, std::ios::binary | std::ios::trunc) << bytes; }
        struct stat after {};
        ASSERT_EQ(stat(track.c_str(), &after), 0);
        ASSERT_EQ(after.st_ino, before.st_ino);

        standin::clear_messages();
        EXPECT_FALSE(node->DeleteOutputFiles());
        EXPECT_EQ(all_messages(), "Castrel: failed to delete file: \"" + clip +
                                      "\": the folder holds files the export did not write: "
                                      "\"CA01.mxf\"\n");
        EXPECT_EQ(names_in(clip), std::vector<std::string>{"CA01.mxf"});
        EXPECT_TRUE(contents_of(clip)["CA01.mxf"] == bytes);
    }
}

// One folder that the host's table names three ways is one folder: a delete that fails on it
// warns of it and of each of its tracks once, and keeps it once; the retry after the mend removes
// it.
TEST_F(CastrelRetryTest, OneFolderNamedSeveralWaysIsWarnedOnce) {
    std::filesystem::create_directories(output("Spelled"));
    const std::string clip = output("Spelled/C");
    const std::string last = output("Spelled//C");
    SequentialOutputNode* node = make_node();
    export_clip(node, 40, "Spelled/C", 1);
    node->file_table.push_back(clip + "/");
    node->file_table.push_back(last);
    ASSERT_EQ(chmod(clip.c_str(), 0500), 0) << std::strerror(errno);
    standin::clear_messages();
    EXPECT_FALSE(delete_as_user(node));
    std::string warnings;
    for (const std::string& track : tracks_) {
        warnings +=
            "Castrel: failed to delete file: \"" + last + "/" + track + "\": Permission denied\n";
    }
    EXPECT_EQ(all_messages(),
              warnings + folder_warning(last,
                                        "the folder holds the export's own files that could "
                                        "not be deleted"));
    EXPECT_EQ(node->file_table, std::vector<std::string>{last});
    ASSERT_EQ(chmod(clip.c_str(), 0700), 0) << std::strerror(errno);
    standin::clear_messages();
    EXPECT_TRUE(delete_as_user(node)) << all_messages();
    EXPECT_FALSE(std::filesystem::exists(clip));
}

// After a failed delete the user moves the clip's folder away and makes a new one at its path,
// with copies of the tracks (times kept) or another process's render in it. The new folder is
// none of the node's: the retry, a render of the clip that is refused there and the delete after
// it keep what it holds, say so, and answer false.
TEST_F(CastrelRetryTest, ARefusedRenderMakesNoNewFolderAtAMovedClipsPathTheNodes) {
    for (const bool copies : {true, false}) {
        const std::string project = copies ? "Copies" : "OtherRender";
        SCOPED_TRACE(project);
        const std::string clip = output(project + "/C");
        const std::string aside = output(project + "/Aside");
        SequentialOutputNode* node = node_after_failed_delete(project);
        std::filesystem::rename(clip, aside);
        std::filesystem::create_directory(clip);
        if (copies) {
            for (const std::string& track : tracks_) {
                std::filesystem::copy_file(aside + "/" + track, clip + "/" + track);
                std::filesystem::last_write_time(
                    clip + "/" + track, std::filesystem::last_write_time(aside + "/" + track));
            }
        } else {
            render_in_another_process(project);
        }
        const std::map<std::string, std::string> arrived = fingerprints_of(clip);
        const std::map<std::string, std::string> moved = fingerprints_of(aside);
        ASSERT_EQ(names_in(clip), tracks_);
        const std::string stays = folder_warning(
            clip,
            "the folder there now is not the one the export wrote into, so what it holds "
            "stays");
        EXPECT_FALSE(delete_as_user(node));
        EXPECT_EQ(all_messages(), stays);

        choose(node, 40, {1, 3});
        node->audio_source = &source_;
        ASSERT_TRUE(node->StartOutput()) << all_messages();
        EXPECT_FALSE(node->OpenTrack(clip.c_str(), 0, nullptr, nullptr, nullptr, nullptr));
        node->file_table.push_back(clip);
        node->StopOutput();
        EXPECT_TRUE(
            has_message("Castrel: Failed to open track: \"" + clip + "\": CV01.mxf exists already"))
            << all_messages();

        standin::clear_messages();
        EXPECT_FALSE(delete_as_user(node));
        EXPECT_EQ(all_messages(), stays);
        EXPECT_EQ(fingerprints_of(clip), arrived);
        EXPECT_EQ(fingerprints_of(aside), moved);
        EXPECT_EQ(node->file_table, std::vector<std::string>{clip});
    }
}

// The record of a failed delete governs its folder whichever way the host lists it again: with a
// trailing slash, or relative to the folder that holds the project. Another process's render in
// the mended folder stays under either spelling, named, and once it is gone the folder goes.
TEST_F(CastrelRetryTest, AnotherSpellingOfAKeptFolderIsThatFolder) {
    const WorkingFolderRestored restored;
    ASSERT_TRUE(restored.saved());
    for (const bool relative : {false, true}) {
        const std::string project = relative ? "Relative" : "Slash";
        SCOPED_TRACE(project);
        const std::string clip = output(project + "/C");
        SequentialOutputNode* node = node_after_failed_delete(project);
        for (const std::string& track : tracks_) {
            std::filesystem::remove(clip + "/" + track);
        }
        render_in_another_process(project);
        ASSERT_EQ(chdir(home_.path().c_str()), 0);
        const std::string spelled = relative ? project + "/C" : clip + "/";
        node->file_table.push_back(spelled);

        expect_delete_keeps(node, clip, spelled, others_render);
        EXPECT_EQ(node->file_table.size(), 1u);

        standin::clear_messages();
        for (const std::string& track : tracks_) {
            std::filesystem::remove(clip + "/" + track);
        }
        EXPECT_TRUE(delete_as_user(node)) << all_messages();
        EXPECT_FALSE(std::filesystem::exists(clip));
    }
}

// A failed delete that could not list the node's clip folder (another user's, of mode 0500) or
// reach it (in a folder of mode 0600) still knows the node's tracks: once the folder's owner has
// mended it and removed them, another process's render there is not the export's, and the retry
// keeps it, named.
TEST_F(CastrelRetryTest, WhatAnotherProcessRendersInAFolderTheFailedDeleteCouldNotSeeIntoStays) {
    for (const Lock lock : {Lock::unreadable, Lock::unreachable}) {
        const std::string project = lock == Lock::unreadable ? "Unreadable" : "Unreachable";
        SCOPED_TRACE(project);
        const std::string clip = output(project + "/C");
        std::filesystem::create_directories(output(project));
        SequentialOutputNode* node = make_node();
        export_clip(node, 40, project + "/C", 1);
        fail_delete_and_mend(node, clip, lock);
        for (const std::string& track : tracks_) {
            std::filesystem::remove(clip + "/" + track);
        }
        render_in_another_process(project);

        expect_delete_keeps(node, clip, clip, others_render);
    }
}

// A small ext4 file system in an image file, loop-mounted in a mount namespace of this process's
// own: it gives a folder made where another was removed that folder's inode number, and a birth
// time of its own.
class Ext4Mount {
public:
    Ext4Mount() = default;
    ~Ext4Mount() {
        if (!path_.empty()) {
            umount2(path_.c_str(), MNT_DETACH);
        }
    }
    Ext4Mount(const Ext4Mount&) = delete;
    Ext4Mount& operator=(const Ext4Mount&) = delete;

    // Empty when mounted at path, else why not.
    std::string mount(const std::string& image, const std::string& path) {
        if (unshare(CLONE_NEWNS) != 0 ||
            ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
            return std::string("loop mounts need root (CAP_SYS_ADMIN): ") + std::strerror(errno);
        }
        const std::string format = ToolTesting::systemProgram("mkfs.ext4");
        const std::string mounter = ToolTesting::systemProgram("mount");
        if (format.empty() || mounter.empty()) {
            return "mkfs.ext4 or mount is missing (Debian packages e2fsprogs, mount)";
        }
        std::error_code error;
        std::ofstream(image).close();
        std::filesystem::resize_file(image, 16 << 20, error);
        std::filesystem::create_directories(path, error);
        if (error || !ToolTesting::ranWell({format, "-q", "-F", "-I", "256", image}, 60)) {
            return "mkfs.ext4 could not make " + image;
        }
        if (!ToolTesting::ranWell({mounter, "-o", "loop", image, path}, 60)) {
            return "no loop device could mount " + image;
        }
        path_ = path;
        return std::string();
    }

private:
    std::string path_;
};

// The same for a new folder at the path that the file system gave the removed folder's inode
// number, with the node's clip and with an earlier session's that the host listed: the folder
// there is not the one the export wrote into, and what it holds stays.
TEST_F(CastrelRetryTest, ANewFolderGivenTheOldFoldersInodeNumberIsAnotherFolder) {
    Ext4Mount card;
    const std::string why = card.mount(output("card.img"), output("Card"));
    if (!why.empty()) {
        GTEST_SKIP() << why;
    }
    for (const bool earlier_session : {false, true}) {
        const std::string project = earlier_session ? "Card/Earlier" : "Card/Own";
        SCOPED_TRACE(project);
        const std::string clip = output(project + "/C");
        std::filesystem::create_directories(output(project));
        SequentialOutputNode* node = make_node();
        if (earlier_session) {
            render_in_another_process(project);
            node->file_table.push_back(clip);
        } else {
            export_clip(node, 40, project + "/C", 1);
        }
        struct stat old_folder {};
        ASSERT_EQ(stat(clip.c_str(), &old_folder), 0);
        fail_delete_and_mend(node, clip, Lock::unreadable);
        // Folders that take other free numbers are put aside until the old one comes again.
        const std::string taken = output(project + "/Taken");
        std::filesystem::create_directory(taken);
        std::filesystem::remove_all(clip);
        struct stat new_folder {};
        for (int n = 0; n < 64; ++n) {
            std::filesystem::create_directory(clip);
            ASSERT_EQ(stat(clip.c_str(), &new_folder), 0);
            if (new_folder.st_ino == old_folder.st_ino) {
                break;
            }
            std::filesystem::rename(clip, taken + "/" + std::to_string(n));
        }
        ASSERT_EQ(new_folder.st_ino, old_folder.st_ino);
        render_in_another_process(project);

        expect_delete_keeps(node, clip, clip,
                            "the folder there now is not the one the export wrote into, so what "
                            "it holds stays");
    }
}

// An earlier session's clip on a FAT card, whose delete failed while the card was mounted
// read-only. Once it is mounted to be written, another program writes one track's name anew,
// with the size and the time the track had. Through the FAT driver, which numbers files in the
// order they are looked up, the retry after a remount finds that file under the track's number:
// it is still not the clip's media, and it stays, named; the clip's other tracks go.
TEST_F(CastrelExportTest, AFileOfAnotherProgramAtAStayedTracksNameOnAFatCardStays) {
    ToolTesting::FatFolder card(output("card.img"), output("Card"));
    const std::string why = card.makeAndMount();
    if (!why.empty()) {
        GTEST_SKIP() << why;
    }
    HostProcess earlier([&](HostProcess&) {
        export_clip(make_node(), 40, "C", 1);
        return !HasFailure();
    });
    ASSERT_EQ(earlier.wait_for_end(), 0);
    const std::string clip = card.path + "/C";
    const std::string track = clip + "/CA01.mxf";
    std::filesystem::create_directory(clip);
    for (const char* name : {"CA01.mxf", "CA02.mxf", "CV01.mxf"}) {
        std::ifstream from(output("C") + "/" + name, std::ios::binary);
        std::ofstream(clip + "/" + name, std::ios::binary) << from.rdbuf();
    }
    ASSERT_EQ(card.remount(true), "");

    SequentialOutputNode* node = make_node();
    node->file_table.push_back(clip);
    standin::clear_messages();
    EXPECT_FALSE(node->DeleteOutputFiles());
    EXPECT_NE(all_messages().find("CA01.mxf\": Read-only file system"), std::string::npos)
        << all_messages();
    ASSERT_EQ(card.remount(false), "");
    struct stat was {};
    ASSERT_EQ(stat(track.c_str(), &was), 0);
    std::filesystem::remove(track);
    const std::string other(size_t(was.st_size), 'o');
    { std::ofstream(track, std::ios::binary) << other; }
    const timespec times[2] = {was.st_atim, was.st_mtim};
    ASSERT_EQ(utimensat(AT_FDCWD, track.c_str(), times, 0), 0) << std::strerror(errno);
    ASSERT_EQ(card.remount(false), "");

    standin::clear_messages();
    EXPECT_FALSE(node->DeleteOutputFiles());
    EXPECT_EQ(all_messages(), "Castrel: failed to delete file: \"" + clip +
                                  "\": the folder holds files the export did not write: "
                                  "\"CA01.mxf\"\n");
    EXPECT_EQ(names_in(clip), std::vector<std::string>{"CA01.mxf"});
    EXPECT_TRUE(contents_of(clip)["CA01.mxf"] == other);
}

// One folder is one clip however it is reached, a bind mount of it included: while one node holds
// it, another's open of the mount is refused, and the holder's clip is whole whichever closes
// first.
TEST_F(CastrelExportTest, ABindMountOfAHeldFolderIsTheSameClip) {
    // A mount namespace of this process's own, so that nothing of the mount outlives the test.
    if (unshare(CLONE_NEWNS) != 0 ||
        mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
        GTEST_SKIP() << "bind mounts need root (CAP_SYS_ADMIN): " << std::strerror(errno);
    }
    const std::string held = output("Bound");
    const std::string mounted = output("M/Bound");
    std::filesystem::create_directories(held);
    std::filesystem::create_directories(mounted);
    ASSERT_EQ(mount(held.c_str(), mounted.c_str(), nullptr, MS_BIND, nullptr), 0)
        << std::strerror(errno);
    struct Unmount {
        ~Unmount() { umount2(path.c_str(), MNT_DETACH); }
        std::string path;
    } unmount{mounted};
    TestFrame frame(720, 576);
    for (const bool refused_closes_first : {true, false}) {
        SCOPED_TRACE(refused_closes_first ? "refused closes first" : "holder closes first");
        // The folder itself stays: the mount shows it.
        for (const std::string& file : names_in(held)) {
            std::filesystem::remove(held + "/" + file);
        }
        standin::clear_messages();
        SequentialOutputNode* holder = start_dv_clip(held);
        ASSERT_NE(holder, nullptr) << all_messages();
        SequentialOutputNode* refused = make_node();
        choose(refused, 40);
        ASSERT_TRUE(refused->StartOutput());
        for (int f = 0; f < 4; ++f) {
            frame.paint(f);
            ASSERT_TRUE(holder->WriteFrame(f, &frame)) << all_messages();
        }
        EXPECT_FALSE(refused->OpenTrack(mounted.c_str(), 0, nullptr, nullptr, nullptr, nullptr));
        EXPECT_TRUE(has_message("Castrel: Failed to open track: \"" + mounted +
                                "\": the clip is open already"))
            << all_messages();
        for (int f = 4; f < 8; ++f) {
            frame.paint(99);
            EXPECT_FALSE(refused->WriteFrame(f, &frame));
            frame.paint(f);
            ASSERT_TRUE(holder->WriteFrame(f, &frame)) << all_messages();
        }
        if (refused_closes_first) {
            refused->CloseTrack();
        }
        standin::clear_messages();
        holder->CloseTrack();
        EXPECT_EQ(all_messages(), "");
        if (!refused_closes_first) {
            refused->CloseTrack();
        }
        refused->StopOutput();
        holder->StopOutput();
        EXPECT_EQ(names_in(held), std::vector<std::string>{"BoundV01.mxf"});
        EXPECT_EQ(amt_test::probeStream(held + "/BoundV01.mxf").at("nb_read_frames"), "8");
    }
}

// A relative clip path names a folder in the host's current folder at the open, whatever Mordane's
// folder: the clip goes there, and its deletion finds it there after the host has moved on.
TEST_F(CastrelExportTest, ARelativeClipPathIsInTheHostsFolderAtTheOpen) {
    const WorkingFolderRestored restored;
    ASSERT_TRUE(restored.saved());
    const std::string sub = output("sub");
    std::filesystem::create_directories(sub);
    ASSERT_EQ(chdir(home_.path().c_str()), 0);
    SequentialOutputNode* node = make_node();
    choose(node, 40);
    // Mordane starts in the host's folder of the time.
    ASSERT_TRUE(node->StartOutput());
    ASSERT_EQ(chdir(sub.c_str()), 0);
    ASSERT_TRUE(node->OpenTrack("Relative", 0, nullptr, nullptr, nullptr, nullptr))
        << all_messages();
    node->file_table.push_back("Relative");
    TestFrame frame(720, 576);
    ASSERT_TRUE(node->WriteFrame(0, &frame)) << all_messages();
    node->CloseTrack();
    node->StopOutput();
    EXPECT_EQ(names_in(sub + "/Relative"), std::vector<std::string>{"RelativeV01.mxf"});
    EXPECT_FALSE(std::filesystem::exists(output("Relative")));

    // Another folder of that name where the host is now stays.
    ASSERT_EQ(chdir(home_.path().c_str()), 0);
    std::filesystem::create_directories(output("Relative"));
    { std::ofstream(output("Relative") + "/RelativeV01.mxf") << "mine"; }
    standin::clear_messages();
    EXPECT_TRUE(node->DeleteOutputFiles()) << all_messages();
    EXPECT_FALSE(std::filesystem::exists(sub + "/Relative"));
    EXPECT_EQ(names_in(output("Relative")), std::vector<std::string>{"RelativeV01.mxf"});
    EXPECT_EQ(all_messages(), "");
}

// Mordane's reasons for refusing a folder reach the host whole, after the path the host gave,
// however long that path is.
TEST_F(CastrelExportTest, AnOpenFailureGivesTheHostsPathAndTheWholeReason) {
    const std::string deep = output(std::string(60, 'd'));
    std::filesystem::create_directories(deep);
    const struct {
        std::string path;
        const char* reason;
    } cases[] = {
        {deep + "/A/.", "the output directory has no name"},
        {deep + "/B/C", "cannot make the output directory: No such file or directory"},
    };
    SequentialOutputNode* node = make_node();
    choose(node, 40);
    ASSERT_TRUE(node->StartOutput());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        standin::clear_messages();
        EXPECT_FALSE(node->OpenTrack(c.path.c_str(), 0, nullptr, nullptr, nullptr, nullptr));
        EXPECT_EQ(all_messages(), "Castrel: Failed to open track: \"" + c.path + "\": " + c.reason +
                                      "\nFor file: \"" + c.path + "\"\nFilename spec: \"#name\"\n");
    }
    node->StopOutput();
}

// A clip folder whose name holds a line feed and U+202E (which shows what follows it reversed):
// every text that names a path or a file gives it quoted, and Mordane's reasons, which name the
// clip's files, come escaped, so that no name breaks a message line or turns one round. The same
// holds for the paths of the start: the toolkit folder and Mordane's program.
TEST_F(CastrelExportTest, TextsThatNameAPathQuoteIt) {
    const std::string name = "x\xe2\x80\xaeYXZ\nfake line";
    const std::string shown = R"(x\xE2\x80\xAEYXZ\nfake line)";
    const std::string home = std::filesystem::canonical(home_.path()).string();
    const std::string clip = home + "/" + name;
    const std::string quoted = "\"" + home + "/" + shown + "\"";
    const auto lines = [](std::initializer_list<std::string> texts) {
        std::string all;
        for (const std::string& text : texts) {
            all += text + "\n";
        }
        return all;
    };
    const auto lines_are_whole = [] {
        for (const standin::Message& message : standin::messages()) {
            EXPECT_EQ(message.text.find('\n'), std::string::npos) << message.text;
            EXPECT_EQ(message.text.find("\xe2\x80\xae"), std::string::npos) << message.text;
        }
    };
    std::filesystem::create_directories(clip);
    standin::clear_messages();
    export_clip(make_node(), 40, name, 1);
    EXPECT_EQ(all_messages(), "Directory already exists: " + quoted + "\n");

    SequentialOutputNode* second = make_node();
    choose(second, 40);
    ASSERT_TRUE(second->StartOutput());
    EXPECT_FALSE(second->OpenTrack(clip.c_str(), 0, nullptr, nullptr, nullptr, nullptr));
    TestFrame frame(720, 576);
    EXPECT_FALSE(second->WriteFrame(0, &frame));
    second->StopOutput();
    EXPECT_EQ(
        all_messages(),
        lines({"Directory already exists: " + quoted, "Directory already exists: " + quoted,
               "Castrel: Failed to open track: " + quoted + ": " + shown + "V01.mxf exists already",
               "For file: " + quoted, "Filename spec: \"#name\"",
               "Castrel: Failed to write frame: no track is open", "For file: " + quoted}));
    lines_are_whole();

    standin::clear_messages();
    // The host's configuration holds no line feed.
    const std::string toolkit = home + "/x\xe2\x80\xaeYXZ/" + std::string(255, 't');
    ASSERT_TRUE(qvrv_set_key("QV_AMT_BIN_PATH", toolkit.c_str()));
    EXPECT_FALSE(second->StartOutput());
    second->StopOutput();
    qvrv_set_key("QV_AMT_BIN_PATH", AMT_TOOLKIT_DIR);
    // A copy of the plug-in in the clip folder, with no Mordane beside it.
    std::filesystem::copy_file(CASTREL_NODE_PATH, clip + "/Castrel.node");
    {
        NodePluginDriver copy;
        ASSERT_TRUE(copy.open(clip + "/Castrel.node")) << copy.error();
        std::unique_ptr<FXNode, NodeDeleter> node(copy.create());
        auto* export_node = dynamic_cast<SequentialOutputNode*>(node.get());
        ASSERT_NE(export_node, nullptr);
        EXPECT_FALSE(export_node->StartOutput());
        export_node->StopOutput();
    }
    EXPECT_EQ(
        all_messages(),
        lines({"Castrel: Failed to initialze AMT: toolkit directory too long: \"" + home +
                   R"(/x\xE2\x80\xAEYXZ/)" + std::string(255, 't') + "\"",
               "Castrel: Can't create remote process '" + home + "/" + shown + "/qt/mordane'"}));
    lines_are_whole();
    EXPECT_TRUE(encoder_children().empty());
}

// A host killed in the middle of an export: its Mordane ends by itself within moments, finishes
// no file of the clip and leaves no channel object; the next export has a Mordane of its own.
TEST_F(CastrelExportTest, AKilledHostsMordaneEndsDroppingItsClip) {
    // Mordane, orphaned, comes to this process, which can then see it end.
    ASSERT_EQ(prctl(PR_SET_CHILD_SUBREAPER, 1), 0);
    const std::string clip = output("Dead");
    HostProcess host([&](HostProcess& self) {
        SequentialOutputNode* node = start_dv_clip(clip);
        TestFrame frame(720, 576);
        bool written = node != nullptr;
        for (int f = 0; written && f < 3; ++f) {
            written = node->WriteFrame(f, &frame);
        }
        const std::vector<pid_t> running = encoder_children();
        self.tell_test(written && running.size() == 1 ? running[0] : 0);
        pause();
        return false;
    });
    const pid_t mordane = pid_t(host.wait_for_host());
    ASSERT_GT(mordane, 0);
    ASSERT_EQ(kill(host.pid(), SIGKILL), 0);
    EXPECT_EQ(host.wait_for_end(), 128 + SIGKILL);

    const auto killed = std::chrono::steady_clock::now();
    pid_t reaped = 0;
    int status = 0;
    while ((reaped = waitpid(mordane, &status, WNOHANG)) == 0 &&
           std::chrono::steady_clock::now() - killed < std::chrono::seconds(10)) {
        usleep(5000);
    }
    const auto took = std::chrono::steady_clock::now() - killed;
    prctl(PR_SET_CHILD_SUBREAPER, 0);
    ASSERT_EQ(reaped, mordane);
    EXPECT_LT(took, std::chrono::seconds(2));
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << status;
    EXPECT_EQ(ChannelLeftovers(channel_), std::vector<std::string>());
    EXPECT_FALSE(std::filesystem::exists(clip)) << names_in(clip).size();

    SequentialOutputNode* node = make_node();
    export_clip(node, 40, "Next", 2);
    EXPECT_EQ(amt_test::probeStream(output("Next") + "/NextV01.mxf").at("nb_read_frames"), "2");
    EXPECT_EQ(ChannelLeftovers(channel_), std::vector<std::string>());
}

// The channel's names are one per machine: a second host's export is refused at once, and the
// first one's goes on to its last frame.
TEST_F(CastrelExportTest, ASecondHostsExportIsRefusedAndTheFirstGoesOn) {
    constexpr int kFirstFrames = 8;
    const std::string clip = output("First");
    HostProcess first([&](HostProcess& self) {
        SequentialOutputNode* node = start_dv_clip(clip);
        TestFrame frame(720, 576);
        bool written = node != nullptr;
        for (int f = 0; written && f < kFirstFrames; ++f) {
            if (f == 3) {
                self.tell_test(1);
                self.wait_for_test();
            }
            frame.paint(f);
            written = node->WriteFrame(f, &frame);
        }
        if (node != nullptr) {
            node->CloseTrack();
            node->StopOutput();
        }
        return written && all_messages().empty();
    });
    ASSERT_EQ(first.wait_for_host(), 1);

    SequentialOutputNode* second = make_node();
    choose(second, 40);
    const auto started = std::chrono::steady_clock::now();
    EXPECT_FALSE(second->StartOutput());
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(1));
    EXPECT_EQ(all_messages(),
              "Castrel: cannot create the encoder channel: the encoder channel is in use by "
              "another export\n");
    EXPECT_TRUE(encoder_children().empty());
    second->StopOutput();

    first.tell_host(1);
    EXPECT_EQ(first.wait_for_end(), 0);
    EXPECT_EQ(amt_test::probeStream(clip + "/FirstV01.mxf").at("nb_read_frames"),
              std::to_string(kFirstFrames));
    EXPECT_EQ(amt_test::decodeErrors(clip + "/FirstV01.mxf"), "");
    EXPECT_EQ(ChannelLeftovers(channel_), std::vector<std::string>());
}

// Mordane ending while it serves a request fails the request at once with how it ended, not
// after the time-out of the answer.
TEST_F(CastrelExportTest, MordaneEndingInsideARequestFailsItAtOnce) {
    const struct {
        const char* what;
        rlim_t file_size_limit;  // 0: stopped, then killed while the request waits
        const char* failure;
    } cases[] = {
        {"killed", 0,
         "Castrel: Failed to write frame: Mordane has ended: killed by signal 9 (Killed)"},
        {"file size limit", 300000,
         "Castrel: Failed to write frame: Mordane has ended: killed by signal 25 (File size "
         "limit exceeded)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        standin::clear_messages();
        SequentialOutputNode* node = make_node();
        choose(node, 40);
        ASSERT_TRUE(node->StartOutput()) << all_messages();
        const std::string clip = output(std::string("Ended") + (c.file_size_limit ? "Big" : ""));
        ASSERT_TRUE(node->OpenTrack(clip.c_str(), 0, nullptr, nullptr, nullptr, nullptr));
        const std::vector<pid_t> running = encoder_children();
        ASSERT_EQ(running.size(), 1u);
        if (c.file_size_limit > 0) {
            // A write past the limit kills Mordane (SIGXFSZ), without a core file.
            rlimit limited{};
            ASSERT_EQ(prlimit(running[0], RLIMIT_FSIZE, nullptr, &limited), 0);
            limited.rlim_cur = c.file_size_limit;
            const rlimit no_core{0, 0};
            ASSERT_EQ(prlimit(running[0], RLIMIT_FSIZE, &limited, nullptr), 0);
            ASSERT_EQ(prlimit(running[0], RLIMIT_CORE, &no_core, nullptr), 0);
        }
        std::thread killer;
        if (c.file_size_limit == 0) {
            ASSERT_EQ(kill(running[0], SIGSTOP), 0);
            while (process_state(running[0]) != 'T') {
                usleep(1000);
            }
            killer = std::thread([&] {
                std::this_thread::sleep_for(std::chrono::milliseconds(300));
                kill(running[0], SIGKILL);
            });
        }
        TestFrame frame(720, 576);
        bool failed = false;
        auto failing_call = std::chrono::steady_clock::duration::zero();
        for (int f = 0; f < 20 && !failed; ++f) {
            const auto call = std::chrono::steady_clock::now();
            failed = !node->WriteFrame(f, &frame);
            failing_call = std::chrono::steady_clock::now() - call;
        }
        if (killer.joinable()) {
            killer.join();
        }
        EXPECT_TRUE(failed);
        EXPECT_LT(failing_call, std::chrono::seconds(3));
        EXPECT_TRUE(has_message(c.failure)) << all_messages();
        node->CloseTrack();
        node->StopOutput();
        EXPECT_TRUE(encoder_children().empty());
        EXPECT_EQ(ChannelLeftovers(channel_), std::vector<std::string>());
        EXPECT_FALSE(std::filesystem::exists(clip)) << names_in(clip).size();
    }
}

}  // namespace
