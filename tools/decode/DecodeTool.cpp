/*
 * Runs the whole tool. It opens the output folder and builds OutputClaims from every frame path
 * before any frame is read. Then, for each frame in order, it asks the claims whether the output
 * name is free, reads and decodes the frame with one shared FrameDecoder, and writes the TIFF.
 * Each file read and each output written is reported back to the claims, so later frames refuse to
 * overwrite them. A failure is printed for that frame and the loop moves on to the next.
 */
#include "DecodeTool.h"

#include <thread>
#include <vector>

#include "FrameInput.h"
#include "OutputClaims.h"
#include "OutputFolder.h"
#include "TiffOutput.h"
#include "api/RawImageMetadata.h"
#include "api/ZariRarDecoder.h"

namespace KestruneDecode {

namespace {

// One decoder for the run; each frame set up with its own settings.
class FrameDecoder {
public:
    explicit FrameDecoder(const Options& options) : options_(options) {
        const unsigned cores = std::thread::hardware_concurrency();
        // A thread count of 0 or less means one thread per reported core. hardware_concurrency may
        // report 0, so at least 1 is used; for example, threads 0 on an 8-core machine gives 8.
        decoder_.setNumCpus(options.threads > 0 ? options.threads
                                                : static_cast<int>(cores > 0 ? cores : 1));
    }

    // Empty when decoded, else why not. The file read is claimed as frame `index`.
    std::string decode(size_t index, const std::string& frame, OutputClaims& claims,
                       ZariRar::RgbImageData& rgb) {
        std::string error;
        FileIdentity opened;
        // bytes_ is kept across frames, so each frame reuses the buffer of the one before.
        if (!readFrameFile(frame, bytes_, error, &opened)) {
            return error;
        }
        // This is recorded before decoding, so the file is protected from later outputs even when
        // its decode fails.
        claims.read(index, opened);
        ZariRar::RawImageMetadata metadata;
        // This first read fills only the metadata that frameSettings needs. The pixels are decoded
        // by the second read, once setup has applied that frame's settings.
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

// For example, "/a/b/shot.raw" gives "shot.tif" and "a.b.c" gives "a.b.tif". A leading dot, as in
// ".hidden", is kept, giving ".hidden.tif".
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
        // The check runs before reading, so a frame whose output would replace a frame or an
        // earlier output is never decoded.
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
        // This is recorded only after a successful write, so only outputs that really exist are
        // refused to later frames.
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
