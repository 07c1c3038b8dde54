#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "core/ElementId.h"
#include "core/ErrorObject.h"
#include "core/ErrorValue.h"
#include "framework/ErrorValueTyped.h"
#include "framework/NamedValue.h"

class NodePortIn;
class NodePortOut;
class NodeChannel;
class PerformanceMonitor;
class FileOutputManager;
struct NodeProcessInfo;

// One path through a node, from an in port to an out port.
class NodeConnection {
public:
    NodeConnection(ElementIdHashedString inPort, ElementIdHashedString outPort)
        : first(std::move(inPort)), second(std::move(outPort)) {}

    ElementIdHashedString getInPortId() const { return first; }
    ElementIdHashedString getOutPortId() const { return second; }

    ElementIdHashedString first;
    ElementIdHashedString second;
};

// Base of every processing node: identity, log, once-only initialisation and
// the operations through which the port graph drives any node.
class Node : public ErrorObject {
public:
    enum MsgReturnType : uint32_t { Handled = 0, UnknownMessage = 1, Failed = 2 };
    using MsgResult = ErrorValueTyped<MsgReturnType>;

    explicit Node(const ElementIdHashedString& id);
    ~Node() override;

    Node(const Node&) = delete;
    Node& operator=(const Node&) = delete;

    // Equal when the id hashes are equal; names are not compared.
    virtual bool operator==(const Node& other) const;
    virtual std::vector<NodeConnection> getInternalEdges() = 0;
    virtual void init();
    virtual void process(NodePortOut* requestedPort, const NodeProcessInfo* info);
    // A copy, which may allocate: code run in every frame reads the id field.
    virtual ElementIdHashedString getId() const;
    // Both throw an ErrorValue when the node has no port of that name.
    virtual NodePortOut* getOutPort(const std::string& portName) = 0;
    virtual NodePortIn* getInPort(const std::string& portName) = 0;
    virtual void setDirty() = 0;
    // Never throws: every failure is in the answer.
    virtual MsgResult receiveMsg(const NamedValue& message) = 0;
    virtual ErrorValue executeAction(const std::string& actionName);
    virtual void reparentPorts(Node* newOwner) = 0;

    // Message batches to the hub; success without a channel.
    ErrorValue openChannel();
    ErrorValue putToChannel(const NamedValue& value, bool save);
    ErrorValue closeChannel();

    bool initialised = false;
    ElementIdHashedString id;
    PerformanceMonitor* performanceMonitor = nullptr;
    FileOutputManager* outputManager = nullptr;
    NodeChannel* channel = nullptr;

protected:
    // Runs init the first time either process or executeAction asks for it.
    void initOnce();

    // The answer to a message name the node does not know.
    MsgResult unknownMessage(const NamedValue& message) const;

    // Takes the message value as T and hands it to apply(value, result); see
    // applyMessageValue.
    template <class T, class Apply>
    MsgResult applyMessage(const NamedValue& message, Apply&& apply) const;
};

// A node whose ports carry values.
class NodeImgValue : public Node {
public:
    using Node::Node;
};

// The answers of receiveMsg, and Node::applyMessage.
#include "framework/MessageAnswer.h"
