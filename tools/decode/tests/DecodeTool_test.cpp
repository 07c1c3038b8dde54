#include "DecodeTool.h"

#include <gtest/gtest.h>
#include <tiffio.h>

#include <cstdio>
#include <string>
#include <unistd.h>
#include <vector>

#include "FrameWriter.h"
#include "api/tests/support/HandlerFixtures.h"

namespace {

using KestruneDecode::Options;

bool parse(std::vector<const char*> arguments, Options& options, std::string& error) {
    arguments.insert(arguments.begin(), "kestrune_decode");
    return KestruneDecode::parseArguments(static_cast<int>(arguments.size()), arguments.data(),
                                          options, error);
}

TEST(DecodeArguments, OptionsReachTheSettings) {
    Options options;
    std::string error;
    ASSERT_TRUE(parse({"--processing", "4.0", "--debayer", "camera", "--encoding", "logk",
                       "--color-space", "film", "--downscale", "2", "--from-header", "--threads",
                       "3", "-o", "out", "a.raw", "b.raw"},
                      options, error))
        << error;
    EXPECT_EQ(options.settings.getProcessingSettingsVersion(), 4.0);
    EXPECT_EQ(options.settings.getDeBayeringMode(), ZariRar::Camera);
    EXPECT_EQ(options.settings.getColorEncoding(), ZariRar::LogK);
    EXPECT_EQ(options.settings.getColorSpace(), ZariRar::Film);
    double factor = 0;
    double anamorph = 0;
    int crispness = 0;
    options.settings.getDownsamplingSetting(factor, anamorph, crispness);
    EXPECT_EQ(factor, 2.0);
    EXPECT_TRUE(options.fromHeader);
    EXPECT_EQ(options.threads, 3);
    EXPECT_EQ(options.outputFolder, "out");
    EXPECT_EQ(options.frames, (std::vector<std::string>{"a.raw", "b.raw"}));
}

TEST(DecodeArguments, UnusableArgumentsAreRefused) {
    struct Case {
        std::vector<const char*> arguments;
        const char* error;
    };
    const Case cases[] = {
        {{"a.raw"}, "no output folder (-o OUTDIR)"},
        {{"-o", "out"}, "no frames given"},
        {{"-o", "out", "--threads", "0", "a.raw"}, "invalid thread count 0"},
        {{"-o", "out", "--processing", "2.0", "a.raw"}, "unsupported processing version 2.0"},
        {{"-o", "out", "--debayer", "fast", "a.raw"}, "unknown debayer mode fast"},
        {{"-o", "out", "--colour", "a.raw"}, "unknown option --colour"},
        {{"-o", "out", "a.raw", "--downscale"}, "--downscale needs a value"},
        {{"-o", "out", "--downscale", "1.3", "a.raw"}, "ZARIRAR Decoder Settings: "},
    };
    for (const Case& c : cases) {
        Options options;
        std::string error;
        EXPECT_FALSE(parse(c.arguments, options, error)) << c.error;
        EXPECT_EQ(error.rfind(c.error, 0), 0u) << error;
    }
}

TEST(DecodeArguments, OutputNamesDropTheFolderAndExtension) {
    EXPECT_EQ(KestruneDecode::outputPath("out", "in/shot.001.raw"), "out/shot.001.tif");
    EXPECT_EQ(KestruneDecode::outputPath("out/", "frame"), "out/frame.tif");
    EXPECT_EQ(KestruneDecode::outputPath("o", ".hidden"), "o/.hidden.tif");
}

// A TIFF's size and samples, or false when it is not 16-bit RGB.
bool readTiff(const std::string& path, uint32_t& width, uint32_t& height,
              std::vector<uint16_t>& samples) {
    TIFF* tiff = TIFFOpen(path.c_str(), "r");
    if (tiff == nullptr) {
        return false;
    }
    uint16_t bits = 0;
    uint16_t channels = 0;
    TIFFGetField(tiff, TIFFTAG_IMAGEWIDTH, &width);
    TIFFGetField(tiff, TIFFTAG_IMAGELENGTH, &height);
    TIFFGetField(tiff, TIFFTAG_BITSPERSAMPLE, &bits);
    TIFFGetField(tiff, TIFFTAG_SAMPLESPERPIXEL, &channels);
    bool good = bits == 16 && channels == 3;
    samples.assign(size_t(width) * height * 3, 0);
    for (uint32_t y = 0; good && y < height; ++y) {
        good = TIFFReadScanline(tiff, samples.data() + size_t(y) * width * 3, y, 0) == 1;
    }
    TIFFClose(tiff);
    return good;
}

class DecodeRunTest : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/kestrune-decode-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        folder = pattern;
    }
    void TearDown() override {
        for (const char* name : {"a.raw", "b.raw", "c.raw", "a.tif", "b.tif", "c.tif"}) {
            std::remove((folder + "/" + name).c_str());
        }
        ::rmdir(folder.c_str());
    }
    std::string folder;
    kestrune_test::ScopedFixtureResources fixtures;
};

TEST_F(DecodeRunTest, ThreeFramesOneTruncated) {
    KestruneFrames::FrameSpec spec;
    spec.width = 64;
    spec.height = 48;
    std::string error;
    ASSERT_TRUE(KestruneFrames::writeFrameFile(spec, folder + "/a.raw", error)) << error;
    ASSERT_TRUE(KestruneFrames::writeFrameFile(spec, folder + "/c.raw", error)) << error;
    spec.sizeChange = -100;
    ASSERT_TRUE(KestruneFrames::writeFrameFile(spec, folder + "/b.raw", error)) << error;

    Options options;
    options.outputFolder = folder;
    options.threads = 2;
    for (const char* name : {"a.raw", "b.raw", "c.raw"}) {
        options.frames.push_back(folder + "/" + name);
    }
    char* progressText = nullptr;
    size_t progressSize = 0;
    char* errorText = nullptr;
    size_t errorSize = 0;
    FILE* progress = open_memstream(&progressText, &progressSize);
    FILE* errors = open_memstream(&errorText, &errorSize);
    EXPECT_EQ(KestruneDecode::run(options, progress, errors), 1);
    std::fclose(progress);
    std::fclose(errors);
    const std::string progressLines = progressText;
    const std::string errorLines = errorText;
    std::free(progressText);
    std::free(errorText);

    EXPECT_EQ(errorLines.rfind(folder + "/b.raw: Input file is too small, expected 64 * 48", 0), 0u)
        << errorLines;
    EXPECT_NE(progressLines.find("[1/3] " + folder + "/a.raw -> " + folder + "/a.tif (64 x 48)"),
              std::string::npos)
        << progressLines;
    EXPECT_NE(progressLines.find("[3/3]"), std::string::npos);
    EXPECT_NE(::access((folder + "/b.tif").c_str(), F_OK), 0);

    spec.sizeChange = 0;
    const std::vector<uint16_t> mosaic = KestruneFrames::renderMosaic(spec);
    for (const char* name : {"a.tif", "c.tif"}) {
        uint32_t width = 0;
        uint32_t height = 0;
        std::vector<uint16_t> samples;
        ASSERT_TRUE(readTiff(folder + "/" + name, width, height, samples)) << name;
        ASSERT_EQ(width, 64u);
        ASSERT_EQ(height, 48u);
        for (size_t i = 0; i < mosaic.size(); ++i) {
            ASSERT_EQ(samples[3 * i], mosaic[i]) << name << " sample " << i;
            ASSERT_EQ(samples[3 * i + 2], mosaic[i]) << name << " sample " << i;
        }
    }
}

}  // namespace
