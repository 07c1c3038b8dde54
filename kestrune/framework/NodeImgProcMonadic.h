#pragma once

#include <string>
#include <vector>

#include "framework/DisableSwitch.h"
#include "framework/NodeImgProc.h"
#include "framework/NodePortImg.h"

// One image in ("in"), one image out ("out"); the common CPU node (see
// NodeImgProc.h for how a node type uses it). While disabled, the base passes
// the input through and compute does not run.
class NodeImgProcMonadic : public NodeImgProc {
public:
    // The in port's policy stays unset: the node type sets it with
    // setEnabledPolicy in its constructor.
    NodeImgProcMonadic(const ElementIdHashedString& id, const Brovik::ImgAlignment& alignment,
                       Oxel::Memory::MemAllocator* allocator);
    // The in port gets enabledPolicy; canDisable says whether "disable" acts.
    NodeImgProcMonadic(const ElementIdHashedString& id, const Brovik::ImgAlignment& alignment,
                       Oxel::Memory::MemAllocator* allocator, DataAccessPolicy enabledPolicy,
                       bool canDisable);

    std::vector<NodeConnection> getInternalEdges() override;
    // Knows "disable" and the node's parameters.
    MsgResult receiveMsg(const NamedValue& message) override;
    // The policy the in port needs while the node is enabled: the one given at
    // construction or by setEnabledPolicy. Final, so that no override can
    // differ from what the constructor gave the in port.
    virtual DataAccessPolicy getDataAccessPolicy() const final { return enabledPolicy_; }

    // The out port shares the input's planes and metadata; throws unless the
    // node is disabled and its in port passes data through.
    void processIfDisabled();
    bool isDisabled() const { return disabled; }

    NodePortInImg inPort;
    NodePortOutImg outPort;
    bool disabled = false;
    bool canDisable = false;

protected:
    // Sets the enabled policy, and the in port's while the node is enabled.
    void setEnabledPolicy(DataAccessPolicy policy);
    // The output sized like the input, marked produced, with the input's metadata.
    Image& produceLikeInput();
    // As produceLikeInput, but the output is the input's own planes when the
    // node may write them: its policy is in place and no other consumer reads
    // them (sharedInput clear).
    Image& produceInPlaceOrLikeInput();

    bool passThroughIfDisabled() override;

private:
    DataAccessPolicy enabledPolicy_ = DataAccessUnset;
};
