#include "nodes/color/ColorNodesPlugin.h"

#include "framework/ThreadingModel.h"
#include "nodes/color/ColorAdjustmentCpuNodes.h"
#include "nodes/color/ColorAdjustmentGpuNodes.h"
#include "nodes/color/ColorBalanceCpuNodes.h"
#include "nodes/color/ColorBalanceGpuNodes.h"
#include "nodes/color/ColorMatrixCpuNodes.h"
#include "nodes/color/ColorMatrixGpuNodes.h"

const char* const ColorNodesPlugin::kGroupName = "Colors";

namespace {

using Row = ColorParameterRow;
using Allowed = ColorParameterRow::Allowed;

template <class CpuNode>
Node* create(ElementIdHashedString id, const Brovik::ImgAlignment& alignment,
             Oxel::Memory::MemAllocator* allocator) {
    return new CpuNode(id, alignment, allocator);
}

template <class GpuNode>
Node* createGpu(ElementIdHashedString id, vandor::GpuContext* context) {
    return new GpuNode(id, context);
}

std::vector<Row> rows(std::initializer_list<std::vector<Row>> groups) {
    std::vector<Row> all;
    for (const std::vector<Row>& group : groups) {
        all.insert(all.end(), group.begin(), group.end());
    }
    return all;
}

const std::vector<Row> kMatrixRows{
    {"set00", "set00", MessageTypeDouble, "1.0"}, {"set01", "set01", MessageTypeDouble, "0.0"},
    {"set02", "set02", MessageTypeDouble, "0.0"}, {"set10", "set10", MessageTypeDouble, "0.0"},
    {"set11", "set11", MessageTypeDouble, "1.0"}, {"set12", "set12", MessageTypeDouble, "0.0"},
    {"set20", "set20", MessageTypeDouble, "0.0"}, {"set21", "set21", MessageTypeDouble, "0.0"},
    {"set22", "set22", MessageTypeDouble, "1.0"},
};
const std::vector<Row> kOffsetRow{
    {"setImageDataOffsetValue", "setImageDataOffsetValue", MessageTypeInt, "0"},
};
const std::vector<Row> kThreadingRows{
    {"setNumCpuThreads", "setNumCpuThreads", MessageTypeInt, "1"},
    {"setThreadingModel", "setThreadingModel", MessageTypeString, "default",
     Allowed::ThreadingModels},
    {"setThreadingGroupId", "setThreadingGroupId", MessageTypeString, nullptr},
};
const std::vector<Row> kBalanceRows{
    {"red", "setColorBalanceRed", MessageTypeDouble, "1.0"},
    {"green", "setColorBalanceGreen", MessageTypeDouble, "1.0"},
    {"blue", "setColorBalanceBlue", MessageTypeDouble, "1.0"},
};

const char* const kOffsetDescription = "Offset added to red, green and blue. Can be negative.";

}  // namespace

const std::vector<ColorNodeType>& ColorNodesPlugin::nodeTypes() {
    static const std::vector<ColorNodeType> types{
        {"Brightness",
         {1, 0, 0, 4},
         rows({{{"brightness", "setBrightness", MessageTypeDouble, "1.0"}}, kOffsetRow}),
         create<BrightnessCpuNode>,
         createGpu<BrightnessGpuNode>},
        {"Saturation",
         {1, 0, 0, 2},
         {{"saturation", "setSaturation", MessageTypeDouble, "1.0"}},
         create<SaturationCpuNode>,
         createGpu<SaturationGpuNode>},
        {"Monochrome",
         {1, 0, 0, 2},
         {{"redWeight", "setMonochromeWeightRed", MessageTypeDouble, "0.2126"},
          {"greenWeight", "setMonochromeWeightGreen", MessageTypeDouble, "0.7152"},
          {"blueWeight", "setMonochromeWeightBlue", MessageTypeDouble, "0.0722"},
          {"normalizeCoeffSum", "setNormalizeCoeffSum", MessageTypeBool, "true"}},
         create<MonochromeCpuNode>,
         createGpu<MonochromeGpuNode>},
        {"ColorBalance",
         {1, 0, 0, 4},
         rows({kBalanceRows, kOffsetRow, kThreadingRows}),
         create<ColorBalanceCpuNode>,
         createGpu<ColorBalanceGpuNode>},
        {"ColorTemperature",
         {1, 0, 0, 2},
         rows({{{"colorTemperature", "setColorTemperature", MessageTypeDouble, "3200.0"}},
               kOffsetRow}),
         create<ColorTemperatureCpuNode>,
         createGpu<ColorTemperatureGpuNode>},
        {"ColorOffset",
         {1, 0, 0, 3},
         {{"offset", "setColorOffset", MessageTypeInt, "0"}},
         create<ColorOffsetCpuNode>,
         createGpu<ColorOffsetGpuNode>},
        {"ColorOffsetRGB",
         {1, 0, 0, 3},
         {{"redOffset", "setRedColorOffset", MessageTypeInt, "0"},
          {"greenOffset", "setGreenColorOffset", MessageTypeInt, "0"},
          {"blueOffset", "setBlueColorOffset", MessageTypeInt, "0"}},
         create<ColorOffsetCpuNode>,
         createGpu<ColorOffsetGpuNode>},
        {"Gamma",
         {1, 0, 0, 2},
         {{"gamma", "setGamma", MessageTypeDouble, "1.0"}},
         create<GammaCpuNode>,
         createGpu<GammaGpuNode>},
        {"Gain",
         {1, 0, 0, 3},
         rows({{{"gain", "setGain", MessageTypeDouble, "0.0"}}, kOffsetRow}),
         create<GainCpuNode>,
         createGpu<GainGpuNode>},
        {"VideoCurve",
         {1, 0, 0, 1},
         {{"gamma", "setGamma", MessageTypeDouble, "0.45"},
          {"blackGain", "setBlackGain", MessageTypeDouble, "4.5"},
          {"whiteGain", "setWhiteGain", MessageTypeDouble, "1.099"},
          {"convertToVideo", "setConvertToVideo", MessageTypeBool, "true"}},
         create<VideoCurveCpuNode>,
         nullptr},
        {"ColorMatrix",
         {1, 0, 0, 8},
         rows({kMatrixRows, kOffsetRow, kThreadingRows}),
         create<ColorMatrixCpuNode>,
         createGpu<ColorMatrixGpuNode>},
        {"ColorMatrixAdaptive",
         {1, 0, 0, 9},
         rows(
             {kMatrixRows,
              kOffsetRow,
              {{"setSaturationLowThreshold", "setSaturationLowThreshold", MessageTypeDouble, "0.5"},
               {"setSaturationHighThreshold", "setSaturationHighThreshold", MessageTypeDouble,
                "0.75"},
               {"setNegativeValueGain", "setNegativeValueGain", MessageTypeDouble, "1.0"}},
              kThreadingRows}),
         create<AdaptiveColorMatrixCpuNode>,
         createGpu<AdaptiveColorMatrixGpuNode>},
        {"ColorMatrixAdaptiveGainOffs",
         {1, 0, 0, 4},
         rows({kMatrixRows,
               kOffsetRow,
               {{"setGain", "setGain", MessageTypeDouble, "2.0"},
                {"setOffs", "setOffs", MessageTypeDouble, "512.0"},
                {"setAlgorithm", "setAlgorithm", MessageTypeInt, "0"}}}),
         create<AdaptiveColorMatrixGainOffsCpuNode>,
         createGpu<AdaptiveColorMatrixGainOffsGpuNode>},
        {"HighlightDesaturation",
         {1, 0, 0, 3},
         {{"setDarkThreshold", "setDarkThreshold", MessageTypeDouble, "0.0"},
          {"setLowThreshold", "setLowThreshold", MessageTypeDouble, "0.05"},
          {"setMidThreshold", "setMidThreshold", MessageTypeDouble, "0.85"},
          {"setHighThreshold", "setHighThreshold", MessageTypeDouble, "0.9"}},
         create<HighlightDesaturationCpuNode>,
         createGpu<HighlightDesaturationGpuNode>},
        {"BayerColorBalance",
         {1, 0, 0, 3},
         rows({kBalanceRows,
               kOffsetRow,
               {{"bayerPattern", "bayerPattern", MessageTypeString, "RGGB", Allowed::BayerPatterns},
                {"bitDepth", "bitDepth", MessageTypeInt, nullptr}},
               kThreadingRows}),
         create<BayerColorBalanceCpuNode>,
         createGpu<BayerColorBalanceGpuNode>},
        {"SaturationMatrix",
         {1, 0, 0, 1},
         rows({kMatrixRows,
               kOffsetRow,
               kThreadingRows,
               {{"setSaturationFactor", "setSaturationFactor", MessageTypeDouble, "1.0"},
                {"setSaturationRed", "setSaturationRed", MessageTypeDouble, "0.2126"},
                {"setSaturationGreen", "setSaturationGreen", MessageTypeDouble, "0.7152"},
                {"setSaturationBlue", "setSaturationBlue", MessageTypeDouble, "0.0722"}}}),
         create<SaturationColorMatrixCpuNode>,
         createGpu<SaturationColorMatrixGpuNode>},
    };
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
    return row == nullptr ? nullptr : row->defaultText;
}

std::vector<std::string> ColorNodesPlugin::getAllowedValues(const std::string& type,
                                                            const std::string& param) const {
    const ColorParameterRow* row = findRow(type, param);
    if (row == nullptr) {
        return {};
    }
    switch (row->allowed) {
        case Allowed::ThreadingModels:
            return getThreadingModelNames();
        case Allowed::BayerPatterns:
            return {"GRBG", "GBRG", "RGGB", "BGGR"};
        case Allowed::Any:
            break;
    }
    return {};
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
