#pragma once

#include <cstdint>

#include "framework/NodeImgProcMonadic.h"

class GenericParallelProcessor;

// The frame of every CPU colour node (and of the look nodes): one image in, one
// out; in place unless another consumer reads the input; can be disabled, and
// then passes its input through. A failure of the frame is logged and thrown
// on with the node named in front.
class ColorCpuNode : public NodeImgProcMonadic {
public:
    ColorCpuNode(const ElementIdHashedString& id, const Brovik::ImgAlignment& alignment,
                 Oxel::Memory::MemAllocator* allocator);

protected:
    // The node type's work for one frame; throws ErrorValue.
    virtual void computeColors() = 0;

    // The output: the input's own planes in place, else a new image like the input.
    Image& produceOutput() { return produceInPlaceOrLikeInput(); }
    // The frame may write the input's planes: no other consumer reads them.
    bool writesInPlace() const {
        return !inPort.sharedInput && getDataAccessPolicy() == DataAccessInPlace;
    }
    static bool sharesPlanes(const Image& in, const Image& out) {
        return in.colors() > 0 && out.colors() > 0 && in.color(0).data() == out.color(0).data();
    }
    // Copies planes [first, colours) of the input into the output; nothing moves in place.
    static void copyPlanesFrom(int32_t first, const Image& in, Image& out);
    // Log line and rethrow with the node named in front.
    [[noreturn]] void failFrame(ErrorValue failure) const;

private:
    void compute(NodePortOut* requestedPort, const NodeProcessInfo* info) final;
};

// A colour node that splits its rows over worker threads. It fails its frames
// until a "setThreadingModel" message has arrived: the model is the caller's
// choice, there is none by default.
class ThreadedColorCpuNode : public ColorCpuNode {
public:
    MsgResult receiveMsg(const NamedValue& message) override;

protected:
    using ColorCpuNode::ColorCpuNode;

    // The node type hands its worker over in its constructor. The plug-in
    // reports no default for the threading group of these types.
    void splitRowsWith(GenericParallelProcessor& worker) {
        useParallelProcessor(worker, {"default", std::nullopt});
    }

    // Throws unless a threading model has been received.
    void requireThreadingModel() const;
    // Runs the worker; its failure is thrown.
    static void runWorker(GenericParallelProcessor& worker);

private:
    bool modelReceived_ = false;
};
