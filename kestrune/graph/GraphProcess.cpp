/*
 * Processes the part of a port graph needed for one requested out port by visiting the out ports
 * of the order cached for it, from the last position down to the first. Vertices are ports: an out
 * port's out-edges lead to the in ports reading it, and an in port's out-edges lead to the out
 * ports of its own node. process resets the statistics and working lists, then sends roots (out
 * ports of nodes without in ports) to visitRoot and all other out ports to visitNode. Running a
 * node hands newData flags to its readers, and producers are marked dirty where an in-place reader
 * changed their data. In memory mode 1, a visited port's data is freed once every out port fed by
 * its readers that is still ahead in the walk has been computed.
 */
#include <algorithm>

#include "framework/Node.h"
#include "framework/NodePort.h"
#include "graph/Graph.h"
#include "graph/GraphLog.h"

// The frame walk. Its working lists are members that keep their capacity, so
// that once the graph has run a frame, later frames allocate nothing here.

void Graph::resetStatistics() {
    processedCount = 0;
    skippedCount = 0;
    cleanCount = 0;
    setupSeconds = 0.0;
    totalSeconds = 0.0;
    // Each timing's node text goes into the spare pool instead of being dropped, so addNodeTime
    // can reuse that string's capacity in the next frame.
    for (NodeTime& time : nodeTimes) {
        spareNodeTexts_.push_back(std::move(time.node));
    }
    nodeTimes.clear();
}

void Graph::addNodeTime(Node* node, double seconds) {
    NodeTime time;
    // A spare string from an earlier frame is reused when there is one; assign then copies into
    // its existing buffer and allocates only if the text is longer than any text that buffer held
    // before.
    if (!spareNodeTexts_.empty()) {
        time.node = std::move(spareNodeTexts_.back());
        spareNodeTexts_.pop_back();
    }
    time.node.assign(nodeText(node));
    time.seconds = seconds;
    nodeTimes.push_back(std::move(time));
}

void Graph::runNode(Node* node, NodePortOut* port, const NodeProcessInfo* info) {
    // Counts the run and times only the node's own process call, not the walk's bookkeeping around
    // it.
    ++processedCount;
    nodeTimer_.start();
    node->process(port, info);
    addNodeTime(node, nodeTimer_.elapsed());
}

bool Graph::isAhead(int32_t vertex, int32_t position) const {
    // The walk goes from the last position down to 0, so a vertex at or below the current position
    // has not been visited yet, or is the current one; a negative entry means the vertex is not in
    // this order. Example: at position 5, a reader at position 3 is ahead and one at position 7
    // was already visited.
    const int32_t at = orderPosition_[static_cast<size_t>(vertex)];
    return at >= 0 && at <= position;
}

// Returns the port's free record and creates it on first use. A record taken from the spare pool
// keeps the capacity of its waiting vector, which is cleared here. The returned reference points
// into pendingFrees_ and may become invalid as soon as another record is added.
Graph::PendingFree& Graph::pendingFor(NodePortOut* port) {
    for (PendingFree& pending : pendingFrees_) {
        if (pending.port == port) {
            return pending;
        }
    }
    PendingFree created;
    if (!sparePendingFrees_.empty()) {
        created = std::move(sparePendingFrees_.back());
        sparePendingFrees_.pop_back();
    }
    created.port = port;
    created.waiting.clear();
    pendingFrees_.push_back(std::move(created));
    return pendingFrees_.back();
}

// Called after computed's node has run. It removes one occurrence of computed from each waiting
// list, and a record whose list becomes empty frees its port's data.
void Graph::releaseFinishedReaders(NodePortOut* computed) {
    for (size_t i = 0; i < pendingFrees_.size();) {
        PendingFree& pending = pendingFrees_[i];
        const auto found = std::find(pending.waiting.begin(), pending.waiting.end(), computed);
        if (found == pending.waiting.end()) {
            ++i;
            continue;
        }
        pending.waiting.erase(found);
        // Other computed ports are still awaited, so this data must stay.
        if (!pending.waiting.empty()) {
            ++i;
            continue;
        }
        if (graphLogLevelOn(LOG_DBG)) {
            debug("process: Freeing memory of node outport '%s'",
                  pending.port->id.toString().c_str());
        }
        if (pending.port->freeData()) {
            // The data are gone, so the port has to be computed again on a later walk.
            pending.port->dirty = true;
        }
        sparePendingFrees_.push_back(std::move(pending));
        // i is not advanced here, since erase shifts the next record into slot i.
        pendingFrees_.erase(pendingFrees_.begin() + static_cast<std::ptrdiff_t>(i));
    }
}

// Sets newData on every in port that reads out port o.
void Graph::handOverNewData(int32_t o, int32_t position, NodePortOut* visited) {
    const auto consumers = boost::out_edges(static_cast<size_t>(o), graph_);
    for (auto c = consumers.first; c != consumers.second; ++c) {
        const int32_t reader = static_cast<int32_t>(boost::target(*c, graph_));
        getInPort(reader)->newData = true;
        // Only in memory mode 1, and only for readers still ahead in the walk: all out ports of
        // such a reader's node join visited's waiting list. Example: a reader whose node has out
        // ports P and Q makes visited's data wait until both P and Q are computed. Readers already
        // visited add nothing.
        if (memoryMode != 1 || !isAhead(reader, position)) {
            continue;
        }
        const auto fed = boost::out_edges(static_cast<size_t>(reader), graph_);
        for (auto z = fed.first; z != fed.second; ++z) {
            NodePortOut* waiting = getOutPort(static_cast<int32_t>(boost::target(*z, graph_)));
            pendingFor(visited).waiting.push_back(waiting);
            if (graphLogLevelOn(LOG_DBG)) {
                debug(
                    "process: Adding outport '%s' to dependencies for freeing data of outport "
                    "'%s'",
                    waiting->id.toString().c_str(), visited->id.toString().c_str());
            }
        }
    }
}

void Graph::markProducersOfInPlaceReaders(int32_t o) {
    // Looks at each in port of the node that owns o.
    const auto feeding = boost::in_edges(static_cast<size_t>(o), graph_);
    for (auto edge = feeding.first; edge != feeding.second; ++edge) {
        const int32_t w = static_cast<int32_t>(boost::source(*edge, graph_));
        NodePortIn* q = getInPort(w);
        const DataAccessPolicy policy = q->getDataAccessPolicy();
        // An in-place reader that does not share its input has overwritten its producer's data, so
        // that producer has to run again.
        if (policy == DataAccessInPlace && !q->sharedInput) {
            // The node changed its producer's data.
            if (q->connectedPort != nullptr) {
                q->connectedPort->dirty = true;
            }
            continue;
        }
        // A propagating in port passes its data on, so the search below follows them through the
        // node's out ports to their readers. If any reader found there writes in place without
        // sharing its input, the data of q's producer were changed as well.
        if (policy != DataAccessPropagate) {
            continue;
        }
        // Data passed on to an in-place reader further down were changed there too.
        innerVisited_.assign(boost::num_vertices(graph_), 0);
        innerStack_.clear();
        innerStack_.push_back(w);
        innerVisited_[static_cast<size_t>(w)] = 1;
        while (!innerStack_.empty()) {
            const int32_t x = innerStack_.back();
            innerStack_.pop_back();
            NodePortIn* r = getInPort(x);
            const DataAccessPolicy readerPolicy = r->getDataAccessPolicy();
            if (readerPolicy == DataAccessInPlace && !r->sharedInput &&
                q->connectedPort != nullptr) {
                q->connectedPort->dirty = true;
            }
            if (readerPolicy != DataAccessPropagate) {
                continue;
            }
            const auto fed = boost::out_edges(static_cast<size_t>(x), graph_);
            for (auto z = fed.first; z != fed.second; ++z) {
                const auto readers = boost::out_edges(boost::target(*z, graph_), graph_);
                for (auto y = readers.first; y != readers.second; ++y) {
                    const size_t next = boost::target(*y, graph_);
                    if (!innerVisited_[next]) {
                        innerVisited_[next] = 1;
                        innerStack_.push_back(static_cast<int32_t>(next));
                    }
                }
            }
        }
    }
}

void Graph::visitRoot(int32_t v, int32_t position, const NodeProcessInfo* info) {
    NodePortOut* port = getOutPort(v);
    if (port == nullptr) {
        throw ErrorValue("internal error: Node port '%s' is not derived from class NodePortOut",
                         vertexIds_[static_cast<size_t>(v)].portId.toString().c_str());
    }
    // A clean root counts as clean and neither runs nor marks anything.
    if (!port->dirty) {
        ++cleanCount;
        if (graphLogLevelOn(LOG_MSG)) {
            const ElementIdHashedString& id = vertexIds_[static_cast<size_t>(v)].portId;
            message("process: Data of node %s, port %s is clean, nothing to do.",
                    id.getTypeName().c_str(), id.getInstanceName().c_str());
        }
        return;
    }

    // A root whose chain of single readers reaches clean data need not run.
    bool anyClean = false;
    // Follows dirty out ports from v through the out ports of their readers, but only past ports
    // with fewer than two readers. Each port it follows is marked in skipPorts_. A port with two
    // or more readers ends its branch without being marked.
    innerStack_.clear();
    innerStack_.push_back(v);
    while (!innerStack_.empty()) {
        const int32_t x = innerStack_.back();
        innerStack_.pop_back();
        NodePortOut* ahead = getOutPort(x);
        if (!ahead->dirty) {
            anyClean = true;
            continue;
        }
        if (boost::out_degree(static_cast<size_t>(x), graph_) >= 2) {
            continue;
        }
        skipPorts_[static_cast<size_t>(x)] = 1;
        const auto consumers = boost::out_edges(static_cast<size_t>(x), graph_);
        for (auto c = consumers.first; c != consumers.second; ++c) {
            const auto fed = boost::out_edges(boost::target(*c, graph_), graph_);
            for (auto z = fed.first; z != fed.second; ++z) {
                innerStack_.push_back(static_cast<int32_t>(boost::target(*z, graph_)));
            }
        }
    }
    // When clean data were found, the root is skipped and its marks stay set, so visitNode later
    // skips the marked dirty ports as well. Example: root R is read only by A, and A's out port is
    // read only by B, whose port is clean. R and A are marked, R is skipped here, and A is skipped
    // in visitNode.
    if (anyClean) {
        ++skippedCount;
        if (graphLogLevelOn(LOG_DBG)) {
            debug("process: Skipping node port %s",
                  vertexIds_[static_cast<size_t>(v)].portId.toString().c_str());
        }
        return;
    }

    const bool hasReaders = boost::out_degree(static_cast<size_t>(v), graph_) > 0;
    // In memory mode 1, a root that has readers gets a free record before it runs; handOverNewData
    // then fills the record's waiting list.
    if (memoryMode == 1 && hasReaders) {
        pendingFor(port);
    }
    Node* node = port->owner;
    if (graphLogLevelOn(LOG_DBG)) {
        debug("process: calling process for root node %s", nodeText(node).c_str());
    }
    runNode(node, port, info);
    handOverNewData(v, position, port);
    // The root did run, so all skip marks are cleared, including those left by roots skipped
    // earlier.
    std::fill(skipPorts_.begin(), skipPorts_.end(), 0);
}

void Graph::visitNode(int32_t v, int32_t position, const NodeProcessInfo* info) {
    NodePortOut* port = getOutPort(v);
    if (port == nullptr) {
        throw ErrorValue("internal error: Node port '%s' is not derived from class NodePortOut",
                         vertexIds_[static_cast<size_t>(v)].portId.toString().c_str());
    }
    Node* node = port->owner;

    const auto feeding = boost::in_edges(static_cast<size_t>(v), graph_);
    for (auto edge = feeding.first; edge != feeding.second; ++edge) {
        NodePortIn* in = getInPort(static_cast<int32_t>(boost::source(*edge, graph_)));
        // New data alone do not concern a reader that only reads them.
        if (in->newData && (in->getDataAccessPolicy() != DataAccessRead || in->sharedInput)) {
            port->dirty = true;
        }
    }
    // This is tested before the skip mark, so a clean port inside a skipped chain counts as clean,
    // not as skipped.
    if (!port->dirty) {
        ++cleanCount;
        if (graphLogLevelOn(LOG_MSG)) {
            message("process: Data of node %s, port %s is clean, nothing to do.",
                    nodeText(node).c_str(), port->id.toString().c_str());
        }
        return;
    }
    if (skipPorts_[static_cast<size_t>(v)]) {
        ++skippedCount;
        if (graphLogLevelOn(LOG_DBG)) {
            debug("process: Skipping node port %s",
                  vertexIds_[static_cast<size_t>(v)].portId.toString().c_str());
        }
        return;
    }

    // The node may fill several of its out ports in one run.
    rememberedPorts_.clear();
    const auto found = books_.find(node);
    if (found != books_.end()) {
        for (const ElementIdHashedString& portId : found->second.usedOutPorts) {
            const int32_t o = vertexOf(portId);
            if (o < 0) {
                continue;
            }
            NodePortOut* out = node->getOutPort(vertexIds_[static_cast<size_t>(o)].portName);
            if (out == nullptr || std::any_of(rememberedPorts_.begin(), rememberedPorts_.end(),
                                              [out](const std::pair<NodePortOut*, bool>& r) {
                                                  return r.first == out;
                                              })) {
                continue;
            }
            rememberedPorts_.emplace_back(out, out->dirty);
        }
    }

    // The free record must exist before the run, so releaseFinishedReaders and handOverNewData
    // work on the same entry.
    if (memoryMode == 1 && boost::out_degree(static_cast<size_t>(v), graph_) > 0) {
        pendingFor(port);
    }
    if (graphLogLevelOn(LOG_DBG)) {
        debug("process: calling process for %s", nodeText(node).c_str());
    }
    runNode(node, port, info);
    // This run may be the last one some producers' data were waiting for, so those data are freed
    // now.
    if (memoryMode == 1) {
        releaseFinishedReaders(port);
    }

    for (size_t i = 0; i < rememberedPorts_.size(); ++i) {
        NodePortOut* out = rememberedPorts_[i].first;
        // Only a port that was dirty before the run and is clean after it was produced by this
        // run.
        if (!rememberedPorts_[i].second || out->dirty) {
            continue;
        }
        const int32_t o = vertexOf(out->id);
        if (o < 0 || static_cast<size_t>(o) >= boost::num_vertices(graph_)) {
            continue;
        }
        // The frees are booked against port, the port the walk visited, even when o is another out
        // port of the node.
        handOverNewData(o, position, port);
        markProducersOfInPlaceReaders(o);
    }
}

void Graph::process(Node* target, const std::string& portName, const NodeProcessInfo* info) {
    // The timer starts before the checks, so any early return leaves totalSeconds at 0.
    frameTimer_.start();
    resetStatistics();
    if (target == nullptr) {
        error("process: Internal error: Node pointer is NULL");
        throw ErrorValue("Internal error: Node pointer is NULL");
    }
    NodePortOut* targetPort = target->getOutPort(portName);
    if (targetPort == nullptr) {
        const std::string text = target->getId().toString();
        error("process: node %s has no port '%s'", text.c_str(), portName.c_str());
        throw ErrorValue("node %s has no port '%s'", text.c_str(), portName.c_str());
    }
    // A clean target needs no walk, and the statistics show one clean port.
    if (!targetPort->dirty) {
        ++cleanCount;
        if (graphLogLevelOn(LOG_MSG)) {
            message("process: Data of node %s is clean, no processing required.",
                    targetPort->id.toString().c_str());
        }
        return;
    }
    const int32_t start = vertexOf(targetPort->id);
    // A port with no vertex in the graph is run on its own, timed like runNode but named by its
    // identifier text.
    if (start < 0 || static_cast<size_t>(start) >= boost::num_vertices(graph_)) {
        if (graphLogLevelOn(LOG_DBG)) {
            debug("process: calling process for %s", target->getId().toString().c_str());
        }
        ++processedCount;
        nodeTimer_.start();
        target->process(targetPort, info);
        const double seconds = nodeTimer_.elapsed();
        NodeTime time;
        time.node = target->getId().toString();
        time.seconds = seconds;
        nodeTimes.push_back(std::move(time));
        return;
    }

    const std::vector<int32_t>& order = cachedPortOrder(start);
    // Skip marks and free records belong to one frame. Records left from an earlier frame go back
    // to the pool without their data being freed.
    std::fill(skipPorts_.begin(), skipPorts_.end(), 0);
    for (PendingFree& pending : pendingFrees_) {
        sparePendingFrees_.push_back(std::move(pending));
    }
    pendingFrees_.clear();

    // In port vertices are only passed over. An out port with no in-edges belongs to a node
    // without in ports and is treated as a root.
    for (int32_t position = static_cast<int32_t>(order.size()) - 1; position >= 0; --position) {
        const int32_t v = order[static_cast<size_t>(position)];
        if (!graph_[static_cast<size_t>(v)].isOutPort) {
            continue;
        }
        if (boost::in_degree(static_cast<size_t>(v), graph_) == 0) {
            visitRoot(v, position, info);
        } else {
            visitNode(v, position, info);
        }
    }
    totalSeconds = frameTimer_.elapsed();
}
