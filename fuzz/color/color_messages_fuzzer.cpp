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
#include <cstring>
#include <memory>
#include <string>

#include "core/BasicLogger.h"
#include "core/MemAllocator.h"
#include "framework/NodeImgProcRoot.h"
#include "nodes/color/ColorNodesPlugin.h"

namespace {

using Image = NodePortOutImg::Image;

// A root node that computes nothing and never asks to run; its out port only carries the fuzzed
// image into the node under test.
class Source : public NodeImgProcRootMonadic {
public:
    Source()
        : NodeImgProcRootMonadic(ElementIdHashedString("Source", "s"), Brovik::ImgAlignment(),
                                 nullptr) {}
    void inputManagerAttached() override {}
    bool wantsRun() override { return false; }

protected:
    void compute(NodePortOut*, const NodeProcessInfo*) override {}
};

// Reads the input front to back; past the end it yields zeros, so a short input still gives every
// later field a value.
class Bytes {
public:
    Bytes(const uint8_t* data, size_t size) : data_(data), size_(size) {}
    uint8_t next() { return position_ < size_ ? data_[position_++] : 0; }
    void read(void* target, size_t count) {
        auto* out = static_cast<uint8_t*>(target);
        for (size_t i = 0; i < count; ++i) {
            out[i] = next();
        }
    }
    const uint8_t* rest() const { return data_ + position_; }
    size_t restSize() const { return size_ - std::min(position_, size_); }

private:
    const uint8_t* data_;
    size_t size_;
    size_t position_ = 0;
};

// Reads one message value of the given type from the bytes: an int takes 4 bytes, a double 8 raw
// bits (so NaN and infinity can occur), a bool the low bit of one byte, and any other type becomes
// text whose length byte is taken modulo 9, e.g. a length byte of 20 gives 2 characters.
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

// Every log level is turned off once, before the first input, so refused messages do not flood the
// output.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
    BasicLogger::instance()->setAllLevels(false);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Bytes bytes(data, size);
    const auto& types = ColorNodesPlugin::nodeTypes();
    // The first byte is taken modulo the list's length, e.g. byte 7 over 5 types picks the type at
    // index 2.
    const ColorNodeType& type = types[bytes.next() % types.size()];
    ColorNodesPlugin plugin;
    std::unique_ptr<Node> node(plugin.createCpuNode(
        type.name, ElementIdHashedString(type.name, "f"), Brovik::ImgAlignment(), nullptr));
    // A reference dynamic_cast throws std::bad_cast for a node that is not monadic.
    auto& monadic = dynamic_cast<NodeImgProcMonadic&>(*node);
    static_cast<void>(node->receiveMsg(NamedValue("setThreadingModel", std::string("None"))));

    const int messages = bytes.next() % 16;
    for (int m = 0; m < messages; ++m) {
        const ColorParameterRow& row = type.rows[bytes.next() % type.rows.size()];
        const uint8_t kind = bytes.next() % 5;
        // Kind 0 sends the row's declared type; kinds 1 to 4 send type numbers 0 to 3 whatever the
        // row declares, so a row can get a value of another type.
        const uint32_t valueType = kind == 0 ? row.type : kind - 1u;
        boost::any value = valueOf(bytes, valueType);
        // The value is still read before the skip, so the bytes after it keep their place while
        // the thread count stays 1.
        if (std::strcmp(row.message, "setNumCpuThreads") == 0) {
            continue;
        }
        static_cast<void>(node->receiveMsg(NamedValue(row.message, value)));
    }

    const uint8_t flags = bytes.next();
    if ((flags & 2) != 0) {
        static_cast<void>(node->receiveMsg(NamedValue("disable", true)));
    }
    const int32_t colors = bytes.next() % 5;
    const int32_t rows = bytes.next() % 9;
    const int32_t cols = bytes.next() % 10;
    Image image;
    // With 0 colours the image stays default-made; 0 rows or 0 columns gives planes with no
    // samples.
    if (colors > 0) {
        image =
            Image(colors, rows, cols, Brovik::ImgAlignment(), Oxel::Memory::StandardMemAllocator());
        const uint8_t* samples = bytes.rest();
        const size_t available = bytes.restSize();
        size_t at = 0;
        for (int32_t c = 0; c < image.colors(); ++c) {
            for (int32_t r = 0; r < image.rows(); ++r) {
                for (int32_t x = 0; x < image.cols(); ++x) {
                    unsigned short value = 0;
                    // Samples wrap around the remaining bytes: with 3 left, the first sample is b0
                    // | b1 << 8 and the second b2 | b0 << 8; with fewer than 2 left every sample
                    // is 0.
                    if (available >= 2) {
                        value = static_cast<unsigned short>(samples[at % available] |
                                                            samples[(at + 1) % available] << 8);
                        at += 2;
                    }
                    image.color(c).row(r)[x] = value;
                }
            }
        }
    }
    Source source;
    source.outPort.setImage(image);
    monadic.inPort.connect(&source.outPort);
    monadic.inPort.sharedInput = (flags & 1) != 0;
    // Two runs, so the second sees whatever state the first left in the node; errors thrown as
    // ErrorValue are expected and swallowed.
    for (int frame = 0; frame < 2; ++frame) {
        try {
            node->process(nullptr, nullptr);
        } catch (const ErrorValue&) {
        }
    }
    // The source is declared after the node and so is destroyed first; clearing the port's pointer
    // keeps the node from holding a pointer to it.
    monadic.inPort.connectedPort = nullptr;
    return 0;
}
