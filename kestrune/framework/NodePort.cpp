/*
 * Builds port ids from the owning node's id and links in-ports to out-ports. Data types are
 * checked when ports connect, and again by concrete class when a payload is read. An in-port keeps
 * only a raw pointer to its producer. lookedUp asks the producer's owner for the port by name on
 * every call, so the owner can answer with a different port object than the one first connected.
 */
#include "framework/NodePort.h"

#include "framework/Node.h"

namespace {
std::string portTypeName(const Node* owner) {
    // A port with no owner gets the type name ":". Its id still has the "<type>:<name>" shape,
    // with both parts empty.
    if (owner == nullptr) {
        return ":";
    }
    const ElementIdHashedString nodeId = owner->getId();
    return nodeId.getTypeName() + ":" + nodeId.getInstanceName();
}
}  // namespace

NodePort::NodePort(Node* owner, const std::string& name)
    : owner(owner), id(portTypeName(owner), name) {}

void NodePort::rename(const std::string& name) {
    // The old type name is reused, so the node part of the id stays and only the port's own name
    // changes.
    id = ElementIdHashedString(id.getTypeName(), name);
}

NodePortIn::NodePortIn(Node* owner, const std::string& name, const DataType& dataType)
    : NodePort(owner, name), dataType(dataType) {}

void NodePortIn::connect(NodePortOut* out) {
    if (out == nullptr) {
        throw ErrorValue("Node port %s cannot be connected without an out port", getName().c_str());
    }
    if (out->dataType != dataType) {
        failType(*out);
    }
    connectedPort = out;
}

DataAccessPolicy NodePortIn::getDataAccessPolicy() const {
    if (dataAccessPolicy == DataAccessUnset) {
        throw ErrorValue("Dear hacker, please specify a DataAccessPolicy for your node %s",
                         id.toString().c_str());
    }
    return dataAccessPolicy;
}

MetaDataMap& NodePortIn::getMetaData() {
    if (connectedPort == nullptr) {
        throw ErrorValue("Port '%s' is not connected to an out port.", id.toString().c_str());
    }
    return lookedUp().metaData;
}

NodePortOut& NodePortIn::connected() const {
    if (connectedPort == nullptr) {
        throw ErrorValue("Node port %s is not connected", getName().c_str());
    }
    return *connectedPort;
}

NodePortOut& NodePortIn::lookedUp() const {
    NodePortOut& out = connected();
    // An out port with no owner has no node to ask, so the stored pointer is used as it is.
    if (out.owner == nullptr) {
        return out;
    }
    // The owner is asked by the port's current name. A node that replaced or wraps that port
    // answers with its current object, and an unknown name throws.
    NodePortOut* current = out.owner->getOutPort(out.getName());
    if (current == nullptr) {
        throw ErrorValue("Node port %s is not connected", getName().c_str());
    }
    return *current;
}

void NodePortIn::failType(const NodePortOut& out) const {
    throw ErrorValue("%s input port cannot be connected with %s output port",
                     dataType.name().c_str(), out.dataType.name().c_str());
}

NodePortOut::NodePortOut(Node* owner, const std::string& name, const DataType& dataType)
    : NodePort(owner, name), dataType(dataType) {}
