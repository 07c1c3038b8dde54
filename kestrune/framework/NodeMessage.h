#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/ErrorValue.h"

// Value-type codes of node messages.
enum MessageType : uint32_t {
    MessageTypeInt = 0,
    MessageTypeDouble = 1,
    MessageTypeBool = 2,
    MessageTypeString = 3,
    MessageTypeLumalu = 4,
    MessageTypeLut16Int = 5,
    MessageTypeCustom = 100,
};

// "int", "double", ..., "custom"; "unknown" for any other code.
const char* messageTypeName(uint32_t code);

// One message a node type accepts.
struct MessageDeclaration {
    MessageDeclaration() = default;
    MessageDeclaration(std::string name, uint32_t type) : name(std::move(name)), type(type) {}

    std::string name;
    uint32_t type = MessageTypeInt;
};

// A declared message with its value as text: the parameter tables of the node
// types hold one per message, the text being the default.
class NodeMessage {
public:
    NodeMessage() = default;
    NodeMessage(std::string name, uint32_t type, std::string text)
        : name(std::move(name)), type(type), text(std::move(text)) {}

    // Each checks the declared type and converts the text into *out (when out
    // is not null); on a mismatch result is an error and *out is untouched.
    void getInt(ErrorValue& result, int* out) const;
    void getDouble(ErrorValue& result, double* out) const;
    void getBool(ErrorValue& result, bool* out) const;
    void getString(ErrorValue& result, std::string* out) const;

    std::string name;
    uint32_t type = MessageTypeInt;
    std::string text;
};

// A node parameter {name, type code, default text}.
using ParameterDescriptor = NodeMessage;

// The entry of that name in a node type's parameter table; throws ErrorValue
// when the table has none.
const NodeMessage& parameterTableEntry(const std::vector<NodeMessage>& table,
                                       const std::string& name);
