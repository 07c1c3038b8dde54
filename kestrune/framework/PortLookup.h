#pragma once

#include <memory>
#include <string>
#include <vector>

#include "framework/Node.h"

// Failures of the port look-ups of the node bases: logged on the node's log at
// ERR, then thrown as ErrorValue.

// "Out port with ID '<name>' not found in node <node id>".
[[noreturn]] void failOutPortInNode(const Node& node, const std::string& portName);
// "Out port with ID '<name>' not found" (the bases with port lists).
[[noreturn]] void failOutPort(const Node& node, const std::string& portName);
// "In port with ID '<name>' not found".
[[noreturn]] void failInPort(const Node& node, const std::string& portName);

// The port of that current name in a list of owned ports, or null.
template <class Port>
Port* findPort(const std::vector<std::unique_ptr<Port>>& ports, const std::string& portName) {
    for (const std::unique_ptr<Port>& port : ports) {
        if (port->getName() == portName) {
            return port.get();
        }
    }
    return nullptr;
}
