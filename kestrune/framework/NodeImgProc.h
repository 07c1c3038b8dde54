#pragma once

// The CPU image node bases carry the node protocol, so that a node type writes
// only its parameters and its pixel work.
//
// A node type derives from NodeImgProcMonadic (in "in", out "out"),
// NodeImgProcDyadic ("in0", "in1", "out"), NodeImgProcRootMonadic (a source,
// "out") or NodeImgProcKadic (port lists), and:
//   - passes its in port's policy (and whether it may be disabled) to the
//     monadic constructor: NodeImgProcMonadic(id, alignment, allocator,
//     DataAccessRead, true);
//   - declares each parameter once, as a member:
//         NodeParameter<double> gain{parameters, "gain", "1.0"};
//         NodeParameter<int> rows{parameters, "rows", "4", notNegative};
//     The base answers the message (wrong value type, refused value, unknown
//     name), stores a changed value, marks the outputs dirty and sets
//     outputsDirty; an unchanged value marks nothing. gain.whenChanged(...)
//     rebuilds what derives from a value; a message the node takes apart
//     itself is a NodeCustomParameter. NodeTypeInterface<Node> reads the same
//     members for the plug-in's declarations, defaults and allowed values;
//   - when it splits its work, calls useParallelProcessor(processor) in its
//     constructor: the base then answers "setNumCpuThreads",
//     "setThreadingModel" and "setThreadingGroupId" and hands the settings to
//     the processor before the next compute;
//   - overrides compute() with its pixel work and writes its output through
//     produceImage(outPort, colours, rows, cols), or on a monadic node
//     produceLikeInput() / produceInPlaceOrLikeInput(): the port gets planes
//     of its own (or, in place, the input's when nobody else reads them) and
//     is marked clean;
//   - overrides init for its first-frame work, if it has any.
// The base's process passes a disabled monadic node's input through, runs init
// once, applies pending threading settings, then calls compute; when compute
// throws, the outputs are dirty again.
// Its plug-in registers it with
//     addNodeInterface(std::make_unique<NodeTypeInterface<GainNode>>(
//         GainNode::kType, NodeVersion{1, 0, 0, 0}));
// which builds one node to read the ports and parameters, so a node type's
// constructor does nothing else.

#include <memory>
#include <string>
#include <vector>

#include "SarthIP/img.h"
#include "core/MemAllocator.h"
#include "framework/Node.h"
#include "framework/NodeParameter.h"
#include "framework/NodePortImg.h"
#include "framework/PortTable.h"
#include "framework/ThreadingParameters.h"

class GenericParallelProcessor;

// Base of the CPU image nodes: the layout and the allocator for the images
// the node makes, its port table and its parameters.
class NodeImgProc : public Node {
public:
    using Image = NodePortOutImg::Image;

    // Validates the alignment (throws ErrorValue) and keeps a clone of the
    // allocator; without one the node allocates from the heap.
    NodeImgProc(const ElementIdHashedString& id, const Brovik::ImgAlignment& alignment,
                Oxel::Memory::MemAllocator* allocator);
    ~NodeImgProc() override;

    // The protocol; the node type's work is compute.
    void process(NodePortOut* requestedPort, const NodeProcessInfo* info) final;
    NodePortOut* getOutPort(const std::string& portName) override;
    NodePortIn* getInPort(const std::string& portName) override;
    // Every out port dirty.
    void setDirty() override;
    // Answers the node's parameters; any other name is unknown.
    MsgResult receiveMsg(const NamedValue& message) override;
    void reparentPorts(Node* newOwner) override;

    // The current port names, as the plug-in reports them.
    void getPortNames(std::vector<std::string>& inNames, std::vector<std::string>& outNames) const {
        ports_.appendNames(inNames, outNames);
    }
    // Null until the node uses a parallel processor.
    const ThreadingParameters* threading() const { return threading_.get(); }

    Brovik::ImgAlignment alignment;
    std::unique_ptr<Oxel::Memory::MemAllocator> allocator;
    ParameterList parameters;

protected:
    // The node type's work for one frame: read the inputs, fill the outputs.
    virtual void compute(NodePortOut* requestedPort, const NodeProcessInfo* info) = 0;
    // True when the node passed its input through instead of computing.
    virtual bool passThroughIfDisabled() { return false; }

    // The port's image, with planes of its own in the node's alignment and
    // allocator, marked produced.
    Image& produceImage(NodePortOutImg& port, int32_t colors, int32_t rows, int32_t cols);
    // The processor gets the node's threading settings before each compute
    // that follows a change; adds the three threading parameters, the group
    // with the default the plug-in reports.
    void useParallelProcessor(GenericParallelProcessor& processor,
                              const ParameterDefault& groupDefault = "default");
    // The same with the three parameters declared in `form`.
    void useParallelProcessor(GenericParallelProcessor& processor, ThreadingParameters::Form form);

    PortTable& ports() { return ports_; }
    const PortTable& ports() const { return ports_; }
    // The out-port failure text names the node ("... not found in node %s").
    void nameNodeInOutPortFailure() { outFailureNamesNode_ = true; }

private:
    PortTable ports_;
    bool outFailureNamesNode_ = false;
    std::unique_ptr<ThreadingParameters> threading_;
};
