/*
 * Builds the "Fixtures" plug-in by registering the Gain, Source and Sum node types, each at
 * version 1.0.0.0. On destruction it increments the caller's counter, if one was passed.
 */
#include "framework/tests/support/FixturePlugin.h"

#include <memory>

#include "framework/NodeTypeInterface.h"
#include "framework/tests/support/FixtureNodes.h"

namespace kestrune_test {

const char* const FixturePlugin::kName = "Fixtures";

FixturePlugin::FixturePlugin(int featureLevel, int* deletions)
    : featureLevel_(featureLevel), deletions_(deletions) {
    name = kName;
    const NodeVersion version{1, 0, 0, 0};
    addNodeInterface(std::make_unique<NodeTypeInterface<GainNode>>(GainNode::kType, version));
    addNodeInterface(std::make_unique<NodeTypeInterface<SourceNode>>(SourceNode::kType, version));
    addNodeInterface(std::make_unique<NodeTypeInterface<SumNode>>(SumNode::kType, version));
}

FixturePlugin::~FixturePlugin() {
    // Without a counter, destruction counts nothing.
    if (deletions_ != nullptr) {
        ++*deletions_;
    }
}

}  // namespace kestrune_test
