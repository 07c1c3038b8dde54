/*
 * Moves an image of 16-bit colour planes into an RgbImageData record, laid out the way the
 * record's channel views already are. prepareImageCopy gives an empty record planar memory of the
 * image's size and refuses a size or colour-count mismatch. copyImageRows then writes a span of
 * rows and checks nothing, so it must follow a successful prepare on the same image and record.
 * For the interleaved layouts, the samples of each row are gathered in the plane order the record
 * wants and written four pixels per block copy.
 */
#include "api/RgbImageCopy.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "SarthIP/img.h"

namespace ZariRar {

namespace {

// Pixels of three planes into one row of `samplesPerPixel` samples each,
// four pixels at a time; the samples beyond the third are 0.
template <int samplesPerPixel>
void interleaveRow(unsigned short* out, const unsigned short* first, const unsigned short* second,
                   const unsigned short* third, int width) {
    // Whole groups of four pixels come first. With width 10 there are groups at x 0 and 4, and
    // pixels 8 and 9 fall to the tail loop below.
    int x = 0;
    for (; x + 4 <= width; x += 4) {
        // The group starts zeroed, so in the four-sample layout each pixel's fourth sample is 0
        // here, just as the tail loop sets it.
        unsigned short group[4 * samplesPerPixel] = {};
        for (int i = 0; i < 4; ++i) {
            group[i * samplesPerPixel] = first[x + i];
            group[i * samplesPerPixel + 1] = second[x + i];
            group[i * samplesPerPixel + 2] = third[x + i];
        }
        std::memcpy(out + x * samplesPerPixel, group, sizeof group);
    }
    for (; x < width; ++x) {
        out[x * samplesPerPixel] = first[x];
        out[x * samplesPerPixel + 1] = second[x];
        out[x * samplesPerPixel + 2] = third[x];
        if (samplesPerPixel == 4) {
            out[x * samplesPerPixel + 3] = 0;
        }
    }
}

template <int samplesPerPixel>
void copyInterleaved(const Brovik::img<unsigned short>& image, unsigned short* base, int stride,
                     bool bgr, int firstRow, int endRow) {
    const int width = image.cols();
    // For BGR memory a pixel's first sample comes from image plane 2 (blue) and its third from
    // plane 0; green stays in the middle either way.
    const int firstPlane = bgr ? 2 : 0;
    const int thirdPlane = bgr ? 0 : 2;
    for (int y = firstRow; y < endRow; ++y) {
        // The line stride is in bytes, so rows are found through a char pointer; the 64-bit
        // product keeps y times stride from overflowing int.
        auto* row =
            reinterpret_cast<unsigned short*>(reinterpret_cast<char*>(base) + int64_t(y) * stride);
        interleaveRow<samplesPerPixel>(row, image.color(firstPlane).row(y), image.color(1).row(y),
                                       image.color(thirdPlane).row(y), width);
    }
}

ErrorValue unsupportedColors(int colors) {
    return ErrorValue("transfer of output image of %d colors to a RgbImage not yet implemented",
                      colors);
}

}  // namespace

ErrorValue prepareImageCopy(const Brovik::img<unsigned short>& image, RgbImageData& rgb) {
    const int width = image.cols();
    const int height = image.rows();
    // Only an empty record is sized here, and always as planar with no padding; a record that
    // already has memory keeps its layout and must match the image.
    if (rgb.width() == 0 || rgb.height() == 0) {
        ErrorValue allocated = rgb.allocPlanarImage(height, width, 0);
        if (allocated.isError()) {
            return allocated;
        }
    }
    if (rgb.width() != width || rgb.height() != height) {
        return ErrorValue("copyImageData: image size mismatch %dx%d != %dx%d", width, height,
                          rgb.width(), rgb.height());
    }
    const int colors = image.colors();
    // The interleaved layouts take exactly three planes. Planar takes up to three and leaves any
    // further record channel untouched.
    if (rgb.isInterleavedRGB() || rgb.isInterleavedBGR()) {
        return colors == 3 ? ErrorValue() : unsupportedColors(colors);
    }
    if (rgb.isPlanar()) {
        // The record has three channels; a fourth plane has nowhere to go.
        return colors > 3 ? unsupportedColors(colors) : ErrorValue();
    }
    if (rgb.isFourSampleRGB() || rgb.isFourSampleBGR()) {
        return colors == 3 ? ErrorValue() : unsupportedColors(colors);
    }
    return ErrorValue("Unknown output image memory layout, can't return image data");
}

void copyImageRows(const Brovik::img<unsigned short>& image, RgbImageData& rgb, int firstRow,
                   int rows) {
    const int width = image.cols();
    // Rows past the image are cut off and a negative count copies nothing: 1080 image rows with
    // firstRow 1000 and rows 200 give endRow 1080.
    const int endRow = std::min(image.rows(), firstRow + std::max(rows, 0));
    const bool rgbOrder = rgb.isInterleavedRGB();
    if (rgbOrder || rgb.isInterleavedBGR()) {
        // The base passed on is the channel at the lowest address, red for RGB and blue for BGR,
        // because a pixel's other samples follow it; all three channels share one stride.
        const ChannelData& lowest = rgb.channelData(rgbOrder ? 0 : 2);
        copyInterleaved<3>(image, lowest.data, rgb.channelData(0).lineStride, !rgbOrder, firstRow,
                           endRow);
    } else if (rgb.isPlanar()) {
        // Each plane row is a straight copy of width samples of 2 bytes each, placed at the
        // channel's own stride.
        for (int c = 0; c < image.colors(); ++c) {
            const ChannelData& out = rgb.channelData(c);
            const Brovik::matrix<unsigned short>& plane = image.color(c);
            for (int y = firstRow; y < endRow; ++y) {
                std::memcpy(&out.pix(y, 0), plane.row(y), size_t(width) * 2);
            }
        }
    } else if (rgb.isFourSampleRGB() || rgb.isFourSampleBGR()) {
        const bool fourRgb = rgb.isFourSampleRGB();
        const ChannelData& lowest = rgb.channelData(fourRgb ? 0 : 2);
        copyInterleaved<4>(image, lowest.data, rgb.channelData(0).lineStride, !fourRgb, firstRow,
                           endRow);
    }
}

ErrorValue copyImageData(const Brovik::img<unsigned short>& image, RgbImageData& rgb) {
    const ErrorValue prepared = prepareImageCopy(image, rgb);
    if (prepared.isError()) {
        return prepared;
    }
    copyImageRows(image, rgb, 0, image.rows());
    return ErrorValue();
}

}  // namespace ZariRar
