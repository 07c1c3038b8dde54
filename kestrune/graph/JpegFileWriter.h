#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

#include "core/ErrorValue.h"

// Compresses 8-bit RGB scanlines made from 16-bit planes into one open file.
class JpegFileWriter {
public:
    JpegFileWriter() = default;
    ~JpegFileWriter();
    JpegFileWriter(const JpegFileWriter&) = delete;
    JpegFileWriter& operator=(const JpegFileWriter&) = delete;

    // Closes an open file first; mode as for fopen ("wb").
    ErrorValue open(const std::string& fileName, const char* mode);
    void close();
    // 0..100; anything else keeps the old quality.
    ErrorValue setQuality(int32_t value);
    void setOptimizeCoding(bool on) { optimizeCoding_ = on; }
    int32_t quality() const { return quality_; }

    // Row pointer arrays of `rows` rows of `cols` samples each; every sample
    // is written as its upper 8 bits.
    ErrorValue writeRGB16(unsigned short* const* red, unsigned short* const* green,
                          unsigned short* const* blue, int32_t rows, int32_t cols);

private:
    FILE* file_ = nullptr;
    int32_t quality_ = 88;
    bool optimizeCoding_ = false;
};
