// LUT file contents: indexed text, value lists, XML LUT files, look files and
// the binary form, for every entry type and table size. Three bytes pick the
// reading; the rest is the file's content.
//
//   byte 0  bits 0-2  file mode (5-7 are unknown modes, read as plain files)
//           bit 3     auto-adjusting
//           bits 4-5  entry type: unsigned short, unsigned long, float, unsigned short
//           bit 6     16-bit tables: copy, then write and read back as binary and text
//   byte 1  bits 0-2  channels of the table before reading (0-7)
//           bits 3-4  name: "fuzz.lut", "fuzz.rawlut", "fuzz.BinLut", "fuzz.xml"
//   byte 2            depth before reading: 0-249, or 256 ... 65536 for 250-255
//
// Besides the sanitizers it checks that the XML nesting measured before
// parsing is what the parser then builds, and that written tables read back
// unchanged.

#include <tinyxml.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>

#include "core/BasicLogger.h"
#include "core/LutText.h"
#include "core/ZMlut.h"

namespace {

using Lut16 = ZMlut<unsigned short>;

struct Reading {
    int32_t fileMode;
    bool autoAdjust;
    bool roundTrip;
    uint32_t channels;
    uint32_t depth;
    const char* name;
};

void require(bool condition) {
    if (!condition) {
        abort();
    }
}

uint32_t treeDepth(const TiXmlNode& node) {
    uint32_t deepest = 0;
    for (const TiXmlNode* child = node.FirstChild(); child; child = child->NextSibling()) {
        deepest = std::max(deepest, treeDepth(*child));
    }
    return deepest + (node.ToElement() ? 1 : 0);
}

// The reader refuses XML nested deeper than the parser's stack allows; that
// bound holds only if the measure never falls below the parser's own depth.
// It walks the text as the parser does, so any difference is a fault.
void checkXmlDepth(const char* data, size_t size) {
    const LutText::PreparedXml xml = LutText::prepareXml(data, size);
    if (xml.depth > LutText::kMaxXmlDepth) {
        return;
    }
    TiXmlDocument document;
    document.Parse(xml.text.c_str(), nullptr, TIXML_ENCODING_LEGACY);
    require(treeDepth(document) == xml.depth);
}

template <typename T>
void checkTable(const ZMlut<T>& lut) {
    // The first and last entry of every channel must lie inside the table.
    volatile double sum = 0;
    for (uint32_t c = 0; c < lut.channels() && !lut.isEmpty(); ++c) {
        const auto* entries = lut.channel(c);
        sum = sum + static_cast<double>(entries[0]) + static_cast<double>(entries[lut.depth() - 1]);
    }
    ZMlut<T> copy(0, 0);
    require(!copy.assign(&lut).isError() || lut.isEmpty());
}

template <typename T>
ZMlut<T> read(const char* data, size_t size, const Reading& reading) {
    ZMlut<T> lut(reading.channels, reading.depth);
    // Failures are expected; the table must stay sound either way.
    const ErrorValue result =
        lut.readFileData(data, size, reading.name, reading.fileMode, reading.autoAdjust);
    checkTable(lut);
    return lut;
}

bool sameEntries(const Lut16& a, const Lut16& b) {
    if (a.channels() != b.channels() || a.depth() != b.depth()) {
        return false;
    }
    for (uint32_t c = 0; c < a.channels() && !a.isEmpty(); ++c) {
        if (!std::equal(a.channel(c), a.channel(c) + a.depth(), b.channel(c))) {
            return false;
        }
    }
    return true;
}

// A copy of the table written in both forms must read back as it was.
void roundTrip(const Lut16& lut) {
    const Lut16 copy(lut);
    require(sameEntries(copy, lut));
    std::ostringstream binary;
    require(copy.writeToStream(binary, true) == 0);
    Lut16 fromBinary(copy.channels(), copy.depth());
    require(!fromBinary.readFromString(binary.str(), true, false).isError());
    require(sameEntries(fromBinary, copy));

    const uint32_t channels = copy.channels();
    if (copy.depth() > 0 && (channels == 1 || channels == 3 || channels == 4)) {
        std::ostringstream text;
        require(copy.writeToStream(text, false) == 0);
        Lut16 fromText(channels, copy.depth());
        require(!fromText.readFromString(text.str(), false, true).isError());
        require(sameEntries(fromText, copy));
    }

    Lut16 resampled(0, 0);
    const ErrorValue interpolated = resampled.interpolate(copy, 17, Lut16::LINEAR);
    require(interpolated.isError() == copy.isEmpty());
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    BasicLogger::instance()->setAllLevels(false);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 3) {
        return 0;
    }
    static const char* const names[] = {"fuzz.lut", "fuzz.rawlut", "fuzz.BinLut", "fuzz.xml"};
    static const uint32_t largeDepths[] = {256, 1024, 4096, 16384, 65536, 65536};
    const Reading reading = {
        data[0] & 7,
        (data[0] & 8) != 0,
        (data[0] & 0x40) != 0,
        data[1] & 7u,
        data[2] < 250 ? data[2] : largeDepths[data[2] - 250],
        names[(data[1] >> 3) & 3],
    };
    const char* content = reinterpret_cast<const char*>(data + 3);
    const size_t contentSize = size - 3;

    if (reading.fileMode >= 2 && reading.fileMode <= 4) {
        checkXmlDepth(content, contentSize);
    }
    switch ((data[0] >> 4) & 3) {
        case 1:
            read<unsigned long>(content, contentSize, reading);
            break;
        case 2:
            read<float>(content, contentSize, reading);
            break;
        default: {
            const Lut16 lut = read<unsigned short>(content, contentSize, reading);
            if (reading.roundTrip) {
                roundTrip(lut);
            }
            break;
        }
    }
    return 0;
}
