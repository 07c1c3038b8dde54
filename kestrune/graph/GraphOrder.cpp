/*
 * Computes the ports needed for a start port and derives node process orders and root nodes from
 * that list. It also spreads dirtiness downstream and delivers messages to nodes, applying the
 * graph updates their answers ask for. cachedPortOrder is the hub of the file: getProcessOrder,
 * appendProcessOrder and getRootNodes all read its vector. It also fills orderPosition_ and resets
 * skipPorts_ to the same size. The cache holds while orderCacheValid_ stays set and the start
 * vertex is unchanged; rebuildInternalEdges clears it, so the next order sees the new internal
 * edges.
 */
#include <boost/graph/breadth_first_search.hpp>
#include <boost/graph/depth_first_search.hpp>
#include <boost/graph/reverse_graph.hpp>

#include <algorithm>

#include "framework/Node.h"
#include "framework/NodePort.h"
#include "graph/Graph.h"
#include "graph/GraphLog.h"

namespace {

// Run on the reversed graph, so every discovered vertex is the start itself or a port that feeds
// it directly or indirectly.
struct AncestorRecorder : public boost::default_bfs_visitor {
    explicit AncestorRecorder(std::vector<char>& ancestors) : ancestors(&ancestors) {}
    template <class Vertex, class Graph>
    void discover_vertex(Vertex v, const Graph&) const {
        (*ancestors)[v] = 1;
    }
    std::vector<char>* ancestors;
};

// DFS finishes a vertex only after all its successors. Appending at finish therefore puts
// consumers before their producers.
struct FinishRecorder : public boost::default_dfs_visitor {
    explicit FinishRecorder(std::vector<int32_t>& finished) : finished(&finished) {}
    template <class Vertex, class Graph>
    void finish_vertex(Vertex v, const Graph&) const {
        finished->push_back(static_cast<int32_t>(v));
    }
    std::vector<int32_t>* finished;
};

// The length of a name that a target name with an optional "*" compares:
// the text before the "*", or the whole name without one.
std::string::size_type placeholderLimit(const std::string& name) {
    // The position of the single "*", or npos when there is none. Example: "cam*" gives 3, and "*"
    // alone gives 0, which makes matches accept every name.
    const std::string::size_type star = name.find('*');
    // Rejects a second "*", e.g. "a*b*", by throwing. sendMsg calls this before delivering
    // anything, so a bad target reaches no node.
    if (star != std::string::npos && name.find('*', star + 1) != std::string::npos) {
        throw ErrorValue("internal error: Multiple placeholders are not supported (%s)",
                         name.c_str());
    }
    return star;
}

// With limit 3 and target "cam*", "camera" and "cam" match but "ca" does not, since the name must
// be at least as long as the prefix.
bool matches(const std::string& name, const std::string& target, std::string::size_type limit) {
    if (limit == std::string::npos) {
        return name == target;
    }
    return name.size() >= limit && name.compare(0, limit, target, 0, limit) == 0;
}

}  // namespace

const std::vector<int32_t>& Graph::cachedPortOrder(int32_t start) {
    if (orderCacheValid_ && orderCacheStart_ == start) {
        return orderCache_;
    }
    const size_t count = boost::num_vertices(graph_);
    orderCache_.clear();
    // Sized to cover vertex records as well as boost vertices, so a recorded port that has no
    // edges still has a slot.
    orderPosition_.assign(std::max(count, vertexIds_.size()), -1);
    // A start at or beyond the boost vertex count has no edges. A negative start produces an empty
    // order, which is still cached.
    if (start < 0 || static_cast<size_t>(start) >= count) {
        // A port without edges needs only itself.
        if (start >= 0) {
            orderCache_.push_back(start);
            orderPosition_[static_cast<size_t>(start)] = 0;
        }
    } else {
        const size_t s = static_cast<size_t>(start);
        std::vector<char> ancestors(count, 0);
        {
            const auto reversed = boost::make_reverse_graph(graph_);
            std::vector<boost::default_color_type> colors(count, boost::white_color);
            boost::queue<size_t> queue;
            // First pass: mark the ancestors of the start.
            boost::breadth_first_visit(
                reversed, s, queue, AncestorRecorder(ancestors),
                boost::make_iterator_property_map(colors.begin(),
                                                  boost::get(boost::vertex_index, reversed)));
        }
        std::vector<int32_t> finished;
        finished.reserve(count);
        std::vector<boost::default_color_type> colors(count);
        // Second pass: a DFS rooted first at the start that then continues over every other
        // vertex. Keeping only ancestors from its finish list puts the start first, because the
        // start finishes before any unreachable ancestor is entered. Every producer follows its
        // consumers.
        boost::depth_first_search(graph_, FinishRecorder(finished),
                                  boost::make_iterator_property_map(
                                      colors.begin(), boost::get(boost::vertex_index, graph_)),
                                  s);
        for (const int32_t v : finished) {
            if (ancestors[static_cast<size_t>(v)]) {
                // orderPosition_ lets later code find a vertex's place in the order without
                // searching.
                orderPosition_[static_cast<size_t>(v)] = static_cast<int32_t>(orderCache_.size());
                orderCache_.push_back(v);
            }
        }
    }
    orderCacheStart_ = start;
    orderCacheValid_ = true;
    // Clears the per-frame skip marks whenever a fresh order is built.
    skipPorts_.assign(orderPosition_.size(), 0);
    return orderCache_;
}

std::vector<int32_t> Graph::portOrder(int32_t start) {
    // Returns a copy, so the caller's vector survives later cache rebuilds.
    return cachedPortOrder(start);
}

std::vector<Node*> Graph::getProcessOrder(Node* target, const std::string& portName) {
    std::vector<Node*> nodes;
    appendProcessOrder(target, portName, nodes);
    return nodes;
}

void Graph::appendProcessOrder(Node* target, const std::string& portName,
                               std::vector<Node*>& nodes) {
    NodePortOut* out = target->getOutPort(portName);
    if (out == nullptr) {
        const std::string text = target->getId().toString();
        error("getProcessOrder: node %s has no port '%s'", text.c_str(), portName.c_str());
        throw ErrorValue("node %s has no port '%s'", text.c_str(), portName.c_str());
    }
    const int32_t start = vertexOf(out->id);
    // An out port that is not in the graph has no producers, so only the target itself runs.
    if (start < 0) {
        nodes.push_back(target);
        return;
    }
    const std::vector<int32_t>& order = cachedPortOrder(start);
    const size_t first = nodes.size();
    // Walks the order backwards to get producers first. Example: for A→B→C with C's out port as
    // the start, the order is Cout, Cin, Bout, Bin, Aout. Keeping only out ports yields A, B, C.
    for (auto v = order.rbegin(); v != order.rend(); ++v) {
        if (!graph_[static_cast<size_t>(*v)].isOutPort) {
            continue;
        }
        Node* owner = getOutPort(*v)->owner;
        // Duplicates are checked only among the nodes appended in this call, so nodes already held
        // by the caller may appear again.
        const auto mine = nodes.begin() + static_cast<std::ptrdiff_t>(first);
        if (std::find(mine, nodes.end(), owner) == nodes.end()) {
            nodes.push_back(owner);
        }
    }
}

std::vector<Node*> Graph::getRootNodes(Node* target, const std::string& portName) {
    NodePortOut* out = target->getOutPort(portName);
    if (out == nullptr) {
        const std::string text = target->getId().toString();
        error("getRootNodes: node %s has no port '%s'", text.c_str(), portName.c_str());
        throw ErrorValue("node %s has no port '%s'", text.c_str(), portName.c_str());
    }
    const int32_t start = vertexOf(out->id);
    if (start < 0) {
        return {target};
    }
    const std::vector<int32_t>& order = cachedPortOrder(start);
    std::vector<Node*> roots;
    for (auto v = order.rbegin(); v != order.rend(); ++v) {
        const size_t vertex = static_cast<size_t>(*v);
        // An out port with no in edges has no in port of its own node feeding it, so it starts a
        // chain. A node with two such ports is listed twice.
        if (graph_[vertex].isOutPort && boost::in_degree(vertex, graph_) == 0) {
            roots.push_back(getOutPort(*v)->owner);
        }
    }
    return roots;
}

void Graph::setGraphDirty(Node* node) {
    const auto found = books_.find(node);
    // A node with no recorded outgoing edges only marks itself dirty.
    if (found == books_.end() || found->second.usedOutPorts.empty()) {
        node->setDirty();
        return;
    }
    for (const ElementIdHashedString& portId : found->second.usedOutPorts) {
        const std::string& portName = portId.getInstanceName();
        NodePortOut* port = node->getOutPort(portName);
        if (port == nullptr) {
            const std::string text = node->getId().toString();
            error("setGraphDirty: node %s has no port '%s'", text.c_str(), portName.c_str());
            throw ErrorValue("node %s has no port '%s'", text.c_str(), portName.c_str());
        }
        const int32_t vertex = vertexOf(port->id);
        // A missing vertex ends the loop, and the remaining used ports are not visited.
        if (vertex < 0) {
            node->setDirty();
            return;
        }
        markDirtyFrom(vertex);
    }
}

void Graph::rebuildInternalEdges(Node* node, const NamedValue& message) {
    // Invalidated first, because the internal edges the cached order depends on are about to
    // change.
    orderCacheValid_ = false;
    NodeBook& nodeBook = book(node);
    // An out port's in edges come only from its own node's in ports, so clearing them removes
    // exactly the old internal edges.
    for (const ElementIdHashedString& portId : nodeBook.usedOutPorts) {
        const int32_t vertex = vertexOf(portId);
        if (vertex >= 0 && static_cast<size_t>(vertex) < boost::num_vertices(graph_)) {
            boost::clear_in_edges(static_cast<size_t>(vertex), graph_);
        }
    }
    for (const NodeConnection& edge : node->getInternalEdges()) {
        // vertexIndex may create vertices for ports the graph has not seen yet.
        const int32_t a = vertexIndex(node->getInPort(edge.first.getInstanceName()));
        NodePortOut* out = node->getOutPort(edge.second.getInstanceName());
        const int32_t b = vertexIndex(out);
        ErrorValue added = addEdge(a, b);
        if (added.isError()) {
            error("sendMsg: Adding internal edge in node %s from %s (%d) to %s (%d) failed: %s",
                  nodeBook.text.c_str(), edge.first.getInstanceName().c_str(), a,
                  edge.second.getInstanceName().c_str(), b, added.getMsg().c_str());
            throw added.addMessage("Updating Graph after sending message to nodes failed");
        }
        // Flags the target vertex as an out port and records it as used, so later clears, dirty
        // marking and ordering see it.
        graph_[static_cast<size_t>(b)].isOutPort = true;
        addUsedPort(nodeBook.usedOutPorts, out->id);
        // The new internal edge can change how this in port's data may be shared, so its policies
        // are checked again.
        checkDataAccessPolicies(a);
    }
    ErrorValue consistency = checkConsistency();
    if (consistency.isError()) {
        error("sendMsg: Consistency of graph after sending message is bad: %s",
              consistency.getMsg().c_str());
        throw consistency.addMessage("Consistency of graph after sending message %s to %s is bad",
                                     message.name.c_str(), nodeBook.text.c_str());
    }
}

void Graph::sendMsg(const ElementIdHashedString& target, const NamedValue& message,
                    bool* graphChanged, bool* known) {
    const std::string& instanceName = target.getInstanceName();
    const std::string& typeName = target.getTypeName();
    const std::string::size_type instanceLimit = placeholderLimit(instanceName);
    const std::string::size_type typeLimit = placeholderLimit(typeName);
    // A caller that does not ask whether the graph changed passes null.
    bool changedHere = false;
    if (graphChanged == nullptr) {
        graphChanged = &changedHere;
    }
    *graphChanged = false;
    if (known != nullptr) {
        *known = false;
    }

    // Nodes are visited in the map's key order. A thrown failure stops delivery to the nodes that
    // follow.
    for (auto& entry : nodes_) {
        const NodeEntry& candidate = entry.second;
        if (!matches(candidate.instanceName, instanceName, instanceLimit) ||
            !matches(candidate.typeName, typeName, typeLimit)) {
            continue;
        }
        Node* node = candidate.node;
        Node::MsgResult answer = node->receiveMsg(message);
        if (answer.returnType == Node::UnknownMessage) {
            if (graphLogLevelOn(LOG_DBG)) {
                debug("sendMsg: Node '%s' does not know message '%s' (node says '%s')",
                      nodeText(node).c_str(), message.name.c_str(), answer.getMsg().c_str());
            }
            continue;
        }
        if (known != nullptr) {
            *known = true;
        }
        if (answer.returnType != Node::Handled) {
            error("sendMsg: %s", answer.getMsg().c_str());
            ErrorValue failure(answer);
            throw failure.addMessage("Sending message %s to %s failed", message.name.c_str(),
                                     nodeText(node).c_str());
        }
        // Only out ports that the node itself left dirty spread their dirtiness downstream.
        if (answer.outputsDirty) {
            const auto found = books_.find(node);
            if (found != books_.end()) {
                for (const ElementIdHashedString& portId : found->second.usedOutPorts) {
                    const int32_t vertex = vertexOf(portId);
                    if (vertex < 0) {
                        continue;
                    }
                    NodePortOut* port = getOutPort(vertex);
                    if (port != nullptr && port->dirty) {
                        markDirtyFrom(vertex);
                    }
                }
            }
        }
        // Dirtiness is handled before the rebuild and policies after it, so policy checks see the
        // new internal edges.
        if (answer.edgesChanged) {
            *graphChanged = true;
            rebuildInternalEdges(node, message);
        }
        if (answer.policyChanged) {
            const auto found = books_.find(node);
            if (found != books_.end()) {
                for (const ElementIdHashedString& portId : found->second.usedInPorts) {
                    const int32_t vertex = vertexOf(portId);
                    if (vertex >= 0) {
                        checkDataAccessPolicies(vertex);
                    }
                }
            }
        }
    }
}
