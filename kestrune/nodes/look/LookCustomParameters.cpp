/*
 * Declares custom parameters on a node's parameter list, with defaults taken from a look table,
 * and keeps them alive in declared_. declare is the common step. declareFinite and declareChoice
 * wrap it with handlers that validate the message, store a change in the caller's variable and
 * report whether anything changed. The handlers hold the node id, target and flag by reference, so
 * these must outlive the declared parameters.
 */
#include "nodes/look/LookCustomParameters.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <utility>

#include <boost/any.hpp>

NodeParameterBase* LookCustomParameters::declare(const char* name, uint32_t type,
                                                 NodeCustomParameter::Handler handler,
                                                 std::vector<std::string> allowed) {
    // Each parameter is owned through a unique_ptr, so the pointer returned below stays valid when
    // declared_ grows.
    declared_.push_back(std::make_unique<NodeCustomParameter>(
        list_, name, type, LookParameterTables::defaultText(table_, name), std::move(handler), true,
        std::move(allowed)));
    return declared_.back().get();
}

NodeParameterBase* LookCustomParameters::declareFinite(const ElementIdHashedString& node,
                                                       const char* name, double& target,
                                                       bool& changed) {
    return declare(name, MessageTypeDouble,
                   [&node, &target, &changed](const NamedValue& message, Node::MsgResult& result) {
                       // A finite value that differs from target replaces it and sets changed.
                       const double value = boost::any_cast<double>(message.value);
                       if (!std::isfinite(value)) {
                           result.setError(
                               Node::Failed,
                               "%s: cannot process message: %s needs a finite value, not %f",
                               node.toString().c_str(), message.name.c_str(), value);
                           return false;
                       }
                       // An equal value is no change and leaves changed untouched. Because 0.0 ==
                       // -0.0, sending -0.0 over 0.0 is ignored.
                       if (value == target) {
                           return false;
                       }
                       target = value;
                       changed = true;
                       return true;
                   });
}

NodeParameterBase* LookCustomParameters::declareChoice(const ElementIdHashedString& node,
                                                       const char* name, const char* what,
                                                       std::vector<Choice> choices, int32_t& target,
                                                       bool* changed) {
    // The allowed texts are copied out before choices is moved into the handler.
    std::vector<std::string> allowed;
    for (const Choice& choice : choices) {
        allowed.emplace_back(choice.text);
    }
    return declare(
        name, MessageTypeString,
        [&node, what, choices = std::move(choices), &target, changed](const NamedValue& message,
                                                                      Node::MsgResult& result) {
            const std::string& text = boost::any_cast<const std::string&>(message.value);
            const auto chosen =
                std::find_if(choices.begin(), choices.end(),
                             [&](const Choice& choice) { return text == choice.text; });
            // The match is exact and case-sensitive, so "header" is refused as unknown.
            if (chosen == choices.end()) {
                result.setError(Node::Failed, "%s: cannot process message: Unknown %s: '%s'",
                                node.toString().c_str(), what, text.c_str());
                return false;
            }
            // Picking the current choice again reports no change. With sourceModes, "Header"
            // stores 1 and "Node" stores 0.
            if (chosen->value == target) {
                return false;
            }
            target = chosen->value;
            // changed may be null, in which case only target is updated.
            if (changed != nullptr) {
                *changed = true;
            }
            return true;
        },
        std::move(allowed));
}
