#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "framework/DeclaredNodeType.h"

// One of the sixteen node types: its rows are read from a node made for that
// purpose; in, out and can be disabled. The plug-in answers the group itself.
class ColorNodeType : public DeclaredNodeType {
public:
    // Which of the node's parameters the type lists; null: all of them.
    using Reports = bool (*)(const NodeParameterBase& parameter);

    // createGpu is null for a type without a GPU node ("VideoCurve").
    ColorNodeType(const char* typeName, NodeVersion typeVersion, CreateCpu cpu, CreateGpu gpu,
                  Reports reported = nullptr);

    const char* getParameterDescription(const std::string& param) const override;
};

// The "Colors" plug-in: sixteen colour node types, answered from the
// parameters their nodes declare. Every type but "VideoCurve" has a GPU node
// too.
class ColorNodesPlugin : public DeclaredTypesPlugin {
public:
    static const char* const kGroupName;

    ColorNodesPlugin();

    // The types in the order getNodeTypes lists them.
    static const std::vector<ColorNodeType>& nodeTypes();

    int getFeatureLevel() const override { return 7; }
    // The group: "Colors", whatever the type.
    std::vector<std::string> getDescription(const std::string&) const override {
        return {kGroupName};
    }
    bool canBeDisabled(const std::string&) const override { return true; }
};
