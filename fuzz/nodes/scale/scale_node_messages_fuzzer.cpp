// Messages and images for the resize, paste and overlay nodes made from bytes,
// then one frame. Plane memory is capped at 1 MiB a block, so a large size
// ends in an allocation failure; every run ends in an image or an error.
//
//   byte 0        node type: resample, ResampleByScale, Paste, Overlay (modulo 4)
//   byte 1        message count (modulo 16), then per message:
//                   one byte: the name (modulo the node's names)
//                   one byte: the value's kind (int of one byte, int of four,
//                   bool, text, AOI, double), then its bytes
//   next byte     bit 0: connect in0 (overlay), bit 1: connect in1 (overlay)
//   per image     colours (0-5), rows (0-64), columns (0-64), then the samples,
//                 two bytes each, repeated when short; overlay reads two images

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "core/BasicLogger.h"
#include "core/MemAllocator.h"
#include "nodes/paste/OverlayNodes.h"
#include "nodes/paste/PasteNodes.h"
#include "nodes/paste/PastePlugin.h"
#include "nodes/resize/NodeImgProcResize.h"
#include "nodes/resize/ResizePlugin.h"
#include "support/NodeInputFuzzing.h"

namespace {

using kestrune_fuzz::FuzzedBytes;
using kestrune_fuzz::Image;

const char* const kTypes[] = {"resample", "ResampleByScale", "Paste", "Overlay"};

const std::vector<std::string> kResizeNames{"setOutputImgWidth",
                                            "setOutputImgHeight",
                                            "setScaleFractionNumerator",
                                            "setScaleFractionDenominator",
                                            "setScaleAnamorph",
                                            "setMethod",
                                            "setMethodByName",
                                            "setInputAOI",
                                            "setFor83DownSampling",
                                            "setNumCpuThreads",
                                            "setThreadingModel",
                                            "setThreadingGroupId",
                                            "disable",
                                            "unknown"};
const std::vector<std::string> kPasteNames{"setXSize",       "setYSize",      "setXOffset",
                                           "setYOffset",     "setBgColorRed", "setBgColorGreen",
                                           "setBgColorBlue", "disable",       "unknown"};
const std::vector<std::string> kOverlayNames{"setBlendfactorAsPercent", "setXOffset", "setYOffset",
                                             "unknown"};
const char* const kTexts[] = {"bilinear", "NN",      "cspline",     "bicubic",
                              "None",     "default", "pthread-pool"};

int32_t readInt32(FuzzedBytes& bytes) {
    uint32_t value = 0;
    bytes.read(&value, sizeof value);
    return static_cast<int32_t>(value);
}

boost::any valueFromBytes(FuzzedBytes& bytes) {
    switch (bytes.next() % 6) {
        case 0:
            return static_cast<int>(static_cast<int8_t>(bytes.next()));
        case 1:
            return static_cast<int>(readInt32(bytes));
        case 2:
            return (bytes.next() & 1) != 0;
        case 3: {
            const uint8_t pick = bytes.next();
            if (pick < 7 * 32) {
                return std::string(kTexts[pick % 7]);
            }
            return bytes.text(bytes.next() % 9);
        }
        case 4: {
            Brovik::AOI area;
            area.y = static_cast<int8_t>(bytes.next());
            area.h = static_cast<int8_t>(bytes.next());
            area.x = static_cast<int8_t>(bytes.next());
            area.w = static_cast<int8_t>(bytes.next());
            return area;
        }
        default:
            return static_cast<double>(static_cast<int8_t>(bytes.next()));
    }
}

// A frame that succeeds must leave an image on the out port; a disabled node
// hands on whatever its input was.
void runFrame(Node& node, NodePortOutImg& out, bool passesThrough) {
    try {
        node.process(&out, nullptr);
    } catch (const ErrorValue&) {
        return;
    }
    if (passesThrough) {
        return;
    }
    if (out.image.colors() < 1 || out.image.rows() < 1 || out.image.cols() < 1) {
        std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    BasicLogger::instance()->setAllLevels(false);
    kestrune_fuzz::capPlaneMemory();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzedBytes bytes(data, size);
    const uint8_t kind = bytes.next() % 4;
    const char* type = kTypes[kind];
    std::unique_ptr<Node> node;
    if (kind < 2) {
        node.reset(NodeImgProcResizePlugin().createCpuNode(type, ElementIdHashedString(type, "f"),
                                                           Brovik::ImgAlignment(), nullptr));
    } else {
        node.reset(PasteNodesPlugin().createCpuNode(type, ElementIdHashedString(type, "f"),
                                                    Brovik::ImgAlignment(), nullptr));
    }
    const std::vector<std::string>& names = kind < 2    ? kResizeNames
                                            : kind == 2 ? kPasteNames
                                                        : kOverlayNames;
    const int count = bytes.next() % 16;
    for (int i = 0; i < count; ++i) {
        const std::string& name = names[bytes.next() % names.size()];
        static_cast<void>(node->receiveMsg(NamedValue(name, valueFromBytes(bytes))));
    }
    const uint8_t ports = bytes.next();

    kestrune_fuzz::ImageSource source0;
    kestrune_fuzz::ImageSource source1;
    source0.outPort.setImage(kestrune_fuzz::imageUpTo64FromBytes(bytes));
    if (kind < 3) {
        auto& monadic = dynamic_cast<NodeImgProcMonadic&>(*node);
        monadic.inPort.connect(&source0.outPort);
        runFrame(monadic, monadic.outPort, monadic.isDisabled());
        monadic.inPort.connectedPort = nullptr;
        return 0;
    }
    source1.outPort.setImage(kestrune_fuzz::imageUpTo64FromBytes(bytes));
    auto& overlay = dynamic_cast<OverlayCpuNode&>(*node);
    if ((ports & 1) != 0) {
        overlay.inPort0.connect(&source0.outPort);
    }
    if ((ports & 2) != 0) {
        overlay.inPort1.connect(&source1.outPort);
    }
    runFrame(overlay, overlay.outPort, false);
    overlay.inPort0.connectedPort = nullptr;
    overlay.inPort1.connectedPort = nullptr;
    return 0;
}
