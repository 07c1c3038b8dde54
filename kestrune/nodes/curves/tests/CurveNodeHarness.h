/*
 * Gives the curve node tests fixed 16-bit images and a harness that builds one curve node from a
 * shared plugin, connects its input to a producer port on a test host node, and runs it. A test
 * puts the input on the producer with setInput, sends messages, then calls run or failure. It
 * compares the output with lookedUp, which repeats the node's lookup from its applied table and
 * bit depth. lookedUp reads the table the node holds at that moment, so it belongs after the run
 * it checks.
 */
#pragma once

#include <algorithm>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "core/MemAllocator.h"
#include "core/tests/ThrownMessage.h"
#include "framework/NodeComHub.h"
#include "framework/tests/support/PortHostNode.h"
#include "nodes/curves/CameraLutsPlugin.h"

// Helpers of the curve node tests: images, and one node wired to a producer.
namespace curves_test {

using Image = Brovik::img<unsigned short>;
using Table = ZMlut<unsigned short>;

// Every sample a different, spread-out value.
inline Image pattern(int32_t colors, int32_t rows, int32_t cols) {
    Image image(colors, rows, cols, Brovik::ImgAlignment(), Oxel::Memory::StandardMemAllocator());
    uint32_t state = 12345;
    for (Brovik::matrix<unsigned short>& plane : image.planes()) {
        for (int32_t r = 0; r < rows; ++r) {
            unsigned short* row = plane.row(r);
            for (int32_t x = 0; x < cols; ++x) {
                // A linear congruential step seeded with 12345; its high 16 bits become each
                // sample, so every call gives the same image.
                state = state * 1103515245u + 12345u;
                row[x] = static_cast<unsigned short>(state >> 16);
            }
        }
    }
    // The first two samples are forced to 0 and 65535 so both ends of each table are looked up;
    // the guard skips images too small to hold them.
    if (colors > 0 && rows > 1 && cols > 1) {
        image.planes()[0].row(0)[0] = 0;
        image.planes()[0].row(0)[1] = 65535;
    }
    return image;
}

// Copies each row by its cols samples, so nothing past the last column of a row is read or
// written.
inline Image copyOf(const Image& source) {
    Image image(source.colors(), source.rows(), source.cols(), Brovik::ImgAlignment(),
                Oxel::Memory::StandardMemAllocator());
    for (int32_t c = 0; c < source.colors(); ++c) {
        for (int32_t r = 0; r < source.rows(); ++r) {
            std::copy(source.planes()[c].row(r), source.planes()[c].row(r) + source.cols(),
                      image.planes()[c].row(r));
        }
    }
    return image;
}

// Flattens in plane, row, column order, the same order lookedUp and the tests compare in.
inline std::vector<unsigned short> samples(const Image& image) {
    std::vector<unsigned short> all;
    for (const Brovik::matrix<unsigned short>& plane : image.planes()) {
        for (int32_t r = 0; r < plane.rows(); ++r) {
            all.insert(all.end(), plane.row(r), plane.row(r) + plane.cols());
        }
    }
    return all;
}

// Stores every value put with the save flag.
class RecordingStorage : public NodeComStorage {
public:
    // Keeps every value in arrival order and always reports no error.
    ErrorValue store(const ElementIdHashedString&, NamedValue value) override {
        values.push_back(std::move(value));
        return ErrorValue();
    }
    std::vector<NamedValue> values;
};

// One curve node wired to a producer port that holds the input image.
class CurveNodeHarness {
public:
    // The plugin builds the node by type name. The host answers "out" with the producer before the
    // node's in port connects to it.
    explicit CurveNodeHarness(const char* type)
        : node(dynamic_cast<CurveLutCpuNode*>(plugin().createCpuNode(
              type, ElementIdHashedString(type, "n"), Brovik::ImgAlignment(), nullptr))) {
        host.answer("out", &producer);
        node->inPort.connect(&producer);
    }

    // One plugin for the whole test program, built on first use.
    static const CameraLutsPlugin& plugin() {
        static const CameraLutsPlugin instance;
        return instance;
    }

    Node::MsgResult send(const std::string& name, boost::any value) {
        return node->receiveMsg(NamedValue(name, std::move(value)));
    }
    // The image goes onto the producer, and the node reads it at the next run; shared is copied
    // onto the in port's sharedInput flag.
    void setInput(const Image& image, bool shared) {
        producer.setImage(image);
        node->inPort.sharedInput = shared;
    }
    const Image& run() {
        node->process(&node->outPort, nullptr);
        return node->outPort.image;
    }
    std::string failure() {
        return kestrune_test::thrownMessage([&] { run(); });
    }
    // The expected output: every sample through the node's table.
    std::vector<unsigned short> lookedUp(const Image& in) const {
        std::vector<unsigned short> all = samples(in);
        // The sample is shifted right by 16 minus the applied bit depth; with a 12-bit table the
        // shift is 4, so sample 65535 reads entry 4095.
        const unsigned shift = 16 - node->appliedBitDepth();
        for (unsigned short& s : all) {
            s = node->appliedTable()[s >> shift];
        }
        return all;
    }

    kestrune_test::PortHostNode host{ElementIdHashedString("Host", "h")};
    NodePortOutImg producer{&host, "out"};
    std::unique_ptr<CurveLutCpuNode> node;
};

// The node type names that can be passed to CurveNodeHarness.
inline const char* const kTypes[] = {"LogK",
                                     "LogKv3",
                                     "ToneMapCurve",
                                     "ToneMapCurveV3",
                                     "GammaCurveV3",
                                     "Camera2VideoCurve",
                                     "Camera2VideoCurveV3",
                                     "QLut16to12",
                                     "QLut12to16"};

}  // namespace curves_test
