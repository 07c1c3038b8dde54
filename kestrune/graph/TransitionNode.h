#pragma once

#include <memory>
#include <string>
#include <vector>

#include "SarthIP/img.h"
#include "core/MemAllocator.h"
#include "framework/GpuTexture.h"
#include "framework/Node.h"
#include "framework/NodePortImg.h"
#include "framework/NodePortTexture.h"

class MetaNode;

// Stands between two meta nodes whose data may cross between memory and the
// GPU: at each frame it uploads the image, downloads the texture or passes the
// data through, as the render modes of its two neighbours ask. Its type is
// "Transition" and its name "<consumer type>_<consumer name>_<in port>".
class TransitionNode : public Node {
public:
    static constexpr const char* kType = "Transition";

    // The identifier a transition into that consumer's in port gets.
    static ElementIdHashedString idFor(const ElementIdHashedString& consumer,
                                       const std::string& inPort);

    // Neither neighbour nor the context is owned; the allocator is cloned.
    TransitionNode(const ElementIdHashedString& id, vandor::GpuContext* context,
                   MetaNode* destinationNode, MetaNode* sourceNode,
                   const Brovik::ImgAlignment& alignment, Oxel::Memory::MemAllocator* allocator);
    ~TransitionNode() override;

    std::vector<NodeConnection> getInternalEdges() override;
    void process(NodePortOut* requestedPort, const NodeProcessInfo* info) override;
    // "out": the image port while the consumer works on the CPU, else the texture port.
    NodePortOut* getOutPort(const std::string& portName) override;
    // "in": the image port while the producer works on the CPU, else the texture port.
    NodePortIn* getInPort(const std::string& portName) override;
    void setDirty() override;
    // Every message gets the default answer.
    MsgResult receiveMsg(const NamedValue& message) override;
    void reparentPorts(Node*) override {}

    vandor::GpuContext* context;
    NodePortInTexture textureIn;
    NodePortOutTexture textureOut;
    NodePortInImg imageIn;
    NodePortOutImg imageOut;
    MetaNode* sourceNode;
    MetaNode* destinationNode;
    Brovik::ImgAlignment alignment;
    std::unique_ptr<Oxel::Memory::MemAllocator> allocator;

private:
    MetaNode& connectedSource() const;
    void cpuToGpu();
    void gpuToCpu();
};
