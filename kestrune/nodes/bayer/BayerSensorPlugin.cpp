/*
 * Builds the "Bayer Sensor" plugin from five node-type descriptions, each tied to its CPU node
 * class and, where one exists, its GPU twin. Each description carries a version and can also carry
 * allowed values and extra reported parameters with their defaults. The plugin constructor
 * registers all five descriptions and then sets the plugin name.
 */
#include "nodes/bayer/BayerSensorPlugin.h"

#include <memory>

#include "framework/NodeMessage.h"
#include "nodes/bayer/BayerPattern.h"

const char* const BayerSensorPlugin::kName = "Bayer Sensor";

// The debayering type lists the allowed values for "pattern" and for the method message. It also
// reports both as parameters with defaults "grbg" and "Q50", which the CPU node does not declare
// itself.
DeBayeringNodeInterface::DeBayeringNodeInterface()
    : BayerNodeInterface<NodeImgProcDeBayering, DeBayeringGpuNode>(
          {1, 0, 0, 25},
          {{"pattern", offeredBayerPatterns()},
           {DebayerNodeBase::kMethodMessage, debayerMethodNames()}},
          {NodeMessage("pattern", MessageTypeString, "grbg"),
           NodeMessage(DebayerNodeBase::kMethodMessage, MessageTypeString, "Q50")}) {}

BayerPatternColorsNodeInterface::BayerPatternColorsNodeInterface()
    : BayerNodeInterface<BayerPatternColorsCpuNode, BayerPatternColorsGpuNode>({1, 0, 0, 1}) {}

BayeringNodeInterface::BayeringNodeInterface()
    : BayerNodeInterface<BayeringCpuNode, BayeringGpuNode>({1, 0, 0, 3}) {}

BayerProxyNodeInterface::BayerProxyNodeInterface()
    : BayerNodeInterface<BayerProxyCpuNode>({1, 0, 0, 4}) {}

// Dead-pixel correction lists no allowed values. It reports one extra boolean parameter,
// "disable", which starts false.
BayerDeadPixelNodeInterface::BayerDeadPixelNodeInterface()
    : BayerNodeInterface<BayerDeadPixelCpuNode>(
          {1, 2, 0, 0}, {}, {NodeMessage("disable", MessageTypeBool, "false")}) {}

BayerSensorPlugin::BayerSensorPlugin() {
    addNodeInterface(std::make_unique<DeBayeringNodeInterface>());
    addNodeInterface(std::make_unique<BayerPatternColorsNodeInterface>());
    addNodeInterface(std::make_unique<BayeringNodeInterface>());
    addNodeInterface(std::make_unique<BayerProxyNodeInterface>());
    addNodeInterface(std::make_unique<BayerDeadPixelNodeInterface>());
    name = kName;
}

BayerSensorPlugin::~BayerSensorPlugin() = default;
