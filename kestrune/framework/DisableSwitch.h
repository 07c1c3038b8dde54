#pragma once

#include "framework/DataType.h"
#include "framework/NamedValue.h"
#include "framework/Node.h"
#include "framework/NodePort.h"

// The "disable" message and the pass-through checks that every single-input
// node base shares, whatever its ports carry.
class DisableSwitch {
public:
    static constexpr const char* kMessageName = "disable";

    // Answers "disable" (a bool): disabling makes the in port pass its data
    // through (DataAccessPropagate), enabling restores enabledPolicy and drops
    // the data passed through; a change of policy dirties the out port and asks
    // the graph to follow up.
    static Node::MsgResult receive(const Node& node, const NamedValue& message, bool canDisable,
                                   bool& disabled, NodePortIn& in, NodePortOut& out,
                                   DataAccessPolicy enabledPolicy);

    // Throws unless the node is disabled and its in port passes data through;
    // className names the base in the texts.
    static void checkPassThrough(const char* className, bool disabled, const NodePortIn& in);
};
