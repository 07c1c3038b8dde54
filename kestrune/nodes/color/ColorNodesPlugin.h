#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "framework/NodeInterface.h"
#include "framework/NodePluginByType.h"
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
// from a node made for that purpose; in, out and can be disabled.
class ColorNodeType : public NodeInterface {
public:
    using CreateCpu = Node* (*)(ElementIdHashedString id, const Brovik::ImgAlignment& alignment,
                                Oxel::Memory::MemAllocator* allocator);
    using CreateGpu = Node* (*)(ElementIdHashedString id, vandor::GpuContext* context);
    // Which of the node's parameters the type lists; null: all of them.
    using Reports = bool (*)(const NodeParameterBase& parameter);

    // createGpu is null for a type without a GPU node ("VideoCurve").
    ColorNodeType(const char* typeName, NodeVersion typeVersion, CreateCpu cpu, CreateGpu gpu,
                  Reports reported = nullptr);

    std::string getNodeType() const override { return name; }
    bool hasCpu() const override { return true; }
    bool hasGpu() const override { return createGpu != nullptr; }
    void getPortNames(std::vector<std::string>& inNames,
                      std::vector<std::string>& outNames) const override;
    void getParameters(MessageDeclarationMap& out) const override;
    Node* createGpuNode(ElementIdHashedString id, vandor::GpuContext* context) const override;
    Node* createCpuNode(ElementIdHashedString id, Brovik::ImgAlignment alignment,
                        Oxel::Memory::MemAllocator* allocator) const override;
    const char* getParameterDefault(const std::string& param) const override;
    std::vector<std::string> getAllowedValues(const std::string& param) const override;
    const char* getParameterDescription(const std::string& param) const override;
    void getVersion(uint32_t& major, uint32_t& minor, uint32_t& patch,
                    uint32_t& build) const override;
    std::vector<std::string> getDescription() const override;
    bool canBeDisabled() const override { return true; }

    const char* name;
    NodeVersion version;
    CreateCpu createCpu;
    CreateGpu createGpu;
    Reports reports;
    std::vector<ColorParameterRow> rows;

private:
    const ColorParameterRow* findRow(const std::string& param) const;
};

// The "Colors" plug-in: sixteen colour node types, answered from the
// parameters their nodes declare. Every type but "VideoCurve" has a GPU node
// too.
class ColorNodesPlugin : public NodePluginByType {
public:
    static const char* const kGroupName;

    // The types in the order getNodeTypes lists them.
    static const std::vector<ColorNodeType>& nodeTypes();

    int getFeatureLevel() const override { return 7; }
    std::vector<const char*> getNodeTypes() const override;
    // The group: "Colors", whatever the type.
    std::vector<std::string> getDescription(const std::string&) const override {
        return {kGroupName};
    }
    bool canBeDisabled(const std::string&) const override { return true; }

protected:
    const NodeInterface* findType(const std::string& type) const override;
};
