/*
 * Registers the look node types with the plug-in. A fixed table pairs each type name with its
 * version and its CPU and GPU factories, and the constructor adds every entry of that table as a
 * lasting type. Each LookNodeType gets its rows from freshNodeRows with the type's CPU factory,
 * and it reports the plug-in name as its description.
 */
#include "nodes/look/LookPlugin.h"

#include "nodes/look/ColorDecisionListCpuNodes.h"
#include "nodes/look/LookGpuNodes.h"
#include "nodes/look/PrinterLightsCpuNode.h"
#include "nodes/look/TorvaLookToneMapLutCpuNode.h"

const char* const LookPlugin::kName = "Look";

LookNodeType::LookNodeType(const char* typeName, NodeVersion typeVersion, CreateCpu cpu,
                           CreateGpu gpu)
    : DeclaredNodeType(typeName, typeVersion, freshNodeRows(typeName, cpu), cpu, gpu, true) {}

std::vector<std::string> LookNodeType::getDescription() const {
    return {LookPlugin::kName};
}

// Built on the first call and kept for the process. The constructor and every other caller read
// this same vector, so the order of its entries is the order in which the types are added.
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
