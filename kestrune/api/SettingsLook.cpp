// The look-file operations of the decoder settings.

#include <cstring>

#include "api/ErrorConversion.h"
#include "api/TorvaLookFile.h"
#include "api/ZariRarDecoderSettings.h"

namespace ZariRar {

namespace {

constexpr const char* kNoLookFiles =
    "This processing version does not support look files! Use Processing 4.0 or higher";

}  // namespace

ErrorValue ZariRarDecoderSettings::setLookParameterFile(const char* path) {
    // The negated test refuses a NaN version too. Only the path is stored here; the file is not
    // read.
    if (!(processingVersion >= 4.0)) {
        return ErrorValue("%s", kNoLookFiles);
    }
    storeLookParameterFile(path);
    return ErrorValue();
}

ErrorValue ZariRarDecoderSettings::loadLookParameterFile(const char* path) {
    if (!(processingVersion >= 4.0)) {
        return ErrorValue("%s", kNoLookFiles);
    }
    // The path is stored before reading, so it stays set when the read fails, and the look values
    // are then left as they were.
    storeLookParameterFile(path);
    ZariRarPrivate::TorvaLookFile file;
    const ::ErrorValue read = file.read(path);
    if (read.isError()) {
        return ZariRarPrivate::toExported(read);
    }
    cdlSaturation = file.getSaturation();
    file.getPower(cdlPower[0], cdlPower[1], cdlPower[2]);
    file.getOffset(cdlOffset[0], cdlOffset[1], cdlOffset[2]);
    file.getSlope(cdlSlope[0], cdlSlope[1], cdlSlope[2]);
    file.getPrinterLights(printerLights[0], printerLights[1], printerLights[2]);
    int rows = 0;
    int cols = 0;
    const unsigned short* table = file.getToneMapLut(rows, cols);
    std::unique_ptr<unsigned short[]> lut;
    if (table != nullptr && rows > 0 && cols > 0) {
        // The reader checked the size; copied channel by channel, whatever
        // the table's stride.
        const ZMlut<unsigned short>& tones = file.toneMapTable();
        const size_t depth = static_cast<size_t>(rows);
        // The copy holds the channels one after another, channel c starting at c times rows: 4096
        // rows by 3 columns give 12288 entries.
        lut.reset(new unsigned short[depth * static_cast<size_t>(cols)]);
        for (int c = 0; c < cols; ++c) {
            std::memcpy(lut.get() + c * depth, tones.channel(static_cast<uint32_t>(c)),
                        depth * sizeof(unsigned short));
        }
        lookLutApplied = true;
    }
    // Also called with an empty pointer when the file brings no table.
    replaceLookLut(std::move(lut), rows, cols);
    return ErrorValue();
}

}  // namespace ZariRar
