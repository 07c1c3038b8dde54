#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "framework/NodePluginInterface.h"
#include "framework/NodeTypeInterface.h"

// One parameter row of a colour node type, as the node declares it: the
// parameter name of the graph descriptions, the message it is delivered as,
// its value type, the default the plug-in reports (none: no default) and its
// allowed values.
struct ColorParameterRow {
    std::string parameter;
    std::string message;
    uint32_t type;
    std::optional<std::string> defaultText;
    std::vector<std::string> allowed;
};

// One of the sixteen node types, how its nodes are made and the rows read
// from a node made for that purpose.
struct ColorNodeType {
    using CreateCpu = Node* (*)(ElementIdHashedString id, const Brovik::ImgAlignment& alignment,
                                Oxel::Memory::MemAllocator* allocator);
    using CreateGpu = Node* (*)(ElementIdHashedString id, vandor::GpuContext* context);
    using Reports = bool (*)(const NodeParameterBase& parameter);

    const char* name;
    NodeVersion version;
    CreateCpu createCpu;
    // Null for a type without a GPU node ("VideoCurve").
    CreateGpu createGpu;
    // Which of the node's parameters the type lists; null: all of them.
    Reports reports = nullptr;
    std::vector<ColorParameterRow> rows = {};
};

// The "Colors" plug-in: sixteen colour node types, answered from the
// parameters their nodes declare. Every type but "VideoCurve" has a GPU node too.
class ColorNodesPlugin : public NodePluginInterface {
public:
    static const char* const kGroupName;

    // The types in the order getNodeTypes lists them.
    static const std::vector<ColorNodeType>& nodeTypes();

    int getFeatureLevel() const override { return 7; }
    std::vector<const char*> getNodeTypes() const override;
    Node* createGpuNode(const std::string& type, ElementIdHashedString id,
                        vandor::GpuContext* context) const override;
    Node* createCpuNode(const std::string& type, ElementIdHashedString id,
                        Brovik::ImgAlignment alignment,
                        Oxel::Memory::MemAllocator* allocator) const override;
    bool hasGpu(const std::string& type) const override;
    bool hasCpu(const std::string& type) const override;
    void getParameters(const std::string& type, MessageDeclarationMap& out) const override;
    const char* getParameterDescription(const std::string& type,
                                        const std::string& param) const override;
    const char* getParameterDefault(const std::string& type,
                                    const std::string& param) const override;
    std::vector<std::string> getAllowedValues(const std::string& type,
                                              const std::string& param) const override;
    void getPortNames(const std::string& type, std::vector<std::string>& inNames,
                      std::vector<std::string>& outNames) const override;
    void getVersion(const std::string& type, uint32_t& major, uint32_t& minor, uint32_t& patch,
                    uint32_t& build) const override;
    // The group: "Colors", whatever the type.
    std::vector<std::string> getDescription(const std::string& type) const override;
    bool canBeDisabled(const std::string&) const override { return true; }

private:
    static const ColorNodeType* find(const std::string& type);
    static const ColorParameterRow* findRow(const std::string& type, const std::string& param);
};
