#include "TestMedia.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <stdexcept>

#include <sys/wait.h>

#include <gtest/gtest.h>

#include "video-packing/VideoPacking.h"

namespace amt_test {

namespace {

// 75 % bars in 8-bit video range: white, yellow, cyan, green, magenta, red, blue, black.
const Ycc kBars709[8] = {{180, 128, 128}, {168, 44, 136}, {145, 147, 44}, {133, 63, 52},
                         {63, 193, 204},  {51, 109, 212}, {28, 212, 120}, {16, 128, 128}};
const Ycc kBars601[8] = {{180, 128, 128}, {162, 44, 142}, {131, 156, 44}, {112, 72, 58},
                         {84, 184, 198},  {65, 100, 212}, {35, 212, 114}, {16, 128, 128}};

double framesPerSecond(const ExportRow& row) {
    return std::atof(row.framesPerSecond);
}

int64_t samplePosition(const ExportRow& row, int64_t frame) {
    return int64_t(std::floor(48000.0 * double(frame) / framesPerSecond(row) + 0.5));
}

std::string quoted(const std::string& path) {
    return "'" + path + "'";
}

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

std::string probe(const std::string& arguments, const std::string& path) {
    int exitCode = 0;
    const std::string output =
        runCommand("ffprobe -v error " + arguments + " " + quoted(path), exitCode);
    EXPECT_EQ(exitCode, 0) << "ffprobe " << arguments << " " << path;
    return output;
}

}  // namespace

Ycc frameColour(const ExportRow& row, int frameNumber, int x, int y) {
    const int scale = sampleBits(row) == 10 ? 4 : 1;
    if (y < row.height * 2 / 3) {
        const Ycc& bar = (row.height >= 600 ? kBars709 : kBars601)[x * 8 / row.width];
        return {bar.y * scale, bar.cb * scale, bar.cr * scale};
    }
    const int position = (x + 8 * frameNumber) % row.width;
    return {(16 + position * 219 / row.width) * scale, 128 * scale, 128 * scale};
}

std::vector<uint8_t> makeFrame(const ExportRow& row, int frameNumber) {
    const int bits = sampleBits(row);
    std::vector<uint8_t> frame(video_packing::frameBytes(row.width, row.height, bits));
    const size_t pad = video_packing::padBytes(row.width, row.height);
    for (size_t i = 0; i < pad; i += 2) {
        frame[i] = 0x80;  // black
        frame[i + 1] = 0x10;
    }
    uint8_t* out = frame.data() + pad;
    for (int y = 0; y < row.height; ++y) {
        for (int x = 0; x < row.width; x += 2) {
            const Ycc left = frameColour(row, frameNumber, x, y);
            const Ycc right = frameColour(row, frameNumber, x + 1, y);
            const int components[4] = {left.cb, left.y, left.cr, right.y};
            for (int component : components) {
                if (bits == 10) {
                    video_packing::store10(out, uint16_t(component));
                    out += 2;
                } else {
                    *out++ = uint8_t(component);
                }
            }
        }
    }
    return frame;
}

int audioSamplesOfFrame(const ExportRow& row, int frameNumber) {
    return int(samplePosition(row, frameNumber + 1) - samplePosition(row, frameNumber));
}

std::vector<uint8_t> makeAudioChunk(int track, int64_t firstSample, int samples, int bits) {
    const int bytes = bits / 8;
    std::vector<uint8_t> chunk(size_t(samples) * size_t(bytes));
    const double frequency = 440.0 * track;
    for (int i = 0; i < samples; ++i) {
        const double phase = 2.0 * M_PI * frequency * double(firstSample + i) / 48000.0;
        const auto value = int32_t(std::lround(std::sin(phase) * (bits == 24 ? 4000000 : 16000)));
        for (int b = 0; b < bytes; ++b) {
            chunk[size_t(i * bytes + b)] = uint8_t((uint32_t(value) >> (8 * b)) & 0xFF);
        }
    }
    return chunk;
}

TempDirectory::TempDirectory() {
    std::string pattern = ::testing::TempDir() + "amt-toolkit-XXXXXX";
    if (mkdtemp(pattern.data()) == nullptr) {
        throw std::runtime_error("cannot make a temporary directory");
    }
    path_ = pattern;
}

TempDirectory::~TempDirectory() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}

std::vector<std::string> TempDirectory::entries() const {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(path_)) {
        names.push_back(std::filesystem::relative(entry.path(), path_).string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

std::string runCommand(const std::string& command, int& exitCode) {
    std::string output;
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) {
        exitCode = -1;
        return output;
    }
    char buffer[4096];
    for (size_t got; (got = fread(buffer, 1, sizeof(buffer), pipe)) > 0;) {
        output.append(buffer, got);
    }
    const int status = pclose(pipe);
    exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return output;
}

std::map<std::string, std::string> probeStream(const std::string& path) {
    return keyValues(probe("-count_frames -select_streams 0 -show_streams -of default=nw=1", path));
}

std::vector<std::string> probePackets(const std::string& path, const std::string& entry) {
    return lines(probe("-select_streams 0 -show_entries packet=" + entry + " -of csv=p=0", path));
}

std::vector<std::string> probeFrames(const std::string& path, const std::string& entry) {
    return lines(probe("-select_streams 0 -show_entries frame=" + entry + " -of csv=p=0", path));
}

std::map<std::string, std::string> probeFormatTags(const std::string& path) {
    return keyValues(probe("-show_entries format_tags -of default=nw=1:nk=0", path));
}

std::string decodeErrors(const std::string& path) {
    int exitCode = 0;
    std::string output =
        runCommand("ffmpeg -nostdin -v error -i " + quoted(path) + " -f null - 2>&1", exitCode);
    if (exitCode != 0) {
        output += "(exit " + std::to_string(exitCode) + ")";
    }
    return output;
}

std::vector<uint8_t> decodeFirstFrame(const std::string& path, const std::string& pixelFormat) {
    int exitCode = 0;
    const std::string output =
        runCommand("ffmpeg -nostdin -v error -i " + quoted(path) + " -frames:v 1 -f rawvideo " +
                       "-pix_fmt " + pixelFormat + " -",
                   exitCode);
    EXPECT_EQ(exitCode, 0) << path;
    return std::vector<uint8_t>(output.begin(), output.end());
}

}  // namespace amt_test
