#include "DecodeTool.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <fstream>
#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "DecodeTestSupport.h"
#include "OutputFolder.h"
#include "FrameWriter.h"
#include "api/tests/support/HandlerFixtures.h"

namespace {

namespace fs = std::filesystem;
using DecodeTestSupport::fileText;
using DecodeTestSupport::holdsPictureOf;
using DecodeTestSupport::readTiff;
using DecodeTestSupport::smallFrame;
using DecodeTestSupport::TemporaryFolder;
using KestruneDecode::Options;

// OUTDIR/<frame file name without its extension>.tif
std::string outputPath(const std::string& folder, const std::string& frame) {
    return KestruneDecode::pathInFolder(folder, KestruneDecode::outputName(frame));
}

TEST(DecodeOutput, OutputNamesDropTheFolderAndExtension) {
    EXPECT_EQ(outputPath("out", "in/shot.001.raw"), "out/shot.001.tif");
    EXPECT_EQ(outputPath("out/", "frame"), "out/frame.tif");
    EXPECT_EQ(outputPath("o", ".hidden"), "o/.hidden.tif");
}

struct Captured {
    int status = -1;
    std::string progress;
    std::string errors;
};

Captured runCaptured(const Options& options,
                     const std::function<void(size_t)>& beforeOutput = nullptr) {
    char* progressText = nullptr;
    size_t progressSize = 0;
    char* errorText = nullptr;
    size_t errorSize = 0;
    FILE* progress = open_memstream(&progressText, &progressSize);
    FILE* errors = open_memstream(&errorText, &errorSize);
    Captured captured;
    captured.status = KestruneDecode::run(options, progress, errors, beforeOutput);
    std::fclose(progress);
    std::fclose(errors);
    captured.progress = progressText;
    captured.errors = errorText;
    std::free(progressText);
    std::free(errorText);
    return captured;
}

class DecodeRunTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_FALSE(folder.path.empty()); }
    void writeFrame(const KestruneFrames::FrameSpec& spec, const std::string& name) {
        fs::create_directories(fs::path(folder / name).parent_path());
        std::string error;
        ASSERT_TRUE(KestruneFrames::writeFrameFile(spec, folder / name, error)) << error;
    }
    Options optionsFor(const std::string& output, const std::vector<std::string>& frames) {
        Options options;
        options.outputFolder = folder / output;
        options.threads = 2;
        for (const std::string& frame : frames) {
            options.frames.push_back(folder / frame);
        }
        return options;
    }
    TemporaryFolder folder;
    kestrune_test::ScopedFixtureResources fixtures;
};

TEST_F(DecodeRunTest, ThreeFramesOneTruncated) {
    KestruneFrames::FrameSpec spec;
    spec.width = 64;
    spec.height = 48;
    writeFrame(spec, "a.raw");
    writeFrame(spec, "c.raw");
    spec.sizeChange = -100;
    writeFrame(spec, "b.raw");

    const Captured run = runCaptured(optionsFor("", {"a.raw", "b.raw", "c.raw"}));
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.errors.rfind(
                  "[2/3] " + (folder / "b.raw") + ": Input file is too small, expected 64 * 48", 0),
              0u)
        << run.errors;
    EXPECT_NE(run.progress.find("[1/3] " + (folder / "a.raw") + " -> " + (folder / "a.tif") +
                                " (64 x 48)"),
              std::string::npos)
        << run.progress;
    EXPECT_NE(run.progress.find("[3/3]"), std::string::npos);
    EXPECT_NE(run.progress.find("\n2 decoded, 1 failed\n"), std::string::npos) << run.progress;
    EXPECT_EQ(folder.entries(""),
              (std::vector<std::string>{"a.raw", "a.tif", "b.raw", "c.raw", "c.tif"}));

    spec.sizeChange = 0;
    const std::vector<uint16_t> mosaic = KestruneFrames::renderMosaic(spec);
    for (const char* name : {"a.tif", "c.tif"}) {
        uint32_t width = 0;
        uint32_t height = 0;
        std::vector<uint16_t> samples;
        ASSERT_TRUE(readTiff(folder / name, width, height, samples)) << name;
        ASSERT_EQ(width, 64u);
        ASSERT_EQ(height, 48u);
        for (size_t i = 0; i < mosaic.size(); ++i) {
            ASSERT_EQ(samples[3 * i], mosaic[i]) << name << " sample " << i;
            ASSERT_EQ(samples[3 * i + 2], mosaic[i]) << name << " sample " << i;
        }
    }
}

// Two frames of one name, and a frame that is its own output: neither is
// written over; an older file of an output's name that is no frame is replaced.
TEST_F(DecodeRunTest, NeverWritesOverAFrameOrAnOutputOfTheRun) {
    KestruneFrames::FrameSpec spec = smallFrame();
    writeFrame(spec, "x/frame.oxel");
    spec.scene = KestruneFrames::Scene::Flat;
    writeFrame(spec, "y/frame.oxel");
    writeFrame(spec, "p/same.tif");
    writeFrame(spec, "p/older.oxel");
    std::ofstream(folder / "p/older.tif") << "an older output";
    const std::string same = fileText(folder / "p/same.tif");

    const Captured run = runCaptured(
        optionsFor("p", {"x/frame.oxel", "y/frame.oxel", "p/same.tif", "p/older.oxel"}));
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.errors, "[2/4] " + (folder / "y/frame.oxel") + ": not decoded: its output " +
                              (folder / "p/frame.tif") + " was already written from " +
                              (folder / "x/frame.oxel") + " in this run\n[3/4] " +
                              (folder / "p/same.tif") + ": not decoded: its output " +
                              (folder / "p/same.tif") + " is the frame " + (folder / "p/same.tif") +
                              " of this run\n");
    EXPECT_NE(run.progress.find("\n2 decoded, 2 failed\n"), std::string::npos) << run.progress;
    EXPECT_EQ(fileText(folder / "p/same.tif"), same);
    EXPECT_TRUE(holdsPictureOf(folder / "p/older.tif", spec));
    EXPECT_TRUE(holdsPictureOf(folder / "p/frame.tif", smallFrame()));  // x's picture, not y's
}

// A second name for an output the run wrote (a link here; another spelling of
// the name in a folder that ignores case) leads to that output: the frame is
// refused, whether the name was there before it was read or came while it
// decoded, and the first output is kept.
TEST_F(DecodeRunTest, AnOutputThatIsAFileTheRunWroteIsRefused) {
    writeFrame(smallFrame(), "x/a.oxel");
    writeFrame(smallFrame(KestruneFrames::Scene::Flat), "y/b.oxel");
    const std::string a = folder / "p/a.tif";
    const std::string b = folder / "p/b.tif";
    const struct {
        const char* what;
        bool linkBefore;  // else a hard link made while the second frame decodes
        const char* lead;
    } cases[] = {{"a symbolic link there before the run", true, "not decoded"},
                 {"a hard link made while the frame decodes", false, "not written"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(folder / "p");
        fs::create_directories(folder / "p");
        if (c.linkBefore) {
            fs::create_symlink("a.tif", b);
        }
        const Captured run =
            runCaptured(optionsFor("p", {"x/a.oxel", "y/b.oxel"}), [&](size_t frame) {
                if (!c.linkBefore && frame == 1) {
                    fs::create_hard_link(a, b);
                }
            });
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(run.errors, "[2/2] " + (folder / "y/b.oxel") + ": " + c.lead + ": its output " +
                                  b + " was already written from " + (folder / "x/a.oxel") +
                                  " in this run\n");
        EXPECT_NE(run.progress.find("\n1 decoded, 1 failed\n"), std::string::npos) << run.progress;
        EXPECT_TRUE(holdsPictureOf(a, smallFrame()));  // x's picture, not y's
        EXPECT_TRUE(fileText(a) == fileText(b));
        EXPECT_EQ(folder.entries("p"), (std::vector<std::string>{"a.tif", "b.tif"}));
    }
}

// A raw frame that comes to an output's name while the run goes on, moved there
// or replacing the file there, is kept byte for byte: the output is checked
// again just before it is put in place, against every frame as found before
// the first frame and as read, and against the frames of that name as they are
// by then (one that was not there when the run started included).
TEST_F(DecodeRunTest, AFrameThatArrivesAtAnOutputNameIsKept) {
    const KestruneFrames::FrameSpec spec = smallFrame();
    // "[at] FRAME: LEAD: its output OUTPUT is the frame OTHER of this run"
    auto refused = [&](const char* at, const char* frame, const char* output, const char* other,
                       const char* lead = "not written") {
        return std::string("[") + at + "] " + (folder / frame) + ": " + lead + ": its output " +
               (folder / output) + " is the frame " + (folder / other) + " of this run\n";
    };
    const struct {
        const char* what;
        std::vector<std::string> frames;
        const char* placeholder;  // a file at `to` before the run, or null
        size_t movedBefore;       // the move comes before this frame's output is written
        const char* to;
        std::string errors;
        const char* link = nullptr;  // a frame that is a link to `to`, made before the run
    } cases[] = {
        {"a frame moved to its own output name while an earlier frame decodes",
         {"first.oxel", "p/late.tif"},
         nullptr,
         0,
         "p/late.tif",
         refused("2/2", "p/late.tif", "p/late.tif", "p/late.tif", "not decoded")},
        {"a frame that replaces the file at its own output name",
         {"first.oxel", "p/late.tif"},
         "an older file",
         0,
         "p/late.tif",
         refused("2/2", "p/late.tif", "p/late.tif", "p/late.tif", "not decoded")},
        {"a frame moved to its output name after it was read",
         {"first.oxel", "late.oxel"},
         nullptr,
         1,
         "p/late.tif",
         refused("2/2", "late.oxel", "p/late.tif", "late.oxel")},
        {"a frame absent at the start that arrives at an earlier frame's output name",
         {"first.oxel", "p/first.tif"},
         nullptr,
         0,
         "p/first.tif",
         refused("1/2", "first.oxel", "p/first.tif", "p/first.tif") +
             refused("2/2", "p/first.tif", "p/first.tif", "p/first.tif", "not decoded")},
        {"a link to nothing yet whose target arrives at an earlier frame's output name",
         {"first.oxel", "link.oxel"},
         nullptr,
         0,
         "p/first.tif",
         refused("1/2", "first.oxel", "p/first.tif", "link.oxel"),
         "link.oxel"},
        {"a frame not yet read moved to an earlier frame's output name",
         {"first.oxel", "late.oxel"},
         nullptr,
         0,
         "p/first.tif",
         refused("1/2", "first.oxel", "p/first.tif", "late.oxel") + "[2/2] " +
             (folder / "late.oxel") + ": cannot open: No such file or directory\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(folder / "p");
        fs::create_directories(folder / "p");
        writeFrame(spec, "first.oxel");
        writeFrame(spec, "late.oxel");
        const std::string late = fileText(folder / "late.oxel");
        if (c.placeholder != nullptr) {
            std::ofstream(folder / c.to) << c.placeholder;
        }
        fs::remove(folder / "link.oxel");
        if (c.link != nullptr) {
            fs::create_symlink(c.to, folder / c.link);
        }
        // Named p/late.tif, the frame is read where it arrives.
        const Captured run = runCaptured(optionsFor("p", c.frames), [&](size_t frame) {
            if (frame == c.movedBefore) {
                fs::rename(folder / "late.oxel", folder / c.to);
            }
        });
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(run.errors, c.errors);
        EXPECT_TRUE(fileText(folder / c.to) == late);
        for (const std::string& name : folder.entries("p")) {
            EXPECT_NE(name[0], '.') << name << " left behind";
        }
    }
}

// A frame deleted during the run is no file of the run any more: a new file
// that the file system gives its inode number, at a later frame's output
// name, is replaced like any other file there.
TEST_F(DecodeRunTest, AFileGivenTheInodeNumberOfADeletedFrameIsReplaced) {
    writeFrame(smallFrame(), "first.oxel");
    writeFrame(smallFrame(), "del.oxel");
    writeFrame(smallFrame(KestruneFrames::Scene::Flat), "c.oxel");
    fs::create_directories(folder / "p");
    auto inodeOf = [](const std::string& path) {
        struct stat status {};
        return ::stat(path.c_str(), &status) == 0 ? status.st_ino : ino_t(0);
    };
    const ino_t deleted = inodeOf(folder / "del.oxel");
    bool reused = false;
    const Captured run =
        runCaptured(optionsFor("p", {"first.oxel", "del.oxel", "c.oxel"}), [&](size_t frame) {
            if (frame != 0) {
                return;
            }
            fs::remove(folder / "del.oxel");
            // Files made until one gets the number, which then moves to p/c.tif.
            for (int i = 0; i < 256 && !reused; ++i) {
                const std::string made = folder / ("made" + std::to_string(i));
                std::ofstream(made) << "a file of its own";
                reused = inodeOf(made) == deleted;
                if (reused) {
                    fs::rename(made, folder / "p/c.tif");
                }
            }
        });
    if (!reused) {
        GTEST_SKIP() << "the file system gave the new file another inode number";
    }
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.errors,
              "[2/3] " + (folder / "del.oxel") + ": cannot open: No such file or directory\n");
    EXPECT_TRUE(holdsPictureOf(folder / "p/c.tif", smallFrame(KestruneFrames::Scene::Flat)));
}

// In a folder that heeds case, names spelt otherwise are two outputs.
TEST_F(DecodeRunTest, NamesSpeltOtherwiseAreTwoOutputsWhereCaseCounts) {
    writeFrame(smallFrame(), "x/a.oxel");
    writeFrame(smallFrame(KestruneFrames::Scene::Flat), "y/A.oxel");
    fs::create_directories(folder / "p");
    const Captured run = runCaptured(optionsFor("p", {"x/a.oxel", "y/A.oxel"}));
    EXPECT_EQ(run.status, 0) << run.errors;
    EXPECT_TRUE(holdsPictureOf(folder / "p/a.tif", smallFrame()));
    EXPECT_TRUE(holdsPictureOf(folder / "p/A.tif", smallFrame(KestruneFrames::Scene::Flat)));
    EXPECT_EQ(folder.entries("p"), (std::vector<std::string>{"A.tif", "a.tif"}));
}

// An output name one byte longer than the folder takes is refused as such,
// with the folder's limit.
TEST_F(DecodeRunTest, AnOutputNameLongerThanTheFolderTakesIsRefusedAsSuch) {
    const long limit = ::pathconf(folder.path.c_str(), _PC_NAME_MAX);
    ASSERT_GT(limit, 8);
    // The frame's name fits; its output's, the stem and ".tif", is one byte longer.
    const std::string stem(size_t(limit) - 3, 'n');
    writeFrame(smallFrame(), "in/" + stem + ".o");
    fs::create_directories(folder / "p");
    const Captured run = runCaptured(optionsFor("p", {"in/" + stem + ".o"}));
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.errors, "[1/1] " + (folder / ("in/" + stem + ".o")) +
                              ": not decoded: the name of its output " +
                              (folder / ("p/" + stem + ".tif")) +
                              " is longer than the folder takes (" + std::to_string(limit + 1) +
                              " bytes, at most " + std::to_string(limit) + ")\n");
}

// Rendering again into the same folder replaces the outputs of the run before.
TEST_F(DecodeRunTest, ARunAgainReplacesTheOutputsOfTheRunBefore) {
    writeFrame(smallFrame(), "a.oxel");
    writeFrame(smallFrame(), "b.oxel");
    fs::create_directories(folder / "p");
    ASSERT_EQ(runCaptured(optionsFor("p", {"a.oxel", "b.oxel"})).status, 0);
    writeFrame(smallFrame(KestruneFrames::Scene::Flat), "a.oxel");
    const Captured again = runCaptured(optionsFor("p", {"a.oxel", "b.oxel"}));
    EXPECT_EQ(again.status, 0) << again.errors;
    EXPECT_EQ(again.errors, "");
    EXPECT_TRUE(holdsPictureOf(folder / "p/a.tif", smallFrame(KestruneFrames::Scene::Flat)));
    EXPECT_EQ(folder.entries("p"), (std::vector<std::string>{"a.tif", "b.tif"}));
}

TEST_F(DecodeRunTest, TheOutputFolderIsCheckedBeforeTheFirstFrame) {
    std::ofstream(folder / "file") << "not a folder";
    const struct {
        const char* output;
        const char* reason;
    } cases[] = {{"missing", "No such file or directory"}, {"file", "not a folder"}};
    for (const auto& c : cases) {
        const Captured run = runCaptured(optionsFor(c.output, {"no-frame.raw"}));
        EXPECT_EQ(run.status, 2);
        EXPECT_EQ(run.errors,
                  "kestrune_decode: output folder " + (folder / c.output) + ": " + c.reason + "\n");
        EXPECT_EQ(run.progress, "");
    }
}

class DecodeSequenceTest : public ::testing::Test {
protected:
    TemporaryFolder folder;
};

// Under --from-header a frame develops as it does alone, whatever came before:
// a version 3 frame after a frame with a look, a frame whose header keeps the
// look LUT (flag 2) after one that brought a LUT, a legacy frame.
TEST_F(DecodeSequenceTest, EachFrameOfAMixedSequenceDecodesAsItDoesAlone) {
    ASSERT_FALSE(folder.path.empty());
    const DecodeTestSupport::HeaderMix mix(32);
    const std::vector<std::pair<const char*, const KestruneFrames::FrameSpec*>> frames = {
        {"look.oxel", &mix.look},
        {"plain.oxel", &mix.plain},
        {"keep.oxel", &mix.keepLut},
        {"legacy.oxel", &mix.legacy}};

    Options sequence;
    sequence.fromHeader = true;
    sequence.threads = 2;
    sequence.outputFolder = folder / "sequence";
    fs::create_directories(sequence.outputFolder);
    for (const auto& frame : frames) {
        std::string error;
        ASSERT_TRUE(KestruneFrames::writeFrameFile(*frame.second, folder / frame.first, error));
        sequence.frames.push_back(folder / frame.first);
    }
    const Captured run = runCaptured(sequence);
    EXPECT_EQ(run.status, 0) << run.errors;
    for (const auto& frame : frames) {
        Options alone = sequence;
        alone.outputFolder = folder / (std::string("alone-") + frame.first);
        alone.frames = {folder / frame.first};
        fs::create_directories(alone.outputFolder);
        ASSERT_EQ(runCaptured(alone).status, 0) << frame.first;
        const std::string together = fileText(outputPath(sequence.outputFolder, frame.first));
        EXPECT_FALSE(together.empty()) << frame.first;
        EXPECT_TRUE(together == fileText(outputPath(alone.outputFolder, frame.first)))
            << frame.first;
    }
    // The LUT shows in the picture, so a LUT carried over would show too.
    EXPECT_NE(fileText(outputPath(sequence.outputFolder, "look.oxel")),
              fileText(outputPath(sequence.outputFolder, "keep.oxel")));
}

// A header records the pixel aspect as a float, so 1.3 arrives as 1.29999995:
// under --from-header such a frame develops exactly as it does with the
// caller's anamorph 1.3.
TEST(DecodeFromHeader, ARecordedPixelAspectOf13DevelopsAsTheCallersAspect) {
    TemporaryFolder folder;
    ASSERT_FALSE(folder.path.empty());
    KestruneFrames::FrameSpec spec;
    spec.width = 64;
    spec.height = 48;
    spec.fields.pixelAspect = 1.3f;
    std::string error;
    ASSERT_TRUE(KestruneFrames::writeFrameFile(spec, folder / "aspect.oxel", error)) << error;

    Options fromHeader;
    fromHeader.fromHeader = true;
    fromHeader.threads = 2;
    fromHeader.outputFolder = folder / "header";
    fromHeader.frames = {folder / "aspect.oxel"};
    Options caller = fromHeader;
    caller.fromHeader = false;
    caller.outputFolder = folder / "caller";
    caller.settings.setDownsamplingSetting(1.4, 1.3, 100);
    for (const Options* options : {&fromHeader, &caller}) {
        fs::create_directories(options->outputFolder);
        const Captured run = runCaptured(*options);
        EXPECT_EQ(run.status, 0) << run.errors;
    }
    const std::string developed = fileText(folder / "header/aspect.tif");
    EXPECT_FALSE(developed.empty());
    EXPECT_TRUE(developed == fileText(folder / "caller/aspect.tif"));
}

}  // namespace
