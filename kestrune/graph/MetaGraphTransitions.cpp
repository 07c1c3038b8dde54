/*
 * Connects meta nodes, each of which may hold a CPU and a GPU implementation. When data would have
 * to move between CPU images and GPU textures, a TransitionNode is placed between producer and
 * consumer. Every change is made twice: once as an edge in graph_ between meta or transition
 * nodes, and once as direct links between the implementations' ports. Transition nodes are owned
 * in transitionNodes_ and found again by an id built from the consumer and its in port. The public
 * connect and disconnect calls return any ErrorValue thrown inside them instead of throwing it.
 */
#include "graph/MetaGraphTransitions.h"

#include <algorithm>

#include "framework/DataType.h"
#include "framework/NodePort.h"
#include "graph/Graph.h"
#include "graph/MetaNode.h"

namespace {

MetaNode& asMetaNode(Node* node) {
    // A node that is not a MetaNode becomes a thrown error naming its type, or an empty name for
    // null.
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

bool outPortCarries(Node* implementation, const std::string& portName,
                    DataType::Category category) {
    if (implementation == nullptr) {
        return false;
    }
    const NodePortOut* port = implementation->getOutPort(portName);
    // The port's type is compared with the category's type with parameter 0; a missing port or any
    // other type counts as no match.
    return port != nullptr && port->getDataType() == DataType(category, 0);
}

// Links an implementation's in port to an out port directly; a port that is
// not there leaves the in port unlinked.
void link(Node* consumer, const std::string& inPort, NodePortOut* out) {
    if (consumer == nullptr) {
        return;
    }
    NodePortIn* in = consumer->getInPort(inPort);
    // A null out port clears connectedPort instead of connecting anything.
    if (out == nullptr) {
        in->connectedPort = nullptr;
        return;
    }
    in->connect(out);
}

// Unlinks the implementation's in port when the transition feeds it; a port
// that is not there is nothing to unlink.
void unlinkFrom(Node* implementation, const std::string& inPort, const TransitionNode& transition) {
    if (implementation == nullptr) {
        return;
    }
    // An ErrorValue from getInPort is swallowed here; any other exception still propagates.
    try {
        NodePortIn* in = implementation->getInPort(inPort);
        // Only a link that points at this transition's outputs is removed; other links stay.
        if (in->connectedPort == &transition.imageOut ||
            in->connectedPort == &transition.textureOut) {
            in->connectedPort = nullptr;
        }
    } catch (const ErrorValue&) {
    }
}

template <class Steps>
ErrorValue guarded(Steps&& steps) {
    // Only an ErrorValue becomes the return value; other exceptions still propagate.
    try {
        steps();
    } catch (const ErrorValue& failure) {
        return failure;
    }
    return ErrorValue();
}

}  // namespace

// graph_ and log_ are references, so both must outlive this object. The context, alignment and
// allocator are handed to each transition.
MetaGraphTransitions::MetaGraphTransitions(Graph& graph, const ErrorObject& log,
                                           vandor::GpuContext* context,
                                           const Brovik::ImgAlignment& alignment,
                                           Oxel::Memory::MemAllocator* allocator)
    : graph_(graph), log_(log), context_(context), alignment_(alignment), allocator_(allocator) {}

MetaGraphTransitions::~MetaGraphTransitions() = default;

bool MetaGraphTransitions::needsTransition(MetaNode& producer, const std::string& outPort,
                                           MetaNode& consumer) {
    // A CPU producer feeding a GPU consumer needs a transition only if its CPU port carries an
    // image. The reverse direction needs a GPU port that carries a texture. When both nodes have
    // both implementations, the first case decides.
    if (producer.getCpuNode() != nullptr && consumer.getGpuNode() != nullptr) {
        return outPortCarries(producer.getCpuNode(), outPort, DataType::Image);
    }
    if (producer.getGpuNode() != nullptr && consumer.getCpuNode() != nullptr) {
        return outPortCarries(producer.getGpuNode(), outPort, DataType::Texture);
    }
    return false;
}

ErrorValue MetaGraphTransitions::connectNodes(Node* consumer, Node* producer,
                                              const std::string& outPort,
                                              const std::string& inPort) {
    return guarded([&] {
        log_.debug("connectNodes: Node '%s' inport '%s' is connected to node '%s' outport '%s'",
                   consumer->getId().toString().c_str(), inPort.c_str(),
                   producer->getId().toString().c_str(), outPort.c_str());
        // There is one transition per consumer in port, so a node already registered under this id
        // is reported as a leftover rather than reused.
        const ElementIdHashedString id = TransitionNode::idFor(consumer->getId(), inPort);
        if (graph_.findNode(id) != nullptr) {
            throw ErrorValue("internal error: Found leftover TransitionNode '%s'",
                             id.toString().c_str());
        }
        MetaNode& to = asMetaNode(consumer);
        MetaNode& from = asMetaNode(producer);
        if (needsTransition(from, outPort, to)) {
            insertTransition(to, from, outPort, inPort, id);
            return;
        }
        // Without a transition, the meta nodes are connected in graph_, and only a GPU-to-GPU pair
        // also gets a direct implementation link.
        graph_.connect(&from, outPort, &to, inPort);
        if (from.getGpuNode() != nullptr && to.getGpuNode() != nullptr) {
            link(to.getGpuNode(), inPort, from.getGpuNode()->getOutPort(outPort));
        }
    });
}

void MetaGraphTransitions::insertTransition(MetaNode& consumer, MetaNode& producer,
                                            const std::string& outPort, const std::string& inPort,
                                            const ElementIdHashedString& id) {
    log_.debug("connectNode: Inserting transition node in between");
    // The transition is owned before it is connected, so forget can delete it if a later step
    // fails.
    transitionNodes_.push_back(std::make_unique<TransitionNode>(id, context_, &consumer, &producer,
                                                                alignment_, allocator_));
    TransitionNode* transition = transitionNodes_.back().get();
    bool consumerLinked = false;
    try {
        graph_.connect(&producer, outPort, transition, "in");
        graph_.connect(transition, "out", &consumer, inPort);
        // Set once both graph edges exist, so the catch knows the consumer's implementations may
        // already point at the transition.
        consumerLinked = true;
        if (producer.getGpuNode() != nullptr) {
            transition->textureIn.connect(producer.getGpuNode()->getOutPort(outPort));
        }
        if (producer.getCpuNode() != nullptr) {
            transition->imageIn.connect(producer.getCpuNode()->getOutPort(outPort));
        }
        // Each consumer implementation is linked to the transition output of its own kind; link
        // skips an implementation that is missing.
        link(consumer.getGpuNode(), inPort, &transition->textureOut);
        link(consumer.getCpuNode(), inPort, &transition->imageOut);
    } catch (...) {
        // Half a transition would feed the consumer from nothing; a refused
        // graph connection has undone its own links already.
        if (consumerLinked) {
            for (Node* implementation : {consumer.getCpuNode(), consumer.getGpuNode()}) {
                unlinkFrom(implementation, inPort, *transition);
            }
        }
        forget(transition);
        throw;
    }
}

void MetaGraphTransitions::forget(TransitionNode* transition) {
    (void)graph_.deleteNode(transition);
    transitionNodes_.erase(
        std::remove_if(transitionNodes_.begin(), transitionNodes_.end(),
                       [transition](const std::unique_ptr<TransitionNode>& held) {
                           return held.get() == transition;
                       }),
        transitionNodes_.end());
}

ErrorValue MetaGraphTransitions::disconnectNodes(Node* consumer, Node* producer,
                                                 const std::string& outPort,
                                                 const std::string& inPort) {
    return guarded([&] {
        log_.debug(
            "disconnectNodes: Node '%s' inport '%s' gets disconnected from node '%s' outport '%s'",
            consumer->getId().toString().c_str(), inPort.c_str(),
            producer->getId().toString().c_str(), outPort.c_str());
        // This line is logged even when no transition turns out to be there.
        log_.debug("disconnectNode: Removing transition node in between");
        MetaNode& to = asMetaNode(consumer);
        const ElementIdHashedString id = TransitionNode::idFor(consumer->getId(), inPort);
        TransitionNode* transition = nullptr;
        for (const std::unique_ptr<TransitionNode>& held : transitionNodes_) {
            // If several transitions share the id, the last one wins; connectNodes keeps ids
            // unique through its leftover check.
            if (held->getId() == id) {
                transition = held.get();
            }
        }
        if (transition == nullptr) {
            graph_.disconnect(producer, outPort, &to, inPort);
            return;
        }
        graph_.disconnect(producer, outPort, transition, "in");
        graph_.disconnect(transition, "out", &to, inPort);
        // Both implementations lose their in port link, whatever it pointed at.
        for (Node* implementation : {to.getCpuNode(), to.getGpuNode()}) {
            if (implementation != nullptr) {
                implementation->getInPort(inPort)->connectedPort = nullptr;
            }
        }
        forget(transition);
    });
}

void MetaGraphTransitions::removeTransitionsOf(const MetaNode& node) {
    // The transitions are collected first, because forget erases from transitionNodes_ and would
    // invalidate this loop.
    std::vector<TransitionNode*> doomed;
    for (const std::unique_ptr<TransitionNode>& held : transitionNodes_) {
        if (held->sourceNode == &node || held->destinationNode == &node) {
            doomed.push_back(held.get());
        }
    }
    for (TransitionNode* transition : doomed) {
        MetaNode& consumer = *transition->destinationNode;
        // The name ends with the consumer's in port.
        const std::string prefix =
            consumer.getId().getTypeName() + "_" + consumer.getId().getInstanceName() + "_";
        // Example: a consumer of type Blur with instance b1 gives the prefix "Blur_b1_" of 8
        // characters, so a transition named "Blur_b1_source" yields in port "source".
        const std::string inPort = transition->getId().getInstanceName().substr(prefix.size());
        for (Node* implementation : {consumer.getCpuNode(), consumer.getGpuNode()}) {
            unlinkFrom(implementation, inPort, *transition);
        }
        forget(transition);
    }
}

void MetaGraphTransitions::clear() {
    // Destroys every transition node without deleting it from graph_ or unlinking any
    // implementation port.
    transitionNodes_.clear();
}
