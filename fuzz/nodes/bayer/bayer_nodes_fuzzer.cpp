// A mosaic of up to 64 x 64 samples and settings from bytes, through one of
// the Bayer nodes (the debayering node with any of its methods): each frame
// gives an image or a clear error.
//
//   byte 0     node type (the plug-in's list, modulo its length)
//   byte 1     debayer method (modulo 16) or the node's own choice
//   byte 2     bit 0 border handling, bit 1 shared input, bit 2 disabled,
//              bits 3-4 image bit depth (12, 14, 16, 10)
//   byte 3     threshold; byte 4 stripe overlap (signed); byte 5 thread count (1-3)
//   byte 6     pattern index (0-4, 4 an invalid text); byte 7 proxy factor (signed)
//   bytes 8-9  rows (1-64), columns (1-64)
//   the rest   samples, two bytes each, repeated when short

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "core/BasicLogger.h"
#include "framework/NodeImgProcRoot.h"
#include "framework/tests/support/SourceNodes.h"
#include "nodes/bayer/BayerSensorPlugin.h"

namespace {

using Image = NodePortOutImg::Image;

using Source = kestrune_test::ImageSource;

uint8_t byteAt(const uint8_t* data, size_t size, size_t i) {
    return i < size ? data[i] : 0;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    BasicLogger::instance()->setAllLevels(false);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const BayerSensorPlugin plugin;
    const std::vector<const char*> types = plugin.getNodeTypes();
    const std::string type = types[byteAt(data, size, 0) % types.size()];
    std::unique_ptr<Node> node(plugin.createCpuNode(type, ElementIdHashedString(type, "f"),
                                                    Brovik::ImgAlignment(), nullptr));
    auto& monadic = dynamic_cast<NodeImgProcMonadic&>(*node);
    auto send = [&](const char* name, boost::any value) {
        static_cast<void>(node->receiveMsg(NamedValue(name, std::move(value))));
    };

    const uint8_t flags = byteAt(data, size, 2);
    static const char* const patterns[] = {"grbg", "rggb", " gbrg\t", "BGGR", "rgbg"};
    const char* pattern = patterns[byteAt(data, size, 6) % 5];
    const std::vector<std::string> methods = debayerMethodNames();
    const uint8_t choice = byteAt(data, size, 1);
    if (type == "debayering") {
        static const int depths[] = {12, 14, 16, 10};
        send("DebayerMethod", methods[choice % methods.size()]);
        send("borderhandling", (flags & 1) != 0);
        send("ImageBitDepth", depths[(flags >> 3) & 3]);
        send("threshold", static_cast<int>(byteAt(data, size, 3)));
        send("setStripeOverlap", static_cast<int>(static_cast<int8_t>(byteAt(data, size, 4))));
        send("setNumCpuThreads", 1 + byteAt(data, size, 5) % 3);
        send("setThreadingModel", std::string("None"));
    } else if (type == "BayerProxy") {
        send("Method", std::string(choice % 2 == 0 ? "NN" : "reduce"));
        send("Factor", static_cast<int>(static_cast<int8_t>(byteAt(data, size, 7))));
    } else if (type == "BayerDeadPixel") {
        send("method", std::string(BayerDeadPixelNodeBase::kMethodNames[choice % 7]));
        send("pattern", std::string(pattern));
    } else if (type == "Bayering") {
        send("Pattern", std::string(pattern));
        send("R-G Gain", static_cast<double>(choice) / 64.0);
        send("B-G Offset", static_cast<int>(static_cast<int8_t>(byteAt(data, size, 3))) * 64);
    } else {
        send("pattern", std::string(pattern));
    }
    if ((flags & 4) != 0) {
        send("disable", true);
    }

    const int32_t rows = 1 + byteAt(data, size, 8) % 64;
    const int32_t cols = 1 + byteAt(data, size, 9) % 64;
    const int32_t colors = type == "Bayering" ? 3 : 1;
    Image image(colors, rows, cols, Brovik::ImgAlignment(), Oxel::Memory::StandardMemAllocator());
    const uint8_t* samples = size > 10 ? data + 10 : nullptr;
    const size_t available = size > 10 ? size - 10 : 0;
    size_t at = 0;
    for (int32_t k = 0; k < colors; ++k) {
        for (int32_t r = 0; r < rows; ++r) {
            for (int32_t c = 0; c < cols; ++c) {
                unsigned short value = 0;
                if (available >= 2) {
                    value = static_cast<unsigned short>(samples[at % available] |
                                                        samples[(at + 1) % available] << 8);
                    at += 2;
                }
                image.color(k).row(r)[c] = value;
            }
        }
    }
    Source source;
    source.outPort.setImage(image);
    monadic.inPort.connect(&source.outPort);
    monadic.inPort.sharedInput = (flags & 2) != 0;
    for (int frame = 0; frame < 2; ++frame) {
        try {
            node->process(nullptr, nullptr);
        } catch (const ErrorValue&) {
        }
    }
    monadic.inPort.connectedPort = nullptr;
    return 0;
}
