#pragma once

#include "framework/NodePluginInterface.h"

// The tap nodes of a graph: "Viewer" (an image), "ValueViewer" (a double),
// "ValueVectorViewer" (pairs of doubles) and "ValueDataViewer" (a value
// table), each handing its input on at "out" for a render target to read.
class ViewerPlugin : public NodePluginInterface {
public:
    int getFeatureLevel() const override { return 5; }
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
    void getPortNames(const std::string& type, std::vector<std::string>& inNames,
                      std::vector<std::string>& outNames) const override;
    void getVersion(const std::string& type, uint32_t& major, uint32_t& minor, uint32_t& patch,
                    uint32_t& build) const override;
    std::vector<std::string> getDescription(const std::string& type) const override;
};
