/*
 * Builds the one-in, one-out CPU image node. The constructor registers both ports with the node's
 * port set. Messages other than "disable" go to the base. While disabled, the node copies the
 * input's image and metadata references onto the output. A node type gets its output either as a
 * new image shaped like the input or as the input's own planes. The enabled policy is stored apart
 * from the in port's policy because setEnabledPolicy writes the port only while the node is
 * enabled.
 */
#include "framework/NodeImgProcMonadic.h"

NodeImgProcMonadic::NodeImgProcMonadic(const ElementIdHashedString& id,
                                       const Brovik::ImgAlignment& alignment,
                                       Oxel::Memory::MemAllocator* allocator)
    : NodeImgProc(id, alignment, allocator), inPort(this, "in"), outPort(this, "out") {
    ports().add(inPort);
    ports().add(outPort);
    nameNodeInOutPortFailure();
}

NodeImgProcMonadic::NodeImgProcMonadic(const ElementIdHashedString& id,
                                       const Brovik::ImgAlignment& alignment,
                                       Oxel::Memory::MemAllocator* allocator,
                                       DataAccessPolicy enabledPolicy, bool canDisable)
    : NodeImgProcMonadic(id, alignment, allocator) {
    this->canDisable = canDisable;
    // disabled is still false here, so the in port receives the policy at once.
    setEnabledPolicy(enabledPolicy);
}

std::vector<NodeConnection> NodeImgProcMonadic::getInternalEdges() {
    return ports().everyPath();
}

Node::MsgResult NodeImgProcMonadic::receiveMsg(const NamedValue& message) {
    // Only the disable message goes to DisableSwitch; parameters and every other name fall through
    // to the base.
    if (message.name != DisableSwitch::kMessageName) {
        return NodeImgProc::receiveMsg(message);
    }
    // The stored enabled policy is passed rather than the port's current one, which may differ
    // while disabled.
    return DisableSwitch::receive(*this, message, canDisable, disabled, inPort, outPort,
                                  getDataAccessPolicy());
}

void NodeImgProcMonadic::processIfDisabled() {
    DisableSwitch::checkPassThrough("NodeImgProcMonadic", disabled, inPort);
    outPort.setImage(inPort.getData());
    outPort.setMetaData(inPort.getMetaData());
}

void NodeImgProcMonadic::setEnabledPolicy(DataAccessPolicy policy) {
    enabledPolicy_ = policy;
    if (!disabled) {
        inPort.dataAccessPolicy = policy;
    }
}

NodeImgProcMonadic::Image& NodeImgProcMonadic::produceLikeInput() {
    const Image& in = inPort.getData();
    Image& out = produceImage(outPort, in.colors(), in.rows(), in.cols());
    outPort.setMetaData(inPort.getMetaData());
    return out;
}

NodeImgProcMonadic::Image& NodeImgProcMonadic::produceInPlaceOrLikeInput() {
    // Either condition forces a separate output: an in-place policy with sharedInput set still
    // gets a new image.
    if (inPort.sharedInput || getDataAccessPolicy() != DataAccessInPlace) {
        return produceLikeInput();
    }
    outPort.setImage(inPort.getData());
    outPort.setMetaData(inPort.getMetaData());
    // After setImage, outPort.image refers to the input's planes, so writes to it change the
    // input.
    return outPort.image;
}

bool NodeImgProcMonadic::passThroughIfDisabled() {
    // False tells the caller to run compute normally.
    if (!disabled) {
        return false;
    }
    processIfDisabled();
    return true;
}
