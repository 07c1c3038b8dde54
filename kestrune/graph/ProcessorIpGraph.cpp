/*
 * Runs a node graph frame by frame and edits it between frames. Each node is kept in a NodeRecord,
 * together with its parameter records, its incoming connections and a count of its consumers.
 * process takes the processor's lock and then runs in order: a setup phase that marks root nodes
 * dirty and sends the stored parameters as messages, processing of each render target, and output
 * dispatch, which runs even after a failure. Parameters come from the shared NodeParameterStore as
 * shared handles. The editing calls (add, delete, connect, disconnect, set render targets) keep
 * the record counts and the graph in step and re-activate the root nodes that feed the targets.
 */
#include "graph/ProcessorIpGraph.h"

#include <algorithm>
#include <climits>
#include <cstdlib>

#include "core/HighPerfTimer.h"
#include "SarthIP/ImageLuMaLu.h"
#include "core/MemoryManager.h"
#include "framework/InputManager.h"
#include "framework/NodeImgProcRoot.h"
#include "framework/NodePortImg.h"
#include "graph/DataSourceFactory.h"
#include "graph/GraphLog.h"
#include "graph/GraphNumbers.h"
#include "graph/NodeFactory.h"
#include "graph/NodeParameterStore.h"
#include "graph/ScriptManager.h"

namespace {

double milliseconds(HighPerfTimer& timer) {
    return timer.elapsed() * 1000.0;
}

// The identifier hash of (type name, instance name) without building the identifier.
uint32_t idHash(const std::string& typeName, const std::string& instanceName) {
    // The hash is built by chaining hashText over the type name and then the instance name.
    // Wildcard lookups such as ("*", "*") can then be made without building an identifier.
    return ElementIdHashedString::hashText(ElementIdHashedString::hashText(5381u, typeName),
                                           instanceName);
}

const std::string kWildcard = "*";

// The node answered this very value as unknown before.
bool answeredUnknown(const NodeRecord& record, const NodeParameterStore::Handle& handle) {
    // Handles are compared by pointer, not by value. Once the store replaces a value, the new
    // handle no longer matches and the node is asked again.
    return std::find(record.unknownMessages.begin(), record.unknownMessages.end(), handle) !=
           record.unknownMessages.end();
}

// Remembers a value the node answered as unknown. Values that only this list
// still holds (the store has replaced them) go first, so it keeps no more
// than the store does.
void rememberUnknown(NodeRecord& record, const NodeParameterStore::Handle& handle) {
    // A use_count of 1 means only this list still holds the handle. For example, if the store
    // replaces "gain", the old handle's count drops to 1 here and it is erased on the next call.
    std::vector<NodeParameterStore::Handle>& unknown = record.unknownMessages;
    unknown.erase(std::remove_if(
                      unknown.begin(), unknown.end(),
                      [](const NodeParameterStore::Handle& kept) { return kept.use_count() == 1; }),
                  unknown.end());
    unknown.push_back(handle);
}

}  // namespace

// The allocator is cloned, so the processor owns its own copy for the nodes it creates and needs
// nothing from the caller's object afterwards.
ProcessorIpGraph::ProcessorIpGraph(NodeFactory* nodeFactory, DataSourceFactory* dataSourceFactory,
                                   ImageLuMaLuFactory* lumaluFactory,
                                   NodeParameterStore* parameterStore,
                                   DataSourceParameterTable* dataSourceTable,
                                   ScriptManager* scriptManager, InputManager* inputManager,
                                   PerformanceMonitor* performanceMonitor,
                                   FileOutputManager* outputManager, NodeComHub* hub,
                                   const Brovik::ImgAlignment& alignment,
                                   const Oxel::Memory::MemAllocator& allocator)
    : Processor(hub),
      ErrorObject(PLAIN, "ProcessorIpGraph"),
      nodeFactory_(nodeFactory),
      dataSourceFactory_(dataSourceFactory),
      lumaluFactory_(lumaluFactory),
      parameterStore_(parameterStore),
      dataSourceTable_(dataSourceTable),
      scriptManager_(scriptManager),
      inputManager_(inputManager),
      performanceMonitor_(performanceMonitor),
      outputManager_(outputManager),
      alignment_(alignment),
      allocator_(allocator.clone()),
      typeTable_(parameterTypeTable()) {}

ProcessorIpGraph::~ProcessorIpGraph() {
    // Not virtual here: a derived processor has cleared its own part already.
    ProcessorIpGraph::clear();
}

// Returns null for an unknown identifier. findNode builds on this and also returns null in that
// case.
NodeRecord* ProcessorIpGraph::findRecord(const ElementIdHashedString& id) const {
    const auto found = nodes_.find(id);
    return found == nodes_.end() ? nullptr : found->second.get();
}

Node* ProcessorIpGraph::findNode(const ElementIdHashedString& id) const {
    const NodeRecord* record = findRecord(id);
    return record == nullptr ? nullptr : record->node.get();
}

// The processor shares ownership of the collector. Replacing it takes effect from the next
// dispatched frame.
ErrorValue ProcessorIpGraph::setOutImages(boost::shared_ptr<OutputImageCollector> collector) {
    collector_ = std::move(collector);
    return ErrorValue();
}

// ---------------------------------------------------------------- frames

ErrorValue ProcessorIpGraph::process(const ImageDefinition& def) {
    // result stays a success unless processing throws or output dispatch fails.
    ErrorValue result;
    // The lock is held for the whole frame, including output dispatch, so the render manager
    // cannot load a description or change targets in the middle of a frame.
    std::lock_guard<std::mutex> hold(lock);
    HighPerfTimer& timer = frameTimer_;
    timer.start();
    const int32_t frame = def.frameNumber;
    currentFrame_ = frame;
    debug("process: Processing image number %d", frame);
    // The preflight map is filled in again for every frame. Without this clear, a preflight would
    // still report targets from an earlier frame.
    preflightResults.clear();
    FrameTimings& timings = frameTimings_;
    // Only the three counters are reset here. nodeTimes is kept, so runTargets can write over its
    // entries and reuse their string room.
    for (int i = 0; i < 3; ++i) {
        timings.counts[i] = 0;
        timings.seconds[i] = 0.0;
    }
    timingCount_ = 0;
    try {
        if (renderTargets_.empty()) {
            throw ErrorValue(frame, "No render targets have been set");
        }
        runSetup(def, timer);
        // When an input manager exists, its SequenceLocker stays in place while every target is
        // processed, and is released before the output is dispatched.
        if (inputManager_ != nullptr) {
            InputManager::SequenceLocker sequence(*inputManager_);
            debug("process: BENCH Sending messages to nodes %.2f ms", milliseconds(timer));
            runTargets(timings);
        } else {
            debug("process: BENCH Sending messages to nodes %.2f ms", milliseconds(timer));
            runTargets(timings);
        }
    } catch (const ErrorValue& failure) {
        // A caught failure that is not marked as an error is still reported, under the text
        // "Unknown error".
        const std::string text = failure.isError() ? failure.getMsg() : "Unknown error";
        // A failure's own code (a host allocator's, say) outranks the frame number.
        const int32_t code = failure.getErrorCode() != 0 ? failure.getErrorCode() : frame;
        result = ErrorValue(code, "%s", text.c_str());
        error("process: Error processing frame %d: %s", frame, result.getMsg().c_str());
    } catch (...) {
        // Exceptions that are not ErrorValues keep only the frame number as their code.
        result = ErrorValue(frame, "Unknown exception");
        error("process: Error processing frame %d: %s", frame, result.getMsg().c_str());
    }
    // This drops the entries left over from a longer earlier frame. For example, if the last frame
    // had 10 node times and this one wrote 7, the vector is cut back to 7.
    timings.nodeTimes.resize(timingCount_);
    timer.start();
    // Output is dispatched even for a failed frame, so receivers also learn about failures.
    const ErrorValue output = dispatchOutput(def, result, timings);
    debug("process: BENCH Generating output %.2f ms", milliseconds(timer));
    // An output failure is reported only when processing succeeded, so the processing error always
    // wins.
    if (!result.isError() && output.isError()) {
        result = output;
    }
    debug("process: Processing image number %d finished", frame);
    return result;
}

void ProcessorIpGraph::runSetup(const ImageDefinition& def, HighPerfTimer& timer) {
    // Each pass rebuilds the run order and sends messages again. A pass in which a message changed
    // the graph starts over with the new graph.
    for (int pass = 0;; ++pass) {
        if (pass == kMaxSetupPasses) {
            throw ErrorValue("Node messages changed the graph in each of %d passes",
                             kMaxSetupPasses);
        }
        std::vector<Node*>& order = runOrder_;
        order.clear();
        for (const RenderTarget& target : renderTargets_) {
            graph_.appendProcessOrder(target.node, target.portName, order);
        }
        // When several targets share upstream nodes, the appended orders repeat them. Only the
        // first occurrence is kept: for example, [A, B, A, C] becomes [A, B, C]. A single target's
        // order is used as it stands.
        if (renderTargets_.size() > 1) {
            // Later repetitions go, in place.
            size_t kept = 0;
            for (Node* node : order) {
                const auto end = order.begin() + static_cast<std::ptrdiff_t>(kept);
                if (std::find(order.begin(), end, node) == end) {
                    order[kept++] = node;
                }
            }
            order.resize(kept);
        }
        timer.start();
        // Nodes are looked up by their id field, which getId answers: a copy
        // of the identifier could allocate.
        for (Node* node : order) {
            // Nodes without a record, and nodes that are not roots, are never marked dirty here.
            const NodeRecord* record = findRecord(node->id);
            if (record == nullptr || !record->isRoot) {
                continue;
            }
            // A root node is marked dirty only when the input manager knows it and the node asks
            // to run. rootNodeWantsRun throws for a node that is not a RootNode.
            if (inputManager_ != nullptr && inputManager_->hasRootNode(node->id) &&
                rootNodeWantsRun(node)) {
                graph_.setGraphDirty(node);
            }
        }
        debug("process: BENCH Setting graph dirty %.2f ms", milliseconds(timer));
        // The global parameters, stored under ("*", "*"), are fetched once per pass and then sent
        // to every node in the order.
        globals_.clear();
        parameterStore_->appendParameters(idHash(kWildcard, kWildcard), globals_);
        timer.start();
        bool graphChanged = false;
        for (Node* node : order) {
            NodeRecord* record = findRecord(node->id);
            if (record == nullptr) {
                continue;
            }
            // The member buffer messages_ is reused here so the handle vector keeps its room from
            // pass to pass.
            sendNodeMessages(*record, globals_, def, &graphChanged, messages_);
            if (graphChanged) {
                // The graph changed, so the set of root nodes feeding the targets may have changed
                // too. They are re-activated before the next pass rebuilds the order.
                const ErrorValue activated = activateRootNodes();
                if (activated.isError()) {
                    throw activated;
                }
                break;
            }
        }
        // A pass in which no message changed the graph ends setup.
        if (!graphChanged) {
            return;
        }
    }
}

void ProcessorIpGraph::runTargets(FrameTimings& timings) {
    for (const RenderTarget& target : renderTargets_) {
        // The debug level is checked once per target, so the identifier strings are built only
        // when they will be logged.
        const bool logged = graphLogLevelOn(LOG_DBG);
        if (logged) {
            debug("process: === Graph START %s ===", target.node->getId().toString().c_str());
        }
        NodeProcessInfo info;
        info.frameNumber = currentFrame_;
        info.reserved = 0;
        graph_.process(target.node, target.portName, &info);
        if (logged) {
            debug("process: === Graph END %s  ===", target.node->getId().toString().c_str());
        }
        debug("process: BENCH Graph: Total Graph time %.2f ms, details follow:",
              graph_.totalSeconds * 1000.0);
        debug("process: BENCH Graph: setup %.2f ms", graph_.setupSeconds * 1000.0);
        debug("process: BENCH Graph: processed %d nodes", graph_.processedCount);
        debug("process: BENCH Graph: skipped %d nodes", graph_.skippedCount);
        debug("process: BENCH Graph: %d nodes where clean", graph_.cleanCount);
        double nodeSeconds = 0.0;
        for (const Graph::NodeTime& entry : graph_.nodeTimes) {
            // Entries of earlier frames are written over, so their texts keep their room.
            if (timingCount_ < timings.nodeTimes.size()) {
                Graph::NodeTime& kept = timings.nodeTimes[timingCount_];
                kept.node.assign(entry.node);
                kept.seconds = entry.seconds;
            } else {
                timings.nodeTimes.push_back(entry);
            }
            ++timingCount_;
            debug("process: BENCH Graph Node %s: %.2f ms", entry.node.c_str(),
                  entry.seconds * 1000.0);
            nodeSeconds += entry.seconds;
        }
        // The remainder of the graph time, after setup and per-node times are taken out, is logged
        // as misc.
        debug("process: BENCH Graph misc %.2f ms",
              (graph_.totalSeconds - graph_.setupSeconds - nodeSeconds) * 1000.0);
    }
}

void ProcessorIpGraph::sendNodeMessages(NodeRecord& record,
                                        const std::vector<NodeParameterStore::Handle>& globals,
                                        const ImageDefinition& def, bool* graphChanged) {
    // This overload is for single calls such as actions. It uses a fresh local buffer instead of
    // the processor's reused one.
    std::vector<NodeParameterStore::Handle> messages;
    sendNodeMessages(record, globals, def, graphChanged, messages);
}

void ProcessorIpGraph::sendNodeMessages(NodeRecord& record,
                                        const std::vector<NodeParameterStore::Handle>& globals,
                                        const ImageDefinition& def, bool* graphChanged,
                                        std::vector<NodeParameterStore::Handle>& messages) {
    *graphChanged = false;
    Node* node = record.node.get();
    const ElementIdHashedString& id = node->id;
    const std::string& type = id.getTypeName();
    const MessageDeclarationMap* declarations = nodeFactory_->findMessageDeclarations(type);
    // Input nodes must declare a "filename" message. The frame's input name is stored under it
    // before the stored messages are gathered, so the node receives the new name in this same
    // pass.
    if (type == "JobInput" || type == "SequenceInput") {
        debug("sendNodeMessages: Found JobInput or SequenceInput");
        if (declarations == nullptr || declarations->count("filename") == 0) {
            throw ErrorValue("Internal error: %s node found, but no 'filename' message",
                             type.c_str());
        }
        // An empty input name leaves the stored file name as it is.
        if (def.inputName[0] != '\0') {
            debug("sendNodeMessages: Using input file name '%s'", def.inputName);
            parameterStore_->setParameter(id, NamedValue("filename", std::string(def.inputName)));
        }
    }
    // Before any value is mapped, each parameter that has a data source is given every pair listed
    // for its data source name in the table. Parameters whose name is not in the table are
    // skipped.
    for (const ParamRecord& parameter : record.parameters) {
        if (parameter.dataSource == nullptr || dataSourceTable_ == nullptr) {
            continue;
        }
        const auto pairs = dataSourceTable_->find(parameter.dataSourceName);
        if (pairs == dataSourceTable_->end()) {
            continue;
        }
        for (const auto& pair : pairs->second) {
            static_cast<void>(parameter.dataSource->setSourceParameter(pair.first, pair.second));
        }
    }
    // Handles share the stored values: nothing is copied, and a value that a
    // message changes in the store stays as it was for this pass.
    messages.clear();
    // Messages are gathered from the most specific key to the least: the node's own identifier,
    // then the identifiers built by idHash from (type, "*") and from ("*", type), and finally the
    // globals.
    parameterStore_->appendParameters(id.getHash(), messages);
    parameterStore_->appendParameters(idHash(type, kWildcard), messages);
    parameterStore_->appendParameters(idHash(kWildcard, type), messages);
    messages.insert(messages.end(), globals.begin(), globals.end());

    // A node with no incoming connections and no consumers gets messages directly. Any other node
    // gets them through the graph, which can report that the graph has changed.
    const bool direct = record.connections.empty() && record.consumerCount == 0;
    for (const NodeParameterStore::Handle& handle : messages) {
        if (answeredUnknown(record, handle)) {
            continue;
        }
        const NamedValue& stored = *handle;
        const ParamRecord* mapped = nullptr;
        // Only the first declaration whose message name matches is used. Its parameter is mapped
        // only when that parameter has a data source, and otherwise the stored value is sent
        // unchanged.
        if (declarations != nullptr) {
            for (const auto& declaration : *declarations) {
                if (declaration.second.name != stored.name) {
                    continue;
                }
                for (const ParamRecord& parameter : record.parameters) {
                    if (parameter.name == declaration.first && parameter.dataSource != nullptr) {
                        mapped = &parameter;
                        break;
                    }
                }
                break;
            }
        }
        NamedValue mappedMessage;
        if (mapped != nullptr) {
            // The data source turns the stored value into the value that is sent. The stored value
            // itself is never changed.
            mappedMessage = NamedValue(stored.name, mapped->dataSource->mapValue(stored.value));
        }
        const NamedValue& message = mapped == nullptr ? stored : mappedMessage;
        bool known = true;
        if (direct) {
            const Node::MsgResult answer = node->receiveMsg(message);
            // Only an unmapped message that fails on a directly addressed node is thrown. A
            // failure of a mapped value is ignored.
            if (mapped == nullptr && answer.returnType == Node::Failed) {
                throw ErrorValue(answer);
            }
            known = answer.returnType != Node::UnknownMessage;
        } else {
            graph_.sendMsg(id, message, graphChanged, &known);
        }
        // A mapped value is made anew from its data source in every frame.
        if (mapped == nullptr && !known) {
            rememberUnknown(record, handle);
        }
        // After a graph change, the remaining messages are not sent. runSetup starts a new pass
        // and sends them all again.
        if (*graphChanged) {
            return;
        }
    }
}

ErrorValue ProcessorIpGraph::dispatchOutput(const ImageDefinition& def,
                                            const ErrorValue& processResult,
                                            FrameTimings& timings) {
    // The targets, request and receivers are built from the processor's current state each time
    // the output is dispatched.
    return dispatchGraphOutput(*this, outputTargets(), outputRequest(def), processResult, timings,
                               outputReceivers());
}

const std::vector<OutputTarget>& ProcessorIpGraph::outputTargets() {
    // outputTargets_ is resized and assigned in place, not rebuilt, so its port name strings keep
    // their room from frame to frame.
    outputTargets_.resize(renderTargets_.size());
    for (size_t i = 0; i < renderTargets_.size(); ++i) {
        outputTargets_[i].node = renderTargets_[i].node;
        outputTargets_[i].portName.assign(renderTargets_[i].portName);
    }
    return outputTargets_;
}

OutputRequest ProcessorIpGraph::outputRequest(const ImageDefinition& def) {
    OutputRequest request;
    request.frameNumber = def.frameNumber;
    request.preflight = def.preflight;
    request.thumbnailSize = def.thumbnailSize;
    request.outputPath = def.outputPath;
    return request;
}

OutputReceivers ProcessorIpGraph::outputReceivers() {
    OutputReceivers receivers;
    receivers.renderOutputSignal = renderOutputSignal_;
    receivers.collector = collector_.get();
    receivers.scriptRunner =
        scriptManager_ != nullptr ? scriptManager_->getJobScriptRunner() : nullptr;
    // The receivers point at the member map that process cleared at the start of the frame.
    receivers.preflightResults = &preflightResults;
    return receivers;
}

// ---------------------------------------------------------------- editing

ErrorValue ProcessorIpGraph::convertValue(uint32_t typeCode, const std::string& text,
                                          boost::any& value, bool& stored) {
    // stored tells the caller whether value holds a result. It is false both for a failed LuMaLu
    // and for a type code that is not listed, and only the LuMaLu case also returns an error.
    stored = true;
    switch (typeCode) {
        case MessageTypeInt:
            value = graph_numbers::leadingInt(text);
            return ErrorValue();
        case MessageTypeDouble:
            value = graph_numbers::leadingDouble(text);
            return ErrorValue();
        case MessageTypeBool:
            // Only the exact text "true" gives true. For example, "True" and "1" both give false.
            value = text == "true";
            return ErrorValue();
        case MessageTypeString:
            value = text;
            return ErrorValue();
        case MessageTypeLumalu: {
            ImageLuMaLu lumalu;
            const ErrorValue made = lumaluFactory_->create(text, lumalu);
            if (made.isError()) {
                stored = false;
                return made;
            }
            value = lumalu;
            return ErrorValue();
        }
        default:
            stored = false;
            return ErrorValue();
    }
}

void ProcessorIpGraph::registerNodeDefaults(const ElementIdHashedString& nodeId) {
    NodeRecord* record = findRecord(nodeId);
    if (record == nullptr) {
        return;
    }
    const NodeTypeInfo info = nodeFactory_->getNodeTypeInfo(record->typeName);
    // Every declared parameter gets a ParamRecord, with empty text when it has no default. Only
    // parameters with a default are also written to the store.
    for (const ParameterInfo& parameter : info.parameters) {
        ParamRecord entry;
        entry.name = parameter.name;
        entry.typeName = messageTypeName(parameter.type);
        entry.value = parameter.defaultText != nullptr ? parameter.defaultText : "";
        record->parameters.push_back(entry);
        if (parameter.defaultText == nullptr) {
            continue;
        }
        boost::any value;
        bool stored = false;
        const ErrorValue converted = convertValue(parameter.type, entry.value, value, stored);
        // A default that cannot be converted is thrown, and createNode, which calls this, passes
        // the throw on.
        if (converted.isError()) {
            throw converted;
        }
        if (stored) {
            parameterStore_->setParameter(nodeId, NamedValue(parameter.name, value));
        }
    }
}

ErrorValue ProcessorIpGraph::createNode(const char* type, const char* id, bool* isRoot,
                                        Node** node) {
    *node = nullptr;
    *isRoot = false;
    std::unique_ptr<Node> made;
    const ErrorValue created =
        nodeFactory_->createNode(type, id, alignment_, allocator_.get(), made);
    if (created.isError()) {
        return created;
    }
    if (made == nullptr) {
        return ErrorValue("Node type '%s' has no CPU implementation", type);
    }
    // Root nodes are given the input manager before the record exists, and are told once it is
    // attached.
    if (auto* root = dynamic_cast<NodeImgProcRoot*>(made.get())) {
        *isRoot = true;
        root->inputManager = inputManager_;
        root->inputManagerAttached();
    }
    const ElementIdHashedString key(type, id);
    auto record = std::make_unique<NodeRecord>();
    record->typeName = type;
    record->isRoot = *isRoot;
    // The raw pointer is taken before ownership moves into the record, so it can still be used to
    // wire up the node afterwards.
    Node* raw = made.get();
    record->node = std::move(made);
    // The record has to be in nodes_ before registerNodeDefaults runs, because that function finds
    // the node through findRecord.
    nodes_[key] = std::move(record);
    registerNodeDefaults(key);
    raw->performanceMonitor = performanceMonitor_;
    raw->outputManager = outputManager_;
    raw->channel = &channel;
    *node = raw;
    return created;
}

ErrorValue ProcessorIpGraph::addNode(std::string type, std::string id) {
    // The check looks at the instance name alone, through findNodeIdByName, so two nodes of
    // different types cannot share an id.
    if (findNodeIdByName(nodes_, id).second) {
        return ErrorValue("Node ID '%s' is not unique", id.c_str());
    }
    bool isRoot = false;
    Node* node = nullptr;
    return createNode(type.c_str(), id.c_str(), &isRoot, &node);
}

void ProcessorIpGraph::releaseDataSources(NodeRecord& record) {
    for (ParamRecord& parameter : record.parameters) {
        if (parameter.dataSource != nullptr) {
            // Without a data source factory, the pointers are only cleared.
            if (dataSourceFactory_ != nullptr) {
                static_cast<void>(dataSourceFactory_->releaseDataSource(parameter.dataSource));
            }
            parameter.dataSource = nullptr;
        }
    }
}

ErrorValue ProcessorIpGraph::deleteNode(std::string type, std::string id) {
    debug("deleteNode: Deleting node %s:%s", type.c_str(), id.c_str());
    const auto found = nodes_.find(ElementIdHashedString(type, id));
    if (found == nodes_.end()) {
        return ErrorValue("Node ID '%s' not found", id.c_str());
    }
    Node* node = found->second->node.get();
    // A node that a render target still names cannot be deleted, which keeps every target's node
    // pointer valid.
    for (const RenderTarget& target : renderTargets_) {
        if (target.node->getId() == node->getId()) {
            return ErrorValue("Node is a render target. Cannot delete.");
        }
    }
    static_cast<void>(graph_.deleteNode(node));
    // Each parent loses one consumer for every connection this node had from it. This matches the
    // increments made in connect.
    for (const ConnectionRecord& conn : found->second->connections) {
        if (NodeRecord* parent = findRecord(conn.parent)) {
            --parent->consumerCount;
        }
    }
    // Data sources are released before the record is erased, because the record is the last thing
    // that holds them.
    releaseDataSources(*found->second);
    nodes_.erase(found);
    return ErrorValue();
}

ErrorValue ProcessorIpGraph::connect(ConnectionSpec spec) {
    const auto source = findNodeIdByName(nodes_, spec.sourceNode);
    if (!source.second) {
        return ErrorValue("Source node '%s' not found", spec.sourceNode.c_str());
    }
    const auto destination = findNodeIdByName(nodes_, spec.destinationNode);
    if (!destination.second) {
        return ErrorValue("Destination node '%s' not found", spec.destinationNode.c_str());
    }
    NodeRecord* child = findRecord(destination.first);
    const ConnectionRecord conn(source.first, spec.sourcePort, spec.destinationPort);
    // The connection and the consumer count are recorded before the graph connects the two nodes.
    child->connections.push_back(conn);
    ++findRecord(source.first)->consumerCount;
    const ErrorValue connected = connectNodes(child->node.get(), conn);
    if (connected.isError()) {
        return connected;
    }
    // A new edge can change which root nodes feed the render targets.
    return activateRootNodes();
}

ErrorValue ProcessorIpGraph::disconnect(ConnectionSpec spec) {
    const auto source = findNodeIdByName(nodes_, spec.sourceNode);
    if (!source.second) {
        return ErrorValue("Source node '%s' not found", spec.sourceNode.c_str());
    }
    const auto destination = findNodeIdByName(nodes_, spec.destinationNode);
    if (!destination.second) {
        return ErrorValue("Destination node '%s' not found", spec.destinationNode.c_str());
    }
    NodeRecord* child = findRecord(destination.first);
    // A node with no connections needs no search and no root re-activation.
    if (child->connections.empty()) {
        return ErrorValue();
    }
    for (auto conn = child->connections.begin(); conn != child->connections.end(); ++conn) {
        if (conn->parent == source.first && conn->outPortName == spec.sourcePort &&
            conn->inPortName == spec.destinationPort) {
            const ErrorValue disconnected = disconnectNodes(child->node.get(), *conn);
            if (disconnected.isError()) {
                return disconnected;
            }
            // Only the first matching connection is removed. Stopping here also means the erased
            // iterator is never advanced.
            child->connections.erase(conn);
            --findRecord(source.first)->consumerCount;
            break;
        }
    }
    return activateRootNodes();
}

ErrorValue ProcessorIpGraph::connectNodes(Node* child, ConnectionRecord conn) {
    try {
        // A thrown ErrorValue is turned into a return value. disconnectNodes below does the same.
        graph_.connect(findNode(conn.parent), conn.outPortName, child, conn.inPortName);
    } catch (const ErrorValue& failure) {
        return failure;
    }
    return ErrorValue();
}

ErrorValue ProcessorIpGraph::disconnectNodes(Node* child, ConnectionRecord conn) {
    debug("disconnectNodes: Node '%s' inport '%s' gets disconnected from node '%s' outport '%s'",
          child->getId().toString().c_str(), conn.inPortName.c_str(),
          conn.parent.toString().c_str(), conn.outPortName.c_str());
    try {
        graph_.disconnect(findNode(conn.parent), conn.outPortName, child, conn.inPortName);
    } catch (const ErrorValue& failure) {
        return failure;
    }
    return ErrorValue();
}

void ProcessorIpGraph::clear() {
    graph_.clear();
    for (auto& entry : nodes_) {
        releaseDataSources(*entry.second);
    }
    nodes_.clear();
    // The targets named nodes that are gone; a frame now reports that none is set.
    renderTargets_.clear();
    Oxel::Memory::MemoryManager::instance().freePool(false);
}

bool ProcessorIpGraph::rootNodeWantsRun(Node* node) {
    auto* root = dynamic_cast<RootNode*>(node);
    if (root == nullptr) {
        throw ErrorValue("Can haz no RootNode");
    }
    return root->wantsRun();
}

ErrorValue ProcessorIpGraph::executeNodeAction(const ElementIdHashedString& nodeId,
                                               const std::string& action) {
    // The identifier text is built once and used both for the log line and for the not-found
    // error.
    const std::string text = nodeId.toString();
    message("executeNodeAction: Node %s, action %s", text.c_str(), action.c_str());
    NodeRecord* record = findRecord(nodeId);
    if (record == nullptr) {
        return ErrorValue("Node '%s' not found.", text.c_str());
    }
    try {
        bool graphChanged = false;
        std::vector<NodeParameterStore::Handle> globals;
        parameterStore_->appendParameters(idHash(kWildcard, kWildcard), globals);
        // The node gets its own stored messages and the globals before the action runs. Whether
        // the graph changed is not checked here.
        sendNodeMessages(*record, globals, parameterSendingDefinition(), &graphChanged);
        return record->node->executeAction(action);
    } catch (const ErrorValue& failure) {
        return failure;
    }
}

ErrorValue ProcessorIpGraph::setRenderTargets(const std::vector<std::string>& targets) {
    try {
        renderTargets_.clear();
        for (const std::string& entry : targets) {
            std::vector<std::string> pieces;
            size_t start = 0;
            // Each entry is split at every dot. For example, "blur.mask" gives port "mask", while
            // "blur" alone gives the port "out". In "a.b.c", the text after the second dot is
            // ignored.
            for (;;) {
                const size_t point = entry.find('.', start);
                pieces.push_back(entry.substr(start, point - start));
                if (point == std::string::npos) {
                    break;
                }
                start = point + 1;
            }
            const auto found = findNodeIdByName(nodes_, pieces[0]);
            if (!found.second) {
                return ErrorValue("Render target node '%s' not found.", pieces[0].c_str());
            }
            RenderTarget target;
            target.node = findNode(found.first);
            target.portName = pieces.size() > 1 ? pieces[1] : "out";
            target.node->getOutPort(target.portName);
            renderTargets_.push_back(target);
        }
        // Only repeats that stand next to each other are removed here. runSetup also removes
        // repeated nodes from the run order.
        auto last = std::unique(renderTargets_.begin(), renderTargets_.end(),
                                [](const RenderTarget& a, const RenderTarget& b) {
                                    return a.node == b.node && a.portName == b.portName;
                                });
        renderTargets_.erase(last, renderTargets_.end());
        // A failed activation does not make setting the targets fail.
        static_cast<void>(activateRootNodes());
    } catch (const ErrorValue& failure) {
        return failure;
    }
    return ErrorValue();
}

std::vector<ElementIdHashedString> ProcessorIpGraph::collectRootNodeIds() {
    std::vector<ElementIdHashedString> ids;
    for (const RenderTarget& target : renderTargets_) {
        const ElementIdHashedString id = target.node->getId();
        const std::string text =
            id.getTypeName() + ": " + id.getInstanceName() + "." + target.portName;
        debug("RenderTarget: Node %s", text.c_str());
        for (Node* root : graph_.getRootNodes(target.node, target.portName)) {
            ids.push_back(root->getId());
        }
    }
    // The ids are sorted so that activateRootNodes can remove every repeated root with
    // std::unique, even when different targets share a root.
    std::stable_sort(ids.begin(), ids.end());
    return ids;
}

ErrorValue ProcessorIpGraph::activateRootNodes() {
    try {
        std::vector<ElementIdHashedString> ids = collectRootNodeIds();
        ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
        if (inputManager_ != nullptr) {
            // The activator is built with the sorted, unique ids and lives only for this block.
            InputManager::RootNodeActivator activator(*inputManager_, ids);
        }
    } catch (const ErrorValue& failure) {
        return failure;
    }
    return ErrorValue();
}
