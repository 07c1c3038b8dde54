#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "framework/NodePluginInterface.h"
#include "framework/NodeTypeInterface.h"

// One parameter row of a colour node type: the parameter name of the graph
// descriptions, the message it is delivered as, its value type, its default
// text (null: none) and its allowed values.
struct ColorParameterRow {
    enum class Allowed { Any, ThreadingModels, BayerPatterns };

    const char* parameter;
    const char* message;
    uint32_t type;
    const char* defaultText;
    Allowed allowed = Allowed::Any;
};

// One of the sixteen node types, with its rows and how its nodes are made.
struct ColorNodeType {
    using CreateCpu = Node* (*)(ElementIdHashedString id, const Brovik::ImgAlignment& alignment,
                                Oxel::Memory::MemAllocator* allocator);
    using CreateGpu = Node* (*)(ElementIdHashedString id, vandor::GpuContext* context);

    const char* name;
    NodeVersion version;
    std::vector<ColorParameterRow> rows;
    CreateCpu createCpu;
    // Null for a type without a GPU node ("VideoCurve").
    CreateGpu createGpu;
};

// The "Colors" plug-in: sixteen colour node types, answered from one fixed
// table. Every type but "VideoCurve" has a GPU node too.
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
