#pragma once

#include <string>

#include "core/ZMlut.h"
#include "nodes/color/ColorParameterBase.h"
#include "nodes/curves/LutGenerators.h"

// "TorvaLookToneMapLut": one 65536-entry table, the camera's default tone map
// for the exposure index ("CameraDefault") or a LUT file ("File").
class TorvaLookToneMapLutNodeBase : public ColorParameterBase {
public:
    using Lut = ZMlut<unsigned short>;

    TorvaLookToneMapLutNodeBase(ParameterList& list, const ElementIdHashedString& id);

    // Builds the table of the current parameters; throws ErrorValue and then
    // keeps the previous table.
    void generateLut();
    // The table in use; throws "no lut" before the first successful build.
    const Lut& getLut() const;
    // A file's table as 65536 entries a channel: a 65536-entry table as it
    // is, a shorter one (2 entries or more) interpolated and scaled from
    // 0..depth-1 to 0..65535. Throws ErrorValue for other depths.
    static void tableFromFile(const Lut& file, Lut& table);

    NodeParameter<std::string> mode;
    NodeParameter<int> asa;
    NodeParameter<std::string> lutFile;
    bool lutDirty = true;

private:
    ToneMapCurveV3Generator toneMapGenerator_;
    Lut fileLut_;
    Lut workLut_;
    const Lut* currentLut_ = nullptr;
};
