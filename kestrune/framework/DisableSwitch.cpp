/*
 * Handles the "disable" message for single-input nodes by switching the in port between its
 * enabled data-access policy and DataAccessPropagate. It also checks that a disabled node's in
 * port really passes data through. receive changes the caller's disabled flag and ports in place,
 * and reports through the MsgResult flags what the graph must follow up. The error texts of
 * checkPassThrough name processIfDisabled as the caller.
 */
#include "framework/DisableSwitch.h"

Node::MsgResult DisableSwitch::receive(const Node& node, const NamedValue& message, bool canDisable,
                                       bool& disabled, NodePortIn& in, NodePortOut& out,
                                       DataAccessPolicy enabledPolicy) {
    // A node that cannot be disabled ignores the message and returns a default MsgResult, so the
    // graph is asked for no follow-up.
    if (!canDisable) {
        node.debug("receiveMsg: Received message %s but node cannot be disabled.",
                   message.name.c_str());
        return Node::MsgResult();
    }
    return applyMessageValue<bool>(node.id, message, [&](bool disable, Node::MsgResult& result) {
        // A message that repeats the current state changes nothing and leaves every result flag
        // unset.
        if (disable == disabled) {
            return;
        }
        if (!disable) {
            node.debug("receiveMsg: Enabling node.");
            disabled = false;
            in.dataAccessPolicy = enabledPolicy;
            // The out port may still share the input's data: the
            // node must never write its results into its producer's
            // payload.
            out.freeData();
        } else {
            node.debug("receiveMsg: Disabling node.");
            disabled = true;
            // Disabling a node whose in port already propagates needs no policy change, so the out
            // port is not dirtied and no flags are raised.
            if (in.getDataAccessPolicy() == DataAccessPropagate) {
                return;
            }
            in.dataAccessPolicy = DataAccessPropagate;
        }
        // Reached on every real enable and on a disable that changed the policy: the output must
        // be recomputed, and the graph learns both that dirtiness spreads and that a policy
        // changed.
        out.dirty = true;
        result.outputsDirty = true;
        result.policyChanged = true;
    });
}

void DisableSwitch::checkPassThrough(const char* className, bool disabled, const NodePortIn& in) {
    if (!disabled) {
        throw ErrorValue("%s: internal error: processIfDisabled() called but node is not disabled.",
                         className);
    }
    // The wrong policy is printed as its integer value.
    if (in.dataAccessPolicy != DataAccessPropagate) {
        throw ErrorValue(
            "%s::processIfDisabled() internal error: in port data access policy is %d != "
            "DataAccessPropagate",
            className, static_cast<int>(in.dataAccessPolicy));
    }
}
