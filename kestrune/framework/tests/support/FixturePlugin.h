#pragma once

#include "framework/NodePluginInterfaceConfigured.h"

namespace kestrune_test {

// The plug-in "Fixtures" with the CPU node types "Gain", "Source" and "Sum"
// (version 1.0.0.0 each; only "Gain" can be disabled). It reports the given
// feature level and counts its destruction in *deletions when given.
class FixturePlugin : public NodePluginInterfaceConfigured {
public:
    static const char* const kName;

    explicit FixturePlugin(int featureLevel = 7, int* deletions = nullptr);
    ~FixturePlugin() override;

    int getFeatureLevel() const override { return featureLevel_; }

private:
    int featureLevel_;
    int* deletions_;
};

}  // namespace kestrune_test
