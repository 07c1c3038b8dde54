/*
 * Moves 16-bit images between CPU memory and GL textures through mapped texture memory.
 * prepareTextureFor sizes a texture for an image. uploadImage and downloadImage check channel
 * counts, plane counts and sizes, then hand a copy callback to transfer, which maps, copies and
 * unmaps under one process-wide mutex. Single-plane data is copied in one block when the image
 * rows are contiguous and row by row otherwise. Multi-plane data is interleaved from, or split
 * into, separate colour planes.
 */
#include "framework/GpuImageTransfer.h"

#include <GL/glew.h>

#include <cstring>

#include "framework/GpuTexture.h"
#include "framework/GpuTextureTransfer.h"

namespace vandor {

namespace {

ErrorValue checkSize(const TransferImage& image, const Texture& texture) {
    // Compares the image's rows with the texture's height and its columns with the width; the
    // message gives width first.
    if (image.rows() != texture.getHeight() || image.cols() != texture.getWidth()) {
        return ErrorValue("Image of %d x %d does not match the texture of %d x %d", image.cols(),
                          image.rows(), texture.getWidth(), texture.getHeight());
    }
    return ErrorValue();
}

// Runs `copy` on the texture's memory mapped in `mode`, under the transfer
// lock; the first failure of mapping, copying and unmapping is the result.
template <class Copy>
ErrorValue transfer(Texture& texture, int32_t mode, Copy&& copy) {
    // Held over mapping, copying and unmapping, so transfers through this function run one at a
    // time.
    std::lock_guard<std::mutex> lock(transferLock());
    void* mapped = nullptr;
    const ErrorValue mappedResult = mapMemory(texture, &mapped, mode);
    if (mappedResult.isError()) {
        return mappedResult;
    }
    const ErrorValue copied = copy(static_cast<unsigned short*>(mapped));
    // Unmapping runs even when the copy failed, and a copy failure takes precedence over an unmap
    // failure.
    const ErrorValue unmapped = unmapMemory(texture, mode);
    return copied.isError() ? copied : unmapped;
}

}  // namespace

std::mutex& transferLock() {
    // A function-local static is initialised once on first use, so every caller gets the same
    // mutex.
    static std::mutex lock;
    return lock;
}

int32_t texturePlanesFor(int32_t channels) {
    // Example: 1 gives 1, 2 gives 2, 3 gives 4 and 5 gives 4.
    return channels == 1 || channels == 2 ? channels : 4;
}

ErrorValue prepareTextureFor(Texture& texture, GpuContext* context, const TransferImage& image) {
    const int32_t planes = texturePlanesFor(image.colors());
    // The texture is kept only when it is valid and its width, height and planes all match; any
    // mismatch recreates it.
    if (texture.isValid() && texture.getWidth() == image.cols() &&
        texture.getHeight() == image.rows() && texture.getPlanes() == planes) {
        return ErrorValue();
    }
    if (texture.isValid()) {
        // A valid texture is replaced by a fresh one of the context rather than resized in place,
        // so createWithPlanes starts from an empty texture.
        texture = Texture(context);
    }
    return texture.createWithPlanes(image.cols(), image.rows(), planes, GL_TEXTURE_RECTANGLE_ARB,
                                    GL_NEAREST, GL_NEAREST, GL_CLAMP_TO_EDGE, GL_CLAMP_TO_EDGE);
}

ErrorValue uploadImage(const TransferImage& image, Texture& texture) {
    if (image.colors() == 0) {
        return ErrorValue("Image has zero color channels");
    }
    const int32_t planes = texture.getPlanes();
    // A 1-plane texture accepts any image with channels; 3 or 4 planes need an image of at least 3
    // channels; any other plane count is refused. Example: a 1-channel image into a 4-plane
    // texture fails.
    if (image.colors() < (planes == 1 ? 1 : 3) || (planes != 1 && planes != 3 && planes != 4)) {
        return ErrorValue("Cannot upload an image of %d channels into a texture of %d planes",
                          image.colors(), planes);
    }
    const ErrorValue size = checkSize(image, texture);
    if (size.isError()) {
        return size;
    }
    const int32_t w = texture.getWidth();
    const int32_t h = texture.getHeight();
    return transfer(texture, PixelBufferWrite, [&](unsigned short* out) {
        if (planes == 1) {
            const auto& plane = image.color(0);
            // Contiguous rows (no padding, and a stride of exactly w samples in bytes) allow one
            // memcpy of w * h samples; otherwise each row is copied to its packed place.
            if (plane.padding() == 0 && plane.stride() == sizeof(unsigned short) * w) {
                std::memcpy(out, plane.row(0), sizeof(unsigned short) * size_t(w) * h);
            } else {
                for (int32_t y = 0; y < h; ++y) {
                    std::memcpy(out + size_t(y) * w, plane.row(y), sizeof(unsigned short) * w);
                }
            }
            return ErrorValue();
        }
        // Only the first three channels are read; any further image channels are ignored.
        for (int32_t y = 0; y < h; ++y) {
            const unsigned short* r = image.color(0).row(y);
            const unsigned short* g = image.color(1).row(y);
            const unsigned short* b = image.color(2).row(y);
            // Texture rows are packed: row y starts at y * w * planes samples.
            unsigned short* texel = out + size_t(y) * w * planes;
            if (planes == 3) {
                for (int32_t x = 0; x < w; ++x, texel += 3) {
                    texel[0] = r[x];
                    texel[1] = g[x];
                    texel[2] = b[x];
                }
            } else {
                for (int32_t x = 0; x < w; ++x, texel += 4) {
                    texel[0] = r[x];
                    texel[1] = g[x];
                    texel[2] = b[x];
                    // The fourth component gets the largest 16-bit value.
                    texel[3] = 65535;
                }
            }
        }
        return ErrorValue();
    });
}

ErrorValue downloadImage(Texture& texture, TransferImage& image) {
    const int32_t channels = image.colors();
    const int32_t planes = texture.getPlanes();
    // Example: 3 channels need a 4-plane texture, 1 channel accepts 1 or 4 planes, and 2 channels
    // are always refused.
    if (!((channels == 1 && (planes == 1 || planes == 4)) || (channels >= 3 && planes == 4))) {
        return ErrorValue("Unsupported number of color channels %ld", long(channels));
    }
    const ErrorValue size = checkSize(image, texture);
    if (size.isError()) {
        return size;
    }
    const int32_t w = texture.getWidth();
    const int32_t h = texture.getHeight();
    return transfer(texture, PixelBufferRead, [&](unsigned short* mapped) {
        const unsigned short* in = mapped;
        if (planes == 1) {
            auto& plane = image.color(0);
            if (plane.padding() == 0 && plane.stride() == sizeof(unsigned short) * w) {
                std::memcpy(plane.row(0), in, sizeof(unsigned short) * size_t(w) * h);
            } else {
                for (int32_t y = 0; y < h; ++y) {
                    std::memcpy(plane.row(y), in + size_t(y) * w, sizeof(unsigned short) * w);
                }
            }
            return ErrorValue();
        }
        for (int32_t y = 0; y < h; ++y) {
            // Every multi-plane case reaching here has 4 planes, so each texel is 4 samples.
            const unsigned short* texel = in + size_t(y) * w * 4;
            unsigned short* r = image.color(0).row(y);
            if (channels == 1) {
                for (int32_t x = 0; x < w; ++x) {
                    // A 1-channel image takes only the first component of each texel.
                    r[x] = texel[size_t(x) * 4];
                }
                continue;
            }
            unsigned short* g = image.color(1).row(y);
            unsigned short* b = image.color(2).row(y);
            for (int32_t x = 0; x < w; ++x, texel += 4) {
                r[x] = texel[0];
                g[x] = texel[1];
                b[x] = texel[2];
            }
        }
        return ErrorValue();
    });
}

}  // namespace vandor
