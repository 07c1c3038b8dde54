#pragma once

#include <string>

#include "core/ElementId.h"
#include "core/ErrorValue.h"
#include "core/MetaDataMap.h"
#include "framework/DataType.h"

class Node;
class NodePortOut;

// Base of all ports. Ports belong to their node and are never copied; the
// flags, the policy and the payload are plain members that nodes and the port
// graph read and write.
class NodePort {
public:
    // The id's type name is "<node type>:<node name>", its instance name the port name.
    NodePort(Node* owner, const std::string& name);
    virtual ~NodePort() = default;

    NodePort(const NodePort&) = delete;
    NodePort& operator=(const NodePort&) = delete;

    ElementIdHashedString getId() const { return id; }
    std::string getName() const { return id.getInstanceName(); }
    // Gives the port another name; the id is hashed again.
    void rename(const std::string& name);

    Node* owner;
    ElementIdHashedString id;
    // The data must be produced again.
    bool dirty = true;
};

// A port that reads the payload of the out port it is connected to.
class NodePortIn : public NodePort {
public:
    NodePortIn(Node* owner, const std::string& name, const DataType& dataType);

    // Links the port when both data types are equal; otherwise throws and
    // leaves the port as it was.
    void connect(NodePortOut* out);
    // Throws while the owning node has not set a policy.
    DataAccessPolicy getDataAccessPolicy() const;
    // The connected out port's metadata, looked up again through its owner;
    // does not touch newData.
    MetaDataMap& getMetaData();

    NodePortOut* connectedPort = nullptr;
    // The producer delivered new data; cleared by every read of the payload.
    bool newData = false;
    DataAccessPolicy dataAccessPolicy = DataAccessUnset;
    // The data reaching this port also reaches other consumers.
    bool sharedInput = false;
    const DataType dataType;

protected:
    // The connected port as the concrete out port of this port's data type.
    template <class OutPort>
    OutPort& connectedAs() const;
    // The same, looked up again through the connected port's owner (which may
    // answer for the ports of nodes it wraps).
    template <class OutPort>
    OutPort& lookedUpAs() const;

private:
    template <class OutPort>
    OutPort& typed(NodePortOut& out) const;
    NodePortOut& connected() const;
    NodePortOut& lookedUp() const;
    [[noreturn]] void failType(const NodePortOut& out) const;
};

// A port that owns the data its node produced, with the metadata that travels with it.
class NodePortOut : public NodePort {
public:
    NodePortOut(Node* owner, const std::string& name, const DataType& dataType);
    ~NodePortOut() override = default;

    // Releases the payload; true when it must be produced again.
    virtual bool freeData() = 0;

    DataType getDataType() const { return dataType; }
    void setMetaData(const MetaDataMap& metaDataMap) { metaData = metaDataMap; }

    // Set by the port graph while a connection from this port exists.
    bool connected = false;
    MetaDataMap metaData;
    const DataType dataType;
};

template <class OutPort>
OutPort& NodePortIn::connectedAs() const {
    return typed<OutPort>(connected());
}

template <class OutPort>
OutPort& NodePortIn::lookedUpAs() const {
    return typed<OutPort>(lookedUp());
}

template <class OutPort>
OutPort& NodePortIn::typed(NodePortOut& out) const {
    OutPort* port = dynamic_cast<OutPort*>(&out);
    if (port == nullptr) {
        failType(out);
    }
    return *port;
}
