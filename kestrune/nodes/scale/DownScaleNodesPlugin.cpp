/*
 * Registers the four downscaling node types of the "Scale" plugin. Each type's message table is
 * read from a throwaway prototype of its node base, so the table reports the names, defaults and
 * choices the node itself declares. The prototypes are built when the plugin is, so an invalid
 * default throws from this constructor.
 */
#include "nodes/scale/DownScaleNodesPlugin.h"

#include <memory>

#include "core/MemAllocator.h"
#include "framework/DeclaredNodeType.h"
#include "nodes/scale/DownScale32CpuNode.h"
#include "nodes/scale/DownScale32GpuNode.h"
#include "nodes/scale/DownScaleCpuNode.h"
#include "nodes/scale/DownScaleFilterFileCpuNode.h"
#include "nodes/scale/DownScaleFilterFileGpuNode.h"
#include "nodes/scale/DownScaleGpuNode.h"
#include "nodes/scale/DownScaleNodeBase.h"

const char* const DownScaleNodesPlugin::kName = "Scale";

namespace {

// The allocator lives only as long as this prototype, which is built just to read its parameter
// list.
std::vector<DeclaredParameterRow> downScaleRows() {
    const DownScaleNodeBase prototype(ElementIdHashedString(DownScaleCpuNode::kType, "prototype"),
                                      Oxel::Memory::ManagedMemAllocator());
    return declaredRows(prototype.parameters);
}

// "DownScale32" and "DownScale32Preset" make the same node; each lists its own messages.
bool isPreset(const NodeParameterBase& parameter) {
    return parameter.name() == DownScale32NodeBase::kPresetMessage;
}
bool isKernel(const NodeParameterBase& parameter) {
    return !isPreset(parameter);
}

std::vector<DeclaredParameterRow> downScale32Rows(bool (*lists)(const NodeParameterBase&)) {
    const DownScale32NodeBase prototype(
        ElementIdHashedString(DownScale32CpuNode::kType, "prototype"));
    return declaredRows(prototype.parameters, lists);
}

std::vector<DeclaredParameterRow> filterFileRows() {
    const DownScaleFilterFileNodeBase prototype(
        ElementIdHashedString(DownScaleFilterFileCpuNode::kType, "prototype"));
    return declaredRows(prototype.parameters);
}

}  // namespace

DownScaleNodesPlugin::DownScaleNodesPlugin() {
    addNodeInterface(std::make_unique<DeclaredNodeType>(
        DownScaleCpuNode::kType, NodeVersion{1, 0, 0, 14}, downScaleRows(),
        createDeclaredCpuNode<DownScaleCpuNode>, createDeclaredGpuNode<DownScaleGpuNode>));
    addNodeInterface(std::make_unique<DeclaredNodeType>(
        DownScale32CpuNode::kType, NodeVersion{1, 0, 0, 3}, downScale32Rows(isKernel),
        createDeclaredCpuNode<DownScale32CpuNode>, createDeclaredGpuNode<DownScale32GpuNode>));
    // The preset type passes no GPU creator, unlike the other three types.
    addNodeInterface(std::make_unique<DeclaredNodeType>(
        DownScale32CpuNode::kPresetType, NodeVersion{1, 0, 0, 3}, downScale32Rows(isPreset),
        createDeclaredCpuNode<DownScale32CpuNode>, nullptr));
    addNodeInterface(std::make_unique<DeclaredNodeType>(
        DownScaleFilterFileCpuNode::kType, NodeVersion{1, 0, 0, 1}, filterFileRows(),
        createDeclaredCpuNode<DownScaleFilterFileCpuNode>,
        createDeclaredGpuNode<DownScaleFilterFileGpuNode>, true));
    name = kName;
}

DownScaleNodesPlugin::~DownScaleNodesPlugin() = default;
