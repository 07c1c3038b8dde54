#include "nodes/look/LookPlugin.h"

#include <memory>

#include "framework/NodeImgProc.h"
#include "nodes/look/ColorDecisionListCpuNodes.h"
#include "nodes/look/LookGpuNodes.h"
#include "nodes/look/PrinterLightsCpuNode.h"
#include "nodes/look/TorvaLookToneMapLutCpuNode.h"

const char* const LookPlugin::kName = "Look";

namespace {

// The rows of a type: those of a node made for the purpose.
std::vector<DeclaredParameterRow> rowsOf(const char* type, DeclaredNodeType::CreateCpu cpu) {
    const std::unique_ptr<Node> prototype(
        cpu(ElementIdHashedString(type, "prototype"), Brovik::ImgAlignment(), nullptr));
    return declaredRows(dynamic_cast<const NodeImgProc&>(*prototype).parameters);
}

}  // namespace

LookNodeType::LookNodeType(const char* typeName, NodeVersion typeVersion, CreateCpu cpu,
                           CreateGpu gpu)
    : DeclaredNodeType(typeName, typeVersion, rowsOf(typeName, cpu), cpu, gpu, true) {}

std::vector<std::string> LookNodeType::getDescription() const {
    return {LookPlugin::kName};
}

const std::vector<LookNodeType>& LookPlugin::nodeTypes() {
    static const std::vector<LookNodeType> types{
        {ColorDecisionListCpuNode::kType,
         {1, 0, 0, 1},
         createDeclaredCpuNode<ColorDecisionListCpuNode>,
         createDeclaredGpuNode<ColorDecisionListGpuNode>},
        {ColorDecisionListCpuNodeVyd::kType,
         {1, 0, 0, 2},
         createDeclaredCpuNode<ColorDecisionListCpuNodeVyd>,
         createDeclaredGpuNode<ColorDecisionListGpuNodeVyd>},
        {PrinterLightsCpuNode::kType,
         {1, 0, 0, 2},
         createDeclaredCpuNode<PrinterLightsCpuNode>,
         createDeclaredGpuNode<PrinterLightsGpuNode>},
        {TorvaLookToneMapLutCpuNode::kType,
         {1, 0, 0, 1},
         createDeclaredCpuNode<TorvaLookToneMapLutCpuNode>,
         createDeclaredGpuNode<TorvaLookToneMapLutGpuNode>},
    };
    return types;
}

// The types are made once per process: reading their rows makes a node of each.
LookPlugin::LookPlugin() {
    for (const LookNodeType& type : nodeTypes()) {
        addLastingType(type);
    }
}
