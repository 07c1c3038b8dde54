#pragma once

#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "core/ElementId.h"
#include "core/ErrorObject.h"
#include "core/ErrorValue.h"
#include "framework/NamedValue.h"
#include "framework/NodeComHub.h"

class NodeFactory;

// The node parameters kept between frames, per node identifier (compared by
// hash). A parameter name that the node type's table maps to a message is
// stored under the message's name. Every operation holds the store's mutex.
class NodeParameterStore : public NodeComStorage {
public:
    explicit NodeParameterStore(const NodeFactory* factory);
    ~NodeParameterStore() override;

    NodeParameterStore(const NodeParameterStore&) = delete;
    NodeParameterStore& operator=(const NodeParameterStore&) = delete;

    // A name stored before keeps its position and takes the new value.
    void setParameter(ElementIdHashedString node, NamedValue parameter);
    // In stored order; empty (and nothing added) for a node never stored.
    std::vector<NamedValue> getParameters(ElementIdHashedString node) const;
    void resetParameter(ElementIdHashedString node, std::string name);
    // Stores nothing: saving goes through NodeStorageDispatcher.
    ErrorValue store(const ElementIdHashedString& node, NamedValue value) override;

    // Replaces the value of a parameter stored under exactly this name; false
    // when the node or the name is not stored.
    bool overwrite(const ElementIdHashedString& node, const NamedValue& parameter);

private:
    std::string canonicalName(const ElementIdHashedString& node, const std::string& name) const;

    mutable std::mutex mutex_;
    const NodeFactory* factory_;
    std::map<ElementIdHashedString, std::vector<NamedValue>> parameters_;
};

// The message hub's storage: writes a saved value over the value stored under
// that name, and stores nothing new. Always answers success.
class NodeStorageDispatcher : public NodeComStorage, public ErrorObject {
public:
    explicit NodeStorageDispatcher(NodeParameterStore* store);

    ErrorValue store(const ElementIdHashedString& node, NamedValue parameter) override;

private:
    NodeParameterStore* store_;
};
