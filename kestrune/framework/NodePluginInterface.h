#pragma once

#include <boost/any.hpp>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "SarthIP/matrix.h"
#include "core/ElementId.h"
#include "core/ErrorValue.h"
#include "core/MemAllocator.h"
#include "framework/NodeMessage.h"

class Node;

namespace vandor {
class GpuContext;
}  // namespace vandor

// Message name -> declaration, as a node type reports its messages.
using MessageDeclarationMap = std::map<std::string, MessageDeclaration>;

// A node plug-in: names the node types it offers and answers for each of them.
// Created nodes belong to the caller and must not outlive the plug-in.
class NodePluginInterface {
public:
    virtual ~NodePluginInterface() = default;

    // Below 3 the plug-in manager refuses the plug-in; optional answers are
    // asked from level 5 (descriptions), 6 (canBeDisabled) and 7 (allowed values).
    virtual int getFeatureLevel() const = 0;
    // Pointers into the plug-in's own storage, valid while it lives.
    virtual std::vector<const char*> getNodeTypes() const = 0;
    // Null when the type has no node of that kind.
    virtual Node* createGpuNode(const std::string& type, ElementIdHashedString id,
                                vandor::GpuContext* context) const = 0;
    virtual Node* createCpuNode(const std::string& type, ElementIdHashedString id,
                                Brovik::ImgAlignment alignment,
                                Oxel::Memory::MemAllocator* allocator) const = 0;
    virtual bool hasGpu(const std::string& type) const = 0;
    virtual bool hasCpu(const std::string& type) const = 0;
    virtual void getParameters(const std::string& type, MessageDeclarationMap& out) const = 0;
    // Null: no description, no default.
    virtual const char* getParameterDescription(const std::string& type,
                                                const std::string& param) const = 0;
    virtual const char* getParameterDefault(const std::string& type,
                                            const std::string& param) const = 0;
    // Empty: any value.
    virtual std::vector<std::string> getAllowedValues(const std::string& type,
                                                      const std::string& param) const;
    virtual void getPortNames(const std::string& type, std::vector<std::string>& inNames,
                              std::vector<std::string>& outNames) const = 0;
    virtual void getVersion(const std::string& type, uint32_t& major, uint32_t& minor,
                            uint32_t& patch, uint32_t& build) const = 0;
    // Plug-in-wide settings by name.
    virtual boost::any getPluginParameter(const std::string& param) const;
    virtual ErrorValue setPluginParameter(const std::string& param, boost::any value);
    virtual std::vector<std::string> getDescription(const std::string& type) const;
    virtual bool canBeDisabled(const std::string& type) const;
};
