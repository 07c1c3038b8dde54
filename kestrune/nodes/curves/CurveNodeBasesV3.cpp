/*
 * Parameter bases for the version-3 curve nodes: the LogKv3 encoding, a gamma curve chosen by
 * colour space or by a free power and offset, and a tone map that may apply a look table. Each
 * generateLut validates its parameters, fills its generator and generates, throwing ErrorValue on
 * failure. The tone map's look table comes from a file, from a message through receiveLookLutData,
 * or from the built-in LCC curve, and is resampled to 4096 12-bit entries before use. After a
 * message, regenerateAfterMessage regenerates and publishes the display table, and restores the
 * table saved by receiveLookLutData when the new data fails. receiveLookLutData must run first,
 * since it sets the flag that allows the restore.
 */
#include "nodes/curves/CurveNodeBasesV3.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "framework/MessageAnswer.h"

namespace {

// Lets the table and file calls, which return ErrorValue, fail through the same exception path as
// the checks in generateLut.
void throwIfError(const ErrorValue& result) {
    if (result.isError()) {
        throw result;
    }
}

}  // namespace

// ---- LogKv3 ----

LogKv3NodeBase::LogKv3NodeBase(ParameterList& list, const ElementIdHashedString& id)
    : CurveNodeBase(list, CurveParameterTables::logKv3(), id) {
    // Starts from the built-in Torva version-3 record; lutDirty is already true, so the first
    // generation follows whatever the callbacks registered below do.
    nominalSpeed = logKv3ParametersTorva.nominalSpeed;
    blackSignal = logKv3ParametersTorva.blackSignal;
    midGraySignal = logKv3ParametersTorva.midGraySignal;
    encodingOffset = logKv3ParametersTorva.encodingOffset;
    encodingGain = logKv3ParametersTorva.encodingGain;
    encodingBlack = logKv3ParametersTorva.encodingBlack;
    cutPoint = logKv3ParametersTorva.cutPoint;
    marksTableDirty({&preset, &nominalSpeed, &blackSignal, &midGraySignal, &encodingOffset,
                     &encodingGain, &encodingBlack, &cutPoint, &Asa, &maxValue});
}

LogKv3Parameters LogKv3NodeBase::customParameters() const {
    return LogKv3Parameters{nominalSpeed,   blackSignal,   midGraySignal, encodingGain,
                            encodingOffset, encodingBlack, cutPoint};
}

// Only Torva and free are accepted. The preset is checked first, then checkVersion3Asa refuses
// values between 0 and 1, and only after that is Asa rounded to single precision. So 0.5 throws,
// and 0 selects the nominal speed.
void LogKv3NodeBase::generateLut() {
    const std::string& name = preset;
    LogKv3Parameters record;
    if (name == "Torva") {
        curveDebug("LogKv3NodeBase::generateLut: Using preset 'Torva' with %f ASA", Asa.get());
        record = logKv3ParametersTorva;
    } else if (name == "free") {
        curveDebug("LogKv3NodeBase::generateLut: Using custom parameters");
        record = customParameters();
    } else {
        throw ErrorValue("invalid preset %s", name.c_str());
    }
    checkVersion3Asa(Asa);
    generator.setParameters(record, maxValue, singlePrecisionAsa(Asa));
    generator.generate();
}

// ---- GammaCurveV3 ----

GammaCurveV3NodeBase::GammaCurveV3NodeBase(ParameterList& list, const ElementIdHashedString& id)
    : CurveNodeBase(list, CurveParameterTables::gammaCurveV3(), id) {
    marksTableDirty({&colorSpace, &maxValue, &power, &offset});
}

void GammaCurveV3NodeBase::generateLut() {
    const std::string& name = colorSpace;
    if (name == "free") {
        curveDebug("GammaCurveV3NodeBase::generateLut: Using custom parameters");
        // p = 2.4 with o = 0.055 passes. p = 0.9, o = 0, or NaN in either throws; NaN is caught by
        // the negated comparisons.
        const double p = power;
        const double o = offset;
        // Below a power of 1 or at an offset of 0 the toe's divisor is 0,
        // negative or infinite.
        if (!std::isfinite(p) || !(p >= 1.0) || !std::isfinite(o) || !(o > 0.0)) {
            throw ErrorValue(
                "invalid gamma curve: power %f (at least 1) and offset %f (above 0) are needed", p,
                o);
        }
        generator.setGamma(p, o, maxValue);
    } else if (name == "ITU709" || name == "P3") {
        curveDebug("GammaCurveV3NodeBase::generateLut: Using custom parameters");
        // The named spaces go to the generator by name alone, with no power or offset taken from
        // the node.
        generator.setColourSpace(name, maxValue);
    } else {
        throw ErrorValue("invalid colour space %s", name.c_str());
    }
    generator.generate();
}

// ---- ToneMapCurveV3 ----

ToneMapCurveV3NodeBase::ToneMapCurveV3NodeBase(ParameterList& list, const ElementIdHashedString& id)
    : CurveNodeBase(list, CurveParameterTables::toneMapCurveV3(), id) {
    nominalSpeed = logKv3ParametersTorva.nominalSpeed;
    blackSignal = logKv3ParametersTorva.blackSignal;
    midGraySignal = logKv3ParametersTorva.midGraySignal;
    encodingOffset = logKv3ParametersTorva.encodingOffset;
    encodingGain = logKv3ParametersTorva.encodingGain;
    encodingBlack = logKv3ParametersTorva.encodingBlack;
    cutPoint = logKv3ParametersTorva.cutPoint;
    // Every input of the table is registered, including the tone-mapping mode and both look
    // sources, so a new look file name or new look data also regenerates.
    marksTableDirty({&preset, &knee, &shoulder, &nominalSpeed, &blackSignal, &midGraySignal,
                     &encodingOffset, &encodingGain, &encodingBlack, &cutPoint, &Asa, &toneMapping,
                     &lookLut, &lookLutData, &maxValue});
}

LogKv3Parameters ToneMapCurveV3NodeBase::customParameters() const {
    return LogKv3Parameters{nominalSpeed,   blackSignal,   midGraySignal, encodingGain,
                            encodingOffset, encodingBlack, cutPoint};
}

bool ToneMapCurveV3NodeBase::receiveLookLutData(const NamedValue& message,
                                                Node::MsgResult& result) {
    // boost::any_cast to a reference throws boost::bad_any_cast when the message holds another
    // type.
    const Table& received = boost::any_cast<const Table&>(message.value);
    // An empty table is ignored: the method returns false without setting an error.
    if (received.channels() == 0 || received.depth() == 0) {
        return false;
    }
    // Refused before anything changes, so the table in use stays.
    if (received.depth() < 2 || received.depth() > 65536) {
        result.setError(Node::Failed,
                        "%s: cannot process message: luts with %d values are not supported",
                        nodeId_.toString().c_str(), static_cast<int>(received.depth()));
        return false;
    }
    // Saves the table in use before anything changes, so regenerateAfterMessage can put it back
    // when the new data gives no tone map. A failed save throws.
    throwIfError(previousLookTable_.assign(&sourceLookTable));
    if (sourceLookTable.channels() != received.channels() ||
        sourceLookTable.depth() != received.depth()) {
        // Resized only when the shape differs. A failed resize reports the wanted shape and
        // returns with lookTableReplaced_ still unset.
        ErrorValue resized = sourceLookTable.resize(received.channels(), received.depth());
        if (resized.isError()) {
            result.setError(Node::Failed, "%s: cannot process message: %s",
                            nodeId_.toString().c_str(),
                            resized
                                .addMessage("failed to adjust lut to %lu channels of depth %lu",
                                            static_cast<unsigned long>(received.channels()),
                                            static_cast<unsigned long>(received.depth()))
                                .getMsg()
                                .c_str());
            return false;
        }
    }
    const ErrorValue copied = sourceLookTable.copy(&received);
    if (copied.isError()) {
        result.setError(Node::Failed, "%s: cannot process message: %s", nodeId_.toString().c_str(),
                        copied.getMsg().c_str());
        return false;
    }
    // Read and cleared by regenerateAfterMessage.
    lookTableReplaced_ = true;
    return true;
}

ErrorValue ToneMapCurveV3NodeBase::tryGenerateLut() {
    // A Look mapping with neither a file name nor received data is not yet an error.
    // kInsufficientData lets callers wait without reporting anything.
    if (toneMapping.get() == "Look" && lookLut.get().empty() && sourceLookTable.isEmpty()) {
        return ErrorValue(kInsufficientData, "insufficient data to generate lut");
    }
    try {
        // Turns a thrown ErrorValue into a return value so callers can inspect its code.
        generateLut();
    } catch (const ErrorValue& failure) {
        return failure;
    }
    return ErrorValue();
}

void ToneMapCurveV3NodeBase::generateLut() {
    const Table* look = nullptr;
    const std::string& mapping = toneMapping;
    if (mapping == "Camera") {
        look = nullptr;
    } else if (mapping == "Look") {
        // A file name takes precedence over received data: the file is read on each generation and
        // replaces sourceLookTable.
        if (!lookLut.get().empty()) {
            Table read(0, 0);
            throwIfError(read.readFile(lookLut, Table::FILE_AUTOMATIC, Table::CACHE_ON, true));
            throwIfError(sourceLookTable.assign(&read));
        } else if (sourceLookTable.isEmpty()) {
            throw ErrorValue("no look lut file specified and no LUT data set");
        }
        adjustLookTable();
        look = &lookTable12;
    } else if (mapping == "LCC") {
        if (lccTable.isEmpty()) {
            // The built-in table is built once per process and copied into this node's lccTable
            // the first time LCC is chosen.
            throwIfError(lccTable.assign(&builtinLccTable()));
        }
        look = &lccTable;
    } else {
        throw ErrorValue("invalid tonemapping %s", mapping.c_str());
    }
    const std::string& name = preset;
    if (name == "Torva") {
        curveDebug("ToneMapCurveV3NodeBase::generateLut: Using preset 'Torva'");
        // Only negative indices are refused here, and Asa reaches the generator as a double. Torva
        // fixes the knee at 1 and the shoulder at 2.
        if (Asa < 0) {
            throw ErrorValue("Asa %d is not supported (0 or at least 1)", Asa.get());
        }
        generator.setParameters(1.0, 2.0, Asa, logKv3ParametersTorva, maxValue, look);
    } else if (name == "free") {
        curveDebug("ToneMapCurveV3NodeBase::generateLut: Using preset 'free'");
        if (Asa < 0) {
            throw ErrorValue("Asa %d is not supported (0 or at least 1)", Asa.get());
        }
        generator.setParameters(knee, shoulder, Asa, customParameters(), maxValue, look);
    } else {
        throw ErrorValue("invalid preset %s", name.c_str());
    }
    generator.generate();
}

// Turns sourceLookTable into lookTable12, with 4096 entries whose values run from 0 to 4095. A
// table that already has 4096 entries is taken as it is, with its values unscaled.
void ToneMapCurveV3NodeBase::adjustLookTable() {
    const uint32_t n = sourceLookTable.depth();
    if (n == 4096) {
        throwIfError(lookTable12.assign(&sourceLookTable));
        return;
    }
    // One entry has no range to rescale (its scale 4095/(n-1) divides by 0).
    if (n < 2 || n > 65536) {
        throw ErrorValue("luts with %d values are not supported", static_cast<int>(n));
    }
    Table resampled(0, 0);
    // Upsampling interpolates linearly; downsampling takes the entry at or below each position.
    throwIfError(resampled.interpolate(sourceLookTable, 4096,
                                       n < 4096 ? Table::LINEAR : Table::NEAREST_BELOW));
    for (uint32_t c = 0; c < resampled.channels(); ++c) {
        unsigned short* entries = resampled.channel(c);
        for (uint32_t i = 0; i < resampled.depth(); ++i) {
            // Maps values from the source's 0..n-1 range onto 0..4095 by integer division, clamped
            // at 4095. With n = 1024, a value of 1023 gives 4095 and 512 gives 2096640 / 1023 =
            // 2049. A value of 4000 would give 16011 and is clamped.
            const uint64_t scaled = static_cast<uint64_t>(entries[i]) * 4095 / (n - 1);
            entries[i] = static_cast<unsigned short>(std::min<uint64_t>(scaled, 4095));
        }
    }
    throwIfError(lookTable12.assign(&resampled));
}

void ToneMapCurveV3NodeBase::regenerateAfterMessage(Node::MsgResult& result) {
    // The flag is cleared before any return, so it applies to the current message only.
    const bool replaced = lookTableReplaced_;
    lookTableReplaced_ = false;
    if (!lutDirty) {
        return;
    }
    const ErrorValue generated = regenerateAndPublish();
    // kInsufficientData is not reported, so a Look mapping that is still waiting for data does not
    // fail the message.
    if (!generated.isError() || generated.getErrorCode() == kInsufficientData) {
        return;
    }
    result.setError(Node::Failed, "%s: cannot process message: %s", nodeId_.toString().c_str(),
                    generated.getMsg().c_str());
    // Table data that gives no tone map is refused: the previous data stays.
    if (replaced && !sourceLookTable.assign(&previousLookTable_).isError()) {
        // The second result is dropped, since the message has already failed; this call only
        // republishes the table built from the previous data.
        static_cast<void>(regenerateAndPublish());
    }
}

ErrorValue ToneMapCurveV3NodeBase::regenerateAndPublish() {
    // Upload and display are both marked dirty before generating, and lutUploadDirty stays set on
    // every path here.
    lutUploadDirty = true;
    displayLutDirty = true;
    const ErrorValue generated = tryGenerateLut();
    // While waiting for data, nothing is published and lutDirty stays set.
    if (generated.isError() && generated.getErrorCode() == kInsufficientData) {
        return generated;
    }
    try {
        if (generated.isError()) {
            // A failed generation publishes an invalid display table and keeps lutDirty set, so
            // the next attempt retries.
            publishDisplayLut(false);
            ErrorValue failure = generated;
            return failure.addMessage("failed to generate tone map lut");
        }
        // lutDirty is cleared before publishing, so a throw from publishDisplayLut leaves it clear
        // while displayLutDirty stays set.
        lutDirty = false;
        publishDisplayLut(true);
        displayLutDirty = false;
    } catch (const ErrorValue& failure) {
        return failure;
    }
    return ErrorValue();
}

// The 17 given entries (every 256th, and the last) are exact; the rest is a
// monotone (Fritsch-Carlson) cubic through them, rounded: derived values.
const ToneMapCurveV3NodeBase::Table& ToneMapCurveV3NodeBase::builtinLccTable() {
    static const Table table = [] {
        constexpr int kPoints = 17;
        const std::array<double, kPoints> x = {0,    256,  512,  768,  1024, 1280, 1536, 1792, 2048,
                                               2304, 2560, 2816, 3072, 3328, 3584, 3840, 4095};
        const std::array<double, kPoints> y = {60,   167,  337,  551,  798,  1099, 1454, 1826, 2202,
                                               2550, 2909, 3214, 3462, 3670, 3842, 3980, 4095};
        std::array<double, kPoints - 1> secant{};
        for (int k = 0; k + 1 < kPoints; ++k) {
            secant[k] = (y[k + 1] - y[k]) / (x[k + 1] - x[k]);
        }
        std::array<double, kPoints> tangent{};
        // The two ends take their one-sided secant.
        tangent[0] = secant[0];
        tangent[kPoints - 1] = secant[kPoints - 2];
        for (int k = 1; k + 1 < kPoints; ++k) {
            // An interior tangent is zero where the secants differ in sign or either is zero, and
            // their mean otherwise. At k = 1, the secants 107/256 = 0.418 and 170/256 = 0.664 give
            // 0.541.
            tangent[k] = secant[k - 1] * secant[k] <= 0.0 ? 0.0 : (secant[k - 1] + secant[k]) / 2.0;
        }
        // Scales a tangent pair down onto the circle a² + b² = 9 when it lies outside it, which
        // keeps each segment monotone. For k = 0, a = 1 and b = 0.541/0.418 = 1.29, so a² + b² =
        // 2.67 and nothing changes. The y values rise strictly, so no secant here is 0.
        for (int k = 0; k + 1 < kPoints; ++k) {
            if (secant[k] == 0.0) {
                tangent[k] = tangent[k + 1] = 0.0;
                continue;
            }
            const double a = tangent[k] / secant[k];
            const double b = tangent[k + 1] / secant[k];
            const double length = a * a + b * b;
            if (length > 9.0) {
                const double t = 3.0 / std::sqrt(length);
                tangent[k] = t * a * secant[k];
                tangent[k + 1] = t * b * secant[k];
            }
        }
        Table built(1, 4096);
        unsigned short* entries = built.channel(0);
        int segment = 0;
        for (int i = 0; i < 4096; ++i) {
            // segment stops at 15, so the last segment, [3840, 4095], covers every index up to
            // 4095. At i = 256 it moves to segment 1, whose start weight is 1, which gives exactly
            // 167.
            while (segment + 2 < kPoints && i >= x[segment + 1]) {
                ++segment;
            }
            const std::array<double, 4> w = hermiteBasis(i, x[segment], x[segment + 1]);
            const double v = w[0] * y[segment] + w[1] * y[segment + 1] + w[2] * tangent[segment] +
                             w[3] * tangent[segment + 1];
            // Rounds half up and clamps to the 12-bit range.
            entries[i] =
                static_cast<unsigned short>(std::min(4095.0, std::max(0.0, std::floor(v + 0.5))));
        }
        return built;
    }();
    return table;
}

// Sends a copy of the table under "lutForDisplay", or an empty 0×0 table when it is not valid.
// Open, put and close run in order and stop at the first error, so a failed put skips close. The
// error is then thrown.
void publishToneTable(Node& node, const ToneMapCurveV3NodeBase::Table& toneTable, bool valid) {
    using Table = ToneMapCurveV3NodeBase::Table;
    const NamedValue value("lutForDisplay", valid ? Table(toneTable) : Table(0, 0));
    ErrorValue result = node.openChannel();
    if (!result.isError()) {
        result = node.putToChannel(value, true);
    }
    if (!result.isError()) {
        result = node.closeChannel();
    }
    if (result.isError()) {
        throw result;
    }
}
