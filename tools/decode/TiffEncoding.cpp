#include "TiffEncoding.h"

#include <tiffio.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <new>
#include <stdexcept>
#include <vector>

namespace KestruneDecode {

namespace {

// A file libtiff writes into memory. libtiff seeks past the file's end and
// back over what it wrote (the directory after its values, the header's link
// to the directory), in writes of a strip each; some drivers damage a file so
// written (fusefat), and each small write is a round trip on a FUSE folder.
// Gathered here, the file reaches its descriptor whole, in offset order.
class TiffMemoryFile {
public:
    // Room for `size` bytes ahead, so that the file need not move as it grows:
    // false when there is no memory for it.
    bool reserve(size_t size) {
        try {
            bytes_.reserve(size);
            return true;
        } catch (const std::bad_alloc&) {
        } catch (const std::length_error&) {
        }
        error_ = ENOMEM;
        return false;
    }

    // libtiff's handle on the file, to write it; TIFFClose ends it.
    TIFF* openForWriting() {
        return TIFFClientOpen("output", "w", this, read, write, seek, close, size, map, unmap);
    }

    const std::vector<unsigned char>& bytes() const { return bytes_; }
    // 0, or the errno of the first failure.
    int error() const { return error_; }

private:
    static TiffMemoryFile& of(thandle_t handle) { return *static_cast<TiffMemoryFile*>(handle); }

    static tmsize_t read(thandle_t handle, void* data, tmsize_t size) {
        TiffMemoryFile& file = of(handle);
        if (size < 0 || file.position_ >= file.bytes_.size()) {
            return 0;
        }
        const size_t count =
            std::min<uint64_t>(uint64_t(size), file.bytes_.size() - file.position_);
        std::memcpy(data, file.bytes_.data() + file.position_, count);
        file.position_ += count;
        return tmsize_t(count);
    }

    // Bytes between the end and a write past it are zeros, as a hole reads.
    static tmsize_t write(thandle_t handle, void* data, tmsize_t size) {
        TiffMemoryFile& file = of(handle);
        if (size < 0) {
            return file.fail(EINVAL);
        }
        const uint64_t end = file.position_ + uint64_t(size);
        if (end < file.position_ || end > file.bytes_.max_size()) {
            return file.fail(ENOMEM);
        }
        try {
            if (end > file.bytes_.size()) {
                file.bytes_.resize(size_t(end));
            }
        } catch (const std::bad_alloc&) {
            return file.fail(ENOMEM);
        } catch (const std::length_error&) {
            return file.fail(ENOMEM);
        }
        if (size > 0) {
            std::memcpy(file.bytes_.data() + file.position_, data, size_t(size));
        }
        file.position_ = end;
        return size;
    }

    // As lseek takes it: `offset` is signed, a position before the start refused.
    static toff_t seek(thandle_t handle, toff_t offset, int whence) {
        TiffMemoryFile& file = of(handle);
        int64_t base = 0;
        if (whence == SEEK_CUR) {
            base = int64_t(file.position_);
        } else if (whence == SEEK_END) {
            base = int64_t(file.bytes_.size());
        } else if (whence != SEEK_SET) {
            return toff_t(file.fail(EINVAL));
        }
        int64_t position = 0;
        if (__builtin_add_overflow(base, int64_t(offset), &position) || position < 0) {
            return toff_t(file.fail(EINVAL));
        }
        file.position_ = uint64_t(position);
        return toff_t(position);
    }

    static int close(thandle_t) { return 0; }
    static toff_t size(thandle_t handle) { return toff_t(of(handle).bytes_.size()); }
    static int map(thandle_t, void**, toff_t*) { return 0; }
    static void unmap(thandle_t, void*, toff_t) {}

    tmsize_t fail(int error) {
        if (error_ == 0) {
            error_ = error;
        }
        return -1;
    }

    std::vector<unsigned char> bytes_;
    uint64_t position_ = 0;
    int error_ = 0;
};

// Writes all `count` bytes at the descriptor's position: 0 or the errno of the
// failure. A write the system cuts short (a file-size limit reached) goes on
// from where it stopped, and the next answers why.
int writeAll(int fd, const unsigned char* bytes, size_t count) {
    size_t done = 0;
    while (done < count) {
        const ssize_t written = ::write(fd, bytes + done, count - done);
        if (written < 0 && errno == EINTR) {
            continue;
        }
        if (written < 0) {
            return errno;
        }
        if (written == 0) {
            return EIO;
        }
        done += size_t(written);
    }
    return 0;
}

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
    // The samples, and a little for the header, the strips' table and the
    // directory.
    const size_t samples = size_t(rgb.width()) * size_t(rgb.height()) * 3 * sizeof(uint16_t);
    TiffMemoryFile file;
    if (!file.reserve(samples + 16 * size_t(rgb.height()) + 4096)) {
        return file.error();
    }
    TIFF* tiff = file.openForWriting();
    if (tiff == nullptr) {
        return file.error() != 0 ? file.error() : kTiffLibraryFailed;
    }
    const bool good = writeImage(tiff, rgb);
    TIFFClose(tiff);
    if (!good || file.error() != 0) {
        return file.error() != 0 ? file.error() : kTiffLibraryFailed;
    }
    return writeAll(fd, file.bytes().data(), file.bytes().size());
}

}  // namespace KestruneDecode
