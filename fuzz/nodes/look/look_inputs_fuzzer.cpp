// The outside inputs of the look nodes made from bytes: a frame header datum,
// a triplet text and an in-memory LUT file, then one frame of a look node.
//
//   byte 0        node type: ColorDecisionList, ColorDecisionListVyd,
//                 PrinterLights, TorvaLookToneMapLut (modulo 4)
//   bytes 1-36    the header's grade floats (bytes 256..291 of the record); the
//                 first four are also the tone map's "Asa"
//   next byte     bit 0: copy mode; bit 1: source mode "Header"; bit 2:
//                 saturation on; bit 3: the datum holds another type
//   next byte     triplet length (modulo 33), then its characters; sent as
//                 every triplet message of the node
//   next byte     LUT file kind (text, ".rawlut", look XML), then two bytes of
//                 length and the file's bytes
//   next 3 bytes  colours (0-4), rows (0-8), columns (0-9)
//   the rest      samples, two bytes each, repeated when short

#include <boost/shared_ptr.hpp>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>

#include "core/BasicLogger.h"
#include "core/MemAllocator.h"
#include "core/MetaDataMap.h"
#include "core/OxelFileHeaderV3.h"
#include "framework/NodeImgProcRoot.h"
#include "support/NodeInputFuzzing.h"
#include "nodes/look/LookPlugin.h"
#include "nodes/look/TorvaLookToneMapLutNodeBase.h"

namespace {

using kestrune_fuzz::Image;

using Bytes = kestrune_fuzz::FuzzedBytes;

const char* const kTypes[] = {"ColorDecisionList", "ColorDecisionListVyd", "PrinterLights",
                              "TorvaLookToneMapLut"};
const char* const kLutNames[] = {"fuzz.lut", "fuzz.rawlut", "fuzz.xml"};
const int32_t kLutModes[] = {0, 1, 3};

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    BasicLogger::instance()->setAllLevels(false);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Bytes bytes(data, size);
    const char* type = kTypes[bytes.next() % 4];
    LookPlugin plugin;
    std::unique_ptr<Node> node(plugin.createCpuNode(type, ElementIdHashedString(type, "f"),
                                                    Brovik::ImgAlignment(), nullptr));
    auto& monadic = dynamic_cast<NodeImgProcMonadic&>(*node);
    static_cast<void>(node->receiveMsg(NamedValue("setThreadingModel", std::string("None"))));

    boost::shared_ptr<ZariRarMeta::OxelFileHeaderV3> header(new ZariRarMeta::OxelFileHeaderV3());
    float grade[9];
    bytes.read(grade, sizeof grade);
    std::memcpy(reinterpret_cast<char*>(header.get()) + 256, grade, sizeof grade);
    int32_t asa = 0;
    std::memcpy(&asa, grade, sizeof asa);
    static_cast<void>(node->receiveMsg(NamedValue("Asa", static_cast<int>(asa % 100000))));

    const uint8_t flags = bytes.next();
    MetaDataMap metadata;
    if ((flags & 8) != 0) {
        metadata.set(new MetaDatum("OxelFileHeaderV3", std::string("not a header")));
    } else {
        metadata.set(new MetaDatum("OxelFileHeaderV3", header));
    }
    if ((flags & 2) != 0) {
        static_cast<void>(node->receiveMsg(NamedValue("sourceMode", std::string("Header"))));
    }
    if ((flags & 4) != 0) {
        static_cast<void>(node->receiveMsg(NamedValue("applySaturation", true)));
    }
    const std::string triplet = bytes.text(bytes.next() % 33);
    for (const char* name :
         {"setRgbSlope", "setRgbOffset", "setRgbPower", "setPrinterPointsTriplet"}) {
        static_cast<void>(node->receiveMsg(NamedValue(name, triplet)));
    }

    const uint8_t kind = bytes.next() % 3;
    const size_t length = bytes.next() | static_cast<size_t>(bytes.next()) << 8;
    const std::string file = bytes.text(std::min(length, bytes.restSize()));
    // Empty to start with: the file's own sizes decide (autoAdjust), and a default 3x65536
    // table would be allocated and cleared for nothing.
    ZMlut<unsigned short> lut(0, 0);
    if (!lut.readFileData(file.data(), file.size(), kLutNames[kind], kLutModes[kind], true)
             .isError()) {
        ZMlut<unsigned short> table(0, 0);
        try {
            TorvaLookToneMapLutNodeBase::tableFromFile(lut, table);
        } catch (const ErrorValue&) {
        }
    }

    const Image image = kestrune_fuzz::imageFromBytes(bytes);
    kestrune_fuzz::ImageSource source;
    source.outPort.setImage(image);
    source.outPort.setMetaData(metadata);
    kestrune_fuzz::processTwoFrames(monadic, source, (flags & 1) != 0);
    return 0;
}
