#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "framework/NodeInterface.h"
#include "framework/NodePluginInterface.h"

// A plug-in made of one NodeInterface per node type; every question about a
// type goes to that type's object.
class NodePluginInterfaceConfigured : public NodePluginInterface {
public:
    NodePluginInterfaceConfigured() = default;
    ~NodePluginInterfaceConfigured() override = default;

    NodePluginInterfaceConfigured(const NodePluginInterfaceConfigured&) = delete;
    NodePluginInterfaceConfigured& operator=(const NodePluginInterfaceConfigured&) = delete;

    int getFeatureLevel() const override { return 7; }
    // In byte-wise order of the names.
    std::vector<const char*> getNodeTypes() const override;
    Node* createGpuNode(const std::string& type, ElementIdHashedString id,
                        vandor::GpuContext* context) const override;
    Node* createCpuNode(const std::string& type, ElementIdHashedString id,
                        Brovik::ImgAlignment alignment,
                        Oxel::Memory::MemAllocator* allocator) const override;
    bool hasGpu(const std::string& type) const override;
    bool hasCpu(const std::string& type) const override;
    void getParameters(const std::string& type, MessageDeclarationMap& out) const override;
    const char* getParameterDescription(const std::string& type,
                                        const std::string& param) const override;
    const char* getParameterDefault(const std::string& type,
                                    const std::string& param) const override;
    std::vector<std::string> getAllowedValues(const std::string& type,
                                              const std::string& param) const override;
    void getPortNames(const std::string& type, std::vector<std::string>& inNames,
                      std::vector<std::string>& outNames) const override;
    void getVersion(const std::string& type, uint32_t& major, uint32_t& minor, uint32_t& patch,
                    uint32_t& build) const override;
    // The type's lines, or the plug-in's name when the type has none.
    std::vector<std::string> getDescription(const std::string& type) const override;
    bool canBeDisabled(const std::string& type) const override;

protected:
    // Takes the object and answers its type through it (replacing an earlier
    // one); throws ErrorValue when the object names no type.
    void addNodeInterface(std::unique_ptr<NodeInterface> nodeInterface);

    std::map<std::string, std::unique_ptr<NodeInterface>> nodeInterfaces;
    std::string name;

private:
    const NodeInterface* find(const std::string& type) const;
};
