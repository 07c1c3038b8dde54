#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// The names an MXF file's header metadata gives: who made the file (each Identification set's
// company and product names) and the packages it holds (the material and the source packages'
// names). Each name is its UTF-16 text as stored (big-endian), without the terminating zeros.
struct MxfHeaderNames {
    struct Maker {
        std::u16string company;
        std::u16string product;
    };
    std::vector<Maker> makers;
    std::vector<std::u16string> material_packages;
    std::vector<std::u16string> source_packages;
};

// Reads the header partition at the start of bytes (no run-in). False when the bytes do not begin
// with a header partition; sets cut off at the end of the bytes are left out.
bool read_mxf_header(const uint8_t* bytes, size_t size, MxfHeaderNames& names);

// How much of a file's start read_mxf_header is given: the header metadata of a track file is a
// few kilobytes.
constexpr size_t mxf_header_read_limit = size_t(1) << 18;

// UTF-8 text as UTF-16, for comparing with the names; empty for text that is not UTF-8.
std::u16string utf16_of(const std::string& utf8);
