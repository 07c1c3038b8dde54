/*
 * Writes a 16-bit image as a JPEG file. The name gets the extension if needed, a JpegFileWriter is
 * opened and given the quality and optimize-coding settings, and writeRGB16 receives one array of
 * row pointers per red, green and blue. Every failure inside the try is thrown as an ErrorValue
 * and caught in one place, which adds the file name, logs it and returns it, so write never
 * throws. The writer is closed on success and on failure alike.
 */
#include "graph/SarthImgWriteFileOp.h"

#include <memory>

#include "graph/JpegFileWriter.h"

namespace Brovik {

template <>
ErrorValue SarthImgWriteFileOpJpeg<unsigned short>::write(const std::string& fileName) {
    std::string name = fileName;
    const std::string suffix = "." + fileExtension();
    // The comparison is case-sensitive: "frame" becomes "frame.jpg" and "frame.jpg" stays. "a.JPG"
    // becomes "a.JPG.jpg". A name shorter than ".jpg" always gets the suffix.
    if (name.size() < suffix.size() ||
        name.compare(name.size() - suffix.size(), suffix.size(), suffix) != 0) {
        name += suffix;
    }
    const img<unsigned short>* image = input_;
    // Without an input the size is 0 x 0 and the colour count is 0, which ends in the
    // unsupported-channels throw.
    const int32_t width = image != nullptr ? image->cols() : 0;
    const int32_t height = image != nullptr ? image->rows() : 0;
    JpegFileWriter writer;
    // Declared outside the try so the row-pointer arrays stay alive until writeRGB16 returns, and
    // are freed on every path.
    std::unique_ptr<unsigned short*[]> red;
    std::unique_ptr<unsigned short*[]> green;
    std::unique_ptr<unsigned short*[]> blue;
    ErrorValue result;
    try {
        result = writer.open(name, "wb");
        if (result.isError()) {
            throw result.addMessage("Failed to open file '%s'.", name.c_str());
        }
        result = writer.setQuality(quality);
        if (result.isError()) {
            throw result;
        }
        writer.setOptimizeCoding(optimizeCoding != 0);
        const int32_t colors = image != nullptr ? image->colors() : 0;
        // Grey: the one plane serves as all three channels. With four colours the fourth plane is
        // not written.
        if (colors == 1) {
            red = image->planes()[0].rowPointers();
            green = image->planes()[0].rowPointers();
            blue = image->planes()[0].rowPointers();
        } else if (colors == 3 || colors == 4) {
            red = image->planes()[0].rowPointers();
            green = image->planes()[1].rowPointers();
            blue = image->planes()[2].rowPointers();
        } else {
            throw ErrorValue("unsupported number of channels for JPEG.");
        }
        result = writer.writeRGB16(red.get(), green.get(), blue.get(), height, width);
        if (result.isError()) {
            throw result.addMessage("Failed to write file '%s'.", name.c_str());
        }
    } catch (const ErrorValue& failure) {
        // The catch adds a second, outer message, so the answer carries both the step that failed
        // and the file.
        result = failure;
        result = result.addMessage("failed to write JPEG file '%s'", name.c_str());
        error("%s", result.getMsg().c_str());
    }
    writer.close();
    return result;
}

// The explicit instantiation emits the unsigned short code here, matching the extern template
// declaration that other files rely on.
template class SarthImgWriteFileOpJpeg<unsigned short>;

}  // namespace Brovik
