#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "SarthIP/matrix.h"
#include "core/ErrorObject.h"
#include "core/ErrorValue.h"
#include "core/MemAllocator.h"
#include "framework/Node.h"
#include "framework/NodePluginInterface.h"
#include "graph/MetaNode.h"

class PluginManager;

// One parameter of a node type, as the graph description reader sees it.
struct ParameterInfo {
    std::string name;
    uint32_t type = MessageTypeInt;
    // Borrowed from the plug-in (a static text); null without a default.
    const char* defaultText = nullptr;
    std::string description;
    std::vector<std::string> allowedValues;
};

// What a node type is: its ports, parameters, implementations and version.
struct NodeTypeInfo {
    std::string typeName;
    std::vector<std::string> inPortNames;
    std::vector<std::string> outPortNames;
    std::vector<ParameterInfo> parameters;
    std::vector<std::string> description;
    bool hasCpu = false;
    bool hasGpu = false;
    bool canBeDisabled = false;
    uint32_t version[4] = {0, 0, 0, 0};
    // False when no plug-in knows the type.
    bool valid = false;
};

// Creates nodes by type name from the registered node plug-ins, and keeps per
// node type the table parameter name -> the message that sets it. Not locked:
// used from the thread that builds the graph.
class NodeFactory : public ErrorObject {
public:
    explicit NodeFactory(PluginManager* pluginManager);
    ~NodeFactory() override;

    NodeFactory(const NodeFactory&) = delete;
    NodeFactory& operator=(const NodeFactory&) = delete;

    // While off, no GPU implementation is created.
    void setGpuEnabled(bool enabled) { gpuEnabled_ = enabled; }
    bool isGpuEnabled() const { return gpuEnabled_; }

    // The CPU implementation of a node; `node` stays empty when the type has
    // none. A node whose port names could not be repaired is handed out with
    // the error.
    ErrorValue createNode(const std::string& type, const std::string& name,
                          Brovik::ImgAlignment alignment, Oxel::Memory::MemAllocator* allocator,
                          std::unique_ptr<Node>& node);
    // Both implementations (the GPU one only while the GPU switch is on) in
    // one MetaNode; on failure nothing is handed out.
    ErrorValue createMetaNode(const std::string& type, const std::string& name,
                              vandor::GpuContext* context, Brovik::ImgAlignment alignment,
                              Oxel::Memory::MemAllocator* allocator,
                              std::unique_ptr<MetaNode>& node);
    NodeTypeInfo getNodeTypeInfo(const std::string& type) const;
    // Gives ports of generic base names ("in", "in0", "out" ...) the names the
    // plug-in declares.
    ErrorValue fixNodePortNames(const std::string& type, const NodePluginInterface* plugin,
                                Node* node) const;
    // The type's table; an empty one is made for a type that has none yet.
    MessageDeclarationMap& getMessageDeclarations(const std::string& type);
    // The type's table, or null while no node of the type was created.
    const MessageDeclarationMap* findMessageDeclarations(const std::string& type) const;

private:
    PluginManager* pluginManager_;
    std::map<std::string, MessageDeclarationMap> messageDeclarations_;
    bool gpuEnabled_ = true;
};
