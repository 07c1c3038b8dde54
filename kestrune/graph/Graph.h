#pragma once

#include <boost/graph/adjacency_list.hpp>

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "core/ElementId.h"
#include "core/ErrorObject.h"
#include "core/ErrorValue.h"
#include "core/HighPerfTimer.h"
#include "framework/NamedValue.h"
#include "graph/NodeProcessInfo.h"

class Node;
class NodePort;
class NodePortIn;
class NodePortOut;

// The port graph of one graph processor: which node ports are connected, the
// order in which ports are computed for a render target, which data are dirty,
// and which in ports must not change their data in place. Vertices are ports;
// an in port feeds the out ports of its own node through internal edges. The
// nodes stay owned by the caller. Failures are thrown ErrorValues unless a
// result is named. Not locked: the owning processor serialises every call.
class Graph : public ErrorObject {
public:
    // One node process call of the last frame.
    struct NodeTime {
        std::string node;
        double seconds = 0.0;
    };

    Graph();
    ~Graph() override;

    Graph(const Graph&) = delete;
    Graph& operator=(const Graph&) = delete;

    // Connects fromNode's out port to toNode's in port. A refused connection
    // (parallel edge, linked in port, cycle, data types, policies) leaves the
    // graph, the ports and their dirtiness as they were.
    void connect(Node* fromNode, const std::string& portOut, Node* toNode,
                 const std::string& portIn);
    void disconnect(Node* fromNode, const std::string& portOut, Node* toNode,
                    const std::string& portIn);
    // Removes the node with every edge to and from its ports; the in ports it
    // fed are unlinked and what they feed becomes dirty. Reports, never throws.
    ErrorValue deleteNode(Node* node);
    // Forgets every node, port and edge; options and statistics stay.
    void clear();
    Node* findNode(const ElementIdHashedString& id) const;

    // The ports needed for the start vertex, every consumer before its
    // producers (start first); served from a cache while the graph is unchanged.
    std::vector<int32_t> portOrder(int32_t start);
    // The nodes to run for the target's out port, producers first, each once.
    std::vector<Node*> getProcessOrder(Node* target, const std::string& portName);
    // The same nodes appended to nodes, which keeps what it held before.
    void appendProcessOrder(Node* target, const std::string& portName, std::vector<Node*>& nodes);
    // The owners of the root out ports upstream of the port, once per root port.
    std::vector<Node*> getRootNodes(Node* target, const std::string& portName);
    // Marks everything downstream of the node's connected out ports dirty.
    void setGraphDirty(Node* node);
    // Delivers the message to every node matching the target (one "*" per
    // name matches every name beginning with the text before it) and applies
    // the graph updates that the answers ask for; *graphChanged tells whether
    // some node's internal edges were rebuilt; *known (when given) whether some
    // matching node answered other than UnknownMessage.
    void sendMsg(const ElementIdHashedString& target, const NamedValue& message, bool* graphChanged,
                 bool* known = nullptr);
    // Computes one frame for the target's out port (the statistics below).
    void process(Node* target, const std::string& portName, const NodeProcessInfo* info);

    // The vertex of a port, or -1 when the port is not in the graph.
    int32_t findVertex(const NodePort& port) const;
    bool hasEdge(int32_t u, int32_t v) const;
    int32_t edgeCount() const;

    // True: connect marks a new in port as shared instead of checking policies.
    bool markInPortsDirectly = false;
    // 1: each out port's data are freed during a frame once its last reader ran.
    int32_t memoryMode = 0;

    // Statistics of the last process call.
    int32_t processedCount = 0;
    int32_t skippedCount = 0;
    int32_t cleanCount = 0;
    double setupSeconds = 0.0;
    double totalSeconds = 0.0;
    std::vector<NodeTime> nodeTimes;

private:
    struct PortVertex {
        bool isOutPort = false;
    };
    using PortGraph =
        boost::adjacency_list<boost::vecS, boost::vecS, boost::bidirectionalS, PortVertex>;

    // What the graph knows of one port vertex.
    struct VertexRecord {
        // Type name "<node type>:<node name>", instance name the port name.
        ElementIdHashedString portId;
        // The node, as split from the port's type name at its last ":".
        ElementIdHashedString nodeId;
        std::string portName;
    };
    struct NodeEntry {
        Node* node = nullptr;
        std::string typeName;
        std::string instanceName;
    };
    // Per node: its identifier text and the ports that have an edge.
    struct NodeBook {
        std::string text;
        std::vector<ElementIdHashedString> usedOutPorts;
        std::vector<ElementIdHashedString> usedInPorts;
    };
    // What a connect changed, so that a refusal can restore it.
    struct ConnectUndo {
        size_t vertexRecords = 0;
        size_t boostVertices = 0;
        std::vector<std::pair<int32_t, int32_t>> edges;
        std::vector<ElementIdHashedString> nodes;
        std::map<Node*, std::pair<size_t, size_t>> usedSizes;
        // Nodes the graph knew nothing of before.
        std::vector<Node*> newBooks;
        NodePortIn* linkedPort = nullptr;
    };
    // An out port whose data are freed once every port in its list was computed.
    struct PendingFree {
        NodePortOut* port = nullptr;
        std::vector<NodePortOut*> waiting;
    };

    void checkArguments(const char* operation, Node* fromNode, const std::string& portOut,
                        Node* toNode, const std::string& portIn) const;
    void connectChecked(Node* fromNode, const std::string& portOut, Node* toNode,
                        const std::string& portIn, ConnectUndo& undo);
    void rollBack(ConnectUndo& undo);
    void rememberUsedSizes(ConnectUndo& undo, Node* node);

    int32_t vertexIndex(NodePort* port, ConnectUndo* undo = nullptr);
    NodePortIn* getInPort(int32_t v);
    NodePortOut* getOutPort(int32_t v);
    Node* vertexNode(int32_t v, const char* operation) const;
    ErrorValue addEdge(int32_t u, int32_t v);
    ErrorValue checkConsistency() const;
    void checkDataAccessPolicies(int32_t s);
    void markDirtyFrom(int32_t s);
    int32_t vertexOf(const ElementIdHashedString& portId) const;
    void addUsedPort(std::vector<ElementIdHashedString>& list, const ElementIdHashedString& id);
    NodeBook& book(Node* node);
    const std::string& nodeText(Node* node);
    std::string portText(Node* node, const std::string& portName) const;

    const std::vector<int32_t>& cachedPortOrder(int32_t start);
    void rebuildInternalEdges(Node* node, const NamedValue& message);

    void visitRoot(int32_t v, int32_t position, const NodeProcessInfo* info);
    void visitNode(int32_t v, int32_t position, const NodeProcessInfo* info);
    void runNode(Node* node, NodePortOut* port, const NodeProcessInfo* info);
    void handOverNewData(int32_t o, int32_t position, NodePortOut* visited);
    bool isAhead(int32_t vertex, int32_t position) const;
    PendingFree& pendingFor(NodePortOut* port);
    void releaseFinishedReaders(NodePortOut* computed);
    void markProducersOfInPlaceReaders(int32_t o);
    void addNodeTime(Node* node, double seconds);
    void resetStatistics();

    PortGraph graph_;
    std::vector<VertexRecord> vertexIds_;
    std::map<ElementIdHashedString, int32_t> portVertices_;
    std::map<ElementIdHashedString, NodeEntry> nodes_;
    std::map<Node*, NodeBook> books_;

    std::vector<int32_t> orderCache_;
    // Vertex -> position in orderCache_, -1 for ports not in it.
    std::vector<int32_t> orderPosition_;
    bool orderCacheValid_ = false;
    int32_t orderCacheStart_ = -1;

    // Working state of one frame, kept so that a warm frame allocates nothing.
    std::vector<char> skipPorts_;
    std::vector<PendingFree> pendingFrees_;
    std::vector<PendingFree> sparePendingFrees_;
    std::vector<std::pair<NodePortOut*, bool>> rememberedPorts_;
    std::vector<std::string> spareNodeTexts_;
    std::vector<int32_t> stack_;
    std::vector<int32_t> innerStack_;
    std::vector<char> visited_;
    std::vector<char> innerVisited_;
    HighPerfTimer frameTimer_;
    HighPerfTimer nodeTimer_;
};
