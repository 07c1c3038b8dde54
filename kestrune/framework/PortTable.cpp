/*
 * Walks a node's ports through one visitor: single ports first, then each list as it stands at
 * walk time. The ports are sorted into in and out ports by dynamic_cast. The look-ups, dirty
 * marking, reparenting, path building and name listing are all built on that walk.
 */
#include "framework/PortTable.h"

namespace {
template <class Port>
Port* findByName(const PortTable& table, const std::string& name) {
    Port* found = nullptr;
    table.forEach([&](NodePort& port) {
        Port* typed = dynamic_cast<Port*>(&port);
        // Only the first match is kept; the walk does not stop early, so later ports are still
        // visited.
        if (found == nullptr && typed != nullptr && typed->getName() == name) {
            found = typed;
        }
    });
    return found;
}
}  // namespace

void PortTable::forEach(const Visitor& visit) const {
    for (NodePort* port : single_) {
        visit(*port);
    }
    for (const auto& list : lists_) {
        list(visit);
    }
}

NodePortIn* PortTable::findIn(const std::string& name) const {
    return findByName<NodePortIn>(*this, name);
}

NodePortOut* PortTable::findOut(const std::string& name) const {
    return findByName<NodePortOut>(*this, name);
}

void PortTable::markOutputsDirty() const {
    forEach([](NodePort& port) {
        if (dynamic_cast<NodePortOut*>(&port) != nullptr) {
            port.dirty = true;
        }
    });
}

void PortTable::reparent(Node* newOwner) const {
    forEach([newOwner](NodePort& port) { port.owner = newOwner; });
}

std::vector<NodeConnection> PortTable::everyPath() const {
    std::vector<const NodePortIn*> in;
    std::vector<const NodePortOut*> out;
    forEach([&](NodePort& port) {
        if (const auto* input = dynamic_cast<const NodePortIn*>(&port)) {
            in.push_back(input);
        } else if (const auto* output = dynamic_cast<const NodePortOut*>(&port)) {
            out.push_back(output);
        }
    });
    std::vector<NodeConnection> paths;
    // A cross product: two in ports and three out ports give six connections.
    for (const NodePortIn* from : in) {
        for (const NodePortOut* to : out) {
            paths.emplace_back(from->getId(), to->getId());
        }
    }
    return paths;
}

void PortTable::appendNames(std::vector<std::string>& inNames,
                            std::vector<std::string>& outNames) const {
    forEach([&](NodePort& port) {
        // Any port that is not an in port is listed as an out name, unlike everyPath, which skips
        // ports of neither kind.
        if (dynamic_cast<NodePortIn*>(&port) != nullptr) {
            inNames.push_back(port.getName());
        } else {
            outNames.push_back(port.getName());
        }
    });
}
