/*
 * Turns the text values of node messages into typed values. Each getter first compares the
 * declared type code with the requested one. It parses only on a match and always leaves the
 * verdict in result. Numbers are parsed with the C locale, and out-of-range integers are clamped.
 * parameterTableEntry finds a table record by name.
 */
#include "framework/NodeMessage.h"

#include <climits>
#include <cstdlib>
#include <locale.h>

namespace {

// Numbers in parameter texts are always written with a '.', whatever the
// locale of the host process.
locale_t classicLocale() {
    // A function-local static is created once on first use, and that initialisation is
    // thread-safe; every later parse reuses it.
    static const locale_t locale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    return locale;
}

int parseInt(const std::string& text) {
    // With no end pointer, trailing text is ignored and text without digits gives 0: "12px" reads
    // as 12.
    const long value = std::strtol(text.c_str(), nullptr, 10);
    // Clamps where long is wider than int: "5000000000" with a 64-bit long returns INT_MAX.
    if (value > INT_MAX) {
        return INT_MAX;
    }
    if (value < INT_MIN) {
        return INT_MIN;
    }
    return static_cast<int>(value);
}

double parseDouble(const std::string& text) {
    // "0.5" parses as 0.5 even if the process locale uses a decimal comma.
    return strtod_l(text.c_str(), nullptr, classicLocale());
}

bool checkType(ErrorValue& result, uint32_t declared, uint32_t wanted, const char* wantedName) {
    if (declared == wanted) {
        // Clears any earlier error in the caller's result when the types match.
        result = ErrorValue();
        return true;
    }
    result = ErrorValue("Message type declared as %s, but used as '%s'", wantedName,
                        messageTypeName(declared));
    return false;
}

}  // namespace

const char* messageTypeName(uint32_t code) {
    switch (code) {
        case MessageTypeInt:
            return "int";
        case MessageTypeDouble:
            return "double";
        case MessageTypeBool:
            return "bool";
        case MessageTypeString:
            return "string";
        case MessageTypeLumalu:
            return "lumalu";
        case MessageTypeLut16Int:
            return "lut16int";
        case MessageTypeCustom:
            return "custom";
        default:
            return "unknown";
    }
}

void NodeMessage::getInt(ErrorValue& result, int* out) const {
    // The type check runs even when out is null, so result still reports a mismatch.
    if (checkType(result, type, MessageTypeInt, "INT") && out != nullptr) {
        *out = parseInt(text);
    }
}

void NodeMessage::getDouble(ErrorValue& result, double* out) const {
    if (checkType(result, type, MessageTypeDouble, "DOUBLE") && out != nullptr) {
        *out = parseDouble(text);
    }
}

void NodeMessage::getBool(ErrorValue& result, bool* out) const {
    // Only the exact text "true" is true; "True" or "1" give false.
    if (checkType(result, type, MessageTypeBool, "BOOL") && out != nullptr) {
        *out = text == "true";
    }
}

void NodeMessage::getString(ErrorValue& result, std::string* out) const {
    if (checkType(result, type, MessageTypeString, "STRING") && out != nullptr) {
        *out = text;
    }
}

const NodeMessage& parameterTableEntry(const std::vector<NodeMessage>& table,
                                       const std::string& name) {
    // A linear scan that returns the first match when a name repeats.
    for (const NodeMessage& message : table) {
        if (message.name == name) {
            return message;
        }
    }
    throw ErrorValue("the parameter table has no entry '%s'", name.c_str());
}
