#pragma once

#include <string>

#include "core/ElementId.h"
#include "core/ErrorValue.h"
#include "framework/NamedValue.h"
#include "framework/Node.h"
#include "framework/NodeParameter.h"

// "<node>: cannot process message: <reason>", the refusal every Bayer node
// answers.
ErrorValue messageRefusal(const ElementIdHashedString& node, const ErrorValue& reason);
// Puts that refusal into the result; false, for a handler to return (nothing
// changed).
bool refuseMessage(const ElementIdHashedString& node, const ErrorValue& reason,
                   Node::MsgResult& result);

// A "pattern" message: the text must pass checkBayerPattern; a text other than
// the stored (normalised) one is stored normalised. Answers whether it
// changed; a refusal goes into the result and leaves the pattern.
bool receivePatternMessage(const ElementIdHashedString& node, const NamedValue& message,
                           std::string& stored, Node::MsgResult& result);

// The handler of a "pattern" parameter: receivePatternMessage into `stored`,
// and `changed` set when the pattern changed. The three references outlive it.
NodeCustomParameter::Handler patternHandler(const ElementIdHashedString& node, std::string& stored,
                                            bool& changed);

// Doubles that arrive in messages must be finite.
ErrorValue finiteValue(const double& value);
