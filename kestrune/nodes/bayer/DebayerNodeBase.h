#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "core/ElementId.h"
#include "core/ErrorValue.h"
#include "framework/NamedValue.h"
#include "framework/Node.h"

// The debayer methods by number; 15 names no method.
enum DebayerMethod : int32_t {
    DebayerQ50 = 0,
    DebayerNearestRelMethod = 1,
    DebayerNearestRelFastMethod = 2,
    DebayerNearestRel12bitOrigMethod = 3,
    DebayerBilinear = 4,
    DebayerSeparate = 5,
    DebayerZok1A = 6,
    DebayerZok1B = 7,
    DebayerZokMix1A = 8,
    DebayerZokMix1B = 9,
    DebayerZokMix1C = 10,
    DebayerZokSharp = 11,
    DebayerZokHw = 12,
    DebayerHighSpeedA = 13,
    DebayerHighSpeedACam = 14,
    DebayerVerySimpleMethod = 16,
};

struct DebayerMethodName {
    int32_t number;
    const char* name;
};

// The sixteen methods in the order the plug-in lists them.
const std::vector<DebayerMethodName>& debayerMethods();
// The names only, in the same order.
std::vector<std::string> debayerMethodNames();
// Null for a number without a method.
const char* debayerMethodName(int32_t number);
// -1 for a text that names no method (exact, case-sensitive).
int32_t debayerMethodNumber(const std::string& name);

// What both debayering nodes share: the method, chosen by its name.
class DebayerNodeBase {
public:
    static constexpr const char* kMethodMessage = "DebayerMethod";

    explicit DebayerNodeBase(const ElementIdHashedString& id) : nodeId(id) {}
    virtual ~DebayerNodeBase() = default;

    // Answers "DebayerMethod" (a text); any other name is unknown (type 1).
    // A new method sets outputsDirty, the one already set changes nothing.
    Node::MsgResult receiveMsg(const NamedValue& message);

    ElementIdHashedString nodeId;
    int32_t debayerMethod = DebayerQ50;
};

// A 3x3 colour matrix with three offsets, given as text: 9 or 12 numbers.
class LUTMatrix {
public:
    LUTMatrix() { reset(); }

    // The identity and an empty definition.
    void reset();
    // Reads up to 12 numbers in order; anything but digits, signs and points
    // separates them. Other counts than 9 or 12 are refused, keeping the
    // numbers read in front of the identity and the refused text.
    ErrorValue SetMatrix(const std::string& text);
    const std::string& getDefinition() const { return definition; }
    bool isIdentity() const;
    // Four lines: the three matrix rows, then the offsets.
    std::string toString() const;

    std::string definition;
    std::array<double, 12> coefficients{};
    // Each coefficient times 4096, truncated toward zero.
    std::array<int32_t, 12> coefficientsQ12{};

private:
    void updateQ12();
};
