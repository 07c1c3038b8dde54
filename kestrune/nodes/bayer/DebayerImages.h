#pragma once

#include <algorithm>
#include <cstdint>

#include "SarthIP/img.h"
#include "core/ErrorValue.h"
#include "nodes/bayer/engines/DebayerPlane.h"
#include "nodes/bayer/engines/HighSpeedResampler.h"

// Small image steps the debayering node and its workers share.

// The plane as the ZOK engines see it: 16-bit samples, maximum 65535.
inline DebayerPlane planeOf(Brovik::matrix<unsigned short>& plane) {
    DebayerPlane view;
    view.data = plane.row(0);
    view.width = static_cast<uint32_t>(plane.cols());
    view.height = static_cast<uint32_t>(plane.rows());
    view.stride = plane.stride();
    view.extra = plane.stride() - 2u * view.width;
    view.bit_depth = 16;
    view.maximum = 65535;
    return view;
}

inline DebayerPlane planeOf(const Brovik::matrix<unsigned short>& plane) {
    return planeOf(const_cast<Brovik::matrix<unsigned short>&>(plane));
}

// Throws the failure with the step named in front.
inline void requireSuccess(const ErrorValue& result, const char* step) {
    if (result.isError()) {
        ErrorValue failure = result;
        throw failure.addMessage("%s", step);
    }
}

// After a method filled the even area of an odd-sized image, the last column
// and row take their neighbours' values.
inline void repeatLastRowAndColumn(Brovik::img<unsigned short>& image, int32_t evenRows,
                                   int32_t evenCols) {
    const int32_t rows = image.rows();
    const int32_t cols = image.cols();
    for (int32_t k = 0; k < image.colors(); ++k) {
        Brovik::matrix<unsigned short>& plane = image.color(k);
        if (evenCols < cols && cols >= 2) {
            for (int32_t r = 0; r < evenRows; ++r) {
                plane.row(r)[cols - 1] = plane.row(r)[cols - 2];
            }
        }
        if (evenRows < rows && rows >= 2) {
            std::copy(plane.row(rows - 2), plane.row(rows - 2) + cols, plane.row(rows - 1));
        }
    }
}

// Rows [engineRow, engineRow + count) of the engine's red, green and blue
// planes into rows from outRow on, as many columns as the output has.
inline void copyHighSpeedOutput(const HighSpeedResampler& engine, Brovik::img<unsigned short>& out,
                                int32_t engineRow, int32_t outRow, int32_t count) {
    const int32_t cols = std::min(out.cols(), engine.outputCols());
    for (int32_t k = 0; k < 3; ++k) {
        Brovik::matrix<unsigned short>& plane = out.color(k);
        for (int32_t r = 0; r < count; ++r) {
            const uint16_t* from = engine.outputRow(k + 1, engineRow + r);
            std::copy(from, from + cols, plane.row(outRow + r));
        }
    }
}

// Points the engine's first `count` output rows straight at rows from outRow
// on of the output when the widths agree, so that no copy is needed; returns
// whether it did. The caller clears the target after the run.
inline bool aimHighSpeedOutput(HighSpeedResampler& engine, Brovik::img<unsigned short>& out,
                               int32_t outRow, int32_t count) {
    if (count <= 0 || out.colors() < 3 || out.cols() != engine.outputCols()) {
        return false;
    }
    uint16_t* planes[3];
    size_t strides[3];
    for (int32_t k = 0; k < 3; ++k) {
        planes[k] = out.color(k).row(outRow);
        strides[k] = out.color(k).stride() / sizeof(uint16_t);
    }
    engine.setOutputTarget(planes, strides, count);
    return true;
}

// Rows [from, from + count) of every plane of the source into rows from `to` on.
inline void copyRows(const Brovik::img<unsigned short>& source, int32_t from,
                     Brovik::img<unsigned short>& target, int32_t to, int32_t count) {
    const int32_t cols = std::min(source.cols(), target.cols());
    const int32_t colors = std::min(source.colors(), target.colors());
    for (int32_t k = 0; k < colors; ++k) {
        for (int32_t r = 0; r < count; ++r) {
            const unsigned short* row = source.color(k).row(from + r);
            std::copy(row, row + cols, target.color(k).row(to + r));
        }
    }
}
