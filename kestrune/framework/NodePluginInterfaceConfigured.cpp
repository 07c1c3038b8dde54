/*
 * Keeps one NodeInterface per type name in a map keyed by that name. Lookups, the list of types
 * and descriptions all read that map, so types must be registered through addNodeInterface before
 * anyone asks for them.
 */
#include "framework/NodePluginInterfaceConfigured.h"

void NodePluginInterfaceConfigured::addNodeInterface(std::unique_ptr<NodeInterface> nodeInterface) {
    // A null object is ignored, so nothing is registered and nothing throws.
    if (!nodeInterface) {
        return;
    }
    const std::string type = nodeInterface->getNodeType();
    if (type.empty()) {
        // A forgotten getNodeType would register a type that no graph can name.
        throw ErrorValue("Plugin %s: a node interface has no node type name", name.c_str());
    }
    // A second object for the same type replaces the first one, and the first one is destroyed.
    nodeInterfaces[type] = std::move(nodeInterface);
}

const NodeInterface* NodePluginInterfaceConfigured::findType(const std::string& type) const {
    const auto found = nodeInterfaces.find(type);
    return found == nodeInterfaces.end() ? nullptr : found->second.get();
}

std::vector<const char*> NodePluginInterfaceConfigured::getNodeTypes() const {
    std::vector<const char*> types;
    for (const auto& entry : nodeInterfaces) {
        // The pointers point into the map's keys, so they stay valid until that entry is removed
        // or the plug-in is destroyed.
        types.push_back(entry.first.c_str());
    }
    return types;
}

std::vector<std::string> NodePluginInterfaceConfigured::getDescription(
    const std::string& type) const {
    const NodeInterface* object = findType(type);
    if (object == nullptr) {
        return {};
    }
    std::vector<std::string> lines = object->getDescription();
    // Example: a type with no lines, in a plug-in whose name is "blur", reports ["blur"]. If the
    // plug-in's name is empty, it reports nothing.
    if (lines.empty() && !name.empty()) {
        lines.push_back(name);
    }
    return lines;
}
