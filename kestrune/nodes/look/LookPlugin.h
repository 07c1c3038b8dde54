#pragma once

#include <string>
#include <vector>

#include "framework/DeclaredNodeType.h"

// One of the four look node types: its rows are read from a node made for that
// purpose; in, out and can be disabled, in the group "Look".
class LookNodeType : public DeclaredNodeType {
public:
    LookNodeType(const char* typeName, NodeVersion typeVersion, CreateCpu cpu, CreateGpu gpu);

    std::vector<std::string> getDescription() const override;
};

// The "Look" plug-in: colour decision lists, printer lights and the look
// tone-map table, answered from the parameters their nodes declare.
class LookPlugin : public DeclaredTypesPlugin {
public:
    static const char* const kName;

    LookPlugin();

    // The types in the order getNodeTypes lists them.
    static const std::vector<LookNodeType>& nodeTypes();

    int getFeatureLevel() const override { return 7; }
};
