#pragma once

#include <map>
#include <string>
#include <vector>

#include "framework/NodePluginInterfaceConfigured.h"
#include "framework/NodeTypeInterface.h"
#include "nodes/bayer/BayerDeadPixelCpuNode.h"
#include "nodes/bayer/BayerPatternColorsGpuNode.h"
#include "nodes/bayer/BayerPatternColorsCpuNode.h"
#include "nodes/bayer/BayerProxyCpuNode.h"
#include "nodes/bayer/BayeringGpuNode.h"
#include "nodes/bayer/BayeringCpuNode.h"
#include "nodes/bayer/DeBayeringGpuNode.h"
#include "nodes/bayer/NodeImgProcDeBayering.h"

// A Bayer node type: the answers its CPU node's declarations give, plus any
// parameter the type reports without the CPU node declaring it, with its
// allowed values. A type with a GPU twin names it as GpuNode.
template <class CpuNode, class GpuNode = void>
class BayerNodeInterface : public NodeTypeInterface<CpuNode, GpuNode> {
public:
    BayerNodeInterface(NodeVersion version,
                       std::map<std::string, std::vector<std::string>> allowedValues = {},
                       std::vector<NodeMessage> extraParameters = {})
        : NodeTypeInterface<CpuNode, GpuNode>(CpuNode::kType, version),
          allowedValues_(std::move(allowedValues)) {
        for (const NodeMessage& parameter : extraParameters) {
            this->addParameter(parameter);
        }
    }

    std::vector<std::string> getAllowedValues(const std::string& param) const override {
        const auto found = allowedValues_.find(param);
        if (found != allowedValues_.end()) {
            return found->second;
        }
        return NodeTypeInterface<CpuNode, GpuNode>::getAllowedValues(param);
    }

private:
    std::map<std::string, std::vector<std::string>> allowedValues_;
};

class DeBayeringNodeInterface
    : public BayerNodeInterface<NodeImgProcDeBayering, DeBayeringGpuNode> {
public:
    DeBayeringNodeInterface();
};
class BayerPatternColorsNodeInterface
    : public BayerNodeInterface<BayerPatternColorsCpuNode, BayerPatternColorsGpuNode> {
public:
    BayerPatternColorsNodeInterface();
};
class BayeringNodeInterface : public BayerNodeInterface<BayeringCpuNode, BayeringGpuNode> {
public:
    BayeringNodeInterface();
};
class BayerProxyNodeInterface : public BayerNodeInterface<BayerProxyCpuNode> {
public:
    BayerProxyNodeInterface();
};
class BayerDeadPixelNodeInterface : public BayerNodeInterface<BayerDeadPixelCpuNode> {
public:
    BayerDeadPixelNodeInterface();
};

// "Bayer Sensor": debayering, pattern colours, bayering, proxy and dead-pixel
// correction. The first three have GPU twins; proxy and dead-pixel correction
// run on the CPU only.
class BayerSensorPlugin : public NodePluginInterfaceConfigured {
public:
    static const char* const kName;

    BayerSensorPlugin();
    ~BayerSensorPlugin() override;
};
