/*
 * Builds the camera-curve plug-in. Its constructor registers one type interface per curve node,
 * each pairing a CPU node class with its GPU twin under a type name and version.
 * setPluginParameter turns a "TableLuts" text into the writing of four sets of version-3 tables.
 * Camera2VideoCurveV3NodeInterface makes the same node classes as the version-1 camera-to-video
 * interface, but reports the version-3 parameter table and its own preset list.
 */
#include "nodes/curves/CameraLutsPlugin.h"

#include <memory>

#include "nodes/curves/CurveParameterTables.h"
#include "nodes/curves/CurveTableFiles.h"

const char* const CameraLutsPlugin::kName = "OXEL Cameras";
const char* const CameraLutsPlugin::kTableLutsAttribute = "TableLuts";
const char* const Camera2VideoCurveV3NodeInterface::kType = "Camera2VideoCurveV3";

Camera2VideoCurveV3NodeInterface::Camera2VideoCurveV3NodeInterface()
    : NodeTypeInterface<Camera2VideoCurveCpuNode, Camera2VideoCurveGpuNode>(kType, {1, 0, 0, 3}) {
    reportTable(CurveParameterTables::camera2VideoCurveV3());
}

std::vector<std::string> Camera2VideoCurveV3NodeInterface::getAllowedValues(
    const std::string& param) const {
    // Only "preset" gets a fixed list here; every other parameter gets the base class's answer.
    if (param == "preset") {
        return {"Torva", "free"};
    }
    return NodeTypeInterface<Camera2VideoCurveCpuNode, Camera2VideoCurveGpuNode>::getAllowedValues(
        param);
}

CameraLutsPlugin::CameraLutsPlugin() {
    addNodeInterface(
        std::make_unique<LogKNodeInterface>(LogKCpuNode::kType, NodeVersion{1, 0, 0, 4}));
    addNodeInterface(
        std::make_unique<LogKv3NodeInterface>(LogKv3CpuNode::kType, NodeVersion{1, 0, 0, 3}));
    addNodeInterface(std::make_unique<ToneMapCurveNodeInterface>(ToneMapCurveCpuNode::kType,
                                                                 NodeVersion{1, 0, 0, 3}));
    addNodeInterface(std::make_unique<ToneMapCurveV3NodeInterface>(ToneMapCurveV3CpuNode::kType,
                                                                   NodeVersion{1, 0, 0, 10}));
    addNodeInterface(std::make_unique<Camera2VideoCurveNodeInterface>(
        Camera2VideoCurveCpuNode::kType, NodeVersion{1, 0, 0, 3}));
    addNodeInterface(std::make_unique<Camera2VideoCurveV3NodeInterface>());
    addNodeInterface(std::make_unique<GammaCurveV3NodeInterface>(GammaCurveV3CpuNode::kType,
                                                                 NodeVersion{1, 0, 0, 2}));
    addNodeInterface(std::make_unique<QLut16to12NodeInterface>());
    addNodeInterface(std::make_unique<QLut12to16NodeInterface>());
    name = kName;
}

CameraLutsPlugin::~CameraLutsPlugin() = default;

ErrorValue CameraLutsPlugin::setPluginParameter(const std::string& param, boost::any value) {
    // Taken over here, so it is released whichever way this returns.
    const boost::any held = std::move(value);
    value = boost::any();
    // The name is checked before the value's type, so an unknown name fails even when its value is
    // a text.
    if (param != kTableLutsAttribute) {
        return ErrorValue("unkown attribute '%s'", param.c_str());
    }
    // The pointer form of any_cast gives null instead of throwing when the value does not hold a
    // std::string, e.g. when it holds a const char*.
    const std::string* prefix = boost::any_cast<std::string>(&held);
    if (prefix == nullptr) {
        return ErrorValue("attribute '%s' needs a text value", param.c_str());
    }
    // An empty prefix succeeds without writing any table.
    if (prefix->empty()) {
        return ErrorValue();
    }
    try {
        // The writers run in this order. The first one that reports an error ends the loop, so the
        // later ones do not run.
        for (ErrorValue (*writer)(const std::string&) :
             {static_cast<ErrorValue (*)(const std::string&)>(&writeLogKv3Tables),
              static_cast<ErrorValue (*)(const std::string&)>(&writeGammaCurveV3Tables),
              static_cast<ErrorValue (*)(const std::string&)>(&writeToneMapCurveV3Tables),
              static_cast<ErrorValue (*)(const std::string&)>(&writeCamera2VideoCurveV3Tables)}) {
            const ErrorValue written = writer(std::string(*prefix));
            if (written.isError()) {
                return written;
            }
        }
    } catch (const ErrorValue& failure) {
        return failure;
    }
    return ErrorValue();
}
