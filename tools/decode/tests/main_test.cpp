// kestrune_decode as a program: started as a user starts it, with its exit
// status, its output, limits set on it and a second copy beside it.

#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "DecodeTestSupport.h"
#include "FatTestFolder.h"
#include "FrameWriter.h"
#include "api/ZariRarVersion.h"

namespace {

namespace fs = std::filesystem;

using DecodeTestSupport::fileText;
using ToolTesting::exitedWith;
using ToolTesting::FatFolder;

// A started copy of the tool; its output comes through pipes, which no
// file-size limit touches.
class Tool {
public:
    explicit Tool(std::vector<std::string> arguments, long fileSizeLimit = -1,
                  const std::string& workingFolder = "") {
        arguments.insert(arguments.begin(), KESTRUNE_DECODE_BINARY);
        std::vector<char*> argv;
        for (std::string& argument : arguments) {
            argv.push_back(argument.data());
        }
        argv.push_back(nullptr);
        int out[2];
        int err[2];
        if (::pipe2(out, O_CLOEXEC) != 0 || ::pipe2(err, O_CLOEXEC) != 0) {
            return;
        }
        pid_ = ::fork();
        if (pid_ == 0) {
            ::dup2(out[1], 1);
            ::dup2(err[1], 2);
            if (!workingFolder.empty() && ::chdir(workingFolder.c_str()) != 0) {
                ::_exit(126);
            }
            if (fileSizeLimit >= 0) {
                const rlimit limit{rlim_t(fileSizeLimit), RLIM_INFINITY};
                ::setrlimit(RLIMIT_FSIZE, &limit);
            }
            ::execv(argv[0], argv.data());
            ::_exit(127);
        }
        ::close(out[1]);
        ::close(err[1]);
        outFd_ = out[0];
        errFd_ = err[0];
        ::fcntl(outFd_, F_SETFL, O_NONBLOCK);
        ::fcntl(errFd_, F_SETFL, O_NONBLOCK);
    }
    ~Tool() {
        ::close(outFd_);
        ::close(errFd_);
    }
    Tool(const Tool&) = delete;
    Tool& operator=(const Tool&) = delete;

    // The wait status; a copy that does not end within a minute is killed.
    int wait() {
        int status = -1;
        if (pid_ <= 0) {
            return status;
        }
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (::waitpid(pid_, &status, WNOHANG) == 0) {
            drain();
            if (std::chrono::steady_clock::now() > deadline) {
                ::kill(pid_, SIGKILL);
                ::waitpid(pid_, &status, 0);
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        drain();
        return status;
    }
    const std::string& out() const { return out_; }
    const std::string& err() const { return err_; }

private:
    static void drainOne(int fd, std::string& text) {
        char buffer[4096];
        ssize_t got = 0;
        while ((got = ::read(fd, buffer, sizeof buffer)) > 0) {
            text.append(buffer, size_t(got));
        }
    }
    void drain() {
        drainOne(outFd_, out_);
        drainOne(errFd_, err_);
    }

    pid_t pid_ = -1;
    int outFd_ = -1;
    int errFd_ = -1;
    std::string out_;
    std::string err_;
};

class DecodeProgramTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_FALSE(temporary.path.empty()); }
    std::string path(const std::string& name) const { return temporary / name; }
    void writeFrame(const KestruneFrames::FrameSpec& spec, const std::string& name) {
        fs::create_directories(fs::path(path(name)).parent_path());
        std::string error;
        ASSERT_TRUE(KestruneFrames::writeFrameFile(spec, path(name), error)) << error;
    }
    std::vector<std::string> entries(const std::string& sub) const {
        return temporary.entries(sub);
    }
    // The hidden files a run of the tool left in a folder.
    static std::vector<std::string> temporaryEntries(const std::string& folder) {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(folder)) {
            const std::string name = entry.path().filename().string();
            if (name[0] == '.') {
                names.push_back(name);
            }
        }
        return names;
    }
    DecodeTestSupport::TemporaryFolder temporary;
};

TEST_F(DecodeProgramTest, HelpVersionAndUnusableArguments) {
    for (const char* help : {"-h", "--help"}) {
        Tool tool({help});
        EXPECT_TRUE(exitedWith(tool.wait(), 0)) << help;
        EXPECT_EQ(tool.out().rfind("usage: kestrune_decode [options] -o OUTDIR [--] FRAME...\n", 0),
                  0u);
        EXPECT_EQ(tool.err(), "");
    }
    Tool version({"--version"});
    EXPECT_TRUE(exitedWith(version.wait(), 0));
    EXPECT_EQ(version.out(), std::string(ZariRar::asText(ZariRar::getZariRarSDKVersion())) + "\n");

    Tool refused({"--debayer", "test-1", "-o", temporary.path, "a.oxel"});
    EXPECT_TRUE(exitedWith(refused.wait(), 2));
    EXPECT_EQ(refused.err().rfind("kestrune_decode: --debayer test-1: ", 0), 0u) << refused.err();
    EXPECT_EQ(refused.out(), "");
}

// After "--" a frame may be named with a leading '-'.
TEST_F(DecodeProgramTest, DoubleDashBeforeAFrameNamedLikeAnOption) {
    KestruneFrames::FrameSpec spec;
    spec.width = 16;
    spec.height = 16;
    writeFrame(spec, "-plain.oxel");
    fs::create_directories(path("o"));
    Tool tool({"-o", "o", "--", "-plain.oxel"}, -1, temporary.path);
    EXPECT_TRUE(exitedWith(tool.wait(), 0)) << tool.err();
    EXPECT_EQ(tool.err(), "");
    EXPECT_EQ(tool.out(), "[1/1] -plain.oxel -> o/-plain.tif (11 x 11)\n1 decoded, 0 failed\n");
    EXPECT_EQ(entries("o"), std::vector<std::string>{"-plain.tif"});
}

// A file-size limit fails the frame it stops like a full disk: the system's
// reason under the output's own name, nothing left behind, the next frames go on.
// A line naming a long output folder is whole, the reason at its end.
TEST_F(DecodeProgramTest, AFileSizeLimitIsAWriteError) {
    KestruneFrames::FrameSpec spec;
    spec.width = 64;
    spec.height = 48;
    writeFrame(spec, "in/big.oxel");
    spec.width = 16;
    spec.height = 16;
    writeFrame(spec, "in/small.oxel");
    const struct {
        size_t folderLength;  // 0: a short folder
        long limit;
        bool smallWritten;
    } cases[] = {{0, 0, false}, {0, 8192, true}, {3000, 0, false}};
    for (const auto& c : cases) {
        fs::remove_all(path("out"));
        fs::create_directories(path("out"));
        const std::string out = c.folderLength == 0
                                    ? path("out")
                                    : DecodeTestSupport::deepFolder(path("out"), c.folderLength);
        ASSERT_FALSE(out.empty());
        Tool tool({"--downscale", "1", "-o", out, path("in/big.oxel"), path("in/small.oxel")},
                  c.limit);
        EXPECT_TRUE(exitedWith(tool.wait(), 1)) << c.limit;
        std::string errors =
            "[1/2] " + path("in/big.oxel") + ": cannot write " + out + "/big.tif: File too large\n";
        if (!c.smallWritten) {
            errors += "[2/2] " + path("in/small.oxel") + ": cannot write " + out +
                      "/small.tif: File too large\n";
        }
        EXPECT_EQ(tool.err(), errors) << c.folderLength;
        EXPECT_NE(
            tool.out().find(c.smallWritten ? "1 decoded, 1 failed\n" : "0 decoded, 2 failed\n"),
            std::string::npos)
            << tool.out();
        EXPECT_EQ(fs::exists(out + "/small.tif"), c.smallWritten);
        EXPECT_FALSE(fs::exists(out + "/big.tif"));
        EXPECT_EQ(temporaryEntries(out), std::vector<std::string>{}) << c.folderLength;
    }
}

// A folder whose path leaves no room for a name's path: its files are reached
// through the open folder, which is emptied at the end (the temporary folder's
// removal goes by whole paths).
class LongFolder {
public:
    explicit LongFolder(const std::string& path)
        : path(path), fd_(::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)) {}
    ~LongFolder() {
        DIR* listing = fd_ >= 0 ? ::fdopendir(::dup(fd_)) : nullptr;
        while (listing != nullptr) {
            const dirent* entry = ::readdir(listing);
            if (entry == nullptr) {
                ::closedir(listing);
                break;
            }
            ::unlinkat(fd_, entry->d_name, 0);  // "." and ".." are refused
        }
        ::close(fd_);
    }
    LongFolder(const LongFolder&) = delete;
    LongFolder& operator=(const LongFolder&) = delete;

    bool usable() const { return fd_ >= 0; }
    bool write(const std::string& name, const std::string& bytes) const {
        const int fd = ::openat(fd_, name.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        const bool written =
            fd >= 0 && ::write(fd, bytes.data(), bytes.size()) == ssize_t(bytes.size());
        return ::close(fd) == 0 && written;
    }
    std::string read(const std::string& name) const {
        std::string bytes;
        const int fd = ::openat(fd_, name.c_str(), O_RDONLY | O_CLOEXEC);
        char buffer[4096];
        ssize_t got = 0;
        while (fd >= 0 && (got = ::read(fd, buffer, sizeof buffer)) > 0) {
            bytes.append(buffer, size_t(got));
        }
        ::close(fd);
        return bytes;
    }
    void remove(const std::string& name) const { ::unlinkat(fd_, name.c_str(), 0); }

    const std::string path;

private:
    const int fd_;
};

// In a folder whose path leaves room for short names only, a frame named like
// an output is refused and kept byte for byte, whether the check finds it
// through the open folder or cannot look the frame up at all; a frame of
// another name there is written, its output reached through the open folder.
TEST_F(DecodeProgramTest, AFrameIsNeverReplacedByAnOutputInALongFolder) {
    const LongFolder deep(DecodeTestSupport::deepFolder(temporary.path, 4090));
    ASSERT_TRUE(deep.usable());
    KestruneFrames::FrameSpec spec;
    spec.width = 16;
    spec.height = 16;
    std::string error;
    ASSERT_TRUE(KestruneFrames::writeFrameFile(spec, path("frame.oxel"), error)) << error;
    const std::string frame = fileText(path("frame.oxel"));
    const std::string same = deep.path + "/same.tif";
    const std::string unknown = ": not decoded: its output " + same +
                                " exists and may be the frame " + same +
                                " of this run, which cannot be looked up: File name too long\n";
    const struct {
        const char* what;
        std::vector<std::string> frames;  // relative ones in the long folder
        std::string refusals;
    } cases[] = {
        {"its own output, found through the open folder",
         {"same.tif", "other.oxel"},
         "[1/2] same.tif: not decoded: its output " + same +
             " is the frame same.tif of this run\n"},
        // same.tif's path is too long to read, yet same.oxel's output would replace it.
        {"a frame that cannot be looked up",
         {same, "same.oxel", "other.oxel"},
         "[1/3] " + same + unknown + "[2/3] same.oxel" + unknown},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        for (const char* name : {"same.tif", "same.oxel", "other.oxel"}) {
            ASSERT_TRUE(deep.write(name, frame));
        }
        deep.remove("other.tif");
        std::vector<std::string> arguments{"-o", deep.path};
        arguments.insert(arguments.end(), c.frames.begin(), c.frames.end());
        Tool tool(arguments, -1, deep.path);
        EXPECT_TRUE(exitedWith(tool.wait(), 1)) << tool.err();
        EXPECT_EQ(tool.err(), c.refusals);
        const std::string count = std::to_string(c.frames.size());
        EXPECT_EQ(tool.out(), "[" + count + "/" + count + "] other.oxel -> " + deep.path +
                                  "/other.tif (11 x 11)\n1 decoded, " +
                                  std::to_string(c.frames.size() - 1) + " failed\n");
        EXPECT_TRUE(deep.read("same.tif") == frame);
        EXPECT_EQ(deep.read("other.tif").substr(0, 2), "II");
    }
}

// Where the driver gives each spelling of a name its own inode number, a name
// spelt otherwise still leads to the same file: an output written in the run,
// a frame that would be its own output and a frame at an output's name spelt
// otherwise are all kept, after a remount too; where the folder is spelt
// otherwise, the frame may be the file there and is kept as well. A run again
// replaces the outputs of the run before, and two runs into one folder both
// write.
TEST_F(DecodeProgramTest, AFolderThatIgnoresCaseWithAnInodeNumberForEachSpelling) {
    FatFolder fat(path("fat.img"), path("fat"));
    const std::string unusable = fat.makeAndMount();
    if (!unusable.empty()) {
        GTEST_SKIP() << unusable;
    }
    writeFrame(DecodeTestSupport::smallFrame(), "x/a.oxel");
    writeFrame(DecodeTestSupport::smallFrame(KestruneFrames::Scene::Flat), "y/A.oxel");
    const std::string frame = fileText(path("y/A.oxel"));
    // The two pictures as written into this folder.
    std::string pictures[2];
    for (int i = 0; i < 2; ++i) {
        const std::string folder = path("fat/picture" + std::to_string(i));
        fs::create_directories(folder);
        Tool tool({"-o", folder, path(i == 0 ? "x/a.oxel" : "y/A.oxel")});
        ASSERT_TRUE(exitedWith(tool.wait(), 0)) << tool.err();
        pictures[i] = fileText(folder + (i == 0 ? "/a.tif" : "/A.tif"));
    }
    const std::string& barsPicture = pictures[0];
    const std::string& flatPicture = pictures[1];
    ASSERT_NE(barsPicture, flatPicture);

    // "[at] FRAME: not decoded: its output OUTPUT WHY"
    auto refused = [&](const char* at, const char* frame, const std::string& output,
                       const std::string& why) {
        return std::string("[") + at + "] " + path(frame) + ": not decoded: its output " +
               path(output) + " " + why + "\n";
    };
    const struct {
        const char* folder;  // made in the FAT folder
        const char* output;  // the folder named with -o, spelt so
        std::vector<const char*> frames;
        const char* copy;  // where a copy of y/A.oxel is put first, or null
        std::string errors;
    } cases[] = {
        {"out",
         "fat/out",
         {"x/a.oxel", "y/A.oxel"},
         nullptr,
         refused("2/2", "y/A.oxel", "fat/out/A.tif",
                 "was already written from " + path("x/a.oxel") + " in this run")},
        {"own",
         "fat/own",
         {"fat/own/S.TIF"},
         "fat/own/S.TIF",
         refused("1/1", "fat/own/S.TIF", "fat/own/S.tif",
                 "is the frame " + path("fat/own/S.TIF") + " of this run")},
        {"named",
         "fat/named",
         {"fat/named/a.tif", "y/A.oxel"},
         "fat/named/a.tif",
         refused("1/2", "fat/named/a.tif", "fat/named/a.tif",
                 "is the frame " + path("fat/named/a.tif") + " of this run") +
             refused("2/2", "y/A.oxel", "fat/named/A.tif",
                     "is the frame " + path("fat/named/a.tif") + " of this run")},
        {"dir",
         "fat/DIR",
         {"fat/dir/a.tif", "y/A.oxel"},
         "fat/dir/a.tif",
         refused("1/2", "fat/dir/a.tif", "fat/DIR/a.tif",
                 "may be, spelt otherwise, the frame " + path("fat/dir/a.tif") + " of this run") +
             refused(
                 "2/2", "y/A.oxel", "fat/DIR/A.tif",
                 "may be, spelt otherwise, the frame " + path("fat/dir/a.tif") + " of this run")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.folder);
        fs::create_directories(path(std::string("fat/") + c.folder));
        if (c.copy != nullptr) {
            std::ofstream(path(c.copy), std::ios::binary) << frame;
        }
        std::vector<std::string> arguments{"-o", path(c.output)};
        for (const char* name : c.frames) {
            arguments.push_back(path(name));
        }
        Tool tool(arguments);
        EXPECT_TRUE(exitedWith(tool.wait(), 1)) << tool.err();
        EXPECT_EQ(tool.err(), c.errors);
    }
    // The run again, with another picture, and two runs at once.
    const std::string again = path("fat/again");
    fs::create_directories(again);
    writeFrame(DecodeTestSupport::smallFrame(), "in0/b.oxel");
    writeFrame(DecodeTestSupport::smallFrame(KestruneFrames::Scene::Flat), "in1/b.oxel");
    Tool first({"-o", again, path("x/a.oxel"), path("in0/b.oxel")});
    EXPECT_TRUE(exitedWith(first.wait(), 0)) << first.err();
    writeFrame(DecodeTestSupport::smallFrame(KestruneFrames::Scene::Flat), "x/a.oxel");
    Tool second({"-o", again, path("x/a.oxel"), path("in0/b.oxel")});
    Tool beside({"-o", again, path("in1/b.oxel")});
    EXPECT_TRUE(exitedWith(second.wait(), 0)) << second.err();
    EXPECT_TRUE(exitedWith(beside.wait(), 0)) << beside.err();
    EXPECT_EQ(second.err() + beside.err(), "");

    ASSERT_EQ(fat.remount(), "");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.folder);
        const std::string kept = c.copy != nullptr ? fs::path(c.copy).filename().string() : "a.tif";
        EXPECT_EQ(entries(std::string("fat/") + c.folder), std::vector<std::string>{kept});
        const std::string bytes = fileText(path(std::string("fat/") + c.folder + "/" + kept));
        EXPECT_TRUE(bytes == (c.copy != nullptr ? frame : barsPicture));
    }
    EXPECT_EQ(entries("fat/again"), (std::vector<std::string>{"a.tif", "b.tif"}));
    EXPECT_TRUE(fileText(again + "/a.tif") == flatPicture);
    const std::string b = fileText(again + "/b.tif");
    EXPECT_TRUE(b == barsPicture || b == flatPicture);
}

// TIFFs of every size reach a FAT folder through fusefat and an exFAT one
// through exfat-fuse whole: after a remount, each is the TIFF written into an
// ordinary folder. fusefat damages a file written past its end and then back
// over a hole, and refuses some such writes outright.
TEST_F(DecodeProgramTest, TiffsOnAFatFolderAreWhole) {
    FatFolder fat(path("fat.img"), path("fat"), 32 << 20);
    FatFolder exfat(path("exfat.img"), path("exfat"), 32 << 20, FatFolder::Driver::exfatFuse);
    for (FatFolder* folder : {&fat, &exfat}) {
        const std::string unusable = folder->makeAndMount();
        if (!unusable.empty()) {
            GTEST_SKIP() << unusable;
        }
    }
    const struct {
        uint32_t width;
        uint32_t height;
        KestruneFrames::Scene scene;
    } frames[] = {{64, 64, KestruneFrames::Scene::ColorBars},
                  {320, 180, KestruneFrames::Scene::ZonePlate},
                  {960, 540, KestruneFrames::Scene::Flat},
                  {1920, 1080, KestruneFrames::Scene::ColorBars}};
    std::vector<std::string> names;
    std::vector<std::string> arguments{"-o", ""};
    for (const auto& frame : frames) {
        KestruneFrames::FrameSpec spec;
        spec.width = frame.width;
        spec.height = frame.height;
        spec.scene = frame.scene;
        const std::string name =
            "f" + std::to_string(frame.width) + "x" + std::to_string(frame.height);
        writeFrame(spec, "in/" + name + ".oxel");
        arguments.push_back(path("in/" + name + ".oxel"));
        names.push_back(name + ".tif");
    }
    for (const char* folder : {"plain", "fat/out", "exfat/out"}) {
        fs::create_directories(path(folder));
        arguments[1] = path(folder);
        Tool tool(arguments);
        EXPECT_TRUE(exitedWith(tool.wait(), 0)) << folder << ": " << tool.err();
        EXPECT_EQ(tool.err(), "") << folder;
    }
    ASSERT_EQ(fat.remount(), "");
    ASSERT_EQ(exfat.remount(), "");
    for (const std::string folder : {"fat/out", "exfat/out"}) {
        EXPECT_EQ(entries(folder), entries("plain")) << folder;
        for (const std::string& name : names) {
            const std::string plain = fileText(path("plain/" + name));
            ASSERT_FALSE(plain.empty()) << name;
            EXPECT_TRUE(fileText(path(folder + "/" + name)) == plain) << folder << "/" << name;
        }
    }
}

// Two runs writing frames of the same names into one folder: each output is
// whole, the picture of one run or the other, and both runs report success.
TEST_F(DecodeProgramTest, TwoRunsIntoOneFolder) {
    const int kFrames = 12;
    KestruneFrames::FrameSpec spec;
    spec.width = 64;
    spec.height = 48;
    std::vector<std::string> frames[2];
    for (int run = 0; run < 2; ++run) {
        spec.scene = run == 0 ? KestruneFrames::Scene::ColorBars : KestruneFrames::Scene::ZonePlate;
        for (int i = 0; i < kFrames; ++i) {
            const std::string name =
                "in" + std::to_string(run) + "/f" + std::to_string(i) + ".oxel";
            writeFrame(spec, name);
            frames[run].push_back(path(name));
        }
    }
    auto arguments = [&](int run, const std::string& output) {
        std::vector<std::string> list = {"--threads", "1", "--downscale", "1", "-o", path(output)};
        list.insert(list.end(), frames[run].begin(), frames[run].end());
        return list;
    };
    std::string expected[2][kFrames];
    for (int run = 0; run < 2; ++run) {
        const std::string alone = "alone" + std::to_string(run);
        fs::create_directories(path(alone));
        Tool tool(arguments(run, alone));
        ASSERT_TRUE(exitedWith(tool.wait(), 0)) << tool.err();
        for (int i = 0; i < kFrames; ++i) {
            expected[run][i] = fileText(path(alone + "/f" + std::to_string(i) + ".tif"));
        }
        ASSERT_NE(expected[run][0], expected[1 - run][0]);
    }
    fs::create_directories(path("shared"));
    for (int round = 0; round < KESTRUNE_DECODE_RACE_ROUNDS; ++round) {
        Tool first(arguments(0, "shared"));
        Tool second(arguments(1, "shared"));
        ASSERT_TRUE(exitedWith(first.wait(), 0)) << round << ": " << first.err();
        ASSERT_TRUE(exitedWith(second.wait(), 0)) << round << ": " << second.err();
        for (int i = 0; i < kFrames; ++i) {
            const std::string written = fileText(path("shared/f" + std::to_string(i) + ".tif"));
            ASSERT_TRUE(written == expected[0][i] || written == expected[1][i])
                << "round " << round << ", frame " << i << ": " << written.size() << " bytes";
        }
        ASSERT_EQ(entries("shared").size(), size_t(kFrames)) << round;
    }
}

}  // namespace
