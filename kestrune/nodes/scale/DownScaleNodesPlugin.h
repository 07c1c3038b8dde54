#pragma once

#include "framework/NodePluginInterfaceConfigured.h"

// "Scale": the four downscaling node types ("DownScale", "DownScale32",
// "DownScale32Preset", "DownScaleFilterFile"), their tables read from their
// nodes' declarations.
class DownScaleNodesPlugin : public NodePluginInterfaceConfigured {
public:
    static const char* const kName;

    DownScaleNodesPlugin();
    ~DownScaleNodesPlugin() override;
};
