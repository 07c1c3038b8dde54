// Frames from outside: the input is a whole frame. It goes through the memory
// header reader, the file header reader (over the same bytes) and the sample
// checks a decoder makes before it reads samples; frames that pass are
// unpacked or copied, so any sample read outside the frame shows.
//
// Besides the sanitizers it checks that both readers agree on current
// headers, that a look LUT block is taken only whole, that metadata copies
// compare equal, and that the sample block lies inside the frame.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "api/FrameSamples.h"
#include "api/RawImageMetadata.h"
#include "api/Unpacker.h"

namespace {

void require(bool condition) {
    if (!condition) {
        abort();
    }
}

ZariRar::ErrorValue readThroughFile(ZariRar::RawImageMetadata& meta, const uint8_t* data,
                                    size_t size) {
    // fmemopen refuses an empty buffer; an empty file reads nothing either way.
    std::vector<uint8_t> copy(data, data + size);
    copy.push_back(0);
    FILE* file = fmemopen(copy.data(), size == 0 ? 1 : size, "rb");
    require(file != nullptr);
    if (size == 0) {
        fgetc(file);
    }
    const ZariRar::ErrorValue result = ZariRar::readFileHeaderFromFile(meta, file);
    fclose(file);
    return result;
}

void readSamples(const ZariRar::RawImageMetadata& meta, const uint8_t* data, size_t size) {
    ZariRarPrivate::FrameSamples samples;
    if (ZariRarPrivate::locateFrameSamples(meta.oxelFileHeader(), size, samples).isError()) {
        return;
    }
    require(samples.start <= size && samples.bytes <= size - samples.start);
    std::vector<uint16_t> out(samples.sampleCount());
    if (samples.dataType == ZariRarPrivate::kPacked12Bit) {
        ZariRarPrivate::unpack12To16(data + samples.start, out.data(),
                                     static_cast<int32_t>(samples.width),
                                     static_cast<int32_t>(samples.height));
        for (uint16_t s : out) {
            require(s <= 0xFFF);
        }
    } else {
        require(samples.bytes == 2 * out.size());
        std::memcpy(out.data(), data + samples.start, samples.bytes);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    ZariRar::RawImageMetadata fromMemory;
    const ZariRar::ErrorValue memoryResult =
        ZariRar::readFileHeaderFromMemory(fromMemory, reinterpret_cast<const char*>(data), size);
    ZariRar::RawImageMetadata fromFile;
    const ZariRar::ErrorValue fileResult = readThroughFile(fromFile, data, size);

    const bool current =
        size >= ZariRarMeta::kHeaderSize && fromMemory.oxelFileHeader().version == 3;
    if (current) {
        require(memoryResult.isError() == fileResult.isError());
        require(fromMemory == fromFile);
    }
    for (const ZariRar::RawImageMetadata* meta : {&fromMemory, &fromFile}) {
        if (meta->lookLut() != nullptr) {
            require(meta->lookLutBytes() == int(ZariRarMeta::kLookLutBlockSize));
            std::vector<unsigned short> entries(ZariRarMeta::kLookLutEntries);
            ZariRar::unpackLookLut(reinterpret_cast<const unsigned char*>(meta->lookLut()),
                                   entries.data());
        }
        const ZariRar::RawImageMetadata copy(*meta);
        require(copy == *meta && copy.compareByContentInformation(*meta));
    }
    if (!memoryResult.isError()) {
        readSamples(fromMemory, data, size);
    }
    return 0;
}
