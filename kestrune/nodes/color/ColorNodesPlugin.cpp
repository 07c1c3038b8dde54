#include "nodes/color/ColorNodesPlugin.h"

#include <memory>

#include "framework/NodeImgProc.h"
#include "nodes/color/ColorAdjustmentCpuNodes.h"
#include "nodes/color/ColorAdjustmentGpuNodes.h"
#include "nodes/color/ColorBalanceCpuNodes.h"
#include "nodes/color/ColorBalanceGpuNodes.h"
#include "nodes/color/ColorMatrixCpuNodes.h"
#include "nodes/color/ColorMatrixGpuNodes.h"

const char* const ColorNodesPlugin::kGroupName = "Colors";

namespace {

using Row = ColorParameterRow;

template <class CpuNode>
Node* create(ElementIdHashedString id, const Brovik::ImgAlignment& alignment,
             Oxel::Memory::MemAllocator* allocator) {
    return new CpuNode(id, alignment, allocator);
}

template <class GpuNode>
Node* createGpu(ElementIdHashedString id, vandor::GpuContext* context) {
    return new GpuNode(id, context);
}

// "ColorOffset" lists the one offset for all three channels, "ColorOffsetRGB"
// the three others, though both make the same node.
bool reportsAllOffsets(const NodeParameterBase& parameter) {
    return parameter.name() == ColorOffsetNodeBase::kAllOffsetsMessage;
}
bool reportsChannelOffsets(const NodeParameterBase& parameter) {
    return !reportsAllOffsets(parameter);
}

std::vector<ColorNodeType> withRows(std::vector<ColorNodeType> types) {
    for (ColorNodeType& type : types) {
        const std::unique_ptr<Node> prototype(type.createCpu(
            ElementIdHashedString(type.name, "prototype"), Brovik::ImgAlignment(), nullptr));
        for (const NodeParameterBase* parameter :
             dynamic_cast<const NodeImgProc&>(*prototype).parameters.all()) {
            if (type.reports == nullptr || type.reports(*parameter)) {
                type.rows.push_back(Row{parameter->parameterName(), parameter->name(),
                                        parameter->type(), parameter->reportedDefault(),
                                        parameter->allowedValues()});
            }
        }
    }
    return types;
}

const char* const kOffsetDescription = "Offset added to red, green and blue. Can be negative.";

}  // namespace

const std::vector<ColorNodeType>& ColorNodesPlugin::nodeTypes() {
    static const std::vector<ColorNodeType> types = withRows({
        {"Brightness", {1, 0, 0, 4}, create<BrightnessCpuNode>, createGpu<BrightnessGpuNode>},
        {"Saturation", {1, 0, 0, 2}, create<SaturationCpuNode>, createGpu<SaturationGpuNode>},
        {"Monochrome", {1, 0, 0, 2}, create<MonochromeCpuNode>, createGpu<MonochromeGpuNode>},
        {"ColorBalance", {1, 0, 0, 4}, create<ColorBalanceCpuNode>, createGpu<ColorBalanceGpuNode>},
        {"ColorTemperature",
         {1, 0, 0, 2},
         create<ColorTemperatureCpuNode>,
         createGpu<ColorTemperatureGpuNode>},
        {"ColorOffset",
         {1, 0, 0, 3},
         create<ColorOffsetCpuNode>,
         createGpu<ColorOffsetGpuNode>,
         reportsAllOffsets},
        {"ColorOffsetRGB",
         {1, 0, 0, 3},
         create<ColorOffsetCpuNode>,
         createGpu<ColorOffsetGpuNode>,
         reportsChannelOffsets},
        {"Gamma", {1, 0, 0, 2}, create<GammaCpuNode>, createGpu<GammaGpuNode>},
        {"Gain", {1, 0, 0, 3}, create<GainCpuNode>, createGpu<GainGpuNode>},
        {"VideoCurve", {1, 0, 0, 1}, create<VideoCurveCpuNode>, nullptr},
        {"ColorMatrix", {1, 0, 0, 8}, create<ColorMatrixCpuNode>, createGpu<ColorMatrixGpuNode>},
        {"ColorMatrixAdaptive",
         {1, 0, 0, 9},
         create<AdaptiveColorMatrixCpuNode>,
         createGpu<AdaptiveColorMatrixGpuNode>},
        {"ColorMatrixAdaptiveGainOffs",
         {1, 0, 0, 4},
         create<AdaptiveColorMatrixGainOffsCpuNode>,
         createGpu<AdaptiveColorMatrixGainOffsGpuNode>},
        {"HighlightDesaturation",
         {1, 0, 0, 3},
         create<HighlightDesaturationCpuNode>,
         createGpu<HighlightDesaturationGpuNode>},
        {"BayerColorBalance",
         {1, 0, 0, 3},
         create<BayerColorBalanceCpuNode>,
         createGpu<BayerColorBalanceGpuNode>},
        {"SaturationMatrix",
         {1, 0, 0, 1},
         create<SaturationColorMatrixCpuNode>,
         createGpu<SaturationColorMatrixGpuNode>},
    });
    return types;
}

const ColorNodeType* ColorNodesPlugin::find(const std::string& type) {
    for (const ColorNodeType& entry : nodeTypes()) {
        if (type == entry.name) {
            return &entry;
        }
    }
    return nullptr;
}

const ColorParameterRow* ColorNodesPlugin::findRow(const std::string& type,
                                                   const std::string& param) {
    const ColorNodeType* entry = find(type);
    if (entry == nullptr) {
        return nullptr;
    }
    for (const ColorParameterRow& row : entry->rows) {
        if (param == row.parameter) {
            return &row;
        }
    }
    return nullptr;
}

std::vector<const char*> ColorNodesPlugin::getNodeTypes() const {
    std::vector<const char*> names;
    for (const ColorNodeType& entry : nodeTypes()) {
        names.push_back(entry.name);
    }
    return names;
}

Node* ColorNodesPlugin::createGpuNode(const std::string& type, ElementIdHashedString id,
                                      vandor::GpuContext* context) const {
    const ColorNodeType* entry = find(type);
    return entry == nullptr || entry->createGpu == nullptr ? nullptr
                                                           : entry->createGpu(id, context);
}

Node* ColorNodesPlugin::createCpuNode(const std::string& type, ElementIdHashedString id,
                                      Brovik::ImgAlignment alignment,
                                      Oxel::Memory::MemAllocator* allocator) const {
    const ColorNodeType* entry = find(type);
    return entry == nullptr ? nullptr : entry->createCpu(id, alignment, allocator);
}

bool ColorNodesPlugin::hasGpu(const std::string& type) const {
    const ColorNodeType* entry = find(type);
    return entry != nullptr && entry->createGpu != nullptr;
}

bool ColorNodesPlugin::hasCpu(const std::string& type) const {
    return find(type) != nullptr;
}

void ColorNodesPlugin::getParameters(const std::string& type, MessageDeclarationMap& out) const {
    const ColorNodeType* entry = find(type);
    if (entry == nullptr) {
        return;
    }
    for (const ColorParameterRow& row : entry->rows) {
        out[row.parameter] = MessageDeclaration(row.message, row.type);
    }
}

const char* ColorNodesPlugin::getParameterDescription(const std::string& type,
                                                      const std::string& param) const {
    return type == "ColorOffset" && param == "offset" ? kOffsetDescription : nullptr;
}

const char* ColorNodesPlugin::getParameterDefault(const std::string& type,
                                                  const std::string& param) const {
    const ColorParameterRow* row = findRow(type, param);
    return row == nullptr || !row->defaultText ? nullptr : row->defaultText->c_str();
}

std::vector<std::string> ColorNodesPlugin::getAllowedValues(const std::string& type,
                                                            const std::string& param) const {
    const ColorParameterRow* row = findRow(type, param);
    return row == nullptr ? std::vector<std::string>() : row->allowed;
}

void ColorNodesPlugin::getPortNames(const std::string& type, std::vector<std::string>& inNames,
                                    std::vector<std::string>& outNames) const {
    if (find(type) == nullptr) {
        return;
    }
    inNames.emplace_back("in");
    outNames.emplace_back("out");
}

void ColorNodesPlugin::getVersion(const std::string& type, uint32_t& major, uint32_t& minor,
                                  uint32_t& patch, uint32_t& build) const {
    const ColorNodeType* entry = find(type);
    const NodeVersion version = entry == nullptr ? NodeVersion{0, 0, 0, 0} : entry->version;
    major = version[0];
    minor = version[1];
    patch = version[2];
    build = version[3];
}

std::vector<std::string> ColorNodesPlugin::getDescription(const std::string&) const {
    return {kGroupName};
}
