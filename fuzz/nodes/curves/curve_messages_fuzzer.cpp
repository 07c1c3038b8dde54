// Typed messages and look tables made from bytes, sent to every camera-curve
// CPU node, then one 4x3 frame through it.
//
//   byte 0      the node type (index into the plug-in's types)
//   then, per message until the bytes run out:
//     byte      the parameter (index into the type's declared names)
//     byte      the value type: 0 int, 1 double, 2 bool, 3 text, 4 look table
//     value     int: 4 bytes; double: 8 bytes; bool: 1 byte;
//               text: a length byte and that many bytes;
//               look table: a 2-byte depth (0 to 65535, + 1 channel) and
//               2 bytes per entry, as far as the bytes go
// The frame's samples are the last 12 pairs of bytes (or zeros).

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "core/BasicLogger.h"
#include "core/MemAllocator.h"
#include "framework/tests/support/SourceNodes.h"
#include "nodes/curves/CameraLutsPlugin.h"

namespace {

class Reader {
public:
    Reader(const uint8_t* data, size_t size) : data_(data), size_(size) {}
    bool empty() const { return offset_ >= size_; }
    uint8_t byte() { return offset_ < size_ ? data_[offset_++] : 0; }
    void bytes(void* out, size_t count) {
        auto* to = static_cast<uint8_t*>(out);
        for (size_t i = 0; i < count; ++i) {
            to[i] = byte();
        }
    }

private:
    const uint8_t* data_;
    size_t size_;
    size_t offset_ = 0;
};

using Producer = kestrune_test::ImageProducer;

boost::any valueFrom(Reader& reader) {
    switch (reader.byte() % 5) {
        case 0: {
            int32_t value;
            reader.bytes(&value, sizeof value);
            return static_cast<int>(value);
        }
        case 1: {
            double value;
            reader.bytes(&value, sizeof value);
            return value;
        }
        case 2:
            return (reader.byte() & 1) != 0;
        case 3: {
            std::string text(reader.byte(), '\0');
            reader.bytes(&text[0], text.size());
            return text;
        }
        default: {
            uint16_t depth;
            reader.bytes(&depth, sizeof depth);
            ZMlut<unsigned short> table(1, depth);
            for (uint32_t i = 0; i < depth && !reader.empty(); ++i) {
                uint16_t entry;
                reader.bytes(&entry, sizeof entry);
                table.channel(0)[i] = entry;
            }
            return table;
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool quiet = [] {
        if (BasicLogger* logger = BasicLogger::instance()) {
            logger->setAllLevels(false);
        }
        return true;
    }();
    static_cast<void>(quiet);
    static const CameraLutsPlugin plugin;
    static const std::vector<const char*> types = plugin.getNodeTypes();

    Reader reader(data, size);
    const char* type = types[reader.byte() % types.size()];
    std::unique_ptr<Node> node(plugin.createCpuNode(type, ElementIdHashedString(type, "fuzz"),
                                                    Brovik::ImgAlignment(), nullptr));
    auto* curve = dynamic_cast<NodeImgProcMonadic*>(node.get());
    if (curve == nullptr) {
        __builtin_trap();
    }
    MessageDeclarationMap declared;
    plugin.getParameters(type, declared);
    std::vector<std::string> names;
    for (const auto& entry : declared) {
        names.push_back(entry.first);
    }
    names.push_back("disable");

    // The frame takes the last 24 bytes.
    const size_t frameBytes = size >= 24 ? 24 : 0;
    Reader messages(data + 1, size > frameBytes + 1 ? size - frameBytes - 1 : 0);
    while (!messages.empty()) {
        const std::string& name = names[messages.byte() % names.size()];
        boost::any value = valueFrom(messages);
        // Keep runs short: a few threads, and look files only from a folder
        // that does not exist (a device path would never end).
        if (const int* threads = boost::any_cast<int>(&value);
            threads && name == "setNumCpuThreads") {
            value = *threads % 9;
        }
        if (const std::string* path = boost::any_cast<std::string>(&value);
            path && name == "lookLut") {
            value = path->empty() ? std::string() : "no-such-curve-folder/" + *path;
        }
        // The node answers every failure; nothing may escape.
        static_cast<void>(curve->receiveMsg(NamedValue(name, value)));
    }

    Producer producer;
    Brovik::img<unsigned short> frame(3, 4, 3, Brovik::ImgAlignment(),
                                      Oxel::Memory::StandardMemAllocator());
    for (int32_t c = 0; c < 3; ++c) {
        for (int32_t r = 0; r < 4; ++r) {
            for (int32_t x = 0; x < 3; ++x) {
                uint16_t sample = 0;
                if (frameBytes != 0) {
                    std::memcpy(&sample, data + size - frameBytes + ((r * 3 + x) % 12) * 2, 2);
                }
                frame.planes()[c].row(r)[x] = sample;
            }
        }
    }
    producer.out.setImage(frame);
    curve->inPort.connect(&producer.out);
    try {
        curve->process(&curve->outPort, nullptr);
    } catch (const ErrorValue&) {
        // A refused parameter fails the frame with a message: expected.
    }
    return 0;
}
