/*
 * Runs an image graph whose nodes are MetaNodes, adding GL context handling and transition
 * bookkeeping on top of ProcessorIpGraph. The constructor asks for a context when one is given,
 * and process makes it current before each frame is handed to the base class. createNode builds a
 * MetaNode through the factory, checks that its ports were reparented, wires the monitor and
 * channel into its CPU and GPU implementations, then stores it in nodes_. Connecting,
 * disconnecting, deleting and clearing all go through transitions_, which shares graph_ and this
 * processor, and transitions are removed before the base class drops the nodes they point at.
 */
#include "graph/ProcessorMetaGraph.h"

#include <algorithm>
#include <chrono>
#include <thread>

#include "framework/GpuContext.h"
#include "framework/NodePort.h"
#include "graph/MetaNode.h"
#include "graph/NodeFactory.h"

ProcessorMetaGraph::ProcessorMetaGraph(
    NodeFactory* nodeFactory, DataSourceFactory* dataSourceFactory,
    ImageLuMaLuFactory* lumaluFactory, NodeParameterStore* parameterStore,
    DataSourceParameterTable* dataSourceTable, ScriptManager* scriptManager,
    InputManager* inputManager, PerformanceMonitor* performanceMonitor,
    FileOutputManager* outputManager, NodeComHub* hub, const Brovik::ImgAlignment& alignment,
    const Oxel::Memory::MemAllocator& allocator, vandor::GpuContext* gpuContext)
    : ProcessorIpGraph(nodeFactory, dataSourceFactory, lumaluFactory, parameterStore,
                       dataSourceTable, scriptManager, inputManager, performanceMonitor,
                       outputManager, hub, alignment, allocator),
      vandorCtxThread(gpuContext),
      transitions_(graph_, *this, gpuContext, alignment_, allocator_.get()) {
    // A failed request is only logged; construction still succeeds.
    if (gpuContext != nullptr) {
        ErrorObject::debug("ctor: (MetaGraph) Requesting OpenGL context");
        const ErrorValue requested = gpuContext->requestContext();
        if (requested.isError()) {
            ErrorObject::debug(requested.getMsg());
        }
    }
}

ProcessorMetaGraph::~ProcessorMetaGraph() {
    // The nodes go first, while the context still holds their textures and
    // buffers: deleted after its release, they would stay in the window's context.
    ProcessorMetaGraph::clear();
    // A failed release is logged as an error, unlike the request in the constructor, which is
    // logged only at debug level.
    if (gpuContext != nullptr) {
        ErrorObject::debug("dtor: (MetaGraph) Releasing OpenGL context");
        const ErrorValue released = gpuContext->releaseContext();
        if (released.isError()) {
            ErrorObject::error(released.getMsg());
        }
    }
}

ErrorValue ProcessorMetaGraph::process(const ImageDefinition& def) {
    debug("process: (MetaGraph) Processing image number %d", def.frameNumber);
    if (gpuContext != nullptr) {
        debug("process: (MetaGraph) Using OpenGL context");
        // If the context cannot be made current, the call returns before
        // ProcessorIpGraph::process, so no node runs that frame.
        const ErrorValue current = gpuContext->makeContextCurrent();
        if (current.isError()) {
            return current;
        }
    }
    debug("process: (MetaGraph) Calling ProcessorIpGraph::process");
    const ErrorValue result = ProcessorIpGraph::process(def);
    debug("process: (MetaGraph) Let's see if i should pause...");
    // The frame is already computed at this point; a positive pauseCount only holds back its
    // return, checking again every millisecond until the count drops to zero.
    while (pauseCount > 0) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    debug("process: (MetaGraph) Happily resuming processing...");
    return result;
}

ErrorValue ProcessorMetaGraph::createNode(const char* type, const char* id, bool* isRoot,
                                          Node** node) {
    *node = nullptr;
    *isRoot = false;
    // When the factory fails, the caller sees *node as null and *isRoot as false, since both were
    // set before this call.
    std::unique_ptr<MetaNode> meta;
    const ErrorValue created =
        nodeFactory_->createMetaNode(type, id, gpuContext, alignment_, allocator_.get(), meta);
    if (created.isError()) {
        return created;
    }
    const NodeTypeInfo info = nodeFactory_->getNodeTypeInfo(type);
    // getInPort and getOutPort may throw ErrorValue, which is caught and returned. A port whose
    // owner is not the MetaNode still belongs to an inner implementation.
    try {
        for (const std::string& name : info.inPortNames) {
            if (meta->getInPort(name)->owner != meta.get()) {
                return ErrorValue(
                    "Inport '%s' of node type '%s' has not been reparented. Implement "
                    "Node::reparentPorts().",
                    name.c_str(), type);
            }
        }
        for (const std::string& name : info.outPortNames) {
            if (meta->getOutPort(name)->owner != meta.get()) {
                return ErrorValue(
                    "Outport '%s' of node type '%s' has not been reparented. Implement "
                    "Node::reparentPorts().",
                    name.c_str(), type);
            }
        }
    } catch (const ErrorValue& failure) {
        return failure;
    }
    // Either pointer may be null, for example when the factory made no GPU node, so each one is
    // checked before it is wired.
    for (Node* implementation : {meta->getCpuNode(), meta->getGpuNode()}) {
        if (implementation != nullptr) {
            implementation->performanceMonitor = performanceMonitor_;
            implementation->channel = &channel;
        }
    }
    meta->setOutputManager(outputManager_);
    *isRoot = meta->registerRootNode(inputManager_);
    const ElementIdHashedString key(type, id);
    auto record = std::make_unique<NodeRecord>();
    record->typeName = type;
    record->isRoot = *isRoot;
    // The raw pointer is taken before the record takes ownership; the returned node stays valid
    // only while it stays in nodes_.
    MetaNode* raw = meta.get();
    record->node = std::move(meta);
    nodes_[key] = std::move(record);
    // Defaults are registered by key, so the record must already be in nodes_ at this point.
    registerNodeDefaults(key);
    *node = raw;
    return ErrorValue();
}

ErrorValue ProcessorMetaGraph::deleteNode(std::string type, std::string id) {
    // A transition left behind would point at the deleted node; one that is
    // refused below keeps its transitions.
    const auto found = nodes_.find(ElementIdHashedString(type, id));
    if (found != nodes_.end()) {
        const Node* node = found->second->node.get();
        // Render targets are matched by id, not by pointer.
        const bool isTarget = std::any_of(
            renderTargets_.begin(), renderTargets_.end(),
            [node](const RenderTarget& target) { return target.node->getId() == node->getId(); });
        // A node that is not a MetaNode keeps no transitions here and goes to the base class
        // untouched.
        auto* meta = dynamic_cast<const MetaNode*>(node);
        if (!isTarget && meta != nullptr) {
            transitions_.removeTransitionsOf(*meta);
        }
    }
    // The base class is called even when the key was not found, so its own not-found handling
    // applies.
    return ProcessorIpGraph::deleteNode(std::move(type), std::move(id));
}

// Throws ErrorValue naming the node's type, or an empty name for a null node; rootNodeWantsRun
// lets that exception reach its caller.
MetaNode& ProcessorMetaGraph::asMetaNode(Node* node) {
    auto* meta = dynamic_cast<MetaNode*>(node);
    if (meta == nullptr) {
        throw ErrorValue(
            "Internal error: Node of type '%s' is not of type MetaNode. If you have more in or out "
            "ports in your node than the base class provides, you have to reimplement "
            "Node::reparentPorts() and reparent your own ports and call reparentPorts() of your "
            "base class.",
            node != nullptr ? node->getId().getTypeName().c_str() : "");
    }
    return *meta;
}

ErrorValue ProcessorMetaGraph::connectNodes(Node* child, ConnectionRecord conn) {
    // The parent is looked up by id here; the port names pass through unchanged.
    return transitions_.connectNodes(child, findNode(conn.parent), conn.outPortName,
                                     conn.inPortName);
}

ErrorValue ProcessorMetaGraph::disconnectNodes(Node* child, ConnectionRecord conn) {
    return transitions_.disconnectNodes(child, findNode(conn.parent), conn.outPortName,
                                        conn.inPortName);
}

void ProcessorMetaGraph::clear() {
    // Transitions go first, while the nodes they point at still exist.
    transitions_.clear();
    ProcessorIpGraph::clear();
}

bool ProcessorMetaGraph::rootNodeWantsRun(Node* node) {
    return asMetaNode(node).rootNodeWantsRun();
}

ErrorValue ProcessorMetaGraph::dispatchOutput(const ImageDefinition& def,
                                              const ErrorValue& processResult,
                                              FrameTimings& timings) {
    // Carries the same context, alignment and allocator that createNode gives the factory, so
    // output is handled with the settings the nodes were built with.
    GpuOutputLayout gpu;
    gpu.context = gpuContext;
    gpu.alignment = alignment_;
    gpu.allocator = allocator_.get();
    return dispatchMetaGraphOutput(*this, outputTargets(), outputRequest(def), processResult,
                                   timings, outputReceivers(), gpu);
}
