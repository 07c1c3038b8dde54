/*
 * Makes a 16-bit thumbnail by resampling each colour plane with the same factor on both axes, and
 * writes a frame's thumbnail as a JPEG file.
 */
#include "graph/Thumbnail.h"

#include <algorithm>

#include "SarthIP/Resample.h"
#include "core/BasicLoggerInternal.h"
#include "graph/SarthImgWriteFileOp.h"

namespace Brovik {

ErrorValue makeThumbnail(img<unsigned short>& destination, int32_t size,
                         const img<unsigned short>& source) {
    const ImgAlignment alignment(64, 16, 0, 8, 1);
    const Oxel::Memory::StandardMemAllocator heap;
    ErrorValue result;
    try {
        if (source.colors() < 3) {
            throw ErrorValue(
                "Hi-res image needs at least 3 color channels to create a thumbnail image.");
        }
        const int32_t w = source.cols();
        const int32_t h = source.rows();
        // The factor divides both sides: neither it nor the size may be 0.
        if (size < 1 || w < 1 || h < 1) {
            throw ErrorValue(ErrorCategory::Parameter,
                             "thumbnail of size %d from a %dx%d image is not possible", size, w, h);
        }
        // The longer side sets the factor, and the sizes are truncated: 4000x3000 at size 200
        // gives factor 20 and 200x150, while 100x50 at size 200 gives factor 0.5 and 200x100.
        const double factor = double(std::max(w, h)) / double(size);
        const int32_t tw = static_cast<int32_t>(w / factor);
        const int32_t th = static_cast<int32_t>(h / factor);
        logDebug("thumb : pixmapFactor %f : size %dx%d -> %dx%d", factor, w, h, tw, th);
        // A very flat source can shrink to nothing: 4000x10 at size 100 gives factor 40 and a
        // height of 0.
        if (tw < 1 || th < 1) {
            throw ErrorValue(ErrorCategory::Parameter,
                             "thumbnail of size %d from a %dx%d image would be empty", size, w, h);
        }
        // A source with more than 4 colours keeps only its first 4 planes.
        const int32_t colors = source.colors() == 3 ? 3 : 4;
        destination.resize(colors, th, tw, alignment, heap);
        for (int32_t i = 0; i < colors; ++i) {
            result = Resample(destination.planes()[i], source.planes()[i], 1.0 / factor,
                              1.0 / factor, 0.0, 0.0, 1);
            if (result.isError()) {
                // The failing plane's error, with its call site added, is thrown to the handler
                // below, which logs it and empties the destination.
                throw result.addMessage(result.getErrorCode(), "called by %s:%d",
                                        "SarthImgThumbnail", 69);
            }
        }
    } catch (const ErrorValue& failure) {
        result = failure;
        logError("failed to create thumbnail image: %s", result.getMsg().c_str());
        // The empty destination (0 colours) lets callers notice a failure without looking at the
        // answer.
        destination.resize(0, 0, 0, alignment, heap);
    }
    return result;
}

ErrorValue writeFrameThumbnail(const img<unsigned short>& source, int32_t size,
                               const std::string& outputPath, int32_t frameNumber) {
    if (outputPath.empty()) {
        return ErrorValue(ErrorCategory::Parameter,
                          "no output folder given for the thumbnail of frame %d", frameNumber);
    }
    img<unsigned short> thumbnail;
    ErrorValue result = makeThumbnail(thumbnail, size, source);
    // makeThumbnail does not throw, so both an error and an empty result end the call here with
    // its answer.
    if (result.isError() || thumbnail.colors() == 0) {
        return result;
    }
    SarthImgWriteFileOpJpeg<unsigned short> writer;
    writer.setInput(&thumbnail);
    writer.quality = 100;
    writer.optimizeCoding = 0;
    // For example, outputPath "/out" and frame 7 give "/out/thumbnail7.jpg".
    return writer.write(outputPath + "/thumbnail" + std::to_string(frameNumber) + ".jpg");
}

}  // namespace Brovik
