/*
 * Tests the library's C entry points the way a host uses them. Each test opens the shared library
 * with dlopen, binds functions by name and works only through those pointers. The cases cover the
 * exact exported symbol set, the length of every error text, and refusal of missing handles. They
 * also write a short clip end to end, and check what unloading the plug-ins leaves on disk when
 * one file was never closed.
 */
#include "amt-entry-points/AmtEntryPoints.h"

#include <dlfcn.h>

#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <sstream>

#include "amt-toolkit/tests/support/ExportRows.h"
#include "amt-toolkit/tests/support/TestMedia.h"
#include "amt-toolkit/ToolkitStatus.h"

namespace {

using amt_test::TempDirectory;
using Names = std::set<std::string>;

// The library as the encoder process sees it: loaded at run time, bound by name.
class EntryPointsTest : public ::testing::Test {
protected:
    void SetUp() override {
        // RTLD_NOW resolves every symbol at load time, so an unresolved dependency fails here.
        // RTLD_LOCAL keeps the library's symbols out of the global namespace.
        library_ = dlopen(AMT_TOOLKIT_LIBRARY, RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE(library_, nullptr) << dlerror();
        bind("CreateAmtFile", createFile_);
        bind("CreateAmtTrack", createTrack_);
        bind("WriteAmtTrackSample", writeSample_);
        bind("CloseAmtFile", closeFile_);
        bind("LoadAmtPlugins", loadPlugins_);
        bind("UnloadAmtPlugins", unloadPlugins_);
        bind("GetAmtErrorString", errorString_);
    }
    void TearDown() override {
        if (library_ != nullptr) {
            dlclose(library_);
        }
    }

    // Looks up one symbol and casts it to the pointer type declared for the matching header
    // function, so each call through it uses the header's signature.
    template <typename EntryPoint>
    void bind(const char* name, EntryPoint& entryPoint) {
        entryPoint = reinterpret_cast<EntryPoint>(dlsym(library_, name));
        ASSERT_NE(entryPoint, nullptr) << name;
    }

    void* library_ = nullptr;
    decltype(&CreateAmtFile) createFile_ = nullptr;
    decltype(&CreateAmtTrack) createTrack_ = nullptr;
    decltype(&WriteAmtTrackSample) writeSample_ = nullptr;
    decltype(&CloseAmtFile) closeFile_ = nullptr;
    decltype(&LoadAmtPlugins) loadPlugins_ = nullptr;
    decltype(&UnloadAmtPlugins) unloadPlugins_ = nullptr;
    decltype(&GetAmtErrorString) errorString_ = nullptr;
};

TEST_F(EntryPointsTest, OnlyTheNineEntryPointsAreExported) {
    const std::string library = AMT_TOOLKIT_LIBRARY;
    // The library's file name is part of what the host expects, so it is checked along with the
    // symbols.
    EXPECT_EQ(library.substr(library.rfind('/') + 1), "AMT_DLL.so");
    int exitCode = 0;
    // nm prints one defined dynamic symbol per line in POSIX format and cut keeps only the name
    // column. Any extra or missing export therefore makes the set comparison below fail.
    const std::string symbols = amt_test::runCommand(
        "nm -D --defined-only --format=posix '" + library + "' | cut -d' ' -f1", exitCode);
    ASSERT_EQ(exitCode, 0);
    Names exported;
    std::istringstream lines(symbols);
    for (std::string name; std::getline(lines, name);) {
        exported.insert(name);
    }
    EXPECT_EQ(exported, (Names{"CreateAmtFile", "CreateAmtTrack", "WriteAmtTrackSample",
                               "CloseAmtTrack", "CloseAmtFile", "LoadAmtPlugins",
                               "UnloadAmtPlugins", "GetAmtErrorString", "CreateMobIDs"}));
}

TEST_F(EntryPointsTest, ErrorTextsFitTheChannelField) {
    EXPECT_EQ(loadPlugins_(), 0);
    // Every code from -1 through kCodeCount inclusive must map to a non-empty text no longer than
    // kMaxStatusText. A code far outside the range gets the fixed unknown-code text.
    for (AmtResult code = -1; code <= amt::kCodeCount; ++code) {
        const char* text = errorString_(code);
        ASSERT_NE(text, nullptr) << code;
        EXPECT_GT(strlen(text), 0u) << code;
        EXPECT_LE(strlen(text), amt::kMaxStatusText) << code;
    }
    EXPECT_STREQ(errorString_(1000), "Unknown toolkit error code");
}

TEST_F(EntryPointsTest, MissingHandlesAreRefused) {
    AmtFileHandle none = nullptr;
    // Each call must refuse both a null handle pointer and a pointer to a null handle with
    // kBadArgument.
    for (AmtFileHandle* handle : {static_cast<AmtFileHandle*>(nullptr), &none}) {
        EXPECT_EQ(createTrack_(handle, AMT_TRACK_VIDEO, 0), amt::kBadArgument);
        EXPECT_EQ(writeSample_(handle, 0, "x", 1), amt::kBadArgument);
        EXPECT_EQ(closeFile_(handle), amt::kBadArgument);
    }
    // After the refused calls above, the text for kBadArgument names the missing handle.
    EXPECT_STREQ(errorString_(amt::kBadArgument), "no toolkit file handle");
    EXPECT_EQ(createFile_(nullptr, "/tmp/x", "", "", 0, 0), amt::kBadArgument);
}

TEST_F(EntryPointsTest, AClipThroughTheEntryPoints) {
    const amt_test::ExportRow& row = amt_test::exportRow("576p/25 DVCPRO 25");
    TempDirectory temp;
    const std::string directory = temp.path() + "/Reel";
    amt_test::DescriptionOptions options;
    options.audioTracks = 1;
    auto texts = amt_test::describe(row, options);

    AmtFileHandle file = nullptr;
    // Both tags are 19 characters long, so replacing that many characters at the found position
    // swaps 48000 for 44100 in each text without shifting the rest.
    const std::string unknownRate = "<audioBitRate>44100";
    std::pair<std::string, std::string> refused = texts;
    for (std::string* text : {&refused.first, &refused.second}) {
        text->replace(text->find("<audioBitRate>48000"), unknownRate.size(), unknownRate);
    }
    // A refused description must leave the handle null and create nothing on disk, not even the
    // reel directory.
    const AmtResult refusedCode =
        createFile_(&file, directory.c_str(), refused.first.c_str(), refused.second.c_str(), 0, 0);
    EXPECT_EQ(refusedCode, amt::kBadDescription);
    EXPECT_STREQ(errorString_(refusedCode), "compressed XML: audio at 44100 Hz, only 48000");
    EXPECT_EQ(file, nullptr);
    EXPECT_EQ(temp.entries(), std::vector<std::string>());

    ASSERT_EQ(
        createFile_(&file, directory.c_str(), texts.first.c_str(), texts.second.c_str(), 0, 0), 0);
    ASSERT_NE(file, nullptr);
    ASSERT_EQ(createTrack_(&file, AMT_TRACK_VIDEO, 0), 0);
    ASSERT_EQ(createTrack_(&file, AMT_TRACK_AUDIO, 1), 0);
    // Two frames are written, each followed by 1,920 audio samples, which is 48,000 Hz divided by
    // 25 frames per second.
    for (int frame = 0; frame < 2; ++frame) {
        const std::vector<uint8_t> video = amt_test::makeFrame(row, frame);
        EXPECT_EQ(writeSample_(&file, 0, video.data(), uint32_t(video.size())), 0);
        const auto chunk = amt_test::makeAudioChunk(1, frame * 1920, 1920, 16);
        EXPECT_EQ(writeSample_(&file, 1, chunk.data(), uint32_t(chunk.size())), 0);
    }
    // 852,480 is the full 576-line sample size including its pad lines. A one-byte sample is
    // refused with that detail, and the file can still be closed normally below.
    const AmtResult wrongSize = writeSample_(&file, 0, "x", 1);
    EXPECT_EQ(wrongSize, amt::kBadSample);
    EXPECT_STREQ(errorString_(wrongSize), "video sample of 1 bytes, expected 852480");
    // Closing nulls the handle and leaves the reel directory with one audio file and one video
    // file.
    EXPECT_EQ(closeFile_(&file), 0);
    EXPECT_EQ(file, nullptr);
    EXPECT_EQ(temp.entries(),
              (std::vector<std::string>{"Reel", "Reel/ReelA01.mxf", "Reel/ReelV01.mxf"}));
}

// A caller that unloads the plug-ins with a file still open has given it up: nothing of it stays,
// under a final name or a temporary one; a closed clip stays as it was.
TEST_F(EntryPointsTest, UnloadingDropsTheFilesNeverClosed) {
    const amt_test::ExportRow& row = amt_test::exportRow("576i/25 DV");
    TempDirectory temp;
    const auto texts = amt_test::describe(row);
    const std::vector<uint8_t> video = amt_test::makeFrame(row, 0);
    AmtFileHandle files[2] = {nullptr, nullptr};
    const char* names[2] = {"Closed", "Open"};
    for (int i = 0; i < 2; ++i) {
        const std::string directory = temp.path() + "/" + names[i];
        ASSERT_EQ(createFile_(&files[i], directory.c_str(), texts.first.c_str(),
                              texts.second.c_str(), 0, 0),
                  0);
        ASSERT_EQ(createTrack_(&files[i], AMT_TRACK_VIDEO, 0), 0);
        ASSERT_EQ(writeSample_(&files[i], 0, video.data(), uint32_t(video.size())), 0);
    }
    ASSERT_EQ(closeFile_(&files[0]), 0);
    unloadPlugins_();
    // Only the closed clip's directory and file remain; the open one's directory is gone too.
    EXPECT_EQ(temp.entries(), (std::vector<std::string>{"Closed", "Closed/ClosedV01.mxf"}));
}

}  // namespace
