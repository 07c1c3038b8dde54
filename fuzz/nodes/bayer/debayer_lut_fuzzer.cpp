// Outside text for the Bayer parsers: the bytes as a debayer LUT file, as a
// LUT matrix definition and as a Bayer pattern.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "nodes/bayer/BayerPattern.h"
#include "nodes/bayer/DeBayerLUT.h"
#include "nodes/bayer/DebayerNodeBase.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const char* text = reinterpret_cast<const char*>(data);
    // One set of tables for the whole run: each parse writes every entry.
    static std::vector<uint16_t> tables;
    DeBayerLUT::parse(text, size, tables);
    if (tables.size() != 3 * DeBayerLUT::kEntries) {
        std::abort();
    }
    const std::string definition(text, size);
    LUTMatrix matrix;
    const ErrorValue set = matrix.SetMatrix(definition);
    if (matrix.getDefinition() != definition) {
        std::abort();
    }
    static_cast<void>(set.isError());
    static_cast<void>(matrix.isIdentity());
    static_cast<void>(matrix.toString());
    const ErrorValue checked = checkBayerPattern(definition);
    std::string stored;
    if (setBayerPattern(stored, definition).isError() != checked.isError()) {
        std::abort();
    }
    if (!checked.isError()) {
        for (int p = 0; p < 4; ++p) {
            static_cast<void>(bayerColorIndex(stored, p & 1, p >> 1));
        }
    }
    return 0;
}
