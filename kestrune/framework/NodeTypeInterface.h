#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "framework/NodeImgProcMonadic.h"
#include "framework/NodeInterface.h"

// Major, minor, patch, build.
using NodeVersion = std::array<uint32_t, 4>;

// The answers of a plug-in for a CPU node type built on the node bases. Port
// names, parameters with their defaults and allowed values, and whether the
// type can be disabled are read once from a node built for that purpose, so
// they come from the node type's own declarations. NodeType is built from
// (id, alignment, allocator) and its constructor has no other effect. A type
// with a GPU twin names it as GpuNodeType, built from (id, GPU context); the
// twin declares the same parameters and ports.
template <class NodeType, class GpuNodeType = void>
class NodeTypeInterface : public NodeInterfaceConfigured {
public:
    explicit NodeTypeInterface(std::string type = NodeType::kType, NodeVersion version = {},
                               std::vector<std::string> description = {})
        : type_(std::move(type)), version_(version), description_(std::move(description)) {
        const NodeType prototype(ElementIdHashedString(type_, "prototype"), Brovik::ImgAlignment(),
                                 nullptr);
        for (const NodeParameterBase* parameter : prototype.parameters.all()) {
            NodeMessage reported = parameter->declaration();
            if (parameter->reportedDefault()) {
                reported.text = *parameter->reportedDefault();
            } else {
                withoutDefault_.insert(reported.name);
            }
            addParameter(reported);
            allowedValues_[parameter->name()] = parameter->allowedValues();
        }
        prototype.getPortNames(inNames_, outNames_);
        if constexpr (std::is_base_of<NodeImgProcMonadic, NodeType>::value) {
            canDisable_ = prototype.canDisable;
        }
    }

    std::string getNodeType() const override { return type_; }
    bool hasCpu() const override { return true; }
    bool hasGpu() const override { return !std::is_void<GpuNodeType>::value; }
    Node* createGpuNode(ElementIdHashedString id, vandor::GpuContext* context) const override {
        if constexpr (std::is_void<GpuNodeType>::value) {
            return nullptr;
        } else {
            return new GpuNodeType(id, context);
        }
    }
    void getPortNames(std::vector<std::string>& inNames,
                      std::vector<std::string>& outNames) const override {
        inNames.insert(inNames.end(), inNames_.begin(), inNames_.end());
        outNames.insert(outNames.end(), outNames_.begin(), outNames_.end());
    }
    Node* createCpuNode(ElementIdHashedString id, Brovik::ImgAlignment alignment,
                        Oxel::Memory::MemAllocator* allocator) const override {
        return new NodeType(id, alignment, allocator);
    }
    // The default the declaration reports, which may differ from the value a
    // node starts with; null for a parameter reported without one.
    const char* getParameterDefault(const std::string& param) const override {
        return withoutDefault_.count(param) != 0
                   ? nullptr
                   : NodeInterfaceConfigured::getParameterDefault(param);
    }
    std::vector<std::string> getAllowedValues(const std::string& param) const override {
        const auto found = allowedValues_.find(param);
        return found == allowedValues_.end() ? std::vector<std::string>() : found->second;
    }
    void getVersion(uint32_t& major, uint32_t& minor, uint32_t& patch,
                    uint32_t& build) const override {
        major = version_[0];
        minor = version_[1];
        patch = version_[2];
        build = version_[3];
    }
    std::vector<std::string> getDescription() const override { return description_; }
    bool canBeDisabled() const override { return canDisable_; }

protected:
    // Reports `table` in place of the parameters the node declares.
    void reportTable(const std::vector<NodeMessage>& table) {
        parameters.clear();
        withoutDefault_.clear();
        for (const NodeMessage& entry : table) {
            addParameter(entry);
        }
    }

private:
    std::string type_;
    NodeVersion version_;
    std::vector<std::string> description_;
    std::vector<std::string> inNames_;
    std::vector<std::string> outNames_;
    std::map<std::string, std::vector<std::string>> allowedValues_;
    std::set<std::string> withoutDefault_;
    bool canDisable_ = false;
};
