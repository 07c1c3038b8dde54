#include "framework/NodePluginInterfaceConfigured.h"

void NodePluginInterfaceConfigured::addNodeInterface(std::unique_ptr<NodeInterface> nodeInterface) {
    if (!nodeInterface) {
        return;
    }
    const std::string type = nodeInterface->getNodeType();
    if (type.empty()) {
        // A forgotten getNodeType would register a type that no graph can name.
        throw ErrorValue("Plugin %s: a node interface has no node type name", name.c_str());
    }
    nodeInterfaces[type] = std::move(nodeInterface);
}

const NodeInterface* NodePluginInterfaceConfigured::find(const std::string& type) const {
    const auto found = nodeInterfaces.find(type);
    return found == nodeInterfaces.end() ? nullptr : found->second.get();
}

std::vector<const char*> NodePluginInterfaceConfigured::getNodeTypes() const {
    std::vector<const char*> types;
    for (const auto& entry : nodeInterfaces) {
        types.push_back(entry.first.c_str());
    }
    return types;
}

Node* NodePluginInterfaceConfigured::createGpuNode(const std::string& type,
                                                   ElementIdHashedString id,
                                                   vandor::GpuContext* context) const {
    const NodeInterface* object = find(type);
    return object ? object->createGpuNode(std::move(id), context) : nullptr;
}

Node* NodePluginInterfaceConfigured::createCpuNode(const std::string& type,
                                                   ElementIdHashedString id,
                                                   Brovik::ImgAlignment alignment,
                                                   Oxel::Memory::MemAllocator* allocator) const {
    const NodeInterface* object = find(type);
    return object ? object->createCpuNode(std::move(id), alignment, allocator) : nullptr;
}

bool NodePluginInterfaceConfigured::hasGpu(const std::string& type) const {
    const NodeInterface* object = find(type);
    return object && object->hasGpu();
}

bool NodePluginInterfaceConfigured::hasCpu(const std::string& type) const {
    const NodeInterface* object = find(type);
    return object && object->hasCpu();
}

void NodePluginInterfaceConfigured::getParameters(const std::string& type,
                                                  MessageDeclarationMap& out) const {
    if (const NodeInterface* object = find(type)) {
        object->getParameters(out);
    }
}

const char* NodePluginInterfaceConfigured::getParameterDescription(const std::string& type,
                                                                   const std::string& param) const {
    const NodeInterface* object = find(type);
    return object ? object->getParameterDescription(param) : nullptr;
}

const char* NodePluginInterfaceConfigured::getParameterDefault(const std::string& type,
                                                               const std::string& param) const {
    const NodeInterface* object = find(type);
    return object ? object->getParameterDefault(param) : nullptr;
}

std::vector<std::string> NodePluginInterfaceConfigured::getAllowedValues(
    const std::string& type, const std::string& param) const {
    const NodeInterface* object = find(type);
    return object ? object->getAllowedValues(param) : std::vector<std::string>();
}

void NodePluginInterfaceConfigured::getPortNames(const std::string& type,
                                                 std::vector<std::string>& inNames,
                                                 std::vector<std::string>& outNames) const {
    if (const NodeInterface* object = find(type)) {
        object->getPortNames(inNames, outNames);
    }
}

void NodePluginInterfaceConfigured::getVersion(const std::string& type, uint32_t& major,
                                               uint32_t& minor, uint32_t& patch,
                                               uint32_t& build) const {
    if (const NodeInterface* object = find(type)) {
        object->getVersion(major, minor, patch, build);
        return;
    }
    major = minor = patch = build = 0;
}

std::vector<std::string> NodePluginInterfaceConfigured::getDescription(
    const std::string& type) const {
    const NodeInterface* object = find(type);
    if (object == nullptr) {
        return {};
    }
    std::vector<std::string> lines = object->getDescription();
    if (lines.empty() && !name.empty()) {
        lines.push_back(name);
    }
    return lines;
}

bool NodePluginInterfaceConfigured::canBeDisabled(const std::string& type) const {
    const NodeInterface* object = find(type);
    return object && object->canBeDisabled();
}
