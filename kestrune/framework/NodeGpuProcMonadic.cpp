/*
 * Implements the single-input GPU node with a "disable" switch. receiveMsg handles "disable"
 * through DisableSwitch and passes any other message to the parameters. While the node is
 * disabled, process takes the pass-through path: the out port shares the input's texture and
 * metadata instead of running compute. The enabled policy is stored separately from the in port's
 * current policy so that it can be given back.
 */
#include "framework/NodeGpuProcMonadic.h"

#include "framework/DisableSwitch.h"

NodeGpuProcMonadic::NodeGpuProcMonadic(const ElementIdHashedString& id, vandor::GpuContext* context)
    : NodeGpuProcKadic(1, 1, id, context), inPort(*inPorts.front()), outPort(*outPorts.front()) {}

NodeGpuProcMonadic::NodeGpuProcMonadic(const ElementIdHashedString& id, vandor::GpuContext* context,
                                       DataAccessPolicy enabledPolicy, bool canDisable)
    : NodeGpuProcMonadic(id, context) {
    this->canDisable = canDisable;
    // Stores the policy, and applies it to the in port only while the node is enabled;
    // getDataAccessPolicy returns the stored value to DisableSwitch.
    setEnabledPolicy(enabledPolicy);
}

std::vector<NodeConnection> NodeGpuProcMonadic::getInternalEdges() {
    return ports().everyPath();
}

Node::MsgResult NodeGpuProcMonadic::receiveMsg(const NamedValue& message) {
    if (message.name != DisableSwitch::kMessageName) {
        return NodeGpuProcKadic::receiveMsg(message);
    }
    return DisableSwitch::receive(*this, message, canDisable, disabled, inPort, outPort,
                                  getDataAccessPolicy());
}

void NodeGpuProcMonadic::processIfDisabled() {
    // Throws before anything is shared unless the node is disabled and its in port passes data.
    DisableSwitch::checkPassThrough("NodeGpuProcMonadic", disabled, inPort);
    outPort.setTexture(inPort.getData());
    outPort.setMetaData(inPort.getMetaData());
}

void NodeGpuProcMonadic::setEnabledPolicy(DataAccessPolicy policy) {
    enabledPolicy_ = policy;
    if (!disabled) {
        inPort.dataAccessPolicy = policy;
    }
}

vandor::Texture& NodeGpuProcMonadic::produceLikeInput() {
    const vandor::Texture& in = inPort.getData();
    // Sized from the input, so produceTexture reuses the out texture while the input keeps its
    // size and format.
    vandor::Texture& out = produceTexture(outPort, in, in.getWidth(), in.getHeight());
    outPort.setMetaData(inPort.getMetaData());
    return out;
}

bool NodeGpuProcMonadic::passThroughIfDisabled() {
    if (!disabled) {
        return false;
    }
    processIfDisabled();
    return true;
}
