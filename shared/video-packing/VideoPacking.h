#pragma once

#include <cstddef>
#include <cstdint>

// Uncompressed video samples handed to the media toolkit: packed 4:2:2 in the
// order Cb Y Cr Y (one Cb and one Cr per pixel pair), lines top to bottom, no
// row padding. 8-bit samples take one byte each; 10-bit samples take a 16-bit
// little-endian word each with the value in the top ten bits (value << 6).
// Standard-definition frames start with pad lines that carry no picture.
namespace video_packing {

constexpr int kComponentsPerPixelPair = 4;  // Cb, Y0, Cr, Y1

// Bytes per pixel of a packed frame with 8 or 10 bits per component.
constexpr size_t bytesPerPixel(int componentBits) {
    return componentBits == 10 ? 4 : 2;
}

// Bytes of pad before the picture: 16 lines of 2 bytes a pixel above a
// 576-line picture, 14 above a 480-line picture, none otherwise.
constexpr size_t padBytes(int width, int height) {
    return height == 576 ? size_t(32) * size_t(width)
                         : (height == 480 ? size_t(28) * size_t(width) : 0);
}

constexpr size_t pictureBytes(int width, int height, int componentBits) {
    return bytesPerPixel(componentBits) * size_t(width) * size_t(height);
}

// A whole frame as handed over: pad first, then the picture.
constexpr size_t frameBytes(int width, int height, int componentBits) {
    return padBytes(width, height) + pictureBytes(width, height, componentBits);
}

// One 10-bit component into its 16-bit little-endian word.
inline void store10(uint8_t* word, uint16_t value) {
    const uint16_t shifted = static_cast<uint16_t>((value & 0x3FF) << 6);
    word[0] = static_cast<uint8_t>(shifted & 0xFF);
    word[1] = static_cast<uint8_t>(shifted >> 8);
}

// One 10-bit component from its 16-bit little-endian word.
inline uint16_t load10(const uint8_t* word) {
    return static_cast<uint16_t>((word[0] | (word[1] << 8)) >> 6);
}

}  // namespace video_packing
