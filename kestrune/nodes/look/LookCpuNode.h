#pragma once

#include "nodes/color/ColorCpuNode.h"

class GenericParallelProcessor;

// The frame of the CPU look nodes: the threaded colour frame (in place unless
// another consumer reads the input, disable, failures named, thread counts
// refused), one row-striped worker and the threading messages. A threading
// model the processors refuse is answered, never thrown.
class LookCpuNode : public ThreadedColorCpuNode {
public:
    MsgResult receiveMsg(const NamedValue& message) override;

protected:
    // modelRequired: the frames fail until a "setThreadingModel" message has
    // arrived (the node starts without a model).
    LookCpuNode(const ElementIdHashedString& id, const Brovik::ImgAlignment& alignment,
                Oxel::Memory::MemAllocator* allocator, bool modelRequired);

    // The node type's worker, handed over from its constructor once it is
    // built, with the form of the node type's threading messages.
    void useWorker(GenericParallelProcessor& worker,
                   ThreadingParameters::Form threading = ThreadingParameters::usualForm());

    // Throws while a required model has not been received.
    void requireThreadingModel() const;
    // Runs the worker; its failure is thrown.
    void runWorker();
    // Puts one saved value through the node's channel; throws a failed put.
    void publish(const NamedValue& value);

private:
    GenericParallelProcessor* worker_ = nullptr;
    bool modelRequired_;
};
