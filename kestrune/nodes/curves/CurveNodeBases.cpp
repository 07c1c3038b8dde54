/*
 * Parameter bases for the version-1 curve nodes and the Q-Lut node. Each constructor registers its
 * parameters so that any change sets lutDirty. Each generateLut reads the parameters, picks a
 * record by preset name, hands it to its generator and runs it. An unknown preset or an unusable
 * exposure index throws ErrorValue before the generator gets new parameters. The Q-Lut base also
 * parses its two comma lists. When either list contains "dump", it can write the finished table
 * into a folder named by an environment variable whose name is stored enciphered.
 */
#include "nodes/curves/CurveNodeBases.h"

#include <cerrno>
#include <cfloat>
#include <cmath>
#include <cstdarg>
#include <cstdlib>

#include "StoredResources/curveDumpSwitch.h"
#include "core/BasicLogger.h"
#include "core/CryptKey.h"
#include "core/Decipher.h"
#include "core/KeyStore.h"
#include "core/OutputFile.h"

// Drops the message when no process-wide logger exists, so curve code can log whether or not one
// has been created.
void curveDebug(const char* format, ...) {
    BasicLogger* logger = BasicLogger::instance();
    if (logger == nullptr) {
        return;
    }
    va_list arguments;
    va_start(arguments, format);
    logger->logV(LOG_DBG, format, arguments);
    va_end(arguments);
}

// Same as curveDebug at warning level, and silent when there is no logger.
void curveWarning(const char* format, ...) {
    BasicLogger* logger = BasicLogger::instance();
    if (logger == nullptr) {
        return;
    }
    va_list arguments;
    va_start(arguments, format);
    logger->logV(LOG_WAR, format, arguments);
    va_end(arguments);
}

// Rejects NaN, infinities and magnitudes above FLT_MAX, so the narrowing cast yields a finite
// float. Negative values within range pass. For example, 800.1 becomes the nearest float, about
// 800.0999756.
float singlePrecisionAsa(double asa) {
    if (!std::isfinite(asa) || std::fabs(asa) > static_cast<double>(FLT_MAX)) {
        throw ErrorValue("Asa %g is not a usable exposure index", asa);
    }
    return static_cast<float>(asa);
}

// Accepts exactly 0 or any finite value of at least 1. For example, 0.5 and -1 throw, while 0, 1
// and 3200 pass.
void checkVersion3Asa(double asa) {
    if (!std::isfinite(asa) || (asa != 0.0 && !(asa >= 1.0))) {
        throw ErrorValue("Asa %f is not supported (0 for the nominal speed, or at least 1)", asa);
    }
}

void CurveNodeBase::marksTableDirty(std::initializer_list<NodeParameterBase*> parameters) {
    for (NodeParameterBase* parameter : parameters) {
        // The callback captures this, so it relies on the parameters not outliving this object.
        parameter->whenChanged([this] { lutDirty = true; });
    }
}

// ---- LogK ----

LogKEncodingNodeBase::LogKEncodingNodeBase(ParameterList& list,
                                           const CurveParameterTables::Table& table,
                                           const ElementIdHashedString& id)
    : CurveNodeBase(list, table, id) {
    // The record starts as the built-in one, not as its rounded default texts.
    blackOffset = logKParametersTorva.blackOffset;
    blackSignal = logKParametersTorva.blackSignal;
    nominalSpeed = logKParametersTorva.nominalSpeed;
    midGraySignal = logKParametersTorva.midGraySignal;
    encodingOffset = logKParametersTorva.encodingOffset;
    encodingGain = logKParametersTorva.encodingGain;
    // lutDirty already starts true, so whether these assignments reach the callbacks registered
    // next does not change the first generation.
    marksTableDirty({&preset, &blackOffset, &blackSignal, &nominalSpeed, &midGraySignal,
                     &encodingOffset, &encodingGain, &Asa});
}

LogKParameters LogKEncodingNodeBase::customParameters() const {
    // Aggregate initialisation is positional, so the fields follow the order of LogKParameters,
    // not the order in which the parameters are declared.
    return LogKParameters{nominalSpeed,  blackSignal,  blackOffset,
                          midGraySignal, encodingGain, encodingOffset};
}

LogKNodeBase::LogKNodeBase(ParameterList& list, const ElementIdHashedString& id)
    : LogKEncodingNodeBase(list, CurveParameterTables::logK(), id) {
    // Only maxValue is added here, because the encoding parameters were already registered by the
    // base constructor.
    marksTableDirty({&maxValue});
}

// Q50 and Q51 share one record. singlePrecisionAsa is evaluated as an argument, so a bad Asa
// throws before setParameters runs and the generator keeps its previous parameters.
void LogKNodeBase::generateLut() {
    const std::string& name = preset;
    LogKParameters record;
    if (name == "Torva") {
        curveDebug("LogKNodeBase::generateLut: Using preset 'Torva'");
        record = logKParametersTorva;
    } else if (name == "Q50" || name == "Q51") {
        curveDebug("LogKNodeBase::generateLut: Using preset 'Q50/Q51'");
        record = logKParametersQ50Q51;
    } else if (name == "free") {
        curveDebug("LogKNodeBase::generateLut: Using custom parameters");
        record = customParameters();
    } else {
        throw ErrorValue("invalid preset %s", name.c_str());
    }
    generator.setParameters(record, maxValue, singlePrecisionAsa(Asa));
    generator.generate();
}

// ---- ToneMapCurve ----

ToneMapCurveNodeBase::ToneMapCurveNodeBase(ParameterList& list, const ElementIdHashedString& id)
    : CurveNodeBase(list, CurveParameterTables::toneMapCurve(), id) {
    marksTableDirty({&preset, &gamma, &knee, &roll, &maxValue});
}

void ToneMapCurveNodeBase::generateLut() {
    const std::string& name = preset;
    if (name == "Torva") {
        curveDebug("ToneMapCurveNodeBase::generateLut: Using preset 'Torva'");
        // The presets fix gamma, knee and roll at 1 and ignore the node's own values; only "free"
        // reads them.
        generator.setParameters(1.0, 1.0, 1.0, maxValue);
    } else if (name == "Q50" || name == "Q51") {
        curveDebug("ToneMapCurveNodeBase::generateLut: Using preset 'Q50/Q51'");
        generator.setParameters(1.0, 1.0, 1.0, maxValue);
    } else if (name == "free") {
        curveDebug("ToneMapCurveNodeBase::generateLut: Using custom parameters");
        generator.setParameters(gamma, knee, roll, maxValue);
    } else {
        throw ErrorValue("invalid preset %s", name.c_str());
    }
    generator.generate();
}

// ---- Camera2VideoCurve ----

Camera2VideoCurveNodeBase::Camera2VideoCurveNodeBase(ParameterList& list,
                                                     const ElementIdHashedString& id)
    : LogKEncodingNodeBase(list, CurveParameterTables::camera2VideoCurve(), id) {
    marksTableDirty({&gamma, &knee, &roll, &maxValue, &lutBitDepth});
}

// Bounds the shift in generateLut to 1..16, so the table has from 2 entries (depth 1) to 65536
// entries (depth 16), and 1 << depth stays within an int.
ErrorValue Camera2VideoCurveNodeBase::checkLutBitDepth(const int& depth) {
    if (depth < 1 || depth > 16) {
        return ErrorValue("lutBitDepth %d is not supported (1 to 16)", depth);
    }
    return ErrorValue();
}

void Camera2VideoCurveNodeBase::generateLut() {
    const std::string& name = preset;
    // Computed before the preset is checked; for example, lutBitDepth 12 gives 4096 entries.
    const int depth = 1 << lutBitDepth.get();
    if (name == "Torva") {
        curveDebug("Camera2VideoCurveNodeBase::generateLut: Using preset 'Torva'");
        // Asa is passed as given here, without the single-precision rounding that the LogK base
        // applies.
        generator.setParameters(logKParametersTorva, Asa, 1.0, 1.0, 1.0, maxValue, depth);
    } else if (name == "Q50" || name == "Q51") {
        curveDebug("Camera2VideoCurveNodeBase::generateLut: Using preset 'Q50/Q51'");
        generator.setParameters(logKParametersQ50Q51, Asa, 1.0, 1.0, 1.0, maxValue, depth);
    } else if (name == "free") {
        curveDebug("Camera2VideoCurveNodeBase::generateLut: Using custom parameters");
        generator.setParameters(customParameters(), Asa, gamma, knee, roll, maxValue, depth);
    } else {
        throw ErrorValue("invalid preset %s", name.c_str());
    }
    generator.generate();
}

// ---- QLut ----

QLutNodeBase::QLutNodeBase(ParameterList& list, const ElementIdHashedString& id, uint8_t direction)
    : CurveNodeBase(list, CurveParameterTables::qLut(), id), direction_(direction) {
    marksTableDirty({&quantizationPoints, &quantizationLevels});
}

// Walks the text one comma at a time, and the last piece ends at the end of the text. For "
// 7,4095,,dump," the pieces are " 7", "4095", "" and "dump", giving values {7, 4095} and dump set
// to true. The empty piece and the trailing comma add nothing. Duplicates and order are kept as
// written.
QLutNodeBase::Parsed QLutNodeBase::parseParameterString(const std::string& text) {
    Parsed parsed;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find(',', start);
        if (end == std::string::npos) {
            end = text.size();
        }
        const std::string piece = text.substr(start, end - start);
        start = end + 1;
        if (piece.empty()) {
            continue;
        }
        if (piece == "dump") {
            parsed.dump = true;
            continue;
        }
        char* rest = nullptr;
        // Cleared first so that an ERANGE below can only come from this conversion.
        errno = 0;
        const unsigned long long value = std::strtoull(piece.c_str(), &rest, 10);
        const bool digitsFollowBlanks = piece.find_first_not_of(" \t\n\v\f\r") != std::string::npos;
        // strtoull skips leading blanks but not trailing ones. So "12 " leaves a blank in rest and
        // is refused, and a piece made only of blanks converts nothing.
        if (rest == piece.c_str() || *rest != '\0' || !digitsFollowBlanks) {
            throw ErrorValue("invalid Q-Lut parameter string '%s' ('%s' is not an integer)",
                             text.c_str(), piece.c_str());
        }
        // A minus sign wraps to a large value, so it is reported as out of bounds.
        if (errno == ERANGE || value > 65535 || piece.find('-') != std::string::npos) {
            throw ErrorValue("invalid Q-Lut parameter string '%s' ('%s' out of bounds)",
                             text.c_str(), piece.c_str());
        }
        // Values are at most 65535 at this point, so the narrowing is exact.
        parsed.values.push_back(static_cast<uint32_t>(value));
    }
    return parsed;
}

bool QLutNodeBase::generateLut() {
    // Both texts are parsed before the generator is touched, so a throw from either one leaves the
    // previous parameters and table in place.
    Parsed levels = parseParameterString(quantizationLevels);
    Parsed points = parseParameterString(quantizationPoints);
    generator.setParameters(std::move(points.values), std::move(levels.values), direction_ == 1);
    generator.generate();
    return levels.dump || points.dump;
}

std::string QLutNodeBase::dumpFileName() const {
    // For points "0,4095" and direction 1, this gives "0,4095-16to12.lut".
    return quantizationPoints.get() + (direction_ == 1 ? "-16to12" : "-12to16") + ".lut";
}

// Deciphers the stored switch name once, on the first call, with the built-in key. Any failure
// yields an empty name, which dumpTable treats as no folder.
const std::string& curveDumpSwitchName() {
    static const std::string name = [] {
        CryptKey key;
        std::string text;
        if (key.fromKeyStore(OxelCryptography::builtinKeyStore()).isError() ||
            decipherResource(text, StoredResources::curveDumpSwitch, key).isError()) {
            return std::string();
        }
        return text;
    }();
    return name;
}

void QLutNodeBase::dumpTable() const {
    const std::string& switchName = curveDumpSwitchName();
    const char* folder = switchName.empty() ? nullptr : std::getenv(switchName.c_str());
    const std::string name = dumpFileName();
    if (folder == nullptr || *folder == '\0') {
        curveWarning("%s: Q-Lut dump of '%s' asked for, but no dump folder is set",
                     nodeId_.toString().c_str(), name.c_str());
        return;
    }
    std::string path = folder;
    // path is not empty here, because an empty folder returned above, so back() is valid. A slash
    // is added only when one is missing.
    if (path.back() != '/') {
        path += '/';
    }
    path += name;
    OutputFile file;
    if (file.open(path) != OutputFile::Opening::Opened) {
        curveWarning("%s: could not open \"%s\": %s", nodeId_.toString().c_str(), path.c_str(),
                     file.reason().c_str());
        return;
    }
    // A zero result from writeToStream counts as written. close is still attempted after a failed
    // write, and either failure warns with the file's reason.
    const bool written = generator.getLut().writeToStream(file.stream(), false) == 0;
    if (!file.close() || !written) {
        curveWarning("%s: could not write \"%s\": %s", nodeId_.toString().c_str(), path.c_str(),
                     file.reason().c_str());
    }
}
