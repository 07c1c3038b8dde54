/*
 * Builds the look node's tone-map table from three parameters. The mode chooses between a camera
 * tone map generated for the exposure index and a table read from a LUT file. A change to any of
 * the three parameters marks the table dirty. The CPU node then calls generateLut, which points
 * currentLut_ either at the generator's table or at workLut_, and getLut returns whichever was
 * chosen last.
 */
#include "nodes/look/TorvaLookToneMapLutNodeBase.h"

#include "nodes/curves/CurveMath.h"
#include "nodes/curves/CurveNodeBases.h"
#include "nodes/look/LookParameterTables.h"

namespace {

const std::string& initial(const char* name) {
    return LookParameterTables::defaultText(LookParameterTables::toneMapLut(), name);
}

// Text LUT files, binary ones and look XML files are all accepted.
constexpr int32_t kAnyLutFile = 2;
constexpr int32_t kThroughCache = 1;

}  // namespace

TorvaLookToneMapLutNodeBase::TorvaLookToneMapLutNodeBase(ParameterList& list,
                                                         const ElementIdHashedString& id)
    : ColorParameterBase(id, UnknownText::Empty),
      mode(list, "mode", initial("mode"), NodeParameter<std::string>::Check(),
           {"CameraDefault", "File"}),
      asa(list, "Asa", initial("Asa")),
      lutFile(list, "LutFile", initial("LutFile")) {
    for (NodeParameterBase* parameter :
         std::initializer_list<NodeParameterBase*>{&mode, &asa, &lutFile}) {
        // Every change, whatever its value, only sets lutDirty; the table is built at the next
        // frame, not here.
        parameter->whenChanged([this] { lutDirty = true; });
    }
    answers({&mode, &asa, &lutFile});
}

void TorvaLookToneMapLutNodeBase::tableFromFile(const Lut& file, Lut& table) {
    const uint32_t depth = file.depth();
    // A full-depth table is copied unchanged, with no scaling.
    if (depth == 65536) {
        const ErrorValue copied = table.assign(&file);
        if (copied.isError()) {
            throw copied;
        }
        return;
    }
    // One entry gives no range to scale from (the factor would divide by zero).
    if (depth < 2 || depth > 65536 || file.channels() < 1) {
        throw ErrorValue("luts with %d values are not supported", static_cast<int>(depth));
    }
    // The table is first interpolated to 65536 entries. Its values still lie in the file's range
    // 0..depth-1 until they are scaled below.
    const ErrorValue interpolated = table.interpolate(file, 65536, 1);
    if (interpolated.isError()) {
        throw interpolated;
    }
    // Example: a 1024-entry file gives a factor of 65535/1023, about 64.06. An entry of 1023
    // scales to 65535, and an entry of 512 gives 32799.5, which is truncated to 32799. Anything at
    // or above 65535 is held there.
    const double factor = 65535.0 / (depth - 1);
    for (uint32_t c = 0; c < table.channels(); ++c) {
        unsigned short* entries = table.channel(c);
        for (uint32_t i = 0; i < table.depth(); ++i) {
            const double scaled = entries[i] * factor;
            entries[i] = static_cast<unsigned short>(scaled < 65535.0 ? scaled : 65535.0);
        }
    }
}

void TorvaLookToneMapLutNodeBase::generateLut() {
    const std::string& preset = mode;
    if (preset == "CameraDefault") {
        checkVersion3Asa(asa);
        curveDebug("TorvaLookToneMapLutNodeBase::generateLut: Using preset 'CameraDefault %d ASA'",
                   asa.get());
        toneMapGenerator_.setParameters(1.0, 2.0, asa, logKv3ParametersTorva, 65535, nullptr);
        toneMapGenerator_.generate();
        // This table lives inside the generator, so it changes whenever the generator builds
        // again.
        currentLut_ = &toneMapGenerator_.getLut();
        return;
    }
    if (preset == "File") {
        const std::string& name = lutFile;
        if (name.empty()) {
            throw ErrorValue("not lut file specified");
        }
        const ErrorValue read = fileLut_.readFile(name, kAnyLutFile, kThroughCache);
        if (read.isError()) {
            throw read;
        }
        // The file is converted into a local table first, so an error thrown by tableFromFile
        // leaves workLut_ and the table in use untouched.
        Lut table;
        tableFromFile(fileLut_, table);
        const ErrorValue kept = workLut_.assign(&table);
        if (kept.isError()) {
            throw kept;
        }
        currentLut_ = &workLut_;
        return;
    }
    // Any other mode throws, and currentLut_ keeps pointing at its previous table.
    throw ErrorValue("invalid preset %s", preset.c_str());
}

const TorvaLookToneMapLutNodeBase::Lut& TorvaLookToneMapLutNodeBase::getLut() const {
    // currentLut_ is set only at the end of a successful build, so a node whose first build failed
    // still has no table.
    if (currentLut_ == nullptr) {
        throw ErrorValue("no lut");
    }
    return *currentLut_;
}
