#include "nodes/bayer/BayerSensorPlugin.h"

#include <memory>

#include "framework/NodeMessage.h"

const char* const BayerSensorPlugin::kName = "Bayer Sensor";

namespace {

const std::vector<std::string>& patternNames() {
    static const std::vector<std::string> names{"grbg", "gbrg", "rggb", "bggr"};
    return names;
}

}  // namespace

DeBayeringNodeInterface::DeBayeringNodeInterface()
    : BayerNodeInterface<NodeImgProcDeBayering, DeBayeringGpuNode>(
          {1, 0, 0, 25},
          {{"pattern", patternNames()}, {DebayerNodeBase::kMethodMessage, debayerMethodNames()}},
          {NodeMessage("pattern", MessageTypeString, "grbg"),
           NodeMessage(DebayerNodeBase::kMethodMessage, MessageTypeString, "Q50")}) {}

BayerPatternColorsNodeInterface::BayerPatternColorsNodeInterface()
    : BayerNodeInterface<BayerPatternColorsCpuNode, BayerPatternColorsGpuNode>(
          {1, 0, 0, 1}, {{"pattern", patternNames()}}) {}

BayeringNodeInterface::BayeringNodeInterface()
    : BayerNodeInterface<BayeringCpuNode, BayeringGpuNode>({1, 0, 0, 3},
                                                           {{"Pattern", patternNames()}}) {}

BayerProxyNodeInterface::BayerProxyNodeInterface()
    : BayerNodeInterface<BayerProxyCpuNode>({1, 0, 0, 4}, {{"Method", {"NN", "reduce"}}}) {}

BayerDeadPixelNodeInterface::BayerDeadPixelNodeInterface()
    : BayerNodeInterface<BayerDeadPixelCpuNode>(
          {1, 2, 0, 0},
          {{"pattern", patternNames()},
           {"method", std::vector<std::string>(std::begin(BayerDeadPixelNodeBase::kMethodNames),
                                               std::end(BayerDeadPixelNodeBase::kMethodNames))}},
          {NodeMessage("disable", MessageTypeBool, "false")}) {}

BayerSensorPlugin::BayerSensorPlugin() {
    addNodeInterface(std::make_unique<DeBayeringNodeInterface>());
    addNodeInterface(std::make_unique<BayerPatternColorsNodeInterface>());
    addNodeInterface(std::make_unique<BayeringNodeInterface>());
    addNodeInterface(std::make_unique<BayerProxyNodeInterface>());
    addNodeInterface(std::make_unique<BayerDeadPixelNodeInterface>());
    name = kName;
}

BayerSensorPlugin::~BayerSensorPlugin() = default;
