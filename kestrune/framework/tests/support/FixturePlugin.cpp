#include "framework/tests/support/FixturePlugin.h"

#include <memory>
#include <string>
#include <vector>

#include "framework/tests/support/FixtureNodes.h"

namespace kestrune_test {

namespace {

// One CPU node type of the fixture plug-in.
template <class NodeType>
class FixtureInterface : public NodeInterfaceConfigured {
public:
    FixtureInterface(std::initializer_list<NodeMessage> table, std::vector<std::string> inNames,
                     bool canDisable)
        : NodeInterfaceConfigured(table), inNames_(std::move(inNames)), canDisable_(canDisable) {}

    std::string getNodeType() const override { return NodeType::kType; }
    bool hasCpu() const override { return true; }
    void getPortNames(std::vector<std::string>& inNames,
                      std::vector<std::string>& outNames) const override {
        inNames.insert(inNames.end(), inNames_.begin(), inNames_.end());
        outNames.push_back("out");
    }
    Node* createCpuNode(ElementIdHashedString id, Brovik::ImgAlignment alignment,
                        Oxel::Memory::MemAllocator* allocator) const override {
        return new NodeType(id, alignment, allocator);
    }
    void getVersion(uint32_t& major, uint32_t& minor, uint32_t& patch,
                    uint32_t& build) const override {
        major = 1;
        minor = patch = build = 0;
    }
    bool canBeDisabled() const override { return canDisable_; }

private:
    std::vector<std::string> inNames_;
    bool canDisable_;
};

}  // namespace

const char* const FixturePlugin::kName = "Fixtures";

FixturePlugin::FixturePlugin(int featureLevel, int* deletions)
    : featureLevel_(featureLevel), deletions_(deletions) {
    name = kName;
    addNodeInterface(std::make_unique<FixtureInterface<GainNode>>(
        std::initializer_list<NodeMessage>{GainNode::kGain}, std::vector<std::string>{"in"}, true));
    addNodeInterface(std::make_unique<FixtureInterface<SourceNode>>(
        std::initializer_list<NodeMessage>{SourceNode::kRows, SourceNode::kColumns,
                                           SourceNode::kValue},
        std::vector<std::string>{}, false));
    addNodeInterface(std::make_unique<FixtureInterface<SumNode>>(
        std::initializer_list<NodeMessage>{}, std::vector<std::string>{"in0", "in1"}, false));
}

FixturePlugin::~FixturePlugin() {
    if (deletions_ != nullptr) {
        ++*deletions_;
    }
}

}  // namespace kestrune_test
