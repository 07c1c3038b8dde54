#pragma once

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "framework/Node.h"
#include "framework/NodePortValue.h"
#include "framework/PerformanceSensor.h"
#include "framework/PortLookup.h"
#include "framework/ValueData.h"
#include "nodes/viewer/ViewerFailure.h"

// The value viewers: a value in at "in", the same value out at "out". They
// know no message and pass no metadata on.
template <class Payload>
class ValueViewerNode : public NodeImgValue {
public:
    ValueViewerNode(const ElementIdHashedString& id, DataAccessPolicy policy)
        : NodeImgValue(id), outPort(this, "out"), inPort(this, "in") {
        inPort.dataAccessPolicy = policy;
    }

    std::vector<NodeConnection> getInternalEdges() override {
        return {NodeConnection(inPort.getId(), outPort.getId())};
    }
    void process(NodePortOut* requestedPort, const NodeProcessInfo* info) override {
        runGuarded(*this, [&] {
            Node::process(requestedPort, info);
            outPort.setValue(inPort.getValue());
            passedOn(outPort.value);
        });
    }
    NodePortOut* getOutPort(const std::string& portName) override {
        if (portName == outPort.getName()) {
            return &outPort;
        }
        failOutPortInNode(*this, portName);
    }
    NodePortIn* getInPort(const std::string& portName) override {
        if (portName == inPort.getName()) {
            return &inPort;
        }
        failInPort(*this, portName);
    }
    void setDirty() override { outPort.dirty = true; }
    MsgResult receiveMsg(const NamedValue& message) override { return unknownMessage(message); }
    void reparentPorts(Node* newOwner) override {
        outPort.owner = newOwner;
        inPort.owner = newOwner;
    }

    NodePortOutValue<Payload> outPort;
    NodePortInValue<Payload> inPort;

protected:
    virtual void passedOn(const Payload&) {}
};

// "ValueViewer": one double, also published on a performance sensor named
// after the node, made at the node's first frame.
class ValueViewerCpuNode : public ValueViewerNode<double> {
public:
    explicit ValueViewerCpuNode(const ElementIdHashedString& id)
        : ValueViewerNode<double>(id, DataAccessPropagate) {}
    ~ValueViewerCpuNode() override;

    void init() override;
    PerformanceSensor* getSensor() const { return sensor_.get(); }

protected:
    void passedOn(const double& value) override;

private:
    std::unique_ptr<PerformanceSensor> sensor_;
};

// "ValueVectorViewer": a vector of Element (pairs of doubles in the plug-in).
template <class Element>
class ValueVectorViewerCpuNode : public ValueViewerNode<std::vector<Element>> {
public:
    explicit ValueVectorViewerCpuNode(const ElementIdHashedString& id)
        : ValueViewerNode<std::vector<Element>>(id, DataAccessRead) {}
};

// "ValueDataViewer": a table of values.
class ValueDataViewerCpuNode : public ValueViewerNode<VariantValueTableData> {
public:
    explicit ValueDataViewerCpuNode(const ElementIdHashedString& id)
        : ValueViewerNode<VariantValueTableData>(id, DataAccessRead) {}
};
