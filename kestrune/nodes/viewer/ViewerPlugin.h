#pragma once

#include "framework/NodePluginByType.h"

// The tap nodes of a graph: "Viewer" (an image), "ValueViewer" (a double),
// "ValueVectorViewer" (pairs of doubles) and "ValueDataViewer" (a value
// table), each handing its input on at "out" for a render target to read.
// None has parameters.
class ViewerPlugin : public NodePluginByType {
public:
    int getFeatureLevel() const override { return 5; }
    std::vector<const char*> getNodeTypes() const override;
    // "Viewer", whatever the type.
    std::vector<std::string> getDescription(const std::string&) const override {
        return {"Viewer"};
    }

protected:
    const NodeInterface* findType(const std::string& type) const override;
};
