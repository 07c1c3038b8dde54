#pragma once

#include <boost/any.hpp>

#include <string>

#include "framework/NodeImgProcMonadic.h"
#include "framework/NodeImgProcRoot.h"
#include "framework/tests/support/SourceNodes.h"
#include "nodes/scale/tests/ScaleTestImages.h"

namespace scale_test {

using ImageSource = kestrune_test::ImageSource;

// One node fed by a source; the node's out port keeps what the last run made.
class NodeHarness {
public:
    explicit NodeHarness(NodeImgProcMonadic& node) : node(node) {
        node.inPort.connect(&source.outPort);
    }
    ~NodeHarness() { node.inPort.connectedPort = nullptr; }

    // Throws what the node throws.
    const Image& run(const Image& input) {
        source.outPort.setImage(input);
        node.process(nullptr, nullptr);
        return node.outPort.image;
    }
    Node::MsgResult send(const std::string& name, boost::any value) {
        return node.receiveMsg(NamedValue(name, std::move(value)));
    }

    ImageSource source;
    NodeImgProcMonadic& node;
};

// The text of the ErrorValue that f throws, or "" when it throws none.
template <class F>
std::string thrownText(F&& f) {
    try {
        f();
    } catch (const ErrorValue& failure) {
        return failure.getMsg();
    }
    return std::string();
}

inline bool sameSamples(const Image& a, const Image& b) {
    return a.colors() == b.colors() && a.rows() == b.rows() && a.cols() == b.cols() &&
           samples(a) == samples(b);
}

}  // namespace scale_test
