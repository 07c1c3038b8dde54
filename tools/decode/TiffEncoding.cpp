#include "TiffEncoding.h"

#include <sys/uio.h>
#include <tiffio.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <stdexcept>
#include <vector>

namespace KestruneDecode {

namespace {

// The samples go out in pieces of about this size: large writes (each small
// write is a round trip on a FUSE folder), little memory beside the image.
constexpr size_t kPieceBytes = size_t(1) << 20;

// The TIFF as libtiff lays it out, without its samples. libtiff writes the
// header, then the strips one after the other, then the directory's values
// past the file's end, the directory in the hole before them and the header's
// link to it; it seeks back and forth, which some drivers cannot take
// (fusefat). Here the strips' bytes are only counted, and the rest is kept:
// the bytes before the samples (the header) and those after them (the
// strips' table, the directory), a hole read as zeros.
class TiffLayoutFile {
public:
    // libtiff's handle on the file, to write it; TIFFClose ends it.
    TIFF* openForWriting() {
        return TIFFClientOpen("output", "w", this, read, write, seek, close, size, map, unmap);
    }

    // Every write from here to endSamples is a strip's samples, at the end.
    void beginSamples() {
        samplesStart_ = head_.size();
        samplesEnd_ = samplesStart_;
        phase_ = Phase::Samples;
    }
    void endSamples() { phase_ = Phase::After; }

    const std::vector<unsigned char>& head() const { return head_; }
    const std::vector<unsigned char>& tail() const { return tail_; }
    uint64_t samplesStart() const { return samplesStart_; }
    uint64_t samplesEnd() const { return samplesEnd_; }
    // 0, the errno of the first failure, or kTiffLibraryFailed where libtiff
    // wrote where this layout has no room (over the samples).
    int error() const { return error_; }

private:
    enum class Phase { Before, Samples, After };

    static TiffLayoutFile& of(thandle_t handle) { return *static_cast<TiffLayoutFile*>(handle); }

    uint64_t fileSize() const {
        return phase_ == Phase::Before ? head_.size() : samplesEnd_ + tail_.size();
    }

    static tmsize_t read(thandle_t handle, void* data, tmsize_t size) {
        TiffLayoutFile& file = of(handle);
        const std::vector<unsigned char>* part = &file.head_;
        uint64_t at = file.position_;
        if (file.phase_ != Phase::Before && at >= file.samplesEnd_) {
            part = &file.tail_;
            at -= file.samplesEnd_;
        }
        if (size < 0 || at >= part->size()) {
            return 0;
        }
        const size_t count = std::min<uint64_t>(uint64_t(size), part->size() - at);
        std::memcpy(data, part->data() + at, count);
        file.position_ += count;
        return tmsize_t(count);
    }

    static tmsize_t write(thandle_t handle, void* data, tmsize_t size) {
        TiffLayoutFile& file = of(handle);
        if (size < 0) {
            return file.fail(EINVAL);
        }
        const uint64_t start = file.position_;
        const uint64_t end = start + uint64_t(size);
        if (end < start) {
            return file.fail(ENOMEM);
        }
        int error = 0;
        if (file.phase_ == Phase::Before) {
            error = keep(file.head_, start, data, size);
        } else if (file.phase_ == Phase::Samples) {
            // A strip goes at the file's end, right after the one before it.
            if (start != file.samplesEnd_) {
                return file.fail(kTiffLibraryFailed);
            }
            file.samplesEnd_ = end;
        } else if (end <= file.samplesStart_) {
            error = keep(file.head_, start, data, size);
        } else if (start >= file.samplesEnd_) {
            error = keep(file.tail_, start - file.samplesEnd_, data, size);
        } else {
            return file.fail(kTiffLibraryFailed);
        }
        if (error != 0) {
            return file.fail(error);
        }
        file.position_ = end;
        return size;
    }

    // `size` bytes at `at` in `bytes`; those between its end and `at` zeros.
    static int keep(std::vector<unsigned char>& bytes, uint64_t at, const void* data,
                    tmsize_t size) {
        const uint64_t end = at + uint64_t(size);
        if (end > bytes.max_size()) {
            return ENOMEM;
        }
        try {
            if (end > bytes.size()) {
                bytes.resize(size_t(end));
            }
        } catch (const std::bad_alloc&) {
            return ENOMEM;
        } catch (const std::length_error&) {
            return ENOMEM;
        }
        if (size > 0) {
            std::memcpy(bytes.data() + at, data, size_t(size));
        }
        return 0;
    }

    // As lseek takes it: `offset` is signed, a position before the start refused.
    static toff_t seek(thandle_t handle, toff_t offset, int whence) {
        TiffLayoutFile& file = of(handle);
        int64_t base = 0;
        if (whence == SEEK_CUR) {
            base = int64_t(file.position_);
        } else if (whence == SEEK_END) {
            base = int64_t(file.fileSize());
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
    static toff_t size(thandle_t handle) { return toff_t(of(handle).fileSize()); }
    static int map(thandle_t, void**, toff_t*) { return 0; }
    static void unmap(thandle_t, void*, toff_t) {}

    tmsize_t fail(int error) {
        if (error_ == 0) {
            error_ = error;
        }
        return -1;
    }

    Phase phase_ = Phase::Before;
    std::vector<unsigned char> head_;
    std::vector<unsigned char> tail_;
    uint64_t samplesStart_ = 0;
    uint64_t samplesEnd_ = 0;
    uint64_t position_ = 0;
    int error_ = 0;
};

// Writes all of `pieces` at the descriptor's position in one writev where the
// system takes it: 0 or the errno of the failure. A write the system cuts
// short (a file-size limit reached) goes on from where it stopped, and the
// next answers why.
int writeAll(int fd, iovec* pieces, int count) {
    while (count > 0) {
        const ssize_t written = ::writev(fd, pieces, count);
        if (written < 0 && errno == EINTR) {
            continue;
        }
        if (written < 0) {
            return errno;
        }
        if (written == 0) {
            return EIO;
        }
        size_t done = size_t(written);
        while (count > 0 && done >= pieces->iov_len) {
            done -= pieces->iov_len;
            ++pieces;
            --count;
        }
        if (count > 0) {
            pieces->iov_base = static_cast<char*>(pieces->iov_base) + done;
            pieces->iov_len -= done;
        }
    }
    return 0;
}

// The image's samples as interleaved RGB rows. The channels are looked up
// once a row: channelData is a call into the library.
void interleavedRow(const ZariRar::RgbImageData& rgb, int row, uint16_t* out) {
    const ZariRar::ChannelData red = rgb.channelData(0);
    const ZariRar::ChannelData green = rgb.channelData(1);
    const ZariRar::ChannelData blue = rgb.channelData(2);
    const int width = rgb.width();
    for (int x = 0; x < width; ++x, out += 3) {
        out[0] = red.pix(row, x);
        out[1] = green.pix(row, x);
        out[2] = blue.pix(row, x);
    }
}

bool setFields(TIFF* tiff, const ZariRar::RgbImageData& rgb) {
    return TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, static_cast<uint32_t>(rgb.width())) == 1 &&
           TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, static_cast<uint32_t>(rgb.height())) == 1 &&
           TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, 3) == 1 &&
           TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, 16) == 1 &&
           TIFFSetField(tiff, TIFFTAG_SAMPLEFORMAT, SAMPLEFORMAT_UINT) == 1 &&
           TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB) == 1 &&
           TIFFSetField(tiff, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG) == 1 &&
           TIFFSetField(tiff, TIFFTAG_ORIENTATION, ORIENTATION_TOPLEFT) == 1 &&
           TIFFSetField(tiff, TIFFTAG_COMPRESSION, COMPRESSION_NONE) == 1 &&
           TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, TIFFDefaultStripSize(tiff, 0)) == 1;
}

// The strips, raw and of the sizes the rows make, into `layout`, which only
// counts them; `scratch` (of `scratchBytes`) stands for their bytes. True
// when libtiff put them one after the other, in the rows' order.
bool layOutStrips(TIFF* tiff, TiffLayoutFile& layout, const ZariRar::RgbImageData& rgb,
                  const void* scratch, uint64_t scratchBytes) {
    const uint64_t rowBytes = uint64_t(rgb.width()) * 3 * sizeof(uint16_t);
    uint32_t rowsPerStrip = 0;
    if (TIFFScanlineSize64(tiff) != rowBytes ||
        TIFFGetField(tiff, TIFFTAG_ROWSPERSTRIP, &rowsPerStrip) != 1 || rowsPerStrip == 0) {
        return false;
    }
    layout.beginSamples();
    const uint32_t height = uint32_t(rgb.height());
    const uint32_t strips = TIFFNumberOfStrips(tiff);
    for (uint32_t strip = 0; strip < strips; ++strip) {
        const uint32_t rows = std::min(rowsPerStrip, height - strip * rowsPerStrip);
        const uint64_t bytes = TIFFVStripSize64(tiff, rows);
        if (bytes != rows * rowBytes || bytes > scratchBytes ||
            TIFFWriteRawStrip(tiff, strip, const_cast<void*>(scratch), tmsize_t(bytes)) !=
                tmsize_t(bytes)) {
            return false;
        }
    }
    layout.endSamples();
    uint64_t offset = layout.samplesStart();
    for (uint32_t strip = 0; strip < strips; ++strip) {
        int error = 0;
        if (TIFFGetStrileOffsetWithErr(tiff, strip, &error) != offset || error != 0) {
            return false;
        }
        offset += TIFFGetStrileByteCountWithErr(tiff, strip, &error);
        if (error != 0) {
            return false;
        }
    }
    return offset == layout.samplesEnd() && offset - layout.samplesStart() == height * rowBytes;
}

}  // namespace

int writeTiffStream(int fd, const ZariRar::RgbImageData& rgb) {
    TIFFSetErrorHandler(nullptr);
    TIFFSetWarningHandler(nullptr);
    const int height = rgb.height();
    if (rgb.width() <= 0 || height <= 0) {
        return kTiffLibraryFailed;
    }
    const size_t rowSamples = size_t(3) * size_t(rgb.width());
    const size_t rowBytes = rowSamples * sizeof(uint16_t);
    const int pieceRows =
        int(std::min<size_t>(size_t(height), std::max<size_t>(1, kPieceBytes / rowBytes)));
    const std::unique_ptr<uint16_t[]> piece(new (std::nothrow)
                                                uint16_t[size_t(pieceRows) * rowSamples]);
    if (!piece) {
        return ENOMEM;
    }
    TiffLayoutFile layout;
    TIFF* tiff = layout.openForWriting();
    if (tiff == nullptr) {
        return layout.error() != 0 ? layout.error() : kTiffLibraryFailed;
    }
    const bool good = setFields(tiff, rgb) &&
                      layOutStrips(tiff, layout, rgb, piece.get(), pieceRows * rowBytes) &&
                      TIFFWriteDirectory(tiff) == 1;
    TIFFClose(tiff);
    if (!good || layout.error() != 0) {
        return layout.error() != 0 ? layout.error() : kTiffLibraryFailed;
    }
    // The header and the first rows, rows, the last rows and the rest.
    for (int y = 0; y < height; y += pieceRows) {
        const int rows = std::min(pieceRows, height - y);
        for (int row = 0; row < rows; ++row) {
            interleavedRow(rgb, y + row, piece.get() + size_t(row) * rowSamples);
        }
        iovec pieces[3];
        int count = 0;
        if (y == 0) {
            pieces[count++] = {const_cast<unsigned char*>(layout.head().data()),
                               layout.head().size()};
        }
        pieces[count++] = {piece.get(), size_t(rows) * rowBytes};
        if (y + rows == height) {
            pieces[count++] = {const_cast<unsigned char*>(layout.tail().data()),
                               layout.tail().size()};
        }
        const int error = writeAll(fd, pieces, count);
        if (error != 0) {
            return error;
        }
    }
    return 0;
}

}  // namespace KestruneDecode
