/*
 * Supports colour-node tests with deterministic pseudo-random or flat images, deep copies and
 * sample-by-sample comparison. It creates a monadic colour node by type name. It also runs a node
 * once, fed from a temporary source that holds a copy of the input, so the caller's image is never
 * touched. The run reports the copied output, whether the fed copy kept its samples and whether
 * the output uses the fed copy's first plane.
 */
#include "nodes/color/tests/support/ColorTestSupport.h"

#include <vector>

#include "core/MemAllocator.h"
#include "nodes/color/ColorNodesPlugin.h"

namespace kestrune_test {

// Scrambles the seed, then advances a linear congruential generator once per sample and keeps its
// top 16 bits, filling plane by plane and row by row; equal arguments give equal images.
Image patternImage(int32_t colors, int32_t rows, int32_t cols, uint32_t seed) {
    Image image(colors, rows, cols, Brovik::ImgAlignment(), Oxel::Memory::StandardMemAllocator());
    uint32_t state = seed * 2654435761u + 12345u;
    for (int32_t c = 0; c < colors; ++c) {
        for (int32_t r = 0; r < rows; ++r) {
            unsigned short* row = image.color(c).row(r);
            for (int32_t x = 0; x < cols; ++x) {
                state = state * 1664525u + 1013904223u;
                row[x] = static_cast<unsigned short>(state >> 16);
            }
        }
    }
    return image;
}

// One plane per listed value, each filled with it; an empty list gives an image with no colours.
Image flatImage(int32_t rows, int32_t cols, std::initializer_list<unsigned short> values) {
    const std::vector<unsigned short> list(values);
    const int32_t colors = static_cast<int32_t>(list.size());
    Image image(colors, rows, cols, Brovik::ImgAlignment(), Oxel::Memory::StandardMemAllocator());
    for (int32_t c = 0; c < colors; ++c) {
        image.color(c).fill(list[static_cast<size_t>(c)]);
    }
    return image;
}

// An image with no colours gives a default Image; otherwise new planes are allocated and copied
// one by one.
Image cloneImage(const Image& image) {
    if (image.colors() == 0) {
        return Image();
    }
    Image copy(image.colors(), image.rows(), image.cols(), Brovik::ImgAlignment(),
               Oxel::Memory::StandardMemAllocator());
    for (int32_t c = 0; c < image.colors(); ++c) {
        Brovik::matcopy(copy.color(c), image.color(c));
    }
    return copy;
}

// Different shapes compare unequal; otherwise it stops at the first differing sample.
bool sameSamples(const Image& a, const Image& b) {
    if (a.colors() != b.colors() || a.rows() != b.rows() || a.cols() != b.cols()) {
        return false;
    }
    for (int32_t c = 0; c < a.colors(); ++c) {
        for (int32_t r = 0; r < a.rows(); ++r) {
            for (int32_t x = 0; x < a.cols(); ++x) {
                if (a.color(c).row(r)[x] != b.color(c).row(r)[x]) {
                    return false;
                }
            }
        }
    }
    return true;
}

namespace {
// Detects in-place processing by comparing the first plane's data pointer; images with no colours
// never share.
bool sharesFirstPlane(const Image& a, const Image& b) {
    return a.colors() > 0 && b.colors() > 0 && a.color(0).data() == b.color(0).data();
}
}  // namespace

// Throws ErrorValue when the type is unknown or the node is not monadic; the unique_ptr still owns
// the node then and deletes it.
std::unique_ptr<NodeImgProcMonadic> makeColorNode(const std::string& type) {
    ColorNodesPlugin plugin;
    std::unique_ptr<Node> node(plugin.createCpuNode(type, ElementIdHashedString(type, "n"),
                                                    Brovik::ImgAlignment(), nullptr));
    auto* monadic = dynamic_cast<NodeImgProcMonadic*>(node.get());
    if (monadic == nullptr) {
        throw ErrorValue("no colour node of type '%s'", type.c_str());
    }
    // Ownership passes to the returned pointer only after the cast succeeded.
    static_cast<void>(node.release());
    return std::unique_ptr<NodeImgProcMonadic>(monadic);
}

// The node reads a copy, so inputKept reports whether processing changed that copy's samples;
// copyMode sets the port's sharedInput flag.
RunResult runNode(NodeImgProcMonadic& node, const Image& input, bool copyMode) {
    ImageSource source;
    const Image working = cloneImage(input);
    source.outPort.setImage(working);
    node.inPort.connect(&source.outPort);
    node.inPort.sharedInput = copyMode;
    // The source lives only for this run, also when the node throws.
    struct Disconnect {
        NodeImgProcMonadic& node;
        // Clears the link on every exit, because the source is a local that dies with this call.
        ~Disconnect() { node.inPort.connectedPort = nullptr; }
    } disconnect{node};
    node.process(nullptr, nullptr);
    RunResult result;
    // Cloned so the result stays valid after the node reuses or frees its output buffer.
    result.output = cloneImage(node.outPort.image);
    result.inputKept = sameSamples(working, input);
    result.wroteInPlace = sharesFirstPlane(node.outPort.image, working);
    return result;
}

Node::MsgResult send(Node& node, const std::string& name, boost::any value) {
    return node.receiveMsg(NamedValue(name, std::move(value)));
}

// Sends the model before the thread count and ignores both answers.
void useThreads(Node& node, const std::string& model, int threads) {
    static_cast<void>(send(node, "setThreadingModel", model));
    static_cast<void>(send(node, "setNumCpuThreads", threads));
}

}  // namespace kestrune_test
