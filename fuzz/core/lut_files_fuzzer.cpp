// LUT file contents: indexed text, XML LUT files, look files and the binary
// form, for every entry type. The first byte picks the reading; the rest is
// the file's content.
//
//   bits 0-1  file mode: text, automatic, XML LUT, look file
//   bit 2     auto-adjusting
//   bits 3-4  channels of the table before reading: 1, 3, 4, 2
//   bits 5-6  entry type: unsigned short, unsigned long, float
//   bit 7     a ".rawlut" name instead of ".lut"

#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>

#include "core/BasicLogger.h"
#include "core/ZMlut.h"

namespace {

struct Reading {
    int32_t fileMode;
    bool autoAdjust;
    uint32_t channels;
    const char* name;
};

template <typename T>
void checkTable(const ZMlut<T>& lut) {
    // The first and last entry of every channel must lie inside the table.
    volatile double sum = 0;
    for (uint32_t c = 0; c < lut.channels() && !lut.isEmpty(); ++c) {
        const auto* entries = lut.channel(c);
        sum = sum + static_cast<double>(entries[0]) + static_cast<double>(entries[lut.depth() - 1]);
    }
    if (static_cast<uint64_t>(lut.channels()) * lut.depth() <= 4096) {
        ZMlut<T> copy(lut.channels(), lut.depth());
        copy.assign(&lut);
    }
}

template <typename T>
ZMlut<T> read(const char* data, size_t size, const Reading& reading) {
    ZMlut<T> lut(reading.channels, 64);
    try {
        lut.readFileData(data, size, reading.name, reading.fileMode, reading.autoAdjust);
    } catch (const ErrorValue&) {
    }
    checkTable(lut);
    return lut;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    BasicLogger::instance()->setAllLevels(false);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) {
        return 0;
    }
    static const int32_t fileModes[] = {0, 2, 3, 4};
    static const uint32_t channelCounts[] = {1, 3, 4, 2};
    const uint8_t selector = data[0];
    const Reading reading = {fileModes[selector & 3], (selector & 4) != 0,
                             channelCounts[(selector >> 3) & 3],
                             (selector & 0x80) ? "fuzz.rawlut" : "fuzz.lut"};
    const char* content = reinterpret_cast<const char*>(data + 1);
    const size_t contentSize = size - 1;

    switch ((selector >> 5) & 3) {
        case 1:
            read<unsigned long>(content, contentSize, reading);
            break;
        case 2:
            read<float>(content, contentSize, reading);
            break;
        default: {
            const ZMlut<unsigned short> lut = read<unsigned short>(content, contentSize, reading);
            std::ostringstream text;
            lut.writeToStream(text, false);
            ZMlut<unsigned short> resampled(0, 0);
            resampled.interpolate(lut, 17, ZMlut<unsigned short>::LINEAR);
            break;
        }
    }
    return 0;
}
