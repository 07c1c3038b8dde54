/*
 * Each helper formats a port-not-found text, logs it on the node and throws it as an ErrorValue,
 * so none of them returns.
 */
#include "framework/PortLookup.h"

namespace {
[[noreturn]] void logAndThrow(const Node& node, const std::string& text) {
    node.error(text);
    // Passing the text through "%s" keeps percent signs in port names literal.
    throw ErrorValue("%s", text.c_str());
}
}  // namespace

void failOutPortInNode(const Node& node, const std::string& portName) {
    logAndThrow(node, formatString("Out port with ID '%s' not found in node %s", portName.c_str(),
                                   node.getId().toString().c_str()));
}

void failOutPort(const Node& node, const std::string& portName) {
    logAndThrow(node, formatString("Out port with ID '%s' not found", portName.c_str()));
}

void failInPort(const Node& node, const std::string& portName) {
    logAndThrow(node, formatString("In port with ID '%s' not found", portName.c_str()));
}
