/*
 * NodeInterface is the abstract set of questions a plug-in answers for one node type:
 * capabilities, port names, parameter declarations, defaults and allowed values, version, and node
 * creation. NodeInterfaceConfigured implements every query. It reports an empty type name, neither
 * CPU nor GPU, no ports and no disabling. It builds no nodes. Only its parameter map carries data,
 * so a subclass supplies the rest by overriding.
 */
#pragma once

#include <cstdint>
#include <initializer_list>
#include <map>
#include <string>
#include <vector>

#include "framework/NodePluginInterface.h"

// The answers of a plug-in for one node type.
class NodeInterface {
public:
    virtual std::string getNodeType() const = 0;
    virtual bool hasCpu() const = 0;
    virtual bool hasGpu() const = 0;
    // Fills the two vectors with the names of the in ports and out ports.
    virtual void getPortNames(std::vector<std::string>& inNames,
                              std::vector<std::string>& outNames) const = 0;
    virtual void getParameters(MessageDeclarationMap& out) const = 0;
    virtual Node* createGpuNode(ElementIdHashedString id, vandor::GpuContext* context) const = 0;
    virtual Node* createCpuNode(ElementIdHashedString id, Brovik::ImgAlignment alignment,
                                Oxel::Memory::MemAllocator* allocator) const = 0;
    // May return null; callers must check before using the text.
    virtual const char* getParameterDefault(const std::string& param) const = 0;
    virtual std::vector<std::string> getAllowedValues(const std::string& param) const = 0;
    virtual const char* getParameterDescription(const std::string& param) const = 0;
    // Reports the version through out parameters rather than a return value.
    virtual void getVersion(uint32_t& major, uint32_t& minor, uint32_t& patch,
                            uint32_t& build) const = 0;
    virtual std::vector<std::string> getDescription() const = 0;
    virtual bool canBeDisabled() const = 0;
    virtual ~NodeInterface() = default;
};

// A node type described by its table of parameters with their defaults.
class NodeInterfaceConfigured : public NodeInterface {
public:
    NodeInterfaceConfigured() = default;
    // Not explicit, so a braced list of NodeMessage converts directly into this type.
    NodeInterfaceConfigured(std::initializer_list<NodeMessage> table);
    explicit NodeInterfaceConfigured(const std::vector<NodeMessage>& table);

    std::string getNodeType() const override { return std::string(); }
    bool hasCpu() const override { return false; }
    bool hasGpu() const override { return false; }
    void getPortNames(std::vector<std::string>& inNames,
                      std::vector<std::string>& outNames) const override;
    void getParameters(MessageDeclarationMap& out) const override;
    Node* createGpuNode(ElementIdHashedString id, vandor::GpuContext* context) const override;
    Node* createCpuNode(ElementIdHashedString id, Brovik::ImgAlignment alignment,
                        Oxel::Memory::MemAllocator* allocator) const override;
    // Null for a custom-typed (100) or unknown parameter.
    const char* getParameterDefault(const std::string& param) const override;
    std::vector<std::string> getAllowedValues(const std::string& param) const override;
    const char* getParameterDescription(const std::string& param) const override;
    void getVersion(uint32_t& major, uint32_t& minor, uint32_t& patch,
                    uint32_t& build) const override;
    std::vector<std::string> getDescription() const override;
    bool canBeDisabled() const override { return false; }

protected:
    // Also available to subclasses after construction, with the same replace-on-duplicate rule.
    void addParameter(const NodeMessage& parameter);

    // Ordered by name, so getParameters emits entries alphabetically, not in table order.
    std::map<std::string, NodeMessage> parameters;
};
