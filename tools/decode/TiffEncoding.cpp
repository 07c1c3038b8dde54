#include "TiffEncoding.h"

#include <sys/stat.h>
#include <tiffio.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <vector>

namespace KestruneDecode {

namespace {

// The descriptor libtiff writes through, keeping the first system error.
struct TiffSink {
    int fd;
    int error = 0;
};

tmsize_t sinkRead(thandle_t handle, void* data, tmsize_t size) {
    auto* sink = static_cast<TiffSink*>(handle);
    return ::read(sink->fd, data, static_cast<size_t>(size));
}

tmsize_t sinkWrite(thandle_t handle, void* data, tmsize_t size) {
    auto* sink = static_cast<TiffSink*>(handle);
    const auto* bytes = static_cast<const unsigned char*>(data);
    tmsize_t done = 0;
    while (done < size) {
        const ssize_t written = ::write(sink->fd, bytes + done, static_cast<size_t>(size - done));
        if (written < 0 && errno == EINTR) {
            continue;
        }
        if (written < 0) {
            if (sink->error == 0) {
                sink->error = errno;
            }
            return -1;
        }
        done += written;
    }
    return done;
}

toff_t sinkSeek(thandle_t handle, toff_t offset, int whence) {
    auto* sink = static_cast<TiffSink*>(handle);
    const off_t position = ::lseek(sink->fd, static_cast<off_t>(offset), whence);
    if (position < 0 && sink->error == 0) {
        sink->error = errno;
    }
    return static_cast<toff_t>(position);
}

int sinkClose(thandle_t) {
    return 0;  // the temporary file closes its descriptor
}

toff_t sinkSize(thandle_t handle) {
    struct stat status {};
    return ::fstat(static_cast<TiffSink*>(handle)->fd, &status) == 0
               ? static_cast<toff_t>(status.st_size)
               : 0;
}

int sinkMap(thandle_t, void**, toff_t*) {
    return 0;
}

void sinkUnmap(thandle_t, void*, toff_t) {}

// The image's samples as interleaved RGB rows.
void interleavedRow(const ZariRar::RgbImageData& rgb, int row, std::vector<uint16_t>& out) {
    const int width = rgb.width();
    for (int x = 0; x < width; ++x) {
        for (int c = 0; c < 3; ++c) {
            out[size_t(3) * size_t(x) + size_t(c)] = rgb.channelData(c).pix(row, x);
        }
    }
}

bool writeImage(TIFF* tiff, const ZariRar::RgbImageData& rgb) {
    const int width = rgb.width();
    const int height = rgb.height();
    bool good = TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, static_cast<uint32_t>(width)) == 1 &&
                TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, static_cast<uint32_t>(height)) == 1 &&
                TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, 3) == 1 &&
                TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, 16) == 1 &&
                TIFFSetField(tiff, TIFFTAG_SAMPLEFORMAT, SAMPLEFORMAT_UINT) == 1 &&
                TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB) == 1 &&
                TIFFSetField(tiff, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG) == 1 &&
                TIFFSetField(tiff, TIFFTAG_ORIENTATION, ORIENTATION_TOPLEFT) == 1 &&
                TIFFSetField(tiff, TIFFTAG_COMPRESSION, COMPRESSION_NONE) == 1 &&
                TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, TIFFDefaultStripSize(tiff, 0)) == 1;
    std::vector<uint16_t> row(size_t(3) * size_t(width));
    for (int y = 0; good && y < height; ++y) {
        interleavedRow(rgb, y, row);
        good = TIFFWriteScanline(tiff, row.data(), static_cast<uint32_t>(y), 0) == 1;
    }
    return TIFFWriteDirectory(tiff) == 1 && good;
}

}  // namespace

int writeTiffStream(int fd, const ZariRar::RgbImageData& rgb) {
    TIFFSetErrorHandler(nullptr);
    TIFFSetWarningHandler(nullptr);
    TiffSink sink{fd};
    TIFF* tiff = TIFFClientOpen("output", "w", &sink, sinkRead, sinkWrite, sinkSeek, sinkClose,
                                sinkSize, sinkMap, sinkUnmap);
    if (tiff == nullptr) {
        return sink.error != 0 ? sink.error : kTiffLibraryFailed;
    }
    const bool good = writeImage(tiff, rgb);
    TIFFClose(tiff);
    if (!good || sink.error != 0) {
        return sink.error != 0 ? sink.error : kTiffLibraryFailed;
    }
    return 0;
}

}  // namespace KestruneDecode
