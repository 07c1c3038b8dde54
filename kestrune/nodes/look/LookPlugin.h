#pragma once

#include <map>
#include <string>
#include <vector>

#include "framework/NodeInterface.h"
#include "framework/NodePluginInterfaceConfigured.h"
#include "framework/NodeTypeInterface.h"
#include "nodes/look/LookParameterTables.h"

// The answers of one look node type, from its parameter table.
class LookNodeInterface : public NodeInterfaceConfigured {
public:
    using CreateCpu = Node* (*)(ElementIdHashedString id, const Brovik::ImgAlignment& alignment,
                                Oxel::Memory::MemAllocator* allocator);
    using CreateGpu = Node* (*)(ElementIdHashedString id, vandor::GpuContext* context);
    using AllowedValues = std::map<std::string, std::vector<std::string>>;

    LookNodeInterface(std::string type, NodeVersion version,
                      const LookParameterTables::Table& table, AllowedValues allowed,
                      CreateCpu createCpu, CreateGpu createGpu);

    std::string getNodeType() const override { return type_; }
    bool hasCpu() const override { return true; }
    bool hasGpu() const override { return true; }
    void getPortNames(std::vector<std::string>& inNames,
                      std::vector<std::string>& outNames) const override;
    // A new CPU node; throws ErrorValue for an invalid alignment.
    Node* createCpuNode(ElementIdHashedString id, Brovik::ImgAlignment alignment,
                        Oxel::Memory::MemAllocator* allocator) const override;
    Node* createGpuNode(ElementIdHashedString id, vandor::GpuContext* context) const override;
    std::vector<std::string> getAllowedValues(const std::string& param) const override;
    void getVersion(uint32_t& major, uint32_t& minor, uint32_t& patch,
                    uint32_t& build) const override;
    bool canBeDisabled() const override { return true; }

private:
    std::string type_;
    NodeVersion version_;
    AllowedValues allowed_;
    CreateCpu createCpu_;
    CreateGpu createGpu_;
};

class ColorDecisionListNodeInterface : public LookNodeInterface {
public:
    ColorDecisionListNodeInterface();
};
class ColorDecisionListNodeInterfaceVyd : public LookNodeInterface {
public:
    ColorDecisionListNodeInterfaceVyd();
};
class PrinterLightsNodeInterface : public LookNodeInterface {
public:
    PrinterLightsNodeInterface();
};
class TorvaLookToneMapLutNodeInterface : public LookNodeInterface {
public:
    TorvaLookToneMapLutNodeInterface();
};

// The "Look" plug-in: colour decision lists, printer lights and the look
// tone-map table.
class LookPlugin : public NodePluginInterfaceConfigured {
public:
    static const char* const kName;

    LookPlugin();
    ~LookPlugin() override;
};
