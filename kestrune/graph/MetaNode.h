#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "framework/Node.h"

class InputManager;

// The node of a meta graph: holds the CPU and the GPU implementation of one
// graph node and forwards every node operation to the one its render mode
// selects. The implementations' ports report the MetaNode as their owner.
class MetaNode : public Node {
public:
    enum RenderMode : int32_t { RenderNone = 0, RenderCpu = 1, RenderGpu = 2 };
    static constexpr const char* kRenderModeMessage = "rendermode";

    // Takes both implementations (either may be null); starts in CPU mode when
    // there is a CPU implementation, else in GPU mode when there is a GPU one.
    MetaNode(const ElementIdHashedString& id, std::unique_ptr<Node> cpuNode,
             std::unique_ptr<Node> gpuNode);
    ~MetaNode() override;

    std::vector<NodeConnection> getInternalEdges() override;
    void process(NodePortOut* requestedPort, const NodeProcessInfo* info) override;
    NodePortOut* getOutPort(const std::string& portName) override;
    NodePortIn* getInPort(const std::string& portName) override;
    void setDirty() override;
    // "rendermode" ("cpu" or "gpu") switches the implementation; any other
    // message reaches both, and the current one's answer comes back.
    MsgResult receiveMsg(const NamedValue& message) override;
    ErrorValue executeAction(const std::string& actionName) override;
    void reparentPorts(Node* newOwner) override;
    virtual void setOutputManager(FileOutputManager* manager);

    Node* getCpuNode() const { return cpuNode_.get(); }
    Node* getGpuNode() const { return gpuNode_.get(); }
    int32_t getRenderMode() const { return renderMode_; }
    // True when the mode changed; the producers of the node's inputs become
    // dirty, so that their data reach the implementation that now works.
    bool setRenderMode(int32_t mode);
    // Gives the input manager to each implementation that is a root node;
    // true when one was.
    bool registerRootNode(InputManager* inputManager);
    // Whether the current implementation, which must be a root node, wants to run.
    bool rootNodeWantsRun();

private:
    // The implementation of the current mode; throws when it is missing.
    Node& current(const char* what);
    void dirtyProducers(Node& implementation);

    std::unique_ptr<Node> cpuNode_;
    std::unique_ptr<Node> gpuNode_;
    int32_t renderMode_ = RenderNone;
};
