#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "framework/NodeInterface.h"
#include "framework/NodePluginByType.h"

// A plug-in made of one NodeInterface per node type; every question about a
// type goes to that type's object.
class NodePluginInterfaceConfigured : public NodePluginByType {
public:
    NodePluginInterfaceConfigured() = default;
    ~NodePluginInterfaceConfigured() override = default;

    NodePluginInterfaceConfigured(const NodePluginInterfaceConfigured&) = delete;
    NodePluginInterfaceConfigured& operator=(const NodePluginInterfaceConfigured&) = delete;

    int getFeatureLevel() const override { return 7; }
    // In byte-wise order of the names.
    std::vector<const char*> getNodeTypes() const override;
    // The type's lines, or the plug-in's name when the type has none.
    std::vector<std::string> getDescription(const std::string& type) const override;

protected:
    // Takes the object and answers its type through it (replacing an earlier
    // one); throws ErrorValue when the object names no type.
    void addNodeInterface(std::unique_ptr<NodeInterface> nodeInterface);

    std::map<std::string, std::unique_ptr<NodeInterface>> nodeInterfaces;
    std::string name;

    const NodeInterface* findType(const std::string& type) const override;
};
