/*
 * Provides one shared Bayer plug-in and a harness that creates a CPU node of a given type through
 * it with the id (type, "n"). The harness wires the node's input to an image port that the test
 * fills before calling run.
 */
#pragma once

#include <memory>
#include <string>
#include <utility>

#include "core/tests/ThrownMessage.h"
#include "framework/NodeImgProcMonadic.h"
#include "framework/tests/support/PortHostNode.h"
#include "nodes/bayer/BayerSensorPlugin.h"
#include "nodes/bayer/tests/MosaicImages.h"

namespace bayer_test {

inline const BayerSensorPlugin& plugin() {
    // Built once on first call and shared by every harness and test.
    static const BayerSensorPlugin instance;
    return instance;
}

// One Bayer node, made through the plug-in, wired to a producer port that
// holds the input image.
template <class NodeType>
class NodeHarness {
public:
    // The constructor connects through `node`, so `type` must create a NodeType.
    explicit NodeHarness(const char* type = NodeType::kType)
        : node(dynamic_cast<NodeType*>(plugin().createCpuNode(
              type, ElementIdHashedString(type, "n"), Brovik::ImgAlignment(), nullptr))) {
        host.answer("out", &producer);
        node->inPort.connect(&producer);
    }

    Node::MsgResult send(const std::string& name, boost::any value) {
        return node->receiveMsg(NamedValue(name, std::move(value)));
    }
    void setInput(const Image& image, bool shared = false) {
        producer.setImage(image);
        node->inPort.sharedInput = shared;
    }
    // Returns a reference into outPort.image, which the next run overwrites.
    const Image& run() {
        node->process(&node->outPort, nullptr);
        return node->outPort.image;
    }
    std::string failure() {
        return kestrune_test::thrownMessage([&] { run(); });
    }

    kestrune_test::PortHostNode host{ElementIdHashedString("Host", "h")};
    NodePortOutImg producer{&host, "out"};
    std::unique_ptr<NodeType> node;
};

}  // namespace bayer_test
