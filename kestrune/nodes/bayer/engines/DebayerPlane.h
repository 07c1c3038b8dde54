#pragma once

#include <cstddef>
#include <cstdint>

// One plane of 16-bit samples as the debayering node hands it to the ZOK
// engines. The engines read the fields and read or write the samples; they
// never free them.
struct DebayerPlane {
    uint8_t owns = 0;  // ignored by the engines
    uint16_t* data = nullptr;
    uint32_t width = 0;
    uint32_t height = 0;
    uint32_t extra = 0;   // bytes after the last sample of each row
    uint32_t stride = 0;  // bytes from one row to the next: 2 x width + extra
    uint8_t bit_depth = 16;
    uint16_t maximum = 65535;

    uint16_t* row(uint32_t r) const {
        return reinterpret_cast<uint16_t*>(reinterpret_cast<uint8_t*>(data) +
                                           static_cast<size_t>(r) * stride);
    }
    uint16_t& at(uint32_t r, uint32_t c) const { return row(r)[c]; }
};
