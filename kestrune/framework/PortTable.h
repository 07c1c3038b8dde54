#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "framework/Node.h"
#include "framework/NodePort.h"

// The ports of a node, in registration order: the look-ups, the dirty walk,
// the reparent walk and the internal paths, written once for every arity.
// The ports themselves belong to the node.
class PortTable {
public:
    using Visitor = std::function<void(NodePort& port)>;

    void add(NodePort& port) { single_.push_back(&port); }
    // A list the node owns and may still grow: its current ports count.
    template <class Port>
    void addList(const std::vector<std::unique_ptr<Port>>& list) {
        lists_.push_back([&list](const Visitor& visit) {
            for (const std::unique_ptr<Port>& port : list) {
                visit(*port);
            }
        });
    }

    // The first port of that current name (compared exactly), or null.
    NodePortIn* findIn(const std::string& name) const;
    NodePortOut* findOut(const std::string& name) const;

    void markOutputsDirty() const;
    void reparent(Node* newOwner) const;
    // One path from every in port to every out port.
    std::vector<NodeConnection> everyPath() const;
    // Appends the current port names.
    void appendNames(std::vector<std::string>& inNames, std::vector<std::string>& outNames) const;

    // Single ports first, then the lists.
    void forEach(const Visitor& visit) const;

private:
    std::vector<NodePort*> single_;
    std::vector<std::function<void(const Visitor&)>> lists_;
};
