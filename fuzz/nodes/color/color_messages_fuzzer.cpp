// Messages and an image made from bytes, for every CPU colour node.
//
//   byte 0        node type (the plug-in's list, modulo its length)
//   byte 1        message count (modulo 16); per message:
//                   one byte: the type's parameter row; one byte: value kind
//                   (declared type, int, double, bool, text); the value's bytes
//                   (int 4, double 8 raw bits, bool 1, text a length byte and
//                   up to 8 characters)
//   next byte     bit 0: copy mode; bit 1: disabled
//   next 3 bytes  colours (0-4), rows (0-8), columns (0-9)
//   the rest      samples, two bytes each, repeated when short
// The thread count stays 1; the threading model may be any text.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "core/BasicLogger.h"
#include "core/MemAllocator.h"
#include "framework/NodeImgProcRoot.h"
#include "support/NodeInputFuzzing.h"
#include "nodes/color/ColorNodesPlugin.h"

namespace {

using kestrune_fuzz::Image;

using Bytes = kestrune_fuzz::FuzzedBytes;

boost::any valueOf(Bytes& bytes, uint32_t type) {
    switch (type) {
        case MessageTypeInt: {
            int32_t value = 0;
            bytes.read(&value, sizeof value);
            return value;
        }
        case MessageTypeDouble: {
            double value = 0;
            bytes.read(&value, sizeof value);
            return value;
        }
        case MessageTypeBool:
            return (bytes.next() & 1) != 0;
        default: {
            std::string text(bytes.next() % 9, '\0');
            bytes.read(text.data(), text.size());
            return text;
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    BasicLogger::instance()->setAllLevels(false);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Bytes bytes(data, size);
    const auto& types = ColorNodesPlugin::nodeTypes();
    const ColorNodeType& type = types[bytes.next() % types.size()];
    ColorNodesPlugin plugin;
    std::unique_ptr<Node> node(plugin.createCpuNode(
        type.name(), ElementIdHashedString(type.name(), "f"), Brovik::ImgAlignment(), nullptr));
    auto& monadic = dynamic_cast<NodeImgProcMonadic&>(*node);
    static_cast<void>(node->receiveMsg(NamedValue("setThreadingModel", std::string("None"))));

    const int messages = bytes.next() % 16;
    for (int m = 0; m < messages; ++m) {
        const DeclaredParameterRow& row = type.rows()[bytes.next() % type.rows().size()];
        const uint8_t kind = bytes.next() % 5;
        const uint32_t valueType = kind == 0 ? row.type : kind - 1u;
        boost::any value = valueOf(bytes, valueType);
        if (row.message == "setNumCpuThreads") {
            continue;
        }
        static_cast<void>(node->receiveMsg(NamedValue(row.message, value)));
    }

    const uint8_t flags = bytes.next();
    if ((flags & 2) != 0) {
        static_cast<void>(node->receiveMsg(NamedValue("disable", true)));
    }
    const Image image = kestrune_fuzz::imageFromBytes(bytes);
    kestrune_fuzz::ImageSource source;
    source.outPort.setImage(image);
    kestrune_fuzz::processTwoFrames(monadic, source, (flags & 1) != 0);
    return 0;
}
