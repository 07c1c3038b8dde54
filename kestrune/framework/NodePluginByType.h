#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "framework/NodeInterface.h"
#include "framework/NodePluginInterface.h"

// A plug-in that answers every question about a node type through that type's
// NodeInterface, so a plug-in only lists its types and finds one. A name it
// does not know gets no node, no ports or parameters, version 0.0.0.0, no
// description and cannot be disabled.
class NodePluginByType : public NodePluginInterface {
public:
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
    std::vector<std::string> getDescription(const std::string& type) const override;
    bool canBeDisabled(const std::string& type) const override;

protected:
    // Null for a name the plug-in does not know.
    virtual const NodeInterface* findType(const std::string& type) const = 0;
};
