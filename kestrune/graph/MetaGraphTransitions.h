#pragma once

#include <memory>
#include <string>
#include <vector>

#include "SarthIP/img.h"
#include "core/ErrorObject.h"
#include "core/ErrorValue.h"
#include "core/MemAllocator.h"
#include "graph/TransitionNode.h"

class Graph;
class MetaNode;
class Node;

namespace vandor {
class GpuContext;
}  // namespace vandor

// The connections of a meta graph: where the data between two meta nodes may
// cross between memory and the GPU (a CPU image producer feeding a node with
// a GPU implementation, or a GPU texture producer feeding one with a CPU
// implementation), a transition node is put between them, whatever the
// current render modes; removing the connection removes it again. Failures
// are returned, never thrown.
class MetaGraphTransitions {
public:
    // The graph, the context and the log are not owned; the allocator is
    // cloned by each transition node.
    MetaGraphTransitions(Graph& graph, const ErrorObject& log, vandor::GpuContext* context,
                         const Brovik::ImgAlignment& alignment,
                         Oxel::Memory::MemAllocator* allocator);
    ~MetaGraphTransitions();

    // Both nodes must be meta nodes. A refused connection leaves no transition
    // node behind.
    ErrorValue connectNodes(Node* consumer, Node* producer, const std::string& outPort,
                            const std::string& inPort);
    ErrorValue disconnectNodes(Node* consumer, Node* producer, const std::string& outPort,
                               const std::string& inPort);
    // Removes every transition node from or to the node, which is about to be
    // deleted: none may be left pointing at it, and the other side's in ports
    // are left unlinked.
    void removeTransitionsOf(const MetaNode& node);
    // Deletes every transition node; the caller clears the graph next.
    void clear();

    // Whether data from the producer's out port to the consumer needs a transition node.
    static bool needsTransition(MetaNode& producer, const std::string& outPort, MetaNode& consumer);

    const std::vector<std::unique_ptr<TransitionNode>>& transitionNodes() const {
        return transitionNodes_;
    }

private:
    void insertTransition(MetaNode& consumer, MetaNode& producer, const std::string& outPort,
                          const std::string& inPort, const ElementIdHashedString& id);
    void forget(TransitionNode* transition);

    Graph& graph_;
    const ErrorObject& log_;
    vandor::GpuContext* context_;
    Brovik::ImgAlignment alignment_;
    Oxel::Memory::MemAllocator* allocator_;
    std::vector<std::unique_ptr<TransitionNode>> transitionNodes_;
};
