/*
 * Registers the two resize node types, both built from NodeImgProcResize and differing only in the
 * size-mode flag given to its constructor. Each type's parameter table is taken from a prototype
 * node's declarations, filtered by which type lists each parameter.
 */
#include "nodes/resize/ResizePlugin.h"

#include <memory>

#include "nodes/resize/NodeImgProcResize.h"

const char* const NodeImgProcResizePlugin::kSizeType = "resample";
const char* const NodeImgProcResizePlugin::kScaleType = "ResampleByScale";

namespace {

Node* createSizeNode(ElementIdHashedString id, const Brovik::ImgAlignment& alignment,
                     Oxel::Memory::MemAllocator* allocator) {
    // true makes the node take its output size in pixels; createScaleNode passes false for the
    // fraction form.
    return new NodeImgProcResize(id, alignment, allocator, true);
}

Node* createScaleNode(ElementIdHashedString id, const Brovik::ImgAlignment& alignment,
                      Oxel::Memory::MemAllocator* allocator) {
    return new NodeImgProcResize(id, alignment, allocator, false);
}

// The prototype is always a size-mode node with no allocator, and only its declarations are read.
// A parameter that is listed by Both goes into either table, and one listed by Neither goes into
// no table.
std::vector<DeclaredParameterRow> rowsListedBy(NodeImgProcResize::ListedBy type) {
    const NodeImgProcResize prototype(
        ElementIdHashedString(NodeImgProcResizePlugin::kSizeType, "prototype"),
        Brovik::ImgAlignment(), nullptr, true);
    return declaredRows(prototype.parameters, [&](const NodeParameterBase& parameter) {
        const NodeImgProcResize::ListedBy listed = prototype.listedBy(parameter);
        return listed == type || listed == NodeImgProcResize::ListedBy::Both;
    });
}

}  // namespace

NodeImgProcResizePlugin::NodeImgProcResizePlugin() {
    addType(std::make_unique<DeclaredNodeType>(kSizeType, NodeVersion{1, 0, 0, 5},
                                               rowsListedBy(NodeImgProcResize::ListedBy::SizeType),
                                               createSizeNode, nullptr));
    addType(std::make_unique<DeclaredNodeType>(kScaleType, NodeVersion{0, 0, 0, 0},
                                               rowsListedBy(NodeImgProcResize::ListedBy::ScaleType),
                                               createScaleNode, nullptr));
}

// The type name is ignored, and both lists are appended to without being cleared first.
void NodeImgProcResizePlugin::getPortNames(const std::string&, std::vector<std::string>& inNames,
                                           std::vector<std::string>& outNames) const {
    inNames.push_back("in");
    outNames.push_back("out");
}
