/*
 * Copies a rectangular window of a 16-bit image into an image of the window's size, setting to 0
 * every sample the window takes from outside the source. cropImage puts such a copy in place of
 * the image, and blankOutside zeroes everything outside a window in place. The window may lie
 * partly or wholly outside the image, and each path clips it with the same 64-bit span helper.
 */
#include "nodes/scale/CropAndBlank.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace {

// [begin, end) of `length` samples clipped to [0, limit), in 64 bits so that
// no window arithmetic can wrap.
struct Span {
    int64_t begin;
    int64_t end;
};

// Example: begin -3, length 10 and limit 5 give [0, 5), while begin 8 gives the empty [5, 5). The
// final max keeps end at or above begin when the length is negative.
Span clip(int64_t begin, int64_t length, int64_t limit) {
    const int64_t first = std::min(std::max<int64_t>(begin, 0), limit);
    const int64_t last = std::min(std::max<int64_t>(begin + length, 0), limit);
    return {first, std::max(first, last)};
}

void zeroSamples(unsigned short* row, int64_t begin, int64_t end) {
    if (end > begin) {
        std::memset(row + begin, 0, static_cast<size_t>(end - begin) * sizeof(unsigned short));
    }
}

}  // namespace

ErrorValue cropCopy(const Brovik::img<unsigned short>& source,
                    Brovik::img<unsigned short>& destination, int32_t x, int32_t y, int32_t w,
                    int32_t h) {
    if (destination.cols() != w || destination.rows() != h) {
        return ErrorValue("Output image has wrong size.");
    }
    if (destination.colors() != source.colors()) {
        return ErrorValue("Output image has %d planes, the source %d.", destination.colors(),
                          source.colors());
    }
    const int64_t sourceRows = source.rows();
    const int64_t sourceCols = source.cols();
    // Destination columns [copied.begin, copied.end) come from the source.
    const Span inside = clip(x, w, sourceCols);
    // Shifting the clipped span back by x gives destination columns: with x = -3 and w = 10 over 5
    // source columns, source [0, 5) goes to [3, 8), and [0, 3) and [8, 10) are zeroed.
    const Span copied{inside.begin - x, inside.end - x};
    for (int32_t p = 0; p < source.colors(); ++p) {
        const Brovik::matrix<unsigned short>& from = source.planes()[static_cast<size_t>(p)];
        Brovik::matrix<unsigned short>& to = destination.planes()[static_cast<size_t>(p)];
        for (int32_t r = 0; r < h; ++r) {
            unsigned short* row = to.row(r);
            // y + r is formed in 64 bits, so a window far above or below the source cannot wrap
            // into a valid row.
            const int64_t sourceRow = static_cast<int64_t>(y) + r;
            if (sourceRow < 0 || sourceRow >= sourceRows || copied.end <= copied.begin) {
                zeroSamples(row, 0, w);
                continue;
            }
            zeroSamples(row, 0, copied.begin);
            std::memcpy(row + copied.begin,
                        from.row(static_cast<int32_t>(sourceRow)) + inside.begin,
                        static_cast<size_t>(copied.end - copied.begin) * sizeof(unsigned short));
            zeroSamples(row, copied.end, w);
        }
    }
    return ErrorValue();
}

ErrorValue cropImage(Brovik::img<unsigned short>& image, int32_t x, int32_t y, int32_t w, int32_t h,
                     const Oxel::Memory::MemAllocator& allocator) {
    try {
        // The window is built before image is touched, so a failed allocation or copy leaves image
        // as it was.
        Brovik::img<unsigned short> window(image.colors(), h, w, Brovik::ImgAlignment(), allocator);
        ErrorValue result = cropCopy(image, window, x, y, w, h);
        if (!result.isError()) {
            image = window;
        }
        return result;
    } catch (const ErrorValue& failure) {
        return failure;
    } catch (const std::bad_alloc& failure) {
        return ErrorValue("cropImage: out of memory (%s)", failure.what());
    }
}

void blankOutside(Brovik::img<unsigned short>& image, int32_t x, int32_t y, int32_t w, int32_t h) {
    const int64_t rows = image.rows();
    const int64_t cols = image.cols();
    const Span keptRows = clip(y, h, rows);
    const Span keptCols = clip(x, w, cols);
    for (Brovik::matrix<unsigned short>& plane : image.planes()) {
        for (int64_t r = 0; r < rows; ++r) {
            unsigned short* row = plane.row(static_cast<int32_t>(r));
            // Rows outside the kept span are cleared whole. When the kept columns are empty, clip
            // leaves begin equal to end, so the two calls below still cover the whole row.
            if (r < keptRows.begin || r >= keptRows.end) {
                zeroSamples(row, 0, cols);
                continue;
            }
            zeroSamples(row, 0, keptCols.begin);
            zeroSamples(row, keptCols.end, cols);
        }
    }
}
