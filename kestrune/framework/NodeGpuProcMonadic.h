#pragma once

#include <vector>

#include "framework/DataType.h"
#include "framework/NodeGpuProcKadic.h"

// One texture in ("in"), one out ("out"); see NodeGpuProc.h. While disabled,
// the out port shares the input's texture and compute does not run.
class NodeGpuProcMonadic : public NodeGpuProcKadic {
public:
    // The in port's policy stays unset: the node type sets it with setEnabledPolicy.
    NodeGpuProcMonadic(const ElementIdHashedString& id, vandor::GpuContext* context);
    NodeGpuProcMonadic(const ElementIdHashedString& id, vandor::GpuContext* context,
                       DataAccessPolicy enabledPolicy, bool canDisable);

    std::vector<NodeConnection> getInternalEdges() override;
    // Knows "disable" and the node's parameters.
    MsgResult receiveMsg(const NamedValue& message) override;
    virtual DataAccessPolicy getDataAccessPolicy() const final { return enabledPolicy_; }

    // The out port shares the input's texture and metadata (no GPU copy);
    // throws unless the node is disabled and its in port passes data through.
    void processIfDisabled();
    bool isDisabled() const { return disabled; }

    NodePortInTexture& inPort;
    NodePortOutTexture& outPort;
    bool disabled = false;
    bool canDisable = false;

protected:
    void setEnabledPolicy(DataAccessPolicy policy);
    // The out texture sized and formatted like the input, with its metadata.
    vandor::Texture& produceLikeInput();

    bool passThroughIfDisabled() override;

private:
    DataAccessPolicy enabledPolicy_ = DataAccessUnset;
};
