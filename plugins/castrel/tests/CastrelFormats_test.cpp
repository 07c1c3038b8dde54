#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <string>

#include "amt-toolkit/tests/support/ExportRows.h"
#include "castrel/CastrelDescriptions.h"
#include "castrel/CastrelFormats.h"

namespace {

// The toolkit stand-in's tests keep their own copy of the 52 rows; the two must agree field by
// field, and both descriptions of every row must be the texts the toolkit tests feed it.
TEST(CastrelFormats, EveryRowMatchesTheToolkitsTableAndDescriptions) {
    // A difference in row count stops the test here, before either table is indexed by i.
    const auto& expected = amt_test::exportRows();
    ASSERT_EQ(expected.size(), size_t(export_format_count));
    for (int i = 0; i < export_format_count; ++i) {
        const export_format_str& row = export_formats[i];
        const amt_test::ExportRow& want = expected[i];
        SCOPED_TRACE(row.name);
        EXPECT_STREQ(row.name, want.name);
        EXPECT_EQ(row.interlaced, want.interlaced);
        EXPECT_STREQ(row.signal_standard, want.signalStandard);
        // Every row is non-drop-frame and constant bit rate, so these two fields are checked
        // against constants rather than against the toolkit table.
        EXPECT_FALSE(row.drop_frame);
        EXPECT_EQ(row.compression_type, std::string("Media::") + want.compressionFamily);
        EXPECT_EQ(row.dnxhd_mbits, want.dnxhdClass);
        EXPECT_EQ(row.component_bits, want.componentBits);
        EXPECT_STREQ(row.bit_rate_mode, "CONSTANT BIT RATE");
        EXPECT_STREQ(frame_rate_name(row.frames_per_second), want.framesPerSecond);
        // The rate's name must parse back to exactly the stored double, so a row stores 29.97
        // itself, not 30000/1001.
        EXPECT_EQ(row.frames_per_second, std::stod(want.framesPerSecond));
        EXPECT_EQ(row.height, want.height);
        EXPECT_EQ(row.width, want.width);
        // Rows 720 lines tall or more have aspect 1.0; shorter rows have exactly 1.33333.
        EXPECT_EQ(row.aspect, row.height >= 720 ? 1.0 : 1.33333);
        // Each row must look up to its own index, so no two names may be equal; a duplicate name
        // would return the earlier row.
        EXPECT_EQ(find_export_format(row.name), i);

        // Each row is described once without audio and once with two 24-bit tracks; without audio,
        // 16 bits is passed.
        for (int tracks : {0, 2}) {
            MediaDescriptionInput input;
            input.row = &row;
            input.component_bits = row.component_bits;
            input.has_audio_source = tracks > 0;
            input.audio_channels = tracks;
            input.audio_bits = tracks > 0 ? 24 : 16;
            amt_test::DescriptionOptions options;
            options.audioTracks = tracks;
            options.audioBits = input.audio_bits;
            const auto texts = amt_test::describe(want, options);
            EXPECT_EQ(compressed_description(input), texts.first);
            EXPECT_EQ(uncompressed_description(input), texts.second);
        }
    }
}

TEST(CastrelFormats, ChosenRowAndLookUp) {
    // Indices outside 0..51 fall back to row 0, while 51, the last row, is kept.
    EXPECT_EQ(chosen_format_index(-1), 0);
    EXPECT_EQ(chosen_format_index(52), 0);
    EXPECT_EQ(chosen_format_index(51), 51);
    EXPECT_EQ(find_export_format("720p/50 DNxHD 175"), 26);
    // Lookup is an exact, case-sensitive match: a lower-case name or a prefix of a name returns
    // -1, and so does nullptr.
    EXPECT_EQ(find_export_format("720p/50 dnxhd 175"), -1);
    EXPECT_EQ(find_export_format("720p/50 DNxHD 17"), -1);
    EXPECT_EQ(find_export_format(nullptr), -1);
}

TEST(CastrelFormats, FrameRateNames) {
    const struct {
        double rate;
        const char* name;
    } cases[] = {
        {23.976, "23.976"},  {24, "24"},       {25, "25"},       {29.97, "29.97"},
        {30, "30"},          {50, "50"},       {59.94, "59.94"}, {60, "60"},
        {29.97003, "29.97"}, {29.9, "23.976"}, {25.00004, "25"}, {25.00006, "23.976"},
        {0.0, "23.976"},
    };
    // The cases show a tolerance: 29.97003 and 25.00004 still name their rate, but 25.00006, 29.9
    // and 0 do not and fall back to "23.976".
    for (const auto& c : cases) {
        EXPECT_STREQ(frame_rate_name(c.rate), c.name) << c.rate;
    }
}

// Frame numbers before time 0 continue the pattern backwards, and the ends of the frame number
// range count like any other frame.
TEST(CastrelFormats, AudioSamplesPerFrameFollowTheExactRates) {
    constexpr int64_t kMin = std::numeric_limits<int32_t>::min();
    constexpr int64_t kMax = std::numeric_limits<int32_t>::max();
    const struct {
        double fps;
        int64_t first;
        std::vector<int64_t> counts;  // of frames first, first + 1, ...
    } cases[] = {
        {25, 0, {1920, 1920, 1920}},
        {29.97, 0, {1602, 1601, 1602, 1601, 1602, 1602, 1601}},
        {23.976, 0, std::vector<int64_t>(12, 2002)},
        {59.94, 0, {801, 801, 800, 801, 801}},
        {50, 0, {960, 960}},
        {29.97, -5, {1602, 1601, 1602, 1601, 1602}},
        {29.97, kMin, {1602, 1601, 1602}},
        {29.97, kMax - 1, {1601, 1602}},
        {25, kMin, {1920, 1920}},
        {59.94, -5, {801, 801, 800, 801, 801}},
    };
    // At 48 kHz, 25 fps gives 1920 samples a frame. 29.97 is 30000/1001, or 1601.6 samples a
    // frame, and the totals before frames 1..5 round to 1602, 3203, 4805, 6406, 8008, which gives
    // the repeating counts 1602, 1601, 1602, 1601, 1602. 59.94 gives 800.8 samples a frame, and
    // 23.976 gives exactly 2002.
    for (const auto& c : cases) {
        const FrameRate rate = exact_frame_rate(c.fps);
        for (size_t i = 0; i < c.counts.size(); ++i) {
            // kMin is 2 mod 5, so its 29.97 counts start at the third entry of the pattern. kMax -
            // 1 is 1 mod 5, and its last frame asks for the samples before kMax itself, a product
            // near 1e17 that must be computed in 64 bits.
            const int64_t f = c.first + int64_t(i);
            // Each count is the difference of two cumulative totals, so rounding never builds up
            // from frame to frame.
            EXPECT_EQ(audio_samples_before_frame(48000, rate, f + 1) -
                          audio_samples_before_frame(48000, rate, f),
                      c.counts[i])
                << c.fps << " frame " << f;
        }
    }
    // 24 frames at 24000/1001 fps are 24 * 2002 = 48048 samples.
    EXPECT_EQ(audio_samples_before_frame(48000, exact_frame_rate(23.976), 24), 48048);
    // No drift: every five NTSC frames hold exactly 8008 samples, also after ten hours.
    const FrameRate ntsc = exact_frame_rate(29.97);
    EXPECT_EQ(ntsc.numerator, 30000);
    EXPECT_EQ(ntsc.denominator, 1001);
    // 5 * 215784 = 1078920 frames at 30000/1001 fps is just under 36000 seconds; the negative
    // total below must be the exact mirror.
    EXPECT_EQ(audio_samples_before_frame(48000, ntsc, 5 * 215784), 8008 * 215784);
    EXPECT_EQ(audio_samples_before_frame(48000, ntsc, -5 * 215784), -8008 * 215784);
    EXPECT_EQ(audio_samples_before_frame(48000, ntsc, 0), 0);
    // -3 * 1601.6 = -4804.8 rounds to -4805, the mirror of the 4805 samples before frame 3.
    EXPECT_EQ(audio_samples_before_frame(48000, ntsc, -3), -4805);
}

// Only the row and its component bits are set; every other field keeps its default, which the
// tests below rely on for the default timecodes and the absent names.
MediaDescriptionInput input_for(int row) {
    MediaDescriptionInput input;
    input.row = &export_formats[row];
    input.component_bits = export_formats[row].component_bits;
    return input;
}

// Every description begins with this declaration, which is why names must be written as Latin-1
// bytes.
const std::string head = "<?xml version=\"1.0\" encoding=\"ISO-8859-1\" ?>\n<AmtMediaAttributes>\n";

TEST(CastrelDescriptions, Row3WithAudioNamesAndTimecodes) {
    // Row 3 is interlaced DNxHD 220 at 10 bits and 25 fps. The compressed text stores the field
    // height 540 and the given start timecode, while the uncompressed text stores the frame height
    // 1080 and 00:00:00:00.
    MediaDescriptionInput input = input_for(3);
    input.start_timecode = "10:00:00:00";
    // Each of the characters < > & and a double quote becomes its entity in the output.
    input.tape_name = "Tape <7> & \"B\"";
    input.sound_timecode = "10:00:01:00";
    input.sound_roll_name = "Roll 1";
    input.has_audio_source = true;
    input.audio_channels = 2;
    input.audio_bits = 24;
    input.audio_rate = 48000.0;
    // The two-byte UTF-8 character becomes the single byte 0xE9 and the three-byte one, outside
    // Latin-1, becomes '?'. The project name is written twice, as _PJ and as Project.
    input.project_name = "Caf\xC3\xA9 \xE2\x82\xAC";
    input.group_name = "Reel 2";
    // A null construct name leaves out the Construct element altogether.
    input.construct_name = nullptr;
    EXPECT_EQ(compressed_description(input),
              head +
                  "\t<format>\n"
                  "\t\t<mediaFormat>Compressed</mediaFormat>\n"
                  "\t\t<signalStandard>SS_274M_I</signalStandard>\n"
                  "\t\t<dropFrame>kAVXFalse</dropFrame>\n"
                  "\t\t<compressionType>Media::HD::DNxHD</compressionType>\n"
                  "\t\t<dnxhdMbitsPerSecond>220</dnxhdMbitsPerSecond>\n"
                  "\t\t<dnxhdComponentBits>10</dnxhdComponentBits>\n"
                  "\t</format>\n"
                  "\t<timecode>10:00:00:00</timecode>\n"
                  "\t<bitRateMode>CONSTANT BIT RATE</bitRateMode>\n"
                  "\t<framesPerSecond>25</framesPerSecond>\n"
                  "\t<storedHeight>540</storedHeight>\n"
                  "\t<storedWidth>1920</storedWidth>\n"
                  "\t<audioTracks>2</audioTracks>\n"
                  "\t<audioBits>24</audioBits>\n"
                  "\t<audioBitRate>48000</audioBitRate>\n"
                  "\t<audioCompressionType>Media::WAVE::Uncompressed</audioCompressionType>\n"
                  "\t<tapeName>Tape &lt;7&gt; &amp; &quot;B&quot;</tapeName>\n"
                  "\t<soundAttributes>\n"
                  "\t\t<soundRollName>Roll 1</soundRollName>\n"
                  "\t\t<soundTimecode>10:00:01:00</soundTimecode>\n"
                  "\t</soundAttributes>\n"
                  "\t<extendedAttributes>\n"
                  "\t\t<_PJ>Caf\xE9 ?</_PJ>\n"
                  "\t\t<Project>Caf\xE9 ?</Project>\n"
                  "\t\t<Group>Reel 2</Group>\n"
                  "\t</extendedAttributes>\n"
                  "</AmtMediaAttributes>");
    // The uncompressed text carries no tape, sound or name elements, and its extendedAttributes is
    // empty on one line.
    EXPECT_EQ(uncompressed_description(input),
              head +
                  "\t<format>\n"
                  "\t\t<mediaFormat>Uncompressed</mediaFormat>\n"
                  "\t\t<signalStandard>SS_274M_I</signalStandard>\n"
                  "\t\t<colorSpace>CS_YCbCr_709</colorSpace>\n"
                  "\t\t<colorComponentOrder>CCO_CbYCrY_NoA</colorComponentOrder>\n"
                  "\t\t<chromaSubSampling>CSS_4220</chromaSubSampling>\n"
                  "\t\t<resolution>RS_FULL</resolution>\n"
                  "\t\t<componentDataFormat>CT_USHORT_10_6</componentDataFormat>\n"
                  "\t\t<crtRange>CRT_VideoRange</crtRange>\n"
                  "\t\t<bufferFieldOrder>BFO_Merged_F1_First</bufferFieldOrder>\n"
                  "\t\t<bufferLineOrientation>BLO_Top_Bot</bufferLineOrientation>\n"
                  "\t\t<rasterGeometry>RGT_SignalStandard</rasterGeometry>\n"
                  "\t\t<isAlphaPresent>kAVXFalse</isAlphaPresent>\n"
                  "\t\t<alignment>16</alignment>\n"
                  "\t\t<isAlpha0Transparent>kAVXBool_Max</isAlpha0Transparent>\n"
                  "\t</format>\n"
                  "\t<timecode>00:00:00:00</timecode>\n"
                  "\t<bitRateMode>CONSTANT BIT RATE</bitRateMode>\n"
                  "\t<framesPerSecond>25</framesPerSecond>\n"
                  "\t<storedHeight>1080</storedHeight>\n"
                  "\t<storedWidth>1920</storedWidth>\n"
                  "\t<audioTracks>2</audioTracks>\n"
                  "\t<audioBits>24</audioBits>\n"
                  "\t<audioBitRate>48000</audioBitRate>\n"
                  "\t<audioCompressionType>Media::WAVE::Uncompressed</audioCompressionType>\n"
                  "\t<extendedAttributes></extendedAttributes>\n"
                  "</AmtMediaAttributes>");
}

TEST(CastrelDescriptions, Row43WithoutAudioOrNames) {
    MediaDescriptionInput input = input_for(43);
    // Audio channels without an audio source still describe no audio.
    input.audio_channels = 2;
    input.audio_bits = 24;
    // The 44100 rate and the sound roll name are ignored as well. The text keeps 48000 and has no
    // soundAttributes block, and the unset start timecode reads 01:00:00:00 in the compressed
    // text.
    input.audio_rate = 44100.0;
    input.sound_roll_name = "Roll";
    EXPECT_EQ(compressed_description(input),
              head +
                  "\t<format>\n"
                  "\t\t<mediaFormat>Compressed</mediaFormat>\n"
                  "\t\t<signalStandard>SS_525_60_I</signalStandard>\n"
                  "\t\t<dropFrame>kAVXFalse</dropFrame>\n"
                  "\t\t<compressionType>Media::DV</compressionType>\n"
                  "\t</format>\n"
                  "\t<timecode>01:00:00:00</timecode>\n"
                  "\t<bitRateMode>CONSTANT BIT RATE</bitRateMode>\n"
                  "\t<framesPerSecond>29.97</framesPerSecond>\n"
                  "\t<storedHeight>240</storedHeight>\n"
                  "\t<storedWidth>720</storedWidth>\n"
                  "\t<audioTracks>0</audioTracks>\n"
                  "\t<audioBits>16</audioBits>\n"
                  "\t<audioBitRate>48000</audioBitRate>\n"
                  "\t<audioCompressionType>Media::WAVE::Uncompressed</audioCompressionType>\n"
                  "\t<extendedAttributes>\n"
                  "\t</extendedAttributes>\n"
                  "</AmtMediaAttributes>");
    EXPECT_EQ(uncompressed_description(input),
              head +
                  "\t<format>\n"
                  "\t\t<mediaFormat>Uncompressed</mediaFormat>\n"
                  "\t\t<signalStandard>SS_525_60_I</signalStandard>\n"
                  "\t\t<colorSpace>CS_YCbCr_601</colorSpace>\n"
                  "\t\t<colorComponentOrder>CCO_CbYCrY_NoA</colorComponentOrder>\n"
                  "\t\t<chromaSubSampling>CSS_4220</chromaSubSampling>\n"
                  "\t\t<resolution>RS_FULL</resolution>\n"
                  "\t\t<componentDataFormat>CT_UCHAR</componentDataFormat>\n"
                  "\t\t<crtRange>CRT_VideoRange</crtRange>\n"
                  "\t\t<bufferFieldOrder>BFO_Merged_F2_First</bufferFieldOrder>\n"
                  "\t\t<bufferLineOrientation>BLO_Top_Bot</bufferLineOrientation>\n"
                  "\t\t<rasterGeometry>RGT_ComposerCanonical</rasterGeometry>\n"
                  "\t\t<isAlphaPresent>kAVXFalse</isAlphaPresent>\n"
                  "\t\t<alignment>16</alignment>\n"
                  "\t\t<isAlpha0Transparent>kAVXBool_Max</isAlpha0Transparent>\n"
                  "\t</format>\n"
                  "\t<timecode>00:00:00:00</timecode>\n"
                  "\t<bitRateMode>CONSTANT BIT RATE</bitRateMode>\n"
                  "\t<framesPerSecond>29.97</framesPerSecond>\n"
                  "\t<storedHeight>480</storedHeight>\n"
                  "\t<storedWidth>720</storedWidth>\n"
                  "\t<audioTracks>0</audioTracks>\n"
                  "\t<audioBits>16</audioBits>\n"
                  "\t<audioBitRate>48000</audioBitRate>\n"
                  "\t<audioCompressionType>Media::WAVE::Uncompressed</audioCompressionType>\n"
                  "\t<extendedAttributes></extendedAttributes>\n"
                  "</AmtMediaAttributes>");
}

TEST(CastrelDescriptions, Row37WithAudioAndAnEmptyTapeName) {
    // An empty tape name, unlike an unset one, still writes an empty tapeName element; one channel
    // with a source gives one track.
    MediaDescriptionInput input = input_for(37);
    input.has_audio_source = true;
    input.audio_channels = 1;
    input.audio_bits = 16;
    input.tape_name = "";
    input.construct_name = "Cut";
    const std::string compressed = compressed_description(input);
    EXPECT_EQ(compressed,
              head +
                  "\t<format>\n"
                  "\t\t<mediaFormat>Compressed</mediaFormat>\n"
                  "\t\t<signalStandard>SS_625_50_I</signalStandard>\n"
                  "\t\t<dropFrame>kAVXFalse</dropFrame>\n"
                  "\t\t<compressionType>Media::DV</compressionType>\n"
                  "\t</format>\n"
                  "\t<timecode>01:00:00:00</timecode>\n"
                  "\t<bitRateMode>CONSTANT BIT RATE</bitRateMode>\n"
                  "\t<framesPerSecond>25</framesPerSecond>\n"
                  "\t<storedHeight>288</storedHeight>\n"
                  "\t<storedWidth>720</storedWidth>\n"
                  "\t<audioTracks>1</audioTracks>\n"
                  "\t<audioBits>16</audioBits>\n"
                  "\t<audioBitRate>48000</audioBitRate>\n"
                  "\t<audioCompressionType>Media::WAVE::Uncompressed</audioCompressionType>\n"
                  "\t<tapeName></tapeName>\n"
                  "\t<extendedAttributes>\n"
                  "\t\t<Construct>Cut</Construct>\n"
                  "\t</extendedAttributes>\n"
                  "</AmtMediaAttributes>");
    const std::string uncompressed = uncompressed_description(input);
    // Row 37 shares 601 colour and the canonical raster with row 43 but puts field 1 first, and it
    // stores 576 lines against 288 in the compressed text.
    EXPECT_NE(uncompressed.find("\t\t<colorSpace>CS_YCbCr_601</colorSpace>\n"), std::string::npos);
    EXPECT_NE(uncompressed.find("\t\t<bufferFieldOrder>BFO_Merged_F1_First</bufferFieldOrder>\n"),
              std::string::npos);
    EXPECT_NE(uncompressed.find("\t\t<rasterGeometry>RGT_ComposerCanonical</rasterGeometry>\n"),
              std::string::npos);
    EXPECT_NE(uncompressed.find("\t<storedHeight>576</storedHeight>\n"), std::string::npos);

    // Both texts go out back to back, each with its NUL, and only when they fit.
    std::vector<uint8_t> area(compressed.size() + uncompressed.size() + 2, 0xEE);
    // The area is exactly both lengths plus two NULs and is pre-filled with 0xEE, so any byte left
    // unwritten would show; the second text starts one byte past the first one's NUL.
    ASSERT_TRUE(write_descriptions(area.data(), area.size(), compressed, uncompressed));
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(area.data())), compressed);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(area.data()) + compressed.size() + 1),
              uncompressed);
    EXPECT_EQ(area.back(), 0);
    // An area one byte shorter than needed makes the call fail.
    EXPECT_FALSE(write_descriptions(area.data(), area.size() - 1, compressed, uncompressed));
}

TEST(CastrelDescriptions, NamesBecomeLatin1CharacterData) {
    const struct {
        const char* name;
        const char* text;
    } cases[] = {
        {"plain", "plain"},
        {"a<b>&'\"", "a&lt;b&gt;&amp;&apos;&quot;"},
        {"\xC3\xA9\xC3\xBF", "\xE9\xFF"},        // UTF-8 of Latin-1 characters
        {"\xE2\x82\xAC\xF0\x9F\x8E\xAC", "??"},  // outside Latin-1
        {"\xE9t\xC3", "?t?"},                    // not UTF-8
        {"\xC0\xAF", "??"},                      // an overlong slash
        {"a\x01\x7F"
         "b\tc",
         "a??b\tc"},        // controls
        {"\xC2\x85", "?"},  // a Latin-1 control
    };
    // Markup characters, including the single quote, become entities. Valid UTF-8 for a Latin-1
    // character becomes one byte. Each character outside Latin-1 becomes one '?', whether its
    // sequence is three or four bytes. Each byte of malformed or overlong UTF-8 gives its own '?'.
    // Control characters, 0x7F and the C1 range become '?', while tab is kept.
    for (const auto& c : cases) {
        EXPECT_EQ(xml_latin1_text(c.name), c.text) << c.name;
    }
    // A null name gives an empty string.
    EXPECT_EQ(xml_latin1_text(nullptr), "");
}

}  // namespace
