// Messages for the image input node made from bytes, with frames run between
// them: a frame that succeeds publishes exactly the buffer it was given, plane
// after plane, and one that fails says so.
//
//   per step, until the bytes run out (at most 32 steps):
//     one byte: what to do (modulo 8): "setInputImage", "setWidth",
//               "setHeight", "setColorPlanes", the root's "mode", an unknown
//               name, run a frame, forget the buffer (releaseInput)
//     one byte: the value's kind, then its bytes: a pointer into the target's
//               buffer (offset 0-3), a null pointer, an int of one byte, an
//               int of four, a bool, a double, a text of 0-8 bytes
//   then one more frame.
//
// The target's buffer holds 127 x 127 samples in 3 planes; a frame whose
// layout reaches beyond it still runs (the node maps without reading) and may
// be refused, but only one inside it must be published and is compared.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "core/BasicLogger.h"
#include "nodes/input/ImageInput.h"
#include "support/NodeInputFuzzing.h"

namespace {

using kestrune_fuzz::FuzzedBytes;

constexpr size_t kBufferSamples = 3 * 127 * 127 + 3;

std::vector<unsigned short>& buffer() {
    static std::vector<unsigned short> samples = [] {
        std::vector<unsigned short> made(kBufferSamples);
        for (size_t i = 0; i < made.size(); ++i) {
            made[i] = static_cast<unsigned short>(i * 40503u >> 3);
        }
        return made;
    }();
    return samples;
}

const char* const kNames[] = {"setInputImage", "setWidth", "setHeight", "setColorPlanes",
                              "mode",          "unknown"};

// What the node holds after the messages it took, as its contract says.
struct Expected {
    const unsigned short* image = nullptr;
    int64_t width = 0;
    int64_t height = 0;
    int64_t planes = 1;
};

boost::any valueFromBytes(FuzzedBytes& bytes) {
    switch (bytes.next() % 7) {
        case 0:
            return buffer().data() + bytes.next() % 4;
        case 1:
            return static_cast<unsigned short*>(nullptr);
        case 2:
            return static_cast<int>(static_cast<int8_t>(bytes.next()));
        case 3: {
            uint32_t value = 0;
            bytes.read(&value, sizeof value);
            return static_cast<int>(value);
        }
        case 4:
            return (bytes.next() & 1) != 0;
        case 5:
            return static_cast<double>(static_cast<int8_t>(bytes.next()));
        default:
            return bytes.text(bytes.next() % 9);
    }
}

void take(Expected& expected, const std::string& name, const boost::any& value) {
    if (name == "setInputImage") {
        if (unsigned short* const* pointer = boost::any_cast<unsigned short*>(&value)) {
            if (*pointer != nullptr) {
                expected.image = *pointer;
            }
        }
        return;
    }
    const int* number = boost::any_cast<int>(&value);
    if (number == nullptr) {
        return;
    }
    if (name == "setWidth") {
        expected.width = *number;
    } else if (name == "setHeight") {
        expected.height = *number;
    } else if (name == "setColorPlanes") {
        expected.planes = *number;
    }
}

void require(bool condition) {
    if (!condition) {
        std::abort();
    }
}

void runFrame(ImageInputCpuNode& node, const Expected& expected) {
    const bool usable = expected.image != nullptr && expected.width > 0 && expected.height > 0 &&
                        (expected.planes == 1 || expected.planes == 3);
    const int64_t planeSamples = expected.width * expected.height;
    const int64_t offset = usable ? expected.image - buffer().data() : 0;
    // A layout as large as the address space may be refused by the mapping;
    // one that fits the buffer must be published. Sizes from messages can
    // make planes x samples overflow, so the room is divided instead.
    const bool fits = usable && offset <= int64_t(kBufferSamples) &&
                      planeSamples <= (int64_t(kBufferSamples) - offset) / expected.planes;
    try {
        node.process(&node.outPort, nullptr);
    } catch (const ErrorValue&) {
        require(!fits);
        return;
    }
    require(usable);
    const NodePortOutImg::Image& image = node.outPort.image;
    require(image.colors() == expected.planes && image.rows() == expected.height &&
            image.cols() == expected.width);
    if (!fits) {
        return;
    }
    for (int32_t k = 0; k < image.colors(); ++k) {
        for (int32_t r = 0; r < image.rows(); ++r) {
            const unsigned short* row = image.color(k).row(r);
            require(row == expected.image + k * planeSamples + r * expected.width);
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    BasicLogger::instance()->setAllLevels(false);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzedBytes bytes(data, size);
    ImageInputCpuNode node(ElementIdHashedString("ImageInput", "ImageInput"),
                           Brovik::ImgAlignment(), nullptr);
    Expected expected;
    for (int step = 0; step < 32 && bytes.restSize() > 0; ++step) {
        const uint8_t action = bytes.next() % 8;
        if (action == 6) {
            runFrame(node, expected);
            continue;
        }
        if (action == 7) {
            node.releaseInput();
            expected.image = nullptr;
            continue;
        }
        const std::string name = kNames[action];
        const boost::any value = valueFromBytes(bytes);
        static_cast<void>(node.receiveMsg(NamedValue(name, value)));
        take(expected, name, value);
    }
    runFrame(node, expected);
    return 0;
}
