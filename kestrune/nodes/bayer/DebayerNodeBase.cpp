/*
 * Keeps the table of debayer methods with lookups by name and by number, the shared answer to the
 * "DebayerMethod" message, and the text form of LUTMatrix. The message handler turns the text into
 * a number through that table and changes the node only when the number differs. LUTMatrix keeps
 * its coefficients as doubles and as a 4096-scaled integer copy; every change of the doubles ends
 * in updateQ12, so the two stay in step.
 */
#include "nodes/bayer/DebayerNodeBase.h"

#include <boost/any.hpp>

#include <clocale>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>

#include "framework/MessageAnswer.h"

const std::vector<DebayerMethodName>& debayerMethods() {
    // Built once on the first call and kept; its order is not numeric order, so HighSpeedA (13)
    // comes before the ZOK methods (6 to 12).
    static const std::vector<DebayerMethodName> methods{
        {DebayerQ50, "Q50"},
        {DebayerNearestRelMethod, "NearestRel"},
        {DebayerNearestRelFastMethod, "NearestRelFast"},
        {DebayerNearestRel12bitOrigMethod, "NearestRel-12bit-orig"},
        {DebayerBilinear, "Bilinear"},
        {DebayerSeparate, "Separate"},
        {DebayerHighSpeedA, "HighSpeedA"},
        {DebayerHighSpeedACam, "HighSpeedACam"},
        {DebayerZok1A, "ZOK-OXEL-1A"},
        {DebayerZok1B, "ZOK-OXEL-1B"},
        {DebayerZokMix1A, "ZOK-OXEL-mix-1A"},
        {DebayerZokMix1B, "ZOK-OXEL-mix-1B"},
        {DebayerZokMix1C, "ZOK-OXEL-mix-1C"},
        {DebayerZokSharp, "ZOK-OXEL-sharp"},
        {DebayerZokHw, "ZOK-OXEL-hw"},
        {DebayerVerySimpleMethod, "VerySimple"},
    };
    return methods;
}

std::vector<std::string> debayerMethodNames() {
    std::vector<std::string> names;
    for (const DebayerMethodName& method : debayerMethods()) {
        names.emplace_back(method.name);
    }
    return names;
}

// Linear search; the first entry with the number wins.
const char* debayerMethodName(int32_t number) {
    for (const DebayerMethodName& method : debayerMethods()) {
        if (method.number == number) {
            return method.name;
        }
    }
    return nullptr;
}

int32_t debayerMethodNumber(const std::string& name) {
    for (const DebayerMethodName& method : debayerMethods()) {
        if (name == method.name) {
            return method.number;
        }
    }
    return -1;
}

// Any other message name goes to unknownMessageAnswer, and the method is left as it was.
Node::MsgResult DebayerNodeBase::receiveMsg(const NamedValue& message) {
    if (message.name != kMethodMessage) {
        return unknownMessageAnswer(nodeId, message);
    }
    return applyMessageValue<std::string>(
        nodeId, message, [&](const std::string& text, Node::MsgResult& result) {
            const int32_t number = debayerMethodNumber(text);
            // An unknown name sets Failed and leaves debayerMethod unchanged.
            if (number < 0) {
                const ErrorValue refused("XX (11) invalid debayer method '%s'", text.c_str());
                result.setError(Node::Failed, "%s: cannot process message: %s",
                                nodeId.toString().c_str(), refused.getMsg().c_str());
                return;
            }
            // Choosing the method already set leaves outputsDirty false, so nothing is recomputed.
            if (number != debayerMethod) {
                debayerMethod = number;
                result.outputsDirty = true;
            }
        });
}

namespace {

// 'e' is not among these, so in "1e3" the scan starts at '1' and strtod still takes the exponent.
bool isNumberCharacter(char c) {
    return (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.';
}

// The C library's decimal conversion, independent of the process locale.
double parseDouble(const char* text, const char** end) {
    // Made once; if newlocale fails, plain strtod follows the process locale instead.
    static const locale_t cLocale = newlocale(LC_NUMERIC_MASK, "C", static_cast<locale_t>(0));
    char* stop = nullptr;
    const double value = cLocale != static_cast<locale_t>(0) ? strtod_l(text, &stop, cLocale)
                                                             : std::strtod(text, &stop);
    *end = stop;
    return value;
}

}  // namespace

void LUTMatrix::reset() {
    definition.clear();
    // Rows of three: the matrix in 0..8, offsets in 9..11.
    coefficients = {1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0};
    updateQ12();
}

void LUTMatrix::updateQ12() {
    for (size_t i = 0; i < coefficients.size(); ++i) {
        // For example, 0.5 gives 2048 and -0.0003 gives trunc(-1.2288) = -1.
        const double scaled = std::trunc(coefficients[i] * 4096.0);
        // Out-of-range or NaN coefficients cannot be cast safely.
        if (!(scaled > -2147483648.0 && scaled < 2147483647.0)) {
            // A NaN fails both comparisons and is not above 0, so it becomes the int32 minimum.
            coefficientsQ12[i] = scaled > 0 ? std::numeric_limits<int32_t>::max()
                                            : std::numeric_limits<int32_t>::min();
        } else {
            coefficientsQ12[i] = static_cast<int32_t>(scaled);
        }
    }
}

ErrorValue LUTMatrix::SetMatrix(const std::string& text) {
    reset();
    definition = text;
    const char* position = definition.c_str();
    size_t count = 0;
    // At most 12 numbers are taken; any further ones in the text are ignored.
    while (count < coefficients.size()) {
        while (*position != '\0' && !isNumberCharacter(*position)) {
            ++position;
        }
        // Separators after the last number end the text, not a further 0.
        if (*position == '\0') {
            break;
        }
        const char* end = position;
        // A sign or point alone converts nothing; it still counts as a coefficient of 0, and the
        // scan steps one character past it.
        const double value = parseDouble(position, &end);
        coefficients[count++] = value;
        // The converted text includes an exponent; never read it again.
        position = end > position ? end : position + 1;
        // The rest of a run of number characters is skipped, so "1.2.3" yields a single
        // coefficient, 1.2.
        while (*position != '\0' && isNumberCharacter(*position)) {
            ++position;
        }
    }
    updateQ12();
    if (count != 9 && count != 12) {
        ErrorValue refused("Invalid Matrix definition '%s'.", text.c_str());
        return refused.addMessage("SetMatrix failed.");
    }
    return ErrorValue();
}

bool LUTMatrix::isIdentity() const {
    for (size_t i = 0; i < coefficientsQ12.size(); ++i) {
        // 1.0001 truncates to 4096 and counts as identity, while 0.99999 gives 4095 and does not.
        const int32_t expected = (i == 0 || i == 4 || i == 8) ? 4096 : 0;
        if (coefficientsQ12[i] != expected) {
            return false;
        }
    }
    return true;
}

std::string LUTMatrix::toString() const {
    std::string text;
    for (size_t row = 0; row < 4; ++row) {
        const double* c = &coefficients[row * 3];
        // Large coefficients print long; size the line to what it needs.
        const int length = std::snprintf(nullptr, 0, "\n%03f\t%03f\t%03f", c[0], c[1], c[2]);
        if (length <= 0) {
            continue;
        }
        // One more byte for the terminator snprintf writes, dropped again by the resize.
        std::string line(static_cast<size_t>(length) + 1, '\0');
        std::snprintf(&line[0], line.size(), "\n%03f\t%03f\t%03f", c[0], c[1], c[2]);
        line.resize(static_cast<size_t>(length));
        text += line;
    }
    // Each line begins with its newline, so the text starts with one and ends with this one.
    return text + "\n";
}
