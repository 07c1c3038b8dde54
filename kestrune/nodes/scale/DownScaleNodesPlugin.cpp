#include "nodes/scale/DownScaleNodesPlugin.h"

#include <memory>

#include "core/MemAllocator.h"
#include "framework/NodeMessage.h"
#include "nodes/scale/DownScale32CpuNode.h"
#include "nodes/scale/DownScale32GpuNode.h"
#include "nodes/scale/DownScaleCpuNode.h"
#include "nodes/scale/DownScaleFilterFileCpuNode.h"
#include "nodes/scale/DownScaleFilterFileGpuNode.h"
#include "nodes/scale/DownScaleGpuNode.h"
#include "nodes/scale/DownScaleNodeBase.h"

const char* const DownScaleNodesPlugin::kName = "Scale";

namespace {

template <class CpuNode>
Node* create(ElementIdHashedString id, const Brovik::ImgAlignment& alignment,
             Oxel::Memory::MemAllocator* allocator) {
    return new CpuNode(id, alignment, allocator);
}

template <class GpuNode>
Node* createGpu(ElementIdHashedString id, vandor::GpuContext* context) {
    return new GpuNode(id, context);
}

void inAndOut(std::vector<std::string>& inNames, std::vector<std::string>& outNames) {
    inNames.push_back("in");
    outNames.push_back("out");
}

// Read from a fresh node's declarations.
std::vector<DownScaleParameterRow> downScaleRows() {
    const DownScaleNodeBase prototype(ElementIdHashedString(DownScaleCpuNode::kType, "prototype"),
                                      Oxel::Memory::ManagedMemAllocator());
    std::vector<DownScaleParameterRow> rows;
    for (const NodeParameterBase* parameter : prototype.parameters.all()) {
        rows.push_back({parameter->parameterName(), parameter->name(), parameter->type(),
                        parameter->reportedDefault().value_or(""), parameter->allowedValues()});
    }
    return rows;
}

std::vector<DownScaleParameterRow> downScale32Rows() {
    std::vector<DownScaleParameterRow> rows;
    for (int32_t t = 0; t < DownScale32NodeBase::kTaps; ++t) {
        const std::string name = DownScale32NodeBase::kCoefficientMessage + std::to_string(t);
        rows.push_back({name,
                        name,
                        MessageTypeInt,
                        std::to_string(DownScale32NodeBase::kDefaultKernel[static_cast<size_t>(t)]),
                        {}});
    }
    rows.push_back({DownScale32NodeBase::kScaleMessage,
                    DownScale32NodeBase::kScaleMessage,
                    MessageTypeInt,
                    std::to_string(DownScale32NodeBase::kDefaultScale),
                    {}});
    return rows;
}

}  // namespace

DownScaleRowsNodeInterface::DownScaleRowsNodeInterface(std::string type, NodeVersion version,
                                                       std::vector<DownScaleParameterRow> rows,
                                                       CreateCpu createCpu, CreateGpu createGpu)
    : type_(std::move(type)),
      version_(version),
      rows_(std::move(rows)),
      createCpu_(createCpu),
      createGpu_(createGpu) {}

void DownScaleRowsNodeInterface::getPortNames(std::vector<std::string>& inNames,
                                              std::vector<std::string>& outNames) const {
    inAndOut(inNames, outNames);
}

void DownScaleRowsNodeInterface::getParameters(MessageDeclarationMap& out) const {
    for (const DownScaleParameterRow& row : rows_) {
        out[row.parameter] = MessageDeclaration(row.message, row.type);
    }
}

Node* DownScaleRowsNodeInterface::createGpuNode(ElementIdHashedString id,
                                                vandor::GpuContext* context) const {
    return createGpu_ != nullptr ? createGpu_(id, context) : nullptr;
}

Node* DownScaleRowsNodeInterface::createCpuNode(ElementIdHashedString id,
                                                Brovik::ImgAlignment alignment,
                                                Oxel::Memory::MemAllocator* allocator) const {
    return createCpu_(id, alignment, allocator);
}

const DownScaleParameterRow* DownScaleRowsNodeInterface::find(const std::string& param) const {
    for (const DownScaleParameterRow& row : rows_) {
        if (row.parameter == param) {
            return &row;
        }
    }
    return nullptr;
}

const char* DownScaleRowsNodeInterface::getParameterDefault(const std::string& param) const {
    const DownScaleParameterRow* row = find(param);
    return row != nullptr ? row->defaultText.c_str() : nullptr;
}

std::vector<std::string> DownScaleRowsNodeInterface::getAllowedValues(
    const std::string& param) const {
    const DownScaleParameterRow* row = find(param);
    return row != nullptr ? row->allowed : std::vector<std::string>();
}

const char* DownScaleRowsNodeInterface::getParameterDescription(const std::string&) const {
    return nullptr;
}

void DownScaleRowsNodeInterface::getVersion(uint32_t& major, uint32_t& minor, uint32_t& patch,
                                            uint32_t& build) const {
    major = version_[0];
    minor = version_[1];
    patch = version_[2];
    build = version_[3];
}

DownScaleNodeInterface::DownScaleNodeInterface()
    : DownScaleRowsNodeInterface(DownScaleCpuNode::kType, {1, 0, 0, 14}, downScaleRows(),
                                 create<DownScaleCpuNode>, createGpu<DownScaleGpuNode>) {}

DownScale32NodeInterface::DownScale32NodeInterface()
    : DownScaleRowsNodeInterface(DownScale32CpuNode::kType, {1, 0, 0, 3}, downScale32Rows(),
                                 create<DownScale32CpuNode>, createGpu<DownScale32GpuNode>) {}

DownScale32PresetNodeInterface::DownScale32PresetNodeInterface()
    : DownScaleRowsNodeInterface(DownScale32CpuNode::kPresetType, {1, 0, 0, 3},
                                 {{DownScale32NodeBase::kPresetMessage,
                                   DownScale32NodeBase::kPresetMessage,
                                   MessageTypeString,
                                   "",
                                   {"Q51Standard", "Q51Sharp1", "Q51Sharp2"}}},
                                 create<DownScale32CpuNode>, nullptr) {}

DownScaleFilterFileNodeInterface::DownScaleFilterFileNodeInterface()
    : NodeInterfaceConfigured(
          {NodeMessage(DownScaleFilterFileNodeBase::kFilterFileMessage, MessageTypeString, "")}) {}

std::string DownScaleFilterFileNodeInterface::getNodeType() const {
    return DownScaleFilterFileCpuNode::kType;
}

void DownScaleFilterFileNodeInterface::getPortNames(std::vector<std::string>& inNames,
                                                    std::vector<std::string>& outNames) const {
    inAndOut(inNames, outNames);
}

Node* DownScaleFilterFileNodeInterface::createGpuNode(ElementIdHashedString id,
                                                      vandor::GpuContext* context) const {
    return new DownScaleFilterFileGpuNode(id, context);
}

Node* DownScaleFilterFileNodeInterface::createCpuNode(ElementIdHashedString id,
                                                      Brovik::ImgAlignment alignment,
                                                      Oxel::Memory::MemAllocator* allocator) const {
    return new DownScaleFilterFileCpuNode(id, alignment, allocator);
}

void DownScaleFilterFileNodeInterface::getVersion(uint32_t& major, uint32_t& minor, uint32_t& patch,
                                                  uint32_t& build) const {
    major = 1;
    minor = 0;
    patch = 0;
    build = 1;
}

DownScaleNodesPlugin::DownScaleNodesPlugin() {
    addNodeInterface(std::make_unique<DownScaleNodeInterface>());
    addNodeInterface(std::make_unique<DownScale32NodeInterface>());
    addNodeInterface(std::make_unique<DownScale32PresetNodeInterface>());
    addNodeInterface(std::make_unique<DownScaleFilterFileNodeInterface>());
    name = kName;
}

DownScaleNodesPlugin::~DownScaleNodesPlugin() = default;
