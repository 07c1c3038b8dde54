/*
 * Provides message handling shared by the Bayer nodes: the refusal text and its placement in a
 * result, and the pattern message handler built on checkBayerPattern and setBayerPattern. It also
 * supplies a finiteness check for doubles.
 */
#include "nodes/bayer/BayerMessages.h"

#include <boost/any.hpp>

#include <cmath>

#include "nodes/bayer/BayerPattern.h"

ErrorValue messageRefusal(const ElementIdHashedString& node, const ErrorValue& reason) {
    return ErrorValue("%s: cannot process message: %s", node.toString().c_str(),
                      reason.getMsg().c_str());
}

bool refuseMessage(const ElementIdHashedString& node, const ErrorValue& reason,
                   Node::MsgResult& result) {
    result.setError(Node::Failed, "%s", messageRefusal(node, reason).getMsg().c_str());
    return false;
}

bool receivePatternMessage(const ElementIdHashedString& node, const NamedValue& message,
                           std::string& stored, Node::MsgResult& result) {
    const std::string& text = boost::any_cast<const std::string&>(message.value);
    const ErrorValue checked = checkBayerPattern(text);
    if (checked.isError()) {
        return refuseMessage(node, checked, result);
    }
    // The text is compared as received, before normalising, against the stored normalised pattern.
    if (text == stored) {
        return false;
    }
    // The text has already passed checkBayerPattern, so the result returned here is dropped.
    static_cast<void>(setBayerPattern(stored, text));
    return true;
}

NodeCustomParameter::Handler patternHandler(const ElementIdHashedString& node, std::string& stored,
                                            bool& changed) {
    return [&node, &stored, &changed](const NamedValue& message, Node::MsgResult& result) {
        const bool received = receivePatternMessage(node, message, stored, result);
        // The flag is sticky: once set it stays true until the node that reads it clears it.
        changed = changed || received;
        return received;
    };
}

ErrorValue finiteValue(const double& value) {
    // Rejects NaN and both infinities.
    if (!std::isfinite(value)) {
        return ErrorValue("value %f is not a finite number", value);
    }
    return ErrorValue();
}
