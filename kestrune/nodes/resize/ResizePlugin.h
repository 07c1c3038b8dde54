#pragma once

#include <string>
#include <vector>

#include "framework/DeclaredNodeType.h"

// The plug-in of "resample" (output size in pixels) and "ResampleByScale"
// (output size as a fraction of the input), one node class for both. Its
// types' tables are read from the node's declarations.
class NodeImgProcResizePlugin : public DeclaredTypesPlugin {
public:
    static const char* const kSizeType;
    static const char* const kScaleType;

    NodeImgProcResizePlugin();

    int getFeatureLevel() const override { return 3; }
    // "in" and "out", whatever the type name.
    void getPortNames(const std::string& type, std::vector<std::string>& inNames,
                      std::vector<std::string>& outNames) const override;
};
