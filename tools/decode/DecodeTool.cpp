#include "DecodeTool.h"

#include <cerrno>
#include <cstring>
#include <map>
#include <thread>
#include <utility>
#include <vector>

#include "FrameInput.h"
#include "OutputFolder.h"
#include "TiffOutput.h"
#include "api/RawImageMetadata.h"
#include "api/ZariRarDecoder.h"

namespace KestruneDecode {

namespace {

// Which outputs a frame of the run may not write: the frames of the run
// themselves, as found before the first frame and as read, and outputs an
// earlier frame of the run wrote. All are told apart as files, so that a second
// name for one (a link, or another spelling in a folder that ignores case)
// leads nowhere else. An output that is there and cannot be told apart from
// every frame is refused too.
class OutputClaims {
public:
    OutputClaims(const std::vector<std::string>& frames, const OutputFolder& folder)
        : frames_(frames), folder_(folder) {
        for (size_t i = 0; i < frames.size(); ++i) {
            FileIdentity identity;
            const int error = identify(frames[i], identity);
            if (error == 0) {
                inputs_.emplace(keyOf(identity), i);
            } else if (error != ENOENT && error != ENOTDIR && unknownError_ == 0) {
                unknownFrame_ = i;
                unknownError_ = error;
            }
        }
    }

    // Empty when a frame may write the output `name`, else why not, led by
    // `lead`: the check is made before the frame is read, and again just before
    // its output replaces what is at the name by then.
    std::string refusal(const std::string& name, const char* lead) const {
        const std::string output = folder_.pathOf(name);
        FileIdentity identity;
        const int error = folder_.identify(name, identity);
        if (error == ENOENT) {
            return std::string();
        }
        if (error == ENAMETOOLONG && name.size() > folder_.nameLimit()) {
            return lead + std::string(": the name of its output ") + output +
                   " is longer than the folder takes (" + std::to_string(name.size()) +
                   " bytes, at most " + std::to_string(folder_.nameLimit()) + ")";
        }
        const std::string itsOutput = lead + std::string(": its output ") + output;
        if (error != 0) {
            return itsOutput + " cannot be looked up: " + std::strerror(error);
        }
        const auto written = written_.find(keyOf(identity));
        if (written != written_.end() && stillAt(written->second.name, identity)) {
            return itsOutput + " was already written from " + frames_[written->second.frame] +
                   " in this run";
        }
        const auto input = inputs_.find(keyOf(identity));
        if (input != inputs_.end()) {
            return itsOutput + " is the frame " + frames_[input->second] + " of this run";
        }
        if (unknownError_ != 0) {
            return itsOutput + " exists and may be the frame " + frames_[unknownFrame_] +
                   " of this run, which cannot be looked up: " + std::strerror(unknownError_);
        }
        return std::string();
    }

    // The file frame `index` was read from, which its path may no longer name.
    void read(size_t index, const FileIdentity& identity) {
        inputs_.emplace(keyOf(identity), index);
    }
    void wrote(size_t index, const std::string& name, const FileIdentity& identity) {
        written_[keyOf(identity)] = Written{index, name};
    }

private:
    using Key = std::pair<dev_t, ino_t>;
    static Key keyOf(const FileIdentity& identity) {
        return std::make_pair(identity.device, identity.inode);
    }
    struct Written {
        size_t frame;
        std::string name;
    };
    // Whether the output written as `name` is still the file `identity`: once
    // it is replaced there (by another run, say), its inode number may be given
    // to any new file.
    bool stillAt(const std::string& name, const FileIdentity& identity) const {
        FileIdentity there;
        return folder_.identify(name, there) == 0 && there == identity;
    }

    const std::vector<std::string>& frames_;
    const OutputFolder& folder_;
    std::map<Key, size_t> inputs_;
    // The first frame that cannot be looked up, and why (0: none).
    size_t unknownFrame_ = 0;
    int unknownError_ = 0;
    std::map<Key, Written> written_;
};

// One decoder for the run; each frame set up with its own settings.
class FrameDecoder {
public:
    explicit FrameDecoder(const Options& options) : options_(options) {
        const unsigned cores = std::thread::hardware_concurrency();
        decoder_.setNumCpus(options.threads > 0 ? options.threads
                                                : static_cast<int>(cores > 0 ? cores : 1));
    }

    // Empty when decoded, else why not. The file read is claimed as frame `index`.
    std::string decode(size_t index, const std::string& frame, OutputClaims& claims,
                       ZariRar::RgbImageData& rgb) {
        std::string error;
        FileIdentity opened;
        if (!readFrameFile(frame, bytes_, error, &opened)) {
            return error;
        }
        claims.read(index, opened);
        ZariRar::RawImageMetadata metadata;
        ZariRar::ErrorValue result = decoder_.read(metadata, bytes_.data(), bytes_.size());
        if (result.isError()) {
            return result.getMsg();
        }
        ZariRar::ZariRarDecoderSettings settings;
        result = frameSettings(options_, metadata, settings);
        if (result.isError()) {
            return result.getMsg();
        }
        result = decoder_.setup(settings);
        if (result.isError()) {
            return result.getMsg();
        }
        result = decoder_.read(rgb, bytes_.data(), bytes_.size());
        return result.isError() ? result.getMsg() : std::string();
    }

private:
    const Options& options_;
    ZariRar::ZariRarImageDecoder decoder_;
    std::vector<unsigned char> bytes_;
};

}  // namespace

std::string outputName(const std::string& frame) {
    const size_t slash = frame.find_last_of('/');
    std::string name = slash == std::string::npos ? frame : frame.substr(slash + 1);
    const size_t dot = name.find_last_of('.');
    if (dot != std::string::npos && dot > 0) {
        name.erase(dot);
    }
    return name + ".tif";
}

// Every failure line is whole: the tool's own texts name long paths and end
// with the system's reason.
int run(const Options& options, FILE* progress, FILE* errors,
        const std::function<void(size_t)>& beforeOutput) {
    OutputFolder folder;
    std::string reason;
    if (!folder.open(options.outputFolder, reason)) {
        std::fprintf(errors, "kestrune_decode: output folder %s: %s\n",
                     options.outputFolder.c_str(), reason.c_str());
        return 2;
    }
    OutputClaims claims(options.frames, folder);
    FrameDecoder decoder(options);
    const size_t count = options.frames.size();
    size_t failures = 0;
    for (size_t i = 0; i < count; ++i) {
        const std::string& frame = options.frames[i];
        const std::string name = outputName(frame);
        ZariRar::RgbImageData rgb;
        std::string failure = claims.refusal(name, "not decoded");
        if (failure.empty()) {
            failure = decoder.decode(i, frame, claims, rgb);
        }
        FileIdentity written;
        if (failure.empty()) {
            if (beforeOutput) {
                beforeOutput(i);
            }
            // A file may have arrived at the name while the frame decoded.
            failure = writeTiff(
                folder, name, rgb, [&] { return claims.refusal(name, "not written"); }, &written);
        }
        if (!failure.empty()) {
            std::fprintf(errors, "[%zu/%zu] %s: %s\n", i + 1, count, frame.c_str(),
                         failure.c_str());
            std::fflush(errors);
            ++failures;
            continue;
        }
        claims.wrote(i, name, written);
        std::fprintf(progress, "[%zu/%zu] %s -> %s (%d x %d)\n", i + 1, count, frame.c_str(),
                     folder.pathOf(name).c_str(), rgb.width(), rgb.height());
        std::fflush(progress);
    }
    std::fprintf(progress, "%zu decoded, %zu failed\n", count - failures, failures);
    std::fflush(progress);
    return failures == 0 ? 0 : 1;
}

}  // namespace KestruneDecode
