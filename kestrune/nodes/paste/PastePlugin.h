#pragma once

#include <string>
#include <vector>

#include "framework/DeclaredNodeType.h"

// "Combine Images": the node types "Paste" and "Overlay", each on the CPU and
// the GPU, their tables read from the nodes' declarations.
class PasteNodesPlugin : public DeclaredTypesPlugin {
public:
    static const char* const kPasteType;
    static const char* const kOverlayType;

    PasteNodesPlugin();

    int getFeatureLevel() const override { return 5; }
    // "Combine Images", whatever the type name.
    std::vector<std::string> getDescription(const std::string&) const override {
        return {"Combine Images"};
    }
};
