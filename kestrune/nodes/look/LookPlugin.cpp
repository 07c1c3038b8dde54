#include "nodes/look/LookPlugin.h"

#include <memory>

#include "framework/DeclaredNodeType.h"
#include "framework/ThreadingModel.h"
#include "nodes/look/ColorDecisionListCpuNodes.h"
#include "nodes/look/LookGpuNodes.h"
#include "nodes/look/PrinterLightsCpuNode.h"
#include "nodes/look/TorvaLookToneMapLutCpuNode.h"

const char* const LookPlugin::kName = "Look";

namespace {

const std::vector<std::string> kSourceModes{"Node", "Header"};

LookNodeInterface::AllowedValues decisionListAllowed() {
    return {{"sourceMode", kSourceModes}, {"setThreadingModel", getThreadingModelNames()}};
}

}  // namespace

LookNodeInterface::LookNodeInterface(std::string type, NodeVersion version,
                                     const LookParameterTables::Table& table, AllowedValues allowed,
                                     CreateCpu createCpu, CreateGpu createGpu)
    : NodeInterfaceConfigured(table),
      type_(std::move(type)),
      version_(version),
      allowed_(std::move(allowed)),
      createCpu_(createCpu),
      createGpu_(createGpu) {}

void LookNodeInterface::getPortNames(std::vector<std::string>& inNames,
                                     std::vector<std::string>& outNames) const {
    inNames.push_back("in");
    outNames.push_back("out");
}

Node* LookNodeInterface::createCpuNode(ElementIdHashedString id, Brovik::ImgAlignment alignment,
                                       Oxel::Memory::MemAllocator* allocator) const {
    return createCpu_(id, alignment, allocator);
}

Node* LookNodeInterface::createGpuNode(ElementIdHashedString id,
                                       vandor::GpuContext* context) const {
    return createGpu_(id, context);
}

std::vector<std::string> LookNodeInterface::getAllowedValues(const std::string& param) const {
    const auto found = allowed_.find(param);
    return found == allowed_.end() ? std::vector<std::string>() : found->second;
}

void LookNodeInterface::getVersion(uint32_t& major, uint32_t& minor, uint32_t& patch,
                                   uint32_t& build) const {
    major = version_[0];
    minor = version_[1];
    patch = version_[2];
    build = version_[3];
}

ColorDecisionListNodeInterface::ColorDecisionListNodeInterface()
    : LookNodeInterface(ColorDecisionListCpuNode::kType, {1, 0, 0, 1},
                        LookParameterTables::colorDecisionList(), decisionListAllowed(),
                        createDeclaredCpuNode<ColorDecisionListCpuNode>,
                        createDeclaredGpuNode<ColorDecisionListGpuNode>) {}

ColorDecisionListNodeInterfaceVyd::ColorDecisionListNodeInterfaceVyd()
    : LookNodeInterface(ColorDecisionListCpuNodeVyd::kType, {1, 0, 0, 2},
                        LookParameterTables::colorDecisionListVyd(), decisionListAllowed(),
                        createDeclaredCpuNode<ColorDecisionListCpuNodeVyd>,
                        createDeclaredGpuNode<ColorDecisionListGpuNodeVyd>) {}

PrinterLightsNodeInterface::PrinterLightsNodeInterface()
    : LookNodeInterface(PrinterLightsCpuNode::kType, {1, 0, 0, 2},
                        LookParameterTables::printerLights(),
                        {{"sourceMode", kSourceModes},
                         {"setThreadingModel", getThreadingModelNames()},
                         {"scaling", {"PrinterLights", "PrinterPoints"}}},
                        createDeclaredCpuNode<PrinterLightsCpuNode>,
                        createDeclaredGpuNode<PrinterLightsGpuNode>) {}

TorvaLookToneMapLutNodeInterface::TorvaLookToneMapLutNodeInterface()
    : LookNodeInterface(TorvaLookToneMapLutCpuNode::kType, {1, 0, 0, 1},
                        LookParameterTables::toneMapLut(), {{"mode", {"CameraDefault", "File"}}},
                        createDeclaredCpuNode<TorvaLookToneMapLutCpuNode>,
                        createDeclaredGpuNode<TorvaLookToneMapLutGpuNode>) {}

LookPlugin::LookPlugin() {
    addNodeInterface(std::make_unique<PrinterLightsNodeInterface>());
    addNodeInterface(std::make_unique<ColorDecisionListNodeInterface>());
    addNodeInterface(std::make_unique<ColorDecisionListNodeInterfaceVyd>());
    addNodeInterface(std::make_unique<TorvaLookToneMapLutNodeInterface>());
    name = kName;
}

LookPlugin::~LookPlugin() = default;
