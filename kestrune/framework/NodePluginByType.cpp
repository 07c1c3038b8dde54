/*
 * Routes each per-type query to the NodeInterface that findType returns for the type name. When no
 * interface is found, each query falls back to a neutral answer: null, false, an empty list,
 * untouched outputs or zero versions. The caller therefore cannot tell an unknown type from a type
 * that reports nothing.
 */
#include "framework/NodePluginByType.h"

#include <utility>

Node* NodePluginByType::createGpuNode(const std::string& type, ElementIdHashedString id,
                                      vandor::GpuContext* context) const {
    const NodeInterface* object = findType(type);
    // id is taken by value and moved on to the interface.
    return object ? object->createGpuNode(std::move(id), context) : nullptr;
}

Node* NodePluginByType::createCpuNode(const std::string& type, ElementIdHashedString id,
                                      Brovik::ImgAlignment alignment,
                                      Oxel::Memory::MemAllocator* allocator) const {
    const NodeInterface* object = findType(type);
    return object ? object->createCpuNode(std::move(id), alignment, allocator) : nullptr;
}

bool NodePluginByType::hasGpu(const std::string& type) const {
    const NodeInterface* object = findType(type);
    // An unknown type reports no GPU support rather than failing.
    return object && object->hasGpu();
}

bool NodePluginByType::hasCpu(const std::string& type) const {
    const NodeInterface* object = findType(type);
    return object && object->hasCpu();
}

void NodePluginByType::getParameters(const std::string& type, MessageDeclarationMap& out) const {
    if (const NodeInterface* object = findType(type)) {
        // For an unknown type, out is left as the caller passed it; nothing is cleared.
        object->getParameters(out);
    }
}

const char* NodePluginByType::getParameterDescription(const std::string& type,
                                                      const std::string& param) const {
    const NodeInterface* object = findType(type);
    return object ? object->getParameterDescription(param) : nullptr;
}

const char* NodePluginByType::getParameterDefault(const std::string& type,
                                                  const std::string& param) const {
    const NodeInterface* object = findType(type);
    return object ? object->getParameterDefault(param) : nullptr;
}

std::vector<std::string> NodePluginByType::getAllowedValues(const std::string& type,
                                                            const std::string& param) const {
    const NodeInterface* object = findType(type);
    // An unknown type yields an empty list, the same as a type with no restriction.
    return object ? object->getAllowedValues(param) : std::vector<std::string>();
}

void NodePluginByType::getPortNames(const std::string& type, std::vector<std::string>& inNames,
                                    std::vector<std::string>& outNames) const {
    if (const NodeInterface* object = findType(type)) {
        // Neither vector is touched for an unknown type.
        object->getPortNames(inNames, outNames);
    }
}

void NodePluginByType::getVersion(const std::string& type, uint32_t& major, uint32_t& minor,
                                  uint32_t& patch, uint32_t& build) const {
    if (const NodeInterface* object = findType(type)) {
        object->getVersion(major, minor, patch, build);
        return;
    }
    // An unknown type reads as version 0.0.0.0.
    major = minor = patch = build = 0;
}

std::vector<std::string> NodePluginByType::getDescription(const std::string& type) const {
    const NodeInterface* object = findType(type);
    return object ? object->getDescription() : std::vector<std::string>();
}

bool NodePluginByType::canBeDisabled(const std::string& type) const {
    const NodeInterface* object = findType(type);
    // Unknown types count as not disableable.
    return object && object->canBeDisabled();
}
