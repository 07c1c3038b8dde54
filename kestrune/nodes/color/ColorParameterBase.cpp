/*
 * Sends a message to the first parameter the base answers whose name equals it, and builds a check
 * that rejects non-finite doubles with an error naming the node.
 */
#include "nodes/color/ColorParameterBase.h"

#include <cmath>

#include "framework/MessageAnswer.h"

Node::MsgResult ColorParameterBase::receiveMsg(const NamedValue& message) {
    // Searched in the order answers() added them; the first name match wins, so a later parameter
    // with the same name is never reached.
    for (NodeParameterBase* parameter : own_) {
        if (parameter->name() == message.name) {
            bool changed = false;
            Node::MsgResult result = parameter->receive(nodeId_, message, changed);
            // Replaces whatever outputsDirty receive() set with the changed flag.
            result.outputsDirty = changed;
            return result;
        }
    }
    if (unknown_ == UnknownText::Named) {
        return unknownMessageAnswer(nodeId_, message);
    }
    // With UnknownText::Empty, only the return type is set.
    Node::MsgResult result;
    result.returnType = Node::UnknownMessage;
    return result;
}

NodeParameter<double>::Check finiteValue(const ElementIdHashedString& node,
                                         const std::string& message) {
    // The node text is copied into the lambda, so the check does not depend on the id object
    // living on.
    const std::string nodeText = node.toString();
    return [nodeText, message](const double& value) {
        if (std::isfinite(value)) {
            return ErrorValue();
        }
        return ErrorValue("%s: cannot process message: %s needs a finite value, not %f",
                          nodeText.c_str(), message.c_str(), value);
    };
}
