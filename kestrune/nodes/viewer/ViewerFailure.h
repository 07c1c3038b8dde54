#pragma once

#include "core/ErrorValue.h"
#include "framework/Node.h"

// Runs a viewer's pass-on step; a failure is logged on the node and thrown on
// with the node named in front.
template <class Step>
void runGuarded(const Node& node, Step&& step) {
    try {
        step();
    } catch (ErrorValue& failure) {
        node.error("process failed: %s", failure.getMsg().c_str());
        throw failure.addMessage("Processing failed in node %s", node.getId().toString().c_str());
    }
}
