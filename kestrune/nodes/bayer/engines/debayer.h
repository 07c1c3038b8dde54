#pragma once

#include <cstdint>
#include <vector>

#include "nodes/bayer/engines/DebayerPlane.h"

// Base of the ZOK demosaic engines: the mosaic and its three output planes,
// the value domains with their lookup tables, and the helpers every engine
// shares. The mosaic is GRBG: even rows G R ..., odd rows B G ....
// Set-up failures are reported on standard output as "Debayer Error:\t" lines
// and answered with 0.
class debayer {
public:
    debayer() = default;
    virtual ~debayer() = default;
    debayer(const debayer&) = delete;
    debayer& operator=(const debayer&) = delete;

    // convert_input: split the mosaic into the planes through lut_in first;
    // convert_output: map the planes through lut_out last.
    virtual void run(int convert_input, int convert_output) = 0;

    int set_planes(DebayerPlane* bayer_plane, DebayerPlane* red_plane, DebayerPlane* green_plane,
                   DebayerPlane* blue_plane);
    // Domains: 0 linear, 1 logarithmic. Tables are rebuilt only when the
    // domain set changes.
    int set_domains(uint8_t in, uint8_t internal, uint8_t out, uint8_t bits);
    void build_log_luts();
    void split_bayer();
    void copy_bayer_samples();
    void apply_output_lut();

    DebayerPlane* bayer = nullptr;
    DebayerPlane* red = nullptr;
    DebayerPlane* green = nullptr;
    DebayerPlane* blue = nullptr;
    uint16_t width = 0;
    uint16_t height = 0;
    uint8_t in_domain = 0;
    uint8_t internal_domain = 1;
    uint8_t out_domain = 0;
    uint8_t in_bits = 16;
    uint8_t internal_bits = 16;
    uint8_t out_bits = 16;
    int32_t in_max = 65535;
    int32_t internal_max = 65535;
    std::vector<uint16_t> lut_in;
    std::vector<uint16_t> lut_out;
    int32_t threshold = 0;

protected:
    // The mosaic must be even in both directions, at least the engine's
    // minimum and fit the 16-bit size fields; anything else would read outside
    // the planes.
    int check_size(uint32_t min_width, uint32_t min_height) const;
    // Thresholds above the signed range mean "always average", not a
    // negative bound.
    static int32_t limit_threshold(uint32_t value);
    void release_tables();

private:
    bool tables_built_ = false;
};
