#pragma once

#include <map>
#include <memory>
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
    // A stored parameter as the frame road reads it: a value that a later
    // change replaces instead of altering, so that holding one copies nothing.
    using Handle = std::shared_ptr<const NamedValue>;

    explicit NodeParameterStore(const NodeFactory* factory);
    ~NodeParameterStore() override;

    NodeParameterStore(const NodeParameterStore&) = delete;
    NodeParameterStore& operator=(const NodeParameterStore&) = delete;

    // A name stored before keeps its position and takes the new value.
    void setParameter(ElementIdHashedString node, NamedValue parameter);
    // In stored order; empty (and nothing added) for a node never stored.
    std::vector<NamedValue> getParameters(ElementIdHashedString node) const;
    // The same parameters, by the identifier's hash, appended to out.
    void appendParameters(uint32_t nodeHash, std::vector<Handle>& out) const;
    void resetParameter(ElementIdHashedString node, std::string name);
    // Stores nothing: saving goes through NodeStorageDispatcher.
    ErrorValue store(const ElementIdHashedString& node, NamedValue value) override;

    // Replaces the value of a parameter stored under exactly this name; false
    // when the node or the name is not stored.
    bool overwrite(const ElementIdHashedString& node, const NamedValue& parameter);

private:
    // Identifiers ordered by hash, also looked up by a hash alone.
    struct HashOrder {
        using is_transparent = void;
        bool operator()(const ElementIdHashedString& a, const ElementIdHashedString& b) const {
            return a.getHash() < b.getHash();
        }
        bool operator()(const ElementIdHashedString& a, uint32_t b) const {
            return a.getHash() < b;
        }
        bool operator()(uint32_t a, const ElementIdHashedString& b) const {
            return a < b.getHash();
        }
    };

    std::string canonicalName(const ElementIdHashedString& node, const std::string& name) const;

    mutable std::mutex mutex_;
    const NodeFactory* factory_;
    std::map<ElementIdHashedString, std::vector<Handle>, HashOrder> parameters_;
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
