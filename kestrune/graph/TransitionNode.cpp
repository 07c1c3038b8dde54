/*
 * Moves a frame's data between CPU images and GPU textures for the meta node that consumes it.
 * getInPort and getOutPort hand out the image or the texture port, following the render modes of
 * sourceNode and destinationNode. process reads the mode of the node actually connected to the
 * input, together with the destination's mode, and then shares the image, uploads it, downloads
 * the texture or passes the texture on. Uploads reuse textureOut's texture; downloads build a new
 * image with the cloned allocator. Each transfer's time and throughput go to a BENCH debug line.
 */
#include "graph/TransitionNode.h"

#include <algorithm>

#include "core/HighPerfTimer.h"
#include "framework/GpuImageTransfer.h"
#include "framework/PortLookup.h"
#include "graph/GraphLog.h"
#include "graph/MetaNode.h"

namespace {

// [[noreturn]] lets connectedSource return a reference right after its check. A null node is
// reported with an empty type name.
[[noreturn]] void failNotMetaNode(const Node* node) {
    throw ErrorValue(
        "Internal error: Node of type '%s' is not of type MetaNode. If you have more in or out "
        "ports in your node than the base class provides, you have to reimplement "
        "Node::reparentPorts() and reparent your own ports and call reparentPorts() of your base "
        "class.",
        node != nullptr ? node->getId().getTypeName().c_str() : "");
}

// The BENCH line of one transfer.
void logBench(const Node& node, bool upload, const vandor::Texture& texture, double seconds) {
    // Returning early skips the size and rate work when debug logging is off.
    if (!graphLogLevelOn(LOG_DBG)) {
        return;
    }
    // Throughput in MiB per second: 8 MiB moved in 0.004 s gives 2000. A zero elapsed time gives 0
    // instead of dividing by zero.
    const double rate = seconds > 0.0 ? double(texture.getByteSize()) / 1048576.0 / seconds : 0.0;
    const int id = static_cast<int>(texture.getId());
    if (upload) {
        node.debug(
            "process: BENCH CPU -> GPU (id:%d %dx%dx%d): %7.3f [ms], throughput = %7.3f [MB/sec]",
            id, texture.getWidth(), texture.getHeight(), texture.getPlanes(), seconds * 1000.0,
            rate);
    } else {
        node.debug(
            "transitionGpuCpu: BENCH GPU -> CPU (id:%d %dx%dx%d): %7.3f [ms], throughput = %7.3f "
            "[MB/sec]",
            id, texture.getWidth(), texture.getHeight(), texture.getPlanes(), seconds * 1000.0,
            rate);
    }
}

}  // namespace

// For example, consumer type "Blur" with name "b1" and port "in" gives "Blur_b1_in", so each
// consumer port gets its own transition.
ElementIdHashedString TransitionNode::idFor(const ElementIdHashedString& consumer,
                                            const std::string& inPort) {
    return ElementIdHashedString(
        kType, consumer.getTypeName() + "_" + consumer.getInstanceName() + "_" + inPort);
}

TransitionNode::TransitionNode(const ElementIdHashedString& id, vandor::GpuContext* context,
                               MetaNode* destinationNode, MetaNode* sourceNode,
                               const Brovik::ImgAlignment& alignment,
                               Oxel::Memory::MemAllocator* allocator)
    : Node(id),
      context(context),
      textureIn(this, "in"),
      textureOut(this, context, "out"),
      imageIn(this, "in"),
      imageOut(this, "out"),
      sourceNode(sourceNode),
      destinationNode(destinationNode),
      alignment(alignment),
      allocator(allocator != nullptr ? allocator->clone()
                                     : new Oxel::Memory::StandardMemAllocator()) {
    // Both in ports propagate their access, so the walk treats this node as handing its input on
    // rather than only reading it.
    textureIn.dataAccessPolicy = DataAccessPropagate;
    imageIn.dataAccessPolicy = DataAccessPropagate;
}

TransitionNode::~TransitionNode() = default;

// Only the image ports are linked inside the node; the texture ports have no internal edge.
std::vector<NodeConnection> TransitionNode::getInternalEdges() {
    return {NodeConnection(imageIn.getId(), imageOut.getId())};
}

NodePortOut* TransitionNode::getOutPort(const std::string& portName) {
    // Every other port name is handed to failOutPortInNode.
    if (portName != "out") {
        failOutPortInNode(*this, portName);
    }
    // Any mode other than RenderCpu selects the texture port.
    if (destinationNode->getRenderMode() == MetaNode::RenderCpu) {
        return &imageOut;
    }
    return &textureOut;
}

NodePortIn* TransitionNode::getInPort(const std::string& portName) {
    if (portName != "in") {
        failInPort(*this, portName);
    }
    if (sourceNode->getRenderMode() == MetaNode::RenderCpu) {
        return &imageIn;
    }
    return &textureIn;
}

void TransitionNode::setDirty() {
    // Both outputs are marked dirty, because which one is in use depends on the consumer's mode.
    imageOut.dirty = true;
    textureOut.dirty = true;
}

Node::MsgResult TransitionNode::receiveMsg(const NamedValue&) {
    return MsgResult();
}

MetaNode& TransitionNode::connectedSource() const {
    // A connection on the image port is preferred over one on the texture port. The producer's
    // owner must be a MetaNode, or failNotMetaNode throws.
    const NodePortOut* producer =
        imageIn.connectedPort != nullptr ? imageIn.connectedPort : textureIn.connectedPort;
    Node* owner = producer != nullptr ? producer->owner : nullptr;
    auto* meta = dynamic_cast<MetaNode*>(owner);
    if (meta == nullptr) {
        failNotMetaNode(owner);
    }
    return *meta;
}

void TransitionNode::process(NodePortOut*, const NodeProcessInfo*) {
    // The mode of the producer actually connected is used here, not that of sourceNode, which only
    // decides the in port.
    const int32_t source = connectedSource().getRenderMode();
    const int32_t destination = destinationNode->getRenderMode();
    // CPU to any non-GPU mode shares the image, CPU to GPU uploads, GPU to CPU downloads, and GPU
    // to any non-CPU mode shares the texture. A source in any other mode leaves both outputs as
    // they were.
    if (source == MetaNode::RenderCpu && destination != MetaNode::RenderGpu) {
        debug("process: CPU -> CPU");
        imageOut.setImage(imageIn.getData());
        imageOut.setMetaData(imageIn.getMetaData());
    } else if (source == MetaNode::RenderCpu) {
        cpuToGpu();
    } else if (source == MetaNode::RenderGpu && destination == MetaNode::RenderCpu) {
        gpuToCpu();
    } else if (source == MetaNode::RenderGpu) {
        debug("process: GPU -> GPU: Setting output texture.");
        textureOut.setTexture(textureIn.getData());
        textureOut.setMetaData(textureIn.getMetaData());
    }
}

void TransitionNode::cpuToGpu() {
    const NodePortOutImg::Image& image = imageIn.getData();
    // The texture is prepared before the timer starts, so the BENCH line times only the transfer.
    vandor::throwIfError(vandor::prepareTextureFor(textureOut.texture, context, image));
    HighPerfTimer timer;
    timer.start();
    const ErrorValue uploaded = vandor::uploadImage(image, textureOut.texture);
    if (uploaded.isError()) {
        // The transfer's error is thrown with a message naming the direction.
        throw ErrorValue(uploaded).addMessage("Error in transition from CPU to GPU");
    }
    logBench(*this, true, textureOut.texture, timer.elapsed());
    textureOut.dirty = false;
    textureOut.setMetaData(imageIn.getMetaData());
}

void TransitionNode::gpuToCpu() {
    vandor::Texture& texture = textureIn.getData();
    // A fresh image: consumers may still hold the planes of the last frame.
    NodePortOutImg::Image image(std::min(texture.getPlanes(), 3), texture.getHeight(),
                                texture.getWidth(), alignment, *allocator);
    HighPerfTimer timer;
    timer.start();
    const ErrorValue downloaded = vandor::downloadImage(texture, image);
    if (downloaded.isError()) {
        throw ErrorValue(downloaded).addMessage("Error in transition from GPU to CPU");
    }
    logBench(*this, false, texture, timer.elapsed());
    imageOut.setImage(image);
    imageOut.setMetaData(textureIn.getMetaData());
}
