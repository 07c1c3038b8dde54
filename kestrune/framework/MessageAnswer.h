#pragma once

#include <boost/any.hpp>

#include <utility>

#include "core/ElementId.h"
#include "framework/NamedValue.h"
#include "framework/Node.h"

// The answers every receiveMsg gives, for nodes and for the parameter bases
// that nodes share.

// Return type UnknownMessage: "<node>: unknown message type '<name>'".
Node::MsgResult unknownMessageAnswer(const ElementIdHashedString& node, const NamedValue& message);
// Return type Failed: the value holds another type than the message needs.
Node::MsgResult invalidDataTypeAnswer(const ElementIdHashedString& node, const NamedValue& message,
                                      const char* reason);
// Return type Failed: handling the message threw.
Node::MsgResult unknownDataTypeAnswer(const ElementIdHashedString& node, const NamedValue& message);
// Return type Failed: the value was refused, "<node>: cannot process message: <reason>".
Node::MsgResult cannotProcessMessageAnswer(const ElementIdHashedString& node,
                                           const ErrorValue& reason);

// Takes the message value as T and hands it to apply(value, result), which
// applies it and sets the requests the change needs. A value of another type,
// an ErrorValue or anything else apply throws, becomes the Failed answer;
// nothing is thrown.
template <class T, class Apply>
Node::MsgResult applyMessageValue(const ElementIdHashedString& node, const NamedValue& message,
                                  Apply&& apply) {
    Node::MsgResult result;
    try {
        const T& value = boost::any_cast<const T&>(message.value);
        apply(value, result);
    } catch (const boost::bad_any_cast& failure) {
        return invalidDataTypeAnswer(node, message, failure.what());
    } catch (const ErrorValue& failure) {
        return cannotProcessMessageAnswer(node, failure);
    } catch (...) {
        return unknownDataTypeAnswer(node, message);
    }
    return result;
}

template <class T, class Apply>
Node::MsgResult Node::applyMessage(const NamedValue& message, Apply&& apply) const {
    return applyMessageValue<T>(id, message, std::forward<Apply>(apply));
}
