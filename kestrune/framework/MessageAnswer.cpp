/*
 * Builds the error answers a node's receiveMsg returns, each as a fresh MsgResult whose text names
 * the node by its id.
 */
#include "framework/MessageAnswer.h"

#include "framework/TypeName.h"

Node::MsgResult unknownMessageAnswer(const ElementIdHashedString& node, const NamedValue& message) {
    Node::MsgResult result;
    return result.setError(Node::UnknownMessage, "%s: unknown message type '%s'",
                           node.toString().c_str(), message.name.c_str());
}

Node::MsgResult invalidDataTypeAnswer(const ElementIdHashedString& node, const NamedValue& message,
                                      const char* reason) {
    Node::MsgResult result;
    // The type named is the one the message value holds, demangled; an empty value reports
    // boost::any's void type.
    return result.setError(Node::Failed, "%s: invalid data type %s in message '%s' (%s).",
                           node.toString().c_str(), demangledTypeName(message.value.type()).c_str(),
                           message.name.c_str(), reason);
}

Node::MsgResult unknownDataTypeAnswer(const ElementIdHashedString& node,
                                      const NamedValue& message) {
    Node::MsgResult result;
    return result.setError(Node::Failed, "%s: unknown data type %s in message '%s'.",
                           node.toString().c_str(), demangledTypeName(message.value.type()).c_str(),
                           message.name.c_str());
}

Node::MsgResult cannotProcessMessageAnswer(const ElementIdHashedString& node,
                                           const ErrorValue& reason) {
    Node::MsgResult result;
    // Only the reason's message text is kept, not the error value itself.
    return result.setError(Node::Failed, "%s: cannot process message: %s", node.toString().c_str(),
                           reason.getMsg().c_str());
}
