#include "DecodeTool.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <map>
#include <thread>
#include <utility>
#include <vector>

#include "FrameInput.h"
#include "TiffOutput.h"
#include "api/RawImageMetadata.h"
#include "api/ZariRarDecoder.h"

namespace KestruneDecode {

namespace {

bool outputFolderUsable(const std::string& folder, std::string& reason) {
    struct stat status {};
    if (::stat(folder.c_str(), &status) != 0) {
        reason = std::strerror(errno);
        return false;
    }
    if (!S_ISDIR(status.st_mode)) {
        reason = "not a folder";
        return false;
    }
    if (::access(folder.c_str(), W_OK | X_OK) != 0) {
        reason = std::strerror(errno);
        return false;
    }
    return true;
}

// Which outputs a frame of the run may not write: the frames of the run
// themselves, and outputs an earlier frame of the run wrote.
class OutputClaims {
public:
    explicit OutputClaims(const std::vector<std::string>& frames) : frames_(frames) {
        for (size_t i = 0; i < frames.size(); ++i) {
            FileIdentity identity;
            if (identify(frames[i], identity)) {
                inputs_.emplace(std::make_pair(identity.device, identity.inode), i);
            }
        }
    }

    // Empty when a frame may write `output`, else why not.
    std::string refusal(const std::string& output) const {
        const auto written = written_.find(output);
        if (written != written_.end()) {
            return "not decoded: its output " + output + " was already written from " +
                   frames_[written->second] + " in this run";
        }
        FileIdentity identity;
        if (identify(output, identity)) {
            const auto input = inputs_.find(std::make_pair(identity.device, identity.inode));
            if (input != inputs_.end()) {
                return "not decoded: its output " + output + " is the frame " +
                       frames_[input->second] + " of this run";
            }
        }
        return std::string();
    }

    void wrote(size_t index, const std::string& output) { written_.emplace(output, index); }

private:
    const std::vector<std::string>& frames_;
    std::map<std::pair<dev_t, ino_t>, size_t> inputs_;
    std::map<std::string, size_t> written_;
};

// One decoder for the run; each frame set up with its own settings.
class FrameDecoder {
public:
    explicit FrameDecoder(const Options& options) : options_(options) {
        const unsigned cores = std::thread::hardware_concurrency();
        decoder_.setNumCpus(options.threads > 0 ? options.threads
                                                : static_cast<int>(cores > 0 ? cores : 1));
    }

    ZariRar::ErrorValue decode(const std::string& frame, ZariRar::RgbImageData& rgb) {
        std::string error;
        if (!readFrameFile(frame, bytes_, error)) {
            return ZariRar::ErrorValue("%s", error.c_str());
        }
        ZariRar::RawImageMetadata metadata;
        ZariRar::ErrorValue result = decoder_.read(metadata, bytes_.data(), bytes_.size());
        if (result.isError()) {
            return result;
        }
        ZariRar::ZariRarDecoderSettings settings;
        result = frameSettings(options_, metadata, settings);
        if (result.isError()) {
            return result;
        }
        result = decoder_.setup(settings);
        if (result.isError()) {
            return result;
        }
        return decoder_.read(rgb, bytes_.data(), bytes_.size());
    }

private:
    const Options& options_;
    ZariRar::ZariRarImageDecoder decoder_;
    std::vector<unsigned char> bytes_;
};

}  // namespace

std::string outputPath(const std::string& folder, const std::string& frame) {
    const size_t slash = frame.find_last_of('/');
    std::string name = slash == std::string::npos ? frame : frame.substr(slash + 1);
    const size_t dot = name.find_last_of('.');
    if (dot != std::string::npos && dot > 0) {
        name.erase(dot);
    }
    std::string path = folder;
    if (!path.empty() && path.back() != '/') {
        path += '/';
    }
    return path + name + ".tif";
}

int run(const Options& options, FILE* progress, FILE* errors) {
    std::string reason;
    if (!outputFolderUsable(options.outputFolder, reason)) {
        std::fprintf(errors, "kestrune_decode: output folder %s: %s\n",
                     options.outputFolder.c_str(), reason.c_str());
        return 2;
    }
    OutputClaims claims(options.frames);
    FrameDecoder decoder(options);
    const size_t count = options.frames.size();
    size_t failures = 0;
    for (size_t i = 0; i < count; ++i) {
        const std::string& frame = options.frames[i];
        const std::string path = outputPath(options.outputFolder, frame);
        const std::string refusal = claims.refusal(path);
        ZariRar::RgbImageData rgb;
        ZariRar::ErrorValue result = refusal.empty() ? decoder.decode(frame, rgb)
                                                     : ZariRar::ErrorValue("%s", refusal.c_str());
        if (!result.isError()) {
            result = writeTiff(path, rgb);
        }
        if (result.isError()) {
            std::fprintf(errors, "[%zu/%zu] %s: %s\n", i + 1, count, frame.c_str(),
                         result.getMsg());
            std::fflush(errors);
            ++failures;
            continue;
        }
        claims.wrote(i, path);
        std::fprintf(progress, "[%zu/%zu] %s -> %s (%d x %d)\n", i + 1, count, frame.c_str(),
                     path.c_str(), rgb.width(), rgb.height());
        std::fflush(progress);
    }
    std::fprintf(progress, "%zu decoded, %zu failed\n", count - failures, failures);
    std::fflush(progress);
    return failures == 0 ? 0 : 1;
}

}  // namespace KestruneDecode
