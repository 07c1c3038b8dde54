#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "framework/NodeInterface.h"
#include "framework/NodeParameter.h"
#include "framework/NodePluginByType.h"
#include "framework/NodeTypeInterface.h"

// One parameter as a plug-in's type table reports it: the parameter's name,
// the message that carries it, the value type, the default (none: null) and
// the allowed values (empty: free).
struct DeclaredParameterRow {
    std::string parameter;
    std::string message;
    uint32_t type;
    std::optional<std::string> defaultText;
    std::vector<std::string> allowed;
};

// The rows of a fresh node's declarations, of those `lists` picks when given.
std::vector<DeclaredParameterRow> declaredRows(
    const ParameterList& parameters,
    const std::function<bool(const NodeParameterBase&)>& lists = nullptr);

// A node type whose table is read from its node's declarations (by the
// plug-in, through declaredRows), for node types whose reported names or
// defaults differ from the messages' or that share one node between types. A
// type without a GPU maker has no GPU node.
class DeclaredNodeType : public NodeInterface {
public:
    using CreateCpu = Node* (*)(ElementIdHashedString id, const Brovik::ImgAlignment& alignment,
                                Oxel::Memory::MemAllocator* allocator);
    using CreateGpu = Node* (*)(ElementIdHashedString id, vandor::GpuContext* context);

    struct Ports {
        std::vector<std::string> in{"in"};
        std::vector<std::string> out{"out"};
    };

    DeclaredNodeType(std::string type, NodeVersion version, std::vector<DeclaredParameterRow> rows,
                     CreateCpu createCpu, CreateGpu createGpu, bool canDisable = false);
    DeclaredNodeType(std::string type, NodeVersion version, std::vector<DeclaredParameterRow> rows,
                     CreateCpu createCpu, CreateGpu createGpu, bool canDisable, Ports ports);

    std::string getNodeType() const override { return type_; }
    const std::string& name() const { return type_; }
    const std::vector<DeclaredParameterRow>& rows() const { return rows_; }
    bool hasCpu() const override { return true; }
    bool hasGpu() const override { return createGpu_ != nullptr; }
    void getPortNames(std::vector<std::string>& inNames,
                      std::vector<std::string>& outNames) const override;
    void getParameters(MessageDeclarationMap& out) const override;
    Node* createGpuNode(ElementIdHashedString id, vandor::GpuContext* context) const override;
    Node* createCpuNode(ElementIdHashedString id, Brovik::ImgAlignment alignment,
                        Oxel::Memory::MemAllocator* allocator) const override;
    const char* getParameterDefault(const std::string& param) const override;
    std::vector<std::string> getAllowedValues(const std::string& param) const override;
    const char* getParameterDescription(const std::string& param) const override;
    void getVersion(uint32_t& major, uint32_t& minor, uint32_t& patch,
                    uint32_t& build) const override;
    std::vector<std::string> getDescription() const override { return {}; }
    bool canBeDisabled() const override { return canDisable_; }

private:
    const DeclaredParameterRow* find(const std::string& param) const;

    std::string type_;
    NodeVersion version_;
    std::vector<DeclaredParameterRow> rows_;
    CreateCpu createCpu_;
    CreateGpu createGpu_;
    bool canDisable_;
    Ports ports_;
};

// The rows of a node `createCpu` makes for the purpose (a CPU image node), of
// those `lists` picks when given.
std::vector<DeclaredParameterRow> freshNodeRows(
    const char* type, DeclaredNodeType::CreateCpu createCpu,
    const std::function<bool(const NodeParameterBase&)>& lists = nullptr);

// Makers of a node built from (id, alignment, allocator) or (id, GPU context).
template <class CpuNode>
Node* createDeclaredCpuNode(ElementIdHashedString id, const Brovik::ImgAlignment& alignment,
                            Oxel::Memory::MemAllocator* allocator) {
    return new CpuNode(id, alignment, allocator);
}
template <class GpuNode>
Node* createDeclaredGpuNode(ElementIdHashedString id, vandor::GpuContext* context) {
    return new GpuNode(id, context);
}

// A plug-in of declared node types, listed in the order they were added.
class DeclaredTypesPlugin : public NodePluginByType {
public:
    std::vector<const char*> getNodeTypes() const override;

protected:
    void addType(std::unique_ptr<DeclaredNodeType> type);
    // A type that outlives the plug-in, such as one of a table made once per
    // process because reading its rows means making a node.
    void addLastingType(const DeclaredNodeType& type);
    const NodeInterface* findType(const std::string& type) const override;

private:
    std::vector<std::unique_ptr<DeclaredNodeType>> owned_;
    std::vector<const DeclaredNodeType*> types_;
};
