#include "nodes/scale/DownScaleNodesPlugin.h"

#include <memory>

#include "core/MemAllocator.h"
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

// The rows of the parameters a type lists, read from a fresh node's declarations.
std::vector<DownScaleParameterRow> rowsOf(const ParameterList& parameters,
                                          bool (*lists)(const NodeParameterBase&) = nullptr) {
    std::vector<DownScaleParameterRow> rows;
    for (const NodeParameterBase* parameter : parameters.all()) {
        if (lists == nullptr || lists(*parameter)) {
            rows.push_back({parameter->parameterName(), parameter->name(), parameter->type(),
                            parameter->reportedDefault().value_or(""), parameter->allowedValues()});
        }
    }
    return rows;
}

std::vector<DownScaleParameterRow> downScaleRows() {
    const DownScaleNodeBase prototype(ElementIdHashedString(DownScaleCpuNode::kType, "prototype"),
                                      Oxel::Memory::ManagedMemAllocator());
    return rowsOf(prototype.parameters);
}

// "DownScale32" and "DownScale32Preset" make the same node; each lists its own messages.
bool isPreset(const NodeParameterBase& parameter) {
    return parameter.name() == DownScale32NodeBase::kPresetMessage;
}
bool isKernel(const NodeParameterBase& parameter) {
    return !isPreset(parameter);
}

std::vector<DownScaleParameterRow> downScale32Rows(bool (*lists)(const NodeParameterBase&)) {
    const DownScale32NodeBase prototype(
        ElementIdHashedString(DownScale32CpuNode::kType, "prototype"));
    return rowsOf(prototype.parameters, lists);
}

std::vector<DownScaleParameterRow> filterFileRows() {
    const DownScaleFilterFileNodeBase prototype(
        ElementIdHashedString(DownScaleFilterFileCpuNode::kType, "prototype"));
    return rowsOf(prototype.parameters);
}

}  // namespace

DownScaleRowsNodeInterface::DownScaleRowsNodeInterface(std::string type, NodeVersion version,
                                                       std::vector<DownScaleParameterRow> rows,
                                                       CreateCpu createCpu, CreateGpu createGpu,
                                                       bool canDisable)
    : type_(std::move(type)),
      version_(version),
      rows_(std::move(rows)),
      createCpu_(createCpu),
      createGpu_(createGpu),
      canDisable_(canDisable) {}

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

DownScaleNodesPlugin::DownScaleNodesPlugin() {
    addNodeInterface(std::make_unique<DownScaleRowsNodeInterface>(
        DownScaleCpuNode::kType, NodeVersion{1, 0, 0, 14}, downScaleRows(),
        create<DownScaleCpuNode>, createGpu<DownScaleGpuNode>));
    addNodeInterface(std::make_unique<DownScaleRowsNodeInterface>(
        DownScale32CpuNode::kType, NodeVersion{1, 0, 0, 3}, downScale32Rows(isKernel),
        create<DownScale32CpuNode>, createGpu<DownScale32GpuNode>));
    addNodeInterface(std::make_unique<DownScaleRowsNodeInterface>(
        DownScale32CpuNode::kPresetType, NodeVersion{1, 0, 0, 3}, downScale32Rows(isPreset),
        create<DownScale32CpuNode>, nullptr));
    addNodeInterface(std::make_unique<DownScaleRowsNodeInterface>(
        DownScaleFilterFileCpuNode::kType, NodeVersion{1, 0, 0, 1}, filterFileRows(),
        create<DownScaleFilterFileCpuNode>, createGpu<DownScaleFilterFileGpuNode>, true));
    name = kName;
}

DownScaleNodesPlugin::~DownScaleNodesPlugin() = default;
