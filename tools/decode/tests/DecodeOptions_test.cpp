/*
 * Checks how the decode tool's arguments become Options and decoder settings, and how each frame's
 * settings are derived from them. Every test goes through parse, which puts a program name in
 * front as argv[0] and calls parseArguments. Cases cover options reaching the settings, "--"
 * ending the options, help and version winning over other arguments, the debayer default following
 * the processing version, and refusals with their exact messages. The last test uses frames built
 * by HeaderMix to check that --from-header starts each frame from the options before applying that
 * frame's header.
 */
#include "DecodeOptions.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "DecodeTestSupport.h"
#include "FrameWriter.h"

namespace {

using KestruneDecode::Options;
using KestruneDecode::Request;

// The list is taken by value, so inserting the program name changes only this copy and leaves the
// case's list as it was.
bool parse(std::vector<const char*> arguments, Options& options, std::string& error) {
    arguments.insert(arguments.begin(), "kestrune_decode");
    return KestruneDecode::parseArguments(static_cast<int>(arguments.size()), arguments.data(),
                                          options, error);
}

// getDownsamplingSetting fills three outputs, but the tests compare only the factor; anamorph and
// crispness are thrown away.
double downscaleFactor(const ZariRar::ZariRarDecoderSettings& settings) {
    double factor = 0;
    double anamorph = 0;
    int crispness = 0;
    settings.getDownsamplingSetting(factor, anamorph, crispness);
    return factor;
}

TEST(DecodeArguments, OptionsReachTheSettings) {
    Options options;
    std::string error;
    ASSERT_TRUE(
        parse({"--processing", "4.0", "--debayer", "camera", "--encoding", "logk", "--color-space",
               "film", "--downscale", "2", "--threads", "3", "-o", "out", "a.raw", "b.raw"},
              options, error))
        << error;
    EXPECT_EQ(options.request, Request::Decode);
    EXPECT_EQ(options.settings.getProcessingSettingsVersion(), 4.0);
    EXPECT_EQ(options.settings.getDeBayeringMode(), ZariRar::Camera);
    EXPECT_EQ(options.settings.getColorEncoding(), ZariRar::LogK);
    EXPECT_EQ(options.settings.getColorSpace(), ZariRar::Film);
    EXPECT_EQ(downscaleFactor(options.settings), 2.0);
    EXPECT_FALSE(options.fromHeader);
    EXPECT_EQ(options.threads, 3);
    EXPECT_EQ(options.outputFolder, "out");
    EXPECT_EQ(options.frames, (std::vector<std::string>{"a.raw", "b.raw"}));

    // The second parse starts from a fresh Options, so the fromHeader it checks can only come from
    // that parse and not from the first one.
    options = Options();
    ASSERT_TRUE(parse({"--from-header", "-o", "out", "a.raw"}, options, error)) << error;
    EXPECT_TRUE(options.fromHeader);
}

// After "--" every argument is a frame, one that starts with '-' too.
TEST(DecodeArguments, DoubleDashEndsTheOptions) {
    const struct {
        std::vector<const char*> arguments;
        std::vector<std::string> frames;
    } cases[] = {
        {{"-o", "o", "--", "-plain.oxel"}, {"-plain.oxel"}},
        {{"-o", "o", "a.raw", "--", "--help", "--", "-o"}, {"a.raw", "--help", "--", "-o"}},
        {{"--", "-x.raw", "-o", "o"}, {"-x.raw", "-o", "o"}},
    };
    // Frames are compared even when parsing fails, because "--" must still have turned the later
    // arguments into frames.
    for (const auto& c : cases) {
        Options options;
        std::string error;
        const bool parsed = parse(c.arguments, options, error);
        EXPECT_EQ(options.frames, c.frames);
        // Only the third case ends in "o": "-o" comes after "--", so "-o" and "o" are frames, and
        // with no output folder the parse fails.
        if (c.frames.back() == "o") {
            EXPECT_FALSE(parsed);
            EXPECT_EQ(error, "no output folder (-o OUTDIR)");
            continue;
        }
        EXPECT_TRUE(parsed) << error;
        EXPECT_EQ(options.request, Request::Decode);
        EXPECT_EQ(options.outputFolder, "o");
    }
}

// Help and version are accepted even beside an unknown option ("--colour"), a frame, or a missing
// -o.
TEST(DecodeArguments, HelpAndVersionNeedNothingElse) {
    const struct {
        std::vector<const char*> arguments;
        Request request;
    } cases[] = {{{"-h"}, Request::Usage},
                 {{"--help", "--colour"}, Request::Usage},
                 {{"a.raw", "--version"}, Request::Version}};
    for (const auto& c : cases) {
        Options options;
        std::string error;
        EXPECT_TRUE(parse(c.arguments, options, error)) << error;
        EXPECT_EQ(options.request, c.request);
    }
}

// Where zok-1 is not allowed the default is camera; a mode given stays.
TEST(DecodeArguments, TheDebayerDefaultFollowsTheProcessingVersion) {
    const struct {
        std::vector<const char*> arguments;
        ZariRar::DeBayeringMode mode;
    } cases[] = {{{}, ZariRar::ZOK_1},
                 {{"--processing", "1.0"}, ZariRar::Camera},
                 {{"--processing", "4.0"}, ZariRar::ZOK_1},
                 {{"--processing", "3.0", "--debayer", "camera"}, ZariRar::Camera}};
    for (const auto& c : cases) {
        std::vector<const char*> arguments = c.arguments;
        // Appending "-o out a.raw" makes every case a full decode, so the cases differ only in
        // processing and debayer.
        arguments.insert(arguments.end(), {"-o", "out", "a.raw"});
        Options options;
        std::string error;
        ASSERT_TRUE(parse(arguments, options, error)) << error;
        // arguments[1] is the case's first argument; for the empty case it is "-o", because of the
        // appended arguments.
        EXPECT_EQ(options.settings.getDeBayeringMode(), c.mode) << arguments[1];
    }
}

// Everything the decoder would refuse is refused before a frame is read, with
// the option and the reason.
TEST(DecodeArguments, UnusableArgumentsAreRefused) {
    // The decoder's own refusal is passed on after "--downscale VALUE: ", so 1.3 and 0 both end in
    // this same text.
    const std::string illegalFactor =
        "ZARIRAR Decoder Settings: illegal downscaling factor. Please use 1.0 1.25 1.4 1.5 2.0 "
        "3.0 or 3.75";
    const struct {
        std::vector<const char*> arguments;
        std::string error;
    } cases[] = {
        {{"a.raw"}, "no output folder (-o OUTDIR)"},
        {{"-o", "out"}, "no frames given"},
        {{"-o", "out", "--threads", "0", "a.raw"}, "invalid thread count 0"},
        {{"-o", "out", "--processing", "2.0", "a.raw"},
         "--processing 2.0: the decoder has processing versions 1.0, 3.0 and 4.0"},
        {{"-o", "out", "--debayer", "fast", "a.raw"}, "unknown debayer mode fast"},
        {{"-o", "out", "--debayer", "test-1", "a.raw"},
         "--debayer test-1: the decoder has no debayer method for it in any processing version"},
        {{"-o", "out", "--processing", "1.0", "--debayer", "zok-1", "a.raw"},
         "--debayer zok-1: processing version 1.0 develops only with camera"},
        {{"-o", "out", "--color-space", "aces", "a.raw"},
         "--color-space aces: the decoder has no ACES output"},
        {{"-o", "out", "--colour", "a.raw"}, "unknown option --colour"},
        {{"-o", "out", "a.raw", "--downscale"}, "--downscale needs a value"},
        {{"-o", "out", "--downscale", "1.3", "a.raw"}, "--downscale 1.3: " + illegalFactor},
        {{"-o", "out", "--downscale", "0", "a.raw"}, "--downscale 0: " + illegalFactor},
        {{"-o", "out", "--from-header", "--processing", "4.0", "a.raw"},
         "--processing cannot be used with --from-header: each frame's header records its "
         "processing version"},
        {{"-o", "out", "--encoding", "logk", "a.raw"},
         "the options do not fit together: ZARIRAR Decoder Settings: color encoding not "
         "supported for this color space. Please use color space CameraNative, WideGamut or "
         "Film for encoding LogK."},
        {{"-o", "out", "--processing", "1.0", "--encoding", "logk", "--color-space", "film",
          "a.raw"},
         "the options do not fit together: ZARIRAR Decoder Settings: color space not available "
         "in this processing version. Please choose CameraNative, ITU709 or P3"},
    };
    // Each case must fail with exactly its message; the expected text is printed when the parse
    // succeeds unexpectedly.
    for (const auto& c : cases) {
        Options options;
        std::string error;
        EXPECT_FALSE(parse(c.arguments, options, error)) << c.error;
        EXPECT_EQ(error, c.error);
    }
}

// Builds the frame bytes from the spec and reads back only the header; a read error is reported,
// but the metadata is still returned.
ZariRar::RawImageMetadata headerOf(const KestruneFrames::FrameSpec& spec) {
    const std::vector<uint8_t> frame = KestruneFrames::writeFrame(spec);
    ZariRar::RawImageMetadata metadata;
    EXPECT_FALSE(ZariRar::readFileHeaderFromMemory(
                     metadata, reinterpret_cast<const char*>(frame.data()), frame.size())
                     .isError());
    return metadata;
}

// Under --from-header every frame starts from the options: a look, a look LUT
// or a version of another frame never carries over; the header records no
// downscale factor, so the option's stands.
TEST(DecodeFrameSettings, EachFrameTakesTheOptionsThenItsOwnHeader) {
    Options options;
    std::string error;
    ASSERT_TRUE(parse({"--from-header", "--downscale", "2", "-o", "out", "a.raw"}, options, error))
        << error;
    // HeaderMix(16) makes each of its four frames 16 by 16.
    const DecodeTestSupport::HeaderMix mix(16);
    const struct {
        const KestruneFrames::FrameSpec* spec;
        double version;
        bool look;
        bool lookLut;
        ZariRar::DeBayeringMode mode;
    } cases[] = {{&mix.look, 4.0, true, true, ZariRar::ZOK_1},
                 {&mix.plain, 3.0, false, false, ZariRar::ZOK_1},
                 {&mix.keepLut, 4.0, true, false, ZariRar::ZOK_1},
                 {&mix.legacy, 1.0, false, false, ZariRar::Camera}};
    // The cases run in this order, and each starts from a fresh settings object. The look frame
    // comes before plain, so a look or LUT carried over would show up in plain. keepLut's flag 2
    // keeps whatever LUT the settings hold, which is none when starting from the options. The
    // legacy frame's version 1.0 turns the debayer mode to Camera.
    for (const auto& c : cases) {
        ZariRar::ZariRarDecoderSettings settings;
        ASSERT_FALSE(KestruneDecode::frameSettings(options, headerOf(*c.spec), settings).isError());
        EXPECT_EQ(settings.getProcessingSettingsVersion(), c.version);
        EXPECT_EQ(settings.isLookApplied(), c.look) << c.version;
        EXPECT_EQ(settings.isLookLUTApplied(), c.lookLut) << c.version;
        EXPECT_EQ(settings.getLookLut() != nullptr, c.lookLut) << c.version;
        EXPECT_EQ(settings.getDeBayeringMode(), c.mode) << c.version;
        // The header records no downscale factor, so the option's 2 stays for every version.
        EXPECT_EQ(downscaleFactor(settings), 2.0);
        EXPECT_FALSE(settings.validate().isError()) << settings.validate().getMsg();
    }

    // Without --from-header the header is not used: even the look frame gets settings equal to the
    // options' own.
    options.fromHeader = false;
    ZariRar::ZariRarDecoderSettings settings;
    ASSERT_FALSE(KestruneDecode::frameSettings(options, headerOf(mix.look), settings).isError());
    EXPECT_TRUE(settings == options.settings);
}

}  // namespace
