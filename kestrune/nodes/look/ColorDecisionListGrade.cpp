/*
 * Sets up the state shared by both colour decision list bases. It reads defaults from the node's
 * parameter table, declares the messages that change them, and turns slope, offset and power into
 * 65536-entry tables. Message handlers only record a change and set lutDirty or cdlFileRequested;
 * the CPU frame acts on these at its next frame. saveNodeValues and restoreNodeValues keep the
 * node's own grade while a header's grade is in use, and readHeaderGrade pulls nine floats out of
 * a frame header.
 */
#include "nodes/look/ColorDecisionListGrade.h"

#include <boost/any.hpp>
#include <boost/shared_ptr.hpp>

#include <cmath>
#include <cstring>

#include "core/MetaDataMap.h"
#include "core/OxelFileHeaderV3.h"

const char* const ColorDecisionListGrade::kHeaderKey = "OxelFileHeaderV3";
const char* const ColorDecisionListGrade::kCdlFileAction = "cdlFileName";

namespace {

template <class T>
T initialValue(const LookParameterTables::Table& table, const char* name) {
    T value{};
    const ErrorValue read = readParameterText(LookParameterTables::entry(table, name), &value);
    if (read.isError()) {
        throw read;
    }
    return value;
}

constexpr size_t kGradeOffset = 256;
// These assertions tie the raw byte offsets read by readHeaderGrade to the header struct.
// lookSlope starts at byte 256, and lookPower's three floats end at byte 291, giving nine floats
// in all.
static_assert(offsetof(ZariRarMeta::OxelFileHeaderV3, lookSlope) == kGradeOffset,
              "the grade starts at byte 256");
static_assert(offsetof(ZariRarMeta::OxelFileHeaderV3, lookPower) + 3 * sizeof(float) == 292,
              "the grade ends at byte 291");

}  // namespace

ColorDecisionListGrade::ColorDecisionListGrade(ParameterList& list, const ElementIdHashedString& id,
                                               const LookParameterTables::Table& table)
    : ColorParameterBase(id, UnknownText::Named), list_(list), table_(table) {
    // A default table already has this size, zero-filled: not allocated twice.
    if (lut.channels() != 3 || lut.depth() != kLutRange) {
        static_cast<void>(lut.resize(3, kLutRange));
    }
    saturationWeights = {initialValue<double>(table, "redSaturation"),
                         initialValue<double>(table, "greenSaturation"),
                         initialValue<double>(table, "blueSaturation")};
    saturation = initialValue<double>(table, "saturationParameter");
    applySaturation = initialValue<bool>(table, "applySaturation");
    const int32_t offsetDefault = initialValue<int>(table, "globalOffset");
    // One int default fills all three channel offsets.
    globalOffset = {offsetDefault, offsetDefault, offsetDefault};
    cdlFile = LookParameterTables::defaultText(table, "cdlFile");

    // sourceModeChanged is passed by address so the choice can flag a switch. The switch itself is
    // carried out at the next frame.
    answers({custom_.declareChoice(nodeId(), "sourceMode", "source mode",
                                   LookCustomParameters::sourceModes(), sourceMode,
                                   &sourceModeChanged)});
    declareValue("redSaturation", saturationWeights[0]);
    declareValue("greenSaturation", saturationWeights[1]);
    declareValue("blueSaturation", saturationWeights[2]);
    declareValue("saturationParameter", saturation);
    // The handler answers whether anything changed. An equal value returns false, so nothing is
    // marked dirty.
    declare("applySaturation", MessageTypeBool,
            [this](const NamedValue& message, Node::MsgResult&) {
                const bool value = boost::any_cast<bool>(message.value);
                if (value == applySaturation) {
                    return false;
                }
                applySaturation = value;
                lutDirty = true;
                return true;
            });
    declare("globalOffset", MessageTypeInt, [this](const NamedValue& message, Node::MsgResult&) {
        const int value = boost::any_cast<int>(message.value);
        // The value counts as unchanged only when all three channel offsets already equal it.
        if (globalOffset[0] == value && globalOffset[1] == value && globalOffset[2] == value) {
            return false;
        }
        globalOffset = {value, value, value};
        lutDirty = true;
        return true;
    });
    // A new name also raises the file request, while the same name sent again changes nothing.
    declare("cdlFile", MessageTypeString, [this](const NamedValue& message, Node::MsgResult&) {
        const std::string& name = boost::any_cast<const std::string&>(message.value);
        if (name == cdlFile) {
            return false;
        }
        cdlFile = name;
        cdlFileRequested = true;
        lutDirty = true;
        return true;
    });
}

void ColorDecisionListGrade::declare(const char* name, uint32_t type,
                                     NodeCustomParameter::Handler handler) {
    answers({custom_.declare(name, type, std::move(handler))});
}

void ColorDecisionListGrade::declareValue(const char* name, double& target) {
    // declareFinite receives lutDirty by reference, so an accepted change marks the tables for
    // rebuilding.
    answers({custom_.declareFinite(nodeId(), name, target, lutDirty)});
}

ErrorValue ColorDecisionListGrade::executeAction(const std::string& action) {
    if (action == kCdlFileAction) {
        // Only raises the request, which computeColors handles at the next frame. Any other name
        // returns an error naming the node.
        cdlFileRequested = true;
        return ErrorValue();
    }
    return ErrorValue("%s: cannot execute action: unknown action '%s'", nodeId().toString().c_str(),
                      action.c_str());
}

void ColorDecisionListGrade::saveNodeValues() {
    // Key 0 is the only key used, so a second save overwrites the first.
    savedSlopes[0] = slope;
    savedOffsets[0] = offset;
    savedPowers[0] = power;
}

bool ColorDecisionListGrade::restoreNodeValues() {
    const auto slopes = savedSlopes.find(0);
    const auto offsets = savedOffsets.find(0);
    const auto powers = savedPowers.find(0);
    // All three must be present; otherwise the grade is left unchanged.
    if (slopes == savedSlopes.end() || offsets == savedOffsets.end() ||
        powers == savedPowers.end()) {
        return false;
    }
    slope = slopes->second;
    offset = offsets->second;
    power = powers->second;
    // The entries are erased, so a second restore without a new save returns false.
    savedSlopes.erase(slopes);
    savedOffsets.erase(offsets);
    savedPowers.erase(powers);
    return true;
}

bool ColorDecisionListGrade::readHeaderGrade(const MetaDatum& datum, Rgb& slopes, Rgb& offsets,
                                             Rgb& powers) {
    if (datum.isEmpty()) {
        return false;
    }
    const boost::any value = datum.getValue();
    // The pointer form of any_cast returns null on a type mismatch instead of throwing, which lets
    // the error text name the held type.
    const auto* held = boost::any_cast<boost::shared_ptr<ZariRarMeta::OxelFileHeaderV3>>(&value);
    if (held == nullptr) {
        throw ErrorValue("the datum '%s' holds %s, not a frame header", kHeaderKey,
                         value.type().name());
    }
    // A datum that holds a null header pointer counts as no grade.
    if (!*held) {
        return false;
    }
    float grade[9];
    // Copies 36 bytes from offset 256 into a local float array, which avoids reading through a
    // misaligned or differently typed pointer.
    std::memcpy(grade, reinterpret_cast<const char*>(held->get()) + kGradeOffset, sizeof(grade));
    for (size_t i = 0; i < 9; ++i) {
        // Every value is checked before any output is written, so a throw leaves slopes, offsets
        // and powers untouched.
        if (!std::isfinite(grade[i])) {
            throw ErrorValue("the frame header's grade value %zu is not finite", i);
        }
    }
    for (size_t c = 0; c < 3; ++c) {
        // Floats 0 to 2 are the slopes, 3 to 5 the offsets and 6 to 8 the powers, one per colour.
        slopes[c] = grade[c];
        offsets[c] = grade[3 + c];
        powers[c] = grade[6 + c];
    }
    return true;
}

void ColorDecisionListGrade::fillChannel(uint32_t c, double s, double o, double p) {
    unsigned short* entries = lut.channel(c);
    const double last = kLutRange - 1;
    for (uint32_t i = 0; i < kLutRange; ++i) {
        // For example, i = 32768 with s = 1 and o = 0.1 gives x ≈ 0.50001 + 0.1 = 0.60001.
        const double x = clampUnit(i / last * s + o);
        double y;
        // Exact shortcuts of pow for the usual exponents keep a rebuild fast.
        if (p == 1.0) {
            y = x;
        } else if (p == 2.0) {
            y = x * x;
        } else if (p == 0.5) {
            y = std::sqrt(x);
        } else {
            y = std::pow(x, p);
        }
        // pow(0, p) is infinite for p < 0; NaN cannot occur for finite p.
        y = clampUnit(y);
        // For example, y = 0.5 gives 32767.5 + 0.5 = 32768. y is at most 1, so an entry never
        // exceeds 65535.
        entries[i] = static_cast<unsigned short>(static_cast<int64_t>(y * last + 0.5));
    }
}
