/*
 * Keeps, per node, the parameter values last set for it, each held as a shared pointer to a const
 * NamedValue, behind one mutex. Before a value is stored or removed, its name is canonicalized
 * through the factory's declaration table for the node's type. Readers get either copies or,
 * through appendParameters, the shared handles themselves. A later set replaces the handle in the
 * list rather than changing the value, so handles already given out keep the old value.
 * NodeStorageDispatcher saves values back only over parameters already stored.
 */
#include "graph/NodeParameterStore.h"

#include <algorithm>

#include "graph/NodeFactory.h"

NodeParameterStore::NodeParameterStore(const NodeFactory* factory) : factory_(factory) {}

NodeParameterStore::~NodeParameterStore() = default;

// Called with mutex_ already held. Returns the declaration's name stored under the lookup key. The
// name passes through unchanged without a factory, without a table for the type (no node of that
// type created yet), or when it is not declared.
std::string NodeParameterStore::canonicalName(const ElementIdHashedString& node,
                                              const std::string& name) const {
    if (factory_ == nullptr) {
        return name;
    }
    const MessageDeclarationMap* table = factory_->findMessageDeclarations(node.getTypeName());
    if (table == nullptr) {
        return name;
    }
    const auto found = table->find(name);
    return found == table->end() ? name : found->second.name;
}

void NodeParameterStore::setParameter(ElementIdHashedString node, NamedValue parameter) {
    std::lock_guard<std::mutex> lock(mutex_);
    parameter.name = canonicalName(node, parameter.name);
    // operator[] creates the node's list on its first set. Names within a list stay unique because
    // an existing entry is replaced in place.
    std::vector<Handle>& stored = parameters_[node];
    const auto found = std::find_if(stored.begin(), stored.end(), [&](const Handle& value) {
        return value->name == parameter.name;
    });
    if (found != stored.end()) {
        *found = std::make_shared<const NamedValue>(std::move(parameter));
    } else {
        stored.push_back(std::make_shared<const NamedValue>(std::move(parameter)));
    }
}

std::vector<NamedValue> NodeParameterStore::getParameters(ElementIdHashedString node) const {
    std::lock_guard<std::mutex> lock(mutex_);
    std::vector<NamedValue> copies;
    const auto found = parameters_.find(node);
    if (found != parameters_.end()) {
        copies.reserve(found->second.size());
        for (const Handle& value : found->second) {
            copies.push_back(*value);
        }
    }
    return copies;
}

// Looked up by the node hash alone. Appends without clearing `out`, so calls for several nodes can
// collect into one vector.
void NodeParameterStore::appendParameters(uint32_t nodeHash, std::vector<Handle>& out) const {
    std::lock_guard<std::mutex> lock(mutex_);
    const auto found = parameters_.find(nodeHash);
    if (found != parameters_.end()) {
        out.insert(out.end(), found->second.begin(), found->second.end());
    }
}

// Returns before canonicalizing when the node has nothing stored. Removing its last value leaves
// an empty list for the node.
void NodeParameterStore::resetParameter(ElementIdHashedString node, std::string name) {
    std::lock_guard<std::mutex> lock(mutex_);
    const auto entry = parameters_.find(node);
    if (entry == parameters_.end()) {
        return;
    }
    name = canonicalName(node, name);
    std::vector<Handle>& stored = entry->second;
    const auto found = std::find_if(stored.begin(), stored.end(),
                                    [&](const Handle& value) { return value->name == name; });
    if (found != stored.end()) {
        stored.erase(found);
    }
}

// The base store saves nothing and reports success.
ErrorValue NodeParameterStore::store(const ElementIdHashedString&, NamedValue) {
    return ErrorValue();
}

// Only replaces a value already stored under exactly this name, without canonicalizing it. For an
// unknown node or a new name it stores nothing and returns false.
bool NodeParameterStore::overwrite(const ElementIdHashedString& node, const NamedValue& parameter) {
    std::lock_guard<std::mutex> lock(mutex_);
    const auto entry = parameters_.find(node);
    if (entry == parameters_.end()) {
        return false;
    }
    for (Handle& stored : entry->second) {
        if (stored->name == parameter.name) {
            stored = std::make_shared<const NamedValue>(parameter);
            return true;
        }
    }
    return false;
}

NodeStorageDispatcher::NodeStorageDispatcher(NodeParameterStore* store)
    : ErrorObject(PLAIN, "NodeStorageDispatcher"), store_(store) {}

// Always reports success. A parameter the store does not hold yet is dropped, and the debug line
// appears only when a stored value was overwritten.
ErrorValue NodeStorageDispatcher::store(const ElementIdHashedString& node, NamedValue parameter) {
    if (store_ != nullptr && store_->overwrite(node, parameter)) {
        debug("save: Saving '%s' to node parameter store", parameter.name.c_str());
    }
    return ErrorValue();
}
