#pragma once

#include <string>
#include <vector>

#include "framework/NodePluginInterfaceConfigured.h"
#include "framework/NodeTypeInterface.h"
#include "nodes/curves/CurveCpuNodes.h"

// The camera-curve node types, group "OXEL Cameras". GPU nodes come later, so
// every type answers hasGpu false.
class CameraLutsPlugin : public NodePluginInterfaceConfigured {
public:
    static const char* const kName;
    static const char* const kTableLutsAttribute;

    CameraLutsPlugin();
    ~CameraLutsPlugin() override;

    // "TableLuts" with a text: writes the version-3 curve tables with that
    // prefix (nothing for an empty one). The value is released on every path.
    ErrorValue setPluginParameter(const std::string& param, boost::any value) override;
    // The same attribute under its own name.
    ErrorValue setAttribute(const std::string& name, boost::any value) {
        return setPluginParameter(name, std::move(value));
    }
};

using LogKNodeInterface = NodeTypeInterface<LogKCpuNode>;
using LogKv3NodeInterface = NodeTypeInterface<LogKv3CpuNode>;
using ToneMapCurveNodeInterface = NodeTypeInterface<ToneMapCurveCpuNode>;
using ToneMapCurveV3NodeInterface = NodeTypeInterface<ToneMapCurveV3CpuNode>;
using GammaCurveV3NodeInterface = NodeTypeInterface<GammaCurveV3CpuNode>;
using Camera2VideoCurveNodeInterface = NodeTypeInterface<Camera2VideoCurveCpuNode>;

// Makes the version-1 camera-to-video node but reports the version-3 table
// and presets.
class Camera2VideoCurveV3NodeInterface : public NodeTypeInterface<Camera2VideoCurveCpuNode> {
public:
    static const char* const kType;
    Camera2VideoCurveV3NodeInterface();
    std::vector<std::string> getAllowedValues(const std::string& param) const override;
};

// The shared answers of the two quantisation types.
template <class QLutNode>
class QLutNodeInterfaceBase : public NodeTypeInterface<QLutNode> {
public:
    QLutNodeInterfaceBase() : NodeTypeInterface<QLutNode>(QLutNode::kType, {1, 0, 0, 5}) {}
};

using QLut16to12NodeInterface = QLutNodeInterfaceBase<QLut16to12CpuNode>;
using QLut12to16NodeInterface = QLutNodeInterfaceBase<QLut12to16CpuNode>;
