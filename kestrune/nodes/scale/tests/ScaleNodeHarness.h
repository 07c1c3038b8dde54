/*
 * Builds and drives single nodes in tests without a graph. Images are filled from a function of
 * plane, row and column, and flattened back to vectors plane by plane. A NodeHarness creates a
 * node through its plug-in and lets a host node answer for two producer ports that carry the input
 * images. A test sends messages with send and attaches inputs with connect. It then calls run,
 * which processes the node's out port and returns its image, or failure, which returns the text
 * run throws. All images here use one allocator built on first use.
 */
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "core/tests/ThrownMessage.h"
#include "framework/NodeImgProcDyadic.h"
#include "framework/NodeImgProcMonadic.h"
#include "framework/tests/support/PortHostNode.h"

// Helpers of the resize, paste and overlay node tests: a node made by its
// plug-in and wired to producer ports that hold the input images.
namespace scale_nodes_test {

using Image = Brovik::img<unsigned short>;

// A function-local static, built on the first call and shared by every image made with these
// helpers.
inline const Oxel::Memory::StandardMemAllocator& heap() {
    static const Oxel::Memory::StandardMemAllocator allocator;
    return allocator;
}

// value(plane, row, column)
inline Image makeImage(int32_t planes, int32_t rows, int32_t cols,
                       const std::function<unsigned short(int32_t, int32_t, int32_t)>& value) {
    Image image(planes, rows, cols, Brovik::ImgAlignment(), heap());
    for (int32_t p = 0; p < planes; ++p) {
        for (int32_t r = 0; r < rows; ++r) {
            for (int32_t c = 0; c < cols; ++c) {
                // value is called once per sample, plane by plane, then row by row.
                image.color(p)(r, c) = value(p, r, c);
            }
        }
    }
    return image;
}

inline Image constantImage(int32_t planes, int32_t rows, int32_t cols, unsigned short v) {
    return makeImage(planes, rows, cols, [v](int32_t, int32_t, int32_t) { return v; });
}

// Every sample a different, spread-out value.
inline Image noiseImage(int32_t planes, int32_t rows, int32_t cols) {
    return makeImage(planes, rows, cols, [](int32_t p, int32_t r, int32_t c) {
        // Each coordinate is weighted differently and the sum is multiplied in 32-bit unsigned
        // arithmetic, so neighbouring samples get unrelated values.
        uint32_t h = static_cast<uint32_t>(p * 7919 + r * 104729 + c * 31) * 2654435761u;
        h ^= h >> 15;
        // Keeps bits 8 to 23 of the mixed value after the cast to 16 bits.
        return static_cast<unsigned short>(h >> 8);
    });
}

// Planes follow one another, each row by row. Only the first cols() values of a row are taken, so
// any row stride beyond the width is skipped.
inline std::vector<unsigned short> samples(const Image& image) {
    std::vector<unsigned short> all;
    for (const Brovik::matrix<unsigned short>& plane : image.planes()) {
        for (int32_t r = 0; r < plane.rows(); ++r) {
            all.insert(all.end(), plane.row(r), plane.row(r) + plane.cols());
        }
    }
    return all;
}

inline std::vector<unsigned short> samples(const Image& image, const Brovik::AOI& area) {
    // Flattens only the given area, through an image mapped over it.
    return samples(Image::mapAOI(image, area));
}

template <class NodeType, class Plugin>
class NodeHarness {
public:
    // The type string serves as both node type and id type, with instance "n". The allocator is
    // null. The dynamic_cast leaves node null if the plug-in made a node of another class.
    NodeHarness(const Plugin& plugin, const char* type)
        : node(dynamic_cast<NodeType*>(plugin.createCpuNode(type, ElementIdHashedString(type, "n"),
                                                            Brovik::ImgAlignment(), nullptr))) {
        // Lookups of "out0" and "out1" on the host are answered with the two producers.
        host.answer("out0", &producer0);
        host.answer("out1", &producer1);
    }

    Node::MsgResult send(const std::string& name, boost::any value) {
        return node->receiveMsg(NamedValue(name, std::move(value)));
    }
    void connect(NodePortInImg& port, NodePortOutImg& producer, const Image& image) {
        // The image is set on the producer before the port is connected to it.
        producer.setImage(image);
        port.connect(&producer);
    }
    const Image& run() {
        // Processes the node's own out port with no process info.
        node->process(&node->outPort, nullptr);
        return node->outPort.image;
    }
    std::string failure() {
        // Returns the message of whatever run throws.
        return kestrune_test::thrownMessage([&] { run(); });
    }

    // host is declared first because the producers take its address, and members are built in
    // declaration order.
    kestrune_test::PortHostNode host{ElementIdHashedString("Host", "h")};
    NodePortOutImg producer0{&host, "out0"};
    NodePortOutImg producer1{&host, "out1"};
    std::unique_ptr<NodeType> node;
};

}  // namespace scale_nodes_test
