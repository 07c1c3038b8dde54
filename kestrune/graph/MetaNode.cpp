/*
 * Wraps a CPU and a GPU implementation of one node behind the Node interface. The constructor
 * makes both implementations' ports report this MetaNode as their owner and picks the starting
 * mode. Each rendering call goes through current(), which picks the implementation that
 * renderMode_ selects and throws when it is missing. Dirty marks, output managers and ordinary
 * messages go to both implementations, so the idle one stays in step for when setRenderMode
 * switches to it. A switch marks the new implementation dirty and, through dirtyProducers, the out
 * ports feeding it, so the next frame recomputes its inputs.
 */
#include "graph/MetaNode.h"

#include "framework/NodePort.h"
#include "graph/GraphLog.h"
#include "framework/RootNode.h"

// When both implementations exist CPU mode wins, because the GPU branch sets the mode only without
// a CPU node. With neither, the mode stays RenderNone and every current() call throws.
MetaNode::MetaNode(const ElementIdHashedString& id, std::unique_ptr<Node> cpuNode,
                   std::unique_ptr<Node> gpuNode)
    : Node(id), cpuNode_(std::move(cpuNode)), gpuNode_(std::move(gpuNode)) {
    if (cpuNode_) {
        cpuNode_->reparentPorts(this);
        renderMode_ = RenderCpu;
    }
    if (gpuNode_) {
        gpuNode_->reparentPorts(this);
        if (!cpuNode_) {
            renderMode_ = RenderGpu;
        }
    }
}

MetaNode::~MetaNode() = default;

// Only a comparison with RenderCpu decides, so RenderNone and RenderGpu both pick the GPU
// implementation. A GPU-only node in CPU mode throws "Rendering on CPU requested without CPU
// implementation for node ...".
Node& MetaNode::current(const char* what) {
    const bool cpu = renderMode_ == RenderCpu;
    Node* node = cpu ? cpuNode_.get() : gpuNode_.get();
    if (node == nullptr) {
        throw ErrorValue("internal error: %s on %s requested without %s implementation for node %s",
                         what, cpu ? "CPU" : "GPU", cpu ? "CPU" : "GPU",
                         getId().toString().c_str());
    }
    return *node;
}

std::vector<NodeConnection> MetaNode::getInternalEdges() {
    return current("Rendering").getInternalEdges();
}

void MetaNode::process(NodePortOut* requestedPort, const NodeProcessInfo* info) {
    // Asked first: a frame with debug lines off builds no text.
    if (graphLogLevelOn(LOG_DBG)) {
        debug(renderMode_ == RenderCpu ? "process: processing on CPU"
                                       : "process: processing on GPU");
    }
    current("Rendering").process(requestedPort, info);
}

NodePortOut* MetaNode::getOutPort(const std::string& portName) {
    return current("Rendering").getOutPort(portName);
}

NodePortIn* MetaNode::getInPort(const std::string& portName) {
    return current("Rendering").getInPort(portName);
}

void MetaNode::setDirty() {
    if (cpuNode_) {
        cpuNode_->setDirty();
    }
    if (gpuNode_) {
        gpuNode_->setDirty();
    }
}

Node::MsgResult MetaNode::receiveMsg(const NamedValue& message) {
    // The render mode message is handled here and never forwarded. Only "cpu" and "gpu" are
    // accepted, and outputs are marked dirty only when setRenderMode reports a change.
    if (message.name == kRenderModeMessage) {
        return applyMessage<std::string>(
            message, [this](const std::string& text, MsgResult& answer) {
                int32_t mode = RenderNone;
                if (text == "cpu") {
                    mode = RenderCpu;
                } else if (text == "gpu") {
                    mode = RenderGpu;
                } else {
                    answer.setError(Failed, "%s: Unknown render mode '%s'",
                                    getId().toString().c_str(), text.c_str());
                    return;
                }
                answer.outputsDirty = setRenderMode(mode);
            });
    }
    // A missing implementation leaves its answer default-constructed, and the idle
    // implementation's answer is dropped.
    MsgResult cpuAnswer;
    MsgResult gpuAnswer;
    if (cpuNode_) {
        cpuAnswer = cpuNode_->receiveMsg(message);
    }
    if (gpuNode_) {
        gpuAnswer = gpuNode_->receiveMsg(message);
    }
    return renderMode_ == RenderCpu ? cpuAnswer : gpuAnswer;
}

ErrorValue MetaNode::executeAction(const std::string& actionName) {
    debug(renderMode_ == RenderCpu ? "executeAction: executing action on CPU"
                                   : "executeAction: executing action on GPU");
    return current("Node action").executeAction(actionName);
}

// Does nothing: the implementations' ports were reparented to this node at construction, and a new
// owner is ignored.
void MetaNode::reparentPorts(Node*) {}

void MetaNode::setOutputManager(FileOutputManager* manager) {
    if (cpuNode_) {
        cpuNode_->outputManager = manager;
    }
    if (gpuNode_) {
        gpuNode_->outputManager = manager;
    }
}

// Marks dirty the producer out port linked to each of the given implementation's in ports. Because
// the ports are looked up by the names of the CPU implementation's edges, a GPU implementation's
// port is found only when it has the same name. Without a CPU implementation nothing is marked.
void MetaNode::dirtyProducers(Node& implementation) {
    if (!cpuNode_) {
        return;
    }
    // The in ports are found by the names of the CPU implementation's edges.
    for (const NodeConnection& edge : cpuNode_->getInternalEdges()) {
        NodePortIn* in = implementation.getInPort(edge.first.getInstanceName());
        if (in != nullptr && in->connectedPort != nullptr) {
            in->connectedPort->dirty = true;
        }
    }
}

// Returns false for the current mode and for any value other than RenderCpu or RenderGpu. Asking
// for a mode whose implementation is missing sets the other mode and returns true, without
// dirtying anything.
bool MetaNode::setRenderMode(int32_t mode) {
    if (mode == renderMode_) {
        return false;
    }
    if (mode == RenderCpu) {
        if (!cpuNode_) {
            renderMode_ = RenderGpu;
            return true;
        }
        renderMode_ = RenderCpu;
        cpuNode_->setDirty();
        dirtyProducers(*cpuNode_);
        return true;
    }
    if (mode == RenderGpu) {
        if (!gpuNode_) {
            renderMode_ = RenderCpu;
            return true;
        }
        renderMode_ = RenderGpu;
        gpuNode_->setDirty();
        dirtyProducers(*gpuNode_);
        return true;
    }
    return false;
}

// dynamic_cast of a null pointer yields null, so a missing implementation is skipped. When both
// implementations are root nodes, both get the manager.
bool MetaNode::registerRootNode(InputManager* inputManager) {
    bool isRoot = false;
    for (Node* implementation : {cpuNode_.get(), gpuNode_.get()}) {
        if (auto* root = dynamic_cast<RootNode*>(implementation)) {
            root->inputManager = inputManager;
            root->inputManagerAttached();
            isRoot = true;
        }
    }
    return isRoot;
}

// This reads the mode directly rather than through current(). It throws both when the
// implementation is missing and when it is not a root node.
bool MetaNode::rootNodeWantsRun() {
    Node* node = renderMode_ == RenderCpu ? cpuNode_.get() : gpuNode_.get();
    auto* root = dynamic_cast<RootNode*>(node);
    if (root == nullptr) {
        throw ErrorValue("Can haz no RootNode");
    }
    return root->wantsRun();
}
