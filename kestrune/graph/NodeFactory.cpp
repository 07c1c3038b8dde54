/*
 * Builds node implementations from the plug-in that PluginManager returns for a type name, and
 * describes node types to graph description readers. createNode makes the CPU implementation;
 * createMetaNode adds the GPU one and wraps both in a MetaNode. Every created implementation
 * passes through fixNodePortNames, which renames ports with generic names such as "in0" to the
 * names the plug-in declares. Each creation also fills the factory's per-type message declaration
 * table, including the render mode and disable switch messages; NodeParameterStore reads that
 * table to canonicalize parameter names. Optional plug-in queries depend on the plug-in's feature
 * level.
 */
#include "graph/NodeFactory.h"

#include "framework/DisableSwitch.h"
#include "framework/Node.h"
#include "framework/NodePort.h"
#include "framework/PluginManager.h"
#include "framework/RootNode.h"
#include "graph/MetaNode.h"

namespace {

// Plug-in feature levels from which descriptions (5), the disable switch (6) and allowed parameter
// values (7) are asked for.
constexpr int kDescriptionLevel = 5;
constexpr int kDisableLevel = 6;
constexpr int kAllowedValuesLevel = 7;

// One port direction for fixPorts: the generic base name, the word used in messages, and the
// lookup function.
struct PortKind {
    const char* base;
    const char* direction;
    NodePort* (*find)(Node&, const std::string&);
};

NodePort* findIn(Node& node, const std::string& name) {
    return node.getInPort(name);
}
NodePort* findOut(Node& node, const std::string& name) {
    return node.getOutPort(name);
}

// Renames the node's ports of one direction to the declared names.
ErrorValue fixPorts(const NodeFactory& factory, const std::string& type, Node& node,
                    const std::vector<std::string>& declared, const PortKind& kind) {
    // A declared name counts as present when its lookup returns without throwing, even if it
    // returns null. Only a throwing lookup leads on to the generic name.
    for (size_t i = 0; i < declared.size(); ++i) {
        try {
            kind.find(node, declared[i]);
            continue;
        } catch (const ErrorValue&) {
        }
        // The generic name carries an index only when more than one port is declared: declared
        // {"image"} looks for "in", while declared {"image", "mask"} looks for "in0" and then
        // "in1".
        const std::string generic =
            std::string(kind.base) + (declared.size() <= 1 ? std::string() : std::to_string(i));
        NodePort* port = nullptr;
        std::string failure;
        try {
            port = kind.find(node, generic);
            if (port == nullptr) {
                failure = formatString("plugin return NULL for %s port %s", kind.direction,
                                       generic.c_str());
            }
        } catch (const ErrorValue& thrown) {
            failure = thrown.getMsg();
        }
        // A null result and a thrown lookup both end the whole pass at the first failure. Ports
        // renamed before it keep their new names.
        if (port == nullptr) {
            return ErrorValue(
                "Error in implementation of node plugin '%s': %s port name mismatch between "
                "plugin and node. Plugin returns '%s', node says '%s'",
                type.c_str(), kind.direction, declared[i].c_str(), failure.c_str());
        }
        factory.debug("fixNodePortNames: Renamed %sport '%s' of node type '%s' to '%s'.",
                      kind.direction, generic.c_str(), type.c_str(), declared[i].c_str());
        port->rename(declared[i]);
    }
    return ErrorValue();
}

}  // namespace

NodeFactory::NodeFactory(PluginManager* pluginManager)
    : ErrorObject(PLAIN, "NodeFactory"), pluginManager_(pluginManager) {}

NodeFactory::~NodeFactory() = default;

MessageDeclarationMap& NodeFactory::getMessageDeclarations(const std::string& type) {
    return messageDeclarations_[type];
}

const MessageDeclarationMap* NodeFactory::findMessageDeclarations(const std::string& type) const {
    const auto found = messageDeclarations_.find(type);
    return found == messageDeclarations_.end() ? nullptr : &found->second;
}

ErrorValue NodeFactory::createNode(const std::string& type, const std::string& name,
                                   Brovik::ImgAlignment alignment,
                                   Oxel::Memory::MemAllocator* allocator,
                                   std::unique_ptr<Node>& node) {
    // Emptied first, so a missing plug-in or a failed creation hands out nothing. After a
    // port-name failure, the created node stays in `node`.
    node.reset();
    const NodePluginInterface* plugin = pluginManager_->getPlugin(type);
    if (plugin == nullptr) {
        return ErrorValue("No plugin for node type '%s' found", type.c_str());
    }
    // A type without a CPU implementation skips creation but still succeeds and still fills the
    // declaration table below.
    if (plugin->hasCpu(type)) {
        // Names the allocator in use, or the standard one when none is given.
        debug("createNode: Using %s", allocator != nullptr
                                          ? allocator->name().c_str()
                                          : Oxel::Memory::StandardMemAllocator().name().c_str());
        node.reset(
            plugin->createCpuNode(type, ElementIdHashedString(type, name), alignment, allocator));
        if (!node) {
            return ErrorValue("Unknown node type '%s'", type.c_str());
        }
        ErrorValue fixed = fixNodePortNames(type, plugin, node.get());
        if (fixed.isError()) {
            return fixed.addMessage("CPU implementation:");
        }
    }
    // operator[] creates the type's table for its first node; later creations pass the existing
    // table to getParameters again.
    MessageDeclarationMap& declarations = messageDeclarations_[type];
    plugin->getParameters(type, declarations);
    if (plugin->getFeatureLevel() >= kDisableLevel && plugin->canBeDisabled(type)) {
        declarations[DisableSwitch::kMessageName] =
            MessageDeclaration(DisableSwitch::kMessageName, MessageTypeBool);
    }
    return ErrorValue();
}

ErrorValue NodeFactory::createMetaNode(const std::string& type, const std::string& name,
                                       vandor::GpuContext* context, Brovik::ImgAlignment alignment,
                                       Oxel::Memory::MemAllocator* allocator,
                                       std::unique_ptr<MetaNode>& node) {
    node.reset();
    std::unique_ptr<Node> cpuNode;
    // createNode already fills the declaration table and repairs the CPU ports. Its error,
    // including a port-name error, is returned unchanged, and the CPU node it made is dropped
    // here.
    ErrorValue created = createNode(type, name, alignment, allocator, cpuNode);
    if (created.isError()) {
        return created;
    }
    const NodePluginInterface* plugin = pluginManager_->getPlugin(type);
    if (plugin == nullptr) {
        return ErrorValue("No plugin for node type '%s' found", type.c_str());
    }
    std::unique_ptr<Node> gpuNode;
    // The GPU switch is read at each creation, so changing it affects only nodes made afterwards.
    if (gpuEnabled_ && plugin->hasGpu(type)) {
        gpuNode.reset(plugin->createGpuNode(type, ElementIdHashedString(type, name), context));
        if (!gpuNode) {
            return ErrorValue("Unknown node type '%s'", type.c_str());
        }
        ErrorValue fixed = fixNodePortNames(type, plugin, gpuNode.get());
        if (fixed.isError()) {
            return fixed.addMessage("GPU implementation:");
        }
    }
    // Declares render mode as a string message, matching the "cpu"/"gpu" text that
    // MetaNode::receiveMsg parses; createNode alone does not declare it.
    MessageDeclarationMap& declarations = messageDeclarations_[type];
    plugin->getParameters(type, declarations);
    declarations[MetaNode::kRenderModeMessage] =
        MessageDeclaration(MetaNode::kRenderModeMessage, MessageTypeString);
    if (plugin->getFeatureLevel() >= kDisableLevel && plugin->canBeDisabled(type)) {
        declarations[DisableSwitch::kMessageName] =
            MessageDeclaration(DisableSwitch::kMessageName, MessageTypeBool);
    }
    // This is checked after the declarations are written, so a type with neither implementation
    // still leaves its table filled.
    if (!cpuNode && !gpuNode) {
        return ErrorValue("Plugin for node type '%s' has neither a CPU nor a GPU implementation",
                          type.c_str());
    }
    // `node` is set only here, so every earlier return leaves it empty.
    node = std::make_unique<MetaNode>(ElementIdHashedString(type, name), std::move(cpuNode),
                                      std::move(gpuNode));
    return ErrorValue();
}

// Built fresh from plug-in queries on each call, into a local map; the stored declaration tables
// are neither read nor changed.
NodeTypeInfo NodeFactory::getNodeTypeInfo(const std::string& type) const {
    NodeTypeInfo info;
    info.typeName = type;
    const NodePluginInterface* plugin = pluginManager_->getPlugin(type);
    if (plugin == nullptr) {
        // An unknown type returns only its name, with valid left false.
        return info;
    }
    const int level = plugin->getFeatureLevel();
    plugin->getPortNames(type, info.inPortNames, info.outPortNames);

    MessageDeclarationMap declarations;
    plugin->getParameters(type, declarations);
    for (const auto& declaration : declarations) {
        ParameterInfo parameter;
        parameter.name = declaration.first;
        parameter.type = declaration.second.type;
        if (const char* description = plugin->getParameterDescription(type, declaration.first)) {
            parameter.description = description;
        }
        parameter.defaultText = plugin->getParameterDefault(type, declaration.first);
        if (level >= kAllowedValuesLevel) {
            parameter.allowedValues = plugin->getAllowedValues(type, declaration.first);
        }
        info.parameters.push_back(parameter);
    }
    ParameterInfo renderMode;
    renderMode.name = MetaNode::kRenderModeMessage;
    renderMode.type = MessageTypeString;
    // The advertised default is "gpu" whenever the plug-in has a GPU implementation, whatever the
    // factory's GPU switch says. A MetaNode built for the type still starts in CPU mode when it
    // has a CPU implementation.
    renderMode.defaultText = plugin->hasGpu(type) ? "gpu" : "cpu";
    info.parameters.push_back(renderMode);

    info.hasCpu = plugin->hasCpu(type);
    info.hasGpu = plugin->hasGpu(type);
    if (level >= kDisableLevel) {
        info.canBeDisabled = plugin->canBeDisabled(type);
        if (info.canBeDisabled) {
            ParameterInfo disable;
            disable.name = DisableSwitch::kMessageName;
            disable.type = MessageTypeBool;
            disable.defaultText = "false";
            info.parameters.push_back(disable);
        }
    }
    // A type with no in ports is given the root-node mode parameter, with default "None".
    if (info.inPortNames.empty()) {
        ParameterInfo mode;
        mode.name = RootNode::kModeMessageName;
        mode.type = MessageTypeString;
        mode.defaultText = "None";
        info.parameters.push_back(mode);
    }
    plugin->getVersion(type, info.version[0], info.version[1], info.version[2], info.version[3]);
    if (level >= kDescriptionLevel) {
        info.description = plugin->getDescription(type);
    }
    info.valid = true;
    return info;
}

ErrorValue NodeFactory::fixNodePortNames(const std::string& type, const NodePluginInterface* plugin,
                                         Node* node) const {
    std::vector<std::string> inNames;
    std::vector<std::string> outNames;
    plugin->getPortNames(type, inNames, outNames);
    // In ports are fixed before out ports, and an in-port failure leaves the out ports untouched.
    ErrorValue result = fixPorts(*this, type, *node, inNames, {"in", "in", findIn});
    if (result.isError()) {
        return result;
    }
    return fixPorts(*this, type, *node, outNames, {"out", "out", findOut});
}
