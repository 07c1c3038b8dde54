// Frames from outside: the input is a whole frame. It goes through the memory
// header reader, the file header reader (over the same bytes) and the sample
// checks a decoder makes before it reads samples; frames that pass are
// unpacked or copied, so any sample read outside the frame shows.
//
// Besides the sanitizers it checks that both readers agree on current
// headers, that a look LUT block is taken only whole, that metadata copies
// compare equal, and that the sample block lies inside the frame. The
// settings a host takes from each header are validated and used for the
// colour science, and a look LUT they take has its documented shape. The
// three graph editors run on the settings of every header that is taken and
// validates: each edited description parses and holds no "nan" or "inf".
//
// Each frame is also read by one decoder over stand-in node plug-ins: it
// refuses exactly the frames the header and sample checks refuse, with their
// texts, returns an image of the frame's size for the others, and stays
// usable from frame to frame.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include <tinyxml.h>

#include <string>

#include "api/FrameSamples.h"
#include "api/GraphEditors.h"
#include "api/RawImageMetadata.h"
#include "api/Unpacker.h"
#include "api/ZariRarDecoder.h"
#include "api/ZariRarDecoderSettings.h"
#include "api/tests/support/HandlerFixtures.h"
#include "core/MemoryManager.h"
#include "xml-text/XmlText.h"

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

void editGraphs(const ZariRar::ZariRarDecoderSettings& settings) {
    static const ZariRarPrivate::GraphFragments fragments =
        ZariRarPrivate::decipherGraphFragments();
    using Editor = std::string (*)(const ZariRarPrivate::GraphFragments&,
                                   const ZariRar::ZariRarDecoderSettings&, int, const std::string&,
                                   const std::string&);
    for (Editor editor : {ZariRarPrivate::parameteriseGraphV1, ZariRarPrivate::parameteriseGraphV3,
                          ZariRarPrivate::parameteriseGraphV4}) {
        std::string text;
        try {
            text = editor(fragments, settings, 3, "shared-pthread-pool", "0x1");
        } catch (const ZariRar::ErrorValue&) {
            continue;
        }
        TiXmlDocument document;
        xmltext::parse(document, text.c_str());
        require(!document.Error() && document.FirstChildElement("ipgraph") != nullptr);
        require(text.find("nan") == std::string::npos && text.find("inf") == std::string::npos);
    }
}

void developSettings(const ZariRar::RawImageMetadata& meta) {
    ZariRar::ZariRarDecoderSettings settings;
    const ZariRar::ErrorValue taken = settings.setFromFileHeader(meta);
    if (settings.getLookLut() != nullptr) {
        require(settings.getLookLutDepth() == int(ZariRarMeta::kLookLutEntries) &&
                settings.getLookLutNoOfChannels() == 1);
        for (unsigned i = 0; i < ZariRarMeta::kLookLutEntries; ++i) {
            require(settings.getLookLut()[i] <= 0xFFF);
        }
    }
    const ZariRar::ErrorValue valid = settings.validate();
    double r = 0;
    double g = 0;
    double b = 0;
    const ZariRar::ErrorValue gains = settings.calcWhiteBalanceGainFactors(
        r, g, b, settings.getCorrelatedColorTemperature(), settings.getGreenMagentaTint());
    if (!taken.isError() && !valid.isError()) {
        editGraphs(settings);
    }
    if (!taken.isError() && !valid.isError() && !gains.isError()) {
        double cct = 0;
        double tint = 0;
        bool outOfRange = false;
        settings.getWhiteBalance(r, g, b);
        const ZariRar::ErrorValue derived = settings.calcCCT(cct, tint, outOfRange, r, g, b);
        (void)derived;
    }
    const ZariRar::ZariRarDecoderSettings copy(settings);
    (void)(copy == settings);
}

void decodeFrame(const ZariRar::RawImageMetadata& meta, bool headerRead, const uint8_t* data,
                 size_t size) {
    // The process-wide services the decoder uses are made first, so that they
    // are destroyed after it when the process ends.
    static Oxel::Memory::MemoryManager& memory = Oxel::Memory::MemoryManager::instance();
    static_cast<void>(memory);
    static kestrune_test::ScopedFixtureResources fixtures;
    static ZariRar::ZariRarImageDecoder decoder;
    ZariRar::RgbImageData rgb;
    const ZariRar::ErrorValue read = decoder.read(rgb, data, size);
    if (size < ZariRarMeta::kHeaderSize || !headerRead) {
        require(read.isError());
        return;
    }
    ZariRarPrivate::FrameSamples samples;
    const ZariRar::ErrorValue located =
        ZariRarPrivate::locateFrameSamples(meta.oxelFileHeader(), size, samples);
    if (located.isError()) {
        require(read.isError() && std::strcmp(read.getMsg(), located.getMsg()) == 0);
        return;
    }
    require(!read.isError());
    require(rgb.width() == int(samples.width) && rgb.height() == int(samples.height));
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
    developSettings(fromMemory);
    developSettings(fromFile);
    decodeFrame(fromMemory, !memoryResult.isError(), data, size);
    return 0;
}
