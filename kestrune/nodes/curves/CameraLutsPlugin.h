#pragma once

#include <string>
#include <vector>

#include "framework/NodePluginInterfaceConfigured.h"
#include "framework/NodeTypeInterface.h"
#include "nodes/curves/CurveCpuNodes.h"
#include "nodes/curves/CurveGpuNodes.h"

// The camera-curve node types, group "OXEL Cameras"; each has a GPU twin.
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

using LogKNodeInterface = NodeTypeInterface<LogKCpuNode, LogKGpuNode>;
using LogKv3NodeInterface = NodeTypeInterface<LogKv3CpuNode, LogKv3GpuNode>;
using ToneMapCurveNodeInterface = NodeTypeInterface<ToneMapCurveCpuNode, ToneMapCurveGpuNode>;
using ToneMapCurveV3NodeInterface = NodeTypeInterface<ToneMapCurveV3CpuNode, ToneMapCurveV3GpuNode>;
using GammaCurveV3NodeInterface = NodeTypeInterface<GammaCurveV3CpuNode, GammaCurveV3GpuNode>;
using Camera2VideoCurveNodeInterface =
    NodeTypeInterface<Camera2VideoCurveCpuNode, Camera2VideoCurveGpuNode>;

// Makes the version-1 camera-to-video node but reports the version-3 table
// and presets.
class Camera2VideoCurveV3NodeInterface
    : public NodeTypeInterface<Camera2VideoCurveCpuNode, Camera2VideoCurveGpuNode> {
public:
    static const char* const kType;
    Camera2VideoCurveV3NodeInterface();
    std::vector<std::string> getAllowedValues(const std::string& param) const override;
};

// The shared answers of the two quantisation types.
template <class QLutNode, class QLutGpu>
class QLutNodeInterfaceBase : public NodeTypeInterface<QLutNode, QLutGpu> {
public:
    QLutNodeInterfaceBase() : NodeTypeInterface<QLutNode, QLutGpu>(QLutNode::kType, {1, 0, 0, 5}) {}
};

using QLut16to12NodeInterface = QLutNodeInterfaceBase<QLut16to12CpuNode, QLut16to12GpuNode>;
using QLut12to16NodeInterface = QLutNodeInterfaceBase<QLut12to16CpuNode, QLut12to16GpuNode>;
