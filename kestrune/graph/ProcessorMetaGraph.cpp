#include "graph/ProcessorMetaGraph.h"

#include <chrono>
#include <thread>

#include "framework/NodePort.h"
#include "framework/NodePortImg.h"
#include "graph/MetaNode.h"
#include "graph/NodeFactory.h"

ProcessorMetaGraph::ProcessorMetaGraph(
    NodeFactory* nodeFactory, DataSourceFactory* dataSourceFactory,
    ImageLuMaLuFactory* lumaluFactory, NodeParameterStore* parameterStore,
    DataSourceParameterTable* dataSourceTable, ScriptManager* scriptManager,
    InputManager* inputManager, PerformanceMonitor* performanceMonitor,
    FileOutputManager* outputManager, NodeComHub* hub, const Brovik::ImgAlignment& alignment,
    const Oxel::Memory::MemAllocator& allocator, vandor::GpuContext* gpuContext,
    vandor::GlContextProvider* contextProvider)
    : ProcessorIpGraph(nodeFactory, dataSourceFactory, lumaluFactory, parameterStore,
                       dataSourceTable, scriptManager, inputManager, performanceMonitor,
                       outputManager, hub, alignment, allocator),
      vandorCtxThread(gpuContext, contextProvider) {
    if (hasContext()) {
        ErrorObject::debug("ctor: (MetaGraph) Requesting OpenGL context");
        const ErrorValue requested = contextProvider->requestContext(this);
        if (requested.isError()) {
            ErrorObject::debug(requested.getMsg());
        }
    }
}

ProcessorMetaGraph::~ProcessorMetaGraph() {
    if (hasContext()) {
        ErrorObject::debug("dtor: (MetaGraph) Releasing OpenGL context");
        const ErrorValue released = contextProvider->releaseContext(this);
        if (released.isError()) {
            ErrorObject::error(released.getMsg());
        }
    }
    ProcessorMetaGraph::clear();
}

void ProcessorMetaGraph::start() {
    if (contextProvider != nullptr) {
        static_cast<void>(contextProvider->requestContext(this));
    }
}

void ProcessorMetaGraph::run() {
    if (contextProvider != nullptr) {
        static_cast<void>(contextProvider->makeContextCurrent(this));
    }
    vandorThread::run();
    if (contextProvider != nullptr) {
        static_cast<void>(contextProvider->releaseContext(this));
    }
}

ErrorValue ProcessorMetaGraph::process(const ImageDefinition& def) {
    debug("process: (MetaGraph) Processing image number %d", def.frameNumber);
    if (hasContext()) {
        debug("process: (MetaGraph) Using OpenGL context");
        const ErrorValue current = contextProvider->makeContextCurrent(this);
        if (current.isError()) {
            return current;
        }
    }
    debug("process: (MetaGraph) Calling ProcessorIpGraph::process");
    const ErrorValue result = ProcessorIpGraph::process(def);
    debug("process: (MetaGraph) Let's see if i should pause...");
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
    std::unique_ptr<MetaNode> meta;
    const ErrorValue created =
        nodeFactory_->createMetaNode(type, id, gpuContext, alignment_, allocator_.get(), meta);
    if (created.isError()) {
        return created;
    }
    const NodeTypeInfo info = nodeFactory_->getNodeTypeInfo(type);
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
    MetaNode* raw = meta.get();
    record->node = std::move(meta);
    nodes_[key] = std::move(record);
    registerNodeDefaults(key);
    *node = raw;
    return ErrorValue();
}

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

namespace {

ElementIdHashedString transitionId(Node* consumer, const std::string& inPort) {
    const ElementIdHashedString id = consumer->getId();
    return ElementIdHashedString("Transition",
                                 id.getTypeName() + "_" + id.getInstanceName() + "_" + inPort);
}

bool delivers(Node* implementation, const std::string& portName, uint32_t category) {
    if (implementation == nullptr) {
        return false;
    }
    const NodePortOut* port = implementation->getOutPort(portName);
    return port->dataType == DataType(category, DataType::NoValue);
}

}  // namespace

ErrorValue ProcessorMetaGraph::connectNodes(Node* child, ConnectionRecord conn) {
    try {
        Node* producerNode = findNode(conn.parent);
        debug("connectNodes: Node '%s' inport '%s' is connected to node '%s' outport '%s'",
              child->getId().toString().c_str(), conn.inPortName.c_str(),
              conn.parent.toString().c_str(), conn.outPortName.c_str());
        const ElementIdHashedString transition = transitionId(child, conn.inPortName);
        if (graph_.findNode(transition) != nullptr) {
            throw ErrorValue("internal error: Found leftover TransitionNode '%s'",
                             transition.toString().c_str());
        }
        MetaNode& consumer = asMetaNode(child);
        MetaNode& producer = asMetaNode(producerNode);
        bool needed = false;
        if (producer.getCpuNode() != nullptr && consumer.getGpuNode() != nullptr) {
            needed = delivers(producer.getCpuNode(), conn.outPortName, DataType::Image);
        } else if (producer.getGpuNode() != nullptr && consumer.getCpuNode() != nullptr) {
            needed = delivers(producer.getGpuNode(), conn.outPortName, DataType::Texture);
        }
        if (needed) {
            throw ErrorValue(
                "Connecting %s with %s needs a transition between CPU and GPU, "
                "which this build cannot insert",
                conn.parent.toString().c_str(), child->getId().toString().c_str());
        }
        graph_.connect(&producer, conn.outPortName, &consumer, conn.inPortName);
        if (producer.getGpuNode() != nullptr && consumer.getGpuNode() != nullptr) {
            consumer.getGpuNode()
                ->getInPort(conn.inPortName)
                ->connect(producer.getGpuNode()->getOutPort(conn.outPortName));
        }
    } catch (const ErrorValue& failure) {
        return failure;
    }
    return ErrorValue();
}

ErrorValue ProcessorMetaGraph::disconnectNodes(Node* child, ConnectionRecord conn) {
    try {
        debug(
            "disconnectNodes: Node '%s' inport '%s' gets disconnected from node '%s' outport '%s'",
            child->getId().toString().c_str(), conn.inPortName.c_str(),
            conn.parent.toString().c_str(), conn.outPortName.c_str());
        debug("disconnectNode: Removing transition node in between");
        MetaNode& consumer = asMetaNode(child);
        graph_.disconnect(findNode(conn.parent), conn.outPortName, &consumer, conn.inPortName);
    } catch (const ErrorValue& failure) {
        return failure;
    }
    return ErrorValue();
}

void ProcessorMetaGraph::clear() {
    ProcessorIpGraph::clear();
}

bool ProcessorMetaGraph::rootNodeWantsRun(Node* node) {
    return asMetaNode(node).rootNodeWantsRun();
}

ErrorValue ProcessorMetaGraph::dispatchOutput(const ImageDefinition& def, const ErrorValue&,
                                              FrameTimings&) {
    // Render outputs, output images and thumbnails are handed on where they
    // are attached; the decoder reads the target's port itself.
    for (const RenderTarget& target : renderTargets_) {
        auto* meta = dynamic_cast<MetaNode*>(target.node);
        if (meta == nullptr) {
            return ErrorValue(def.frameNumber,
                              "internal error: Expected a MetaNode for generating output from");
        }
        if (meta->getRenderMode() == MetaNode::RenderGpu || !def.preflight) {
            continue;
        }
        auto* port = dynamic_cast<NodePortOutImg*>(meta->getOutPort(target.portName));
        if (port == nullptr) {
            continue;
        }
        const std::string name = meta->getId().getInstanceName() + "." + port->getName();
        preflightResults[name] = preflightOf(port->image);
    }
    return ErrorValue();
}
