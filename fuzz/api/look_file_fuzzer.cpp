// Look files from outside: the input is a whole look file, parsed from memory
// as the file form parses the bytes it fetched. Besides the sanitizers it
// checks that a table is given only with the size it was read with.

#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "api/TorvaLookFile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    ZariRarPrivate::TorvaLookFile look;
    const ErrorValue result = look.readFromBytes(reinterpret_cast<const char*>(data), size);
    int rows = 0;
    int cols = 0;
    const unsigned short* table = look.getToneMapLut(rows, cols);
    if (table != nullptr) {
        if (rows < 1 || cols < 1 || !ZMlut<unsigned short>::sizeAllowed(cols, rows)) {
            abort();
        }
        // Every entry of every channel is readable.
        unsigned sum = 0;
        const ZMlut<unsigned short>& lut = look.toneMapTable();
        for (int c = 0; c < cols; ++c) {
            const unsigned short* channel = lut.channel(static_cast<uint32_t>(c));
            for (int i = 0; i < rows; ++i) {
                sum += channel[i];
            }
        }
        if (!result.isError() && lut.depth() != static_cast<uint32_t>(rows)) {
            abort();
        }
        (void)sum;
    }
    return 0;
}
