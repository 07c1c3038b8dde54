#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// 12-bit samples packed eight to three little-endian words, written from the
// sample order rather than the unpacker's bit table; a partial last group is
// packed with zeros and cut to the bytes a frame holds for it.
inline std::vector<unsigned char> referencePack(const std::vector<uint16_t>& samples) {
    std::vector<unsigned char> bytes;
    const size_t payload = 2 * ((3 * samples.size()) / 4);
    for (size_t k = 0; k < samples.size(); k += 8) {
        uint32_t s[8] = {};
        for (size_t i = 0; i < 8 && k + i < samples.size(); ++i) {
            s[i] = samples[k + i] & 0xFFF;
        }
        const uint32_t w[3] = {
            (s[1] << 20) | (s[0] << 8) | (s[3] >> 4),
            ((s[3] & 0xF) << 28) | (s[2] << 16) | (s[5] << 4) | (s[4] >> 8),
            ((s[4] & 0xFF) << 24) | (s[7] << 12) | s[6],
        };
        for (uint32_t word : w) {
            for (int b = 0; b < 4; ++b) {
                bytes.push_back(static_cast<unsigned char>(word >> (8 * b)));
            }
        }
    }
    bytes.resize(payload);
    return bytes;
}

inline std::vector<uint16_t> referenceSamples(size_t count) {
    std::vector<uint16_t> samples(count);
    uint32_t state = 12345;
    for (uint16_t& s : samples) {
        state = state * 1103515245u + 12345u;
        s = static_cast<uint16_t>((state >> 12) & 0xFFF);
    }
    return samples;
}
