/*
 * Checks the frame writer in two ways. The library tests build frames with writeFrame and pass
 * them through readBack, which uses the decoder's header readers, sample locator and unpacker.
 * They compare samples, header fields and sizes, and the exact error text for frames spoiled by
 * raw overrides and size changes. The program tests run the built tool in a child through
 * runWriter, whose prepare hook sets limits, users, descriptors or a system call filter before
 * exec. Each run is judged by its exit status, its standard error and the folder afterwards, read
 * by folderAfter or treeOf; tests that need root or particular file system features skip without
 * them.
 */
#include "FrameWriter.h"

#include <acl/libacl.h>
#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sched.h>
#include <sys/acl.h>
#include <sys/mount.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "FatTestFolder.h"
#include "api/FrameSamples.h"
#include "api/RawImageMetadata.h"
#include "api/Unpacker.h"

namespace {

using namespace KestruneFrames;
using ZariRar::ErrorValue;
using ZariRar::RawImageMetadata;

// message is empty when every step succeeded; meta and samples hold only what the steps before a
// failure filled in.
struct Decoded {
    std::string message;  // of the first failing step
    RawImageMetadata meta;
    std::vector<uint16_t> samples;
};

// The steps a decoder takes before the graph: header (memory and file
// readers), sample block, unpack or copy.
Decoded readBack(std::vector<uint8_t> frame) {
    // The header is read twice, from memory and from a FILE over the same bytes, and the two reads
    // must fail or succeed together; the message kept is the memory reader's. Only then is the
    // sample block found from the header and the frame's size, and its bytes are unpacked or
    // copied into 16-bit samples.
    Decoded d;
    const char* bytes = reinterpret_cast<const char*>(frame.data());
    ErrorValue result = ZariRar::readFileHeaderFromMemory(d.meta, bytes, frame.size());
    FILE* file = fmemopen(frame.data(), frame.size(), "rb");
    RawImageMetadata fromFile;
    const ErrorValue fileResult = ZariRar::readFileHeaderFromFile(fromFile, file);
    fclose(file);
    EXPECT_EQ(result.isError(), fileResult.isError()) << fileResult.getMsg();
    // The whole metadata is compared only for version 3 headers; legacy headers are checked by
    // their error status alone.
    if (!result.isError() && d.meta.oxelFileHeader().version == 3) {
        EXPECT_TRUE(d.meta == fromFile);
    }
    if (result.isError()) {
        d.message = result.getMsg();
        return d;
    }
    ZariRarPrivate::FrameSamples where;
    result = ZariRarPrivate::locateFrameSamples(d.meta.oxelFileHeader(), frame.size(), where);
    if (result.isError()) {
        d.message = result.getMsg();
        return d;
    }
    d.samples.resize(where.sampleCount());
    // Data type 1 is packed 12-bit and is unpacked by width and height; any other located type is
    // copied as it lies, where.bytes bytes into sampleCount() samples.
    if (where.dataType == 1) {
        ZariRarPrivate::unpack12To16(frame.data() + where.start, d.samples.data(),
                                     static_cast<int32_t>(where.width),
                                     static_cast<int32_t>(where.height));
    } else {
        std::memcpy(d.samples.data(), frame.data() + where.start, where.bytes);
    }
    return d;
}

// Every layout is tried with every sample format, each given a reversed LUT (entry i holds 4095 -
// i), so an identity LUT read back would fail the comparison; the zone plate gives samples of many
// values. Only B and C carry the LUT: A and Legacy must leave it out even though the spec holds
// one.
TEST(FrameWriterTest, EveryLayoutAndFormatReadsBack) {
    std::vector<uint16_t> lut(4096);
    for (size_t i = 0; i < lut.size(); ++i) {
        lut[i] = static_cast<uint16_t>(4095 - i);
    }
    for (Layout layout : {Layout::A, Layout::B, Layout::C, Layout::Legacy}) {
        for (SampleFormat format : {SampleFormat::Packed12, SampleFormat::Samples16}) {
            // int(layout) is the enum's position, from 0 for A up to 3 for Legacy.
            SCOPED_TRACE(std::to_string(int(layout)) +
                         (format == SampleFormat::Packed12 ? " 12-bit" : " 16-bit"));
            FrameSpec spec;
            spec.layout = layout;
            spec.format = format;
            spec.scene = Scene::ZonePlate;
            spec.lookLut = lut;
            const Decoded d = readBack(writeFrame(spec));
            ASSERT_EQ("", d.message);
            EXPECT_EQ(renderMosaic(spec), d.samples);
            const bool withLut = layout == Layout::B || layout == Layout::C;
            ASSERT_EQ(withLut, d.meta.lookLut() != nullptr);
            if (withLut) {
                std::vector<unsigned short> entries(4096);
                // The stored LUT packs two 12-bit entries into three bytes; unpacking gives back
                // the 4096 entries for comparison.
                ZariRar::unpackLookLut(reinterpret_cast<const unsigned char*>(d.meta.lookLut()),
                                       entries.data());
                EXPECT_EQ(std::vector<unsigned short>(lut.begin(), lut.end()), entries);
            }
        }
    }
}

// Worked timecode: 93079 frames at 25 per second are 3723 seconds and 4 frames, that is 1 hour, 2
// minutes, 3 seconds and frame 4, stored in binary-coded decimal as 0x01020304. The rate 25 is
// read back as 25000.
TEST(FrameWriterTest, HeaderRecordsTheFields) {
    FrameSpec spec;
    spec.fields.processingVersion = 4;
    spec.fields.exposureIndex = 800;
    spec.fields.cameraKind = 1;
    spec.fields.lookName = "NONE";
    spec.fields.frameRate = 25;
    spec.fields.timecodeFrameCount = 93079;
    const Decoded d = readBack(writeFrame(spec));
    ASSERT_EQ("", d.message);
    const ZariRarMeta::OxelFileHeaderV3& h = d.meta.oxelFileHeader();
    EXPECT_EQ(4u, h.processingVersion);
    EXPECT_EQ(800u, h.exposureIndex);
    EXPECT_EQ(1u, h.cameraKind);
    EXPECT_STREQ("NONE", h.lookName);
    EXPECT_EQ(25000u, h.frameRate);
    EXPECT_EQ(0x01020304u, h.timecode);
    EXPECT_EQ(93079u, h.timecodeFrameCount);
    // printerLightsSet is left false, so each printer light is stored as the bit pattern
    // 0xFFFFFFFF. memcpy reads the float's bits directly, since a float comparison with that
    // pattern, a NaN, would always fail.
    uint32_t printerLight = 0;
    std::memcpy(&printerLight, &h.lookPrinterLights[1], 4);
    EXPECT_EQ(0xFFFFFFFFu, printerLight);

    // The legacy header must keep the frame count and rate as well; its other fields go unchecked
    // here.
    FrameSpec legacy = spec;
    legacy.layout = Layout::Legacy;
    const Decoded l = readBack(writeFrame(legacy));
    ASSERT_EQ("", l.message);
    EXPECT_EQ(93079u, l.meta.oxelFileHeader().timecodeFrameCount);
    EXPECT_EQ(25000u, l.meta.oxelFileHeader().frameRate);
}

// Worked sizes: 2880 × 1620 = 4665600 samples at 1.5 bytes each make 6998400 bytes after the
// 4096-byte header; layout B adds the LUT's 6144 bytes, 4096 entries of 12 bits.
TEST(FrameWriterTest, DefaultFullSizeFrameHasTheExactSize) {
    FrameSpec spec;
    spec.width = 2880;
    spec.height = 1620;
    spec.scene = Scene::Flat;
    EXPECT_EQ(4096u + 6998400u, writeFrame(spec).size());
    spec.layout = Layout::B;
    EXPECT_EQ(4096u + 6144u + 6998400u, writeFrame(spec).size());
}

// A default 96 × 72 packed frame in `layout`, spoiled after it is built by raw words and a size
// change.
FrameSpec hostile(Layout layout, std::vector<RawOverride> overrides, int64_t sizeChange = 0) {
    FrameSpec spec;
    spec.layout = layout;
    spec.overrides = std::move(overrides);
    spec.sizeChange = sizeChange;
    return spec;
}

TEST(FrameWriterTest, HostileFramesGetClearErrors) {
    struct Case {
        const char* what;
        FrameSpec spec;
        std::string message;
    };
    // 96 × 72 × 1.5 = 10368 bytes of samples, so cutting payload + 1 bytes leaves less than the
    // 4096-byte header. The case names give each offset's field in the version 3 header: 8 data
    // offset, 12 version, 20 and 24 width and height, 28 data type, 240 and 244 LUT offset and
    // size; the legacy width is at 16. Layout C in full is 4096 + 10368 + 6144 = 20608 bytes, and
    // 0xFFFFFFF0 + 10368 = 4294977648.
    const uint32_t payload = 96 * 72 * 3 / 2;
    const Case cases[] = {
        {"one byte short", hostile(Layout::A, {}, -1),
         "Input file is too small, expected 96 * 72 x 16 bpp + 4096 +0 bytes of header = 14464 "
         "bytes instead of 14463. Please check your input data!"},
        {"header only", hostile(Layout::A, {}, -int64_t(payload) - 1),
         "Input file is too small, please check your input data!"},
        {"data type 3", hostile(Layout::A, {{28, 3}}), "Unknown data type 3!"},
        {"data type 4", hostile(Layout::A, {{28, 4}}), "OXEL_IT_BAYER16BIT not implemented yet !"},
        {"version 0", hostile(Layout::A, {{12, 0}}),
         "Error reading meta data from file. Incorrect version 0 of ZARIRAR data"},
        {"version 4", hostile(Layout::A, {{12, 4}}),
         "Error reading meta data from file. Incorrect version 4 of ZARIRAR data"},
        {"LUT size 6143", hostile(Layout::B, {{244, 6143}}),
         "Error reading meta data from file. Incorrect LUT size: 6143 when expecting LUT with size "
         "of 6144. Corrupt header?"},
        {"LUT offset invalid", hostile(Layout::B, {{240, 0xFFFFFFFF}}),
         "Error reading meta data from file. Look LUT offset set invalid 0xFFFFFFFF"},
        {"LUT one byte beyond the end", hostile(Layout::C, {}, -1),
         "Error reading meta data from file. Incorrect file size: 20607. Should be: 20608"},
        {"width 0", hostile(Layout::A, {{20, 0}}),
         "Unsupported image size 0 x 72: width and height must be even and between 2 and 16384"},
        {"odd height", hostile(Layout::A, {{24, 71}}),
         "Unsupported image size 96 x 71: width and height must be even and between 2 and 16384"},
        {"huge width", hostile(Layout::A, {{20, 0x80000000}}),
         "Unsupported image size 2147483648 x 72: width and height must be even and between 2 and "
         "16384"},
        {"data offset near 4 GiB", hostile(Layout::A, {{8, 0xFFFFFFF0}}),
         "Input file is too small, expected 96 * 72 x 16 bpp + 4294967280 +0 bytes of header = "
         "4294977648 bytes instead of 14464. Please check your input data!"},
        {"legacy version 5", hostile(Layout::Legacy, {{12, 5}}),
         "Error reading meta data from file. Incorrect version 5 of ZARIRAR data"},
        {"legacy width odd", hostile(Layout::Legacy, {{16, 95}}),
         "Unsupported image size 95 x 72: width and height must be even and between 2 and 16384"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The whole message is compared, so a frame refused by a different check than the one
        // named fails its case.
        EXPECT_EQ(c.message, readBack(writeFrame(c.spec)).message);
    }
}

TEST(FrameWriterTest, ScenesHaveTheirShapes) {
    FrameSpec spec;
    spec.width = 96;
    spec.height = 8;
    spec.scene = Scene::Flat;
    spec.level = 777;
    const std::vector<uint16_t> flat = renderMosaic(spec);
    EXPECT_EQ(std::vector<uint16_t>(flat.size(), 777), flat);

    spec.scene = Scene::ColorBars;
    const std::vector<uint16_t> bars = renderMosaic(spec);
    // First bar white, fifth (magenta) has no green, last black; G R / B G sites.
    EXPECT_EQ(3000, bars[0]);
    EXPECT_EQ(3000, bars[1]);
    // Index 48 is row 0, column 48, an even column and so a G site; 49 is the R beside it; 96 + 95
    // is row 1's last column, a G site of its B G row.
    EXPECT_EQ(256, bars[48]);       // magenta's green
    EXPECT_EQ(3000, bars[49]);      // magenta's red
    EXPECT_EQ(256, bars[96 + 95]);  // black's green, row 1

    // The zone plate and the slanted edge are checked only for varying and for staying within 12
    // bits.
    for (Scene scene : {Scene::ZonePlate, Scene::SlantedEdge}) {
        spec.scene = scene;
        const std::vector<uint16_t> mosaic = renderMosaic(spec);
        const auto [low, high] = std::minmax_element(mosaic.begin(), mosaic.end());
        EXPECT_LT(*low, *high);
        EXPECT_LE(*high, 4095);
    }
}

// Worked timecodes at 25 frames per second: count 24 is 00:00:00:24, 25 is 00:00:01:00 and 26 is
// 00:00:01:01, hence 0x24, 0x100 and 0x101. The stem and extension of "clip.zrr" surround the
// number, so the third frame is clip_000002.zrr.
TEST(FrameWriterTest, SequencesRunTheTimecode) {
    char folder[] = "/tmp/kestrune_frames_XXXXXX";
    ASSERT_NE(nullptr, mkdtemp(folder));
    FrameSpec spec;
    spec.fields.frameRate = 25;
    spec.fields.timecodeFrameCount = 24;
    std::vector<std::string> written;
    std::string error;
    ASSERT_TRUE(writeSequence(spec, 3, std::string(folder) + "/clip.zrr", written, error)) << error;
    ASSERT_EQ(3u, written.size());
    EXPECT_EQ(std::string(folder) + "/clip_000002.zrr", written[2]);
    const uint32_t expected[] = {0x00000024, 0x00000100, 0x00000101};
    for (size_t i = 0; i < written.size(); ++i) {
        FILE* file = fopen(written[i].c_str(), "rb");
        ASSERT_NE(nullptr, file);
        RawImageMetadata meta;
        const ErrorValue read = ZariRar::readFileHeaderFromFile(meta, file);
        fclose(file);
        ASSERT_FALSE(read.isError()) << read.getMsg();
        EXPECT_EQ(expected[i], meta.oxelFileHeader().timecode);
        EXPECT_EQ(24 + i, meta.oxelFileHeader().timecodeFrameCount);
        // Each file is removed as soon as it is checked, so rmdir finds the folder empty.
        unlink(written[i].c_str());
    }
    rmdir(folder);
}

TEST(FrameWriterTest, LookLutFromALutFile) {
    char path[] = "/tmp/kestrune_lut_XXXXXX";
    // mkstemp only reserves a unique name; the file is then rewritten through ofstream.
    const int fd = mkstemp(path);
    ASSERT_GE(fd, 0);
    close(fd);
    {
        std::ofstream out(path);
        // Two columns, input and output, with output 4095 - input, so the reader must give back
        // the reversed entries.
        for (int i = 0; i < 4096; ++i) {
            out << i << " " << (4095 - i) << "\n";
        }
    }
    std::vector<uint16_t> entries;
    std::string error;
    ASSERT_TRUE(readLookLutFile(path, entries, error)) << error;
    ASSERT_EQ(4096u, entries.size());
    EXPECT_EQ(4095, entries[0]);
    EXPECT_EQ(0, entries[4095]);
    // A file whose sizes cannot be worked out is refused, not thrown.
    {
        std::ofstream out(path);
        for (int i = 0; i < 4096; ++i) {
            out << i << "\n";
        }
    }
    error.clear();
    EXPECT_FALSE(readLookLutFile(path, entries, error));
    EXPECT_FALSE(error.empty());
    unlink(path);
    // After unlink the path no longer exists, and reading it must fail as well.
    EXPECT_FALSE(readLookLutFile(path, entries, error));
}

// The tool itself: after "--" the argument left is the output file, one
// whose name starts with '-' too.
TEST(FrameWriterProgramTest, DoubleDashBeforeAFileNamedLikeAnOption) {
    char folder[] = "/tmp/kestrune_frames_XXXXXX";
    ASSERT_NE(nullptr, mkdtemp(folder));
    // The shell runs the tool inside the scratch folder, so "-plain.oxel" lands there; the
    // binary's path is a string literal joined at compile time.
    const std::string run = std::string("cd '") + folder +
                            "' && '" KESTRUNE_FRAME_WRITER_BINARY "' --width 16 --height 8 ";
    const struct {
        const char* arguments;
        int status;
    } cases[] = {
        {"-- -plain.oxel", 0},
        {"-o a.oxel -- -plain.oxel", 2},
        {"-- -plain.oxel b.oxel", 2},
    };
    // Only the first case may write: the other two are refused while the arguments are still being
    // read, so the file found afterwards is the first case's 16 × 8 frame.
    for (const auto& c : cases) {
        const int status = std::system((run + c.arguments + " >/dev/null 2>&1").c_str());
        ASSERT_TRUE(WIFEXITED(status)) << c.arguments;
        EXPECT_EQ(WEXITSTATUS(status), c.status) << c.arguments;
    }
    FrameSpec spec;
    spec.width = 16;
    spec.height = 8;
    const std::string written = std::string(folder) + "/-plain.oxel";
    std::ifstream file(written, std::ios::binary);
    const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(file)),
                                     std::istreambuf_iterator<char>());
    EXPECT_EQ(bytes, writeFrame(spec));
    unlink(written.c_str());
    rmdir(folder);
}

// A file the tool cannot write is refused with the system's reason.
TEST(FrameWriterProgramTest, AFileThatCannotBeWrittenGivesTheReason) {
    const struct {
        const char* output;
        const char* text;
    } cases[] = {
        {"/nothere/x.oxel", "cannot open /nothere/x.oxel for writing: No such file or directory"},
        {"/dev/full", "cannot write /dev/full: No space left on device"},
    };
    for (const auto& c : cases) {
        // Standard error joins standard output in the pipe, so the text must be the single refusal
        // line, with no written name beside it. /dev/full opens but refuses the write, so the two
        // cases cover both the open message and the write message.
        const std::string command =
            std::string("'" KESTRUNE_FRAME_WRITER_BINARY "' --width 16 --height 8 -o ") + c.output +
            " 2>&1";
        FILE* tool = popen(command.c_str(), "r");
        ASSERT_NE(tool, nullptr);
        std::string text;
        char buffer[256];
        while (fgets(buffer, sizeof buffer, tool) != nullptr) {
            text += buffer;
        }
        const int status = pclose(tool);
        ASSERT_TRUE(WIFEXITED(status)) << c.output;
        EXPECT_EQ(WEXITSTATUS(status), 2) << c.output;
        EXPECT_EQ(text, std::string("kestrune_frame_writer: ") + c.text + "\n");
    }
}

// A folder of its own for a run of the tool, removed with what is left in it.
class ScratchFolder {
public:
    ScratchFolder() {
        char pattern[] = "/tmp/kestrune_frames_XXXXXX";
        // mkdtemp fills in the X's and makes the folder with mode 0700; if it fails, path_ stays
        // empty.
        if (mkdtemp(pattern) != nullptr) {
            path_ = pattern;
        }
    }
    ~ScratchFolder() {
        std::error_code ignored;
        // The error_code form keeps remove_all from throwing out of the destructor.
        std::filesystem::remove_all(path_, ignored);
    }
    // Copies are deleted so the folder is removed exactly once.
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;
    const std::string& path() const { return path_; }

private:
    std::string path_;
};

std::vector<uint8_t> bytesOf(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(file)),
                                std::istreambuf_iterator<char>());
}

bool putBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
    // Truncates any earlier contents but keeps an existing file's mode; the result of flush tells
    // whether every byte was accepted.
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    return bool(file.flush());
}

// The tool started in `folder` with `arguments`, `prepare` run in the child
// first (limits, signal dispositions): how it ended ("exit N" or "signal N")
// and its standard error, which a pipe carries past any file-size limit.
std::string runWriter(const std::string& folder, const std::vector<std::string>& arguments,
                      const std::function<void()>& prepare,
                      const std::string& program = KESTRUNE_FRAME_WRITER_BINARY) {
    // words owns the strings that argv points into and is not changed after the pointers are
    // taken, so they stay valid up to execv.
    std::vector<std::string> words{program};
    words.insert(words.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (std::string& word : words) {
        argv.push_back(word.data());
    }
    argv.push_back(nullptr);
    int err[2];
    if (pipe(err) != 0) {
        return "no pipe";
    }
    const pid_t child = fork();
    if (child == 0) {
        // In the child, standard output goes to /dev/null, standard error to the pipe, and the
        // working folder changes before prepare, so prepare's relative paths and dup2 calls apply
        // to that folder and those descriptors. Status 126 marks a failed setup and 127 a failed
        // exec; prepare hooks use 125 or 124 for their own failures.
        const int null = open("/dev/null", O_WRONLY);
        if (null < 0 || dup2(null, 1) < 0 || dup2(err[1], 2) < 0 || chdir(folder.c_str()) != 0) {
            _exit(126);
        }
        close(err[0]);
        prepare();
        execv(argv[0], argv.data());
        _exit(127);
    }
    // The parent closes its write end so that read sees end-of-file once the child has closed its
    // own; on a failed fork that end is already closed, and the read ends at once.
    close(err[1]);
    std::string text;
    char buffer[512];
    ssize_t got = 0;
    while ((got = read(err[0], buffer, sizeof buffer)) > 0 || (got < 0 && errno == EINTR)) {
        text.append(buffer, size_t(std::max<ssize_t>(got, 0)));
    }
    close(err[0]);
    int status = 0;
    if (child < 0 || waitpid(child, &status, 0) != child) {
        return "not started";
    }
    // A clean run with nothing on standard error gives exactly "exit 0\n", the form most cases
    // compare against.
    const std::string ending = WIFEXITED(status) ? "exit " + std::to_string(WEXITSTATUS(status))
                                                 : "signal " + std::to_string(WTERMSIG(status));
    return ending + "\n" + text;
}

// What is in `folder` after a run: the names, and whether keep.oxel still holds
// `earlier`.
std::string folderAfter(const std::string& folder, const std::vector<uint8_t>& earlier) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        names.push_back(entry.path().filename().string());
    }
    // Names are sorted so the text does not depend on directory order; a temporary file left
    // behind by a run would show among the names.
    std::sort(names.begin(), names.end());
    std::string text = "names:";
    for (const std::string& name : names) {
        text += " " + name;
    }
    const bool kept = bytesOf(folder + "/keep.oxel") == earlier;
    return text + (kept ? "\nkeep.oxel as before\n" : "\nkeep.oxel changed\n");
}

// A good frame at the name, and a write of a larger one that cannot be whole.
const std::vector<std::string> kLargerFrame = {"--width", "320", "--height",
                                               "180",     "-o",  "keep.oxel"};

// Worked size: 16 × 8 packed samples are 192 bytes, 4288 with the header, against 90496 bytes for
// the 320 × 180 frame of kLargerFrame.
std::vector<uint8_t> earlierFrame() {
    FrameSpec spec;
    spec.width = 16;
    spec.height = 8;
    return writeFrame(spec);
}

// A write the file-size limit stops is refused like any other failed write,
// whether SIGXFSZ is ignored or not, and leaves the earlier file as it was.
TEST(FrameWriterProgramTest, AFileSizeLimitLeavesTheEarlierFileAndNothingElse) {
    // The limit and the disposition are set in the child before execv, and both are kept across
    // exec. The writer sets SIGXFSZ to ignored itself before it writes, so even under SIG_DFL the
    // write gets EFBIG instead of the run being killed.
    for (const auto disposition : {SIG_IGN, SIG_DFL}) {
        SCOPED_TRACE(disposition == SIG_IGN ? "SIGXFSZ ignored" : "SIGXFSZ at its default");
        ScratchFolder folder;
        ASSERT_TRUE(putBytes(folder.path() + "/keep.oxel", earlierFrame()));
        const std::string run = runWriter(folder.path(), kLargerFrame, [disposition] {
            // Only the soft limit is 1024 bytes. The 4288-byte earlier frame is written by the
            // test process, which has no limit, while the writer's 90496 bytes cannot fit.
            const rlimit limit{1024, RLIM_INFINITY};
            if (setrlimit(RLIMIT_FSIZE, &limit) != 0) {
                _exit(125);
            }
            signal(SIGXFSZ, disposition);
        });
        EXPECT_EQ(run, "exit 2\nkestrune_frame_writer: cannot write keep.oxel: File too large\n");
        EXPECT_EQ(folderAfter(folder.path(), earlierFrame()),
                  "names: keep.oxel\nkeep.oxel as before\n");
    }
}

// On a full file system (a small tmpfs, mounted in a mount namespace of a
// child's own so that nothing of it outlives the test) the earlier file stays.
TEST(FrameWriterProgramTest, AFullFileSystemLeavesTheEarlierFileAndNothingElse) {
    // The child does the mounting and the run and sends the outcome back as text through the pipe,
    // so the parent alone makes the assertions. _exit skips destructors, so the child's copy of
    // ScratchFolder removes nothing.
    ScratchFolder folder;
    int report[2];
    ASSERT_EQ(pipe(report), 0);
    const pid_t child = fork();
    if (child == 0) {
        close(report[0]);
        std::string text;
        // Making / recursively private keeps the tmpfs mount from spreading beyond the child's
        // namespace, and the mount goes away with it. A 32 KiB tmpfs holds the 4288-byte earlier
        // frame but not the 90496-byte new one.
        if (unshare(CLONE_NEWNS) != 0 ||
            mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
            mount("tmpfs", folder.path().c_str(), "tmpfs", 0, "size=32k") != 0) {
            text = std::string("skip: ") + std::strerror(errno);
        } else if (!putBytes(folder.path() + "/keep.oxel", earlierFrame())) {
            text = "cannot write the earlier frame";
        } else {
            text = runWriter(folder.path(), kLargerFrame, [] {});
            text += folderAfter(folder.path(), earlierFrame());
        }
        const ssize_t written = write(report[1], text.data(), text.size());
        _exit(written == ssize_t(text.size()) ? 0 : 1);
    }
    close(report[1]);
    std::string text;
    char buffer[512];
    ssize_t got = 0;
    while ((got = read(report[0], buffer, sizeof buffer)) > 0) {
        text.append(buffer, size_t(got));
    }
    close(report[0]);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << text;
    // A failed unshare or mount becomes a skip, carrying the system's reason.
    if (text.compare(0, 6, "skip: ") == 0) {
        GTEST_SKIP() << "a tmpfs of the test's own needs root (CAP_SYS_ADMIN): " << text.substr(6);
    }
    EXPECT_EQ(text,
              "exit 2\nkestrune_frame_writer: cannot write keep.oxel: No space left on device\n"
              "names: keep.oxel\nkeep.oxel as before\n");
}

// A write that succeeds replaces the file at the name, keeping its
// permissions; a link is written through as before, and stays a link.
TEST(FrameWriterProgramTest, AWriteReplacesTheFileAtItsName) {
    ScratchFolder folder;
    const std::string keep = folder.path() + "/keep.oxel";
    ASSERT_TRUE(putBytes(keep, earlierFrame()));
    // Mode 0640 must survive the replacements; link.oxel holds the relative text "keep.oxel", so
    // the link resolves within the folder.
    ASSERT_EQ(chmod(keep.c_str(), 0640), 0);
    ASSERT_EQ(symlink("keep.oxel", (folder.path() + "/link.oxel").c_str()), 0);
    FrameSpec spec;
    spec.width = 320;
    spec.height = 180;
    for (const char* name : {"keep.oxel", "link.oxel", "new.oxel"}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(
            runWriter(folder.path(), {"--width", "320", "--height", "180", "-o", name}, [] {}),
            "exit 0\n");
        EXPECT_EQ(bytesOf(folder.path() + "/" + name), writeFrame(spec));
        // keep.oxel is reset after each run, so every case starts from the same earlier frame.
        // putBytes truncates in place, so the final mode check sees whatever the writer's
        // replacements left.
        ASSERT_TRUE(putBytes(keep, earlierFrame()));
    }
    EXPECT_EQ(folderAfter(folder.path(), earlierFrame()),
              "names: keep.oxel link.oxel new.oxel\nkeep.oxel as before\n");
    struct stat status {};
    ASSERT_EQ(lstat((folder.path() + "/link.oxel").c_str(), &status), 0);
    // After writes through it, link.oxel must still be a link, and keep.oxel must still have mode
    // 0640.
    EXPECT_TRUE(S_ISLNK(status.st_mode));
    ASSERT_EQ(stat(keep.c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 0777, 0640u);
}

// The frames a run may leave, by name.
std::string frameName(const std::vector<uint8_t>& bytes) {
    FrameSpec spec;
    spec.width = 320;
    spec.height = 180;
    // 320 × 180 default frames are named "new", 16 × 8 ones "earlier", and anything else by its
    // size, such as a cut-short frame.
    if (bytes == writeFrame(spec)) {
        return "new";
    }
    return bytes == earlierFrame() ? "earlier" : std::to_string(bytes.size()) + " bytes";
}

// Every entry under `folder`, sorted: a folder with its slash, a link with
// its text, a file with the frame it holds.
std::string treeOf(const std::string& folder) {
    std::vector<std::string> lines;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
        const std::string name = entry.path().lexically_relative(folder).string();
        // is_symlink is tested first because is_directory follows links; a link therefore shows
        // its text instead of its target's kind.
        if (entry.is_symlink()) {
            lines.push_back(name + " -> " + std::filesystem::read_symlink(entry.path()).string());
        } else if (entry.is_directory()) {
            lines.push_back(name + "/");
        } else {
            lines.push_back(name + ": " + frameName(bytesOf(entry.path().string())));
        }
    }
    std::sort(lines.begin(), lines.end());
    std::string text;
    for (const std::string& line : lines) {
        text += line + "\n";
    }
    return text;
}

std::vector<std::string> newFrameAt(const std::string& name) {
    return {"--width", "320", "--height", "180", "-o", name};
}

// The system's texts for a missing path and for too many levels of links.
const char kNoSuchFolder[] = "No such file or directory";
const char kLoop[] = "Too many levels of symbolic links";

std::string refusedOpen(const std::string& name, const std::string& reason) {
    // The standard error of a run refused at the open, after its exit status.
    return "exit 2\nkestrune_frame_writer: cannot open " + name + " for writing: " + reason + "\n";
}

// A link at the name is written through, to a name that is not there yet too,
// and stays a link; where it leads nowhere it is refused with the reason and
// kept.
TEST(FrameWriterProgramTest, ALinkIsWrittenThroughAndStays) {
    // Link texts resolve from the link's own folder, so "sub/l.oxel -> t.oxel" writes sub/t.oxel.
    // A link into a missing folder, or a loop, is refused at the open, and no file is created
    // anywhere.
    const struct {
        const char* what;
        std::vector<std::string> folders;
        std::vector<std::pair<std::string, std::string>> links;  // name, text
        const char* output;
        std::string run;
        std::string tree;
    } cases[] = {
        {"to a name not there yet",
         {},
         {{"l.oxel", "t.oxel"}},
         "l.oxel",
         "exit 0\n",
         "l.oxel -> t.oxel\nt.oxel: new\n"},
        {"through a link in another folder",
         {"sub"},
         {{"l.oxel", "sub/m.oxel"}, {"sub/m.oxel", "../t.oxel"}},
         "l.oxel",
         "exit 0\n",
         "l.oxel -> sub/m.oxel\nsub/\nsub/m.oxel -> ../t.oxel\nt.oxel: new\n"},
        {"from another folder, relative to it",
         {"sub"},
         {{"sub/l.oxel", "t.oxel"}},
         "sub/l.oxel",
         "exit 0\n",
         "sub/\nsub/l.oxel -> t.oxel\nsub/t.oxel: new\n"},
        {"into a missing folder",
         {},
         {{"l.oxel", "nothere/t.oxel"}},
         "l.oxel",
         refusedOpen("l.oxel", kNoSuchFolder),
         "l.oxel -> nothere/t.oxel\n"},
        {"to itself",
         {},
         {{"l.oxel", "l.oxel"}},
         "l.oxel",
         refusedOpen("l.oxel", kLoop),
         "l.oxel -> l.oxel\n"},
        {"in a loop of two",
         {},
         {{"a.oxel", "b.oxel"}, {"b.oxel", "a.oxel"}},
         "a.oxel",
         refusedOpen("a.oxel", kLoop),
         "a.oxel -> b.oxel\nb.oxel -> a.oxel\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ScratchFolder folder;
        for (const std::string& name : c.folders) {
            // Folders are made before links, and links are made whatever their targets, so
            // dangling links and loops can be set up.
            ASSERT_EQ(mkdir((folder.path() + "/" + name).c_str(), 0755), 0);
        }
        for (const auto& [name, text] : c.links) {
            ASSERT_EQ(symlink(text.c_str(), (folder.path() + "/" + name).c_str()), 0);
        }
        EXPECT_EQ(runWriter(folder.path(), newFrameAt(c.output), [] {}), c.run);
        EXPECT_EQ(treeOf(folder.path()), c.tree);
    }
}

// "uid:gid mode" of a file.
std::string ownership(const std::string& path) {
    struct stat status {};
    // A failed stat returns the error text, so a missing file shows up in the comparison itself.
    if (stat(path.c_str(), &status) != 0) {
        return std::strerror(errno);
    }
    char mode[8];
    // 07777 keeps the set-id and sticky bits, printed as four octal digits such as 0640.
    snprintf(mode, sizeof mode, "%04o", unsigned(status.st_mode & 07777));
    return std::to_string(status.st_uid) + ":" + std::to_string(status.st_gid) + " " + mode;
}

constexpr uid_t kOtherUser = 65534;
constexpr gid_t kOtherGroup = 65534;
constexpr gid_t kSharedGroup = 4242;

// A run as `uid` (with its group and `groups`), or as root when `uid` is 0.
std::function<void()> asUser(uid_t uid, std::vector<gid_t> groups = {}) {
    // umask 022 makes the modes of created files predictable. setgroups and setgid come before
    // setuid, since once setuid gives up root the process can no longer change its groups; for uid
    // 0 nothing is changed. Status 125 marks a failed switch.
    return [uid, groups] {
        umask(022);
        if (uid != 0 && (setgroups(groups.size(), groups.data()) != 0 || setgid(kOtherGroup) != 0 ||
                         setuid(uid) != 0)) {
            _exit(125);
        }
    };
}

bool makeFolder(const std::string& path, mode_t mode, uid_t owner = 0) {
    // mkdir's mode passes through the umask, so the folder is made private and given its real mode
    // only after chown; its group is always kOtherGroup.
    return mkdir(path.c_str(), 0700) == 0 && chown(path.c_str(), owner, kOtherGroup) == 0 &&
           chmod(path.c_str(), mode) == 0;
}

bool makeFrame(const std::string& path, mode_t mode, uid_t owner, gid_t group) {
    // The same order for a frame: the earlier bytes first, then owner and group, then the mode.
    return putBytes(path, earlierFrame()) && chown(path.c_str(), owner, group) == 0 &&
           chmod(path.c_str(), mode) == 0;
}

// A copy of the writer that every user may run: the build tree can be in a
// folder only its owner may search (a clone under /root). The writer needs no
// shared library of the build tree.
class WriterForEveryUser {
public:
    WriterForEveryUser() {
        const std::string copy = folder_.path() + "/kestrune_frame_writer";
        std::error_code error;
        // mkdtemp gives 0700, so the scratch folder is opened to everyone with 0755 before the
        // copy is made executable by all.
        if (chmod(folder_.path().c_str(), 0755) == 0 &&
            std::filesystem::copy_file(KESTRUNE_FRAME_WRITER_BINARY, copy, error) &&
            chmod(copy.c_str(), 0755) == 0) {
            path_ = copy;
        }
    }
    // Empty when it could not be copied.
    const std::string& path() const { return path_; }

private:
    ScratchFolder folder_;
    std::string path_;
};

// Files and folders of other users: what the system lets this user do with
// them it does, keeping the owner, group and permissions of what it replaces;
// what it does not is refused with the reason, and the file stays.
TEST(FrameWriterProgramTest, OtherUsersFilesAndFoldersAsTheSystemAllows) {
    if (geteuid() != 0) {
        GTEST_SKIP() << "other users' files need root to make them and to run as another user";
    }
    const WriterForEveryUser writer;
    ASSERT_NE(writer.path(), "");
    const std::string denied = "Permission denied";
    // Each case builds its files as root, then runs the copy of the writer as the case's user.
    // Ownership is checked only where the output is a file; the last case's output is a link, so
    // its text is empty.
    const struct {
        const char* what;
        std::function<bool(const std::string&)> make;
        std::function<void()> user;
        const char* output;
        std::string run;
        std::string tree;
        std::string ownership;  // of the output, when it is a file
    } cases[] = {
        {"a read-only file of the user's own in the user's folder",
         [](const std::string& f) {
             return makeFolder(f + "/mine", 0755, kOtherUser) &&
                    makeFrame(f + "/mine/x.oxel", 0444, kOtherUser, kOtherGroup);
         },
         asUser(kOtherUser), "mine/x.oxel", refusedOpen("mine/x.oxel", denied),
         "mine/\nmine/x.oxel: earlier\n", "65534:65534 0444"},
        {"another user's file the user may write, in a sticky folder",
         [](const std::string& f) {
             // In the sticky folder the user may write the file but not replace another user's
             // name, so the writer must refuse with that reason and keep the file.
             return makeFolder(f + "/t", 01777) && makeFrame(f + "/t/x.oxel", 0666, 0, 0);
         },
         asUser(kOtherUser), "t/x.oxel",
         "exit 2\nkestrune_frame_writer: cannot write t/x.oxel: the folder does not let this "
         "user replace another user's file (Operation not permitted)\n",
         "t/\nt/x.oxel: earlier\n", "0:0 0666"},
        {"a file the user may write, in a folder the user may not",
         [](const std::string& f) {
             return makeFolder(f + "/ro", 0755) &&
                    makeFrame(f + "/ro/x.oxel", 0644, kOtherUser, kOtherGroup);
         },
         asUser(kOtherUser), "ro/x.oxel",
         refusedOpen("ro/x.oxel",
                     "the folder does not let this user make files in it (Permission denied)"),
         "ro/\nro/x.oxel: earlier\n", "65534:65534 0644"},
        {"a link in the user's folder to a file in a folder the user may not write",
         [](const std::string& f) {
             return makeFolder(f + "/own", 0755, kOtherUser) && makeFolder(f + "/ro", 0755) &&
                    makeFrame(f + "/ro/t.oxel", 0644, kOtherUser, kOtherGroup) &&
                    symlink("../ro/t.oxel", (f + "/own/l").c_str()) == 0 &&
                    lchown((f + "/own/l").c_str(), kOtherUser, kOtherGroup) == 0;
         },
         asUser(kOtherUser), "own/l",
         refusedOpen("own/l",
                     "the folder own/../ro does not let this user make files in it "
                     "(Permission denied)"),
         "own/\nown/l -> ../ro/t.oxel\nro/\nro/t.oxel: earlier\n", "65534:65534 0644"},
        {"another user's file the user may write but not read, with a user attribute",
         [](const std::string& f) {
             // Mode 0602 lets another user write the file but not read it; with a user attribute
             // present, the write is refused with the reason shown and the earlier frame stays.
             return makeFolder(f + "/shared", 0777) &&
                    makeFrame(f + "/shared/x.oxel", 0602, 0, 0) &&
                    setxattr((f + "/shared/x.oxel").c_str(), "user.note", "x", 1, 0) == 0;
         },
         asUser(kOtherUser), "shared/x.oxel",
         "exit 2\nkestrune_frame_writer: cannot write shared/x.oxel: its extended attributes "
         "cannot be carried over (Permission denied)\n",
         "shared/\nshared/x.oxel: earlier\n", "0:0 0602"},
        {"another user's frame replaced by root",
         [](const std::string& f) {
             // Root's replacement keeps the other user's owner and group and the mode 0640.
             return makeFolder(f + "/own", 0755) &&
                    makeFrame(f + "/own/x.oxel", 0640, kOtherUser, kOtherGroup);
         },
         asUser(0), "own/x.oxel", "exit 0\n", "own/\nown/x.oxel: new\n", "65534:65534 0640"},
        {"a group's frame replaced by a member of the group",
         [](const std::string& f) {
             // A group member's replacement keeps the file's group 4242, not the writer's own
             // group.
             return makeFolder(f + "/shared", 0777) &&
                    makeFrame(f + "/shared/x.oxel", 0664, 0, kSharedGroup);
         },
         asUser(kOtherUser, {kSharedGroup}), "shared/x.oxel", "exit 0\n",
         "shared/\nshared/x.oxel: new\n", "65534:4242 0664"},
        {"another user's link in a folder every user may write, followed by root",
         [](const std::string& f) {
             // Root is refused through a link owned by another user in a sticky folder that every
             // user may write; the link and its target both stay.
             return makeFrame(f + "/mine.oxel", 0644, 0, 0) && makeFolder(f + "/t", 01777) &&
                    symlink("../mine.oxel", (f + "/t/x.oxel").c_str()) == 0 &&
                    lchown((f + "/t/x.oxel").c_str(), kOtherUser, kOtherGroup) == 0;
         },
         asUser(0), "t/x.oxel", refusedOpen("t/x.oxel", denied),
         "mine.oxel: earlier\nt/\nt/x.oxel -> ../mine.oxel\n", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ScratchFolder folder;
        // mkdtemp's 0700 would stop the other user at the scratch folder before any case's own
        // permissions were tested.
        ASSERT_EQ(chmod(folder.path().c_str(), 0755), 0);
        ASSERT_TRUE(c.make(folder.path()));
        EXPECT_EQ(runWriter(folder.path(), newFrameAt(c.output), c.user, writer.path()), c.run);
        EXPECT_EQ(treeOf(folder.path()), c.tree);
        if (!c.ownership.empty()) {
            EXPECT_EQ(ownership(folder.path() + "/" + c.output), c.ownership);
        }
    }
}

// A name that leads through /proc to a file the writer has open (the pipe of
// `-o >(...)`, `-o /dev/stdout | ...`, `-o /proc/self/fd/3 3>&1 | ...`, or the
// file of `-o /dev/stdout > got.oxel`) is written in place, and its standard
// output, when that is where the frame goes, holds the frame's bytes alone.
TEST(FrameWriterProgramTest, ANameOfAFileTheWriterHasOpenGetsTheFrameAlone) {
    const struct {
        const char* what;
        const char* output;
        std::vector<int> descriptors;  // the pipe's, or the file's
        const char* file;              // nullptr for the pipe
    } cases[] = {
        {"a pipe as >(...) gives it", "/dev/fd/63", {63}, nullptr},
        {"standard output into a pipe", "/dev/stdout", {1}, nullptr},
        {"another descriptor of standard output's pipe", "/proc/self/fd/3", {3, 1}, nullptr},
        {"standard output into a file", "/dev/stdout", {1}, "got.oxel"},
    };
    FrameSpec spec;
    spec.width = 320;
    spec.height = 180;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ScratchFolder folder;
        int pipeEnds[2];
        // O_CLOEXEC keeps the original ends from passing through exec, so the writer holds only
        // the copies that dup2 makes, which do not carry the flag.
        ASSERT_EQ(pipe2(pipeEnds, O_CLOEXEC), 0);
        std::vector<uint8_t> piped;
        // The reader drains the pipe while the writer runs, since a 90496-byte frame can be more
        // than the pipe holds at once.
        std::thread reader([&piped, from = pipeEnds[0]] {
            uint8_t buffer[4096];
            for (ssize_t got = 0;
                 (got = read(from, buffer, sizeof buffer)) > 0 || (got < 0 && errno == EINTR);) {
                piped.insert(piped.end(), buffer, buffer + std::max<ssize_t>(got, 0));
            }
        });
        const std::vector<int> descriptors = c.descriptors;
        const char* const file = c.file;
        const int into = pipeEnds[1];
        const std::string run =
            runWriter(folder.path(), newFrameAt(c.output), [descriptors, file, into] {
                const int from = file == nullptr ? into : open(file, O_WRONLY | O_CREAT, 0644);
                for (const int descriptor : descriptors) {
                    if (from < 0 || dup2(from, descriptor) < 0) {
                        _exit(125);
                    }
                }
            });
        // The reader sees end-of-file only once this last write end is closed as well.
        close(pipeEnds[1]);
        reader.join();
        close(pipeEnds[0]);
        EXPECT_EQ(run, "exit 0\n");
        // For a pipe, the frame must arrive whole and the folder must stay empty. For a file, the
        // pipe gets nothing, and got.oxel holds the frame alone: printWritten put no name into it.
        if (c.file == nullptr) {
            EXPECT_TRUE(piped == writeFrame(spec)) << piped.size() << " bytes";
            EXPECT_EQ(treeOf(folder.path()), "");
        } else {
            EXPECT_EQ(piped.size(), 0u);
            EXPECT_EQ(treeOf(folder.path()), std::string(c.file) + ": new\n");
        }
    }
}

// The access ACL of a file as text, numeric ids and entries joined by commas,
// or the reason there is none.
std::string aclOf(const std::string& path) {
    const acl_t acl = acl_get_file(path.c_str(), ACL_TYPE_ACCESS);
    if (acl == nullptr) {
        return std::strerror(errno);
    }
    // TEXT_NUMERIC_IDS shows users as numbers, so user:1234 reads back as written without any
    // lookup in the user database.
    char* text = acl_to_any_text(acl, nullptr, ',', TEXT_NUMERIC_IDS);
    const std::string shown = text != nullptr ? text : std::strerror(errno);
    acl_free(text);
    acl_free(acl);
    return shown;
}

bool setAcl(const std::string& path, acl_type_t type, const char* text) {
    const acl_t acl = acl_from_text(text);
    // True only when the text parses and the ACL is set; the parsed ACL is freed either way.
    const bool set = acl != nullptr && acl_set_file(path.c_str(), type, acl) == 0;
    if (acl != nullptr) {
        acl_free(acl);
    }
    return set;
}

std::string noteOf(const std::string& path) {
    char value[64];
    // At most 64 bytes are read; an absent attribute gives ENODATA's text, which the test compares
    // as kNone.
    const ssize_t got = getxattr(path.c_str(), "user.note", value, sizeof value);
    return got < 0 ? std::strerror(errno) : std::string(value, size_t(got));
}

// In the writer, no ACL or extended attribute can be set, as on a file system
// that holds none: the case of a folder that cannot take the earlier file's.
void noAttributeCanBeSet() {
#if defined(__x86_64__)
    // The filter checks the architecture first, so system call numbers are read against the
    // architecture they belong to; any other architecture kills the process.
    constexpr unsigned kArchitecture = AUDIT_ARCH_X86_64;
#elif defined(__aarch64__)
    constexpr unsigned kArchitecture = AUDIT_ARCH_AARCH64;
#else
    _exit(124);
#endif
    // The three set calls fail with EOPNOTSUPP, and every other call is allowed. In each BPF_JUMP
    // the two counts are how many instructions to skip on a match and on a mismatch: a match falls
    // through to its refusal, and a mismatch skips it.
    const unsigned kRefuse = SECCOMP_RET_ERRNO | EOPNOTSUPP;
    sock_filter filter[] = {
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, arch)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, kArchitecture, 1, 0),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_KILL_PROCESS),
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, SYS_fsetxattr, 0, 1),
        BPF_STMT(BPF_RET | BPF_K, kRefuse),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, SYS_setxattr, 0, 1),
        BPF_STMT(BPF_RET | BPF_K, kRefuse),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, SYS_lsetxattr, 0, 1),
        BPF_STMT(BPF_RET | BPF_K, kRefuse),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
    };
    const sock_fprog program{static_cast<unsigned short>(std::size(filter)), filter};
    // No-new-privileges lets an unprivileged process install the filter, and the filter stays
    // through the execv that follows in runWriter. Status 124 marks either failure, and the test
    // skips on it.
    if (prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0 ||
        prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program) != 0) {
        _exit(124);
    }
}

// A replaced file keeps its ACL and extended attributes, and what the
// folder's default ACL would give a new file goes; where none can be set, the
// mode gives no one more than the ACL did (the owning group its own entry,
// not the mask).
TEST(FrameWriterProgramTest, AReplacedFileKeepsItsAclAndAttributesAndNoOneGains) {
    // The mask here is rw- while the owning group's own entry is r--, so the mode shows 0660 with
    // the mask in its group bits.
    const char kNamedUser[] = "user::rw-,user:1234:rw-,group::r--,mask::rw-,other::---";
    const std::string kNone = std::strerror(ENODATA);
    const struct {
        const char* what;
        const char* acl;         // of t.oxel, or nullptr for the mode alone
        const char* defaultAcl;  // of the folder, or nullptr
        void (*writer)();        // run in the writer before it starts
        std::string aclAfter;
        std::string noteAfter;
        const char* modeAfter;
    } cases[] = {
        {"an ACL naming another user", kNamedUser, nullptr, [] {}, kNamedUser, "x", "0660"},
        {"no ACL, in a folder whose default ACL names another user", nullptr,
         "user::rwx,user:1234:rwx,group::r-x,mask::rwx,other::r-x", [] {},
         "user::rw-,group::r--,other::---", "x", "0640"},
        {"where no ACL or attribute can be set", kNamedUser, nullptr, noAttributeCanBeSet,
         "user::rw-,group::r--,other::---", kNone, "0640"},
    };
    // A kept ACL shows mode 0660. A folder's default ACL must not reach the replaced file, which
    // keeps the mode-only ACL and 0640. Where nothing can be set, the ACL and the note are gone
    // and the mode is 0640, giving the group its own r-- rather than the mask's rw-.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ScratchFolder folder;
        const std::string file = folder.path() + "/t.oxel";
        ASSERT_TRUE(putBytes(file, earlierFrame()));
        ASSERT_EQ(chmod(file.c_str(), 0640), 0);
        // Skips when the folder's file system refuses an ACL or a user attribute; errno comes from
        // the call that failed.
        if ((c.acl != nullptr && !setAcl(file, ACL_TYPE_ACCESS, c.acl)) ||
            (c.defaultAcl != nullptr && !setAcl(folder.path(), ACL_TYPE_DEFAULT, c.defaultAcl)) ||
            setxattr(file.c_str(), "user.note", "x", 1, 0) != 0) {
            GTEST_SKIP() << "this folder holds no ACL or user attribute: " << std::strerror(errno);
        }
        const std::string run = runWriter(folder.path(), newFrameAt("t.oxel"), c.writer);
        if (run == "exit 124\n") {
            GTEST_SKIP() << "the system call filter cannot be set here";
        }
        EXPECT_EQ(run, "exit 0\n");
        EXPECT_EQ(treeOf(folder.path()), "t.oxel: new\n");
        EXPECT_EQ(aclOf(file), c.aclAfter);
        EXPECT_EQ(noteOf(file), c.noteAfter);
        // The replaced file keeps the test process's own user and group.
        EXPECT_EQ(ownership(file),
                  std::to_string(geteuid()) + ":" + std::to_string(getegid()) + " " + c.modeAfter);
    }
}

// From a working folder deeper than the system's path limit, a frame is
// written and replaced relative to it.
TEST(FrameWriterProgramTest, AWorkingFolderDeeperThanThePathLimitServes) {
    // Folders named with 200 characters are made one below another through O_PATH descriptors with
    // mkdirat and openat, so the test never forms a path longer than PATH_MAX. Worked depth with
    // PATH_MAX 4096: the loop stops at 21 folders, since 21 × 201 = 4221.
    ScratchFolder folder;
    const std::string level(200, 'd');
    std::vector<int> levels{open(folder.path().c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC)};
    ASSERT_GE(levels.back(), 0);
    while ((levels.size() - 1) * (level.size() + 1) <= PATH_MAX) {
        ASSERT_EQ(mkdirat(levels.back(), level.c_str(), 0755), 0);
        levels.push_back(openat(levels.back(), level.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
        ASSERT_GE(levels.back(), 0);
    }
    const size_t depth = levels.size() - 1;
    // The child walks down one folder per chdir, because the full path would be too long for a
    // single call.
    const auto down = [&level, depth] {
        for (size_t i = 0; i < depth; ++i) {
            if (chdir(level.c_str()) != 0) {
                _exit(125);
            }
        }
    };
    // The first run creates x.oxel and the second replaces it; both must succeed at that depth.
    EXPECT_EQ(runWriter(folder.path(), {"--width", "16", "--height", "8", "-o", "x.oxel"}, down),
              "exit 0\n");
    EXPECT_EQ(runWriter(folder.path(), newFrameAt("x.oxel"), down), "exit 0\n");
    std::vector<uint8_t> bytes;
    const int file = openat(levels.back(), "x.oxel", O_RDONLY | O_CLOEXEC);
    uint8_t buffer[4096];
    for (ssize_t got = 0; file >= 0 && (got = read(file, buffer, sizeof buffer)) > 0;) {
        bytes.insert(bytes.end(), buffer, buffer + got);
    }
    EXPECT_EQ(frameName(bytes), "new");
    if (file >= 0) {
        close(file);
    }
    // Folders are removed from the deepest upward through the kept descriptors, so ScratchFolder
    // finds only its own folder left.
    EXPECT_EQ(unlinkat(levels.back(), "x.oxel", 0), 0);  // nothing else is left there
    for (size_t i = depth; i > 0; --i) {
        close(levels[i]);
        EXPECT_EQ(unlinkat(levels[i - 1], level.c_str(), AT_REMOVEDIR), 0);
    }
    close(levels[0]);
}

// Writers racing to one name leave one of their frames there, whole.
TEST(FrameWriterProgramTest, TwoWritersToOneNameLeaveOneWholeFrame) {
    ScratchFolder folder;
    const std::string writer = "'" KESTRUNE_FRAME_WRITER_BINARY "'";
    // Two writers of different frames run at once on the same name, five rounds over. Each must
    // succeed, and the name must hold one whole frame, 320 × 180 or 16 × 8, never a mix or a
    // cut-short one.
    const std::string race = "cd '" + folder.path() + "' || exit 1; " + writer +
                             " --width 320 --height 180 -o x.oxel >/dev/null & a=$!; " + writer +
                             " --width 16 --height 8 -o x.oxel >/dev/null & b=$!; " +
                             "wait $a && wait $b";
    for (int round = 0; round < 5; ++round) {
        SCOPED_TRACE(round);
        const int status = std::system(race.c_str());
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
        const std::string tree = treeOf(folder.path());
        EXPECT_TRUE(tree == "x.oxel: new\n" || tree == "x.oxel: earlier\n") << tree;
    }
}

// A FAT folder through FUSE holds no mode, owner, ACL or extended attribute
// of a file's own (setting one is "Function not implemented"): a frame there
// is replaced all the same, with no wider permissions, and the image holds it
// after a remount.
TEST(FrameWriterProgramTest, AFolderThatCannotTakeAModeGetsTheFrame) {
    ScratchFolder folder;
    ToolTesting::FatFolder fat(folder.path() + "/fat.img", folder.path() + "/fat");
    // An empty text from makeAndMount means the image is mounted; any other text becomes the skip
    // message.
    const std::string unusable = fat.makeAndMount();
    if (!unusable.empty()) {
        GTEST_SKIP() << unusable;
    }
    EXPECT_EQ(
        runWriter(folder.path(), {"--width", "16", "--height", "8", "-o", "fat/x.oxel"}, [] {}),
        "exit 0\n");
    struct stat before {};
    ASSERT_EQ(stat((fat.path + "/x.oxel").c_str(), &before), 0);
    EXPECT_EQ(runWriter(folder.path(), newFrameAt("fat/x.oxel"), [] {}), "exit 0\n");
    struct stat after {};
    ASSERT_EQ(stat((fat.path + "/x.oxel").c_str(), &after), 0);
    // The mask keeps only the bits set after but not before: 0644 before and 0755 after would
    // leave 0111 and fail.
    EXPECT_EQ(after.st_mode & 0777 & ~before.st_mode, 0u);  // no one may do more than before
    ASSERT_EQ(fat.remount(), "");
    // The new frame must still be there after the remount.
    EXPECT_EQ(treeOf(fat.path), "x.oxel: new\n");
}

}  // namespace
