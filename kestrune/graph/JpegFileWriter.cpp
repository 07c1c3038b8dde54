/*
 * Writes one JPEG image through libjpeg into a file that the writer opens and closes itself. open
 * and setQuality set up the state. writeRGB16 then turns three 16-bit planes into 8-bit RGB
 * scanlines and compresses them with the stored quality and coding choice, leaving the file open.
 * A fatal libjpeg error becomes a longjmp back into writeRGB16, which returns it as an ErrorValue.
 */
#include "graph/JpegFileWriter.h"

// jpeglib.h uses FILE and size_t without including their headers.
#include <cstdio>
#include <jpeglib.h>

#include <csetjmp>
#include <cstring>
#include <new>
#include <vector>

// The jpeg_* calls below follow the 6.2 interface, so any other library version stops the build
// here.
static_assert(JPEG_LIB_VERSION == 62, "the writer is made for the libjpeg 6.2 interface");

namespace {

// libjpeg's standard error manager whose fatal exit jumps back to the writer.
struct JumpingErrorManager {
    // This must stay the first member, because jumpBack casts the library's error pointer, which
    // points at it, back to the whole struct.
    jpeg_error_mgr standard;
    jmp_buf back;
};

[[noreturn]] void jumpBack(j_common_ptr info) {
    // This never returns into libjpeg: control goes back to the setjmp in writeRGB16, which
    // destroys the compressor there.
    longjmp(reinterpret_cast<JumpingErrorManager*>(info->err)->back, 1);
}

// Warnings (corrupt-data notices) are not for an encoder's caller.
void ignoreMessage(j_common_ptr) {}

}  // namespace

JpegFileWriter::~JpegFileWriter() {
    close();
}

void JpegFileWriter::close() {
    // Does nothing when no file is open, so the destructor and open can both call it.
    if (file_ != nullptr) {
        fclose(file_);
        file_ = nullptr;
    }
}

ErrorValue JpegFileWriter::open(const std::string& fileName, const char* mode) {
    close();
    file_ = fopen(fileName.c_str(), mode);
    if (file_ == nullptr) {
        return ErrorValue("failed to open Jpeg file '%s'", fileName.c_str());
    }
    return ErrorValue();
}

ErrorValue JpegFileWriter::setQuality(int32_t value) {
    // The unsigned comparison also rejects negative values: -1 becomes 4294967295, which is above
    // 100.
    if (static_cast<uint32_t>(value) > 100u) {
        return ErrorValue("invalid jpeg quality value %d (must be 0..100)", value);
    }
    quality_ = value;
    return ErrorValue();
}

ErrorValue JpegFileWriter::writeRGB16(unsigned short* const* red, unsigned short* const* green,
                                      unsigned short* const* blue, int32_t rows, int32_t cols) {
    if (file_ == nullptr) {
        return ErrorValue("no open file");
    }
    std::vector<JSAMPLE> scanline;
    try {
        // Negative cols count as 0, so the buffer holds three bytes per column or is empty.
        scanline.resize(static_cast<size_t>(cols > 0 ? cols : 0) * 3);
    } catch (const std::bad_alloc&) {
        return ErrorValue("failed to allocate scanline buffer");
    }
    // Only trivially destructible objects live between setjmp and longjmp.
    jpeg_compress_struct info;
    JumpingErrorManager errors;
    info.err = jpeg_std_error(&errors.standard);
    errors.standard.error_exit = jumpBack;
    errors.standard.output_message = ignoreMessage;
    // setjmp returns 0 when it is first set and 1 when jumpBack comes back. The library's message
    // is fetched before the compressor that holds it is destroyed.
    if (setjmp(errors.back) != 0) {
        char text[4096] = {};
        (*info.err->format_message)(reinterpret_cast<j_common_ptr>(&info), text);
        jpeg_destroy_compress(&info);
        return ErrorValue("jpeg error writting file: %s", text);
    }
    jpeg_create_compress(&info);
    jpeg_stdio_dest(&info, file_);
    info.image_width = static_cast<JDIMENSION>(cols > 0 ? cols : 0);
    info.image_height = static_cast<JDIMENSION>(rows > 0 ? rows : 0);
    info.input_components = 3;
    info.in_color_space = JCS_RGB;
    jpeg_set_defaults(&info);
    // FALSE means force_baseline is off, so the quality's quantizer tables are not limited to
    // baseline values.
    jpeg_set_quality(&info, quality_, FALSE);
    info.optimize_coding = optimizeCoding_ ? TRUE : FALSE;
    jpeg_start_compress(&info, TRUE);
    JSAMPLE* line = scanline.data();
    for (int32_t y = 0; y < rows; ++y) {
        const unsigned short* r = red[y];
        const unsigned short* g = green[y];
        const unsigned short* b = blue[y];
        for (int32_t x = 0; x < cols; ++x) {
            // Shifting right by 8 keeps the upper byte: 65535 becomes 255, and 4660 (0x1234)
            // becomes 18 (0x12).
            line[3 * x] = static_cast<JSAMPLE>(r[x] >> 8);
            line[3 * x + 1] = static_cast<JSAMPLE>(g[x] >> 8);
            line[3 * x + 2] = static_cast<JSAMPLE>(b[x] >> 8);
        }
        if (jpeg_write_scanlines(&info, &line, 1) != 1) {
            // An unfinished image cannot be finished: it is only given up.
            jpeg_destroy_compress(&info);
            return ErrorValue("jpg error writing scanline %d\n", y);
        }
    }
    // Finishing writes the end of the image; the file itself stays open until close.
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    return ErrorValue();
}
