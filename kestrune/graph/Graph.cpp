/*
 * Keeps the processing graph as a boost graph whose vertices are node ports. An edge runs from an
 * out port to each in port it feeds, and from a node's in port to each out port it computes. A
 * port's vertex number is its position in vertexIds_, found again through portVertices_. Boost
 * vertices are added only when edges need them, so a number can lie past num_vertices. connect
 * snapshots state, adds edges, refuses cycles, links ports and marks dirt downstream, and rollBack
 * restores the snapshot on failure.
 */
#include "graph/Graph.h"

#include <boost/graph/depth_first_search.hpp>

#include <algorithm>

#include "core/BasicLogger.h"
#include "framework/Node.h"
#include "framework/NodePort.h"
#include "graph/GraphLog.h"

namespace {

// Raised by the depth-first search at the first back edge.
struct CycleFound {};

// A back edge means the search reached a vertex still on its own path, so there is a cycle; the
// throw stops the search at the first one.
struct CycleDetector : public boost::default_dfs_visitor {
    template <class Edge, class Graph>
    void back_edge(Edge, const Graph&) const {
        throw CycleFound();
    }
};

// Splits the port ID's type name at its last colon. Example: "A:b:c" gives node ID ("A:b", "c"). A
// name without a colon gives the whole name and an empty instance name.
ElementIdHashedString nodeIdOfPort(const ElementIdHashedString& portId) {
    const std::string typeName = portId.getTypeName();
    const std::string::size_type colon = typeName.rfind(':');
    if (colon == std::string::npos) {
        return ElementIdHashedString(typeName, std::string());
    }
    return ElementIdHashedString(typeName.substr(0, colon), typeName.substr(colon + 1));
}

}  // namespace

Graph::Graph() : ErrorObject(PLAIN, "Graph") {}

Graph::~Graph() = default;

// Checks run in the order fromNode, portOut, portIn, toNode. Only the first failure is logged
// under the operation name and thrown.
void Graph::checkArguments(const char* operation, Node* fromNode, const std::string& portOut,
                           Node* toNode, const std::string& portIn) const {
    const char* failure = nullptr;
    if (fromNode == nullptr) {
        failure = "Internal error: fromNode pointer is NULL";
    } else if (portOut.empty()) {
        failure = "Internal error: portOut string is empty";
    } else if (portIn.empty()) {
        failure = "Internal error: portIn string is empty";
    } else if (toNode == nullptr) {
        failure = "Internal error: toNode pointer is NULL";
    }
    if (failure != nullptr) {
        error("%s: %s", operation, failure);
        throw ErrorValue("%s", failure);
    }
}

// Creates the book on first use, with the node ID's text as its display text.
Graph::NodeBook& Graph::book(Node* node) {
    const auto found = books_.find(node);
    if (found != books_.end()) {
        return found->second;
    }
    NodeBook& created = books_[node];
    created.text = node->getId().toString();
    return created;
}

const std::string& Graph::nodeText(Node* node) {
    return book(node).text;
}

// Unlike nodeText, this adds no book, so it can be used on error paths after rollBack. The port
// name is appended without a separator.
std::string Graph::portText(Node* node, const std::string& portName) const {
    const auto found = books_.find(node);
    return (found != books_.end() ? found->second.text : node->getId().toString()) + portName;
}

// Example: adding b to [a, b] keeps [a, b], but adding a gives [a, b, a].
void Graph::addUsedPort(std::vector<ElementIdHashedString>& list, const ElementIdHashedString& id) {
    list.push_back(id);
    // Only a repeat of the entry just before is dropped.
    if (list.size() > 1 && list[list.size() - 2] == list.back()) {
        list.pop_back();
    }
}

// Returns -1 when the port has no vertex; unlike vertexIndex, it never creates one.
int32_t Graph::vertexOf(const ElementIdHashedString& portId) const {
    const auto found = portVertices_.find(portId);
    return found == portVertices_.end() ? -1 : found->second;
}

int32_t Graph::findVertex(const NodePort& port) const {
    return vertexOf(port.id);
}

// Finds the port's vertex by scanning vertexIds_, or appends a record for it. No boost vertex is
// added here. The first port of an unknown owner also registers the node and its book, and notes
// the node in undo for rollBack.
int32_t Graph::vertexIndex(NodePort* port, ConnectUndo* undo) {
    const ElementIdHashedString& portId = port->id;
    for (size_t i = 0; i < vertexIds_.size(); ++i) {
        if (vertexIds_[i].portId == portId) {
            return static_cast<int32_t>(i);
        }
    }
    const int32_t vertex = static_cast<int32_t>(vertexIds_.size());
    VertexRecord record;
    record.portId = portId;
    record.nodeId = nodeIdOfPort(portId);
    record.portName = portId.getInstanceName();
    vertexIds_.push_back(record);
    portVertices_[portId] = vertex;

    // When this throws, the record is already appended; inside connect, rollBack trims it away. A
    // different node object with the same ID is refused, while the same object is accepted again.
    Node* owner = port->owner;
    const ElementIdHashedString ownerId = owner->getId();
    const auto known = nodes_.find(ownerId);
    if (known != nodes_.end() && known->second.node != owner) {
        const std::string text = ownerId.toString();
        error("vertexIndex: Internal error: Node ID has to be unique (node %s)", text.c_str());
        throw ErrorValue("Node ID has to be unique (node %s)", text.c_str());
    }
    if (known == nodes_.end()) {
        NodeEntry entry;
        entry.node = owner;
        entry.typeName = ownerId.getTypeName();
        entry.instanceName = ownerId.getInstanceName();
        nodes_[ownerId] = entry;
        book(owner);
        if (undo != nullptr) {
            undo->nodes.push_back(ownerId);
        }
    }
    return vertex;
}

// Finds the node through the ID derived from the port ID, not through the port object. Throws when
// that node is not in nodes_.
Node* Graph::vertexNode(int32_t v, const char* operation) const {
    const VertexRecord& record = vertexIds_[static_cast<size_t>(v)];
    const auto found = nodes_.find(record.nodeId);
    if (found == nodes_.end()) {
        throw ErrorValue("internal error in %s (on port id (%s,%s) )", operation,
                         record.portName.c_str(), record.portId.getTypeName().c_str());
    }
    return found->second.node;
}

NodePortIn* Graph::getInPort(int32_t v) {
    return vertexNode(v, "getInPort")->getInPort(vertexIds_[static_cast<size_t>(v)].portName);
}

NodePortOut* Graph::getOutPort(int32_t v) {
    return vertexNode(v, "getOutPort")->getOutPort(vertexIds_[static_cast<size_t>(v)].portName);
}

// Negative numbers, such as vertexOf's -1, and ports with no boost vertex yet have no edges.
bool Graph::hasEdge(int32_t u, int32_t v) const {
    if (u < 0 || v < 0 || static_cast<size_t>(std::max(u, v)) >= boost::num_vertices(graph_)) {
        return false;
    }
    return boost::edge(static_cast<size_t>(u), static_cast<size_t>(v), graph_).second;
}

int32_t Graph::edgeCount() const {
    return static_cast<int32_t>(boost::num_edges(graph_));
}

// Refuses a second u→v edge, then grows the boost graph until both ends exist. Example: with 3
// vertices, u = 2 and v = 5 first adds vertices 3, 4 and 5.
ErrorValue Graph::addEdge(int32_t u, int32_t v) {
    if (hasEdge(u, v)) {
        error("Edge %d -> %d already exists", u, v);
        return ErrorValue("connection introduces a parallel edge in the graph");
    }
    const size_t needed = static_cast<size_t>(std::max(u, v)) + 1;
    while (boost::num_vertices(graph_) < needed) {
        boost::add_vertex(graph_);
    }
    boost::add_edge(static_cast<size_t>(u), static_cast<size_t>(v), graph_);
    return ErrorValue();
}

// Runs a full depth-first search over a fresh colour map, and CycleDetector's throw becomes the
// returned error. An empty graph is consistent.
ErrorValue Graph::checkConsistency() const {
    ErrorValue result;
    if (boost::num_vertices(graph_) > 0) {
        std::vector<boost::default_color_type> colors(boost::num_vertices(graph_));
        try {
            boost::depth_first_search(
                graph_, boost::visitor(CycleDetector())
                            .color_map(boost::make_iterator_property_map(
                                colors.begin(), boost::get(boost::vertex_index, graph_))));
        } catch (const CycleFound&) {
            result = ErrorValue("There are cycles in the graph");
        }
    }
    return result.isError() ? result.addMessage("Graph consistency check failed") : result;
}

// Snapshots each node once per connect; a self-connection calls this twice for one node. A node
// without a book is listed so rollBack can erase the book that connect creates.
void Graph::rememberUsedSizes(ConnectUndo& undo, Node* node) {
    if (undo.usedSizes.count(node) != 0) {
        return;
    }
    const auto found = books_.find(node);
    if (found == books_.end()) {
        undo.newBooks.push_back(node);
    }
    undo.usedSizes[node] = found == books_.end() ? std::make_pair(size_t(0), size_t(0))
                                                 : std::make_pair(found->second.usedOutPorts.size(),
                                                                  found->second.usedInPorts.size());
}

// connectChecked records every change in undo against the snapshot taken here, so an ErrorValue
// leaves edges, records, books and links as before. Other exception types pass through without a
// roll-back.
void Graph::connect(Node* fromNode, const std::string& portOut, Node* toNode,
                    const std::string& portIn) {
    checkArguments("connect", fromNode, portOut, toNode, portIn);
    // The cache is invalidated before anything can fail, so even a refused connection drops the
    // cached order.
    orderCacheValid_ = false;
    ConnectUndo undo;
    undo.vertexRecords = vertexIds_.size();
    undo.boostVertices = boost::num_vertices(graph_);
    rememberUsedSizes(undo, fromNode);
    rememberUsedSizes(undo, toNode);
    try {
        connectChecked(fromNode, portOut, toNode, portIn, undo);
    } catch (ErrorValue& failure) {
        rollBack(undo);
        const std::string from = portText(fromNode, portOut);
        const std::string to = portText(toNode, portIn);
        error("connect: Connecting %s with %s failed: %s", from.c_str(), to.c_str(),
              failure.getMsg().c_str());
        throw failure.addMessage("Connecting %s with %s failed", from.c_str(), to.c_str());
    }
}

void Graph::connectChecked(Node* fromNode, const std::string& portOut, Node* toNode,
                           const std::string& portIn, ConnectUndo& undo) {
    NodePortOut* out = fromNode->getOutPort(portOut);
    NodePortIn* in = toNode->getInPort(portIn);
    if (out == nullptr || in == nullptr) {
        throw ErrorValue("internal error: node %s has no %s port '%s'",
                         nodeText(out == nullptr ? fromNode : toNode).c_str(),
                         out == nullptr ? "out" : "in",
                         out == nullptr ? portOut.c_str() : portIn.c_str());
    }
    // Both ports and their nodes are registered before any edge exists; failures after this point
    // are undone by trimming records.
    const int32_t u = vertexIndex(out, &undo);
    const int32_t v = vertexIndex(in, &undo);

    // The edge goes in before the in port's existing link is checked. If that check throws,
    // rollBack removes the edge again.
    const ErrorValue added = addEdge(u, v);
    if (added.isError()) {
        throw added;
    }
    undo.edges.emplace_back(u, v);

    if (in->connectedPort != nullptr) {
        const ErrorValue linked(
            "The in port '%s' of node %s is already connected with out port %s.", portIn.c_str(),
            nodeText(toNode).c_str(), in->connectedPort->id.toString().c_str());
        error("connect: %s", linked.getMsg().c_str());
        throw linked;
    }
    addUsedPort(book(fromNode).usedOutPorts, out->id);
    addUsedPort(book(toNode).usedInPorts, in->id);
    graph_[static_cast<size_t>(u)].isOutPort = true;
    graph_[static_cast<size_t>(v)].isOutPort = false;

    std::vector<NodePortOut*> fedPorts;
    std::vector<int32_t> fedVertices;
    // Each internal edge of the reading node runs from an in port to an out port it computes.
    // Adding these edges lets cycles through the node be found and lets dirtiness flow on. Out
    // ports are collected even when their edge already existed, so all of them are marked dirty
    // below.
    for (const NodeConnection& edge : toNode->getInternalEdges()) {
        NodePortIn* from = toNode->getInPort(edge.first.getInstanceName());
        NodePortOut* to = toNode->getOutPort(edge.second.getInstanceName());
        const int32_t a = vertexIndex(from, &undo);
        const int32_t b = vertexIndex(to, &undo);
        if (!hasEdge(a, b)) {
            // hasEdge was just false, so only edges actually added go into undo.
            if (!addEdge(a, b).isError()) {
                undo.edges.emplace_back(a, b);
            }
            graph_[static_cast<size_t>(a)].isOutPort = false;
            graph_[static_cast<size_t>(b)].isOutPort = true;
            addUsedPort(book(toNode).usedOutPorts, to->id);
        }
        fedPorts.push_back(to);
        fedVertices.push_back(b);
    }

    // A cycle is refused before anything is linked or marked dirty.
    const ErrorValue consistency = checkConsistency();
    if (consistency.isError()) {
        throw consistency;
    }
    // From here the in port holds the link; linkedPort lets rollBack clear it if the policy check
    // throws.
    in->connect(out);
    undo.linkedPort = in;
    // With markInPortsDirectly, the new reader is marked shared without a walk. Otherwise,
    // checkDataAccessPolicies walks from the new in port.
    if (markInPortsDirectly) {
        in->sharedInput = true;
    } else {
        checkDataAccessPolicies(v);
    }

    // Set only after every check has passed, so rollBack never has to reset it.
    out->connected = true;
    for (size_t i = 0; i < fedPorts.size(); ++i) {
        fedPorts[i]->dirty = true;
        markDirtyFrom(fedVertices[i]);
    }
}

// Undoes in reverse order of building: the link first, then the added edges from last to first.
// Next come boost vertices and records past the snapshot sizes, removed from the end so lower
// vertex numbers keep their meaning. Last come newly registered nodes and books.
void Graph::rollBack(ConnectUndo& undo) {
    if (undo.linkedPort != nullptr) {
        undo.linkedPort->connectedPort = nullptr;
    }
    for (auto edge = undo.edges.rbegin(); edge != undo.edges.rend(); ++edge) {
        boost::remove_edge(static_cast<size_t>(edge->first), static_cast<size_t>(edge->second),
                           graph_);
    }
    while (boost::num_vertices(graph_) > undo.boostVertices) {
        boost::remove_vertex(boost::num_vertices(graph_) - 1, graph_);
    }
    while (vertexIds_.size() > undo.vertexRecords) {
        portVertices_.erase(vertexIds_.back().portId);
        vertexIds_.pop_back();
    }
    for (const ElementIdHashedString& id : undo.nodes) {
        nodes_.erase(id);
    }
    // A refused node may be freed by its owner; a later node at its address starts afresh.
    for (Node* node : undo.newBooks) {
        books_.erase(node);
    }
    // The min keeps a list that is already shorter from being padded by resize.
    for (const auto& sizes : undo.usedSizes) {
        const auto found = books_.find(sizes.first);
        if (found == books_.end()) {
            continue;
        }
        found->second.usedOutPorts.resize(
            std::min(found->second.usedOutPorts.size(), sizes.second.first));
        found->second.usedInPorts.resize(
            std::min(found->second.usedInPorts.size(), sizes.second.second));
    }
}

// Finds both vertices without creating any. A port that was never connected is an error, while a
// pair with no edge between them returns quietly.
void Graph::disconnect(Node* fromNode, const std::string& portOut, Node* toNode,
                       const std::string& portIn) {
    checkArguments("disconnect", fromNode, portOut, toNode, portIn);
    orderCacheValid_ = false;
    try {
        NodePortOut* out = fromNode->getOutPort(portOut);
        NodePortIn* in = toNode->getInPort(portIn);
        const int32_t u = out == nullptr ? -1 : vertexOf(out->id);
        const int32_t v = in == nullptr ? -1 : vertexOf(in->id);
        if (u < 0 || v < 0) {
            const std::string missing = u < 0 ? (out == nullptr ? portOut : out->id.toString())
                                              : (in == nullptr ? portIn : in->id.toString());
            throw ErrorValue("node port %s not found in the graph", missing.c_str());
        }
        if (graphLogLevelOn(LOG_DBG)) {
            debug("Removing edge from %s (%d) to %s (%d)", portText(fromNode, portOut).c_str(), u,
                  portText(toNode, portIn).c_str(), v);
        }
        if (!hasEdge(u, v)) {
            return;
        }
        if (in->connectedPort == nullptr) {
            throw ErrorValue(
                "internal error: The in port '%s' of node %s is not connected with any out port",
                portIn.c_str(), nodeText(toNode).c_str());
        }
        in->connectedPort = nullptr;
        // The in port's out edges are the reading node's internal edges, so every out port that
        // node computes from it is marked dirty.
        const auto fed = boost::out_edges(static_cast<size_t>(v), graph_);
        for (auto edge = fed.first; edge != fed.second; ++edge) {
            markDirtyFrom(static_cast<int32_t>(boost::target(*edge, graph_)));
        }
        boost::remove_edge(static_cast<size_t>(u), static_cast<size_t>(v), graph_);
        // Other consumers may still read the port.
        out->connected = boost::out_degree(static_cast<size_t>(u), graph_) > 0;
    } catch (ErrorValue& failure) {
        const std::string from = portText(fromNode, portOut);
        const std::string to = portText(toNode, portIn);
        error("disconnect: Disconnecting %s with %s failed: %s", from.c_str(), to.c_str(),
              failure.getMsg().c_str());
        throw failure.addMessage(
            "Disconnecting port '%s' of node '%s' from port '%s' of node '%s' failed",
            portOut.c_str(), fromNode->getId().getTypeName().c_str(), portIn.c_str(),
            toNode->getId().getTypeName().c_str());
    }
}

// Detaches every port of the node from other nodes and forgets the node. Its vertex slots stay in
// vertexIds_ and graph_ as reset records, so other ports keep their numbers. A null or unknown
// node returns an error and changes nothing.
ErrorValue Graph::deleteNode(Node* node) {
    if (node == nullptr) {
        return ErrorValue("internal error: node pointer is NULL");
    }
    const ElementIdHashedString id = node->getId();
    const auto entry = nodes_.find(id);
    if (entry == nodes_.end()) {
        return ErrorValue("internal error: %s not found in ID map", id.toString().c_str());
    }
    orderCacheValid_ = false;
    try {
        const size_t boostVertices = boost::num_vertices(graph_);
        for (size_t v = 0; v < vertexIds_.size(); ++v) {
            VertexRecord& record = vertexIds_[v];
            if (record.nodeId != id || record.portId.getHash() == 0) {
                continue;
            }
            // A port that never got an edge has no boost vertex, and only its record is cleared.
            if (v < boostVertices) {
                // The readers in other nodes lose their link, and what they feed must be
                // computed again; producers of other nodes lose a consumer.
                const auto consumers = boost::out_edges(v, graph_);
                for (auto edge = consumers.first; edge != consumers.second; ++edge) {
                    const int32_t reader = static_cast<int32_t>(boost::target(*edge, graph_));
                    if (vertexIds_[static_cast<size_t>(reader)].nodeId == id) {
                        continue;
                    }
                    if (NodePortIn* in = getInPort(reader)) {
                        in->connectedPort = nullptr;
                    }
                    const auto fed = boost::out_edges(static_cast<size_t>(reader), graph_);
                    for (auto next = fed.first; next != fed.second; ++next) {
                        markDirtyFrom(static_cast<int32_t>(boost::target(*next, graph_)));
                    }
                }
                // Producers are collected before clear_vertex, because their connected flag can
                // only be computed once this port's edges are gone. A producer with another
                // consumer stays connected; one whose only consumer was this port does not.
                std::vector<int32_t> producers;
                const auto sources = boost::in_edges(v, graph_);
                for (auto edge = sources.first; edge != sources.second; ++edge) {
                    const int32_t producer = static_cast<int32_t>(boost::source(*edge, graph_));
                    if (vertexIds_[static_cast<size_t>(producer)].nodeId != id) {
                        producers.push_back(producer);
                    }
                }
                boost::clear_vertex(v, graph_);
                for (const int32_t producer : producers) {
                    if (NodePortOut* out = getOutPort(producer)) {
                        out->connected =
                            boost::out_degree(static_cast<size_t>(producer), graph_) > 0;
                    }
                }
            }
            if (graphLogLevelOn(LOG_DBG)) {
                const bool isOut = v < boostVertices && graph_[v].isOutPort;
                debug("deleteNode: Deleting from internal lists: %s port %s", isOut ? "out" : "in",
                      record.portId.toString().c_str());
            }
            portVertices_.erase(record.portId);
            // The record is reset rather than removed; with its map entry erased, vertexOf no
            // longer finds the port.
            record = VertexRecord();
        }
    } catch (const ErrorValue& failure) {
        // Bookkeeping of other nodes is broken; the node itself is forgotten all the same so
        // that nothing points into it.
        nodes_.erase(entry);
        books_.erase(node);
        return ErrorValue(failure).addMessage("internal error while deleting node");
    }
    nodes_.erase(entry);
    books_.erase(node);
    return ErrorValue();
}

// Drops all ports, nodes, books and edges at once, without touching the nodes' port links or dirty
// flags.
void Graph::clear() {
    if (graphLogLevelOn(LOG_DBG)) {
        debug("clear: deleting graph with %d nodes", static_cast<int>(nodes_.size()));
    }
    vertexIds_.clear();
    portVertices_.clear();
    nodes_.clear();
    books_.clear();
    graph_.clear();
    orderCacheValid_ = false;
    orderCache_.clear();
    orderPosition_.clear();
}

Node* Graph::findNode(const ElementIdHashedString& id) const {
    const auto found = nodes_.find(id);
    return found == nodes_.end() ? nullptr : found->second.node;
}

// Starting at new in port s, marks as sharedInput the in-place readers of any reachable out port
// that has two or more consumers. Going upstream, a producer with fewer consumers is passed
// through its node's propagating in ports. Going downstream from a shared producer, in-place
// readers are marked and propagating readers lead on to the out ports they feed. Example:
// connecting s to out port A, which already feeds in-place reader B, marks B, and s too if s reads
// in place.
void Graph::checkDataAccessPolicies(int32_t s) {
    const size_t count = boost::num_vertices(graph_);
    if (s < 0 || static_cast<size_t>(s) >= count) {
        return;
    }
    if (graph_[static_cast<size_t>(s)].isOutPort) {
        throw ErrorValue("internal error: policy check starting at wrong node (not an in port)");
    }
    std::vector<char> seenIn(count, 0);
    std::vector<char> seenOut(count, 0);
    std::vector<int32_t> inPorts{s};
    seenIn[static_cast<size_t>(s)] = 1;
    while (!inPorts.empty()) {
        const size_t x = static_cast<size_t>(inPorts.back());
        inPorts.pop_back();
        const auto producers = boost::in_edges(x, graph_);
        for (auto edge = producers.first; edge != producers.second; ++edge) {
            const size_t u = boost::source(*edge, graph_);
            // With fewer than two consumers, the walk goes further up through the producer node's
            // in ports, but only those that propagate and were not yet seen.
            if (boost::out_degree(u, graph_) < 2) {
                const auto feeding = boost::in_edges(u, graph_);
                for (auto inner = feeding.first; inner != feeding.second; ++inner) {
                    const size_t w = boost::source(*inner, graph_);
                    NodePortIn* q = getInPort(static_cast<int32_t>(w));
                    if (q == nullptr) {
                        throw ErrorValue(
                            "internal error: Node port '%s' is not derived from class NodePortIn",
                            vertexIds_[w].portId.toString().c_str());
                    }
                    if (q->getDataAccessPolicy() == DataAccessPropagate && !seenIn[w]) {
                        seenIn[w] = 1;
                        inPorts.push_back(static_cast<int32_t>(w));
                    }
                }
                continue;
            }
            if (seenOut[u]) {
                continue;
            }
            seenOut[u] = 1;
            std::vector<int32_t> outPorts{static_cast<int32_t>(u)};
            while (!outPorts.empty()) {
                const size_t y = static_cast<size_t>(outPorts.back());
                outPorts.pop_back();
                const auto consumers = boost::out_edges(y, graph_);
                for (auto c = consumers.first; c != consumers.second; ++c) {
                    const size_t reader = boost::target(*c, graph_);
                    NodePortIn* p = getInPort(static_cast<int32_t>(reader));
                    if (p == nullptr) {
                        throw ErrorValue(
                            "internal error: Node port '%s' is not derived from class NodePortIn",
                            vertexIds_[reader].portId.toString().c_str());
                    }
                    const DataAccessPolicy policy = p->getDataAccessPolicy();
                    if (policy == DataAccessInPlace) {
                        p->sharedInput = true;
                    } else if (policy == DataAccessPropagate) {
                        const auto fed = boost::out_edges(reader, graph_);
                        for (auto z = fed.first; z != fed.second; ++z) {
                            const size_t next = boost::target(*z, graph_);
                            if (!seenOut[next]) {
                                seenOut[next] = 1;
                                outPorts.push_back(static_cast<int32_t>(next));
                            }
                        }
                    }
                }
            }
        }
    }
}

// Marks out port s and every out port downstream dirty, hopping from out port to consuming in port
// to the out ports it feeds; only out ports are pushed. visited_ is sized to cover s even when s
// has no boost vertex yet. Such a port is marked and has nothing downstream.
void Graph::markDirtyFrom(int32_t s) {
    // Each port is visited once, so the walk ends on any graph.
    const size_t count = boost::num_vertices(graph_);
    visited_.assign(std::max(count, static_cast<size_t>(s) + 1), 0);
    stack_.clear();
    stack_.push_back(s);
    visited_[static_cast<size_t>(s)] = 1;
    while (!stack_.empty()) {
        const int32_t x = stack_.back();
        stack_.pop_back();
        // A vertex that does not resolve to an out port throws, and the marks made so far stay
        // set.
        NodePortOut* port = getOutPort(x);
        if (port == nullptr) {
            throw ErrorValue("internal error: Node out port '%s' not found.",
                             vertexIds_[static_cast<size_t>(x)].portId.toString().c_str());
        }
        port->dirty = true;
        if (static_cast<size_t>(x) >= count) {
            continue;
        }
        const auto consumers = boost::out_edges(static_cast<size_t>(x), graph_);
        for (auto c = consumers.first; c != consumers.second; ++c) {
            // The consumer is an in port, and its out edges are its node's internal edges.
            const auto fed = boost::out_edges(boost::target(*c, graph_), graph_);
            for (auto z = fed.first; z != fed.second; ++z) {
                const size_t next = boost::target(*z, graph_);
                if (!visited_[next]) {
                    visited_[next] = 1;
                    stack_.push_back(static_cast<int32_t>(next));
                }
            }
        }
    }
}
