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

ColorNodeType::ColorNodeType(const char* typeName, NodeVersion typeVersion, CreateCpu cpu,
                             CreateGpu gpu, Reports reported)
    : name(typeName), version(typeVersion), createCpu(cpu), createGpu(gpu), reports(reported) {}

const ColorParameterRow* ColorNodeType::findRow(const std::string& param) const {
    for (const ColorParameterRow& row : rows) {
        if (param == row.parameter) {
            return &row;
        }
    }
    return nullptr;
}

void ColorNodeType::getPortNames(std::vector<std::string>& inNames,
                                 std::vector<std::string>& outNames) const {
    inNames.emplace_back("in");
    outNames.emplace_back("out");
}

void ColorNodeType::getParameters(MessageDeclarationMap& out) const {
    for (const ColorParameterRow& row : rows) {
        out[row.parameter] = MessageDeclaration(row.message, row.type);
    }
}

Node* ColorNodeType::createGpuNode(ElementIdHashedString id, vandor::GpuContext* context) const {
    return createGpu == nullptr ? nullptr : createGpu(id, context);
}

Node* ColorNodeType::createCpuNode(ElementIdHashedString id, Brovik::ImgAlignment alignment,
                                   Oxel::Memory::MemAllocator* allocator) const {
    return createCpu(id, alignment, allocator);
}

const char* ColorNodeType::getParameterDefault(const std::string& param) const {
    const ColorParameterRow* row = findRow(param);
    return row == nullptr || !row->defaultText ? nullptr : row->defaultText->c_str();
}

std::vector<std::string> ColorNodeType::getAllowedValues(const std::string& param) const {
    const ColorParameterRow* row = findRow(param);
    return row == nullptr ? std::vector<std::string>() : row->allowed;
}

const char* ColorNodeType::getParameterDescription(const std::string& param) const {
    return std::string(name) == "ColorOffset" && param == "offset" ? kOffsetDescription : nullptr;
}

void ColorNodeType::getVersion(uint32_t& major, uint32_t& minor, uint32_t& patch,
                               uint32_t& build) const {
    major = version[0];
    minor = version[1];
    patch = version[2];
    build = version[3];
}

std::vector<std::string> ColorNodeType::getDescription() const {
    return {ColorNodesPlugin::kGroupName};
}

std::vector<const char*> ColorNodesPlugin::getNodeTypes() const {
    std::vector<const char*> names;
    for (const ColorNodeType& entry : nodeTypes()) {
        names.push_back(entry.name);
    }
    return names;
}

const NodeInterface* ColorNodesPlugin::findType(const std::string& type) const {
    for (const ColorNodeType& entry : nodeTypes()) {
        if (type == entry.name) {
            return &entry;
        }
    }
    return nullptr;
}
