/*
 * Provides temporary directories and ways to inspect the media files the tests write. Most
 * inspection runs ffprobe or ffmpeg through a shell with runCommand, then splits the text output
 * into lines or key=value maps. readStoredPackets instead reads packets directly with libavformat.
 * Failures of these tools are recorded as non-fatal test failures, and whatever output was read is
 * still returned, so callers must expect partial or empty results.
 */
#include "amt-toolkit/tests/support/TestMedia.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <stdexcept>

#include <sys/wait.h>

#include <gtest/gtest.h>

extern "C" {
#include <libavformat/avformat.h>
}

namespace amt_test {

namespace {

// Single quotes keep spaces in a path together as one shell argument.
std::string quoted(const std::string& path) {
    return "'" + path + "'";
}

// Empty lines are dropped, so a trailing newline adds no entry.
std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> result;
    std::istringstream stream(text);
    for (std::string line; std::getline(stream, line);) {
        if (!line.empty()) {
            result.push_back(line);
        }
    }
    return result;
}

// Splits at the first '='. "codec_name=dnxhd" gives key "codec_name" and value "dnxhd". Lines
// without '=' are skipped, and a later line with the same key overwrites an earlier one.
std::map<std::string, std::string> keyValues(const std::string& text) {
    std::map<std::string, std::string> result;
    for (const std::string& line : lines(text)) {
        const size_t equals = line.find('=');
        if (equals != std::string::npos) {
            result[line.substr(0, equals)] = line.substr(equals + 1);
        }
    }
    return result;
}

// Only stream output is returned, since runCommand captures stdout and "-v error" keeps other
// messages to errors.
std::string probe(const std::string& arguments, const std::string& path) {
    int exitCode = 0;
    const std::string output =
        runCommand("ffprobe -v error " + arguments + " " + quoted(path), exitCode);
    EXPECT_EQ(exitCode, 0) << "ffprobe " << arguments << " " << path;
    return output;
}

}  // namespace

// mkdtemp replaces the trailing XXXXXX inside pattern's own buffer, so pattern holds the created
// path afterwards. A failure throws rather than leaving path_ empty.
TempDirectory::TempDirectory() {
    std::string pattern = ::testing::TempDir() + "amt-toolkit-XXXXXX";
    if (mkdtemp(pattern.data()) == nullptr) {
        throw std::runtime_error("cannot make a temporary directory");
    }
    path_ = pattern;
}

// Errors go into ignored, so removal never throws from the destructor.
TempDirectory::~TempDirectory() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}

// Lists files and subdirectories at every depth, relative to the directory. Sorting makes the
// result independent of the order in which the filesystem returns entries.
std::vector<std::string> TempDirectory::entries() const {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(path_)) {
        names.push_back(std::filesystem::relative(entry.path(), path_).string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

// Only the child's stdout is read. exitCode is -1 when popen fails or when the child did not exit
// normally, for example when it was killed by a signal.
std::string runCommand(const std::string& command, int& exitCode) {
    std::string output;
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) {
        exitCode = -1;
        return output;
    }
    char buffer[4096];
    // Reads until fread returns 0, so all output is collected before pclose waits for the child.
    for (size_t got; (got = fread(buffer, 1, sizeof(buffer), pipe)) > 0;) {
        output.append(buffer, got);
    }
    const int status = pclose(pipe);
    exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return output;
}

// -count_frames makes ffprobe decode stream 0 to count its frames. nw=1 drops the section wrapper
// lines, so every line left is key=value.
std::map<std::string, std::string> probeStream(const std::string& path) {
    return keyValues(probe("-count_frames -select_streams 0 -show_streams -of default=nw=1", path));
}

// csv=p=0 prints only the entry's values, one line per packet of stream 0.
std::vector<std::string> probePackets(const std::string& path, const std::string& entry) {
    return lines(probe("-select_streams 0 -show_entries packet=" + entry + " -of csv=p=0", path));
}

std::vector<std::string> probeFrames(const std::string& path, const std::string& entry) {
    return lines(probe("-select_streams 0 -show_entries frame=" + entry + " -of csv=p=0", path));
}

std::map<std::string, std::string> probeFormatTags(const std::string& path) {
    return keyValues(probe("-show_entries format_tags -of default=nw=1:nk=0", path));
}

// Returns an empty string when ffmpeg decodes the whole file with no error messages and exits with
// 0. 2>&1 sends the error messages into the captured stdout, and a nonzero exit appends "(exit
// N)".
std::string decodeErrors(const std::string& path) {
    int exitCode = 0;
    std::string output =
        runCommand("ffmpeg -nostdin -v error -i " + quoted(path) + " -f null - 2>&1", exitCode);
    if (exitCode != 0) {
        output += "(exit " + std::to_string(exitCode) + ")";
    }
    return output;
}

// The frame is written as raw video to stdout in the requested pixel format, so the bytes come
// straight from the captured output.
std::vector<uint8_t> decodeFirstFrame(const std::string& path, const std::string& pixelFormat) {
    int exitCode = 0;
    const std::string output =
        runCommand("ffmpeg -nostdin -v error -i " + quoted(path) + " -frames:v 1 -f rawvideo " +
                       "-pix_fmt " + pixelFormat + " -",
                   exitCode);
    EXPECT_EQ(exitCode, 0) << path;
    return std::vector<uint8_t>(output.begin(), output.end());
}

// Counts the packets of stream 0 and appends their bytes to bytes when it is non-null. Returns 0
// with a recorded failure when the file cannot be opened.
int64_t readStoredPackets(const std::string& path, std::vector<uint8_t>* bytes) {
    AVFormatContext* context = nullptr;
    if (avformat_open_input(&context, path.c_str(), nullptr, nullptr) < 0) {
        ADD_FAILURE() << "cannot read " << path;
        return 0;
    }
    int64_t packets = 0;
    AVPacket* packet = av_packet_alloc();
    // If allocation fails, result starts at ENOMEM, the loop is skipped, and the EOF check below
    // records the failure.
    int result = packet ? 0 : AVERROR(ENOMEM);
    while (result >= 0 && (result = av_read_frame(context, packet)) >= 0) {
        if (packet->stream_index == 0) {
            ++packets;
            if (bytes) {
                bytes->insert(bytes->end(), packet->data, packet->data + packet->size);
            }
        }
        // Unreferencing every packet, on any stream, frees its data before av_read_frame reuses
        // the packet.
        av_packet_unref(packet);
    }
    // The loop ends on the first negative result, so anything other than AVERROR_EOF means a read
    // error before the end of the file.
    EXPECT_EQ(result, AVERROR_EOF) << "reading " << path;
    av_packet_free(&packet);
    avformat_close_input(&context);
    return packets;
}

}  // namespace amt_test
