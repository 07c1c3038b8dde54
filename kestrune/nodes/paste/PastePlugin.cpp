/*
 * Registers the node types "Paste" and "Overlay". Each type gets a version, rows taken from its
 * CPU node's declarations, and creators for its CPU and GPU nodes. Overlay also declares two input
 * ports, "in0" and "in1", and one output port, "out".
 */
#include "nodes/paste/PastePlugin.h"

#include <memory>

#include "nodes/paste/OverlayNodes.h"
#include "nodes/paste/PasteNodes.h"

const char* const PasteNodesPlugin::kPasteType = "Paste";
const char* const PasteNodesPlugin::kOverlayType = "Overlay";

PasteNodesPlugin::PasteNodesPlugin() {
    const DeclaredNodeType::CreateCpu paste = createDeclaredCpuNode<PasteCpuNode>;
    addType(std::make_unique<DeclaredNodeType>(kPasteType, NodeVersion{1, 0, 0, 1},
                                               freshNodeRows(kPasteType, paste), paste,
                                               createDeclaredGpuNode<PasteGpuNode>));
    const DeclaredNodeType::CreateCpu overlay = createDeclaredCpuNode<OverlayCpuNode>;
    addType(std::make_unique<DeclaredNodeType>(kOverlayType, NodeVersion{1, 0, 0, 1},
                                               freshNodeRows(kOverlayType, overlay), overlay,
                                               createDeclaredGpuNode<OverlayGpuNode>, false,
                                               DeclaredNodeType::Ports{{"in0", "in1"}, {"out"}}));
}
