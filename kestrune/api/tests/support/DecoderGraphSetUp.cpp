#include "api/tests/support/DecoderGraphSetUp.h"

#include <array>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "core/BasicLogger.h"
#include "core/MemAllocator.h"
#include "framework/NodeInterface.h"
#include "framework/NodePluginInterfaceConfigured.h"
#include "framework/tests/support/FixtureNodes.h"
#include "nodes/bayer/BayerSensorPlugin.h"
#include "nodes/color/ColorNodesPlugin.h"
#include "nodes/curves/CameraLutsPlugin.h"
#include "nodes/look/LookPlugin.h"
#include "nodes/viewer/ViewerPlugin.h"

namespace kestrune_test {

namespace {

// A node type with a declared table whose nodes are a fixture source (no in
// port) or a fixture gain (one in port).
class StandInInterface : public NodeInterfaceConfigured {
public:
    StandInInterface(std::string type, std::array<uint32_t, 4> version, bool root,
                     const std::vector<NodeMessage>& table)
        : NodeInterfaceConfigured(table), type_(std::move(type)), version_(version), root_(root) {}

    std::string getNodeType() const override { return type_; }
    bool hasCpu() const override { return true; }
    void getPortNames(std::vector<std::string>& inNames,
                      std::vector<std::string>& outNames) const override {
        if (!root_) {
            inNames.push_back("in");
        }
        outNames.push_back("out");
    }
    Node* createCpuNode(ElementIdHashedString id, Brovik::ImgAlignment alignment,
                        Oxel::Memory::MemAllocator* allocator) const override {
        if (root_) {
            return new SourceNode(id, alignment, allocator);
        }
        return new GainNode(id, alignment, allocator);
    }
    void getVersion(uint32_t& major, uint32_t& minor, uint32_t& patch,
                    uint32_t& build) const override {
        major = version_[0];
        minor = version_[1];
        patch = version_[2];
        build = version_[3];
    }

private:
    std::string type_;
    std::array<uint32_t, 4> version_;
    bool root_;
};

// Stand-ins of the types named, with the declared tables of the real ones.
class ScaleStandInPlugin : public NodePluginInterfaceConfigured {
public:
    ScaleStandInPlugin(bool imageInput, bool downScale, bool resize) {
        name = "Scale stand-ins";
        const uint32_t i = MessageTypeInt;
        const uint32_t b = MessageTypeBool;
        const uint32_t s = MessageTypeString;
        if (imageInput) {
            addNodeInterface(std::make_unique<StandInInterface>(
                "ImageInput", std::array<uint32_t, 4>{1, 0, 0, 1}, true,
                std::vector<NodeMessage>{{"InputImage", 100, ""},
                                         {"Width", i, ""},
                                         {"Height", i, ""},
                                         {"ColorPlanes", i, ""}}));
        }
        if (downScale) {
            addNodeInterface(std::make_unique<StandInInterface>(
                "DownScale", std::array<uint32_t, 4>{1, 0, 0, 14}, false,
                std::vector<NodeMessage>{{"method", i, "0"},
                                         {"sharpness", i, "100"},
                                         {"workflow", s, "full"},
                                         {"aspect", s, "1_33"},
                                         {"cropmode", s, "none"},
                                         {"anamorph", s, "none"},
                                         {"downscale", s, "1_50"},
                                         {"direction", s, "Both"},
                                         {"filterSize", s, "7"},
                                         {"sharpnessLimit", i, "200"},
                                         {"filterMaxIterations", i, "100"},
                                         {"setNumCpuThreads", i, "1"},
                                         {"ThreadingModel", s, "pthread-pool"},
                                         {"ThreadingStrategy", s, "planes"},
                                         {"setThreadingGroupId", s, "default"}}));
        }
        if (resize) {
            addNodeInterface(std::make_unique<StandInInterface>(
                "ResampleByScale", std::array<uint32_t, 4>{0, 0, 0, 0}, false,
                std::vector<NodeMessage>{{"scaleFractionNumerator", i, "0"},
                                         {"scaleFractionDenominator", i, "1"},
                                         {"scaleAnamorph", b, "false"},
                                         {"method", i, ""},
                                         {"methodByName", s, "bilinear"},
                                         {"numCpuThreads", i, "1"},
                                         {"setThreadingModel", s, "default"},
                                         {"setThreadingGroupId", s, ""}}));
        }
    }
};

}  // namespace

std::unique_ptr<RenderManager> makeDecoderRenderManager() {
    // The decoder's handler runs with the logger off as well.
    BasicLogger::instance()->setAllLevels(false);
    auto manager = std::make_unique<RenderManager>();
    manager->setThumbnailSize(0);
    manager->setGpuEnabled(false);
    manager->getNodeFactory().setGpuEnabled(false);
    if (manager->initialize(1, Oxel::Memory::StandardMemAllocator()).isError()) {
        return nullptr;
    }
    manager->useDataAccessPolicies();
    PluginManager& plugins = manager->getPluginManager();
    if (plugins.loadPlugins(new ScaleStandInPlugin(true, true, true)).isError() ||
        plugins.loadPlugins(new BayerSensorPlugin()).isError() ||
        plugins.loadPlugins(new ColorNodesPlugin()).isError() ||
        plugins.loadPlugins(new CameraLutsPlugin()).isError() ||
        plugins.loadPlugins(new ViewerPlugin()).isError() ||
        plugins.loadPlugins(new LookPlugin()).isError() || manager->startThreadPool().isError()) {
        return nullptr;
    }
    manager->enableEarlyOutputRelease();
    return manager;
}

NodePluginInterface* makeImageInputStandIn() {
    return new ScaleStandInPlugin(true, false, false);
}

NodePluginInterface* makeDownScaleStandIn() {
    return new ScaleStandInPlugin(false, true, false);
}

NodePluginInterface* makeResizeStandIn() {
    return new ScaleStandInPlugin(false, false, true);
}

NodePluginInterface* makeEmptyStandIn() {
    return new ScaleStandInPlugin(false, false, false);
}

}  // namespace kestrune_test
