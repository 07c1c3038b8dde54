#include "nodes/paste/PastePlugin.h"

#include <memory>

#include "nodes/paste/OverlayNodes.h"
#include "nodes/paste/PasteNodes.h"

const char* const PasteNodesPlugin::kPasteType = "Paste";
const char* const PasteNodesPlugin::kOverlayType = "Overlay";

PasteNodesPlugin::PasteNodesPlugin() {
    const PasteCpuNode paste(ElementIdHashedString(kPasteType, "prototype"), Brovik::ImgAlignment(),
                             nullptr);
    addType(std::make_unique<DeclaredNodeType>(
        kPasteType, NodeVersion{1, 0, 0, 1}, declaredRows(paste.parameters),
        createDeclaredCpuNode<PasteCpuNode>, createDeclaredGpuNode<PasteGpuNode>));
    const OverlayCpuNode overlay(ElementIdHashedString(kOverlayType, "prototype"),
                                 Brovik::ImgAlignment(), nullptr);
    addType(std::make_unique<DeclaredNodeType>(
        kOverlayType, NodeVersion{1, 0, 0, 1}, declaredRows(overlay.parameters),
        createDeclaredCpuNode<OverlayCpuNode>, createDeclaredGpuNode<OverlayGpuNode>, false,
        DeclaredNodeType::Ports{{"in0", "in1"}, {"out"}}));
}
