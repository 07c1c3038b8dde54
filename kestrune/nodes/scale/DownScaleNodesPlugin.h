#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "framework/NodeInterface.h"
#include "framework/NodePluginInterfaceConfigured.h"
#include "framework/NodeTypeInterface.h"

// One parameter row: the parameter's name, the message that carries it, the
// value type, the default text and the allowed values (empty: free).
struct DownScaleParameterRow {
    std::string parameter;
    std::string message;
    uint32_t type;
    std::string defaultText;
    std::vector<std::string> allowed;
};

// A downscaling node type described by its rows, which are read from a fresh
// node's declarations; a type without a GPU maker has no GPU node.
class DownScaleRowsNodeInterface : public NodeInterface {
public:
    using CreateCpu = Node* (*)(ElementIdHashedString id, const Brovik::ImgAlignment& alignment,
                                Oxel::Memory::MemAllocator* allocator);
    using CreateGpu = Node* (*)(ElementIdHashedString id, vandor::GpuContext* context);

    DownScaleRowsNodeInterface(std::string type, NodeVersion version,
                               std::vector<DownScaleParameterRow> rows, CreateCpu createCpu,
                               CreateGpu createGpu, bool canDisable = false);

    std::string getNodeType() const override { return type_; }
    bool hasCpu() const override { return true; }
    bool hasGpu() const override { return createGpu_ != nullptr; }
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
    std::vector<std::string> getDescription() const override { return {}; }
    bool canBeDisabled() const override { return canDisable_; }

    const std::vector<DownScaleParameterRow>& rows() const { return rows_; }

private:
    const DownScaleParameterRow* find(const std::string& param) const;

    std::string type_;
    NodeVersion version_;
    std::vector<DownScaleParameterRow> rows_;
    CreateCpu createCpu_;
    CreateGpu createGpu_;
    bool canDisable_;
};

// "Scale": the four downscaling node types ("DownScale", "DownScale32",
// "DownScale32Preset", "DownScaleFilterFile").
class DownScaleNodesPlugin : public NodePluginInterfaceConfigured {
public:
    static const char* const kName;

    DownScaleNodesPlugin();
    ~DownScaleNodesPlugin() override;
};
