#pragma once

#include <string>
#include <vector>

#include "core/ElementId.h"
#include "framework/NamedValue.h"
#include "framework/Node.h"
#include "framework/NodeParameter.h"

// What the parameter bases of the colour nodes share: their parameters live in
// the node's parameter list (so the node base answers and dirties the output),
// and the base answers its own messages alone as well, in the order it lists
// them, with its own text for names it does not know.
class ColorParameterBase {
public:
    virtual ~ColorParameterBase() = default;

    ColorParameterBase(const ColorParameterBase&) = delete;
    ColorParameterBase& operator=(const ColorParameterBase&) = delete;

    // The answer of the base alone: the value-changed flag (outputsDirty) only on
    // a real change; an unknown name answers UnknownMessage, with the
    // "unknown message type" text only where the base names unknown messages.
    Node::MsgResult receiveMsg(const NamedValue& message);

    const ElementIdHashedString& nodeId() const { return nodeId_; }

protected:
    enum class UnknownText { Empty, Named };

    // The derived base declares its parameters on the node's list.
    ColorParameterBase(const ElementIdHashedString& id, UnknownText unknown)
        : nodeId_(id), unknown_(unknown) {}

    // Adds parameters to those the base answers, in comparison order.
    void answers(std::initializer_list<NodeParameterBase*> parameters) {
        own_.insert(own_.end(), parameters.begin(), parameters.end());
    }

private:
    ElementIdHashedString nodeId_;
    UnknownText unknown_;
    std::vector<NodeParameterBase*> own_;
};

// Refuses NaN and infinities: a non-finite factor or threshold would reach the
// pixel arithmetic and its integer conversions. The stored value stays.
NodeParameter<double>::Check finiteValue(const ElementIdHashedString& node,
                                         const std::string& message);
