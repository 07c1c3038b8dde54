/*
 * Writes version-3 curve tables as text LUT files, one file per exposure index or per colour
 * space. Each public writer builds one generator on the heap and reuses it for every file.
 * writeTable runs the setter passed to it, generates, and hands the table to writeTableFile. A
 * thrown ErrorValue is caught and returned, the loop stops at the first failure, and the files
 * already written stay on disk.
 */
#include "nodes/curves/CurveTableFiles.h"

#include <memory>

#include "core/OutputFile.h"
#include "nodes/curves/CurveNodeBases.h"
#include "nodes/curves/LutGenerators.h"

namespace CurveTableFiles {

const std::vector<int>& exposureIndices() {
    // 631 indices, from 50 to 3200 in steps of 5, built once on the first call.
    static const std::vector<int> indices = [] {
        std::vector<int> all;
        for (int e = 50; e <= 3200; e += 5) {
            all.push_back(e);
        }
        return all;
    }();
    return indices;
}

}  // namespace CurveTableFiles

namespace {

// The table's text form. A name that holds something else than a regular
// file (a link, a FIFO, a device) is left as it is, with a warning: the other
// tables are still wanted, and the decoder that asked for them goes on.
ErrorValue writeTableFile(const LutGenerator::Table& table, const std::string& name) {
    OutputFile file;
    switch (file.open(name)) {
        case OutputFile::Opening::Opened:
            break;
        case OutputFile::Opening::NotRegular:
            // An empty ErrorValue is success, so the caller's loop goes on to the next file.
            curveWarning("curve table '%s' not written: %s", name.c_str(), file.refusal().c_str());
            return ErrorValue();
        case OutputFile::Opening::NotOpened:
            return ErrorValue("failed to write lut file '%s': %s", name.c_str(),
                              file.reason().c_str());
    }
    const bool written = table.writeToStream(file.stream(), false) == 0;
    // close is tried even when the write failed, and a failed close counts as a failed write;
    // either way the message carries the file's reason. A zero return from writeToStream is taken
    // as success.
    if (!file.close() || !written) {
        return ErrorValue("failed to write lut file '%s': %s", name.c_str(), file.reason().c_str());
    }
    return ErrorValue();
}

// Generates with `setUp` and writes; a thrown failure becomes the result.
template <class Generator, class SetUp>
ErrorValue writeTable(Generator& generator, SetUp setUp, const std::string& name) {
    // Only ErrorValue is caught; any other exception leaves the writer.
    try {
        setUp(generator);
        generator.generate();
        return writeTableFile(generator.getLut(), name);
    } catch (const ErrorValue& failure) {
        return failure;
    }
}

}  // namespace

ErrorValue writeLogKv3Tables(const std::string& prefix) {
    return writeLogKv3Tables(prefix, CurveTableFiles::exposureIndices());
}

ErrorValue writeLogKv3Tables(const std::string& prefix, const std::vector<int>& exposureIndices) {
    // One generator serves all indices; each setUp sets every parameter again, so nothing carries
    // over from the previous file.
    const auto generator = std::make_unique<LogKv3Generator>();
    for (int e : exposureIndices) {
        // %04d pads the index: prefix "out/" and index 50 give "out/LogKv3_0050_asa.lut". The
        // index reaches the generator as a float.
        const ErrorValue written = writeTable(
            *generator,
            [e](LogKv3Generator& g) {
                g.setParameters(logKv3ParametersTorva, 65535, static_cast<float>(e));
            },
            formatString("%sLogKv3_%04d_asa.lut", prefix.c_str(), e));
        if (written.isError()) {
            return written;
        }
    }
    return ErrorValue();
}

ErrorValue writeGammaCurveV3Tables(const std::string& prefix) {
    const auto generator = std::make_unique<GammaCurveV3Generator>();
    // These are the two names setColourSpace knows. The file name takes the same text, and ITU709
    // is written first.
    for (const char* space : {"ITU709", "P3"}) {
        const ErrorValue written = writeTable(
            *generator, [space](GammaCurveV3Generator& g) { g.setColourSpace(space, 65535); },
            formatString("%sGammaCurveV3_%s.lut", prefix.c_str(), space));
        if (written.isError()) {
            return written;
        }
    }
    return ErrorValue();
}

ErrorValue writeToneMapCurveV3Tables(const std::string& prefix) {
    return writeToneMapCurveV3Tables(prefix, CurveTableFiles::exposureIndices());
}

ErrorValue writeToneMapCurveV3Tables(const std::string& prefix,
                                     const std::vector<int>& exposureIndices) {
    const auto generator = std::make_unique<ToneMapCurveV3Generator>();
    for (int e : exposureIndices) {
        const ErrorValue written = writeTable(
            *generator,
            [e](ToneMapCurveV3Generator& g) {
                // Knee 1.0 and shoulder 2.0 match the toneMapCurveV3 defaults. The null look table
                // makes the generator evaluate its tone curve instead of reading a table.
                g.setParameters(1.0, 2.0, e, logKv3ParametersTorva, 65535, nullptr);
            },
            formatString("%sToneMapCurveV3_%04d_asa.lut", prefix.c_str(), e));
        if (written.isError()) {
            return written;
        }
    }
    return ErrorValue();
}

ErrorValue writeCamera2VideoCurveV3Tables(const std::string& prefix) {
    return writeCamera2VideoCurveV3Tables(prefix, CurveTableFiles::exposureIndices());
}

ErrorValue writeCamera2VideoCurveV3Tables(const std::string& prefix,
                                          const std::vector<int>& exposureIndices) {
    const auto generator = std::make_unique<Camera2VideoCurveV3Generator>();
    for (int e : exposureIndices) {
        const ErrorValue written = writeTable(
            *generator,
            [e](Camera2VideoCurveV3Generator& g) {
                // Depth 65536 is the largest value setDepth takes and equals the generator's
                // starting depth, so the table is not resized.
                g.setParameters(logKv3ParametersTorva, e, 1.0, 2.0, 65535, 65536);
            },
            formatString("%sCamera2VideoCurveV3_%04d_asa.lut", prefix.c_str(), e));
        if (written.isError()) {
            return written;
        }
    }
    return ErrorValue();
}
