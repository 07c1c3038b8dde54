/*
 * Tests drive CastrelNode objects through helpers in the standin namespace, which act as the host
 * would. Those helpers read the control steps, change an option with a given change kind, and
 * record messages, image copies, open tracks and base notifications for the assertions. The tests
 * cover the plugin's identity and control layout, the format answers of each codec row, and how
 * the chosen row is remembered through the host key store. They also cover the frame copy, finding
 * a clip's video track in a folder, and deleting output folders. The remembered codec row and the
 * key store outlive any node, so tests set or read them in a fixed order. The folder tests write
 * real files under the fixture's home_ path, and one runs ffmpeg to make MXF track files.
 */
#include <filesystem>
#include <fstream>
#include <map>

#include "amt-entry-points/AmtMediaIdentity.h"
#include "amt-toolkit/tests/support/TestMedia.h"
#include "castrel/CastrelFormats.h"
#include "castrel/tests/CastrelFixture.h"
#include "host/TrackManager.h"

namespace {

// The node's own objects, with no encoder process behind them.
class CastrelNodeTest : public StandinHostTest {
protected:
    // Each call gives a fresh node, which takes its starting codec row from the key store. A node
    // made after a kind 3 change therefore opens on that row.
    std::unique_ptr<CastrelNode> make() { return std::make_unique<CastrelNode>(); }

    // Media files get six fixed bytes whose first four match the start of an ffmpeg-written MXF
    // file, as the folder test checks. Anything else gets a short text, so it never looks like
    // media.
    static void write_file(const std::string& path, bool media) {
        std::ofstream file(path, std::ios::binary);
        if (media) {
            file.write("\x06\x0E\x2B\x34\x02\x05", 6);
        } else {
            file << "notes";
        }
    }
};

TEST_F(CastrelNodeTest, IdentityAndControls) {
    NodePluginDriver driver;
    ASSERT_TRUE(driver.open(CASTREL_NODE_PATH)) << driver.error();
    const NodePluginDriver::Info info = driver.info();
    EXPECT_EQ(info.uuid, "14844cc0-ee2c-11de-8a39-0800200c9a66");
    EXPECT_EQ(info.display_name, "MXF Castrel");
    EXPECT_EQ(info.bytes_written, 37u);

    // Runs with 2 and then 24 host channels. The node offers one audio checkbox per channel up to
    // 16, so 2 gives 2 boxes and 24 gives 16.
    for (int host_channels : {2, 24}) {
        standin::set_max_audio_channels(host_channels);
        auto node = make();
        EXPECT_STREQ(node->get_name(), "MXF Castrel");
        EXPECT_STREQ(node->get_filenamespec(), "#name");
        EXPECT_STREQ(node->node_type_id, CastrelNode::type_id);
        EXPECT_EQ(node->get_node_kind(), 6);
        EXPECT_STREQ(node->get_output_extension(), "aaf");

        const auto steps = standin::control_steps(node.get());
        // Five fixed steps precede the boxes: the Codec label at 0, a next_row at 3 and the Audio
        // label at 4. Then comes one boolean step per box, so 5 + 16 = 21 steps with 24 channels.
        const int boxes = host_channels > 16 ? 16 : host_channels;
        ASSERT_EQ(steps.size(), size_t(5 + boxes));
        EXPECT_EQ(steps[0].step, standin::Step::label);
        EXPECT_EQ(steps[0].text, "Codec");
        COption* codec = standin::option(node.get(), "codec");
        ASSERT_NE(codec, nullptr);
        EXPECT_STREQ(codec->get_format(), "%s");
        // The table has 52 rows, so valid indices run from 0 to 51. Row 26 is the one the
        // key-store test stores by name.
        EXPECT_EQ(codec->get_items().size(), 52u);
        EXPECT_EQ(codec->get_items()[26], "720p/50 DNxHD 175");
        // The joined option text must not use ", " between items.
        EXPECT_EQ(std::string(codec->get_options()).find(", "), std::string::npos);
        COption* range = standin::option(node.get(), "Range");
        ASSERT_NE(range, nullptr);
        EXPECT_STREQ(range->get_format(), "Range: %s");
        EXPECT_EQ(range->get_items(), (std::vector<std::string>{"Video", "Full"}));
        EXPECT_EQ(steps[3].step, standin::Step::next_row);
        EXPECT_EQ(steps[4].text, "Audio");
        for (int n = 1; n <= boxes; ++n) {
            // Box n sits at step 4 + n, right after the Audio label: box 1 at 5, box 16 at 20.
            const standin::ControlStep& box = steps[size_t(4 + n)];
            EXPECT_EQ(box.step, standin::Step::boolean);
            EXPECT_STREQ(box.widget->get_name(), ("audioChan" + std::to_string(n)).c_str());
            EXPECT_EQ(box.text, std::to_string(n));
        }

        // After layout the codec menu is one and a half default widths wide, and Range follows on
        // the same row after one default spacing. With a width of 100 and a spacing of 10, a codec
        // menu at left 0 ends at 150 and Range spans 160 to 260.
        ASSERT_TRUE(node->setup_controls(nullptr, 0));
        const int w = Widget_default_size[0];
        const int sx = Widget_default_spacing[0];
        EXPECT_EQ(codec->rect.right - codec->rect.left, int(1.5 * w));
        EXPECT_EQ(range->rect.left, codec->rect.left + sx + int(1.5 * w));
        EXPECT_EQ(range->rect.right, range->rect.left + w);
        EXPECT_EQ(range->rect.top, codec->rect.top);
    }
}

TEST_F(CastrelNodeTest, FormatQueriesFollowTheChosenRow) {
    auto node = make();
    const struct {
        int index;
        int width, height;
        double fps, aspect;
        int b;
    } cases[] = {
        {3, 1920, 1080, 25, 1.0, 2},        {4, 1920, 1080, 25, 1.0, 0},
        {26, 1280, 720, 50, 1.0, 0},        {37, 720, 576, 25, 1.33333, 0},
        {49, 720, 480, 23.976, 1.33333, 0}, {60, 1920, 1080, 29.97, 1.0, 2},
        {-2, 1920, 1080, 29.97, 1.0, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.index);
        // A kind 3 change both selects the row and remembers it. The indices 60 and -2 lie outside
        // the 52 rows yet still give a full answer (1920x1080 at 29.97, b 2), so an out-of-table
        // row still answers every query.
        standin::change(node.get(), "codec", c.index, 3);
        int width = 0;
        int height = 0;
        // get_size answers false while still filling width and height; both values are checked.
        EXPECT_FALSE(node->get_size(width, height));
        EXPECT_EQ(width, c.width);
        EXPECT_EQ(height, c.height);
        EXPECT_EQ(node->get_fps(), c.fps);
        EXPECT_EQ(node->get_aspect(), c.aspect);
        // Both start at values other than the expected ones, so the test sees that
        // get_output_format writes them.
        int a = 0;
        int b = -1;
        EXPECT_STREQ(node->get_output_format(a, b), "aaf");
        EXPECT_EQ(a, 4);
        EXPECT_EQ(b, c.b);
        // The raw index is remembered, unclamped.
        EXPECT_EQ(CastrelNode::remembered_codec(), c.index);
    }
    // Other kinds of change leave the remembered row alone.
    standin::change(node.get(), "codec", 5, 2);
    // The last case left -2 behind, and a kind 2 change to row 5 keeps it.
    EXPECT_EQ(CastrelNode::remembered_codec(), -2);
    // Every change notifies the base, kind 2 included: seven cases plus one gives eight.
    EXPECT_EQ(standin::base_notifications(node.get()).size(), std::size(cases) + 1);
}

TEST_F(CastrelNodeTest, RememberedCodecGoesThroughTheKeyStore) {
    // A stored row name selects the row, so a new node opens on 26.
    qvrv_set_key(CastrelNode::codec_key, "720p/50 DNxHD 175");
    {
        auto first = make();
        EXPECT_EQ(standin::option(first.get(), "codec")->index, 26);
        // A kind 3 change remembers row 5 at once, so the next node opens on it even while the
        // first one lives.
        standin::change(first.get(), "codec", 5, 3);
        auto second = make();
        EXPECT_EQ(standin::option(second.get(), "codec")->index, 5);
        // Per-node saved state does not touch the remembered row.
        RegV record;
        // Per-node saved state picks a row by its name: "576i/25 DV" is row 37.
        record.set_string(CastrelNode::codec_key, "576i/25 DV");
        EXPECT_TRUE(second->read_reg(&record));
        EXPECT_EQ(standin::option(second.get(), "codec")->index, 37);
        int a = 0;
        int b = 0;
        // Row 37 answers 0 in b here, as in the format-query cases.
        second->get_format(a, b);
        EXPECT_EQ(b, 0);
        // A name that differs only in case must leave the node on row 37 too.
        record.set_string(CastrelNode::codec_key, "576i/25 dv");
        second->read_reg(&record);
        EXPECT_EQ(standin::option(second.get(), "codec")->index, 37);
        RegV saved;
        // write_reg stores the row's name as the table spells it, not the text last read.
        EXPECT_TRUE(second->write_reg(&saved));
        EXPECT_STREQ(saved.get_string(CastrelNode::codec_key), "576i/25 DV");
        EXPECT_EQ(CastrelNode::remembered_codec(), 5);
    }
    // Once both nodes are gone, the key holds the name of row 5, the row the kind 3 change chose.
    EXPECT_STREQ(qvrv_get_key(CastrelNode::codec_key, nullptr), "1080i/50 DNxHD 120");

    // Row 0 is remembered like every other row.
    {
        auto node = make();
        standin::change(node.get(), "codec", 0, 3);
    }
    EXPECT_STREQ(qvrv_get_key(CastrelNode::codec_key, nullptr), "1080i/59.94 DNxHD 220x");
    // An index outside the table is never stored.
    {
        auto node = make();
        // 70 is past the last row, 51, so the key keeps row 0's name.
        standin::change(node.get(), "codec", 70, 3);
    }
    EXPECT_STREQ(qvrv_get_key(CastrelNode::codec_key, nullptr), "1080i/59.94 DNxHD 220x");
}

TEST_F(CastrelNodeTest, PassThroughAndCodecLock) {
    auto node = make();
    standin::Image input = standin::make_image(8, 4, 3);
    standin::Image output = standin::make_image(8, 4, 3);
    standin::fill(input.get(), {100, 200, 300});
    _image_str* inputs[2] = {input.get(), nullptr};
    // Without an output image the call does nothing and answers 0; the same holds for a missing
    // input below.
    EXPECT_EQ(node->process_frame(0.0, inputs, nullptr), 0);
    _image_str* missing[2] = {nullptr, nullptr};
    EXPECT_EQ(node->process_frame(0.0, missing, output.get()), 0);

    standin::set_input_mode(node.get(), 0, 0x210);
    QvIContext* context = srv_get_default_icontext();
    // Filter 7 on the default context shows that the copy runs with its own filter, 2, and that
    // the context's filter is put back afterwards.
    context->set_filter(7);
    EXPECT_EQ(node->process_frame(0.0, inputs, output.get()), 1);
    ASSERT_EQ(standin::copy_image_calls().size(), 1u);
    EXPECT_EQ(standin::copy_image_calls()[0].filter, 2);
    EXPECT_EQ(context->get_filter(), 7);
    // The copied pixel keeps the input's second channel, 200.
    EXPECT_EQ(standin::pixel(output.get(), 5, 2)[1], 200);

    // Without a default context the call still answers 1 but makes no copy, so the count stays at
    // one.
    standin::set_default_context_available(false);
    EXPECT_EQ(node->process_frame(0.0, inputs, output.get()), 1);
    EXPECT_EQ(standin::copy_image_calls().size(), 1u);

    // Once media has been generated, the next context_select locks the codec menu. Clearing the
    // flag unlocks it again.
    node->set_media_generated(true);
    node->context_select();
    EXPECT_FALSE(standin::option(node.get(), "codec")->is_enabled());
    node->set_media_generated(false);
    node->context_select();
    EXPECT_TRUE(standin::option(node.get(), "codec")->is_enabled());
}

TEST_F(CastrelNodeTest, ReadsBackTheFirstVideoTrack) {
    auto node = make();
    const std::string directory = home_.path() + "/Clip";
    std::filesystem::create_directory(directory);
    // An empty folder has no track.
    EXPECT_EQ(node->GetInputTrack(directory.c_str()), nullptr);
    // None of these three is a clip's video track: one has only a dot before V01, one is an audio
    // track, and one is not .mxf.
    write_file(directory + "/.V01.mxf", true);
    write_file(directory + "/clipA01.mxf", true);
    write_file(directory + "/clipV01.mov", true);
    EXPECT_EQ(node->GetInputTrack(directory.c_str()), nullptr);
    write_file(directory + "/clipV01.mxf", true);
    // The Range choice made before opening is carried onto the track: index 1, Full, gives
    // component range 1.
    standin::change(node.get(), "Range", 1, 3);
    track* clip = node->GetInputTrack(directory.c_str());
    ASSERT_NE(clip, nullptr);
    EXPECT_EQ(std::string(clip->GetPath()), directory + "/clipV01.mxf");
    EXPECT_EQ(clip->GetComponentRange(), 1);
    // The track stays counted as open until FreeInputTrack gives it back.
    EXPECT_EQ(standin::open_tracks().size(), 1u);
    EXPECT_TRUE(node->FreeInputTrack(clip));
    EXPECT_TRUE(standin::open_tracks().empty());

    // A missing folder, a host with no track manager, and a null track all fail.
    EXPECT_EQ(node->GetInputTrack((home_.path() + "/None").c_str()), nullptr);
    standin::set_track_manager_available(false);
    EXPECT_EQ(node->GetInputTrack(directory.c_str()), nullptr);
    EXPECT_FALSE(node->FreeInputTrack(nullptr));
}

// A folder that is gone, or whose parent is no folder any more, is deleted already: the answer is
// true, without a warning, and the folder leaves the file table. A file at its name stays.
TEST_F(CastrelNodeTest, AFolderThatIsGoneIsDeletedAlready) {
    const std::string file = home_.path() + "/notes.txt";
    write_file(file, false);
    // The three cases are a path that never existed, a path beneath a regular file, and that
    // file's own path. The file must outlive all three.
    for (const std::string& gone : {home_.path() + "/Gone", file + "/Clip", file}) {
        SCOPED_TRACE(gone);
        standin::clear_messages();
        auto node = make();
        node->file_table.push_back(gone);
        EXPECT_TRUE(node->DeleteOutputFiles());
        EXPECT_TRUE(node->file_table.empty());
        EXPECT_TRUE(standin::messages().empty());
        EXPECT_TRUE(std::filesystem::is_regular_file(file));
    }
}

// A folder of an earlier session: of what it holds, only the clip's own media goes, known by its
// name and by what it holds (an MXF file that the toolkit made for that clip and that track). The
// folder goes when it is then empty, and with the host's flag its parent; otherwise the answer
// says that the folder holds files the export did not write, names the first few, and the folder
// stays in the node's file table.
TEST_F(CastrelNodeTest, AFolderItDidNotWriteIntoLosesOnlyTheClipsOwnMedia) {
    const std::string parent = home_.path() + "/Project";
    const std::string directory = parent + "/Clip";
    const std::string elsewhere = home_.path() + "/Elsewhere";
    std::filesystem::create_directories(elsewhere);
    // An OP-Atom track file as the toolkit writes it, or with another maker.
    const auto mxf = [](const std::string& path, const std::string& clip, const std::string& track,
                        const std::string& company = AMT_MEDIA_COMPANY_NAME) {
        int exit_code = 0;
        // Makes a 0.08 s, 48 kHz, 16-bit PCM file whose material package name is the clip and
        // whose file package name is the track, with the given company and the toolkit's product
        // name. These are what mark the clip's own media here.
        const std::string output = amt_test::runCommand(
            "ffmpeg -v error -f lavfi -i sine=d=0.08:sample_rate=48000 -c:a pcm_s16le "
            "-metadata 'company_name=" +
                company + "' -metadata 'product_name=" + AMT_MEDIA_PRODUCT_NAME +
                "' -metadata 'material_package_name=" + clip + "' -metadata 'file_package_name=" +
                track + "' -f mxf_opatom -mxf_audio_edit_rate 25 -y '" + path + "' 2>&1",
            exit_code);
        // An ffmpeg failure fails the test with ffmpeg's output shown.
        ASSERT_EQ(exit_code, 0) << output;
    };
    const auto read = [](const std::string& path) {
        std::ifstream file(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(file), {});
    };
    // Maps each name left in the folder to its bytes, or to "link" for a symbolic link. A changed
    // file, or a link swapped for a file, then shows up in the comparison.
    const auto left = [&] {
        std::map<std::string, std::string> found;
        for (const auto& entry : std::filesystem::directory_iterator(directory)) {
            found[entry.path().filename().string()] =
                entry.is_symlink() ? "link" : read(entry.path().string());
        }
        return found;
    };
    // The clip's own media is clip "Clip" with tracks V01, A01 and A16, each file named after its
    // track.
    const std::vector<std::string> own{"ClipV01.mxf", "ClipA01.mxf", "ClipA16.mxf"};
    for (const bool others : {true, false}) {
        SCOPED_TRACE(others ? "with other files" : "only the clip's media");
        standin::clear_messages();
        std::filesystem::create_directories(directory);
        for (const std::string& name : own) {
            // The track name is the file name without ".mxf": "ClipV01.mxf" gives "ClipV01".
            mxf(directory + "/" + name, "Clip", name.substr(0, name.size() - 4));
        }
        if (others) {
            // Ten files each fail one test of being the clip's own. They are: plain text; the
            // right name but text inside; media bytes under a longer name; real V01 media under a
            // .bak name; another clip; a non-matching clip name; a track name not matching its
            // file name; another maker; a link to media elsewhere; and the first 300 bytes of a
            // real file.
            write_file(directory + "/notes.txt", false);
            write_file(directory + "/ClipA02.mxf", false);
            write_file(directory + "/ClipV01.mxf.partial-1-1", true);
            mxf(directory + "/ClipV01.mxf.bak", "Clip", "ClipV01");
            mxf(directory + "/OtherV01.mxf", "Other", "OtherV01");
            mxf(directory + "/ClipA03.mxf", "Other", "OtherA03");
            mxf(directory + "/ClipA04.mxf", "Clip", "ClipA01");
            mxf(directory + "/ClipA05.mxf", "Clip", "ClipA05", "Another maker");
            mxf(elsewhere + "/ClipA06.mxf", "Clip", "ClipA06");
            std::filesystem::create_symlink(elsewhere + "/ClipA06.mxf", directory + "/ClipA06.mxf");
            std::ofstream(directory + "/ClipA07.mxf", std::ios::binary)
                << read(directory + "/ClipA01.mxf").substr(0, 300);
        }
        // What must remain is everything but the clip's own three files, which go even when the
        // folder stays.
        std::map<std::string, std::string> kept = left();
        for (const std::string& name : own) {
            kept.erase(name);
        }
        auto node = make();
        node->file_table.push_back(directory);
        // The parent flag is set together with one other bit. The call must clear only the parent
        // flag, leaving 1.
        node->set_flags(0, CastrelNode::own_parent_directory_flag | 1u);
        // The answer is true only when the folder could be emptied.
        EXPECT_EQ(node->DeleteOutputFiles(), !others);
        EXPECT_EQ(node->get_flags(0), 1u);
        // A refused folder stays in the file table.
        EXPECT_EQ(node->file_table,
                  others ? std::vector<std::string>{directory} : std::vector<std::string>{});
        if (others) {
            EXPECT_EQ(left(), kept);
            // The link stays, and the file it points to in another folder is untouched.
            EXPECT_EQ(read(elsewhere + "/ClipA06.mxf").substr(0, 4), "\x06\x0E\x2B\x34");
            ASSERT_EQ(standin::messages().size(), 1u);
            // Ten files are listed as five names, in byte order, and then counted: "and 5 more".
            EXPECT_EQ(standin::messages()[0].text,
                      "Castrel: failed to delete file: \"" + directory +
                          "\": the folder holds files the export did not write: \"ClipA02.mxf\", "
                          "\"ClipA03.mxf\", \"ClipA04.mxf\", \"ClipA05.mxf\", \"ClipA06.mxf\" "
                          "and 5 more");
        } else {
            // With the flag set, the emptied folder and then its parent are removed.
            EXPECT_FALSE(std::filesystem::exists(parent));
            EXPECT_TRUE(standin::messages().empty());
        }
        // Clears the tree so the next pass starts from nothing; in the second pass the parent is
        // already gone.
        std::filesystem::remove_all(parent);
    }
}

}  // namespace
