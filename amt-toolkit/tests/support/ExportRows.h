#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace amt_test {

// One export format as the export node describes it to the toolkit.
struct ExportRow {
    const char* name;
    bool interlaced;
    const char* signalStandard;
    const char* compressionFamily;  // the compression type after its namespace
    int dnxhdClass;                 // 0 for the DV family
    int componentBits;              // 0 for the DV family
    const char* framesPerSecond;
    int height;
    int width;
};

// The 52 export formats, in the export node's order.
const std::vector<ExportRow>& exportRows();
// Taken by value: a reference parameter bound to a temporary name would look,
// to the compiler, like what the returned row refers to.
const ExportRow& exportRow(std::string_view name);

// What else goes into a file's two descriptions.
struct DescriptionOptions {
    int audioTracks = 0;
    int audioBits = 16;
    int audioRate = 48000;
    const char* timecode = nullptr;  // null: "01:00:00:00"
    const char* tapeName = nullptr;  // null: no tapeName line
};

// Namespace the tests put in front of the compression type names.
constexpr const char* kCompressionNamespace = "Media";

// The compressed and the uncompressed AmtMediaAttributes texts of a row,
// laid out line by line as the export node writes them.
std::pair<std::string, std::string> describe(const ExportRow& row,
                                             const DescriptionOptions& options = {});

// Bytes of each coded frame of a row: the DNxHD compression ids' frame sizes,
// DV at 25 and 50 Mbit/s.
size_t codedFrameBytes(const ExportRow& row);

// Bits per component of the samples handed over for a row.
inline int sampleBits(const ExportRow& row) {
    return row.componentBits == 10 ? 10 : 8;
}

}  // namespace amt_test
